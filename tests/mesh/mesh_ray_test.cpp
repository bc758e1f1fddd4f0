// Ray and segment tests against brute force over the triangles, for one bone (stored vertices)
// and several bones (posed vertices, world space), and the strip cases.
#include "mesh_fixtures.h"

#include "quorblet/bone_static.h"
#include "quorblet/model_geometry.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using namespace test;

// The nearest crossing of the segment over the triangles in the given space.
bool BruteForceHit(const std::vector<std::array<uint16_t, 3>>& triangles, const std::vector<tVect3>& vertices,
                   const tVect3& from, const tVect3& to, tVect3& nearest)
{
    // The output point is written only on a hit; until then best holds no distance, which is why
    // the comparison below tests hit first.
    bool hit = false;
    float best = 0;
    for (const auto& t : triangles)
    {
        tVect3 point;
        if (!RayHitTriangle(from, to, vertices[t[0]], vertices[t[1]], vertices[t[2]], &point, nullptr))
            continue;
        const float distance = VectLen(point - from);
        // Without the test of hit, the starting 0 could never be beaten and no point would be
        // stored. Of two equal distances the first triangle keeps the point.
        if (!hit || distance < best) nearest = point, best = distance;
        hit = true;
    }
    return hit;
}

class MeshRayTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so posing the skeleton in one test
    // does not reach the next.
    SkeletonPtr m_skeleton = BuildTestCharacterSkeleton();
    // The fixed seed repeats the same segments on each run, so the index printed with a failure
    // finds its segment again.
    std::mt19937 m_random{7};

    // Each axis is drawn on its own, so the points fill a cube of half side spread around the
    // centre.
    tVect3 RandomPoint(const tVect3& centre, float spread)
    {
        std::uniform_real_distribution<float> d(-spread, spread);
        return centre + tVect3{d(m_random), d(m_random), d(m_random)};
    }

    // Random segments through the box of the vertices: the mesh's answers equal brute force.
    void ExpectRaysMatch(cMesh& mesh, const std::vector<tVect3>& vertices, const m4x4& toMeshSpace)
    {
        // The average of the vertices, which the segments are aimed at.
        tVect3 centre = nullVect;
        for (const tVect3& p : vertices)
            centre += p / float(vertices.size());
        const auto triangles = FacingTriangles(mesh);
        int hits = 0;
        for (int i = 0; i < 300; ++i)
        {
            // Across the mesh from one side to the other, most of them through it.
            const tVect3 across = Unit(RandomPoint(nullVect, 1.0f)) * 1.5f;
            // The ends lie 1.5 to either side of the centre along one random direction, each
            // shifted by up to 0.2 per axis, so a segment is about 3 long and passes near the
            // centre without going exactly through it.
            const tVect3 from = RandomPoint(centre, 0.2f) + across, to = RandomPoint(centre, 0.2f) - across;
            tVect3 expected = nullVect;
            const bool crosses = BruteForceHit(triangles, vertices, from, to, expected);
            tVect3 point, normal;
            // Brute force works in the space of the given vertices while the mesh takes the
            // segment in its own space; toMeshSpace is the bridge between the two.
            const int hit =
                mesh.RayHit(from * toMeshSpace, to * toMeshSpace, point, normal, m_skeleton->GetBoneArray());
            // The comparison of points below makes sense only when both sides agree on the hit, so
            // a disagreement ends the helper here.
            ASSERT_EQ(hit, crosses ? 1 : 0) << i;
            // Point2Point answers the opposite way round: 1 for a free path, 0 for a blocked one.
            EXPECT_EQ(mesh.Point2Point(from * toMeshSpace, to * toMeshSpace, m_skeleton->GetBoneArray()),
                      crosses ? 0 : 1)
                << i;
            if (!crosses) continue;
            ++hits;
            // The hit point comes back in mesh space and is returned to the vertices' space before
            // it is compared.
            const tVect3 back = point * InvMat(toMeshSpace);
            EXPECT_NEAR(VectLen(back - expected), 0.0f, 1e-4f) << i;
        }
        // Agreement on misses alone would prove little, so more than a tenth of the 300 segments
        // have to hit.
        EXPECT_GT(hits, 30) << "the segments must reach the mesh";
    }
};

TEST_F(MeshRayTest, OneBoneMeshesAnswerAsBruteForceInTheirBoneSpace)
{
    for (eCharacterMesh which : {HEAD, PROP})
    {
        MeshPtr mesh = MakeCharacterMesh(which, *m_skeleton);
        std::vector<tVect3> stored;
        for (uint16_t v = 0; v < mesh->GetVertCount(); ++v)
            stored.push_back(mesh->GetVertPos(v));
        // Stored vertices are already in the space the mesh is asked in, so the bridge is the
        // identity.
        ExpectRaysMatch(*mesh, stored, i4x4);
    }
}

