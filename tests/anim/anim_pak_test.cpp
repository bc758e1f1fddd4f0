// Animation packs: round trips of the character's pack in both byte orders, clips that share
// controls and blenders resolved in the pack, look-ups, and hand-made and damaged files that load
// as no pack.
#include "anim_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace
{
using test::Owned;

// One list of floats per clip, in part order and then clip order. Tests compare the lists with ==,
// so two packs match when their clips come in the same order and sample to exactly equal numbers.
struct tPakSamples
{
    std::vector<std::vector<float>> clips;
};

// Samples the clips one after another on a single bone. The cast is unchecked, so the class of
// each clip in the pack, blenders included, has to derive from cModelAnimBone.
tPakSamples Samples(cModelAnimPak& pack)
{
    tPakSamples samples;
    auto bone = test::Make<cBone>();
    for (int part = 0; part < pack.GetPartCount(); ++part)
        for (int i = 0; i < pack.GetAnimCount(part); ++i)
            samples.clips.push_back(
                test::ClipSamples(*static_cast<cModelAnimBone*>(pack.GetAnim(part, i)), *bone));
    return samples;
}

class AnimPak : public ::testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so a test may change this pack, as
    // the scaling one does, without touching the others.
    Owned<cModelAnimPak> m_pack = test::CharacterPak();
};

TEST_F(AnimPak, RoundTripsInBothByteOrdersWithTheSameKeyValues)
{
    // Taken before the first save, as the reference for both the source pack after saving and the
    // loaded packs.
    const tPakSamples before = Samples(*m_pack);
    const std::string little = test::SavedPak(*m_pack, 0);
    const std::string big = test::SavedPak(*m_pack, 1);
    // Shows that the byte order flag changes the file. Were it ignored, both loads below could
    // pass without a swap.
    EXPECT_NE(little, big);
    EXPECT_EQ(Samples(*m_pack).clips, before.clips); // the keys are back in the machine's order
    for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        auto loaded = test::Make<cModelAnimPak>();
        // Assertions guard the load and the counts because the lines after them index into the
        // loaded pack.
        ASSERT_EQ(test::LoadPak(*loaded, bigEndian ? big : little, bigEndian), ANIM_PAK_OK);
        EXPECT_EQ(loaded->GetCRC(), 1234u);
        EXPECT_STREQ(loaded->Get1stPersonFile(), "hero_fp");
        ASSERT_EQ(loaded->GetPartCount(), 3);
        for (int part = 0; part < 3; ++part)
        {
            ASSERT_EQ(loaded->GetAnimCount(part), m_pack->GetAnimCount(part));
            for (int i = 0; i < loaded->GetAnimCount(part); ++i)
            {
                EXPECT_STREQ(loaded->GetAnim(part, i)->GetName(), m_pack->GetAnim(part, i)->GetName());
                EXPECT_STREQ(loaded->GetAnim(part, i)->GetClassType(),
                             m_pack->GetAnim(part, i)->GetClassType());
                EXPECT_EQ(loaded->GetAnim(part, i)->GetLoopable(), m_pack->GetAnim(part, i)->GetLoopable());
            }
        }
        EXPECT_STREQ(loaded->GetAnim(0, 0)->GetCustomProp("step"), "left");
        // Compared without tolerance: reversing bytes on save and again on load loses nothing, so
        // the sampled floats must be equal.
        EXPECT_EQ(Samples(*loaded).clips, before.clips);
    }
}

// The indices follow the character pack's layout in part 0: the walk at 0, a clip based on it at
// 3, and at 4 a blender of clips 0 and 2. The checks compare addresses within the loaded pack, so
// controls copied with equal values would fail.
TEST_F(AnimPak, BaseClipsShareControlsAndBlendersFindTheirSubClipsInThePack)
{
    auto loaded = test::Make<cModelAnimPak>();
    ASSERT_EQ(test::LoadPak(*loaded, test::SavedPak(*m_pack, 0), 0), ANIM_PAK_OK);
    auto* walk = static_cast<cModelAnimBone*>(loaded->GetAnim(0, 0));
    auto* shared = static_cast<cModelAnimBone*>(loaded->GetAnim(0, 3));
    EXPECT_EQ(shared->GetBaseAnim(), walk);
    for (int i = 0; i < walk->GetControlCount(); ++i)
    {
        EXPECT_EQ(shared->GetControl(i), walk->GetControl(i));
        // The slot type tells borrowed controls from own ones: the same control is a base slot in
        // the borrowing clip and an own slot in the walk.
        EXPECT_EQ(shared->GetAnimSlotType(i), cModelAnimBone::SLOT_BASE);
        EXPECT_EQ(walk->GetAnimSlotType(i), cModelAnimBone::SLOT_OWN);
    }
    EXPECT_EQ(walk->GetBaseAnim(), nullptr);
    auto* blender = static_cast<cModelAnimBlender*>(loaded->GetAnim(0, 4));
    ASSERT_EQ(blender->GetSubAnimCount(), 2);
    // A sub clip resolves to the pack's own clip object, the same pointer GetAnim returns.
    EXPECT_EQ(blender->GetSubAnim(0), walk);
    EXPECT_EQ(blender->GetSubAnim(1), loaded->GetAnim(0, 2));
    EXPECT_FLOAT_EQ(blender->GetSubAnimWeight(1), 0.5f);
}

