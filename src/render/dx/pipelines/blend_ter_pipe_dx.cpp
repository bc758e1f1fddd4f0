// The blended-terrain pipeline object, its interface and the plane mapping of its stages.
#include "render/dx/pipelines/blend_ter_pipe_dx.h"

#include "render/dx/pipelines/terrain_buffers_dx.h"

#include "quorblet/render.h"

namespace blend_ter_pipe_dx
{
#define QB_TERRAIN_VALUE(value)                                                                              \
    {                                                                                                        \
        nullptr, "CONSTANT", 1,                                                                              \
        {                                                                                                    \
            value                                                                                            \
        }                                                                                                    \
    }
#define QB_TERRAIN_LAYER QB_TERRAIN_VALUE(-1.0f), QB_TERRAIN_VALUE(0.0f)

// Unnamed: scripts set the values by position. Layer j: tiling (value 2j), plane (value 2j + 1);
// then the caustics tiling.
const cRenderPipelineInterface::tRenderPipelineParam
    kTerrainValues[cPipelineInterfaceBlendTer::SCRIPT_PARAMS] = {
        QB_TERRAIN_LAYER, QB_TERRAIN_LAYER, QB_TERRAIN_LAYER, QB_TERRAIN_LAYER,      QB_TERRAIN_LAYER,
        QB_TERRAIN_LAYER, QB_TERRAIN_LAYER, QB_TERRAIN_LAYER, QB_TERRAIN_VALUE(0.0f)};

#undef QB_TERRAIN_LAYER
#undef QB_TERRAIN_VALUE

// World position to plane coordinates (u in column 0, v in column 1).
m4x4 PlaneMatrix(int plane, float s, const float* o, float d)
{
    m4x4 m{};
    m.m[2][2] = m.m[3][3] = 1.0f;
    switch (plane)
    {
    case 0: // u = s(z - oz), v = -s(y - oy)
        m.m[2][0] = s;
        m.m[3][0] = -s * o[2];
        m.m[1][1] = -s;
        m.m[3][1] = s * o[1];
        break;
    case 1: // u = s(x - ox) + d, v = s(z - oz) + d
        m.m[0][0] = s;
        m.m[3][0] = -s * o[0] + d;
        m.m[2][1] = s;
        m.m[3][1] = -s * o[2] + d;
        break;
    case 2: // u = s(x - ox), v = -s(y - oy)
        m.m[0][0] = s;
        m.m[3][0] = -s * o[0];
        m.m[1][1] = -s;
        m.m[3][1] = s * o[1];
        break;
    default: // raw x, y
        m.m[0][0] = m.m[1][1] = 1.0f;
        break;
    }
    return m;
}
} // namespace blend_ter_pipe_dx

cPipelineInterfaceBlendTer::cPipelineInterfaceBlendTer()
    : cRenderPipelineInterface(0, nullptr, SCRIPT_PARAMS, blend_ter_pipe_dx::kTerrainValues)
{
}

cBlendTerPipeDX::cBlendTerPipeDX()
{
    SetPipelineInterface(new cPipelineInterfaceBlendTer);
    CreateTerrainBuffers();
}

cBlendTerPipeDX::~cBlendTerPipeDX()
{
    ReleaseTerrainBuffers();
}

void cBlendTerPipeDX::DestroyPlatformData()
{
    ReleaseTerrainBuffers();
}

void cBlendTerPipeDX::Restore(unsigned char*)
{
    CreateTerrainBuffers();
}

m4x4 TerrainCameraWorldMatrix()
{
    const tVect3 x = render->GetCameraXAxis(), y = render->GetCameraYAxis(), z = render->GetCameraZAxis();
    const tVect3 p = render->GetCameraPos();
    return {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, p.x, p.y, p.z, 1};
}

void MakeTerrainPlaneMatrix(m4x4& out, int plane, float scale, const float* origin, const float*,
                            float offset)
{
    out = TerrainCameraWorldMatrix() *
          blend_ter_pipe_dx::PlaneMatrix(plane, scale, origin, plane == 1 ? offset : 0.0f);
}
