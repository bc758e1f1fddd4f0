// Toon geometry: the rigid and skinned builders and readers, with the layout the toon programs need.
#include "render/dx/stream/rsd_toon_dx.h"

QB_DEFINE_RSD_CLASS(cRSDToonRigidDX);
QB_DEFINE_RSD_CLASS(cRSDToonBlendedDX);

int cRSDToonRigidDX::Instance(cDataItemNode* root, cBoneSkeleton* skeleton)
{
    return KeepIfToon(cRSDRigidDX::Instance(root, skeleton));
}

int cRSDToonRigidDX::Load(cModelFileLoad* file)
{
    return KeepIfToon(cRSDRigidDX::Load(file));
}

int cRSDToonRigidDX::KeepIfToon(int built)
{
    if (!GetNumVertexes() || (GetGeometryFlags() & RSD_GEOMETRY_NORMAL)) return built;
    Fail("toon geometry needs a normal in every vertex");
    Clear();
    return 0;
}

int cRSDToonBlendedDX::Instance(cDataItemNode* root, cBoneSkeleton* skeleton)
{
    return KeepIfToon(cRSDBlendedDX::Instance(root, skeleton));
}

int cRSDToonBlendedDX::Load(cModelFileLoad* file)
{
    return KeepIfToon(cRSDBlendedDX::Load(file));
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
