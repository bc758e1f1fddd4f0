// The part record inside definition files: parts, clips and base-clip links written and read in
// both byte orders, and damaged part chunks refused with a message and nothing kept.
#include "model_def_bytes.h"
#include "model_part_fixtures.h"

#include "../../tools/test_character/character_model.h"

#include "quorblet/model_file.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
// One part chunk: class name, the three strings, then what the clips function writes.
std::function<void(cModelFileSave*)> OnePart(const char* className,
                                             const std::function<void(cModelFileSave*)>& clips)
{
    // Captures by value, because the returned function is called after OnePart has returned and
    // its parameters are gone.
    return [=](cModelFileSave* file)
    {
        file->Write(uint16_t(1));
        file->BeginChunk(MCT_PART);
        file->WriteString(className);
        file->WriteString("legs");
        file->WriteString("Pelvis");
        file->WriteString("");
        // The function writes the clip count itself, then the clips and whatever the part class
        // stores after them, so a case can damage the record from this point on.
        clips(file);
        file->EndChunk();
    };
}

// A bone clip record with no controls after its base index.
void WriteClip(cModelFileSave* file, uint16_t base, const char* name)
{
    // The index of the base clip comes before the clip record, and 0xFFFF stands for no base clip.
    // The clip object exists only to have its bytes written, so it is destroyed right after
    // saving.
    file->Write(base);
    cModelAnimBone* clip = test::NewClip(name, 1, 1);
    clip->Save(file);
    clip->Destroy();
}

// The parameter is the byte-order flag for SavedDefBytes, so the round trips run once for each
// order.
class PartRecord : public ::testing::TestWithParam<int>
{
};

// Only the torso gets clips and a machine class. The legs stay empty, so the test also shows that
// a part without clips and without a machine reads back that way, and that nothing leaks from one
// part into the next.
TEST_P(PartRecord, PartsClipsAndBaseLinksSurviveAWriteAndARead)
{
    test::DefPtr def = test::NewBodyDef();
    cModelPart& torso = *def->GetPart(1);
    torso.SetParam("bsm", "HeroTorso");
    torso.AddAnim(test::NewClip("idle", 2, 1));
    cModelAnimBone* aim = test::NewClip("aim", 1, 0);
    // In the file this link is an index into the clips of the part. Idle is clip 0 and is written
    // before aim, which the reader needs: it refuses an index that points to a clip it has not
    // read yet.
    aim->SetBaseAnim(torso.GetAnim(0));
    aim->SetSkelClassId(3);
    torso.AddAnim(aim);
    const std::string bytes = test::SavedDefBytes(*def, GetParam());

    int result = 0;
    test::DefPtr read = test::LoadDefBytes(bytes, result);
    ASSERT_EQ(result, MODEL_DEF_OK);
    ASSERT_EQ(read->GetPartCount(), 2);
    const cModelPart& legs = *read->GetPart(0);
    const cModelPart& readTorso = *read->GetPart(1);
    EXPECT_STREQ(legs.GetClassType(), "CountingPart");
    EXPECT_STREQ(legs.GetName(), "legs");
    EXPECT_STREQ(readTorso.GetBaseBoneName(), "Spine");
    EXPECT_STREQ(readTorso.GetBodyStateMachineClass(), "HeroTorso");
    EXPECT_EQ(legs.GetBodyStateMachineClass(), nullptr);
    EXPECT_EQ(legs.GetAnimCount(), 0);
    ASSERT_EQ(readTorso.GetAnimCount(), 2);
    EXPECT_STREQ(readTorso.GetAnim(1)->GetName(), "aim");
    // The link must lead to the clip that was read with this part, not just to one with the same
    // name.
    EXPECT_EQ(readTorso.GetAnim(1)->GetBaseAnim(), readTorso.GetAnim(0));
    EXPECT_EQ(readTorso.GetAnim(1)->GetSkelClassId(), 3);
    EXPECT_EQ(readTorso.GetAnim(0)->GetBaseAnim(), nullptr);
    EXPECT_EQ(readTorso.GetBoneCount(), 2) << "bones gathered after the read";
    EXPECT_EQ(readTorso.GetBone(0), read->GetBoneSkel()->GetBone(3));
    // The bones' rotations may come back with the sign of a zero changed: compare from the parts on.
    const auto parts = [](const std::string& file) { return file.substr(file.find("CountingPart")); };
    // Each file is cut at its own first "CountingPart", the class name of the legs, so the
    // comparison covers both parts completely.
    EXPECT_EQ(parts(test::SavedDefBytes(*read, GetParam())), parts(bytes));
}

