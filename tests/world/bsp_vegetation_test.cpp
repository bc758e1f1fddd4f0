// Trees and bushes on a builder-made room whose static models are the test character: marks from
// the game's table and from definition properties, bushes bending away from entities moving
// through them and swinging back, and static models blocking line of sight.
#include "model/model_manager_fixtures.h"
#include "world_level.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/collision_shapes.h"
#include "quorblet/model_def.h"
#include "quorblet/model_skin.h"
#include "quorblet/model_static.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Two bushes of different definitions and a tree in a room; the room's far half is open too.
const char* const kBushRoom = R"(
open 0 0 0 10 4 10
static 4 0 2 5 2 3 ./hero.skin
static 4 0 6 5 2 7 ./hero.skin$Red
static 8 0 8 9 3 9 ./hero.skin$Default
)";
// Factor from a swing angle in degrees to the unit in which the definitions keep maxSwing; the
// collision angle is kept in radians instead.
constexpr float kSwingPerDegree = 0.00008714597f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr int kLevelFlags = LOAD_GEOMETRY | LOAD_MODELS | LOAD_STATIC_MODELS;

class BspVegetation : public test::ModelManagerTest
{
protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        map = dir.File("bushes.bsp");
        ASSERT_EQ(1, mapbuilder::WriteLevel(test::Describe(kBushRoom), map.c_str()));
        // A fifth Place in one test would reallocate the vector and leave the tree, and the
        // references Place has returned, pointing at freed memory.
        entities.reserve(4); // the level keeps pointers to linked entities
    }
    void TearDown() override
    {
        // The entities are unlinked while they and the tree both still exist; entities is declared
        // after tree and so is destroyed before it.
        for (tBspEntityLinks& e : entities)
            tree.ClearEntity(&e);
        tree.Free();
        ModelManagerTest::TearDown();
    }
    void LoadLevel() { ASSERT_EQ(1, tree.Load(map.c_str(), kLevelFlags)); }
    // Types 2 and 3 come out as bushes and 7 as a tree. The first name is in capitals and still
    // has to match ./hero.skin. Restore times are in seconds, and 0 stands for the default: 1000
    // ms, or 1200 ms under water, where the second type is.
    void MarkFromTable(float restoreFirst = 0.0f, float restoreSecond = 0.0f)
    {
        const tTreeType types[] = {{"./HERO.SKIN", 2, 60.0f, 30.0f, 0, restoreFirst},
                                   {"./hero.skin$Red", 3, 10.0f, 30.0f, 1, restoreSecond},
                                   {"./hero.skin$Default", 7, 0.0f, 0.0f, 0, 0.0f}};
        tree.SetTreeTypes(types, 3, 1, 5);
    }
    // An entity standing at the floor point p, with a box of the half sizes.
    tBspEntityLinks& Place(const tVect3& p, const tVect3& half)
    {
        entities.emplace_back();
        Move(entities.back(), p, half);
        return entities.back();
    }
    // The point p is the middle of the box's floor, so the box rises to twice half.y: a half of
    // 0.9 gives a height of 1.8. UpdateEntity comes last because the tree has to link the entity
    // by its new box.
    void Move(tBspEntityLinks& e, const tVect3& p, const tVect3& half)
    {
        e.position = p;
        e.bound = tAABB{p - tVect3(half.x, 0.0f, half.z), p + tVect3(half.x, 2.0f * half.y, half.z)};
        tree.UpdateEntity(&e);
    }
    static _tBox BoxOf(const tBspEntityLinks& e)
    {
        _tBox box;
        const tVect3 half = (e.bound.max - e.bound.min) * 0.5f;
        MakeBox(half.x, half.y, half.z, box);
        box.center = (e.bound.min + e.bound.max) * 0.5f;
        TransformBox(box);
        return box;
    }
    // One frame of the bush animation with the entity moving through by box, or by distance.
    std::vector<int> Frame(const tBspEntityLinks* e, bool byBox)
    {
        // The three calls go in this order in each frame: Begin, one update for the entity, and
        // End, which hands out the bushes touched. With a null entity the frame only lets bent
        // bushes swing on.
        tree.BeginBushesUpdate();
        if (e)
        {
            const _tBox box = BoxOf(*e);
            tree.UpdateBushes(e, byBox ? &box : nullptr, nullptr, 0.0f);
        }
        int touched[4] = {-1, -1, -1, -1};
        int count = 0;
        tree.EndBushesUpdate(touched, count, 4);
        return std::vector<int>(touched, touched + count);
    }
    // The way the bush's top leans: its axis turned by the active record's angle.
    static tVect3 Lean(const tActiveBush& record)
    {
        // Axis cross up is the horizontal way the top of an upright moves when it turns about the
        // axis. An axis of (0, 0, -1) and a positive angle lean it to +x.
        return Cross(record.bendAxis, tVect3(0, 1, 0)) * std::sin(record.angle);
    }

    std::string map;
    cBspTree tree;
    std::vector<tBspEntityLinks> entities;
};

