// What the two decal stream-data classes share: the ring each parent mesh owns in the decal's
// vertices, the tests and clip of a parent triangle against the decal box, texture coordinates
// from decal space, and the draw through the decal shader's pipeline.
#pragma once

#include "quorblet/rsd_manager.h"
#include "render/dx/stream/rsd_mesh_dx.h"

#include <cstdio>
#include <vector>

// The decal's vertices split into one share per parent mesh, each reused as a ring so that the
// oldest triangles of a mesh are overwritten once its share is full.
class cRSDDecalRing
{
public:
    // Capacity 3 x meshes x (maxTriangles / meshes) vertices; each range gets its share as an
    // empty triangle list. 0, with nothing set, when the capacity passes what 16-bit indices hold.
    int Init(int meshes, int maxTriangles, std::vector<tRSDMeshRange>& ranges);
    int GetCapacity() const { return m_nCapacity; }
    int GetStart(int mesh) const { return m_starts[size_t(mesh)]; }
    // The share's size in vertices.
    int GetCount(int mesh) const;
    int GetCursor(int mesh) const { return m_cursors[size_t(mesh)]; }
    // The first vertex of the mesh's next triangle: advances its cursor and grows the range's
    // counts until the share is full. -1 for an empty share.
    int Advance(int mesh, tRSDMeshRange& range);

private:
    int m_nCapacity = 0;
    std::vector<int> m_starts;
    std::vector<int> m_cursors;
};

// Room for a triangle clipped by the six faces of a box.
constexpr int DECAL_CLIP_MAX = 3 + 6;

// 1 when the triangle's box overlaps the decal box on every axis (touching is not enough) and
// it faces +z (-z for the reversed triangles of a strip).
bool DecalTriangleFacesBox(const tVect3 (&triangle)[3], bool reversed, const tAABB& box);
// The triangle clipped by the box's six faces into out; the number of corners left.
int ClipDecalTriangle(const tVect3 (&triangle)[3], const tAABB& box, tVect3 (&out)[DECAL_CLIP_MAX]);
// The weights of q (in the triangle's plane) on the three corners.
tVect3 DecalBarycentric(const tVect3 (&triangle)[3], const tVect3& q);
// Texture coordinates of a decal-space point: x and y across the box map onto the rectangle.
tVect2 DecalUV(const tVect3& p, const tAABB& box, const tRenderRect<float>& uv);
// Hands the decal to its decal shader's pipeline with the parameters of the given shader; nothing
// when the decal is empty or either shader or the pipeline is missing.
void DrawDecal(cRSDGeometry* decal, int vertices, int decalShader, int shader, m4x4** matrices,
               m4x4** offsets, const unsigned* mask);

// The decal form of a parent class (cRSDRigidDX or cRSDBlendedDX): the ring, the decal shader,
// the buffers of capacity vertices saved through the reset block, and the draw through the decal
// shader's pipeline. The final class adds what it takes from its parent and AddDecal.
template <class Parent> class cRSDDecalDX : public Parent
{
public:
    using cRSDGeometry::GetPrecacheSize;
    using cRSDGeometry::Precache;

    // Stride x capacity: the decal's vertices.
    unsigned GetPrecacheSize() override { return this->m_nStride * unsigned(m_ring.GetCapacity()); }
    void Precache(unsigned char* block) override { this->CopyVertexBuffer(block, GetPrecacheSize()); }
    void DestroyPlatformData() override { this->ReleaseBuffers(); }
    // Creates the buffers, the vertices from the block when one is given.
    void Restore(unsigned char* block) override
    {
        const bool systemMemory = !this->IsUsedWithFixedPipeline() && !cRSDMeshDX::IsHardwareVS();
        this->RestoreSequentialBuffers(m_ring.GetCapacity(), block,
                                       systemMemory ? platform::D3DPOOL_SYSTEMMEM
                                                    : platform::D3DPOOL_MANAGED);
    }
    void Draw(int shader, m4x4** matrices, m4x4** offsets, const unsigned* mask) const override
    {
        int vertices = 0;
        for (const tRSDMeshRange& range : this->m_meshes)
            vertices += range.vertexCount;
        DrawDecal(const_cast<cRSDDecalDX*>(this), vertices, m_nDecalShader, shader, matrices, offsets, mask);
    }
    // A decal holds no copy of its vertices to test.
    int RayHit(const tVect3&, const tVect3&, tVect3&, tVect3&, m4x4**, m4x4**, const unsigned*) override
    {
        return 0;
    }

    int GetDecalShader() const { return m_nDecalShader; }
    int GetCapacity() const { return m_ring.GetCapacity(); }

protected:
    cRSDDecalDX() = default;

    // The parent's layout and a share of the capacity for each of its meshes; shader -1 is the
    // parent's default shader. 0 (logged) for a parent without meshes or a capacity past 16-bit
    // indices.
    int InitFrom(Parent* parent, int decalShader, int maxTriangles)
    {
        if (!parent->GetNumMeshes()) return this->Fail("the parent geometry has no meshes");
        if (!m_ring.Init(parent->GetNumMeshes(), maxTriangles, this->m_meshes))
            return this->Fail("%d triangles over %d meshes pass what 16-bit indices hold", maxTriangles,
                              parent->GetNumMeshes());
        m_pParent = parent;
        m_nDecalShader = decalShader == -1 ? parent->GetDefaultShader() : decalShader;
        this->SetGeometryFlags(parent->GetGeometryFlags());
        this->m_nFormat = parent->GetVertexFormat();
        this->m_nStride = parent->GetVertexStride();
        this->m_nVertices = m_ring.GetCapacity();
        return 1;
    }
    // The locked vertices for one AddDecal, or null when the parent has no indexed triangles or
    // the buffer cannot be locked; UnlockVertices ends it.
    uint8_t* LockVertices()
    {
        platform::BYTE* locked = nullptr;
        if (!m_pParent || !(m_pParent->GetGeometryFlags() & RSD_GEOMETRY_INDEXED) ||
            !m_pParent->GetNumVertexes() || !this->GetVertexBuffer() ||
            platform::Failed(this->GetVertexBuffer()->Lock(0, GetPrecacheSize(), &locked, 0)))
            return nullptr;
        return m_pLocked = locked;
    }
    void UnlockVertices()
    {
        this->GetVertexBuffer()->Unlock();
        m_pLocked = nullptr;
    }

    int GetDecalTrisStart(int mesh) const { return m_ring.GetStart(mesh); }
    int GetDecalTrisCount(int mesh) const { return m_ring.GetCount(mesh); }
    int GetDecalTrisCursor(int mesh) const { return m_ring.GetCursor(mesh); }

    Parent* m_pParent = nullptr;
    int m_nDecalShader = -1;
    uint8_t* m_pLocked = nullptr;
    cRSDDecalRing m_ring;
};

// A managed decal of the class on the parent (what CreateRSDGeometryDecal makes); null, with the
// decal deleted again, when its Init refuses the parent.
template <class Decal, class Parent>
cRSDGeometry* MakeDecal(const char* className, Parent* parent, int decalShader, int maxTriangles)
{
    auto* decal = rsdManager ? dynamic_cast<Decal*>(rsdManager->InstanceStreamData(className)) : nullptr;
    if (!decal) return nullptr;
    if (decal->Init(parent, decalShader, maxTriangles)) return decal;
    rsdManager->DeleteStreamData(decal);
    return nullptr;
}