TEST_F(AnimPak, LooksClipsUpByNameIgnoringCaseAndRefusesAFifthPart)
{
    EXPECT_EQ(m_pack->GetAnimIndexByName(0, "WALK"), 0);
    EXPECT_EQ(m_pack->GetAnimIndexByName(0, "Hand_Blink"), 2);
    EXPECT_EQ(m_pack->GetAnimIndexByName(0, "run"), cModelAnimPak::NO_ANIM);
    // The pack has parts 0 to 2, so part 3 is a legal number that holds nothing. The look-up
    // answers NO_ANIM for it, as it does for an unknown name.
    EXPECT_EQ(m_pack->GetAnimIndexByName(3, "walk"), cModelAnimPak::NO_ANIM);
    // The search stays within the part given: the clip exists, but in part 0.
    EXPECT_EQ(m_pack->GetAnimIndex(1, m_pack->GetAnim(0, 0)), cModelAnimPak::NO_ANIM);
    auto clip = test::Make<cModelAnim>();
    // Parts 0 to 3 are the ones a pack can have, so index 4 is refused with 0 and the part count
    // stays as it was.
    EXPECT_EQ(m_pack->AddAnim(4, clip.get()), 0);
    EXPECT_EQ(m_pack->GetPartCount(), 3);
}

TEST_F(AnimPak, ScaleReachesEveryClipsVelocityAndPositionKeys)
{
    // Copied before scaling, since the clip's own velocity changes in place.
    const tVect3 before = m_pack->GetAnim(1, 0)->GetVelocity();
    m_pack->SetScale({2, 2, 2});
    EXPECT_FLOAT_EQ(m_pack->GetAnim(1, 0)->GetVelocity().z, 2 * before.z);
    auto* frames =
        static_cast<cAnimKeyFrame*>(static_cast<cModelAnimBone*>(m_pack->GetAnim(1, 0))->GetControl(0));
    // The first key's y was 1 before the scale of 2. The pack's scale thus changes the stored keys
    // themselves, not just the pose computed from them.
    EXPECT_FLOAT_EQ(frames->GetPosChannel()[0].y, 2.0f);
}

TEST(AnimPakFile, EmptyPartsAndForeignChunksLoad)
{
    test::LogCapture log;
    // The single zero byte is the part count, so the clip data ends there, while the four block
    // bytes are still loaded and counted as used.
    const std::string empty = test::HandPak("abcd", [](cModelFileSave* file) { file->Write(uint8_t{0}); });
    auto pack = test::Make<cModelAnimPak>();
    ASSERT_EQ(test::LoadPak(*pack, empty, 0), ANIM_PAK_OK);
    EXPECT_EQ(pack->GetPartCount(), 0);
    EXPECT_EQ(pack->GetBlock().GetUsedSize(), 4u);
    const std::string foreign = test::ModelFileBytes(
        [](cModelFileSave* file)
        {
            file->WriteHeader(MODEL_ANIM_PAK_SIGNATURE, MODEL_ANIM_PAK_VERSION, "hand", 0);
            file->WriteString("fp");
            file->BeginChunk(MCT_BYTES);
            file->Write(uint32_t{0});
            file->EndChunk();
            // An unknown chunk id between two known ones. Its four bytes of content have to be
            // stepped over for the clips chunk behind it to be found. The log shows the id in
            // hexadecimal without a prefix.
            file->BeginChunk(0x1234);
            file->Write(uint32_t{7});
            file->EndChunk();
            file->BeginChunk(MCT_CLIPS);
            file->Write(uint8_t{0});
            file->EndChunk();
            file->BeginChunk(MCT_END);
        });
    // The log message quotes the pack's name, so it is set before the load. The same pack object
    // is loaded a second time here.
    pack->SetName("hand.ap");
    ASSERT_EQ(test::LoadPak(*pack, foreign, 0), ANIM_PAK_OK);
    EXPECT_NE(log.Text().find("Invalid chunk in animation pak file hand.ap: 1234"), std::string::npos);
}

