// The toon stream data: rigid and skinned Direct3D geometry registered for the toon pipeline, with
// its default shader. The toon vertex programs read a normal, so geometry without normals is
// refused; their constant registers hold 24 palette bones, so skinned meshes that need more are
// refused too.
#pragma once

#include "render/dx/stream/rsd_blended_dx.h"
#include "render/dx/stream/rsd_rigid_dx.h"

// Builds and reads as Geometry, then keeps the result only if the toon programs can draw it
// (refused: logged, left empty).
template <class Geometry> class cRSDToonGeometryDX : public Geometry
{
public:
    using cRSDGeometry::Load;
    using cRSDGeometry::Save;
    static const char* GetDefaultShaderName() { return "DefaultRSDToon"; }

    int Instance(cDataItemNode* root, cBoneSkeleton* skeleton) override
    {
        return KeepIfToon(Geometry::Instance(root, skeleton));
    }
    int Load(cModelFileLoad* file) override { return KeepIfToon(Geometry::Load(file)); }

protected:
    // The result of the build, or 0 after clearing what the toon programs cannot draw.
    virtual int KeepIfToon(int built) = 0;
};

class cRSDToonRigidDX : public cRSDToonGeometryDX<cRSDRigidDX>
{
    QB_RSD_CLASS(cRSDToonRigidDX, "RSDToonRigidDX")

protected:
    int KeepIfToon(int built) override;
};

class cRSDToonBlendedDX : public cRSDToonGeometryDX<cRSDBlendedDX>
{
    QB_RSD_CLASS(cRSDToonBlendedDX, "RSDToonBlendedDX")

public:
    // Skin matrices the skinned toon programs hold in their constants.
    static constexpr int MAX_PALETTE_BONES = 24;

protected:
    int KeepIfToon(int built) override;
};
