// cRSDDecalBlendedDX ("RSDDecalBlendedDX"): decals on a skinned parent geometry. Each AddDecal
// skins the parent meshes the decal box can reach and stores the whole parent triangles inside the
// box, with their blend data and new texture coordinates, in the ring of their mesh, so that the
// pipeline skins decal and parent alike. The vertices live only in the device buffer and are kept
// across a device reset through the manager's block.
#pragma once

#include "render/dx/stream/rsd_blended_dx.h"
#include "render/dx/stream/rsd_decal_dx.h"

class cRSDDecalBlendedDX : public cRSDDecalDX<cRSDBlendedDX>
{
    QB_RSD_CLASS(cRSDDecalBlendedDX, "RSDDecalBlendedDX")

public:
    static const char* GetDefaultShaderName() { return "DefaultRSDShaderDecal"; }

    // 1 when a parent triangle inside the box (in the space of the decal matrix) was added.
    int AddDecal(const tAABB& box, const m4x4& decalMatrix, const tRenderRect<float>& uv, m4x4** matrices,
                 m4x4** offsets, const unsigned* mask) override;
    // Takes the parent's layout, meshes and palettes; shader -1 is the parent's default shader.
    // 0 (logged) for a parent without vertex fields or meshes, or a capacity past 16-bit indices.
    virtual int Init(cRSDBlendedDX* parent, int decalShader, int maxTriangles);

protected:
    cRSDDecalBlendedDX() = default;

    // Copies the three parent vertices, with these texture coordinates, to the mesh's next place.
    void AddDecalTriangle(int mesh, const int (&corners)[3], const tVect2 (&uvs)[3]);

private:
    // The parent triangles of one skinned mesh inside the box; 1 when any was added.
    int AddMeshTriangles(int mesh, const tVect3* decalSpace, const tAABB& box, const tRenderRect<float>& uv);
};
