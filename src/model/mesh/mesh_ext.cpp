// cMeshRigidExt: registration, the separate vertex arrays with their ownership, rigid posing, and
// the operations of cMesh that read stored vertices, done over the arrays.
#include "quorblet/mesh_ext.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/bone_static.h"
#include "quorblet/model_box.h"
#include "quorblet/model_geometry.h"

#include "mesh_memory.h"
#include "mesh_triangles.h"

#include <algorithm>
#include <cstring>

// Keeps positions, normals, texture coordinates and colours in separate arrays and moves the whole
// mesh with one bone. CreateGeometry allocates the arrays of a source mesh, while a clone gets
// copies of its own through Restore and borrows the triangle shaders. Ray and visibility tests
// read the arrays directly for a mesh of one bone and fall back to cMesh for more.
QB_REGISTER_MODEL_CLASS(cMeshRigidExt, "MeshRigidPS2", &MODEL_REPLICATOR(cMesh), 32, 8);

namespace
{
template <class T> void CopyExtArray(T*& to, const T* from, size_t count)
{
    // An array the source lacks is left alone. An existing target is reused, so it must already
    // hold count elements.
    if (!from) return;
    if (!to) to = MeshAllocZeroed<T>(count);
    std::memcpy(to, from, count * sizeof(T));
}
} // namespace

cMeshRigidExt::cMeshRigidExt()
{
    m_wBoneCount = 1;
}

cMeshRigidExt::~cMeshRigidExt()
{
    // Done for clones too, because their vertex arrays are their own copies.
    FreeVertexArrays();
    // A clone borrows the slots with the indices.
    if (!IsClone()) MeshFree(m_pTriShaders);
}

void cMeshRigidExt::FreeVertexArrays()
{
    MeshFree(m_pPositions);
    MeshFree(m_pNormals);
    MeshFree(m_pTexCoords);
    MeshFree(m_pColours);
}

uint32_t& cMeshRigidExt::GetVertCol(uint16_t vertex)
{
    static uint32_t sharedWhite;
    if (m_pColours) return m_pColours[vertex];
    // Set again on each call, so a colour written through the shared reference does not show up in
    // a later read.
    sharedWhite = 0xFFFFFFFFu;
    return sharedWhite;
}

void cMeshRigidExt::CreateGeometry(uint16_t vertCount, uint16_t triCount, bool withColours)
{
    // The triangle shaders freed below would still be in use by the source.
    QB_ASSERT(!IsClone());
    FreeVertexArrays();
    MeshFree(m_pTriShaders);
    m_wVertCount = vertCount;
    m_pPositions = MeshAllocZeroed<tVect3>(vertCount);
    m_pNormals = MeshAllocZeroed<tVect3>(vertCount);
    m_pTexCoords = MeshAllocZeroed<tVect2>(vertCount);
    if (withColours) m_pColours = MeshAllocZeroed<uint32_t>(vertCount);
    CreateTriList(triCount);
    m_pTriShaders = MeshAllocZeroed<uint8_t>(triCount);
}

uint16_t cMeshRigidExt::GetPrimGroupIndStep(uint16_t) const
{
    return m_nRenderBuffer == -1 ? 3 : 4;
}

tVect3 cMeshRigidExt::GetVertPos(tMeshBones bones, uint16_t vertex)
{
    // The bone's transform is applied without the inverse initial one, so the stored vertices are
    // in the bone's own space, unlike those of cMeshBlended.
    return m_pPositions[vertex] * bones[m_pBoneLUT[0]]->GetTM();
}

tVect3 cMeshRigidExt::GetVertNor(tMeshBones bones, uint16_t vertex)
{
    tVect3 normal;
    return VectRot4x4(m_pNormals[vertex], bones[m_pBoneLUT[0]]->GetTM(), normal);
}

// Uses the bone table once it exists and the bone name before that. Returns null without a
// skeleton, for a bone the skeleton lacks and for an index out of range.
cBoneStatic* cMeshRigidExt::SkeletonBone(uint16_t meshBone) const
{
    if (!m_pBoneSkel) return nullptr;
    const char* name = GetBoneName(meshBone);
    int index = -1;
    if (m_pBoneLUT)
        index = m_pBoneLUT[meshBone] == MESH_NO_BONE ? -1 : m_pBoneLUT[meshBone];
    else if (name)
        index = m_pBoneSkel->GetBoneIndex(name);
    if (index < 0 || static_cast<unsigned>(index) >= m_pBoneSkel->GetBoneCount()) return nullptr;
    return m_pBoneSkel->GetBone(index);
}

