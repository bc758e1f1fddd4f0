// Ray and segment tests of a mesh. A mesh of one bone is tested in that bone's space with its
// stored vertices; a mesh of several bones in world space with posed vertices, after the segment
// has been checked against the box around its bones' world bounds. A vertex blended between two
// bones lies between its places in the two bounds, so it can be outside both: only the box around
// all of them holds every posed triangle, and a segment missing it misses the mesh.
//
// Strip triangles in meshes of several bones are tested once each, with the winding they face
// (index order at even positions, reversed at odd ones), exactly as the list triangle they stand
// for: a two-bone mesh answers the same whether it is stripped or not.
#include "quorblet/mesh.h"

#include "quorblet/bone_static.h"
#include "quorblet/model_geometry.h"

#include "mesh_triangles.h"

#include <vector>

namespace
{
// Posed positions of the mesh being tested; grows once, reused by every test.
std::vector<tVect3> g_posed;

const std::vector<tVect3>& PoseAll(cMesh& mesh, tMeshBones bones)
{
    g_posed.resize(mesh.GetVertCount());
    for (uint16_t i = 0; i < mesh.GetVertCount(); ++i)
        g_posed[i] = mesh.GetVertPos(bones, i);
    return g_posed;
}

} // namespace

int cMesh::RayHit(const tVect3& from, const tVect3& to, tVect3& point, tVect3& normal, tMeshBones bones)
{
    if (m_wBoneCount > 1) return RayHitMulti(from, to, point, normal, bones);
    tVect3 end = to;
    int result = 0;
    auto test = [&](uint16_t a, uint16_t b, uint16_t c)
    {
        if (!RayHitTriangle(from, end, GetVertPos(a), GetVertPos(b), GetVertPos(c), &point, &normal)) return;
        end = point;
        result = 1;
    };
    ForEachMeshTriangle(*this,
                        [&](const tMeshTriangle& t)
                        {
                            uint16_t a, b, c;
                            t.Facing(a, b, c);
                            test(a, b, c);
                            // A strip triangle is hit from either side.
                            if (t.strip) test(c, b, a);
                            return true;
                        });
    return result;
}

int cMesh::Point2Point(const tVect3& from, const tVect3& to, tMeshBones bones)
{
    if (m_wBoneCount > 1) return Point2PointMulti(from, to, bones);
    return ForEachMeshTriangle(*this,
                               [&](const tMeshTriangle& t)
                               {
                                   uint16_t a, b, c;
                                   t.Facing(a, b, c);
                                   return !RayHitTriangle(from, to, GetVertPos(a), GetVertPos(b),
                                                          GetVertPos(c));
                               })
               ? 1
               : 0;
}

bool cMesh::RayMeetsBoneBounds(const tVect3& from, const tVect3& to, tMeshBones bones)
{
    tAABB around = EmptyBoneBound();
    for (uint16_t i = 0; i < m_wBoneCount; ++i)
    {
        tAABB bound;
        bones[m_pBoneLUT[i]]->GetBound(bound);
        around.Add(bound);
    }
    return ClipSegmentAABB(from, to, &around, nullptr) != 0;
}

int cMesh::RayHitMulti(const tVect3& from, const tVect3& to, tVect3& point, tVect3& normal, tMeshBones bones)
{
    const m4x4& world = bones[m_pBoneLUT[0]]->GetTM();
    const tVect3 worldFrom = from * world;
    tVect3 end = to * world;
    if (!RayMeetsBoneBounds(worldFrom, end, bones)) return 0;
    const std::vector<tVect3>& posed = PoseAll(*this, bones);
    tVect3 hit, hitNormal;
    int result = 0;
    ForEachMeshTriangle(
        *this,
        [&](const tMeshTriangle& t)
        {
            uint16_t a, b, c;
            t.Facing(a, b, c);
            if (RayHitTriangle(worldFrom, end, posed[a], posed[b], posed[c], &hit, &hitNormal))
            {
                end = hit;
                result = 1;
            }
            return true;
        });
    if (!result) return 0;
    const m4x4 inverse = InvMat(world);
    point = hit * inverse;
    VectRot4x4(hitNormal, inverse, normal);
    return 1;
}

int cMesh::Point2PointMulti(const tVect3& from, const tVect3& to, tMeshBones bones)
{
    const m4x4& world = bones[m_pBoneLUT[0]]->GetTM();
    const tVect3 worldFrom = from * world, worldTo = to * world;
    const std::vector<tVect3>& posed = PoseAll(*this, bones);
    return ForEachMeshTriangle(*this,
                               [&](const tMeshTriangle& t)
                               {
                                   uint16_t a, b, c;
                                   t.Facing(a, b, c);
                                   return !RayHitTriangle(worldFrom, worldTo, posed[a], posed[b], posed[c]);
                               })
               ? 1
               : 0;
}
