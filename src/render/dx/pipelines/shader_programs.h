// The precompiled programs of the reflection, toon and warp pipelines as vs/ps 1.x token streams
// (assembled at build time by tools/shader_programs from its program texts), and the vertex
// declarations they read. Each stream is handed as it is to the device's shader creation.
#pragma once

#include "d3d8/d3d8.h"

// Pixel shaders 1.0: the image at the perturbed screen position, plain or tinted by c0.
extern const platform::DWORD psPertPlain[];
extern const platform::DWORD psPertTint[];
extern const platform::DWORD psPertTintAlpha[];

// Vertex shaders 1.0 of the reflection pipeline.
extern const platform::DWORD vsPertScreen[];
extern const platform::DWORD vsPertScreenClipped[];
extern const platform::DWORD vsPertEnv[];
extern const platform::DWORD vsPertScreenFresnel[];
extern const platform::DWORD vsPertScreenFresnelClipped[];

// Vertex shaders 1.1 of the toon pipeline: rigid outline and shading, skinned outline and shading.
extern const platform::DWORD toon00dx_vs[];
extern const platform::DWORD toon01dx_vs[];
extern const platform::DWORD toon10dx_vs[];
extern const platform::DWORD toon11dx_vs[];

// Vertex shader 1.0 of the warp pipeline.
extern const platform::DWORD vsWarp[];

// Vertex declarations (stream 0): position, normal, coordinates (32 bytes); a clip-space position,
// normal, coordinates (36); position, normal, a skipped dword, coordinates (36); position, the
// packed bones and weight, normal, a skipped dword, coordinates (40); position, colour, two
// skipped dwords, the warp vector (32).
extern const platform::DWORD declPertObject[];
extern const platform::DWORD declPertClip[];
extern const platform::DWORD declToonRigid[];
extern const platform::DWORD declToonBlended[];
extern const platform::DWORD declWarp[];
