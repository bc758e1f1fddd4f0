// The toon stream data: rigid and skinned Direct3D geometry registered for the toon pipeline, with
// its default shader. The toon vertex programs read a normal, so geometry without normals is
// refused; their constant registers hold 24 palette bones, so skinned meshes
// that need more are refused too.
#pragma once

#include "render/dx/stream/rsd_blended_dx.h"
#include "render/dx/stream/rsd_rigid_dx.h"

class cRSDToonRigidDX : public cRSDRigidDX
{
    QB_RSD_CLASS(cRSDToonRigidDX, "RSDToonRigidDX")

public:
    using cRSDGeometry::Load;
    using cRSDGeometry::Save;
    static const char* GetDefaultShaderName() { return "DefaultRSDToon"; }

    // As rigid geometry; refused (logged, left empty) without normals.
    int Instance(cDataItemNode* root, cBoneSkeleton* skeleton) override;
    int Load(cModelFileLoad* file) override;

private:
    int KeepIfToon(int built);
};

class cRSDToonBlendedDX : public cRSDBlendedDX
{
    QB_RSD_CLASS(cRSDToonBlendedDX, "RSDToonBlendedDX")

public:
    // Skin matrices the skinned toon programs hold in their constants.
    static constexpr int MAX_PALETTE_BONES = 24;

    using cRSDGeometry::Load;
    using cRSDGeometry::Save;
    static const char* GetDefaultShaderName() { return "DefaultRSDToon"; }

    // As skinned geometry; refused (logged, left empty) when a mesh's palette passes 24 bones.
    int Instance(cDataItemNode* root, cBoneSkeleton* skeleton) override;
    int Load(cModelFileLoad* file) override;

private:
    int KeepIfToon(int built);
};
