// Skin collision models: meshes on posed bones, the nearest of several, starts inside, zero-length
// segments, points, bounds, collision data, the shared hit cache and its stream's lifetime, and
// reference counts.
#include "mesh_coll_fixtures.h"

#include "quorblet/bone_static.h"
#include "quorblet/data_stream.h"
#include "quorblet/phys_level.h"
#include "support/math_expect.h"

#include <gtest/gtest.h>

namespace
{
using namespace test;

// The size is given as half the edge, so the default 0.5 makes a unit cube reaching 0.5 from its
// centre on each axis.
tCollShape CubeAt(const tVect3& centre, float half = 0.5f)
{
    tCollShape shape;
    shape.AddBox(centre, {half, half, half});
    return shape;
}

// A unit cube on each of the three bones, built as brushes or as trees.
class ModelCollTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        // Meshes are added in bone order, so mesh i sits on bone i. The ray test relies on this
        // when it compares the mesh index with the bone number.
        for (const char* bone : {"root", "arm", "hand"})
            m_items.AddMesh(CubeAt(nullVect), {bone});
        ASSERT_EQ(m_model->Create(m_items.Root(), *m_skeleton, GetParam()), 1);
        ASSERT_EQ(m_model->GetNumMeshes(), 3);
        // Create resolves bone names against the skeleton, and Bind must then succeed before the
        // tests send queries with the bone array.
        ASSERT_EQ(m_model->Bind(*m_skeleton), 1);
    }
    // Where a point of the bone's space lies in the world.
    tVect3 World(int bone, const tVect3& local) { return local * m_skeleton->GetBone(bone)->GetTM(); }
    tMeshCollBones Bones() const { return m_skeleton->GetBoneArray(); }

    SkeletonPtr m_skeleton = CollSkeleton();
    cCollItems m_items;
    CollPtr<cModelColl> m_model = NewColl<cModelColl>();
};

TEST_P(ModelCollTest, RayHitsTheNearestMeshInWorldSpace)
{
    for (int bone = 0; bone < 3; ++bone)
    {
        // Each bone's segment is laid out in that bone's own space and then moved to the world, so
        // the expected hit stays at local y = 0.5 whatever the pose.
        SCOPED_TRACE(bone);
        // Down the bone's y axis from outside its cube: the cube's +y face is hit first.
        const tVect3 start = World(bone, {0.1f, 3, 0.2f}), end = World(bone, {0.1f, -3, 0.2f});
        tVect3 hit, normal;
        int mesh = -1;
        ASSERT_EQ(m_model->RayHit(start, end, hit, normal, mesh, Bones()), 1);
        EXPECT_EQ(mesh, bone);
        EXPECT_TRUE(Near(hit, World(bone, {0.1f, 0.5f, 0.2f}), 1e-3f));
        // Subtracting the transformed origin removes the bone's translation and leaves only its
        // turned y axis, which is the world normal of the +y face.
        const tVect3 axis = Unit(World(bone, yAxis) - World(bone, nullVect));
        EXPECT_TRUE(Near(normal, axis, 1e-3f));
        EXPECT_EQ(m_model->Point2Point(start, end, Bones()), 1);
    }
    // From far beyond the hand through all three cube centres: the hand's cube is nearest.
    const tVect3 far = World(2, nullVect) * 3 - World(0, nullVect) * 2;
    tVect3 hit, normal;
    int mesh = -1;
    ASSERT_EQ(
        m_model->RayHit(far, World(0, nullVect) - (far - World(0, nullVect)), hit, normal, mesh, Bones()), 1);
    EXPECT_EQ(mesh, 2);
}

TEST_P(ModelCollTest, StartInsideZeroLengthAndPoints)
{
    tVect3 hit{9, 9, 9}, normal;
    int mesh = -1;
    const tVect3 inside = World(1, {0.1f, 0.1f, 0.1f});
    // A brush is a solid and reports a start inside it as -1. A tree holds only surfaces, and
    // leaving through the back of the +y face is not a hit, so it answers 0.
    const int expected = std::string(GetParam()) == "MeshCollBrush" ? -1 : 0;
    const int result = m_model->RayHit(inside, World(1, {0.1f, 3, 0.1f}), hit, normal, mesh, Bones());
    EXPECT_EQ(result, expected);
    if (expected < 0)
    {
        // For a start in solid the hit point is the start itself, replacing the 9, 9, 9 put there
        // beforehand.
        EXPECT_TRUE(Near(hit, inside));
    }
    // A segment of zero length is a miss for both kinds, even inside a brush, where a longer one
    // gives -1. PointInSolid is the query for single points.
    EXPECT_EQ(m_model->RayHit(inside, inside, hit, normal, mesh, Bones()), 0);
    const tVect3 onSurface = World(0, {0.5f, 0, 0});
    EXPECT_EQ(m_model->RayHit(onSurface, onSurface, hit, normal, mesh, Bones()), 0);
    EXPECT_EQ(m_model->PointInSolid(inside, Bones()), expected < 0 ? 1 : 0);
    // Local x = 0.7 lies 0.2 outside the arm's cube, so both kinds answer 0.
    EXPECT_EQ(m_model->PointInSolid(World(1, {0.7f, 0, 0}), Bones()), 0);
}

