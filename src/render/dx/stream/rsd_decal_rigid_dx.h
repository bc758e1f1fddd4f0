// cRSDDecalRigidDX ("RSDDecalRigidDX"): decals on a rigid parent geometry. Each AddDecal clips
// the parent triangles inside a box and stores them, in the parent's mesh space, in the ring of
// their mesh; the decal shader's pipeline draws them with the parent's bone matrices. The
// vertices live only in the device buffer and are kept across a device reset through the
// manager's block.
#pragma once

#include "render/dx/stream/rsd_decal_dx.h"
#include "render/dx/stream/rsd_rigid_dx.h"

class cRSDDecalRigidDX : public cRSDDecalDX<cRSDRigidDX>
{
    QB_RSD_CLASS(cRSDDecalRigidDX, "RSDDecalRigidDX")

public:
    static const char* GetDefaultShaderName() { return "DefaultRSDShaderDecal"; }

    // 1 when a triangle of the parent inside the box (in the space of the decal matrix) was added;
    // texture coordinates map the box's x and y onto the rectangle.
    int AddDecal(const tAABB& box, const m4x4& decalMatrix, const tRenderRect<float>& uv, m4x4** matrices,
                 m4x4** offsets, const unsigned* mask) override;
    // Takes the parent's layout and meshes; shader -1 is the parent's default shader. 0 (logged)
    // for a parent without normals or meshes, or a capacity past 16-bit indices.
    virtual int Init(cRSDRigidDX* parent, int decalShader, int maxTriangles);

protected:
    cRSDDecalRigidDX() = default;

    // Writes the triangle at the mesh's next place.
    void AddDecalTriangle(int mesh, const tVXTMesh (&corners)[3]);

private:
    // Clips one parent triangle (its corners in mesh space) and adds the pieces; 1 when any.
    int AddClipped(int mesh, const int (&corners)[3], bool reversed, const m4x4& toDecal,
                   const m4x4& fromDecal, const tAABB& box, const tRenderRect<float>& uv);
    tVXTMesh DecalVertex(const tVect3& decalPoint, const int (&corners)[3], const tVect3 (&decalCorners)[3],
                         const m4x4& fromDecal, const tAABB& box, const tRenderRect<float>& uv) const;
};
