// The rigid-body world's lists, identifiers, factories and contact cache.
#include "rigid/rigid_fixtures.h"
#include "support/test_support.h"

#include "quorblet/phys_joint_ball.h"
#include "quorblet/phys_joint_contact.h"
#include "quorblet/phys_world.h"

#include "quorblet/byte_stream.h"

#include <array>
#include <memory>
#include <vector>

namespace
{
using namespace PHYSICS;

// Most tests here drive one world through its public calls and read back its lists, counts and
// identifiers; two run it for longer and look at where bodies end up or whether a step survives.
// Bodies and joints share a single identifier counter and are linked at the head of their lists.
// The contact tests fill g_contacts, then TestCollisions or Update calls ListTester, which copies
// those entries into the world's contact cache, and the world links the usable ones as joints.
// Both globals outlive a test, so the fixture resets them before each one.
TEST(RigidWorld, ListsAndIdentifiers)
{
    cPhysWorld world;
    cPhysObject a, b, c;
    EXPECT_EQ(world.AddObject(&a), 1);
    EXPECT_EQ(world.AddObject(&b), 2);
    EXPECT_EQ(world.AddObject(&c), 3);
    EXPECT_EQ(world.GetFirstBody(), &c); // newest first
    EXPECT_EQ(c.GetNext(), &b);
    EXPECT_EQ(a.GetId(), 0);
    EXPECT_EQ(c.GetId(), 2);
    EXPECT_EQ(world.FindBodyId(1), &b);
    EXPECT_EQ(world.FindBodyId(7), nullptr);

    cPhysJointBS joint;
    EXPECT_EQ(world.AddJoint(&joint), 1);
    EXPECT_EQ(joint.GetId(), 3); // one counter for bodies and joints
    joint.SetBodies(&a, &b);
    EXPECT_EQ(world.AreConnected(&a, &b), 1);
    EXPECT_EQ(world.AreConnected(&b, &a), 1);
    EXPECT_EQ(world.AreConnected(&a, &c), 0);
    // c has no joint at all, yet a body counts as connected to itself.
    EXPECT_EQ(world.AreConnected(&c, &c), 1);
    EXPECT_EQ(world.AreConnected(nullptr, &c), 0);

    cPhysWorld other;
    // b is linked in world, not in other, so other must refuse it and leave world's list intact.
    EXPECT_EQ(other.RemoveObject(&b), 0);
    EXPECT_EQ(world.RemoveObject(nullptr), 0);
    EXPECT_EQ(world.RemoveObject(&b), 1);
    EXPECT_EQ(world.GetNumObjects(), 2);
    // b sat in the middle of c, b, a, so its removal has to join c directly to a.
    EXPECT_EQ(c.GetNext(), &a);
    EXPECT_EQ(b.GetParent(), nullptr);
    EXPECT_EQ(world.AreConnected(&a, &b), 1); // removal leaves the joints alone

    EXPECT_EQ(world.RemoveJoint(&joint), 1);
    EXPECT_EQ(world.GetNumJoints(), 0);
    // Removing the joint also takes it off the joint lists of the bodies it connected.
    EXPECT_EQ(a.GetFirstJoint(), nullptr);
    EXPECT_EQ(world.RemoveJoint(&joint), 0);
    // These bodies live on the stack and are destroyed before the world, which was declared first.
    // They are unlinked by hand so the world never lists a dead body.
    world.RemoveObject(&a);
    world.RemoveObject(&c);
}

TEST(RigidWorld, Factories)
{
    cPhysWorld world;
    cPhysObject* bone = world.CreatePhysBody(6, 1);
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->GetType(), 6);
    EXPECT_NE(dynamic_cast<cPhysObjectBone*>(bone), nullptr);
    // With 0 as second argument the body is made but not linked, so the world does not count it
    // and the test has to destroy it itself.
    cPhysObject* plain = world.CreatePhysBody(2, 0);
    EXPECT_EQ(plain->GetType(), 2);
    EXPECT_EQ(plain->GetParent(), nullptr);
    EXPECT_EQ(world.CreatePhysBody(1, 1), nullptr);
    EXPECT_EQ(world.GetNumObjects(), 1);
    for (int type = 1; type <= 7; ++type)
    {
        cPhysJoint* joint = world.CreatePhysJoint(type, 1);
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->GetType(), type);
    }
    EXPECT_EQ(world.CreatePhysJoint(0, 1), nullptr);
    EXPECT_EQ(world.CreatePhysJoint(8, 1), nullptr);
    EXPECT_EQ(world.GetNumJoints(), 7);

    world.DestroyPhysBody(plain);
    // This body takes the newest identifier; the next one made after Clear must get exactly one
    // more, which shows that Clear does not reset the counter.
    const int nextBefore = world.CreatePhysBody(2, 1)->GetId();
    world.Clear();
    EXPECT_EQ(world.GetNumObjects(), 0);
    EXPECT_EQ(world.GetNumJoints(), 0);
    EXPECT_EQ(world.CreatePhysBody(2, 1)->GetId(), nextBefore + 1); // identifiers are never reused
    world.Clear();
}