TEST_P(PartRecord, TheCharactersHumanPartsKeepTheirLimitsAndBoneNames)
{
    // Uses the definition of the test character, so the classes that store more than a plain part
    // are covered with the values the character really has.
    const test::DefPtr built(testchar::BuildCharacterDef());
    int result = 0;
    const test::DefPtr read = test::LoadDefBytes(test::SavedDefBytes(*built, GetParam()), result);
    ASSERT_EQ(result, MODEL_DEF_OK);
    ASSERT_EQ(read->GetPartCount(), 2);
    // The classes are asserted before the casts below. A part that fell back to the plain class
    // would otherwise be read through the wrong type.
    ASSERT_TRUE(read->GetPart(0)->IsKindOf(MODEL_REPLICATOR(cPartHumanLegs)));
    ASSERT_TRUE(read->GetPart(1)->IsKindOf(MODEL_REPLICATOR(cPartHumanTorso)));
    const auto& legs = *static_cast<const cPartHumanLegs*>(read->GetPart(0));
    const auto& torso = *static_cast<const cPartHumanTorso*>(read->GetPart(1));
    // Exact comparison of floats is right here: the values are written and read back, not
    // computed.
    EXPECT_EQ(legs.GetLegsForceLimit(), 60.0f);
    EXPECT_EQ(legs.GetLegsFollowLimit(), 40.0f);
    EXPECT_EQ(legs.GetLegsFollowSpeed(), 120.0f);
    EXPECT_STREQ(torso.GetYawBoneName(), "Bip01_Spine");
    EXPECT_STREQ(torso.GetPitchBoneName(), "Bip01_Spine1");
    EXPECT_STREQ(torso.GetPitch2BoneName(), "Bip01_Neck");
    EXPECT_EQ(torso.GetPitchLimitMin(), -80.0f);
    EXPECT_EQ(torso.GetPitchLimitMax(), 75.0f);
    EXPECT_EQ(torso.GetAnimCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, PartRecord, ::testing::Values(0, 1));

// One damaged file: a label, a function that writes the body of the parts chunk from the part
// count on, and a piece of the message the load must log.
struct tDamagedParts
{
    const char* what;
    std::function<void(cModelFileSave*)> body;
    const char* logged;
};

TEST(PartRecordDamage, DamagedPartChunksFailTheLoadAndKeepNoPart)
{
    // Most cases damage the clips of a plain part, so this shortens them to the function that
    // writes the clip count and the clips.
    const auto clips = [](std::function<void(cModelFileSave*)> write) { return OnePart("ModelPart", write); };
    const tDamagedParts cases[] = {
        {"base clip not read yet",
         clips(
             [](cModelFileSave* f)
             {
                 // Clip 1 does exist further on in the record, but it has not been read when clip
                 // 0 names it. The message shows that the case fails for the order and not because
                 // the index is past the count.
                 f->Write(uint16_t(2));
                 WriteClip(f, 1, "aim");
                 WriteClip(f, 0xFFFF, "idle");
             }),
         "names base clip 1 not read yet"},
        {"base clip is the clip itself",
         clips(
             [](cModelFileSave* f)
             {
                 // The same rule at its edge: while clip 0 is read no clip is complete, so it
                 // cannot be its own base. Accepting it would make a chain of base clips that
                 // never ends.
                 f->Write(uint16_t(1));
                 WriteClip(f, 0, "idle");
             }),
         "names base clip 0 not read yet"},
        {"clip count past the chunk", clips([](cModelFileSave* f) { f->Write(uint16_t(9000)); }),
         "Damaged record of part 'legs'"},
        {"clip of an unknown class",
         clips(
             [](cModelFileSave* f)
             {
                 f->Write(uint16_t(1));
                 // No base clip, so the check of the index passes and the failure has to come from
                 // the class name.
                 f->Write(uint16_t(0xFFFF));
                 f->WriteString("NoClip");
             }),
         "replicator 'NoClip'not found"},
        {"clip cut short",
         clips(
             [](cModelFileSave* f)
             {
                 f->Write(uint16_t(1));
                 f->Write(uint16_t(0xFFFF));
                 f->WriteString("ModelAnimBone");
                 // The record ends after the name, so the fields that should follow are missing.
                 f->WriteString("idle");
             }),
         "Damaged clip record"},
        {"a class that is not a part", OnePart("Bone", [](cModelFileSave* f) { f->Write(uint16_t(0)); }),
         "is damaged"},
        {"strings cut short",
         [](cModelFileSave* f)
         {
             f->Write(uint16_t(1));
             f->BeginChunk(MCT_PART);
             f->WriteString("ModelPart");
             // A length byte that promises 40 characters with none behind it. The reader must stop
             // at the end of the chunk.
             f->Write(uint8_t(40));
             f->EndChunk();
         },
         "Damaged record of part"},
        {"not a part chunk",
         [](cModelFileSave* f)
         {
             f->Write(uint16_t(1));
             // The part count is right but the chunk has a different tag, so the load must check
             // the tag before it reads a part from it.
             f->BeginChunk(MCT_BYTES);
             f->EndChunk();
         },
         "part 0 is not a part chunk"},
        {"five parts", [](cModelFileSave* f) { f->Write(uint16_t(5)); }, "5 parts, at most 4"},
        {"legs limits cut short",
         OnePart("HumanLegs",
                 [](cModelFileSave* f)
                 {
                     // No clips, then two of the three limits the legs store.
                     f->Write(uint16_t(0));
                     f->Write(70.0f);
                     f->Write(45.0f);
                 }),
         "Damaged legs limits of part 'legs'"},
        {"legs limit not a number",
         OnePart("HumanLegs",
                 [](cModelFileSave* f)
                 {
                     f->Write(uint16_t(0));
                     f->Write(70.0f);
                     // All three limits are present here, so the length is right and only the
                     // value can be refused. A NaN let through would make later comparisons with
                     // the limit false.
                     f->Write(std::numeric_limits<float>::quiet_NaN());
                     f->Write(150.0f);
                 }),
         "Damaged legs limits of part 'legs'"},
        {"torso names cut short",
         OnePart("HumanTorso",
                 [](cModelFileSave* f)
                 {
                     // The first bone name is complete and the second is a length byte without its
                     // characters, so the check has to cover more than the first string.
                     f->Write(uint16_t(0));
                     f->WriteString("Spine");
                     f->Write(uint8_t(30));
                 }),
         "Damaged torso record of part 'legs'"},
        {"torso pitch limit infinite",
         OnePart("HumanTorso",
                 [](cModelFileSave* f)
                 {
                     // Three names and both pitch limits in full length. An empty name is allowed,
                     // so the infinite maximum is the only thing wrong.
                     f->Write(uint16_t(0));
                     for (const char* name : {"Spine", "", ""})
                         f->WriteString(name);
                     f->Write(-90.0f);
                     f->Write(std::numeric_limits<float>::infinity());
                 }),
         "Damaged torso record of part 'legs'"},
    };
    // The cases share one outcome: the result is MODEL_DEF_DAMAGED, and a part that was partly
    // read is not left in the definition. The logged text ties a case to its own check, so it
    // cannot pass because of some other failure.
    for (const tDamagedParts& c : cases)
    {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        int result = 0;
        test::DefPtr def = test::LoadDefBytes(test::PartsChunkBytes(c.body), result);
        EXPECT_EQ(result, MODEL_DEF_DAMAGED);
        EXPECT_EQ(def->GetPartCount(), 0);
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    }
}

// An unknown part class is tolerated, while an unknown clip class fails the load. A part lies in
// its own chunk, so the reader can take the common fields and skip the rest; a clip record has no
// chunk around it to show where it ends.
TEST(PartRecordDamage, AnUnknownPartClassLoadsAsAPlainPart)
{
    test::LogCapture log;
    int result = 0;
    test::DefPtr def =
        test::LoadDefBytes(test::PartsChunkBytes(OnePart("HumanTail",
                                                         [](cModelFileSave* f)
                                                         {
                                                             f->Write(uint16_t(1));
                                                             WriteClip(f, 0xFFFF, "idle");
                                                             // Left unread by the plain part. The load must still
                                                             // succeed, so these bytes may not be taken for
                                                             // damage.
                                                             f->Write(1.5f); // the unknown class's own fields
                                                         })),
                           result);
    ASSERT_EQ(result, MODEL_DEF_OK);
    ASSERT_EQ(def->GetPartCount(), 1);
    EXPECT_STREQ(def->GetPart(0)->GetClassType(), "ModelPart");
    EXPECT_STREQ(def->GetPart(0)->GetAnim(0)->GetName(), "idle");
    EXPECT_NE(log.Text().find("replicator 'HumanTail'not found"), std::string::npos);
}
} // namespace
