// cRSDDecalBlendedDX ("RSDDecalBlendedDX"): decals on a skinned parent geometry. Each AddDecal
// skins the parent meshes the decal box can reach and stores the whole parent triangles inside the
// box, with their blend data and new texture coordinates, in the ring of their mesh, so that the
// pipeline skins decal and parent alike. The vertices live only in the device buffer and are kept
// across a device reset through the manager's block.
#pragma once

#include "render/dx/stream/rsd_blended_dx.h"
#include "render/dx/stream/rsd_decal_dx.h"

class cRSDDecalBlendedDX : public cRSDBlendedDX
{
    QB_RSD_CLASS(cRSDDecalBlendedDX, "RSDDecalBlendedDX")

public:
    using cRSDGeometry::GetPrecacheSize;
    using cRSDGeometry::Precache;
    static const char* GetDefaultShaderName() { return "DefaultRSDShaderDecal"; }

    // Stride x capacity: the decal's vertices.
    unsigned GetPrecacheSize() override;
    void Precache(unsigned char* block) override;
    void DestroyPlatformData() override;
    // Creates the buffers, the vertices from the block when one is given.
    void Restore(unsigned char* block) override;
    // Through the decal shader's pipeline (cRSDGeometry has no fixed-function form of it).
    void Draw(int shader, m4x4** matrices, m4x4** offsets, const unsigned* mask) const override;
    // A decal holds no copy of its vertices to test.
    int RayHit(const tVect3&, const tVect3&, tVect3&, tVect3&, m4x4**, m4x4**, const unsigned*) override
    {
        return 0;
    }
    // 1 when a parent triangle inside the box (in the space of the decal matrix) was added.
    int AddDecal(const tAABB& box, const m4x4& decalMatrix, const tRenderRect<float>& uv, m4x4** matrices,
                 m4x4** offsets, const unsigned* mask) override;
    // Takes the parent's layout, meshes and palettes; shader -1 is the parent's default shader.
    // 0 (logged) for a parent without vertex fields or meshes, or a capacity past 16-bit indices.
    virtual int Init(cRSDBlendedDX* parent, int decalShader, int maxTriangles);

    int GetDecalShader() const { return m_nDecalShader; }
    int GetCapacity() const { return m_ring.GetCapacity(); }

protected:
    cRSDDecalBlendedDX() = default;

    int GetDecalTrisStart(int mesh) const { return m_ring.GetStart(mesh); }
    int GetDecalTrisCount(int mesh) const { return m_ring.GetCount(mesh); }
    int GetDecalTrisCursor(int mesh) const { return m_ring.GetCursor(mesh); }
    // Copies the three parent vertices, with these texture coordinates, to the mesh's next place.
    void AddDecalTriangle(int mesh, const int (&corners)[3], const tVect2 (&uvs)[3]);

private:
    // The parent triangles of one skinned mesh inside the box; 1 when any was added.
    int AddMeshTriangles(int mesh, const tVect3* decalSpace, const tAABB& box, const tRenderRect<float>& uv);

    cRSDBlendedDX* m_pParent = nullptr;
    int m_nDecalShader = -1;
    uint8_t* m_pLocked = nullptr;
    cRSDDecalRing m_ring;
};