TEST(RigidWorld, GravityAndParameters)
{
    cPhysWorld world;
    EXPECT_FLOAT_EQ(world.GetGravity(), -9.81f);
    world.SetGravity(-3.0f);
    EXPECT_EQ(world.GetGravity(), -3.0f);
    EXPECT_FLOAT_EQ(world.GetCFM(), 0.001f);
    EXPECT_FLOAT_EQ(world.GetERP(), 0.2f);
    world.UseIterativeMethod(1);
    EXPECT_EQ(world.UseIterativeMethod(), 1);
}

// Writes the contacts that `g_contacts` lists into the cache.
std::vector<tPhysContactGeomParam> g_contacts;
int g_testerCalls = 0;

// Contacts beyond size are left out without a word. The world learns of them only because used
// then equals size, which it takes as a full cache.
void ListTester(cPhysJointContact** cache, int& used, int size)
{
    ++g_testerCalls;
    for (const tPhysContactGeomParam& contact : g_contacts)
        if (used < size) cache[used++]->SetGeomParam(contact);
}

class RigidWorldContacts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_contacts.clear();
        g_testerCalls = 0;
        body = world.CreatePhysBody(2, 1);
        cPhysMass mass;
        mass.SetBox(1, 1, 1, 1);
        body->SetMass(mass);
        world.InitContactList();
        world.SetCollisionTester(ListTester);
    }
    void TearDown() override { world.Clear(); }

    // Everything not set here is zero, including position and depth. A null second body means
    // contact with the world itself; with both null the contact belongs to nobody.
    tPhysContactGeomParam Contact(cPhysObject* first, cPhysObject* second)
    {
        tPhysContactGeomParam c{};
        c.normal[1] = 1.0f;
        c.body1 = first;
        c.body2 = second;
        return c;
    }

    cPhysWorld world;
    cPhysObject* body = nullptr;
};

TEST_F(RigidWorldContacts, ContactsLiveForOneStep)
{
    g_contacts = {Contact(body, nullptr), Contact(nullptr, nullptr), Contact(body, nullptr)};
    world.TestCollisions();
    EXPECT_EQ(world.GetNumColls(), 3);
    EXPECT_EQ(world.GetNumJoints(), 2); // the contact without bodies is never linked
    auto* contact = static_cast<cPhysJointContact*>(world.GetFirstJoint());
    EXPECT_EQ(contact->GetSurface().mode, 24);
    EXPECT_EQ(contact->GetSurface().mu, PHYS_INFINITY);
    EXPECT_FLOAT_EQ(contact->GetSurface().softCfm, 0.003f);
    EXPECT_EQ(contact->GetBody(0), body);
    // Kept as a number because the next TestCollisions replaces this step's contacts, after which
    // the pointer can no longer be relied on.
    const int firstId = contact->GetId();

    world.TestCollisions();
    // Still 2, not 4: the contacts of the previous step were unlinked before the new ones came in.
    EXPECT_EQ(world.GetNumJoints(), 2);
    EXPECT_GT(static_cast<cPhysJoint*>(world.GetFirstJoint())->GetId(), firstId); // fresh identifiers

    // Destroying a body first detaches the step's contacts from it.
    world.DestroyPhysBody(body);
    // The fixture's pointer would dangle from here on.
    body = nullptr;
    EXPECT_EQ(world.GetNumJoints(), 0);
    EXPECT_EQ(world.GetNumColls(), 0);
}

