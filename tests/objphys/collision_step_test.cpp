// The collision step on builder levels: boxes against the level, bodies falling into a room and
// onto a terrain, stacks, water, the pair tests' normals, and bodies the level cannot hold.
#include "quorblet/bsp_model.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_level.h"
#include "quorblet/physics_object_world.h"

#include "level_fixture.h"
#include "objphys_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr float kCollisionStep = 0.01f;

// The centre is written after MakeBox has filled the box and before TransformBox runs, so the
// transform works from the box's final place.
_tBox LevelTestBox(const tVect3& centre, float half)
{
    _tBox box;
    MakeBox(half, half, half, box);
    box.center = centre;
    TransformBox(box);
    return box;
}

// The order of the values matters. DroppedBodies casts i % 3 to this type, and the pair normals
// test compares two shapes with < to predict which one is taken first.
enum eShape
{
    SHAPE_BOX,
    SHAPE_CYLINDER,
    SHAPE_SPHERE
};

// One half size serves all dimensions, so a body of any of the three shapes rests with its centre
// that far above the floor. The default branch builds the box and also gives a return on each
// path.
std::unique_ptr<cPhysicsObject> MakeShapedBody(eShape shape, float half)
{
    switch (shape)
    {
    case SHAPE_CYLINDER:
        return std::make_unique<cPhysicsObject>(1.0f, half, half, 0);
    case SHAPE_SPHERE:
        return std::make_unique<cPhysicsObject>(1.0f, half, 0);
    default:
        return std::make_unique<cPhysicsObject>(1.0f, half, half, half, 0);
    }
}

// The members go in reverse order of declaration: the manager first, then the bodies it refers to,
// then the world scope. A level or model declared inside a test is gone before any of them, so a
// test has to detach whatever the manager must not keep.
class CollisionStep : public ::testing::Test
{
protected:
    // Adds the body to whichever manager the fixture holds now, so a test that wants its own
    // manager must install it before the first call. The returned pointer doesn't own the body and
    // stays good when the vector grows, because the vector holds unique_ptrs. The add is checked
    // with EXPECT because ASSERT can't be used in a function that returns a value.
    cPhysicsObject* Drop(eShape shape, float half, const tVect3& at)
    {
        bodies.push_back(MakeShapedBody(shape, half));
        cPhysicsObject* body = bodies.back().get();
        EXPECT_EQ(1, manager->AddObject(body, 1));
        body->TestAllColisions();
        body->SetPosition(at);
        // Still bodies of the round kinds rest where they are: these are let go falling.
        body->SetLinearSpeed(0, -1, 0);
        return body;
    }

    void Run(float seconds)
    {
        // The added half rounds to the nearest step count. A quotient such as 19.99 for 0.2
        // seconds would otherwise be cut to 19 steps instead of 20.
        for (int i = 0; i < static_cast<int>(seconds / kCollisionStep + 0.5f); ++i)
            manager->Update(kCollisionStep);
    }

    test::WorldScope scope;
    std::vector<std::unique_ptr<cPhysicsObject>> bodies;
    std::unique_ptr<cPhysManager> manager = std::make_unique<cPhysManager>(64, 0);
};
} // namespace