TEST_F(BspVegetation, TableMarksBushesAndTreesWithClampedAnglesAndRestoreTimes)
{
    LoadLevel();
    ASSERT_EQ(tree.GetNumStaticModels(), 3);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(tree.GetModelStatic(i), nullptr) << i;
    EXPECT_EQ(tree.GetNumBushes(), 0) << "no definition carries properties";
    MarkFromTable(2.5f);
    EXPECT_TRUE(tree.IsBush(0) && tree.IsBush(1));
    EXPECT_TRUE(tree.IsTree(2) && !tree.IsBush(2));
    EXPECT_EQ(tree.GetTreeType(2), 7);
    ASSERT_EQ(tree.GetNumBushes(), 2);
    EXPECT_EQ(tree.GetStaticModel(1).bush, 1);
    EXPECT_EQ(tree.GetBush(1).flags, BUSH_UNDER_WATER);
    EXPECT_EQ(tree.GetBush(0).activeSlot, -1);
    const tAABB& box = tree.GetBush(0).collBox;
    // The model's box spans 4 to 5 on x. The collision box keeps the middle half of that, 4.25 to
    // 4.75, but the full height from 0 to 2.
    EXPECT_FLOAT_EQ(box.min.x, 4.25f);
    EXPECT_FLOAT_EQ(box.max.x, 4.75f);
    EXPECT_FLOAT_EQ(box.min.y, 0.0f);
    EXPECT_FLOAT_EQ(box.max.y, 2.0f);
    const std::vector<tBspModelDef>& defs = tree.Level().modelDefs;
    EXPECT_FLOAT_EQ(defs[0].maxSwing, 45.0f * kSwingPerDegree) << "60 degrees held to 45";
    EXPECT_FLOAT_EQ(defs[0].maxCollAngle, 30.0f * kRadiansPerDegree);
    EXPECT_FLOAT_EQ(defs[0].collRestoreTime, 2500.0f);
    EXPECT_FLOAT_EQ(defs[1].collRestoreTime, 1200.0f) << "the default under water";
    EXPECT_FLOAT_EQ(defs[2].collRestoreTime, 1000.0f);
    // Flag 0x4 of a leaf must be set exactly when one of its models is a bush; a leaf that holds
    // only the tree must not have it.
    for (int leaf = 0; leaf < tree.GetNumLeafs(); ++leaf)
    {
        bool holdsBush = false;
        for (int k = 0; k < tree.Level().leafs[leaf].numModels; ++k)
            holdsBush |= tree.IsBush(tree.LeafModels(leaf)[k]) != 0;
        EXPECT_EQ((tree.Level().leafs[leaf].flags & 0x4) != 0, holdsBush) << leaf;
    }
}

