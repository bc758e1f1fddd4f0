// The vertex declarations of the precompiled programs.
#include "render/dx/pipelines/shader_programs.h"

using namespace platform;

// The elements start at bytes 0, 12 and 24; their order and types must match the vertex buffer's
// layout.
extern const DWORD declPertObject[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),
    D3DVSD_REG(1, D3DVSDT_FLOAT3),
    D3DVSD_REG(2, D3DVSDT_FLOAT2),
    D3DVSD_END(),
};

extern const DWORD declPertClip[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT4),
    D3DVSD_REG(1, D3DVSDT_FLOAT3),
    D3DVSD_REG(2, D3DVSDT_FLOAT2),
    D3DVSD_END(),
};

// The skip passes the dword at byte 24, so the coordinates are read from byte 28.
extern const DWORD declToonRigid[] = {
    D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT3),
    D3DVSD_SKIP(1),   D3DVSD_REG(2, D3DVSDT_FLOAT2), D3DVSD_END(),
};

// The packed dword at byte 12 takes register 1, which moves the normal to register 2.
extern const DWORD declToonBlended[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),
    D3DVSD_REG(1, D3DVSDT_D3DCOLOR),
    D3DVSD_REG(2, D3DVSDT_FLOAT3),
    D3DVSD_SKIP(1),
    D3DVSD_REG(3, D3DVSDT_FLOAT2),
    D3DVSD_END(),
};

// Matches cRSDWarpDX::tVertex: the skip passes uv at byte 16, and register 2 receives warp from
// byte 24.
extern const DWORD declWarp[] = {
    D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_D3DCOLOR),
    D3DVSD_SKIP(2),   D3DVSD_REG(2, D3DVSDT_FLOAT2), D3DVSD_END(),
};
