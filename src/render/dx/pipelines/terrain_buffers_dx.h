// The blended terrain's two dynamic buffers: one pair for the whole program, owned by the
// blended-terrain pipeline and filled by the terrain between a discard lock and the draw.
// Vertices are bare positions (three floats); indices are 16-bit triangle lists.
#pragma once

#include "d3d8/d3d8.h"

#include <cstdint>

constexpr int TERRAIN_VERTEX_SIZE = 12;
constexpr int TERRAIN_MAX_VERTICES = 4096;
constexpr int TERRAIN_MAX_INDICES = 10230;

// Creates both buffers; a failure is logged and leaves that buffer missing.
void CreateTerrainBuffers();
// Releases whichever buffers exist.
void ReleaseTerrainBuffers();
// The whole buffer, its previous contents discarded; null when missing or the lock fails.
float* LockTerrainVertexBuffer();
int UnlockTerrainVertexBuffer();
uint16_t* LockTerrainIndexBuffer();
int UnlockTerrainIndexBuffer();

platform::IDirect3DVertexBuffer8* GetTerrainVertexBuffer();
platform::IDirect3DIndexBuffer8* GetTerrainIndexBuffer();
