// Game records of the human legs: the strafe state before the part's own record, read back whole
// and checked; a damaged record fails the load and leaves the legs as they were.
#include "part_human_fixtures.h"

#include "quorblet/body_command.h"
#include "quorblet/byte_stream.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

namespace
{
using test::tHumanScene;

// Offsets of the legs' fields in their record.
constexpr size_t kLegsDirectionAt = 0, kLegsOffsetAt = 4, kLegsTimeAt = 8, kLegsStepAt = 12,
                 kLegsAlignAt = 16, kLegsPartRecordAt = 17;

// Records travel as strings, so a test can compare or alter their bytes and load them into a scene
// other than the one that saved them.
class HumanLegsGame : public ::testing::Test
{
protected:
    // Legs walking forward and left for 0.125 s, turned by 30, with the alignment as given.
    std::string SavedLegs(int align)
    {
        tHumanScene scene(m_def.get());
        cPartHumanLegs& legs = scene.Legs();
        scene.LegsMachine().m_state = "Walk";
        scene.LegsMachine().m_nCommand = BODYCMD_FORWARD | BODYCMD_STRAFELEFT;
        // Two frames of 0.0625 s leave direction -1, a transition time of 0.125 s and an offset of
        // -45 * 0.125 / 0.25 = -22.5.
        legs.Update(0.0625f);
        legs.Update(0.0625f);
        // The legs' angles are the owner's, so this replaces the yaw the strafe has given the
        // owner. The offset itself stays.
        legs.SetRotAngles({0, 30, 0});
        // Set after the updates, because with the alignment off they would leave the offset at 0.
        legs.SetAlignWithTorso(align);
        cByteStream stream(256, 0);
        EXPECT_EQ(legs.GameSave(stream), 1);
        return std::string(reinterpret_cast<const char*>(stream.GetBuf()), stream.GetSize());
    }
    static int Load(cModelPart& part, const std::string& bytes)
    {
        cByteStream stream(256, 0);
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
        stream.Rewind();
        return part.GameLoad(stream);
    }

    test::DefPtr m_def = test::NewHumanDef();
};

TEST_F(HumanLegsGame, TheStrafeStateComesBackWithThePart)
{
    // Saved with 0, since fresh legs have the alignment on and a load that skipped the field would
    // otherwise pass.
    const std::string bytes = SavedLegs(0);
    tHumanScene scene(m_def.get());
    cPartHumanLegs& legs = scene.Legs();
    ASSERT_EQ(Load(legs, bytes), 1);
    EXPECT_EQ(legs.GetStrafeDirection(), -1);
    EXPECT_FLOAT_EQ(legs.GetYawOffset(), -22.5f);
    EXPECT_FLOAT_EQ(legs.GetTransitionTime(), 0.125f);
    EXPECT_EQ(legs.GetAlignWithTorso(), 0);
    EXPECT_EQ(legs.GetTorso(), &scene.Torso());
    EXPECT_EQ(scene.entity.GetAngle(), tVect3(0, 30, 0)) << "the part's angles turn the owner";

    // What was loaded saves the same bytes again.
    cByteStream again(256, 0);
    ASSERT_EQ(legs.GameSave(again), 1);
    // Comparing the bytes also covers the step, which none of the checks above reads.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.GetBuf()), again.GetSize()), bytes);
}

TEST_F(HumanLegsGame, TheTorsoSavesOnlyThePartRecord)
{
    std::string bytes;
    {
        tHumanScene scene(m_def.get());
        scene.Torso().SetRotAngles({20, -40, 12});
        cByteStream stream(256, 0);
        ASSERT_EQ(scene.Torso().GameSave(stream), 1);
        bytes.assign(reinterpret_cast<const char*>(stream.GetBuf()), stream.GetSize());
    }
    tHumanScene scene(m_def.get());
    ASSERT_EQ(Load(scene.Torso(), bytes), 1);
    test::ExpectVectNear(scene.Torso().GetRotAngles(), {20, -40, 12});
    // Loading also turns the bones: the spine is the yaw bone and takes the -40 alone, without the
    // pitch or the roll.
    auto* yaw = static_cast<cBone*>(scene.instance.GetBoneSkel()->GetBone("Spine"));
    test::ExpectVectNear(yaw->GetRotRelAngles(), {0, -40, 0});
}

struct tDamagedLegs
{
    const char* what;
    std::function<void(std::string&)> damage;
};

// Copies bytes because a field may lie at an odd offset, as the part's record does at 17. T sets
// the number of bytes written, so a caller has to pass the field's exact type.
template <class T> void PutLegsRecordField(std::string& bytes, size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

TEST_F(HumanLegsGame, ADamagedRecordFailsTheLoadAndChangesNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The last two cases are found only after the legs' own fields have been read, so those must
    // not take effect until the part's record is accepted as well. Clip 7 is out of range because
    // the legs have a single clip.
    const tDamagedLegs cases[] = {
        {"direction 2", [](std::string& b) { PutLegsRecordField(b, kLegsDirectionAt, int32_t(2)); }},
        {"direction -2", [](std::string& b) { PutLegsRecordField(b, kLegsDirectionAt, int32_t(-2)); }},
        {"offset not a number", [=](std::string& b) { PutLegsRecordField(b, kLegsOffsetAt, nan); }},
        {"offset past a half turn", [](std::string& b) { PutLegsRecordField(b, kLegsOffsetAt, 180.5f); }},
        {"time infinite", [=](std::string& b) { PutLegsRecordField(b, kLegsTimeAt, inf); }},
        {"step not a number", [=](std::string& b) { PutLegsRecordField(b, kLegsStepAt, nan); }},
        {"align 2", [](std::string& b) { PutLegsRecordField(b, kLegsAlignAt, uint8_t(2)); }},
        {"cut in the legs' fields", [](std::string& b) { b.resize(kLegsAlignAt); }},
        {"cut in the part's record", [](std::string& b) { b.resize(kLegsPartRecordAt + 5); }},
        {"part's clip out of range",
         [](std::string& b) { PutLegsRecordField(b, kLegsPartRecordAt, int16_t(7)); }},
    };
    const std::string bytes = SavedLegs(0);
    for (const tDamagedLegs& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string damaged = bytes;
        c.damage(damaged);
        tHumanScene scene(m_def.get());
        cPartHumanLegs& legs = scene.Legs();
        scene.LegsMachine().m_state = "Walk";
        // These legs differ from the record in each field checked below. Backward with left gives
        // direction 1, an offset of 45 * 0.0625 / 0.25 = 11.25 and a time of 0.0625; the alignment
        // stays on and the yaw is set to 5. The record holds -1, -22.5, 0.125, 0 and 30.
        scene.LegsMachine().m_nCommand = BODYCMD_BACKWARD | BODYCMD_STRAFELEFT;
        legs.Update(0.0625f);
        legs.SetRotAngles({0, 5, 0});
        test::LogCapture log;
        EXPECT_EQ(Load(legs, damaged), 0);
        EXPECT_NE(log.Text().find("game record"), std::string::npos) << log.Text();
        EXPECT_EQ(legs.GetStrafeDirection(), 1);
        EXPECT_FLOAT_EQ(legs.GetYawOffset(), 11.25f);
        EXPECT_FLOAT_EQ(legs.GetTransitionTime(), 0.0625f);
        EXPECT_EQ(legs.GetAlignWithTorso(), 1);
        EXPECT_EQ(scene.entity.GetAngle(), tVect3(0, 5, 0));
    }
}
} // namespace