TEST_P(ModelCollTest, BoundsHoldEveryPosedCube)
{
    tAABB bound, exact;
    m_model->GetBound(bound, Bones());
    m_model->GetExactBound(exact, Bones());
    for (int bone = 0; bone < 3; ++bone)
        for (int corner = 0; corner < 8; ++corner)
        {
            // The low three bits of corner pick the sign on x, y and z: corner 5, binary 101, is
            // (0.5, -0.5, 0.5).
            const tVect3 p = World(
                bone, {corner & 1 ? 0.5f : -0.5f, corner & 2 ? 0.5f : -0.5f, corner & 4 ? 0.5f : -0.5f});
            for (int axis = 0; axis < 3; ++axis)
            {
                EXPECT_LE(bound.min[axis], p[axis] + 1e-4f);
                EXPECT_GE(bound.max[axis], p[axis] - 1e-4f);
                EXPECT_LE(exact.min[axis], p[axis] + 1e-4f);
                EXPECT_GE(exact.max[axis], p[axis] - 1e-4f);
                // The exact bound may be tighter than the quick one but must not reach below it.
                EXPECT_GE(exact.min[axis], bound.min[axis] - 1e-4f);
            }
        }
    auto empty = NewColl<cModelColl>();
    empty->GetBound(bound, Bones());
    // With no meshes the bound comes back inverted, min above max, so callers must be ready for an
    // empty box and not take it for a point at the origin.
    EXPECT_GT(bound.min.x, bound.max.x);
}

TEST_P(ModelCollTest, CollisionDataComesFromTheMeshesTheBoxMeets)
{
    cCollDatas data;
    // A box reaching 0.25 around the centre of the hand's +x face meets that cube alone, hence
    // exactly one brush. Trees hand over polygons and no brushes.
    m_model->GetCollDataInBound(tAABB(World(2, {0.5f, 0, 0}), 0.25f), data, Bones());
    const bool brushes = std::string(GetParam()) == "MeshCollBrush";
    EXPECT_EQ(data.Brushes().size(), brushes ? 1u : 0u);
    EXPECT_EQ(data.Polygons().empty(), brushes);
    cCollDatas none;
    m_model->GetCollDataInBound(tAABB({50, 50, 50}, 1.0f), none, Bones());
    EXPECT_TRUE(none.Brushes().empty() && none.Polygons().empty());
}

TEST_P(ModelCollTest, HitCacheAnswersAsTheDirectTest)
{
    // The stream is shared by all models, so it is emptied first to start from a known state.
    cModelColl::EmptyHitCacheStream();
    // The box reaches 2 from the arm's centre, and the random offsets stay within the same 2, so
    // each segment lies inside the cached region. Outside it the cache need not agree with the
    // direct test.
    const tAABB box(World(1, nullVect), 2.0f);
    const int handle = m_model->SetHitCache(box, Bones());
    ASSERT_GE(handle, 0);
    std::mt19937 random(122);
    std::uniform_real_distribution<float> inside(-2, 2);
    for (int i = 0; i < 200; ++i)
    {
        const tVect3 start = World(1, nullVect) + tVect3{inside(random), inside(random), inside(random)};
        const tVect3 end = World(1, nullVect) + tVect3{inside(random), inside(random), inside(random)};
        tVect3 direct{0, 0, 0}, cached{0, 0, 0}, directNormal{0, 0, 0}, cachedNormal{0, 0, 0};
        int mesh;
        const int result = m_model->RayHit(start, end, direct, directNormal, mesh, Bones());
        ASSERT_EQ(m_model->HitCache(handle, start, end, cached, cachedNormal), result) << i;
        // A start inside a brush (-1) also yields a hit point, so it is compared for any nonzero
        // result. The normal is checked only for a surface hit, result 1.
        if (result != 0)
        {
            EXPECT_TRUE(Near(cached, direct, 1e-3f)) << i;
        }
        if (result == 1)
        {
            EXPECT_TRUE(Near(cachedNormal, directNormal, 1e-3f)) << i;
        }
    }
    const int length = cModelColl::GetHitCacheStream()->GetWritePos();
    // When the box meets no mesh, SetHitCache returns -1 and must leave the shared stream's write
    // position where it was.
    EXPECT_EQ(m_model->SetHitCache(tAABB({50, 50, 50}, 1.0f), Bones()), -1);
    EXPECT_EQ(cModelColl::GetHitCacheStream()->GetWritePos(), length);
    tVect3 hit, normal;
    // HitCache takes the -1 of an empty region and answers a miss, even for a segment starting at
    // the arm's centre.
    EXPECT_EQ(m_model->HitCache(-1, World(1, nullVect), World(1, {0, 5, 0}), hit, normal), 0);
    cModelColl::EmptyHitCacheStream();
}

