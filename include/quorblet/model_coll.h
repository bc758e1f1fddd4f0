// cModelColl: the collision model of a skin: reference-counted collision meshes, each bound to a
// bone of the skeleton, asked in the space of that bone. At most 64 meshes (records with more are
// refused at load). Queries answer only once Bind has checked every mesh's bone against the
// skeleton. All collision models share one hit-cache stream, which lives while any model does;
// queries and cache set-ups run one at a time, on the game thread.
#pragma once

#include "quorblet/box.h"
#include "quorblet/mesh_coll.h"
#include "quorblet/model_replicator.h"
#include "quorblet/vector.h"

#include <cstdint>
#include <vector>

class cBoneSkeleton;
class cDataItemNode;
class cDataStream;
class cModelFileLoad;
class cModelFileSave;

class cModelColl
{
    QB_MODEL_ROOT_CLASS(cModelColl)

public:
    static constexpr int MAX_MESHES = 64;
    static constexpr int MAX_NAME_LENGTH = 259;
    static constexpr int HIT_CACHE_SIZE = 32768;
    static constexpr int HIT_CACHE_GROW = 8192;

    cModelColl();
    virtual ~cModelColl();
    // Models own their meshes: copies would release them twice.
    cModelColl(const cModelColl&) = delete;
    cModelColl& operator=(const cModelColl&) = delete;

    // --- virtual operations, in slot order ---
    // Mesh count and every mesh's record: 1, or 0 (logged, no meshes kept) for a damaged record.
    virtual int Load(cModelFileLoad* file);
    virtual void Save(cModelFileSave* file) const;
    virtual void Release();
    virtual void SetName(const char* name);
    virtual int Point2Point(const tVect3& start, const tVect3& end, tMeshCollBones bones);
    // 1 with the world hit point, unit normal and mesh index; 0 for a miss or a zero-length
    // segment; -1 with the start as hit point when the segment starts inside a mesh.
    virtual int RayHit(const tVect3& start, const tVect3& end, tVect3& hit, tVect3& normal, int& mesh,
                       tMeshCollBones bones);
    // 1 when the point lies inside some mesh.
    virtual int PointInSolid(const tVect3& point, tMeshCollBones bones);
    virtual void GetCollDataInBound(const tAABB& box, cCollDatas& data, tMeshCollBones bones);
    // A handle for HitCache, or -1 when no mesh has anything inside the box.
    virtual int SetHitCache(const tAABB& box, tMeshCollBones bones);
    // As RayHit (without the mesh index) against what SetHitCache prepared; 0 for a bad handle.
    virtual int HitCache(int handle, const tVect3& start, const tVect3& end, tVect3& hit, tVect3& normal);
    // Union of the meshes' boxes in world space; the empty box without meshes.
    virtual void GetBound(tAABB& out, tMeshCollBones bones);
    virtual void GetExactBound(tAABB& out, tMeshCollBones bones);
    virtual void DrawDebug(tMeshCollBones bones, uint32_t line, int shader, uint32_t fill);
    // One mesh of the registered class per "mesh" item of the node: 1, or 0 with no mesh kept.
    virtual int Create(const cDataItemNode& node, const cBoneSkeleton& skeleton, const char* meshClass);

    // Checks every mesh's bone against the skeleton: 1, or 0 (logged) when one lies beyond its
    // bones, after which the model answers no query until bound again.
    int Bind(const cBoneSkeleton& skeleton);
    int GetRef() const { return m_nRef; }
    int AddRef() { return ++m_nRef; }
    int DecRef() { return --m_nRef; }
    const char* GetName() const { return m_szName; }
    int GetNumMeshes() const { return int(m_meshes.size()); }
    cMeshColl* GetMesh(int index) const { return m_meshes[size_t(index)]; }

    static void AddHitCacheStreamRef();
    static void DecHitCacheStreamRef();
    // Both positions 0: the level does so before it sets up caches for a new box.
    static void EmptyHitCacheStream();
    static cDataStream* GetHitCacheStream() { return m_pHitCacheStm; }
    static int GetHitCacheStreamRef() { return m_nHitCacheStmRef; }

private:
    struct tMeshRay
    {
        tVect3 start, end, dir;
    };

    void ReleaseMeshes();
    // 1 when the bones were checked and the mesh's bone is among them.
    bool IsBound() const { return m_nBoundBones > 0; }
    // The meshes whose box the segment enters, nearest entry first, into the work arrays.
    int SortMeshesOnRay(const tVect3& start, const tVect3& end, const tVect3& dir, tMeshCollBones bones);

    char* m_szName = nullptr;
    int m_nRef = 1;
    std::vector<cMeshColl*> m_meshes;
    int m_nBoundBones = 0;

    static cDataStream* m_pHitCacheStm;
    static int m_nHitCacheStmRef;
    static tMeshRay m_arrMeshRay[MAX_MESHES];
    static float m_arrMeshDist[MAX_MESHES];
    static uint8_t m_arrMeshOrder[MAX_MESHES];
};