TEST_F(BspVegetation, DefinitionPropertiesMarkAtLoad)
{
    cModelDef* def = manager->PrecacheSkin("./hero.skin")->GetModelDef();
    ASSERT_NE(def, nullptr);
    // The three static models share the character's definition: all are marked alike.
    const struct
    {
        const char* name;
        const char* value;
    } props[] = {{"IsBush", "1"},        {"TreeType", "4"},   {"MaxSwingAngle", "60"},
                 {"MaxCollAngle", "-5"}, {"UnderWater", "1"}, {"CollRestoreTime", "0.5"}};
    // The properties sit on the shared definition and are read while the level loads, so they must
    // be set before LoadLevel; the change further down takes a second load to show.
    for (const auto& prop : props)
        def->SetCustomProp(prop.name, prop.value);
    LoadLevel();
    ASSERT_EQ(tree.GetNumBushes(), 3);
    const tBspModelDef& marked = tree.Level().modelDefs[0];
    EXPECT_EQ(marked.treeType, 4);
    EXPECT_FLOAT_EQ(marked.maxSwing, 45.0f * kSwingPerDegree);
    EXPECT_EQ(marked.maxCollAngle, 0.0f);
    EXPECT_FLOAT_EQ(marked.collRestoreTime, 1200.0f) << "0.5 s takes the under-water default";
    EXPECT_EQ(tree.GetBush(2).flags, BUSH_UNDER_WATER);
    def->SetCustomProp("CollRestoreTime", "2.5");
    def->SetCustomProp("UnderWater", "0");
    LoadLevel();
    EXPECT_FLOAT_EQ(tree.Level().modelDefs[0].collRestoreTime, 2500.0f);
    EXPECT_EQ(tree.GetBush(0).flags, 0);
}