TEST(LevelBoxTests, BoxesAgainstTheRoomsFloorAndOutside)
{
    test::cCurrentLevel level(test::kRoom);
    cBspTree* tree = &level.Tree();
    _tColision contacts[PHYS_LEVEL_MAX_BOX_CONTACTS];
    // Starts at a value that isn't zero, so the check for 0 below proves that the call wrote it.
    int count = 7;

    _tBox outside = LevelTestBox(tVect3(5, -3, 5), 0.5f);
    EXPECT_EQ(2, AABoxOnBsp(tree, &outside, count, contacts, 0));
    EXPECT_EQ(0, count);

    // Sunk 0.05 into the floor: one axis ray, depth 0.05 along +Y.
    _tBox sunk = LevelTestBox(tVect3(5, 0.45f, 5), 0.5f);
    // The box's bottom is at 0.45 - 0.5 = -0.05, which gives the depth of 0.05.
    ASSERT_EQ(1, AABoxOnBsp(tree, &sunk, count, contacts, 0));
    ASSERT_EQ(1, count);
    EXPECT_NEAR(contacts[0].depth, 0.05f, 1e-4f);
    EXPECT_NEAR(contacts[0].normal.y, 1.0f, 1e-5f);
    EXPECT_NE(GetLastCollInfo(), nullptr);

    // The four lower corners merge into one contact at their average.
    int points = 0;
    tVect3 raw[14];
    // Here points counts the corner hits before merging and count the contacts after it. The lower
    // corners lie at 4.5 and 5.5 in x and z, so their average is 5, 5.
    ASSERT_EQ(1, BoxRaysOnBsp(tree, &sunk, nullptr, &count, contacts, &points, raw, 0x15));
    EXPECT_EQ(4, points);
    ASSERT_EQ(1, count);
    EXPECT_EQ(4, contacts[0].numPoints);
    EXPECT_NEAR(contacts[0].point.x, 5.0f, 1e-4f);
    EXPECT_NEAR(contacts[0].point.z, 5.0f, 1e-4f);
    EXPECT_NEAR(contacts[0].depth, 0.05f, 1e-4f);

    // A corner 0.5 beyond the floor: capped at 0.1 on the hit point with 14 rays, whole without.
    _tBox deep = LevelTestBox(tVect3(5, 0.01f, 5), 0.5f);
    // The centre is still just inside the room at 0.01, while the bottom reaches -0.49. The call
    // with 0x40 reports 0.1 for the floor contact, and the call with 0 below reports the full
    // 0.49.
    ASSERT_EQ(1, BoxRaysOnBsp(tree, &deep, nullptr, &count, contacts, nullptr, nullptr, 0x40));
    for (int i = 0; i < count; ++i)
        if (contacts[i].normal.y > 0.9f) EXPECT_NEAR(contacts[i].depth, 0.1f, 1e-5f);
    ASSERT_EQ(1, BoxRaysOnBsp(tree, &deep, nullptr, &count, contacts, nullptr, nullptr, 0));
    EXPECT_NEAR(contacts[0].depth, 0.49f, 1e-4f);
}

// The first two contacts share a normal and differ by 0.005 in height, so they become one: the
// points average to x = 0.5 and the larger depth, 0.3, is kept. The third has the same point as
// the first but another normal, so it stays separate and moves down to index 1. The numPoints
// values start at zero and are filled in by the merge.
TEST(LevelBoxTests, MergeKeepsApartContactsOfOtherPlanes)
{
    _tColision c[3] = {};
    c[0].point = tVect3(0, 0, 0), c[0].normal = yAxis, c[0].depth = 0.1f;
    c[1].point = tVect3(1, 0.005f, 0), c[1].normal = yAxis, c[1].depth = 0.3f;
    c[2].point = tVect3(0, 0, 0), c[2].normal = xAxis, c[2].depth = 0.2f;
    int count = 3;
    MergeContacts(&count, c);
    ASSERT_EQ(2, count);
    EXPECT_EQ(2, c[0].numPoints);
    EXPECT_FLOAT_EQ(0.3f, c[0].depth);
    EXPECT_FLOAT_EQ(0.5f, c[0].point.x);
    EXPECT_EQ(1, c[1].numPoints);
}

struct tDropCase
{
    const char* level;
    // Height of the surface the bodies should come to rest on, in the level named beside it.
    float floor;
};

class DroppedBodies : public CollisionStep, public ::testing::WithParamInterface<tDropCase>
{
};

