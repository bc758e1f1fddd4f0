// Rigid bodies: caches in engine conventions, mass refusal, forces, integration and records.
#include "rigid/rigid_fixtures.h"

#include "quorblet/byte_stream.h"
#include "support/math_expect.h"

#include <cstring>
#include <limits>
#include <string>

namespace
{
using namespace PHYSICS;
using rigid_test::cDice;

// A fresh body sits at the origin, unrotated and enabled. The test then passes an engine matrix
// through SetOrientation and reads it back as a quaternion, as a matrix and as the internal
// rotation m_mRot, so all three forms have to agree on one convention.
TEST(RigidBody, NewBodyAndEngineOrientation)
{
    cPhysObject body;
    EXPECT_TRUE(test::Near(body.GetPosition(), nullVect));
    EXPECT_TRUE(test::Near(body.GetOrientation(), i3x3));
    EXPECT_EQ(body.IsFlagSet(PHYS_BODY_DISABLED), 0u);
    EXPECT_EQ(body.GetType(), 2);
    EXPECT_EQ(cPhysObjectBone().GetType(), 6);

    // The scalar part of the quaternion comes first, so the identity matrix has to give 1 in
    // element 0.
    body.SetOrientation(i3x3);
    EXPECT_EQ(body.GetRotation()[0], 1.0f);
    m3x3 turned;
    turned.AnglesToMat3x3(30.0f, -20.0f, 75.0f);
    body.SetOrientation(turned);
    EXPECT_TRUE(test::Near(body.GetOrientation(), turned, 1e-6f));
    // The engine matrix acts on row vectors: a body-frame x axis maps to the matrix's first row,
    // and R (column vectors) maps it the same way.
    const float x[3] = {1, 0, 0};
    float world[3];
    // RotMul applies m_mRot to a column vector. Multiplying by (1,0,0) picks out the first column
    // of m_mRot, which must equal the first row of the engine matrix; a missing transpose would
    // turn the body the opposite way.
    RotMul(world, body.m_mRot, x);
    EXPECT_TRUE(test::Near(tVect3{world[0], world[1], world[2]}, turned.Row(0), 1e-6f));
}

TEST(RigidBody, CachesFollowIntegration)
{
    cPhysObject body;
    body.SetPosition({1, 2, 3});
    // The position is read before the step as well as after it, so a cached value that the step
    // failed to renew would still show x = 1 at the second read.
    EXPECT_TRUE(test::Near(body.GetPosition(), {1, 2, 3}));
    body.SetLinearSpeed({1, 0, 0});
    body.SetAngularSpeed({0, 0, 2});
    // Half a second at speed 1 adds 0.5 to x, and at 2 radians per second it turns the body by
    // about 1 radian. The sine of 1 is about 0.84, so the loose bound of 0.5 below leaves room for
    // an approximate integrator.
    body.MoveAndRotate(0.5f);
    EXPECT_TRUE(test::Near(body.GetPosition(), {1.5f, 2, 3}));
    const m3x3& o = body.GetOrientation();
    EXPECT_GT(o.m[0][1], 0.5f); // x turned toward y about z
    // A quaternion integrated to (nearly) nothing becomes the identity.
    const float tiny[4] = {0.001f, 0, 0, 0};
    body.SetRotation(tiny);
    // With the spin cleared, the step has no rotation of its own to add to the tiny quaternion.
    body.SetAngularSpeed(nullVect);
    body.MoveAndRotate(0.1f);
    EXPECT_EQ(body.GetRotation()[0], 1.0f);
}

// One body keeps a good mass while unusable records are offered to it in turn. Refusal means that
// both the stored mass and the derived inverse stay as they were.
TEST(RigidBody, MassRecordsThatWouldBreakTheStepAreRefused)
{
    cPhysObject body;
    cPhysMass good;
    // The product of the four arguments is 2, hence a mass of 2 and an inverse mass of 0.5 below.
    good.SetBox(1.0f, 1.0f, 2.0f, 1.0f);
    body.SetMass(good);
    EXPECT_FLOAT_EQ(body.m_fInvMass, 0.5f);
    EXPECT_FLOAT_EQ(body.m_mInvInertia[0], 1.0f / good.m_mInertia[0]);

    cPhysMass zero;
    zero.SetZero();
    // This record and the next two start as copies of the good one with a single field spoiled, so
    // a refusal can only be due to that field.
    cPhysMass nan = good;
    nan.m_mInertia[5] = std::numeric_limits<float>::quiet_NaN();
    cPhysMass infinite = good;
    infinite.m_fMass = std::numeric_limits<float>::infinity();
    cPhysMass indefinite = good;
    // Inertia rows are four floats apart, so elements 0, 5 and 10 form the diagonal. A negative
    // diagonal entry cannot belong to a positive definite inertia.
    indefinite.m_mInertia[10] = -1.0f;
    for (const cPhysMass* bad : {&zero, &nan, &infinite, &indefinite})
    {
        body.SetMass(*bad);
        EXPECT_FLOAT_EQ(body.m_fInvMass, 0.5f);
        EXPECT_FLOAT_EQ(body.GetMass().m_fMass, 2.0f);
    }
    // The overload that takes a plain number has to refuse zero and NaN too, since neither has a
    // usable inverse.
    body.SetMass(0.0f);
    body.SetMass(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(body.m_fInvMass, 0.5f);
    // Setting a plain mass rescales the inertia in proportion: going from 2 to 4 doubles each
    // entry, while the inverse mass halves to 0.25.
    body.SetMass(4.0f);
    EXPECT_FLOAT_EQ(body.m_fInvMass, 0.25f);
    EXPECT_FLOAT_EQ(body.GetMass().m_mInertia[0], 2.0f * good.m_mInertia[0]);
}

// The same two vectors go through all four force methods, which differ only in whether the force,
// the point or both are given in the body's frame. The expected torque is the cross product of the
// world arm and the world force.
TEST(RigidBody, ForcesAndTorquesByFrame)
{
    cPhysObject body;
    body.SetPosition({1, 0, 0});
    float q[4];
    rigid_test::AxisAngle(q, 0, 0, 1, 1.5707964f); // body x is world y
    body.SetRotation(q);
    const float f[3] = {1, 0, 0}, p[3] = {1, 1, 0};
    struct tCase
    {
        // The four methods share one signature, so a member pointer lets a single loop drive them.
        void (cPhysObject::*add)(const float*, const float*);
        tVect3 force, torque;
    };
    // World force at world point (1,1,0): arm (0,1,0). Relative force x is world y. Relative arm
    // (1,1,0) is world (-1,1,0).
    const tCase cases[] = {
        {&cPhysObject::AddForceAtPos, {1, 0, 0}, {0, 0, -1}},
        {&cPhysObject::AddForceRelAtPos, {0, 1, 0}, {0, 0, 0}},
        {&cPhysObject::AddForceAtPosRel, {1, 0, 0}, {0, 0, -1}},
        {&cPhysObject::AddForceRelAtPosRel, {0, 1, 0}, {0, 0, -1}},
    };
    for (const tCase& c : cases)
    {
        // The methods add to the accumulators, so both are cleared before each case; otherwise the
        // previous case's force and torque would be counted again.
        std::memset(body.m_vForce, 0, sizeof body.m_vForce);
        std::memset(body.m_vTorque, 0, sizeof body.m_vTorque);
        (body.*c.add)(f, p);
        EXPECT_TRUE(test::Near({body.m_vForce[0], body.m_vForce[1], body.m_vForce[2]}, c.force, 1e-6f));
        EXPECT_TRUE(test::Near({body.m_vTorque[0], body.m_vTorque[1], body.m_vTorque[2]}, c.torque, 1e-6f));
    }
    std::memset(body.m_vTorque, 0, sizeof body.m_vTorque);
    // The torque (1,0,0) is in the body's frame, and the quarter turn carries it to world y, which
    // is element 1.
    body.AddTorqueRel(f);
    EXPECT_NEAR(body.m_vTorque[1], 1.0f, 1e-6f);
}

TEST(RigidBody, BoneNameIsBounded)
{
    cPhysObjectBone bone;
    const std::string name(40, 'b');
    bone.SetBoneName(name.c_str());
    EXPECT_EQ(std::string(bone.GetBoneName()), name.substr(0, 31));
}

// Arrays are compared byte for byte, so a reloaded body must match to the last bit. The 12 bytes
// are three floats, and the 48 bytes are three rows of four.
void ExpectSameBody(const cPhysObject& a, const cPhysObject& b)
{
    EXPECT_EQ(a.m_nId, b.m_nId);
    EXPECT_EQ(a.m_nFlags, b.m_nFlags);
    EXPECT_EQ(std::memcmp(a.m_vPos, b.m_vPos, 12), 0);
    EXPECT_EQ(std::memcmp(a.m_vAngVel, b.m_vAngVel, 12), 0);
    EXPECT_EQ(std::memcmp(a.m_mRot, b.m_mRot, 48), 0);
    EXPECT_EQ(std::memcmp(a.m_mInvInertia, b.m_mInvInertia, 48), 0);
    EXPECT_EQ(a.m_fInvMass, b.m_fInvMass);
    EXPECT_EQ(a.GetMass().m_fMass, b.GetMass().m_fMass);
}

TEST(RigidBody, RecordRoundTrip)
{
    cDice dice(3);
    cPhysObjectBone body;
    dice.PlaceBody(body);
    body.m_nId = 42;
    body.SetLinearSpeed({1, 2, 3});
    body.SetAngularSpeed({-1, 0.5f, 2});
    body.SetBoneName("spine");
    body.GetPosition();
    cByteStream stream;
    // The qualified call writes the plain body record even though the object is a bone. The second
    // call writes the bone record: the same 308 bytes, then "spine" with its terminator, which
    // makes 6 more.
    EXPECT_EQ(body.cPhysObject::Save(stream), 308);
    EXPECT_EQ(body.Save(stream), 308 + 6);
    EXPECT_EQ(stream.GetSize(), 308u + 308u + 6u);
    stream.Rewind();
    cPhysObject plain;
    // The plain load must consume exactly 308 bytes, because the bone record read next starts
    // right there.
    EXPECT_EQ(plain.Load(stream), 308);
    ExpectSameBody(plain, body);
    cPhysObjectBone loaded;
    EXPECT_EQ(loaded.Load(stream), 314);
    ExpectSameBody(loaded, body);
    EXPECT_STREQ(loaded.GetBoneName(), "spine");
    EXPECT_TRUE(test::Near(loaded.GetPosition(), body.GetPosition()));
}

TEST(RigidBody, DamagedRecordsChangeNothing)
{
    cDice dice(4);
    cPhysObjectBone body;
    dice.PlaceBody(body);
    body.SetBoneName("arm");
    cByteStream good;
    body.Save(good);

    // Each entry spoils one good record by cutting it short or by poking in a NaN. Keeping 310
    // bytes leaves the whole body part and two letters of "arm", but no terminator.
    struct tDamage
    {
        const char* what;
        int keep; // bytes of the good record kept
        int poke; // byte offset overwritten with a NaN, or -1
    };
    const tDamage damages[] = {
        {"short", 200, -1}, {"no name end", 310, -1}, {"NaN position", -1, 24}, {"NaN inertia", -1, 212}};
    for (const tDamage& d : damages)
    {
        cByteStream bad;
        // A negative keep means the full length of the good record.
        const int size = d.keep >= 0 ? d.keep : int(good.GetSize());
        bad.InternalWrite(size, good.GetBuf());
        if (d.poke >= 0)
        {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            std::memcpy(bad.GetBuf() + d.poke, &nan, 4);
        }
        bad.Rewind();
        cPhysObjectBone target;
        // The target gets its own name and position first, so a load that failed only after
        // storing some fields would be noticed.
        target.SetBoneName("kept");
        target.SetPosition({7, 7, 7});
        EXPECT_EQ(target.Load(bad), 0) << d.what;
        EXPECT_TRUE(test::Near(target.GetPosition(), {7, 7, 7})) << d.what;
        EXPECT_STREQ(target.GetBoneName(), "kept") << d.what;
        // A refused load must also put the stream back at the position where it began reading.
        EXPECT_EQ(bad.GetPos(), 0u) << d.what;
    }
    // A name longer than the buffer in a stream keeps 31 characters and the stream stays in step.
    cByteStream longName;
    cPhysObject plain;
    // A plain body record followed by a string has the layout of a bone record. Building it by
    // hand gets a 40-character name into the stream, which SetBoneName would have cut to 31.
    plain.Save(longName);
    const std::string name(40, 'n');
    longName.WriteString(name.c_str(), 0);
    longName.WriteInt(1234);
    longName.Rewind();
    cPhysObjectBone target;
    // All 41 bytes of the string are consumed although only 31 characters are kept. The integer
    // written after it reads back as 1234 only if that holds.
    EXPECT_EQ(target.Load(longName), 308 + 41);
    EXPECT_EQ(std::string(target.GetBoneName()), name.substr(0, 31));
    EXPECT_EQ(longName.ReadInt(), 1234);
}
} // namespace
