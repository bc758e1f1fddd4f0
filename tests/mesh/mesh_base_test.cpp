// What every mesh shares: the bone table, bounds, parameters, clones, the geometry transform,
// the shared white of layouts without colour, and the decal shapes.
#include "mesh_fixtures.h"

#include "quorblet/bone_static.h"
#include "quorblet/random.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using namespace test;

class MeshBaseTest : public ::testing::Test
{
protected:
    // Built anew for each test, since the test framework makes a fixture object per test. Meshes
    // find their bones in it by name.
    SkeletonPtr m_skeleton = BuildTestCharacterSkeleton();
};

TEST_F(MeshBaseTest, TheBoneTableHoldsTheSkeletonIndexOfEachNameOnce)
{
    MeshPtr mesh = MakeCharacterMesh(BODY, *m_skeleton);
    EXPECT_EQ(mesh->GetBone(0), m_skeleton->GetBoneIndex("Bip01_Spine"));
    EXPECT_EQ(mesh->GetBone(1), m_skeleton->GetBoneIndex("Bip01_Spine1"));
    EXPECT_EQ(mesh->GetBoneName(0), nullptr) << "the names go once the table is built";
    // Building the table again succeeds although the names are gone, and it leaves the stored
    // indices as they were.
    EXPECT_EQ(mesh->InitBoneLUT(), 1);
    EXPECT_EQ(mesh->GetBone(1), m_skeleton->GetBoneIndex("Bip01_Spine1"));
}

TEST_F(MeshBaseTest, AMissingBoneEndsTheProgramWhenTheTableIsNeeded)
{
    const char* names[] = {"Bip01_Spine", "Bip01_Tail"};
    // The calls run in a child process, so that ending the program does not end the test run. Its
    // exit status and error output are what gets compared.
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            auto* rigid = static_cast<cMeshRigid*>(cMeshRigid::CreateModel());
            rigid->SetBoneNames(names, 2);
            rigid->SetBoneSkel(m_skeleton.get(), "hero");
            rigid->CreateMeshRenderer();
        },
        ::testing::ExitedWithCode(255), "Better exit gracefully than crash!");
}

TEST_F(MeshBaseTest, BoneBoundsAreZeroForNoOrCollinearVerticesAndInTheBoneSpaceOtherwise)
{
    // Three vertices on a line along x: a degenerate box.
    MeshPtr line = MakeMesh(MODEL_REPLICATOR(cMeshRigid), *m_skeleton, {"Bip01_Head"},
                            {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, RENDER_PRIMITIVE_TRILIST, {0, 1, 2});
    tAABB box;
    // The points span 0 to 2 along x but have no extent in y or z. The result is a box with both
    // corners at zero, not one reaching to x = 2.
    line->AddBoneBound(0, box);
    EXPECT_EQ(box.min, nullVect);
    EXPECT_EQ(box.max, nullVect);
    line->AddBoneBound(1, box);
    EXPECT_EQ(box.max, nullVect) << "no vertex is linked to bone 1";

    MeshPtr body = MakeCharacterMesh(BODY, *m_skeleton);
    // Blended vertices are in model space: the bound of bone 1 is through its inverse bind pose.
    tAABB expected = EmptyBoneBound();
    // Vertices are multiplied from the left as row vectors, so this matrix takes a model-space
    // point into the space of bone 1.
    const m4x4& inverse = m_skeleton->GetBone(body->GetBone(1))->GetInvInitTM();
    // Works the bound out independently, from each vertex linked to bone 1, for comparison with
    // the mesh's own.
    for (uint16_t v = 0; v < body->GetVertCount(); ++v)
        if (body->IsVertLinked(v, 1))
        {
            const tVect3 p = body->GetVertPos(v) * inverse;
            for (int a = 0; a < 3; ++a)
                expected.min[a] = std::min(expected.min[a], p[a]),
                expected.max[a] = std::max(expected.max[a], p[a]);
        }
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_NEAR(body->GetBoneBound(1).min[a], expected.min[a], 1e-5f);
        EXPECT_NEAR(body->GetBoneBound(1).max[a], expected.max[a], 1e-5f);
    }
}

TEST_F(MeshBaseTest, BoundsMergeIntoTheBonesInitialBounds)
{
    MeshPtr head = MakeCharacterMesh(HEAD, *m_skeleton);
    cBoneStatic* const* bones = m_skeleton->GetBoneArray();
    // The bones' bounds are initialised before the mesh's are merged into them. With only one mesh
    // merged, the bone's bound must equal the mesh's exactly.
    head->InitBoundingBoxes(bones);
    head->UpdateBoundingBoxes(bones);
    tAABB box;
    bones[head->GetBone(0)]->GetInitBound(box);
    EXPECT_EQ(box.min, head->GetBoneBound(0).min);
    EXPECT_EQ(box.max, head->GetBoneBound(0).max);
}