// The file is a well-formed header of another model file kind. It gets its own result code, apart
// from the one for packs that fail after their header.
TEST(AnimPakFile, AnotherSignatureIsABadHeader)
{
    const std::string skin = test::ModelFileBytes(
        [](cModelFileSave* file) { file->WriteHeader(MODEL_SKIN_SIGNATURE, MODEL_SKIN_VERSION, "skin", 0); });
    auto pack = test::Make<cModelAnimPak>();
    test::LogCapture log;
    EXPECT_EQ(test::LoadPak(*pack, skin, 0), ANIM_PAK_BAD_HEADER);
}

// One part of one clip without a base clip, its record up to its control count.
void OneClip(cModelFileSave* file, const char* className, uint16_t controls)
{
    // The part count takes one byte, the part's clip count two, and then comes the first clip's
    // base index, where 0xFFFF stands for none. What follows the control count depends on the clip
    // class, so the callers write it.
    file->Write(uint8_t{1});
    file->Write(uint16_t{1});
    file->Write(uint16_t{0xFFFF});
    test::WriteClipHead(file, className, controls);
}

// One clip of one control, a position channel over the block, written with the fields given.
void WriteChannelClip(cModelFileSave* file, const char* channelClass, uint16_t count, uint32_t keys,
                      uint32_t times)
{
    OneClip(file, "ModelAnimBone", 1);
    // Slot type 1 is a control of the clip's own, followed by its class name. The cases below also
    // use 2 for a slot borrowed from the base clip and 3 as an unknown type.
    file->Write(uint8_t{1});
    file->WriteString("AnimControlRepl");
    file->Write(uint16_t{ANIM_CHANNEL_POS});
    file->WriteString(channelClass);
    file->Write(count);
    // Both are byte offsets into the pack's block. The sound case has its keys at 0 and its times
    // at 24, right behind them.
    file->Write(keys);
    file->Write(times);
}

std::string Block(const std::vector<uint16_t>& tail)
{
    // Two keys of three 4-byte floats make 24 bytes, and zero bytes read as 0.0f. The 16-bit times
    // follow from offset 24 on.
    std::string block(24, '\0'); // two position keys at 0
    block.append(reinterpret_cast<const char*>(tail.data()), tail.size() * 2);
    return block;
}

