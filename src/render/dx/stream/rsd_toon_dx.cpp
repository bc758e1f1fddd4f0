// Toon geometry: what the toon programs need of rigid and skinned geometry.
#include "render/dx/stream/rsd_toon_dx.h"

// Checks geometry once its base class has built or loaded it: rigid by the normal flag, skinned by
// each mesh's palette size. A refusal is logged, clears the geometry and returns 0.
QB_DEFINE_RSD_CLASS(cRSDToonRigidDX);
QB_DEFINE_RSD_CLASS(cRSDToonBlendedDX);

int cRSDToonRigidDX::KeepIfToon(int built)
{
    // Empty geometry passes with its own result.
    if (!GetNumVertexes() || (GetGeometryFlags() & RSD_GEOMETRY_NORMAL)) return built;
    Fail("toon geometry needs a normal in every vertex");
    Clear();
    return 0;
}

int cRSDToonBlendedDX::KeepIfToon(int built)
{
    for (int mesh = 0; mesh < GetNumMeshes(); ++mesh)
        if (GetPalette(mesh)->size > MAX_PALETTE_BONES)
        {
            Fail("mesh %d has %d palette bones, more than %d", mesh, GetPalette(mesh)->size,
                 MAX_PALETTE_BONES);
            Clear();
            return 0;
        }
    return built;
}
