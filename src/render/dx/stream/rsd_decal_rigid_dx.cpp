// cRSDDecalRigidDX: parent triangles clipped to a decal box into the rings of their meshes.
#include "render/dx/stream/rsd_decal_rigid_dx.h"

#include "quorblet/debug_system.h"
#include "quorblet/model_geometry.h"

#include <cstring>

using namespace platform;

// Every parent triangle is moved into decal space, tested against the box, clipped and stored as a
// fan of whole triangles in its mesh's ring. Init has to succeed first, because AddDecal reads the
// parent's positions, normals and colours. Vertices are written only while AddDecal holds the
// buffer locked. They are stored in mesh space, so the bone matrices that move the parent also
// move its decals.
QB_DEFINE_RSD_CLASS(cRSDDecalRigidDX);

cRSDGeometry* cRSDRigidDX::CreateRSDGeometryDecal(int decalShader, int maxTriangles)
{
    return MakeDecal<cRSDDecalRigidDX>("RSDDecalRigidDX", this, decalShader, maxTriangles);
}

int cRSDDecalRigidDX::Init(cRSDRigidDX* parent, int decalShader, int maxTriangles)
{
    // A decal vertex is the 36-byte form with a normal; a parent of 24-byte vertices has none.
    if (!parent || parent->GetFieldOf(FIELD_NORMAL) < 0 || parent->GetFieldOf(FIELD_COLOR) < 0)
        return Fail("the parent geometry has no normals: no decal is made for it");
    if (!InitFrom(parent, decalShader, maxTriangles)) return 0;
    // Emptied first so that a second Init does not append to the bones of an earlier one.
    m_meshBones.clear();
    for (int m = 0; m < parent->GetNumMeshes(); ++m)
        m_meshBones.push_back(uint8_t(parent->GetMeshBone(m)));
    Restore(nullptr);
    return 1;
}

void cRSDDecalRigidDX::AddDecalTriangle(int mesh, const tVXTMesh (&corners)[3])
{
    // The place counts vertices, not bytes: at 36 bytes each, place 6 starts at byte 216. A
    // negative place writes nothing.
    const int at = m_ring.Advance(mesh, m_meshes[size_t(mesh)]);
    if (at >= 0) std::memcpy(m_pLocked + size_t(at) * sizeof(tVXTMesh), corners, sizeof corners);
}

int cRSDDecalRigidDX::AddDecal(const tAABB& box, const m4x4& decalMatrix, const tRenderRect<float>& uv,
                               m4x4** matrices, m4x4**, const unsigned*)
{
    const cRSDRigidDX* parent = m_pParent;
    // The matrices are tested before locking, so neither early return leaves a locked buffer
    // behind.
    if (!matrices || !LockVertices()) return 0;
    const m4x4 inverseDecal = ModelMatInv(decalMatrix);
    int added = 0;
    for (int m = 0; m < parent->GetNumMeshes(); ++m)
    {
        const m4x4* bone = matrices[parent->GetMeshBone(m)];
        if (!bone) continue;
        // Points are row vectors, so the bone matrix applies first and the inverse decal matrix
        // second. The inverse of the product takes clipped points back to mesh space.
        const m4x4 toDecal = *bone * inverseDecal, fromDecal = ModelMatInv(toDecal);
        ForEachMeshTriangle(*parent->GetMesh(m), parent->GetIndexes(),
                            [&](int a, int b, int c, bool reversed) {
                                // The |= keeps clipping the remaining triangles after one has been
                                // added; a short-circuiting || would stop at the first.
                                added |= AddClipped(m, {a, b, c}, reversed, toDecal, fromDecal, box, uv);
                            });
    }
    UnlockVertices();
    return added;
}

int cRSDDecalRigidDX::AddClipped(int mesh, const int (&corners)[3], bool reversed, const m4x4& toDecal,
                                 const m4x4& fromDecal, const tAABB& box, const tRenderRect<float>& uv)
{
    const tVect3 decalCorners[3] = {m_pParent->GetPosition(corners[0]) * toDecal,
                                    m_pParent->GetPosition(corners[1]) * toDecal,
                                    m_pParent->GetPosition(corners[2]) * toDecal};
    if (!DecalTriangleFacesBox(decalCorners, reversed, box)) return 0;
    tVect3 polygon[DECAL_CLIP_MAX];
    const int count = ClipDecalTriangle(decalCorners, box, polygon);
    if (count < 3) return 0;
    tVXTMesh vertices[DECAL_CLIP_MAX];
    for (int i = 0; i < count; ++i)
        vertices[i] = DecalVertex(polygon[i], corners, decalCorners, fromDecal, box, uv);
    // A polygon of 5 points gives the triangles 0 1 2, 0 2 3 and 0 3 4.
    for (int k = 1; k + 1 < count; ++k)
    {
        // Odd strip triangles have reversed winding, which a triangle list does not undo, so the
        // corners are written backwards.
        if (reversed)
            AddDecalTriangle(mesh, {vertices[k + 1], vertices[k], vertices[0]});
        else
            AddDecalTriangle(mesh, {vertices[0], vertices[k], vertices[k + 1]});
    }
    return 1;
}

tVXTMesh cRSDDecalRigidDX::DecalVertex(const tVect3& decalPoint, const int (&corners)[3],
                                       const tVect3 (&decalCorners)[3], const m4x4& fromDecal,
                                       const tAABB& box, const tRenderRect<float>& uv) const
{
    const tVect3 weights = DecalBarycentric(decalCorners, decalPoint);
    float red = 0.0f;
    tVect3 normal{0, 0, 0};
    for (int k = 0; k < 3; ++k)
    {
        // Only the red byte of the parent's colour is blended; line by line it stands for all four
        // channels of the decal vertex.
        red += weights[k] * float((m_pParent->GetColor(corners[k]) >> 16) & 0xFF) / 255.0f;
        normal += m_pParent->GetNormal(corners[k]) * weights[k];
    }
    // A weighted sum of differing unit normals is shorter than 1.
    VectNor(normal);
    const float scaled = red * 255.0f;
    const uint32_t channel = scaled <= 0.0f ? 0u : scaled >= 255.0f ? 255u : uint32_t(scaled);
    const tVect2 mapped = DecalUV(decalPoint, box, uv);
    // The multiplication repeats the byte in all four channels: 0x80 becomes 0x80808080.
    return {decalPoint * fromDecal, normal, channel * 0x01010101u, mapped.x, mapped.y};
}