// Nine bodies start on a grid with 3.0 between centres, wide enough for bodies of half size 0.4 to
// start clear of each other. Both the shape and the x place come from i % 3, so each column along
// z holds one shape.
TEST_P(DroppedBodies, ComeToRestOnTheFloorInsideTheWalls)
{
    test::cCurrentLevel level(GetParam().level);
    // The fixed seed gives the same start heights on each run of a build, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> height(1.5f, 5.0f);
    std::vector<cPhysicsObject*> dropped;
    for (int i = 0; i < 9; ++i)
    {
        const eShape shape = static_cast<eShape>(i % 3);
        dropped.push_back(Drop(
            shape, 0.4f, tVect3(1.5f + float(i % 3) * 3.0f, height(random), 1.5f + float(i / 3) * 3.0f)));
    }
    Run(4.0f);
    for (cPhysicsObject* body : dropped)
    {
        const tVect3& p = body->GetPhysData()->position;
        SCOPED_TRACE(testing::Message()
                     << "shape " << body->geometricType << " at " << p.x << " " << p.y << " " << p.z);
        EXPECT_GT(p.y - 0.4f, GetParam().floor - 0.03f) << "never below the floor";
        EXPECT_LT(p.y - 0.4f, GetParam().floor + 0.05f) << "resting on it";
        EXPECT_LT(VectLen(body->GetPhysData()->linVel), 0.05f);
        // A body touching a wall at 0 or 10 has its centre at 0.4 or 9.6. The limits leave 0.05
        // for sinking in.
        for (float c : {p.x, p.z})
        {
            EXPECT_GT(c, 0.35f);
            EXPECT_LT(c, 9.65f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, DroppedBodies,
                         ::testing::Values(tDropCase{test::kRoom, 0.0f},
                                           tDropCase{test::kTerrainRoom, 1.0f}));

namespace
{
// Counts the pair records of every step before they are answered.
class cPairCountingManager : public cPhysManager
{
public:
    using cPhysManager::cPhysManager;
    void SolveColisions() override
    {
        // Counting has to come before the base call, which answers the records. The total runs on
        // over all steps and isn't reset.
        for (int32_t r = 0; r < GetNumColisionRecords(); ++r)
            pairRecords += GetColisionRecord(r).kind == 0;
        cPhysManager::SolveColisions();
    }
    int pairRecords = 0;
};
} // namespace

// The counting manager replaces the fixture's before any Drop, and the reference is taken before
// the move, which leaves the object where it is. The boxes start with gaps of 0.1 between them and
// should close up to centres at 0.5, 1.5 and 2.5. The height tolerance widens up the stack, as
// each box adds its own error.
TEST_F(CollisionStep, StackedBoxesRestOnEachOtherThroughPairContacts)
{
    test::cCurrentLevel level(test::kRoom);
    auto counting = std::make_unique<cPairCountingManager>(8, 0);
    cPairCountingManager& pairs = *counting;
    manager = std::move(counting);
    cPhysicsObject* lower = Drop(SHAPE_BOX, 0.5f, tVect3(5, 0.5f, 5));
    cPhysicsObject* middle = Drop(SHAPE_BOX, 0.5f, tVect3(5.05f, 1.6f, 5));
    cPhysicsObject* upper = Drop(SHAPE_BOX, 0.5f, tVect3(5.0f, 2.7f, 5.05f));
    Run(3.0f);
    EXPECT_GT(pairs.pairRecords, 0);
    EXPECT_NEAR(lower->GetPhysData()->position.y, 0.5f, 0.01f);
    EXPECT_NEAR(middle->GetPhysData()->position.y, 1.5f, 0.02f);
    EXPECT_NEAR(upper->GetPhysData()->position.y, 2.5f, 0.03f);
    EXPECT_NEAR(upper->GetPhysData()->position.x, 5.0f, 0.1f) << "the stack stands";
    EXPECT_NEAR(upper->GetPhysData()->position.z, 5.05f, 0.1f);
}

TEST_F(CollisionStep, AFloatingBoxSettlesAtItsBuoyantDepth)
{
    test::cCurrentLevel level(test::kRoomWithPool);
    cPhysicsObject* crate = Drop(SHAPE_BOX, 0.5f, tVect3(7.5f, 3.0f, 5));
    crate->GetPhysData()->flags |= PHYS_STATE_CAN_SWIM;
    Run(8.0f);
    // Weight = archimedicCoef * weight * s / 2d: the depth under the surface s = 2d / coef.
    const float d = 0.5f;
    // The box's bottom settles s below the surface and its centre d above that bottom. With a
    // coefficient of 2, s would be 0.5 and the centre would float level with the water at 2.0.
    const float s = 2.0f * d / crate->GetPhysData()->archimedicCoef;
    const float waterTop = 2.0f;
    EXPECT_NEAR(crate->GetPhysData()->position.y, waterTop - s + d, 0.03f);
    EXPECT_TRUE(crate->TestState(PHYS_STATE_IN_WATER));
    EXPECT_FLOAT_EQ(crate->GetPhysData()->airFriction, crate->GetPhysData()->waterFriction);
}

// The crate's top is at 1.5, below the water surface at 2.0, so it is in the water from the first
// step. The second count of 1 also shows that the forces of the step before don't pile up.
TEST_F(CollisionStep, ABodyWithoutGravityGetsNoBuoyancy)
{
    test::cCurrentLevel level(test::kRoomWithPool);
    cPhysicsObject* crate = Drop(SHAPE_BOX, 0.5f, tVect3(7.5f, 1.0f, 5));
    cPhysObj& data = *crate->GetPhysData();
    data.flags |= PHYS_STATE_CAN_SWIM;
    manager->Update(kCollisionStep);
    ASSERT_TRUE(crate->TestState(PHYS_STATE_IN_WATER));
    EXPECT_EQ(2, data.instForceCount) << "buoyancy and drag of this step, for the next integration";
    data.gravityForceId = -1;
    manager->Update(kCollisionStep);
    EXPECT_TRUE(crate->TestState(PHYS_STATE_IN_WATER));
    EXPECT_EQ(1, data.instForceCount) << "the drag only";
}

TEST_F(CollisionStep, PairNormalsPointFromTheFirstBodyToTheSecond)
{
    test::cCurrentLevel level(test::kRoom);
    for (eShape first : {SHAPE_BOX, SHAPE_CYLINDER, SHAPE_SPHERE})
        for (eShape second : {SHAPE_BOX, SHAPE_CYLINDER, SHAPE_SPHERE})
        {
            bodies.clear();
            manager = std::make_unique<cPhysManager>(4, 0);
            cPhysicsObject* a = Drop(first, 0.5f, tVect3(5, 3, 5));
            // Centres 0.8 apart in x with half sizes of 0.5 overlap by about 0.2. The offset is
            // mainly along x, so the sign of the normal's x tells which way it points.
            cPhysicsObject* b = Drop(second, 0.5f, tVect3(5.8f, 3.1f, 5));
            manager->Flush();
            int hit = 0;
            SCOPED_TRACE(testing::Message() << "shapes " << first << " " << second);
            ASSERT_EQ(1, manager->TestColision(a, b, hit));
            EXPECT_GT(manager->GetPairColision().normal.x, 0.5f);
            // For a box against a cylinder hit is 1, for the reverse order 0, and for two equal
            // shapes 0. The normal keeps its meaning of first argument to second in all of these
            // cases.
            EXPECT_EQ(hit, first < second ? 1 : 0) << "b's shape went first";
            ASSERT_EQ(1, manager->TestColision(b, a, hit));
            EXPECT_LT(manager->GetPairColision().normal.x, -0.5f);
        }
}

TEST_F(CollisionStep, ABodyOutsideTheLevelIsPutBackAndStopped)
{
    test::cCurrentLevel level(test::kRoom);
    cPhysicsObject* lost = Drop(SHAPE_BOX, 0.5f, tVect3(5, -5, 5));
    // The place is written to the current state as well as through SetPosition, so both agree
    // before the step. At speed -3 one step would carry the body 0.03 down, far more than the 1e-4
    // allowed below, so a body that wasn't put back would fail.
    lost->GetPhysData()->curState->position = tVect3(5, -5, 5);
    lost->SetLinearSpeed(0, -3, 0);
    manager->Update(kCollisionStep);
    EXPECT_NEAR(lost->GetPhysData()->position.y, -5.0f, 1e-4f);
    EXPECT_EQ(0.0f, VectLen(lost->GetPhysData()->linVel));
    EXPECT_EQ(0, manager->GetNumColisionRecords());
}

namespace
{
struct tRemoval
{
    cPhysManager* manager;
    cPhysicsObject* victim;
};

// Clearing victim makes later calls do nothing, and lets the test see that the callback ran.
void RemoveVictim(void* data, void*)
{
    auto* removal = static_cast<tRemoval*>(data);
    if (removal->victim) removal->manager->RemoveObject(removal->victim, 0, 1);
    removal->victim = nullptr;
}
} // namespace

// Both neighbours are 0.9 from the box in the middle and overlap it by 0.1, so it has contacts on
// two sides when the callback takes b out. The fixture's vector still owns b, so it can be read
// after the removal.
TEST_F(CollisionStep, ACallbackRemovingABodyDuringTheWalkLeavesTheStepWhole)
{
    test::cCurrentLevel level(test::kRoom);
    cPhysicsObject* a = Drop(SHAPE_BOX, 0.5f, tVect3(5, 0.5f, 5));
    cPhysicsObject* b = Drop(SHAPE_BOX, 0.5f, tVect3(5.9f, 0.5f, 5));
    cPhysicsObject* c = Drop(SHAPE_BOX, 0.5f, tVect3(4.1f, 0.5f, 5));
    tRemoval removal{manager.get(), b};
    a->SetCallBack(RemoveVictim, &removal, 1);
    Run(0.2f);
    EXPECT_EQ(nullptr, removal.victim);
    EXPECT_EQ(nullptr, b->GetPhysManager());
    EXPECT_EQ(manager.get(), c->GetPhysManager());
    EXPECT_NEAR(c->GetPhysData()->position.y, 0.5f, 0.03f);
}

// One body asking for the test is enough, but one body ignoring it wins even while the other still
// asks. In the solve checks the walker's flags stay the same and b's change alone turns the answer
// from 1 to 0.
TEST_F(CollisionStep, PairFiltersWantOneSideAndLetEitherVeto)
{
    auto a = MakeShapedBody(SHAPE_BOX, 0.5f);
    auto b = MakeShapedBody(SHAPE_BOX, 0.5f);
    a->DontTestAllColisions();
    b->DontTestAllColisions();
    EXPECT_EQ(0, manager->StillTestColision(a.get(), b.get()));
    b->TestObjColisions();
    EXPECT_EQ(1, manager->StillTestColision(a.get(), b.get()));
    a->IgnoreObjColisions();
    EXPECT_EQ(0, manager->StillTestColision(a.get(), b.get()));
    auto walker = std::make_unique<cPhysicsObject>(PHYS_OBJ_WALKER, 0);
    walker->solveFlags = PHYS_COL_OBJ;
    b->solveFlags = PHYS_COL_MOV;
    EXPECT_EQ(1, manager->StillSolveColision(walker.get(), b.get()));
    b->solveFlags = PHYS_COL_OBJ;
    EXPECT_EQ(0, manager->StillSolveColision(walker.get(), b.get()));
}

// The carrier's own box would rest at 0.5, so a height of 1.0, half of the brush's 2, shows that
// the model is what touches the floor. The model's top is then at 2.0 and the small box's centre
// 0.3 above it.
TEST_F(CollisionStep, ABodyCarryingABrushModelLandsOnItsBrushBoxes)
{
    test::cCurrentLevel level("open 0 0 0 10 6 10\nmodel 4 0 4 5 2 5\n", LOAD_GEOMETRY | LOAD_MODELS);
    cBspModel model(level.Tree(), 0);
    ASSERT_EQ(1, model.GetNumBrushes());
    cPhysicsObject* carrier = Drop(SHAPE_BOX, 0.5f, tVect3(7, 3, 7));
    carrier->SetColLOD(carrier->colLOD | 2);
    manager->SetColModel(carrier->GetIndex(), &model);
    cPhysicsObject* box = Drop(SHAPE_BOX, 0.3f, tVect3(7, 4.5f, 7));
    Run(3.0f);
    // The pillar's brush is 1 x 2 x 1: the carrier stands on its brush box's bottom.
    EXPECT_NEAR(carrier->GetPhysData()->position.y, 1.0f, 0.03f);
    EXPECT_NEAR(box->GetPhysData()->position.y, 2.3f, 0.05f) << "a box lands on top of the carried model";
    EXPECT_EQ(0, manager->GetDroppedContacts());
    // The model is local to the test and the manager outlives it, so it is detached before it is
    // destroyed.
    manager->SetColModel(carrier->GetIndex(), nullptr);
}

TEST_F(CollisionStep, ARestingPileSleepsAndWakesWhenTouched)
{
    test::cCurrentLevel level(test::kRoom);
    std::vector<cPhysicsObject*> pile;
    // These boxes skip Drop because it would give them a falling speed. They start at rest, each
    // exactly touching the one below.
    for (int i = 0; i < 5; ++i)
    {
        bodies.push_back(MakeShapedBody(SHAPE_BOX, 0.5f));
        cPhysicsObject* box = bodies.back().get();
        ASSERT_EQ(1, manager->AddObject(box, 1));
        box->TestAllColisions();
        box->SetPosition(tVect3(5, 0.5f + float(i), 5));
        box->SetFrictionCoef(0.7f);
        pile.push_back(box);
    }
    // Captures the pile by reference, so the box added later is counted too.
    const auto asleep = [&]
    {
        int sleeping = 0;
        for (cPhysicsObject* box : pile)
            sleeping += !manager->IsActive(box);
        return sleeping;
    };
    Run(0.5f);
    EXPECT_EQ(5, asleep()) << "a pile standing on the floor sleeps";
    // A box dropped on top wakes the pile; it settles and sleeps again, standing.
    cPhysicsObject* dropped = Drop(SHAPE_BOX, 0.5f, tVect3(5, 5.8f, 5));
    pile.push_back(dropped);
    int woken = 0;
    for (int s = 0; s < 50; ++s)
    {
        manager->Update(kCollisionStep);
        // Keeps the highest number awake at one time. The dropped box can be one of them, so
        // reaching 5 takes at least four of the original boxes awake together.
        woken = std::max(woken, 6 - asleep());
    }
    EXPECT_GE(woken, 5) << "the touch wakes the boxes below";
    Run(2.0f);
    EXPECT_EQ(6, asleep());
    for (size_t i = 0; i < pile.size(); ++i)
    {
        EXPECT_NEAR(pile[i]->GetPhysData()->position.y, 0.5f + float(i), 0.03f) << "box " << i;
        EXPECT_NEAR(pile[i]->GetPhysData()->position.x, 5.0f, 0.05f) << "box " << i;
    }
}

namespace
{
// Counts each slot's level records of the last step before they are answered.
class cLevelCountingManager : public cPhysManager
{
public:
    using cPhysManager::cPhysManager;
    void SolveColisions() override
    {
        // Cleared on each step, so a test reads the counts of the latest step alone.
        levelRecords.assign(levelRecords.size(), 0);
        for (int32_t r = 0; r < GetNumColisionRecords(); ++r)
            if (GetColisionRecord(r).kind == 1)
                ++levelRecords[static_cast<size_t>(GetColisionRecord(r).first)];
        cPhysManager::SolveColisions();
    }
    // Indexed by body slot. The size matches the 16 passed to the manager by its test and has to
    // grow with it.
    std::vector<int> levelRecords = std::vector<int>(16, 0);
};

// Wakes the sleeper from a level contact's callback, once.
void WakeSleeper(void* data, void*)
{
    // The data is the address of the test's own pointer, so clearing it both stops a second wake
    // and tells the test that the callback ran.
    auto*& sleeper = *static_cast<cPhysicsObject**>(data);
    if (sleeper) sleeper->Start();
    sleeper = nullptr;
}
} // namespace

// Boxes kept awake on the floor, added in an order that jumps across the room: the level pass
// takes them by place, and each must still meet the floor exactly once a step.
TEST_F(CollisionStep, EveryAwakeBodyMeetsTheLevelOnceAStep)
{
    test::cCurrentLevel level(test::kRoom);
    auto counting = std::make_unique<cLevelCountingManager>(16, 0);
    cLevelCountingManager& counted = *counting;
    manager = std::move(counting);
    const float spots[][2] = {{1, 1}, {9, 9}, {1, 9}, {9, 1}, {5, 5}, {1, 5}, {9, 5}, {5, 1}, {5, 9}};
    std::vector<cPhysicsObject*> boxes;
    // The centre at 0.29 with a half size of 0.3 sinks each box 0.01 into the floor, so there is a
    // contact to find from the first step.
    for (const auto& spot : spots)
        boxes.push_back(Drop(SHAPE_BOX, 0.3f, tVect3(spot[0], 0.29f, spot[1])));
    for (int step = 0; step < 100; ++step)
    {
        // Repeated before each update, since a box that came to rest could fall asleep and bring
        // no level record.
        for (cPhysicsObject* box : boxes)
            box->ForceActivate();
        manager->Update(kCollisionStep);
        for (cPhysicsObject* box : boxes)
            ASSERT_EQ(1, counted.levelRecords[static_cast<size_t>(box->GetIndex())])
                << "step " << step << ", box at " << box->GetPhysData()->position.x << " "
                << box->GetPhysData()->position.z;
    }
}

// A body a callback wakes during the level pass meets the level in that same step: resting, its
// corners reach the floor, the last hit the pass makes.
TEST_F(CollisionStep, ABodyWokenDuringTheLevelPassMeetsTheLevelThatStep)
{
    test::cCurrentLevel level(test::kRoom);
    cPhysicsObject* waker = Drop(SHAPE_BOX, 0.3f, tVect3(1, 0.29f, 1));
    cPhysicsObject* sleeper = Drop(SHAPE_BOX, 0.3f, tVect3(9, 0.29f, 9));
    // Long enough for both boxes to settle and sleep. The waker then has to be activated by hand
    // so that it meets the floor and its callback runs.
    Run(1.0f);
    ASSERT_FALSE(manager->IsActive(sleeper));
    // A separate copy, because the callback clears the pointer it is given.
    cPhysicsObject* toWake = sleeper;
    waker->SetCallBack(WakeSleeper, &toWake, 2);
    waker->ForceActivate();
    manager->Update(kCollisionStep);
    ASSERT_EQ(nullptr, toWake) << "the waker met the floor";
    ASSERT_NE(nullptr, GetLastCollInfo());
    // The sleeper's corners are 0.3 from its centre at 9, with 0.05 to spare. The waker stands at
    // 1, so its own contact can't satisfy this.
    EXPECT_NEAR(GetLastCollInfo()->point.x, 9.0f, 0.35f);
    EXPECT_NEAR(GetLastCollInfo()->point.z, 9.0f, 0.35f);
}