TEST_F(RigidWorldContacts, AWorldWithoutBodiesDoesNotTest)
{
    world.RemoveObject(body);
    world.Update(0.03f);
    EXPECT_EQ(g_testerCalls, 0);
    // RemoveObject only unlinked the body, so the same one can go back in, where TearDown's Clear
    // reaches it again.
    world.AddObject(body);
    world.Update(0.03f);
    EXPECT_EQ(g_testerCalls, 1);
}

// A tester that fills the cache makes it grow and runs again, so no contact is lost; only the
// largest cache drops contacts.
TEST_F(RigidWorldContacts, AFullCacheGrows)
{
    // The cache doubles until the tester leaves room. From 16 slots, 400 contacts take it through
    // 32, 64, 128 and 256 to 512: five growths, six tester runs. 255 contacts leave one of 256
    // slots free, so a single run is enough. The last case grows once to the maximum, fills it and
    // loses 5.
    const struct
    {
        int cacheSize;
        int contacts;
        int kept;
        int grownTo;
        int testerCalls;
    } cases[] = {
        {256, 255, 255, 256, 1},
        {256, 300, 300, 512, 2},
        {16, 400, 400, 512, 6},
        {cPhysWorld::MAX_CONTACT_CACHE / 2, cPhysWorld::MAX_CONTACT_CACHE + 5, cPhysWorld::MAX_CONTACT_CACHE,
         cPhysWorld::MAX_CONTACT_CACHE, 2},
    };
    for (const auto& c : cases)
    {
        // The world is shared by all cases and the previous one may have grown its cache, so each
        // case sets its own starting size.
        world.SetContactCacheSize(c.cacheSize);
        g_contacts.assign(c.contacts, Contact(body, nullptr));
        g_testerCalls = 0;
        test::LogCapture log;
        world.TestCollisions();
        EXPECT_EQ(world.GetNumColls(), c.kept) << c.contacts;
        EXPECT_EQ(world.GetNumJoints(), c.kept) << c.contacts;
        EXPECT_EQ(world.GetContactCacheSize(), c.grownTo) << c.contacts;
        EXPECT_EQ(g_testerCalls, c.testerCalls) << c.contacts;
        const bool dropped = c.kept < c.contacts;
        EXPECT_EQ(log.Text().find("further ones dropped") != std::string::npos, dropped) << c.contacts;
    }
}

// A hundred boxes resting on the ground need 400 contacts: none may sink or be thrown.
TEST(RigidWorld, AHundredBoxesOnTheGroundStayPut)
{
    // Static, so that the captureless lambda below can use it; it also outlives the test, hence
    // the clear.
    static std::vector<cPhysObject*> boxes;
    boxes.clear();
    cPhysWorld world;
    for (int i = 0; i < 100; ++i)
    {
        cPhysObject* box = world.CreatePhysBody(PHYS_BODY_RIGID, 1);
        cPhysMass mass;
        mass.SetBox(1.0f, 1.0f, 1.0f, 1.0f);
        box->SetMass(mass);
        // A grid of ten by ten, 2 apart, so unit boxes never touch each other: box 37 stands at x
        // 14, z 6. A centre height of 0.5 puts the bottom faces exactly on the ground.
        box->SetPosition({2.0f * float(i % 10), 0.5f, 2.0f * float(i / 10)});
        boxes.push_back(box);
    }
    world.InitContactList();
    world.SetCollisionTester(
        [](cPhysJointContact** cache, int& used, int size)
        {
            for (cPhysObject* box : boxes)
            {
                for (int k = 0; k < 8; ++k)
                {
                    // The three low bits of k pick the sign on each axis, so 0 to 7 visit all
                    // corners; k = 5 gives +x, -y, +z.
                    const float local[3] = {k & 1 ? 0.5f : -0.5f, k & 2 ? 0.5f : -0.5f, k & 4 ? 0.5f : -0.5f};
                    float corner[3];
                    RotMul(corner, box->m_mRot, local);
                    for (int q = 0; q < 3; ++q)
                        corner[q] += box->m_vPos[q];
                    // Only corners strictly below the ground touch it, so a box at its starting
                    // height has no contact yet. When the cache is full the remaining corners are
                    // skipped, and the world grows it and calls again.
                    if (corner[1] >= 0.0f || used >= size) continue;
                    tPhysContactGeomParam& contact = *cache[used++]->GetGeomParam();
                    contact = {};
                    for (int q = 0; q < 3; ++q)
                        contact.pos[q] = corner[q];
                    contact.normal[1] = 1.0f;
                    // Depth is the positive distance below the ground: an upright box with its
                    // centre at 0.48 has corners at -0.02, so depth 0.02.
                    contact.depth = -corner[1];
                    contact.body1 = box;
                }
            }
        });
    for (int i = 0; i < 100; ++i)
        world.Update(0.03f);
    for (const cPhysObject* box : boxes)
    {
        EXPECT_NEAR(box->m_vPos[1], 0.5f, 0.02f);
        EXPECT_LT(std::fabs(box->m_vLinVel[0]) + std::fabs(box->m_vLinVel[2]), 0.05f);
    }
    world.Clear();
}

