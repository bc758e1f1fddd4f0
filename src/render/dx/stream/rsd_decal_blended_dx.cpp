// cRSDDecalBlendedDX: whole parent triangles inside a decal box, with their blend data, into the
// rings of their meshes.
#include "render/dx/stream/rsd_decal_blended_dx.h"

#include "quorblet/model_geometry.h"

#include <cstring>

using namespace platform;

// Projects decals onto skinned geometry by skinning the parent on the processor and testing its
// triangles in decal space. Init copies the parent's layout and palettes and creates the buffers.
// AddDecal then locks the vertices, picks the reachable meshes, skins them into the shared skin
// buffer and passes each one to AddMeshTriangles, which stores accepted triangles through
// AddDecalTriangle. The parent is read again on every call, so it must outlive the decal.
QB_DEFINE_RSD_CLASS(cRSDDecalBlendedDX);

cRSDGeometry* cRSDBlendedDX::CreateRSDGeometryDecal(int decalShader, int maxTriangles)
{
    return MakeDecal<cRSDDecalBlendedDX>("RSDDecalBlendedDX", this, decalShader, maxTriangles);
}

int cRSDDecalBlendedDX::Init(cRSDBlendedDX* parent, int decalShader, int maxTriangles)
{
    if (!parent || parent->GetFieldOf(FIELD_BLEND) < 0 || !parent->GetNumVertexFields())
        return Fail("the parent geometry holds no skinned vertices");
    if (!InitFrom(parent, decalShader, maxTriangles)) return 0;
    // Palettes stay in the parent's mesh order, because the copied blend slots mean something only
    // with the palette of the same mesh index.
    m_palettes.clear();
    for (int m = 0; m < parent->GetNumMeshes(); ++m)
        m_palettes.push_back(*parent->GetPalette(m));
    // Comes after InitFrom, which sets the stride and ring capacity that size these buffers; null
    // means there are no saved vertices to fill in.
    Restore(nullptr);
    return 1;
}

void cRSDDecalBlendedDX::AddDecalTriangle(int mesh, const int (&corners)[3], const tVect2 (&uvs)[3])
{
    const int at = m_ring.Advance(mesh, m_meshes[size_t(mesh)]);
    if (at < 0) return;
    const int uvField = m_pParent->GetFieldOf(FIELD_UV);
    // m_pLocked is set only between LockVertices and UnlockVertices, so this must run inside
    // AddDecal's lock.
    uint8_t* to = m_pLocked + size_t(at) * m_nStride;
    for (int k = 0; k < 3; ++k)
        for (int f = 0; f < m_pParent->GetNumVertexFields(); ++f)
        {
            const int size = m_pParent->GetVertexFieldStride(f);
            // The other fields are copied unskinned from the parent, so the decal follows later
            // poses instead of freezing in this one.
            const void* from = f == uvField
                                   ? static_cast<const void*>(&uvs[k])
                                   : m_pParent->GetVertexField(f) + size_t(corners[k]) * size_t(size);
            std::memcpy(to, from, size_t(size));
            to += size;
        }
}

int cRSDDecalBlendedDX::AddDecal(const tAABB& box, const m4x4& decalMatrix, const tRenderRect<float>& uv,
                                 m4x4** matrices, m4x4** offsets, const unsigned*)
{
    cRSDBlendedDX* parent = m_pParent;
    if (!matrices || !LockVertices()) return 0;
    const m4x4 inverseDecal = ModelMatInv(decalMatrix);
    const uint64_t mask = parent->ReachedMeshBones(
        matrices, inverseDecal, [&box](const tAABB& posed) { return posed.Touch(box) != 0; });
    int added = 0;
    if (mask)
    {
        tVect3* skinned = GetSkinBuffer(parent->GetNumVertexes());
        parent->DoSkinning(matrices, offsets, mask, skinned);
        for (int m = 0; m < parent->GetNumMeshes(); ++m)
        {
            // DoSkinning leaves inactive meshes' entries alone, so in the shared buffer those may
            // still hold another geometry's positions.
            if (!parent->IsActive(m, mask)) continue;
            const tRSDMeshRange& range = *parent->GetMesh(m);
            // Moves the skinned positions into decal space in place, where the box is axis-aligned
            // and the tests below apply.
            for (int v = range.firstVertex; v < range.firstVertex + range.vertexCount; ++v)
                skinned[v] = skinned[v] * inverseDecal;
            added |= AddMeshTriangles(m, skinned, box, uv);
        }
    }
    UnlockVertices();
    return added;
}

int cRSDDecalBlendedDX::AddMeshTriangles(int mesh, const tVect3* decalSpace, const tAABB& box,
                                         const tRenderRect<float>& uv)
{
    int added = 0;
    ForEachMeshTriangle(*m_pParent->GetMesh(mesh), m_pParent->GetIndexes(),
                        [&](int a, int b, int c, bool reversed)
                        {
                            const tVect3 corners[3] = {decalSpace[a], decalSpace[b], decalSpace[c]};
                            tVect3 clipped[DECAL_CLIP_MAX];
                            // The clip serves purely as a test: fewer than three corners left
                            // means the triangle misses the box, even if their bounds overlap.
                            if (!DecalTriangleFacesBox(corners, reversed, box) ||
                                ClipDecalTriangle(corners, box, clipped) < 3)
                                return;
                            // Corners outside the box get coordinates beyond the rectangle, since
                            // the whole triangle is stored.
                            AddDecalTriangle(mesh, {a, b, c},
                                             {DecalUV(corners[0], box, uv), DecalUV(corners[1], box, uv),
                                              DecalUV(corners[2], box, uv)});
                            added = 1;
                        });
    return added;
}
