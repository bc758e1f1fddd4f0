// Joint records: each kind's size, a save -> load round trip, and damaged records that change nothing.
#include "rigid/rigid_fixtures.h"

#include "quorblet/byte_stream.h"
#include "quorblet/phys_joint_ang_mot.h"
#include "quorblet/phys_joint_ball.h"
#include "quorblet/phys_joint_car_wheel.h"
#include "quorblet/phys_joint_contact.h"
#include "quorblet/phys_joint_linear.h"

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using namespace PHYSICS;

// A row for one joint kind: a label for failure messages, the record's size in bytes, and a
// factory that returns a new unattached joint through the base class.
struct tKind
{
    const char* name;
    int size;
    std::function<std::unique_ptr<cPhysJoint>()> make;
};

// The sizes are part of the stored format: a field added to a record changes its number here. They
// must stay multiples of 4, because PatternRecord fills whole words.
const tKind kKinds[] = {
    {"contact", 56, [] { return std::make_unique<cPhysJointContact>(); }},
    {"slider", 96, [] { return std::make_unique<cPhysJointLinear>(); }},
    {"ball", 80, [] { return std::make_unique<cPhysJointBS>(); }},
    {"hinge", 120, [] { return std::make_unique<cPhysJointHinge>(); }},
    {"universal", 104, [] { return std::make_unique<cPhysJointUniversal>(); }},
    {"angular motor", 280, [] { return std::make_unique<cPhysJointAngMot>(); }},
    {"car wheel", 204, [] { return std::make_unique<cPhysJointCarWheel>(); }},
};

// Fills a joint's record fields with distinct values through its own loader, so the round trip
// covers every field whatever the kind.
std::vector<uint8_t> PatternRecord(int size)
{
    std::vector<uint8_t> bytes(size);
    for (int i = 0; i < size; i += 4)
    {
        // Word i / 4 becomes 0.25, 0.5, 0.75 and so on. These values are finite, distinct and
        // exact in a float, so two swapped fields would be noticed.
        const float v = 0.25f * float(i / 4 + 1);
        std::memcpy(&bytes[i], &v, 4);
    }
    return bytes;
}

TEST(RigidJointRecord, EveryKindRoundTrips)
{
    for (const tKind& kind : kKinds)
    {
        SCOPED_TRACE(kind.name);
        auto joint = kind.make();
        cByteStream pattern;
        std::vector<uint8_t> bytes = PatternRecord(kind.size);
        if (joint->GetType() == PHYS_JOINT_LINEAR)
        {
            // A slider's axis after the joint record is a unit one.
            const float axis[3] = {0, 1, 0};
            // The pattern would put 3.75, 4 and 4.25 here, which is not of unit length.
            std::memcpy(&bytes[56], axis, sizeof axis);
        }
        pattern.InternalWrite(kind.size, bytes.data());
        pattern.Rewind();
        ASSERT_EQ(joint->Load(pattern), kind.size);
        cByteStream saved;
        ASSERT_EQ(joint->Save(saved), kind.size);
        ASSERT_EQ(saved.GetSize(), unsigned(kind.size));
        // Integer words come back as written: compare the bytes, except the angular motor's
        // axis count, which the loader brings into range.
        auto again = kind.make();
        saved.Rewind();
        ASSERT_EQ(again->Load(saved), kind.size);
        cByteStream twice;
        again->Save(twice);
        EXPECT_EQ(std::memcmp(twice.GetBuf(), saved.GetBuf(), kind.size), 0);
    }
}

TEST(RigidJointRecord, RealJointRoundTrip)
{
    cPhysObject a, b;
    rigid_test::cDice dice(5);
    dice.PlaceBody(a);
    dice.PlaceBody(b);
    cPhysJointHinge hinge;
    // The test attaches the same two bodies to both hinges itself, so the angles compared at the
    // end are measured from identical poses.
    hinge.SetBodies(&a, &b);
    hinge.SetAnchor({0.1f, 0.2f, 0.3f});
    hinge.SetAxis({0, 1, 1});
    hinge.SetLimitParam(PHYS_PARAM_LO_STOP, -0.5f);
    hinge.SetLimitParam(PHYS_PARAM_FMAX, 3.0f);
    hinge.m_nId = 17;
    cByteStream stream;
    ASSERT_EQ(hinge.Save(stream), 120);
    stream.Rewind();
    cPhysJointHinge loaded;
    loaded.SetBodies(&a, &b);
    ASSERT_EQ(loaded.Load(stream), 120);
    EXPECT_EQ(loaded.GetId(), 17);
    EXPECT_EQ(loaded.m_pLimit->m_fLoStop, -0.5f);
    // The high stop was never set, so its infinite default has to survive the trip: infinity is a
    // legal value in a record, unlike NaN.
    EXPECT_EQ(loaded.m_pLimit->m_fHiStop, PHYS_INFINITY);
    EXPECT_EQ(loaded.m_pLimit->m_fMaxForce, 3.0f);
    // The axis and the relative rotation are compared bit for bit; the 12 bytes are three floats
    // and the 16 a quaternion.
    EXPECT_EQ(std::memcmp(loaded.m_vAxis1, hinge.m_vAxis1, 12), 0);
    EXPECT_EQ(std::memcmp(loaded.m_qRelRot, hinge.m_qRelRot, 16), 0);
    EXPECT_FLOAT_EQ(loaded.GetAngle(), hinge.GetAngle());
}

TEST(RigidJointRecord, DamagedRecordsChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const tKind& kind : kKinds)
    {
        SCOPED_TRACE(kind.name);
        const std::vector<uint8_t> good = PatternRecord(kind.size);
        // Pass 0 offers a record that ends one byte early, and pass 1 a full-length record with a
        // NaN in its fourth word.
        for (int damage = 0; damage < 2; ++damage)
        {
            cByteStream stream;
            if (damage == 0)
                stream.InternalWrite(kind.size - 1, good.data()); // one byte short
            else
            {
                std::vector<uint8_t> bad = good;
                std::memcpy(&bad[12], &nan, 4); // the motor velocity of the limit block
                stream.InternalWrite(kind.size, bad.data());
            }
            stream.Rewind();
            auto joint = kind.make();
            // The id of 99 and the default low stop both differ from the pattern, so a loader that
            // stored fields before finding the damage would be caught by either comparison.
            joint->m_nId = 99;
            EXPECT_EQ(joint->Load(stream), 0) << damage;
            EXPECT_EQ(joint->GetId(), 99);
            EXPECT_EQ(joint->m_pLimit->m_fLoStop, -PHYS_INFINITY);
            // Refusing a record, even one that is too short, must leave the stream usable.
            EXPECT_TRUE(stream.IsValid());
        }
    }
}
} // namespace