TEST_F(RigidWorldContacts, ADestroyedCachedContactLeavesNoDanglingSlot)
{
    g_contacts = {Contact(body, nullptr)};
    world.TestCollisions();
    // The contact is in the joint list and in the cache at once, so destroying it through the list
    // must not leave the cache pointing at it.
    world.DestroyPhysJoint(world.GetFirstJoint());
    EXPECT_EQ(world.GetNumJoints(), 0);
    world.TestCollisions(); // the slot holds a fresh contact
    EXPECT_EQ(world.GetNumJoints(), 1);
}

// Deleting a body that joints still name detaches those joints; they stay in the world, inert.
TEST(RigidWorld, DestroyingAJoinedBodyLeavesItsJointsInert)
{
    for (const bool destroyFirst : {true, false})
    {
        cPhysWorld world;
        cPhysObject* bodies[3];
        for (int i = 0; i < 3; ++i)
        {
            bodies[i] = world.CreatePhysBody(PHYS_BODY_RIGID, 1);
            rigid_test::Place(*bodies[i], {float(i), 0, 0}, std::array<float, 4>{1, 0, 0, 0}.data());
        }
        auto* left = static_cast<cPhysJointBS*>(world.CreatePhysJoint(PHYS_JOINT_BS, 1));
        auto* right = static_cast<cPhysJointBS*>(world.CreatePhysJoint(PHYS_JOINT_BS, 1));
        // The joints form a chain: left ties bodies 1 and 0, right ties 2 and 1. Destroying body 0
        // touches only left, destroying body 1 touches both.
        left->SetBodies(bodies[1], bodies[0]);
        right->SetBodies(bodies[2], bodies[1]);
        test::LogCapture log;
        world.DestroyPhysBody(destroyFirst ? bodies[0] : bodies[1]);
        EXPECT_NE(log.Text().find("names it; joint detached"), std::string::npos);

        EXPECT_EQ(left->GetBody(0), nullptr);
        // Both sides are cleared, even though only one of the two bodies is gone.
        EXPECT_EQ(left->GetBody(1), nullptr);
        if (!destroyFirst)
        {
            EXPECT_EQ(right->GetBody(1), nullptr);
            EXPECT_EQ(bodies[2]->GetFirstJoint(), nullptr);
        }
        else
            EXPECT_EQ(right->GetBody(1), bodies[1]);
        EXPECT_EQ(world.GetNumJoints(), 2);
        // A step over the detached joints must not reach for the destroyed body.
        world.Update(0.03f);
        world.Clear();
    }
}

TEST(RigidSkelCtrl, ContainerIsAWorldAndAModel)
{
    std::unique_ptr<cPhysSkelCtrl> container(CreatePhysSkelCtrl());
    container->CreatePhysBody(6, 1);
    cByteStream stream;
    cPhysicsBaseClass* model = container.get();
    const int bytes = model->Save(stream);
    // World header 44, entry type 4, body record 308, and 1 for the terminator of a bone name that
    // was never set.
    EXPECT_EQ(bytes, 44 + 4 + 308 + 1);
    stream.Rewind();
    cPhysSkelCtrl copy;
    // Saved through the model base and loaded through the world base: both must use the same
    // format.
    cPhysWorld& asWorld = copy;
    EXPECT_EQ(asWorld.Load(stream), bytes);
    EXPECT_EQ(copy.GetNumObjects(), 1);
    copy.Clear();
    container->Clear();
}
} // namespace