// Each bad case departs from a loadable pack in one respect, and must end as an empty pack with
// the damage logged.
TEST(AnimPakFile, DamagedPacksLoadAsNoPack)
{
    // Two position keys take 24 bytes and two times 4. One time makes a block of 26 bytes, too
    // short for times ending at 28. Keys at offset 8 would end at 32 in a block of 28. A single
    // key at offset 2 fits, but 2 is no multiple of a float's 4 bytes.
    const char* positions = "AnimKeyTimeChannel<tSimplePosKey>";
    // The huge offset tests the range check's own arithmetic: 0xFFFFFFF0 + 24 wraps to 8 in 32
    // bits, which would look like a position inside the block.
    const struct Case
    {
        // Labels the failures and also picks out the one case expected to load, so its text has to
        // stay the same as in the comparison below.
        const char* what;
        std::string bytes;
    } cases[] = {
        {"keys in order", test::HandPak(Block({0, 100}), [&](cModelFileSave* f)
                                        { WriteChannelClip(f, positions, 2, 0, 24); })},
        {"times outside the block",
         test::HandPak(Block({0}), [&](cModelFileSave* f) { WriteChannelClip(f, positions, 2, 0, 24); })},
        {"keys outside the block",
         test::HandPak(Block({0, 1}), [&](cModelFileSave* f) { WriteChannelClip(f, positions, 2, 8, 24); })},
        {"misaligned keys", test::HandPak(Block({0, 1, 0, 0}), [&](cModelFileSave* f)
                                          { WriteChannelClip(f, positions, 1, 2, 24); })},
        {"times going back", test::HandPak(Block({100, 50}), [&](cModelFileSave* f)
                                           { WriteChannelClip(f, positions, 2, 0, 24); })},
        {"huge offset", test::HandPak(Block({0, 1}), [&](cModelFileSave* f)
                                      { WriteChannelClip(f, positions, 2, 0xFFFFFFF0u, 24); })},
        {"rotation keys in the position slot",
         test::HandPak(Block({0, 1}), [&](cModelFileSave* f)
                       { WriteChannelClip(f, "AnimKeyTimeChannel<tCosineRotKey>", 2, 0, 24); })},
        {"unknown channel class", test::HandPak(Block({0, 1}), [&](cModelFileSave* f)
                                                { WriteChannelClip(f, "NoChannel", 2, 0, 24); })},
        {"a clip class as channel", test::HandPak(Block({0, 1}), [&](cModelFileSave* f)
                                                  { WriteChannelClip(f, "ModelAnim", 2, 0, 24); })},
        {"unknown control class", test::HandPak("",
                                                [](cModelFileSave* f)
                                                {
                                                    // The slot is a valid own one, so the reader gets as
                                                    // far as the control's class name and fails on that.
                                                    OneClip(f, "ModelAnimBone", 1);
                                                    f->Write(uint8_t{1});
                                                    f->WriteString("NoControl");
                                                })},
        {"borrowed slot without a base clip", test::HandPak("",
                                                            [](cModelFileSave* f)
                                                            {
                                                                // OneClip writes no base index, so there is no clip
                                                                // to borrow the control from.
                                                                OneClip(f, "ModelAnimBone", 1);
                                                                f->Write(uint8_t{2});
                                                            })},
        {"unknown slot type", test::HandPak("",
                                            [](cModelFileSave* f)
                                            {
                                                OneClip(f, "ModelAnimBone", 1);
                                                f->Write(uint8_t{3});
                                            })},
        {"base clip not read yet", test::HandPak("",
                                                 [](cModelFileSave* f)
                                                 {
                                                     // One part with two clips, where the first names
                                                     // clip 1 as its base. Clips are read in order, so
                                                     // clip 1 does not exist yet at that point.
                                                     f->Write(uint8_t{1});
                                                     f->Write(uint16_t{2});
                                                     f->Write(uint16_t{1});
                                                     test::WriteClipHead(f, "ModelAnimBone", 0);
                                                 })},
        {"unknown clip class", test::HandPak("", [](cModelFileSave* f) { OneClip(f, "NoClip", 0); })},
        {"five parts", test::HandPak("", [](cModelFileSave* f) { f->Write(uint8_t{5}); })},
        {"blender of a missing clip", test::HandPak("",
                                                    [](cModelFileSave* f)
                                                    {
                                                        OneClip(f, "ModelAnimBlender", 0);
                                                        // The blender's sub clip list follows its control
                                                        // count. The pack holds a single clip, so index 7
                                                        // finds none.
                                                        f->Write(uint16_t{1});
                                                        f->Write(uint16_t{0});
                                                        f->Write(uint16_t{7});
                                                        f->Write(1.0f);
                                                    })},
        {"light stream 11", test::HandPak("",
                                          [](cModelFileSave* f)
                                          {
                                              OneClip(f, "ModelAnimBone", 1);
                                              f->Write(uint8_t{1});
                                              f->WriteString("AnimLight");
                                              f->Write(uint16_t{1});
                                              f->Write(uint8_t{11});
                                              f->Write(uint16_t{0});
                                              f->Write(uint32_t{0});
                                          })},
    };
    for (const Case& c : cases)
    {
        test::LogCapture log;
        // A new pack for each case, so the empty state checked below can't be left over from an
        // earlier load.
        auto pack = test::Make<cModelAnimPak>();
        const int result = test::LoadPak(*pack, c.bytes, 0);
        // If this case failed too, the hand-written layout itself would be wrong and the failures
        // of the others would prove nothing.
        if (std::strcmp(c.what, "keys in order") == 0)
        {
            EXPECT_EQ(result, ANIM_PAK_OK); // the well-formed neighbour of the cases below
            continue;
        }
        EXPECT_EQ(result, ANIM_PAK_DAMAGED) << c.what;
        EXPECT_EQ(pack->GetPartCount(), 0) << c.what;
        // A capacity of 0, not just a used size of 0: the block's memory is given back as well.
        EXPECT_EQ(pack->GetBlock().GetCapacity(), 0u) << c.what;
        EXPECT_NE(log.Text().find("is damaged and was not loaded"), std::string::npos) << c.what;
    }
}

