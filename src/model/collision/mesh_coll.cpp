// cMeshColl: registration, reference count, the common part of the record and the bone of a
// "mesh" data item.
#include "quorblet/mesh_coll.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/data_item.h"
#include "quorblet/model_file.h"

#include <cmath>

// Supplies what collision meshes share: the bone index and bound with their file record,
// reference-counted release, and helpers that read geometry from data items. A derived class calls
// Load and Save first for its own record, and uses FindItemBone and ReadItemGeometry to get a
// checked bone and checked triangles before it builds anything. Point2Point goes through the
// RayHit of the derived class.
QB_REGISTER_MODEL_CLASS(cMeshColl, "MeshColl", nullptr, 32, 8);

namespace
{
bool IsFinitePoint(const tVect3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool IsFiniteBox(const tAABB& box)
{
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(box.v(i))) return false;
    // A flat box, with min equal to max on an axis, is accepted; an inverted one is not.
    return box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z;
}
} // namespace

cMeshColl::cMeshColl()
{
    m_bound.Init();
}

int cMeshColl::Load(cModelFileLoad* file)
{
    uint32_t bone = 0;
    if (file->Read(&bone, 1) != 1 || file->Read(&m_bound, 1) != 1)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Collision mesh record cut short\n");
        return 0;
    }
    // The index is compared unsigned, so a stored -1 reads as 4294967295 and is refused before the
    // conversion to int.
    if (bone >= uint32_t(MESH_COLL_MAX_BONES) || !IsFiniteBox(m_bound))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Collision mesh record refused: bone %u or its bound\n",
                                bone);
        return 0;
    }
    m_nBoneIndex = int(bone);
    return 1;
}

void cMeshColl::Save(cModelFileSave* file) const
{
    // Load starts at the bone index, so whoever reads the record must have consumed the type
    // already.
    GetReplicator()->WriteType(file);
    file->Write(uint32_t(m_nBoneIndex));
    file->Write(m_bound);
}

void cMeshColl::Release()
{
    // The caller must not use the object after giving up its reference.
    if (DecRef() <= 0) Destroy();
}

int cMeshColl::Point2Point(const tVect3& a, const tVect3& b)
{
    tVect3 hit, normal;
    // The result is passed on unchanged, so a RayHit that answers -1 for a start inside the solid
    // counts as nonzero here too.
    return RayHit(a, b, hit, normal);
}

void cMeshColl::GetExactBound(const m4x4&, tAABB& out)
{
    out.Init();
}

// Returns -1 on failure. The tooMany text is also logged when the item is absent or empty;
// missingFormat is a format string and must take exactly one string argument.
int cMeshColl::FindItemBone(const cDataItemNode& node, const cBoneSkeleton& skeleton, const char* tooMany,
                            const char* missingFormat)
{
    const cDataItem* bone = node.Get("bone");
    if (!bone || bone->GetItemCount() != 1)
    {
        cDebugSystem::SendToLog(0, "%s", tooMany);
        return -1;
    }
    const char* name = DataItemText(bone, 0, 0);
    const int index = name ? skeleton.GetBoneIndex(name) : -1;
    if (index < 0) cDebugSystem::SendToLog(0, missingFormat, name ? name : "");
    return index;
}

// Indices are stored in 16 bits, so maxVertices must not exceed 65536. On a return of 0 the
// vectors may be partly filled and must not be used.
int cMeshColl::ReadItemGeometry(const cDataItemNode& node, int maxVertices, int maxTriangles,
                                std::vector<tVect3>& vertices, std::vector<uint16_t>& indices)
{
    const cDataItem* positions = node.Get("vertex_pos");
    const cDataItem* triangles = node.Get("triangle_indexed");
    if (!positions || !triangles) return 0;
    const int vertexCount = positions->GetItemCount(), triangleCount = triangles->GetItemCount();
    if (vertexCount < 3 || vertexCount > maxVertices || triangleCount < 1 || triangleCount > maxTriangles)
    {
        cDebugSystem::SendToLog(0, "Collision mesh of %d vertices and %d triangles refused\n", vertexCount,
                                triangleCount);
        return 0;
    }
    vertices.resize(size_t(vertexCount));
    for (int v = 0; v < vertexCount; ++v)
    {
        vertices[size_t(v)] = {DataItemFloat(positions, 0, v), DataItemFloat(positions, 1, v),
                               DataItemFloat(positions, 2, v)};
        if (!IsFinitePoint(vertices[size_t(v)]))
        {
            cDebugSystem::SendToLog(0, "Collision vertex %d is not a number\n", v);
            return 0;
        }
    }
    indices.resize(size_t(triangleCount) * 3);
    for (int t = 0; t < triangleCount; ++t)
        for (int corner = 0; corner < 3; ++corner)
        {
            const int index = DataItemInt(triangles, corner, t);
            // Checked before narrowing: 65536 cast to uint16_t would become 0 and name a wrong
            // vertex.
            if (index < 0 || index >= vertexCount)
            {
                cDebugSystem::SendToLog(0, "Collision triangle %d names vertex %d of %d\n", t, index,
                                        vertexCount);
                return 0;
            }
            // Three indices per triangle: corner 1 of triangle 2 goes to slot 7.
            indices[size_t(t) * 3 + size_t(corner)] = uint16_t(index);
        }
    return 1;
}