TEST_F(MeshBaseTest, ParametersSetAndResetFlagsAndStoreNumbers)
{
    MeshPtr mesh = MakeCharacterMesh(HEAD, *m_skeleton);
    // 12 is 8 + 4, so resetting 4 leaves 8.
    mesh->SetParam("set_flags", "12");
    mesh->SetParam("reset_flags", "4");
    EXPECT_EQ(mesh->GetFlags(), 8);
    mesh->SetParam("stripmethod", "3");
    mesh->SetParam("meshformat", "2");
    EXPECT_EQ(mesh->GetStripMethod(), 3);
    EXPECT_EQ(mesh->GetMeshFormat(), 2);
    // Parameter names are case-sensitive: the capital S makes this one unknown, and an unknown
    // name ends the program.
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            mesh->SetParam("Stripmethod", "3");
        },
        ::testing::ExitedWithCode(255), "Param Stripmethod not supported by cMesh");
}

TEST_F(MeshBaseTest, AClonesVerticesAreItsOwnAndTheRestIsShared)
{
    MeshPtr body = MakeCharacterMesh(BODY, *m_skeleton);
    ASSERT_EQ(Get<cMeshBlended>(body)->GenerateMeshChunks(), 1);
    // Flags and shader index are both set to values other than 0, to show that a clone takes over
    // the shader index but starts with its flags at 0.
    body->SetFlags(3);
    body->SetShaderIndex(2);
    // The clone points into buffers of the body, so the body must outlive it. Being declared
    // later, the clone is destroyed first.
    MeshPtr clone(body->Clone(nullptr));
    ASSERT_TRUE(clone);
    EXPECT_STREQ(clone->GetClassType(), "MeshBlended");
    EXPECT_EQ(clone->GetOriginal(), body.get());
    EXPECT_EQ(clone->GetFlags(), 0);
    EXPECT_EQ(clone->GetShaderIndex(), 2);
    EXPECT_NE(clone->GetVertBuffer(), body->GetVertBuffer());
    // Compares the whole vertex records, at 32 bytes each, and not just the positions.
    EXPECT_EQ(std::memcmp(clone->GetVertBuffer(), body->GetVertBuffer(), body->GetVertCount() * 32u), 0);
    EXPECT_EQ(clone->GetIndBuffer(), body->GetIndBuffer());
    EXPECT_EQ(Get<cMeshBlended>(clone)->GetVertLinkBuffer(), Get<cMeshBlended>(body)->GetVertLinkBuffer());
    EXPECT_EQ(Get<cMeshBlended>(clone)->GetChunkBuffer(), Get<cMeshBlended>(body)->GetChunkBuffer());
    // A copy, because GetVertPos returns a reference into the buffer, and a reference would follow
    // later writes.
    const tVect3 before = body->GetVertPos(0);
    clone->GetVertPos(0) = {9, 9, 9};
    EXPECT_EQ(body->GetVertPos(0), before);
    // Restoring brings back the positions of the mesh that was cloned, undoing the write above.
    clone->Restore();
    EXPECT_EQ(clone->GetVertPos(0), before);
}

TEST_F(MeshBaseTest, TransformGeometryMovesPositionsAndTurnsNormals)
{
    MeshPtr head = MakeCharacterMesh(HEAD, *m_skeleton);
    const tVect3 p = head->GetVertPos(5);
    m4x4 m = i4x4;
    m[0][0] = 2; // a stretch along x, then a translation
    // Row 3 holds the translation, so a point (x, y, z) becomes (2x, y + 1, z).
    m[3][1] = 1;
    head->TransformGeometry(m);
    EXPECT_EQ(head->GetVertPos(5), (tVect3{2 * p.x, p.y + 1, p.z}));
    // The stretch would change the length of a normal that has an x part, so unit length shows
    // that normals are normalised again afterwards.
    for (uint16_t v = 0; v < head->GetVertCount(); ++v)
        EXPECT_NEAR(VectLen(head->GetVertNor(v)), 1.0f, 1e-6f);
}

TEST_F(MeshBaseTest, ALayoutWithoutColourAnswersWhiteEveryTime)
{
    MeshPtr head = MakeCharacterMesh(HEAD, *m_skeleton);
    // This layout has no colour to write to, so the reference leads to the shared white. The write
    // must not show in the next read.
    head->GetVertCol(0) = 0x12345678u;
    EXPECT_EQ(head->GetVertCol(1), 0xFFFFFFFFu);
    MeshPtr prop = MakeCharacterMesh(PROP, *m_skeleton);
    // A layout with colour answers with the vertex's own value.
    EXPECT_EQ(prop->GetVertCol(0), 0xFFFF0000u);
}

