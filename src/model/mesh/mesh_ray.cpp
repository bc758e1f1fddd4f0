// Ray and segment tests of a mesh. A mesh of one bone is tested in that bone's space with its
// stored vertices; a mesh of several bones in world space with posed vertices, after the ray has
// been checked against the oriented bounds of its bones.
//
// Strip triangles in meshes of several bones are tested once each, with the winding they face
// (index order at even positions, reversed at odd ones), exactly as the list triangle they stand
// for: a two-bone mesh answers the same whether it is stripped or not.
#include "quorblet/mesh.h"

#include "quorblet/bone_static.h"
#include "quorblet/collision.h"
#include "quorblet/geometry.h"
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

// The oriented box of a bone's eight world corners; false when it has no volume to hit.
bool BoneBox(const tVect3 (&corner)[8], _tBox& box)
{
    const tVect3 edges[3] = {corner[0] - corner[1], corner[0] - corner[4], corner[0] - corner[3]};
    int flat = -1;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float length = VectLen(edges[axis]);
        box.halfSize[axis] = length * 0.5f;
        if (length > 0.0f)
            box.axis[axis] = edges[axis] / length;
        else if (flat < 0)
            flat = axis;
        else
            return false;
    }
    // A flat bound (a planar mesh) keeps a thin box across its plane, so that it can be hit.
    if (flat >= 0)
    {
        box.axis[flat] = Unit(box.axis[(flat + 1) % 3] ^ box.axis[(flat + 2) % 3]);
        box.halfSize[flat] = 0.001f;
    }
    box.center = (corner[0] + corner[6]) * 0.5f;
    TransformBox(box);
    return true;
}
} // namespace

int cMesh::RayHit(const tVect3& from, const tVect3& to, tVect3& point, tVect3& normal, tMeshBones bones)
{
    if (m_wBoneCount > 1) return RayHitMulti(from, to, point, normal, bones);
    tVect3 end = to;
    int result = 0;
    auto test = [&](uint16_t a, uint16_t b, uint16_t c) {
        if (!RayHitTriangle(from, end, GetVertPos(a), GetVertPos(b), GetVertPos(c), &point, &normal)) return;
        end = point;
        result = 1;
    };
    ForEachMeshTriangle(*this, [&](const tMeshTriangle& t) {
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
    return ForEachMeshTriangle(*this, [&](const tMeshTriangle& t) {
               uint16_t a, b, c;
               t.Facing(a, b, c);
               return !RayHitTriangle(from, to, GetVertPos(a), GetVertPos(b), GetVertPos(c));
           })
               ? 1
               : 0;
}

bool cMesh::RayMeetsBoneBounds(const tVect3& from, const tVect3& to, tMeshBones bones)
{
    _tRay ray;
    MakeRay(from, to, ray);
    for (uint16_t i = 0; i < m_wBoneCount; ++i)
    {
        tVect3 corner[8];
        bones[m_pBoneLUT[i]]->GetBound(corner);
        _tBox box;
        if (BoneBox(corner, box) && RayInBox(ray, box)) return true;
    }
    return false;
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
    ForEachMeshTriangle(*this, [&](const tMeshTriangle& t) {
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
    return ForEachMeshTriangle(*this, [&](const tMeshTriangle& t) {
               uint16_t a, b, c;
               t.Facing(a, b, c);
               return !RayHitTriangle(worldFrom, worldTo, posed[a], posed[b], posed[c]);
           })
               ? 1
               : 0;
}
