// cMeshColl: the collision shape of one bone of a skinned model, in that bone's space. The kinds
// are convex brushes (mesh_coll_brush.h) and a box tree over a quantised triangle soup
// (mesh_coll_bsp.h). Collision meshes come from per-class pools through the model class registry,
// are reference counted (1 at construction) and end with Release. Load refuses damaged records with
// a log line; the owner then destroys the half-read mesh.
#pragma once

#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/model_replicator.h"
#include "quorblet/plane.h"
#include "quorblet/vector.h"

#include <cstdint>
#include <vector>

class cBoneSkeleton;
class cBoneStatic;
class cDataItemNode;
class cDataStream;
class cModelFileLoad;
class cModelFileSave;
namespace PHYSICS
{
class cCollDataSet;
}
using cCollDatas = PHYSICS::cCollDataSet;

// The skeleton's bone array; a collision mesh uses the entry at its bone index.
using tMeshCollBones = cBoneStatic* const*;

// Bone indices a record may name: a skeleton holds at most this many bones.
constexpr int MESH_COLL_MAX_BONES = 64;

class cMeshColl
{
    QB_MODEL_ROOT_CLASS(cMeshColl)

public:
    cMeshColl();
    virtual ~cMeshColl() = default;
    cMeshColl(const cMeshColl&) = delete;
    cMeshColl& operator=(const cMeshColl&) = delete;

    // --- virtual operations, in slot order ---
    // Bone index and bound: 1, or 0 (logged) for a record cut short or out of range.
    virtual int Load(cModelFileLoad* file);
    // Class name, bone index and bound.
    virtual void Save(cModelFileSave* file) const;
    // Drops one reference; the last one destroys the mesh.
    virtual void Release();
    // What RayHit from a to b gives: non-zero when the segment is blocked.
    virtual int Point2Point(const tVect3& a, const tVect3& b);
    // 1 with the nearest hit point and its surface normal, 0 for a miss, -1 (brushes) when start
    // lies inside the solid.
    virtual int RayHit(const tVect3&, const tVect3&, tVect3&, tVect3&) { return 0; }
    virtual int PointInSolid(const tVect3&) { return 0; }
    // Appends, in world space, the geometry inside the query: planes bound the query volume in
    // bone space with normals pointing in, box is its bone-space box, boneTM the bone's world
    // transform. What does not fit into the record is left out.
    virtual void GetCollDataInBound(const _tPlane*, int, const tAABB&, cCollDatas&, const m4x4&) {}
    // Appends what lies inside the query to the stream for HitCache: 1, or 0 with the stream as it
    // was when nothing does.
    virtual int SetHitCache(const tAABB&, const _tPlane*, int, cDataStream&) { return 1; }
    // RayHit against what SetHitCache wrote at the stream's read position.
    virtual int HitCache(const tVect3&, const tVect3&, tVect3&, tVect3&, cDataStream&) { return 0; }
    // The box of the geometry after the transform; the empty box for the base.
    virtual void GetExactBound(const m4x4& transform, tAABB& out);
    // Outlines in the line colour and, with a shader other than -1, filled faces in the fill colour.
    virtual void DrawDebug(tMeshCollBones, uint32_t, int, uint32_t) {}
    // Builds from a "mesh" data item ("bone", "vertex_pos", "triangle_indexed"): 1, or 0 (logged).
    virtual int Create(const cDataItemNode&, const cBoneSkeleton&) { return 0; }

    int AddRef() { return ++m_nRef; }
    int DecRef() { return --m_nRef; }
    int GetRef() const { return m_nRef; }
    const tAABB& GetBound() const { return m_bound; }
    int GetBoneIndex() const { return m_nBoneIndex; }

protected:
    // The bone index of the item's single "bone" name; -1 when the item names none or several
    // (logged with tooMany) or the skeleton lacks it (logged with the missing format and the name).
    static int FindItemBone(const cDataItemNode& node, const cBoneSkeleton& skeleton, const char* tooMany,
                            const char* missingFormat);
    // The item's "vertex_pos" rows and "triangle_indexed" indices: 1, or 0 when one is absent, a
    // triangle names a vertex that is not there (logged) or the counts pass the limits (logged).
    static int ReadItemGeometry(const cDataItemNode& node, int maxVertices, int maxTriangles,
                                std::vector<tVect3>& vertices, std::vector<uint16_t>& indices);

    tAABB m_bound;
    int m_nBoneIndex = -1;
    int m_nRef = 1;
};