TEST_F(MeshRayTest, SeveralBoneMeshesAnswerAsBruteForceOverPosedTriangles)
{
    // The pose is set before the bounds are updated and the vertices posed, so that both describe
    // the same stance of the skeleton.
    PoseCharacter(*m_skeleton, 30);
    MeshPtr body = MakeCharacterMesh(BODY, *m_skeleton);
    cBoneStatic* const* bones = m_skeleton->GetBoneArray();
    body->InitBoundingBoxes(bones);
    body->UpdateBoundingBoxes(bones);
    std::vector<tVect3> posed;
    for (uint16_t v = 0; v < body->GetVertCount(); ++v)
        posed.push_back(PosedByFormula(*body, *m_skeleton, v));
    // Segments are given in mesh bone 0's space.
    ExpectRaysMatch(*body, posed, InvMat(bones[body->GetBone(0)]->GetTM()));
}

TEST_F(MeshRayTest, ARayMissingEveryBoneBoundMissesAtOnce)
{
    // The bounds are set up as in the test before; the segment at 50 to 60 units is far from the
    // character, and the answer has to be 0.
    MeshPtr body = MakeCharacterMesh(BODY, *m_skeleton);
    cBoneStatic* const* bones = m_skeleton->GetBoneArray();
    body->InitBoundingBoxes(bones);
    body->UpdateBoundingBoxes(bones);
    tVect3 point, normal;
    EXPECT_EQ(body->RayHit({50, 50, 50}, {60, 50, 50}, point, normal, bones), 0);
}

TEST_F(MeshRayTest, StripTrianglesAreHitFromEitherSideAndListTrianglesFromTheFront)
{
    // The strip makes triangles 0 1 2, 1 2 3 and 2 3 4, whose windings alternate. The three points
    // below fall into them in turn: (0.4, 0.4) has x + y under 1, (0.7, 0.7) has it over 1, and
    // (1.25, 0.4) lies right of x = 1.
    const std::vector<tVect3> square = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    MeshPtr strip = MakeMesh(MODEL_REPLICATOR(cMeshRigid), *m_skeleton, {"Bip01_Head"}, square,
                             RENDER_PRIMITIVE_TRISTRIP, {0, 1, 2, 3, 4});
    MeshPtr list = MakeMesh(MODEL_REPLICATOR(cMeshRigid), *m_skeleton, {"Bip01_Head"}, square,
                            RENDER_PRIMITIVE_TRILIST, {0, 1, 2});
    cBoneStatic* const* bones = m_skeleton->GetBoneArray();
    tVect3 point, normal;
    for (float side : {1.0f, -1.0f})
    {
        // Through strip triangles 0 and 2 (even) and 1 (odd).
        for (const tVect2& at : {tVect2{0.4f, 0.4f}, tVect2{0.7f, 0.7f}, tVect2{1.25f, 0.4f}})
        {
            EXPECT_EQ(strip->RayHit({at.x, at.y, side}, {at.x, at.y, -side}, point, normal, bones), 1)
                << at.x << " " << side;
            EXPECT_NEAR(point.z, 0.0f, 1e-6f);
        }
        const int fromFront = list->RayHit({0.2f, 0.4f, side}, {0.2f, 0.4f, -side}, point, normal, bones);
        // The edges are (0, -1, 0) and (-1, 1, 0), whose cross product is (0, 0, -1). The list
        // triangle therefore faces down z, and of the two sides only the segment starting at z =
        // -1 hits.
        const tVect3 facing = Cross(square[0] - square[1], square[1] - square[2]);
        EXPECT_EQ(fromFront, (facing.z * side > 0) ? 1 : 0) << side;
    }
}

TEST_F(MeshRayTest, DegenerateStripTrianglesNeitherHitNorBlock)
{
    const std::vector<tVect3> points = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
    // Only degenerate triangles: 0 0 1, 0 1 1, 1 1 2 ...
    MeshPtr strip = MakeMesh(MODEL_REPLICATOR(cMeshRigid), *m_skeleton, {"Bip01_Head"}, points,
                             RENDER_PRIMITIVE_TRISTRIP, {0, 0, 1, 1, 2, 2});
    cBoneStatic* const* bones = m_skeleton->GetBoneArray();
    tVect3 point, normal;
    // The point (0.2, 0.2) lies inside the triangle that vertices 0, 1 and 2 would form, so a mesh
    // that dropped the repeated indices and joined the rest would wrongly hit here.
    EXPECT_EQ(strip->RayHit({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, point, normal, bones), 0);
    EXPECT_EQ(strip->Point2Point({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, bones), 1);
}

TEST_F(MeshRayTest, TheNearerOfTwoTrianglesIsHit)
{
    // The nearer layer, z = 1 as seen from z = 5, comes second in the index list, so a search that
    // stopped at the first hit would answer z = 0. Both triangles wind to face up z, towards the
    // start of the segment.
    const std::vector<tVect3> layers = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    MeshPtr mesh = MakeMesh(MODEL_REPLICATOR(cMeshRigid), *m_skeleton, {"Bip01_Head"}, layers,
                            RENDER_PRIMITIVE_TRILIST, {0, 1, 2, 3, 4, 5});
    tVect3 point, normal;
    ASSERT_EQ(mesh->RayHit({0.2f, 0.2f, 5}, {0.2f, 0.2f, -5}, point, normal, m_skeleton->GetBoneArray()), 1);
    EXPECT_NEAR(point.z, 1.0f, 1e-6f);
}
} // namespace