void cMeshRigidExt::AddBoneBound(uint16_t bone, tAABB& box)
{
    box = EmptyBoneBound();
    for (uint16_t i = 0; i < m_wVertCount; ++i)
        if (IsVertLinked(i, bone)) box.Add(m_pPositions[i]);
    if (IsBoxDegenerate(box))
    {
        box = tAABB(nullVect, nullVect);
        return;
    }
    // With a single bone the vertices are already in its space and need no conversion.
    cBoneStatic* skeletonBone = m_wBoneCount < 2 ? nullptr : SkeletonBone(bone);
    if (!skeletonBone) return;
    // Vertices of several bones are stored in model space; the bound is kept in the bone's space.
    const tAABB modelSpace = box;
    TransformAABB(modelSpace, skeletonBone->GetInvInitTM(), box);
}

// For one bone the segment is tested as given against the stored vertices, so it must be in the
// same space as they are.
int cMeshRigidExt::RayHit(const tVect3& from, const tVect3& to, tVect3& point, tVect3& normal,
                          tMeshBones bones)
{
    if (m_wBoneCount > 1) return cMesh::RayHit(from, to, point, normal, bones);
    tVect3 end = to;
    int result = 0;
    ForEachMeshTriangle(*this,
                        [&](const tMeshTriangle& t)
                        {
                            if (RayHitTriangle(from, end, m_pPositions[t.i0], m_pPositions[t.i1],
                                               m_pPositions[t.i2], &point, &normal))
                            {
                                // Shortening the segment to each hit leaves the nearest one: after
                                // a hit at 6 of 10, a triangle at 8 is missed and one at 4
                                // replaces it.
                                end = point;
                                result = 1;
                            }
                            return true;
                        });
    return result;
}

// Returns 1 when nothing blocks the segment. The callback returns false at the first hit, which
// ends the walk and gives 0.
int cMeshRigidExt::Point2Point(const tVect3& from, const tVect3& to, tMeshBones bones)
{
    if (m_wBoneCount > 1) return cMesh::Point2Point(from, to, bones);
    return ForEachMeshTriangle(*this,
                               [&](const tMeshTriangle& t) {
                                   return !RayHitTriangle(from, to, m_pPositions[t.i0], m_pPositions[t.i1],
                                                          m_pPositions[t.i2]);
                               })
               ? 1
               : 0;
}

void cMeshRigidExt::TransformGeometry(const m4x4& matrix)
{
    for (uint16_t i = 0; i < m_wVertCount; ++i)
    {
        m_pPositions[i] = m_pPositions[i] * matrix;
        tVect3 turned;
        VectRot4x4(m_pNormals[i], matrix, turned);
        // The matrix may scale, so normals are brought back to length 1; one of zero length is
        // left as it is.
        if (VectLen(turned) != 0.0f) VectNor(turned);
        m_pNormals[i] = turned;
    }
}

// Copies the source's vertices over the clone's own, undoing changes such as those of
// TransformGeometry. Does nothing on a mesh that is not a clone.
void cMeshRigidExt::Restore()
{
    const auto* source = static_cast<const cMeshRigidExt*>(m_pSource);
    if (!IsClone() || !source) return;
    CopyExtArray(m_pPositions, source->m_pPositions, m_wVertCount);
    CopyExtArray(m_pNormals, source->m_pNormals, m_wVertCount);
    CopyExtArray(m_pTexCoords, source->m_pTexCoords, m_wVertCount);
    CopyExtArray(m_pColours, source->m_pColours, m_wVertCount);
}

cMesh* cMeshRigidExt::Clone(cModelLOD* lod)
{
    auto* clone = static_cast<cMeshRigidExt*>(cMesh::Clone(lod));
    if (!clone) return nullptr;
    // Shared with the source, which is why the destructor leaves it alone in a clone.
    clone->m_pTriShaders = m_pTriShaders;
    return clone;
}