INSTANTIATE_TEST_SUITE_P(Kinds, ModelCollTest, ::testing::Values("MeshCollBrush", "MeshCollBsp"));

TEST(ModelColl, NearerBoxFirstAndAHitStopsFartherMeshes)
{
    SkeletonPtr skeleton = CollSkeleton();
    cCollItems items;
    // Listed far first: the sort, not the order, decides.
    items.AddMesh(CubeAt({-6, 0, 0}), {"root"});
    items.AddMesh(CubeAt({6, 0, 0}), {"root"});
    items.AddMesh(CubeAt({0, 0, 0}, 2), {"root"});
    auto model = NewColl<cModelColl>();
    ASSERT_EQ(model->Create(items.Root(), *skeleton, "MeshCollBrush"), 1);
    ASSERT_EQ(model->Bind(*skeleton), 1);
    tVect3 hit, normal;
    int mesh = -1;
    // Coming from x = 10, the segment first enters the cube centred at 6, whose face is at 6 + 0.5
    // = 6.5. That is mesh 1, although mesh 0 was listed before it.
    ASSERT_EQ(model->RayHit({10, 0.1f, 0}, {-10, 0.1f, 0}, hit, normal, mesh, skeleton->GetBoneArray()), 1);
    EXPECT_EQ(mesh, 1);
    EXPECT_TRUE(Near(hit, {6.5f, 0.1f, 0}, 1e-4f));
    // Starting at x = 3 leaves the cube at 6 behind, so the large cube with half size 2 is hit at
    // x = 2.
    ASSERT_EQ(model->RayHit({3, 0.1f, 0}, {-10, 0.1f, 0}, hit, normal, mesh, skeleton->GetBoneArray()), 1);
    EXPECT_EQ(mesh, 2);
    EXPECT_TRUE(Near(hit, {2, 0.1f, 0}, 1e-4f));
}

