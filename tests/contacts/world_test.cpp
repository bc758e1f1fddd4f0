// A geometry against the level's polygons and brushes: the polygon test, the contacts of the face
// of a brush reached least deep, the room, geometries without a plane test, damaged collection records, and
// the level test through the manager with its collision call.
#include "contact_scene.h"
#include "level_double.h"

namespace
{
using namespace contact_test;
using PHYSICS::cCollDataSet;

struct tWorldTest
{
    cHandLevel level;
    cCollDataSet data;
    tPhysContactGeomParam out[64];

    int Test(cCollGeom& g, int room = 64) { return g.TestWorld(level, out, data, room); }
};

TEST(WorldTest, SphereOnAFloorPolygonAndBesideIt)
{
    tWorldTest w;
    w.level.AddFloor(0.0f, -0.5f, 0.5f, -0.5f, 0.5f);
    auto resting = MakeSphere(2.0f, tPose({0.2f, 1.9f, 0}));
    ASSERT_EQ(w.Test(*resting), 1);
    EXPECT_NEAR(w.out[0].depth, 0.1f, 1e-5f);
    EXPECT_NEAR(w.out[0].normal[1], 1.0f, 1e-6f);
    // Its bound meets the tile, but the contact lies too far beyond it.
    auto beside = MakeSphere(2.0f, tPose({2.4f, 1.9f, 0}));
    EXPECT_EQ(w.Test(*beside), 0);
    EXPECT_EQ(w.level.collQueries, 2);
}

// A box resting on a brush is held at all four corners of its face, so that its centre of mass
// lies well inside its support.
TEST(WorldTest, ABrushGivesTheContactsOfTheFaceReachedLeastDeep)
{
    tWorldTest w;
    w.level.AddBoxBrush({-5, -2, -5}, {5, 0, 5});
    auto box = MakeBox({1, 1, 1}, tPose({0, 0.4f, 0}));
    ASSERT_EQ(w.Test(*box), 4);
    int corners = 0;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(w.out[i].depth, 0.1f, 1e-5f);
        EXPECT_NEAR(w.out[i].normal[1], 1.0f, 1e-6f);
        EXPECT_NEAR(std::fabs(w.out[i].pos[0]), 0.5f, 1e-5f);
        EXPECT_NEAR(std::fabs(w.out[i].pos[2]), 0.5f, 1e-5f);
        corners |= 1 << ((w.out[i].pos[0] > 0.0f) + 2 * (w.out[i].pos[2] > 0.0f));
    }
    EXPECT_EQ(corners, 15);
}

TEST(WorldTest, ACornerInABrushMeetsOnlyTheFaceItCrossed)
{
    tWorldTest w;
    w.level.AddBoxBrush({-5, -2, -5}, {5, 0, 5});
    // Balanced on a corner 0.05 deep: the far faces of the brush lie metres away from it.
    const float reach = 0.5f * std::sqrt(3.0f);
    auto box =
        MakeBox({1, 1, 1}, tPose({0, reach - 0.05f, 0}, {1, 0, -1}, std::acos(1.0f / std::sqrt(3.0f))));
    ASSERT_EQ(w.Test(*box), 1);
    EXPECT_NEAR(w.out[0].depth, 0.05f, 1e-3f);
    EXPECT_NEAR(w.out[0].normal[1], 1.0f, 1e-6f);
}

TEST(WorldTest, TheRoomStopsTheTest)
{
    tWorldTest w;
    for (int i = 0; i < 3; ++i)
        w.level.AddFloor(0.0f, -1, 1, -1, 1);
    auto sphere = MakeSphere(0.5f, tPose({0, 0.4f, 0}));
    EXPECT_EQ(w.Test(*sphere), 3);
    EXPECT_EQ(w.Test(*sphere, 2), 2);
    EXPECT_EQ(w.Test(*sphere, 0), 0);
}

TEST(WorldTest, AGeometryWithoutAPlaneTestStillAsksTheLevel)
{
    tWorldTest w;
    w.level.AddFloor(0.0f, -1, 1, -1, 1);
    cCollComplex compound;
    cCollSphere* member = compound.CreateCollSphere();
    member->SetRadius(0.5f);
    Place(*member, tPose({0, 0.4f, 0}));
    EXPECT_EQ(w.Test(compound), 0);
    EXPECT_EQ(w.level.collQueries, 1);
    // A geometry without a position asks nothing.
    cCollSphere loose;
    EXPECT_EQ(w.Test(loose), 0);
    EXPECT_EQ(w.level.collQueries, 1);
}

// A level whose collection also carries records pointing outside its arrays.
class cDamagedRecordLevel : public cHandLevel
{
public:
    void CollDataInBound(const tAABB& box, cCollDataSet& data, uint32_t flags) override
    {
        cHandLevel::CollDataInBound(box, data, flags);
        auto& polygons = data.Polygons();
        polygons.push_back({1000, yAxis, 0, 3}); // vertices beyond the array
        polygons.push_back({0, yAxis, 2, 3});    // a stride that splits floats
        polygons.push_back({0, yAxis, 0, 400});  // more vertices than there are
        polygons.push_back({0, yAxis, -16, 3});  // a negative stride
        polygons.push_back({-3, yAxis, 0, 3});   // before the array
    }
};

TEST(WorldTest, RecordsOutsideTheCollectionAreSkipped)
{
    cDamagedRecordLevel level;
    level.AddFloor(0.0f, -1, 1, -1, 1);
    cCollDataSet data;
    tPhysContactGeomParam out[8];
    auto sphere = MakeSphere(0.5f, tPose({0, 0.4f, 0}));
    EXPECT_EQ(sphere->TestWorld(level, out, data, 8), 1);
}

TEST(WorldTest, AFullCollectionIsKeptAsCutShort)
{
    tWorldTest w;
    for (int i = 0; i < 300; ++i)
        w.level.AddFloor(0.0f, -1, 1, -1, 1);
    auto sphere = MakeSphere(0.5f, tPose({0, 0.4f, 0}));
    EXPECT_EQ(w.Test(*sphere), 64);
    EXPECT_LT(w.data.Polygons().size(), 300u);
    EXPECT_TRUE(w.data.IsCutShort());
    EXPECT_EQ(w.data.FirstCutShort(), 0); // already reported by the test
}

TEST(WorldTest, TheManagerGivesLevelContactsToTheBodyAndCallsBack)
{
    cContactScene scene;
    cHandLevel level;
    level.AddFloor(0.0f, -2, 2, -2, 2);
    scene.man.SetLevel(&level);
    cPhysObject* body = scene.Body(tPose({0, 0.45f, 0}));
    cCollBox* box = scene.Box({1, 1, 1}, body);
    std::vector<float> depths;
    box->SetCollisionCall(
        [](void* data, const void* contact)
        {
            static_cast<std::vector<float>*>(data)->push_back(
                static_cast<const tPhysContactGeomParam*>(contact)->depth);
        },
        &depths);
    ASSERT_EQ(scene.Test(), 4);
    EXPECT_EQ(depths.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(scene.Contact(i).body1, body);
        EXPECT_EQ(scene.Contact(i).body2, nullptr);
        EXPECT_NEAR(scene.Contact(i).depth, 0.05f, 1e-5f);
    }
    // Without the level bit in its mask, the level is not asked.
    box->SetCollWith(2);
    const int queries = level.collQueries;
    EXPECT_EQ(scene.Test(), 0);
    EXPECT_EQ(level.collQueries, queries);
}
} // namespace
