// cRSDDecalBlendedDX: whole parent triangles inside a decal box, with their blend data, into the
// rings of their meshes.
#include "render/dx/stream/rsd_decal_blended_dx.h"

#include "quorblet/model_geometry.h"
#include "quorblet/rsd_manager.h"

#include <cstring>

using namespace platform;

QB_DEFINE_RSD_CLASS(cRSDDecalBlendedDX);

cRSDGeometry* cRSDBlendedDX::CreateRSDGeometryDecal(int decalShader, int maxTriangles)
{
    auto* decal = rsdManager
                      ? dynamic_cast<cRSDDecalBlendedDX*>(rsdManager->InstanceStreamData("RSDDecalBlendedDX"))
                      : nullptr;
    if (!decal) return nullptr;
    if (decal->Init(this, decalShader, maxTriangles)) return decal;
    rsdManager->DeleteStreamData(decal);
    return nullptr;
}

int cRSDDecalBlendedDX::Init(cRSDBlendedDX* parent, int decalShader, int maxTriangles)
{
    if (!parent || parent->GetFieldOf(FIELD_BLEND) < 0 || !parent->GetNumVertexFields())
        return Fail("the parent geometry holds no skinned vertices");
    if (!parent->GetNumMeshes()) return Fail("the parent geometry has no meshes");
    if (!m_ring.Init(parent->GetNumMeshes(), maxTriangles, m_meshes))
        return Fail("%d triangles over %d meshes pass what 16-bit indices hold", maxTriangles,
                    parent->GetNumMeshes());
    m_pParent = parent;
    m_nDecalShader = decalShader == -1 ? parent->GetDefaultShader() : decalShader;
    SetGeometryFlags(parent->GetGeometryFlags());
    m_nFormat = parent->GetVertexFormat();
    m_nStride = parent->GetVertexStride();
    m_nVertices = m_ring.GetCapacity();
    m_palettes.clear();
    for (int m = 0; m < parent->GetNumMeshes(); ++m)
        m_palettes.push_back(*parent->GetPalette(m));
    Restore(nullptr);
    return 1;
}

unsigned cRSDDecalBlendedDX::GetPrecacheSize()
{
    return m_nStride * unsigned(m_ring.GetCapacity());
}

void cRSDDecalBlendedDX::Precache(unsigned char* block)
{
    CopyVertexBuffer(block, GetPrecacheSize());
}

void cRSDDecalBlendedDX::DestroyPlatformData()
{
    ReleaseBuffers();
}

void cRSDDecalBlendedDX::Restore(unsigned char* block)
{
    const D3DPOOL pool = !IsUsedWithFixedPipeline() && !IsHardwareVS() ? D3DPOOL_SYSTEMMEM : D3DPOOL_MANAGED;
    RestoreSequentialBuffers(m_ring.GetCapacity(), block, pool);
}

void cRSDDecalBlendedDX::Draw(int shader, m4x4** matrices, m4x4** offsets, const unsigned* mask) const
{
    int vertices = 0;
    for (const tRSDMeshRange& range : m_meshes)
        vertices += range.vertexCount;
    DrawDecal(const_cast<cRSDDecalBlendedDX*>(this), vertices, m_nDecalShader, shader, matrices, offsets,
              mask);
}

void cRSDDecalBlendedDX::AddDecalTriangle(int mesh, const int (&corners)[3], const tVect2 (&uvs)[3])
{
    const int at = m_ring.Advance(mesh, m_meshes[size_t(mesh)]);
    if (at < 0) return;
    const int uvField = m_pParent->GetFieldOf(FIELD_UV);
    uint8_t* to = m_pLocked + size_t(at) * m_nStride;
    for (int k = 0; k < 3; ++k)
        for (int f = 0; f < m_pParent->GetNumVertexFields(); ++f)
        {
            const int size = m_pParent->GetVertexFieldStride(f);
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
    if (!parent || !(parent->GetGeometryFlags() & RSD_GEOMETRY_INDEXED) || !parent->GetNumVertexes() ||
        !matrices || !GetVertexBuffer())
        return 0;
    BYTE* locked = nullptr;
    if (Failed(GetVertexBuffer()->Lock(0, GetPrecacheSize(), &locked, 0))) return 0;
    m_pLocked = locked;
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
            if (!parent->IsActive(m, mask)) continue;
            const tRSDMeshRange& range = *parent->GetMesh(m);
            for (int v = range.firstVertex; v < range.firstVertex + range.vertexCount; ++v)
                skinned[v] = skinned[v] * inverseDecal;
            added |= AddMeshTriangles(m, skinned, box, uv);
        }
    }
    GetVertexBuffer()->Unlock();
    m_pLocked = nullptr;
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
                            if (!DecalTriangleFacesBox(corners, reversed, box) ||
                                ClipDecalTriangle(corners, box, clipped) < 3)
                                return;
                            AddDecalTriangle(mesh, {a, b, c},
                                             {DecalUV(corners[0], box, uv), DecalUV(corners[1], box, uv),
                                              DecalUV(corners[2], box, uv)});
                            added = 1;
                        });
    return added;
}