// The decal shapes opened to the test.
struct DecalShapes : cMesh
{
    using cMesh::MakeDecal;
};

TEST(MeshDecalShape, TheClipVolumeHoldsTheDecalAndTheQuadTakesTheStylesCorners)
{
    // The seed is put back at the end, so that the test leaves the random generator as it found
    // it.
    const uint32_t seed = GetSrand();
    // 0.25 to 0.75 is the range of u and 0.5 to 1 the range of v, as the quad's corners show
    // below. The decal is 2 wide, so its half axis has length 1.
    const tDecalStyle style{0, 0.25f, 0.5f, 0.75f, 1.0f, 2.0f, 2.0f, 0};
    _tPlane planes[6];
    m4x4 m;
    const tVect3 pos{1, 2, 3};
    DecalShapes::MakeDecal(style, pos, tVect3{0, 0, 1}, planes, m);
    // Inward planes: points within half a decal across and 0.1 deep are inside all six.
    for (const tVect3& p : {pos, pos + m.Row(0) * 0.99f, pos - m.Row(1) * 0.99f, pos + m.Row(2) * 0.99f})
        for (const _tPlane& plane : planes)
            EXPECT_GE((plane.normal | p) - plane.d, -1e-5f);
    // Row 2 is 0.1 long, so this point lies 0.15 from the centre, beyond the depth of 0.1, and at
    // least one plane must reject it.
    const tVect3 outside = pos + m.Row(2) * 1.5f;
    EXPECT_TRUE(std::any_of(std::begin(planes), std::end(planes),
                            [&](const _tPlane& plane) { return (plane.normal | outside) - plane.d < 0; }));
    EXPECT_NEAR(VectLen(m.Row(0)), 1.0f, 1e-5f) << "half of a 2-wide decal";
    EXPECT_NEAR(VectLen(m.Row(2)), 0.1f, 1e-5f);

    tVXMesh quad[4];
    DecalShapes::MakeDecal(quad, style, i4x4, zAxis);
    const float u[4] = {0.75f, 0.25f, 0.25f, 0.75f}, v[4] = {1.0f, 1.0f, 0.5f, 0.5f};
    for (int i = 0; i < 4; ++i)
    {
        // The texture coordinates are taken over from the style without arithmetic, so they are
        // compared exactly.
        EXPECT_EQ(quad[i].u, u[i]);
        EXPECT_EQ(quad[i].v, v[i]);
        EXPECT_EQ(std::fabs(quad[i].pos.x), 1.0f);
    }
    // With the identity as transform, the first corner is at minus one half width on both axes. It
    // carries u = 0.75 and v = 1.
    EXPECT_EQ(quad[0].pos, (tVect3{-1, -1, 0}));
    SetSrand(seed);
}

TEST_F(MeshBaseTest, ARigidShadowIsDrawnOnlyWhenItsBoundReachesTheLightSquare)
{
    MeshPtr head = MakeCharacterMesh(HEAD, *m_skeleton);
    const tAABB& bound = head->GetBoneBound(0);
    const m4x4& world = m_skeleton->GetBone(head->GetBone(0))->GetTM();
    // The middle of the bound in bone space, taken into world space by the bone's current
    // transform.
    tVect3 centre = (bound.min + bound.max) * 0.5f * world;
    // Lights that put the bound's centre at the given light-space x, y.
    struct tCase
    {
        float x, y;
        bool reaches;
    };
    // Centres at -5 or 5 are too far away on one axis. The last centre, at -0.05, still counts,
    // because the extent of the bound around it matters and not the centre alone.
    for (const tCase& c : {tCase{0.5f, 0.5f, true}, tCase{-5, 0.5f, false}, tCase{5, 0.5f, false},
                           tCase{0.5f, -5, false}, tCase{0.5f, 5, false}, tCase{-0.05f, 0.5f, true}})
    {
        m4x4 light = i4x4;
        // The light matrix only translates: centre.x + (c.x - centre.x) gives c.x, and y works the
        // same way.
        light[3][0] = c.x - centre.x;
        light[3][1] = c.y - centre.y;
        EXPECT_EQ(Get<cMeshRigid>(head)->ReachesLightSquare(m_skeleton->GetBoneArray(), light), c.reaches)
            << c.x << ", " << c.y;
    }
}
} // namespace