TEST(ModelColl, CreateRefusesBadInputAndKeepsNoMesh)
{
    SkeletonPtr skeleton = CollSkeleton();
    struct
    {
        const char* name;
        int meshes;
        const char* bone;
        const char* meshClass;
    } cases[] = {
        {"no mesh item", 0, "root", "MeshCollBrush"},
        {"a mesh on a missing bone", 2, "tail", "MeshCollBrush"},
        {"a class the registry lacks", 1, "root", "MeshCollCapsule"},
        {"a class of another kind", 1, "root", "MeshRigid"},
        {"more meshes than 64", cModelColl::MAX_MESHES + 1, "root", "MeshCollBsp"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cCollItems items;
        // Only the second mesh takes the case's bone. In the missing bone case the first mesh is
        // therefore valid, and the zero count afterwards shows that a failed Create keeps no part
        // of its work.
        for (int m = 0; m < c.meshes; ++m)
            items.AddMesh(CubeAt({float(m) * 2, 0, 0}), {m == 1 ? c.bone : "root"});
        auto model = NewColl<cModelColl>();
        EXPECT_EQ(model->Create(items.Root(), *skeleton, c.meshClass), 0);
        EXPECT_EQ(model->GetNumMeshes(), 0);
    }
}

TEST(ModelColl, ReferenceCountsAndTheStreamsLifetime)
{
    // The counts below are exact, so this needs each model of the earlier tests to have been
    // released.
    ASSERT_EQ(cModelColl::GetHitCacheStreamRef(), 0);
    ASSERT_EQ(cModelColl::GetHitCacheStream(), nullptr);
    // Raw pointers are used here so that each Release happens at a chosen point. The stream exists
    // from the first living model to the last.
    auto* first = static_cast<cModelColl*>(cModelColl::CreateModel());
    auto* second = static_cast<cModelColl*>(cModelColl::CreateModel());
    EXPECT_EQ(cModelColl::GetHitCacheStreamRef(), 2);
    ASSERT_NE(cModelColl::GetHitCacheStream(), nullptr);
    EXPECT_EQ(first->GetRef(), 1);
    EXPECT_EQ(first->AddRef(), 2);
    first->Release();
    EXPECT_EQ(first->GetRef(), 1);
    // This drops the model's last reference and destroys it. The stream's count falls from 2 to 1,
    // and the stream stays because the second model still uses it.
    first->Release();
    EXPECT_EQ(cModelColl::GetHitCacheStreamRef(), 1);
    EXPECT_NE(cModelColl::GetHitCacheStream(), nullptr);
    second->Release();
    EXPECT_EQ(cModelColl::GetHitCacheStreamRef(), 0);
    EXPECT_EQ(cModelColl::GetHitCacheStream(), nullptr);
    // A model created after the stream was freed must bring it back.
    auto* third = static_cast<cModelColl*>(cModelColl::CreateModel());
    EXPECT_NE(cModelColl::GetHitCacheStream(), nullptr);
    third->Release();
    EXPECT_EQ(cModelColl::GetHitCacheStream(), nullptr);
}

TEST(ModelColl, MeshesShareReferencesAndNamesAreNormalised)
{
    SkeletonPtr skeleton = CollSkeleton();
    cCollItems items;
    items.AddMesh(CubeAt(nullVect), {"arm"});
    auto model = NewColl<cModelColl>();
    ASSERT_EQ(model->Create(items.Root(), *skeleton, "MeshCollBsp"), 1);
    cMeshColl* mesh = model->GetMesh(0);
    // One reference belongs to the model and one to the test, so the mesh outlives the model's
    // reset and is freed by the test's own Release.
    EXPECT_EQ(mesh->AddRef(), 2);
    model.reset();
    EXPECT_EQ(mesh->GetRef(), 1);
    mesh->Release();

    auto named = NewColl<cModelColl>();
    named->SetName("Models\\Hero\\Hero.SKN");
    // Backslashes turn into slashes, letters become lower case and a leading slash is added, so
    // different spellings of a path compare equal.
    EXPECT_STREQ(named->GetName(), "/models/hero/hero.skn");
    named->SetName(nullptr);
    EXPECT_EQ(named->GetName(), nullptr);
}

// The test character's collision items: one box per limb bone, as brushes and as trees.
TEST(ModelColl, TheTestCharactersCollisionItemsBuildBothKinds)
{
    SkeletonPtr skeleton = BuildTestCharacterSkeleton();
    cDataItemFile_Model file;
    for (const testchar::tCharacterFile& character : testchar::CharacterFiles())
        if (character.name == "hero_collision.mesh") character.buildFull(file);
    for (const char* kind : {"MeshCollBrush", "MeshCollBsp"})
    {
        SCOPED_TRACE(kind);
        auto model = NewColl<cModelColl>();
        ASSERT_EQ(model->Create(*file.GetDataRoot(), *skeleton, kind), 1);
        ASSERT_EQ(model->GetNumMeshes(), 8);
        ASSERT_EQ(model->Bind(*skeleton), 1);
        for (int m = 0; m < model->GetNumMeshes(); ++m)
        {
            const int bone = model->GetMesh(m)->GetBoneIndex();
            const m4x4& boneTM = skeleton->GetBone(bone)->GetTM();
            // The segment runs along the bone's z axis at y = 0.1875, a point covered by all eight
            // limb boxes. It meets the front face at z = 0.0625.
            const tVect3 start = tVect3{0, 0.1875f, 1} * boneTM, end = tVect3{0, 0.1875f, -1} * boneTM;
            tVect3 hit, normal;
            int mesh = -1;
            ASSERT_EQ(model->RayHit(start, end, hit, normal, mesh, skeleton->GetBoneArray()), 1) << m;
            EXPECT_TRUE(Near(hit, tVect3{0, 0.1875f, 0.0625f} * boneTM, 2e-3f)) << m;
        }
        // This round trip uses big endian only.
        auto back = ReadCollRecord<cModelColl>(CollRecordBytes(*model, 1));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetNumMeshes(), 8);
        EXPECT_EQ(back->Bind(*skeleton), 1);
    }
}
} // namespace