// Both the clip's class and the bone index are taken on trust; callers cast the result on to the
// control class they know to be in that slot.
cAnimControl* Control(cModelAnimPak& pack, int part, int clip, int bone)
{
    return static_cast<cModelAnimBone*>(pack.GetAnim(part, clip))->GetControl(bone);
}

// One key value that is no finite number fails the whole pack, in either byte order, with the
// clip, the channel and the bone named.
TEST(AnimPakFile, KeyValuesThatAreNoFiniteNumbersFailThePack)
{
    const struct tPoke
    {
        // The start of the expected log line. It has to agree with the pack, clip and bone indices
        // that the poke beside it uses.
        const char* logged;
        // Changes one float in a built pack. The four cases cover the four ways controls hold
        // their keys here: replacement channels, key frames, light streams and limb channels.
        std::function<void(cModelAnimPak&)> poke;
    } cases[] = {
        {"Clip \"walk\": the position channel of bone 0",
         [](cModelAnimPak& pack)
         {
             auto* control = static_cast<cAnimControlRepl*>(Control(pack, 0, 0, 0));
             static_cast<cAnimKeyChannel<tSimplePosKey>*>(control->GetChannel(0))->GetKeys()[3].position.x =
                 NAN;
         }},
        {"Clip \"arm_swing\": the scale channel of bone 1", [](cModelAnimPak& pack)
         { static_cast<cAnimKeyFrame*>(Control(pack, 1, 1, 1))->GetScaleChannel()[2].y = INFINITY; }},
        {"Clip \"flicker\": the intensity channel of bone 0",
         [](cModelAnimPak& pack)
         {
             // Light keys come back as an untyped pointer, and the intensity stream is read as
             // plain floats, so index 1 is its second key.
             static_cast<float*>(
                 static_cast<cAnimLight*>(Control(pack, 2, 0, 0))->GetKeys(cAnimLight::STREAM_INTENSITY))[1] =
                 NAN;
         }},
        {"Clip \"flicker\": the position channel of bone 1",
         [](cModelAnimPak& pack)
         {
             auto* limb = static_cast<cAnimControlLimb*>(Control(pack, 2, 0, 1));
             // The tension is no coordinate, yet it belongs to the position key, so the check has
             // to cover the whole key and the log names the position channel.
             static_cast<cAnimKeyChannel<tHermitePosKey>*>(limb->GetChannel(0))->GetKeys()[0].tension =
                 -INFINITY;
         }},
    };
    for (const tPoke& c : cases)
        for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
        {
            SCOPED_TRACE(std::string(c.logged) + (bigEndian ? ", big-endian" : ""));
            // Built anew for each run, because the poke spoils the pack.
            Owned<cModelAnimPak> pack = test::CharacterPak();
            c.poke(*pack);
            // Saving accepts the bad value and the load has to find it. The log is captured after
            // this line, so the messages checked come from the load alone.
            const std::string bytes = test::SavedPak(*pack, bigEndian);
            test::LogCapture log;
            auto loaded = test::Make<cModelAnimPak>();
            EXPECT_EQ(test::LoadPak(*loaded, bytes, bigEndian), ANIM_PAK_DAMAGED);
            EXPECT_EQ(loaded->GetPartCount(), 0);
            EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
            EXPECT_NE(log.Text().find("holds a key value that is no finite number"), std::string::npos);
        }
}

TEST_F(AnimPak, EveryCutOfTheFileLoadsAsNoPack)
{
    const std::string bytes = test::SavedPak(*m_pack, 0);
    test::LogCapture log;
    // Steps grow with the length: 1 to 8 one by one, then 10, 12, 14, 16, 19 and so on. Short cuts
    // through the header are tried densely, while a large file needs few loads. The full length is
    // left out, since it would load.
    for (size_t length = 1; length < bytes.size(); length += 1 + length / 8)
    {
        auto pack = test::Make<cModelAnimPak>();
        const int result = test::LoadPak(*pack, bytes.substr(0, length), 0);
        // Any failure code will do, because a cut may fall within the header or behind it.
        EXPECT_NE(result, ANIM_PAK_OK) << length;
        EXPECT_EQ(pack->GetPartCount(), 0) << length;
    }
    // The log gathers the messages of all the cuts, so this asks that at least one of them was
    // reported as a file that ended early.
    EXPECT_NE(log.Text().find("Unexpected end of file in animation pak"), std::string::npos);
}
} // namespace
