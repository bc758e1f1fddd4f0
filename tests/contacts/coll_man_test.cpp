// The contact generator's list and step: linking, removal and ownership; the filters of the pair
// loop; the direction of every pair kind's normal in both list orders; body-less geometries; the
// ground plane and the caller's maximum.
#include "contact_scene.h"
#include "quorblet/phys_joint_ball.h"
#include "quorblet/phys_world.h"

namespace
{
using namespace contact_test;

TEST(CollManList, AddRemoveAndIds)
{
    cCollMan man;
    cCollGeom* a = man.CreateCollGeom(GEOM_BOX, 1);
    cCollGeom* b = man.CreateCollGeom(GEOM_SPHERE, 1);
    cCollGeom* c = man.CreateCollGeom(GEOM_CYLINDER, 1);
    EXPECT_EQ(man.CreateCollGeom(GEOM_PLANE, 1), nullptr);
    EXPECT_EQ(man.GetNumGeoms(), 3);
    // Each is linked at the head.
    EXPECT_EQ(man.GetFirstGeom(), c);
    EXPECT_EQ(c->GetNext(), b);
    EXPECT_EQ(b->GetNext(), a);
    EXPECT_EQ(man.FindGeomId(1), b);

    // Adding one already held relinks it at the head with a new id.
    EXPECT_EQ(man.AddGeom(a), 2);
    EXPECT_EQ(man.GetNumGeoms(), 3);
    EXPECT_EQ(man.GetFirstGeom(), a);
    EXPECT_EQ(a->GetId(), 3);
    EXPECT_EQ(man.AddGeom(nullptr), -1);

    man.RemoveGeom(b);
    EXPECT_EQ(man.GetNumGeoms(), 2);
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(a->GetNext(), c);
    delete b;
    man.DestroyCollGeom(c);
    EXPECT_EQ(man.GetNumGeoms(), 1);
}

TEST(CollManList, RemovingAGeometryOfAnotherListChangesNothing)
{
    cCollMan first, second;
    cCollGeom* a = first.CreateCollSphere();
    cCollGeom* b = first.CreateCollSphere();
    second.RemoveGeom(a);
    second.RemoveGeom(b);
    EXPECT_EQ(first.GetNumGeoms(), 2);
    EXPECT_EQ(b->GetNext(), a);
    EXPECT_EQ(b->GetParent(), &first);
    // Moving one over takes it out of the first list.
    second.AddGeom(b);
    EXPECT_EQ(first.GetNumGeoms(), 1);
    EXPECT_EQ(first.GetFirstGeom(), a);
    EXPECT_EQ(b->GetParent(), &second);
}

TEST(CollManList, AManagerDeletesOnlyWhatItMade)
{
    cCollSphere owned; // owned by the caller, as a skeleton owns its geometries
    {
        cCollMan man;
        man.CreateCollBox();
        man.AddGeom(&owned);
        EXPECT_EQ(man.GetNumGeoms(), 2);
    }
    EXPECT_EQ(owned.GetParent(), nullptr);
    EXPECT_EQ(owned.GetNext(), nullptr);

    // A geometry deleted while held leaves the list.
    cCollMan man;
    auto* external = new cCollSphere;
    man.AddGeom(external);
    man.CreateCollBox();
    delete external;
    EXPECT_EQ(man.GetNumGeoms(), 1);
}

TEST(CollManTest, FiltersKeepPairsApart)
{
    cContactScene scene;
    cPhysObject* one = scene.Body(tPose({0, 5, 0}));
    cPhysObject* two = scene.Body(tPose({0.5f, 5, 0}));
    cCollSphere* a = scene.Sphere(0.5f, one);
    cCollSphere* b = scene.Sphere(0.5f, two);
    // New geometries only collide with the level: their masks do not meet.
    EXPECT_EQ(scene.Test(), 0);
    a->SetCollCategory(2);
    b->SetCollWith(2);
    EXPECT_EQ(scene.Test(), 1);

    // Both asleep.
    one->Deactivate();
    two->Deactivate();
    EXPECT_EQ(scene.Test(), 0);
    one->Activate();
    two->Activate();

    // Joined by a joint.
    PHYSICS::cPhysWorld world;
    world.AddObject(one);
    world.AddObject(two);
    PHYSICS::cPhysJointBS joint;
    joint.SetBodies(one, two);
    EXPECT_EQ(scene.Test(), 0);
    joint.RemoveReferences();
    EXPECT_EQ(scene.Test(), 1);
    world.RemoveObject(one);
    world.RemoveObject(two);

    // Two geometries on one body.
    b->AttachBody(one);
    Place(*one, tPose({0, 5, 0}));
    EXPECT_EQ(scene.Test(), 0);
}

TEST(CollManTest, PairsFollowTheListOrderAndStopAtTheMaximum)
{
    cContactScene scene;
    cPhysObject* bodies[3];
    for (int i = 0; i < 3; ++i)
    {
        bodies[i] = scene.Body(tPose({0.1f * float(i), 5, 0}));
        scene.Sphere(0.5f, bodies[i])->SetCollCategory(1);
    }
    // Added A, B, C: tested as (C, B), (C, A), (B, A).
    ASSERT_EQ(scene.Test(), 3);
    EXPECT_EQ(scene.Contact(0).body1, bodies[2]);
    EXPECT_EQ(scene.Contact(0).body2, bodies[1]);
    EXPECT_EQ(scene.Contact(1).body2, bodies[0]);
    EXPECT_EQ(scene.Contact(2).body1, bodies[1]);
    EXPECT_EQ(scene.Test(1), 1);
}

TEST(CollManTest, OverlappingBoxesWithAMaximumOfOne)
{
    cContactScene scene;
    scene.Box({1, 1, 1}, scene.Body(tPose({0, 5, 0})))->SetCollCategory(1);
    scene.Box({1, 1, 1}, scene.Body(tPose({0, 5.9f, 0})))->SetCollCategory(1);
    EXPECT_EQ(scene.Test(), 4); // the four corners of the face

    EXPECT_EQ(scene.Test(1), 1);
    EXPECT_EQ(scene.Test(0), 0);
}

// Every contact's normal points into its first body, whichever of the two kinds comes first.
class cPairNormals : public ::testing::TestWithParam<std::pair<uint32_t, uint32_t>>
{
protected:
    static cCollGeom* Make(cContactScene& scene, uint32_t type, cPhysObject* body)
    {
        switch (type)
        {
        case GEOM_BOX:
            return scene.Box({1, 1, 1}, body);
        case GEOM_SPHERE:
            return scene.Sphere(0.5f, body);
        default:
            return scene.Cylinder(0.5f, 1.0f, 0, body);
        }
    }
};

TEST_P(cPairNormals, NormalPointsIntoTheFirstBody)
{
    const auto [firstType, secondType] = GetParam();
    cContactScene scene;
    cPhysObject* lower = scene.Body(tPose({0, 5, 0}, {0.2f, 0, 1}, 0.1f));
    cPhysObject* upper = scene.Body(tPose({0.05f, 5.9f, 0.02f}, {1, 0, 0.3f}, 0.15f));
    Make(scene, firstType, lower)->SetCollCategory(1);
    Make(scene, secondType, upper)->SetCollCategory(1);
    const int n = scene.Test();
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i)
    {
        const tPhysContactGeomParam& c = scene.Contact(i);
        const tVect3 into = c.body1->GetPosition() - c.body2->GetPosition();
        EXPECT_GT(Dot(Normal(c), into), 0.0f) << "contact " << i;
        EXPECT_GE(c.depth, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindPair, cPairNormals,
    ::testing::Values(std::pair{GEOM_SPHERE, GEOM_SPHERE}, std::pair{GEOM_SPHERE, GEOM_BOX},
                      std::pair{GEOM_BOX, GEOM_SPHERE}, std::pair{GEOM_BOX, GEOM_BOX},
                      std::pair{GEOM_CYLINDER, GEOM_SPHERE}, std::pair{GEOM_SPHERE, GEOM_CYLINDER},
                      std::pair{GEOM_CYLINDER, GEOM_BOX}, std::pair{GEOM_BOX, GEOM_CYLINDER},
                      std::pair{GEOM_CYLINDER, GEOM_CYLINDER}));

TEST(CollManTest, StaticGeometryNeverComesFirst)
{
    for (int order = 0; order < 2; ++order)
    {
        cContactScene scene;
        cPhysObject* ball = scene.Body(tPose({0, 1.4f, 0}));
        auto addFloor = [&]
        {
            cCollBox* floor = scene.Box({10, 2, 10}, nullptr);
            Place(*floor, tPose({0, 0, 0}));
            floor->SetCollCategory(1);
        };
        if (order == 0) addFloor();
        scene.Sphere(0.5f, ball)->SetCollCategory(1);
        if (order == 1) addFloor();
        ASSERT_EQ(scene.Test(), 1) << "order " << order;
        const tPhysContactGeomParam& c = scene.Contact(0);
        EXPECT_EQ(c.body1, ball);
        EXPECT_EQ(c.body2, nullptr);
        EXPECT_NEAR(c.normal[1], 1.0f, 1e-5f); // into the ball
        EXPECT_NEAR(c.depth, 0.1f, 1e-5f);
    }
    // Two static geometries never make a contact.
    cContactScene scene;
    for (int i = 0; i < 2; ++i)
    {
        cCollSphere* s = scene.Sphere(1.0f, nullptr);
        Place(*s, tPose());
        s->SetCollCategory(1);
    }
    EXPECT_EQ(scene.Test(), 0);
}

TEST(CollManTest, PlaneGeometryInTheListMeetsNothing)
{
    for (int order = 0; order < 2; ++order)
    {
        cContactScene scene;
        cCollPlane* plane = nullptr;
        auto addPlane = [&]
        {
            plane = new cCollPlane;
            plane->SetParam(0, 1, 0, 0);
            plane->SetCollCategory(1);
            scene.man.AddGeom(plane);
        };
        if (order == 0) addPlane();
        cPhysObject* ball = scene.Body(tPose({0, 0.4f, 0}));
        scene.Sphere(0.5f, ball)->SetCollCategory(1);
        if (order == 1) addPlane();
        // A plane's bound is never computed, so the bound filter lets nothing meet it.
        EXPECT_EQ(scene.Test(), 0);
        scene.man.RemoveGeom(plane);
        delete plane;
    }
}

TEST(CollManTest, GroundPlaneForTheTopMaskBits)
{
    cContactScene scene;
    cPhysObject* body = scene.Body(tPose({0, 0.4f, 0}));
    cCollBox* box = scene.Box({1, 1, 1}, body);
    EXPECT_EQ(scene.Test(), 0); // collide mask 1 without a level: nothing
    box->SetCollWith(0x10000000);
    ASSERT_EQ(scene.Test(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(scene.Contact(i).body1, body);
        EXPECT_EQ(scene.Contact(i).body2, nullptr);
        EXPECT_NEAR(scene.Contact(i).depth, 0.1f, 1e-5f);
        EXPECT_NEAR(scene.Contact(i).normal[1], 1.0f, 1e-6f);
    }
    EXPECT_EQ(scene.Test(2), 2);
    body->Deactivate();
    EXPECT_EQ(scene.Test(), 0);
}

TEST(CollManTest, GeometryWithoutAPositionTakesNoPart)
{
    cContactScene scene;
    cCollSphere* loose = scene.Sphere(1.0f, nullptr);
    loose->SetCollCategory(1);
    loose->SetCollWith(0xF0000001);
    cCollSphere* ball = scene.Sphere(1.0f, scene.Body(tPose({0, 0, 0})));
    ball->SetCollCategory(1);
    ball->SetCollWith(1);
    EXPECT_EQ(scene.Test(), 0);
}

TEST(CollManTest, StaticTesterRunsTheGlobalManager)
{
    cContactScene scene;
    scene.Box({1, 1, 1}, scene.Body(tPose({0, 0.4f, 0})))->SetCollWith(GEOM_COLLIDE_GROUND);
    PHYSICS::cPhysJointContact contacts[5];
    PHYSICS::cPhysJointContact* cache[5] = {&contacts[0], &contacts[1], &contacts[2], &contacts[3],
                                            &contacts[4]};
    int count = 0;
    cCollMan::Test(cache, count, 5);
    EXPECT_EQ(count, 0); // no global manager
    g_pPhysCollMan = &scene.man;
    cCollMan::Test(cache, count, 5);
    g_pPhysCollMan = nullptr;
    EXPECT_EQ(count, 4);
}
} // namespace

namespace
{
// The pairs are taken exactly as the all-pairs loop in list order would take them: on a random
// heap of every kind with mixed masks, the contacts written are those of each meeting pair in
// turn, also when the caller's maximum cuts the list short.
TEST(CollManTest, PairsComeInTheAllPairsOrder)
{
    cContactScene scene(4096);
    cDice dice(11);
    std::vector<cCollGeom*> made;
    for (int i = 0; i < 60; ++i)
    {
        cPhysObject* body = scene.Body(dice.Pose(2.0f));
        cCollGeom* g = i % 3 == 0   ? static_cast<cCollGeom*>(scene.Box(dice.Vect(0.3f, 1.2f), body))
                       : i % 3 == 1 ? static_cast<cCollGeom*>(scene.Sphere(dice.Uniform(0.2f, 0.7f), body))
                                    : static_cast<cCollGeom*>(scene.Cylinder(0.3f, 0.8f, i % 3, body));
        g->SetCollCategory(1u << (i % 4));
        g->SetCollWith(i % 5 == 0 ? 0u : 0xEu);
        made.push_back(g);
    }
    // The reference: every later geometry of each, in list order.
    std::vector<std::pair<const cPhysObject*, const cPhysObject*>> expected;
    tPhysContactGeomParam scratch[cCollMan::PAIR_ROOM];
    for (cCollGeom* r = scene.man.GetFirstGeom(); r; r = r->GetNext())
        for (cCollGeom* s = r->GetNext(); s; s = s->GetNext())
        {
            if (!r->MayCollide(*s) || !r->GetBound().Touch(s->GetBound())) continue;
            const bool direct = r->GetColliderFn(s->GetType()) != nullptr;
            const tPairTest test = direct ? r->GetColliderFn(s->GetType()) : s->GetColliderFn(r->GetType());
            const int room = cCollMan::PAIR_ROOM;
            const int n = direct ? test(*r, *s, scratch, room) : test(*s, *r, scratch, room);
            for (int k = 0; k < n; ++k)
                expected.emplace_back(r->GetPhysModel(), s->GetPhysModel());
        }
    ASSERT_GT(expected.size(), 20u);
    for (int maximum : {int(expected.size()) + 10, int(expected.size()) / 2})
    {
        const int n = scene.Test(maximum);
        ASSERT_EQ(n, std::min(maximum, int(expected.size())));
        for (int k = 0; k < n; ++k)
        {
            EXPECT_EQ(scene.Contact(k).body1, expected[size_t(k)].first) << "contact " << k;
            EXPECT_EQ(scene.Contact(k).body2, expected[size_t(k)].second) << "contact " << k;
        }
    }
}
} // namespace
