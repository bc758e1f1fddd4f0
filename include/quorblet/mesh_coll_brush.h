// cMeshCollBrush: a collision mesh of convex brushes. Create welds the triangles into connected
// groups, one brush per group with one plane per distinct face, and refuses a brush that is not
// closed and convex. Plane normals point into the brush: p is inside when n.p - d >= 0 for every
// plane. The face polygons are built on first use (bounds, debug drawing) and never stored.
#pragma once

#include "quorblet/mesh_coll.h"

#include <vector>

// One convex brush: its planes, normals pointing in.
struct tCollBrush
{
    std::vector<_tPlane> planes;
};

class cMeshCollBrush : public cMeshColl
{
    QB_MODEL_CLASS(cMeshCollBrush)

public:
    // A brush holds 4 to 128 planes.
    static constexpr int MIN_PLANES = 4;
    static constexpr int MAX_PLANES = 128;

    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    // -1 (the hit point set to start) when start lies inside a brush; else the nearest entry with
    // the outward normal of the entered face.
    int RayHit(const tVect3& start, const tVect3& end, tVect3& hit, tVect3& normal) override;
    // 1 when the point lies inside some brush; a mesh without brushes is not solid.
    int PointInSolid(const tVect3& point) override;
    // Every brush whole, its planes turned to world space and facing out.
    void GetCollDataInBound(const _tPlane* planes, int count, const tAABB& box, cCollDatas& data,
                            const m4x4& boneTM) override;
    // Brushes cache nothing: HitCache is RayHit.
    int SetHitCache(const tAABB&, const _tPlane*, int, cDataStream&) override { return 1; }
    int HitCache(const tVect3& start, const tVect3& end, tVect3& hit, tVect3& normal, cDataStream&) override
    {
        return RayHit(start, end, hit, normal);
    }
    void GetExactBound(const m4x4& transform, tAABB& out) override;
    void DrawDebug(tMeshCollBones bones, uint32_t line, int shader, uint32_t fill) override;
    int Create(const cDataItemNode& node, const cBoneSkeleton& skeleton) override;

    int GetBrushCount() const { return int(m_brushes.size()); }
    const tCollBrush& GetBrush(int index) const { return m_brushes[size_t(index)]; }
    // 1 when the planes close a convex brush of finite size within the mesh's bound (logged
    // otherwise).
    int IsBrushValid(const tCollBrush& brush) const;

private:
    // One face polygon per plane of every brush, brush by brush.
    void BuildFaceCache();

    std::vector<tCollBrush> m_brushes;
    std::vector<tVect3> m_faceVerts;
    std::vector<uint8_t> m_faceCounts;
    bool m_bFaceCache = false;
};