TEST_F(BspVegetation, ABushBendsAwayFromAnEntityBoxAndSwingsBackToRest)
{
    LoadLevel();
    MarkFromTable();
    const m4x4 restTM = tree.GetModelStatic(0)->GetTM();
    // The walker's box reaches x 4.3 and so goes 0.05 into the bush's collision box, which starts
    // at 4.25. Its centre at 3.9 lies on the low side of the bush's 4.5, hence the push along +x.
    tBspEntityLinks& walker = Place({3.9f, 0.0f, 2.5f}, {0.4f, 0.9f, 0.4f});
    const _tBox box = BoxOf(walker);
    tree.UpdateBushes(&walker, &box, nullptr, std::nanf(""));
    EXPECT_EQ(tree.GetActiveBush(0), nullptr) << "a non-finite depth bends nothing";
    EXPECT_EQ(Frame(&walker, true), std::vector<int>{0});
    const tActiveBush* record = tree.GetActiveBush(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(tree.GetActiveBush(1), nullptr) << "the other bush is out of reach";
    EXPECT_GT(Dot(record->bendDir, tVect3(1, 0, 0)), 0.99f) << "away from the entity, along +x";
    EXPECT_GT(Lean(*record).x, 0.0f);
    EXPECT_FLOAT_EQ(record->angle, 30.0f * kRadiansPerDegree) << "held to the definition's collision angle";
    EXPECT_EQ(record->startAngle, record->angle);

    // The entity leaves; half the restore time on the bush swings back along its curve.
    Move(walker, {1.0f, 0.0f, 8.0f}, {0.4f, 0.9f, 0.4f});
    // With no restore time in the table the default of 1000 ms applies, so 0.5 is halfway.
    tree.SetTime(0.5f);
    EXPECT_TRUE(Frame(&walker, true).empty());
    EXPECT_EQ(tree.GetActiveBush(0)->angle, record->startAngle) << "the frame after a touch holds the bend";
    Frame(&walker, true);
    ASSERT_NE(tree.GetActiveBush(0), nullptr);
    // Halfway through the restore time is step 64 of curve 0, and the curve's value scales the 30
    // degrees the bush was bent by.
    const float swung = BushSwingCurve(0, 64) * 30.0f * kRadiansPerDegree;
    EXPECT_NEAR(tree.GetActiveBush(0)->angle, swung, 1e-5f);
    EXPECT_LT(std::fabs(tree.GetActiveBush(0)->angle), record->startAngle);

    tree.SetTime(1.0f);
    Frame(nullptr, true);
    EXPECT_EQ(tree.GetActiveBush(0), nullptr) << "at rest after the restore time";
    EXPECT_EQ(tree.GetBush(0).flags & BUSH_ACTIVE, 0);
    const m4x4& tm = tree.GetModelStatic(0)->GetTM();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(tm[r][c], restTM[r][c], 1e-6f) << r << c;
}

TEST_F(BspVegetation, WithoutABoxTheFirstContactOnlyNamesTheEntityAndASecondEntityWaits)
{
    LoadLevel();
    MarkFromTable();
    // Its box reaches x 4.3, far enough to touch the bush, and its height of 1 is below the bush's
    // 2. Its centre is 0.7 from the bush's at x 4.5, which gives 0.8 times 10, or 8 degrees, well
    // under the limit of 30.
    tBspEntityLinks& small = Place({3.8f, 0.0f, 2.5f}, {0.5f, 0.5f, 0.5f});
    EXPECT_TRUE(Frame(&small, false).empty());
    EXPECT_EQ(tree.GetBush(0).entity, &small);
    EXPECT_EQ(tree.GetActiveBush(0), nullptr);
    EXPECT_EQ(Frame(&small, false), std::vector<int>{0});
    const tActiveBush* record = tree.GetActiveBush(0);
    ASSERT_NE(record, nullptr);
    // 0.7 closer than 1.5: 10 degrees a unit.
    EXPECT_NEAR(record->angle, (1.5f - 0.7f) * 0.17453294f, 1e-5f);
    EXPECT_GT(Lean(*record).x, 0.0f) << "a bush taller than the entity leans away from it";

    // The second entity is nearer the bush than the first, 0.6 against 0.7, and still does not
    // take it over while the bush is bent.
    tBspEntityLinks& other = Place({4.5f, 0.0f, 3.1f}, {0.5f, 0.5f, 0.5f});
    const float angle = record->angle;
    EXPECT_TRUE(Frame(&other, false).empty());
    EXPECT_EQ(tree.GetBush(0).entity, &small) << "the bending entity keeps the bush";
    EXPECT_EQ(tree.GetActiveBush(0)->startAngle, angle);
}

TEST_F(BspVegetation, ARestingRecordGivesItsSlotToTheLastAndEndKeepsToTheCapacity)
{
    LoadLevel();
    // The restore times of 0.5 and 2 seconds differ so that at 0.6 the first bush is at rest and
    // the second is still swinging.
    MarkFromTable(0.5f, 2.0f);
    // The box is long on z, from 2.6 to 6.4, so it reaches into both bushes at once, whose model
    // boxes span 2 to 3 and 6 to 7.
    tBspEntityLinks& walker = Place({4.5f, 0.0f, 4.5f}, {0.6f, 0.9f, 1.9f});
    tree.BeginBushesUpdate();
    const _tBox box = BoxOf(walker);
    tree.UpdateBushes(&walker, &box, nullptr, 0.0f);
    int sentinel = -7;
    int count = 5;
    tree.EndBushesUpdate(&sentinel, count, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(sentinel, -7) << "a capacity of 0 writes nothing";
    int touched[1] = {-1};
    tree.EndBushesUpdate(touched, count, 1);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(tree.GetBush(0).activeSlot, 0);
    ASSERT_EQ(tree.GetBush(1).activeSlot, 1);

    Move(walker, {1.0f, 0.0f, 8.0f}, {0.4f, 0.9f, 0.4f});
    tree.SetTime(0.6f);
    // Two frames are needed: the first after a touch only holds the bend, and the second reads the
    // time.
    Frame(&walker, true);
    Frame(&walker, true);
    EXPECT_EQ(tree.GetActiveBush(0), nullptr);
    EXPECT_EQ(tree.GetBush(1).activeSlot, 0) << "the last record moved into the freed slot";
    ASSERT_NE(tree.GetActiveBush(1), nullptr);
    // The moved record must still name its own bush, and the bush its new slot, or the two would
    // no longer find each other.
    EXPECT_EQ(tree.GetActiveBush(1)->bush, 1);

    tree.Reset();
    EXPECT_EQ(tree.GetActiveBush(1), nullptr) << "reset brings every bush to rest";
}

TEST_F(BspVegetation, StaticModelBoxesBlockSightAndStopRaysWhenAskedFor)
{
    LoadLevel();
    // The first line runs at height 1 through the box of model 0, which spans x 4 to 5 and y 0 to
    // 2. The second runs at height 3, above it.
    const tVect3 a(3.0f, 1.0f, 2.5f), b(6.0f, 1.0f, 2.5f), over(3.0f, 3.0f, 2.5f), overEnd(6.0f, 3.0f, 2.5f);
    EXPECT_EQ(tree.Point2Point(a, b, RAY_BRUSHES), 1);
    EXPECT_EQ(tree.Point2Point(a, b, RAY_BRUSHES | RAY_MODEL_BOXES), 0);
    EXPECT_EQ(tree.Point2Point(over, overEnd, RAY_BRUSHES | RAY_MODEL_BOXES), 1);

    const tVect3 east(1.0f, 0.0f, 0.0f);
    tRayHitInfo hit;
    ASSERT_EQ(tree.RayHit(a, east, 3.0f, hit, RAY_BRUSHES | RAY_MODEL_BOXES), 1);
    EXPECT_EQ(hit.kind, RAY_HIT_MODEL);
    EXPECT_EQ(hit.model, 0);
    EXPECT_EQ(hit.modelMesh, -1);
    EXPECT_FLOAT_EQ(hit.point.x, 4.0f);
    ASSERT_EQ(tree.RayHit(a, east, 3.0f, hit, RAY_BRUSHES), 0) << "models not asked for";
    EXPECT_EQ(tree.RayHit({4.5f, 1.0f, 2.5f}, east, 3.0f, hit, RAY_BRUSHES | RAY_MODEL_BOXES), -1)
        << "the start inside a model's box";
}

TEST_F(BspVegetation, WindTurnsMarkBushesAndStillAirKeepsTheDirection)
{
    LoadLevel();
    MarkFromTable();
    constexpr int32_t kReevaluate = 0x8000;
    // The strength takes in the vertical part, but the direction comes from the horizontal part
    // alone.
    tree.SetWind({0.0f, 5.0f, 0.0f});
    EXPECT_FLOAT_EQ(tree.GetWind().strength, 5.0f);
    EXPECT_EQ(tree.GetWind().on, 1);
    EXPECT_EQ(tree.GetWind().dir, tVect3(0.0f, 0.0f, 0.0f)) << "no horizontal part: no turn";
    EXPECT_EQ(tree.GetStaticModel(0).flags & kReevaluate, 0);

    // The horizontal length is 5, so the direction is (3 / 5, 4 / 5) on x and z. The side vector
    // is that turned a quarter in the plane: (z, -x), or (0.8, -0.6).
    tree.SetWind({3.0f, 1.0f, 4.0f});
    EXPECT_NEAR(tree.GetWind().dir.x, 0.6f, 1e-6f);
    EXPECT_NEAR(tree.GetWind().dir.z, 0.8f, 1e-6f);
    EXPECT_NEAR(tree.GetWind().side.x, 0.8f, 1e-6f);
    EXPECT_NEAR(tree.GetWind().side.z, -0.6f, 1e-6f);
    EXPECT_TRUE(tree.GetStaticModel(0).flags & kReevaluate);
    EXPECT_TRUE(tree.GetStaticModel(1).flags & kReevaluate);
    EXPECT_FALSE(tree.GetStaticModel(2).flags & kReevaluate) << "a tree does not sway";

    tree.SetWind({0.00003f, 0.0f, 0.00004f});
    EXPECT_EQ(tree.GetWind().on, 0);
    EXPECT_NEAR(tree.GetWind().dir.x, 0.6f, 1e-6f) << "still air keeps the direction";
    tree.SetWind({std::nanf(""), 0.0f, 1.0f});
    EXPECT_NEAR(tree.GetWind().strength, 0.00005f, 1e-7f) << "non-finite wind is ignored";
}

// The rotation a bush is drawn with: rest in still air, the push's bend, the under-water sway and
// the wind's gusts from their tables at the level time.
TEST_F(BspVegetation, BushSwayFollowsThePushTheWaterAndTheWind)
{
    LoadLevel();
    MarkFromTable();
    m3x3 rotation = i3x3;
    EXPECT_EQ(tree.GetBushSway(0, rotation), 0) << "at rest in still air";
    EXPECT_EQ(tree.GetBushSway(7, rotation), 0);
    // The expected table entry: 256 steps to a full turn, values from 0 to 255 around a middle
    // near 128, falling first. Entry 0 is 127 and entry 64 is 0. The mask lets an index past 255
    // wrap round.
    const auto sine = [](int i)
    { return std::floor(127.5f - 127.5f * std::sin(6.2831855f * (i & 255) / 256.0f)); };

    // Under water, at time 1 with a period of 2: steps 256 / 16 and 256 / 21.92 along the table.
    tree.SetUnderWaterBushSwingSpeedMul(2.0f);
    tree.SetTime(1.0f);
    const int p = tree.GetBush(1).phase;
    const float water = 10.0f * kSwingPerDegree;
    // 256 / 21.92 is about 11.68, so the z sway mixes entry p + 11 at 0.32 with entry p + 12 at
    // 0.68. The x sway needs no mixing since 256 / 16 is exactly 16.
    const float zPhase = 256.0f / 21.92f, zFraction = zPhase - std::floor(zPhase);
    const int zStep = static_cast<int>(zPhase);
    ASSERT_EQ(tree.GetBushSway(1, rotation), 1);
    EXPECT_NEAR(rotation[1][0], (sine(p + 16) - 128.0f) * water, 1e-5f);
    EXPECT_NEAR(rotation[1][1], 1.0f, 1e-6f);
    EXPECT_NEAR(rotation[1][2],
                ((1.0f - zFraction) * sine(p + zStep) + zFraction * sine(p + zStep + 1) - 128.0f) * water,
                1e-4f);
    EXPECT_EQ(rotation.Row(0), tVect3(1.0f, 0.0f, 0.0f));

    // Wind: a speed multiplier of 0 holds the gust at the bush's own entry of the gust table,
    // whose entries lie between 0x24 and 0xe6.
    tree.SetWind({2.0f, 0.0f, 0.0f});
    tree.SetBushSwingSpeedMul(0.0f);
    ASSERT_EQ(tree.GetBushSway(0, rotation), 1);
    const float gust = 45.0f * kSwingPerDegree * 2.0f;
    EXPECT_GE(rotation[1][0], 0x24 * gust - 1e-6f) << "downwind";
    EXPECT_LE(rotation[1][0], 0xe6 * gust + 1e-6f);
    EXPECT_EQ(rotation[1][2], 0.0f);
    tree.SetTime(7.0f);
    m3x3 later = i3x3;
    ASSERT_EQ(tree.GetBushSway(0, later), 1);
    EXPECT_EQ(later[1][0], rotation[1][0]);
    tree.SetBushSwingSpeedMul(1.0f);
    tree.SetTime(0.5f);
    ASSERT_EQ(tree.GetBushSway(0, later), 1);
    EXPECT_NE(later[1][0], rotation[1][0]) << "gusts come and go";

    // Pushed in still air: the upright row leans by the bend angle.
    tree.SetWind({0.0f, 0.0f, 0.0f});
    tBspEntityLinks& walker = Place({3.9f, 0.0f, 2.5f}, {0.4f, 0.9f, 0.4f});
    Frame(&walker, true);
    const tActiveBush* record = tree.GetActiveBush(0);
    ASSERT_NE(record, nullptr);
    // The upright row was (0, 1, 0) at rest; bent by 30 degrees its y falls to the cosine, about
    // 0.87.
    ASSERT_EQ(tree.GetBushSway(0, rotation), 1);
    EXPECT_NEAR(rotation[1][1], std::cos(record->angle), 1e-5f);
    EXPECT_GT(rotation[1][0], 0.0f) << "away from the entity";
}

TEST_F(BspVegetation, ModelsChangedSinceCompileAreReported)
{
    cBspTree built;
    mapbuilder::cLevelBuilder(test::Describe(kBushRoom)).Build(built.EditLevel());
    // The CRC is changed in memory and saved over the map that SetUp wrote, so the load finds
    // skins that differ from the ones recorded.
    for (tBspModelDef& def : built.EditLevel().modelDefs)
        def.skinCrc = 1; // no skin has this CRC
    cBspTree::inCompiler = 1;
    ASSERT_EQ(1, built.Save(map.c_str(), SAVE_LEVEL | SAVE_ENTITIES | SAVE_PORTALS));
    cBspTree::inCompiler = 0;
    test::LogCapture log;
    LoadLevel();
    const std::string text = log.Text();
    EXPECT_NE(text.find("WARNING: model ./hero.skin changed since map compile!"), std::string::npos) << text;
    int warnings = 0;
    for (size_t at = text.find("changed since map compile!"); at != std::string::npos;
         at = text.find("changed since map compile!", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 3) << "one for each definition";
    // Besides the log line, the load marks each changed definition with flag 0x400.
    for (const tBspModelDef& def : tree.Level().modelDefs)
        EXPECT_TRUE(def.flags & 0x400) << def.name;
}
} // namespace
