// Model definitions: the file in both byte orders, damaged files, custom properties, packs,
// skeleton merging and scaling, precache passes and the order of teardown.
#include "model_def_fixtures.h"

#include "quorblet/anim_control_repl.h"
#include "quorblet/anim_key_frame.h"
#include "quorblet/anim_pak.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/model_part.h"

#include "support/vfs_fixture.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace
{
using test::CharacterFileBytes;
using test::LoadDefBytes;
using test::ModelDefPtr;

// The chunk ids of a definition file's top level (order byte first).
std::vector<uint16_t> DefChunkIds(const std::string& bytes)
{
    // The stream takes the same layout that DefFileBytes and SavedBytes return: one order byte, 0
    // or 1, and then the file itself.
    const test::cFuzzModelStream input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    cModelFileLoad* file = input.Stream();
    uint32_t crc = 0, reserved = 0;
    uint16_t classId = 0;
    std::vector<uint16_t> ids;
    // The conditions short-circuit, so each field is read only after the one before it. If the
    // header, the reserved word or the class id can't be read, the list comes back empty.
    if (file->CheckHeader(MODEL_DEF_SIGNATURE, MODEL_DEF_VERSION, "", "model", crc) == MODEL_HEADER_OK &&
        file->Read(&reserved, 1) == 1 && file->Read(&classId, 1) == 1)
        do
        {
            // The closing id is pushed before it is tested, so a caller sees whether the list
            // ended at MCT_END or broke off at MCT_INVALID. No body is read here; EndChunk skips
            // it.
            ids.push_back(file->BeginChunk());
            file->EndChunk();
        } while (ids.back() != MCT_END && ids.back() != MCT_INVALID);
    // The byte order is a static setting shared by all streams, so it goes back to little-endian
    // for whatever runs next.
    cModelFileSave::SetBigEndian(0);
    return ids;
}

// The bytes of a definition file whose chunk list the function writes (order byte first).
std::string DefFileBytes(int bigEndian, const std::function<void(cModelFileSave*)>& chunks)
{
    test::TempDir dir;
    // The order has to be set before the first value is written, because the header follows it
    // too.
    cModelFileSave::SetBigEndian(bigEndian);
    cModelFileSave* file = cModelFileSaveStd::Create(dir.File("made.model").c_str());
    file->WriteHeader(MODEL_DEF_SIGNATURE, MODEL_DEF_VERSION, "made", 1);
    // The reserved word and the skeleton class id stand between the header and the first chunk.
    // DefChunkIds reads the same two fields.
    file->Write(uint32_t(0));
    file->Write(uint16_t(0));
    chunks(file);
    // The writer must be done with the file before its bytes are read back below.
    file->Destroy();
    cModelFileSave::SetBigEndian(0);
    // The order byte is not part of the file on disk. It is put in front so that the loader of the
    // bytes knows which order to use.
    return std::string(1, static_cast<char>(bigEndian)) + test::ReadWholeFile(dir.File("made.model"));
}

// The definition's file in the byte order (order byte first).
std::string SavedBytes(cModelDef& def, int bigEndian)
{
    test::TempDir dir;
    cModelFileSave::SetBigEndian(bigEndian);
    // A failed save is reported here but does not stop the helper, which still resets the order
    // and returns what was written.
    EXPECT_TRUE(def.Save(dir.File("saved.model").c_str(), "hero.model", testchar::MODEL_CRC));
    cModelFileSave::SetBigEndian(0);
    return std::string(1, char(bigEndian)) + test::ReadWholeFile(dir.File("saved.model"));
}

// Walks the linked list from its head, so the result shows the order of the properties as well as
// their names. A property without a value is listed too.
std::vector<std::string> CustomPropNames(const cModelDef& def)
{
    std::vector<std::string> names;
    for (const cModelCustomProp* prop = def.GetCustomProps(); prop; prop = prop->next)
        names.push_back(prop->name);
    return names;
}

// The state a refused load has to leave: no skeleton, properties or mesh class, no bytes used in
// the key block, and a transform that equals the identity bit for bit.
void ExpectEmpty(const cModelDef& def)
{
    EXPECT_EQ(def.GetBoneSkel(), nullptr);
    EXPECT_EQ(def.GetCustomProps(), nullptr);
    EXPECT_EQ(def.GetMeshClass(), nullptr);
    EXPECT_EQ(def.GetByteBlock().GetUsedSize(), 0u);
    EXPECT_EQ(std::memcmp(&def.GetMatTransform(), &i4x4, sizeof(m4x4)), 0);
}

// The parameter is the order byte: 0 for little-endian, 1 for big-endian.
class ModelDefOrder : public ::testing::TestWithParam<int>
{
};

TEST_P(ModelDefOrder, TheCharactersDefinitionReadsBackWithPropertiesReversed)
{
    const int bigEndian = GetParam();
    const ModelDefPtr built(testchar::BuildCharacterDef());
    const std::string bytes = CharacterFileBytes(testchar::MODEL_FILE, bigEndian);
    int result = 0;
    const ModelDefPtr def = LoadDefBytes(bytes, result);
    // The checks below dereference parts of the loaded definition, so a failed load has to end the
    // test here.
    ASSERT_EQ(result, MODEL_DEF_OK);

    EXPECT_EQ(def->GetCRC(), testchar::MODEL_CRC);
    EXPECT_EQ(def->GetSkelClassId(), 7);
    EXPECT_STREQ(def->GetMeshClass(), "ModelMeshHero");
    ASSERT_NE(def->GetBoneSkel(), nullptr);
    // Equal counts are asserted first because the loop uses one index for both skeletons.
    ASSERT_EQ(def->GetBoneSkel()->GetBoneCount(), built->GetBoneSkel()->GetBoneCount());
    for (unsigned i = 0; i < built->GetBoneSkel()->GetBoneCount(); ++i)
        EXPECT_STREQ(def->GetBoneSkel()->GetBone(int(i))->GetName(),
                     built->GetBoneSkel()->GetBone(int(i))->GetName());
    EXPECT_EQ(std::memcmp(&def->GetMatTransform(), &built->GetMatTransform(), sizeof(m4x4)), 0);
    // The keys come back in the machine's order whatever order the file was written in.
    const cByteBlock& block = def->GetByteBlock();
    // The sizes must match before memcmp, which reads that many bytes from both blocks.
    ASSERT_EQ(block.GetUsedSize(), built->GetByteBlock().GetUsedSize());
    EXPECT_EQ(std::memcmp(block.GetData(), built->GetByteBlock().GetData(), block.GetUsedSize()), 0);

    // Reading turns the list around, so the same three names are expected in opposite orders in
    // the built and the loaded definition.
    EXPECT_EQ(CustomPropNames(*built), (std::vector<std::string>{"voice", "team", "height"}));
    EXPECT_EQ(CustomPropNames(*def), (std::vector<std::string>{"height", "team", "voice"}));
    EXPECT_STREQ(def->GetCustomProp("team"), "blue");
    // The voice property is in the list above, yet looking it up gives null, just like a name that
    // is not there.
    EXPECT_EQ(def->GetCustomProp("voice"), nullptr);
    EXPECT_EQ(def->GetCustomProp("missing"), nullptr);

    // Each read and write reverses the properties again: every second generation is the same.
    const std::string once = SavedBytes(*def, bigEndian);
    // Traced by names: def holds height, team, voice; again holds voice, team, height; third is
    // back to height, team, voice. That is why the first two files differ and the file saved from
    // third equals the first.
    const ModelDefPtr again = LoadDefBytes(once, result);
    ASSERT_EQ(result, MODEL_DEF_OK);
    const std::string twice = SavedBytes(*again, bigEndian);
    const ModelDefPtr third = LoadDefBytes(twice, result);
    EXPECT_NE(twice, once);
    EXPECT_EQ(SavedBytes(*third, bigEndian), once);
}

TEST_P(ModelDefOrder, TheTransformChunkIsWrittenOnlyForATransformOtherThanTheIdentity)
{
    ModelDefPtr def(cModelDef::Create());
    // Saves the definition as it is at the moment of the call and lists the chunks of that file,
    // so the same lambda serves before and after the transform changes.
    const auto idsWritten = [&] { return DefChunkIds(SavedBytes(*def, GetParam())); };
    // An empty definition still writes its (empty) key block.
    EXPECT_EQ(idsWritten(), (std::vector<uint16_t>{MCT_BYTES, MCT_END}));
    m4x4 transform = i4x4;
    // This is the next float above 1, the smallest possible change to that element. A comparison
    // with a tolerance would take the matrix for the identity and leave the chunk out.
    transform[2][2] = std::nextafter(1.0f, 2.0f);
    def->SetMatTransform(transform);
    EXPECT_EQ(idsWritten(), (std::vector<uint16_t>{MCT_BYTES, MCT_MATRIX, MCT_END}));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ModelDefOrder, ::testing::Values(0, 1));

TEST(ModelDefFile, EveryCutOfTheFileIsRefusedAndLeavesNothingLoaded)
{
    // Both orders are cut, since multi-byte fields broken in the middle are read through different
    // paths.
    for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
    {
        const std::string bytes = CharacterFileBytes(testchar::MODEL_FILE, bigEndian);
        // The cut starts at 1 because the order byte must be there; size 1 therefore stands for an
        // empty file. The last cut lacks only the final byte.
        for (size_t size = 1; size < bytes.size(); ++size)
        {
            SCOPED_TRACE(size);
            test::LogCapture log;
            int result = 0;
            const ModelDefPtr def = LoadDefBytes(bytes.substr(0, size), result);
            // A cut inside the header may give MODEL_DEF_BAD_HEADER itself, while a later cut may
            // give a lower code, so both are accepted.
            EXPECT_LE(result, MODEL_DEF_BAD_HEADER);
            ExpectEmpty(*def);
        }
    }
}

// One damaged file: a name for the trace, the function that writes its chunk list, and a piece of
// text the log must contain after the load.
struct tDamagedDef
{
    const char* what;
    std::function<void(cModelFileSave*)> chunks;
    const char* logged;
};

TEST(ModelDefFile, DamagedAndUnheldChunksFailTheLoadWithAMessage)
{
    // Wraps a body in a properly framed chunk followed by the end chunk, so the framing is right
    // and only the content is at fault.
    const auto chunk = [](uint16_t id, const std::function<void(cModelFileSave*)>& body)
    {
        // The id and the body are captured by value because the returned function runs long after
        // this call has ended.
        return [id, body](cModelFileSave* file)
        {
            file->BeginChunk(id);
            body(file);
            file->EndChunk();
            // The end chunk has no body and is never closed, so its length stays zero.
            file->BeginChunk(MCT_END);
        };
    };
    // The bodies state more than they hold or name something the loader refuses. For example, 900
    // properties are announced in a chunk of two bytes, and 1000 key bytes in a chunk of four. The
    // last case is written without the helper because its fault is the missing end chunk.
    const tDamagedDef cases[] = {
        {"five parts", chunk(MCT_PARTS, [](cModelFileSave* f) { f->Write(uint16_t(5)); }),
         "5 parts, at most 4"},
        {"ragdoll", chunk(MCT_DYNA_SKELETON, [](cModelFileSave* f) { f->WriteString("DynaSkeleton"); }),
         "chunk efe2 (ragdoll skeleton)"},
        {"property count past the chunk",
         chunk(MCT_CUSTOM_PROPS, [](cModelFileSave* f) { f->Write(uint16_t(900)); }),
         "900 custom properties"},
        {"property cut short",
         chunk(MCT_CUSTOM_PROPS,
               [](cModelFileSave* f)
               {
                   f->Write(uint16_t(1));
                   // The string claims 40 characters, but one byte follows before the chunk ends.
                   f->Write(uint8_t(40));
                   f->Write(uint8_t('a'));
               }),
         "is damaged"},
        {"unknown skeleton class",
         chunk(MCT_SKELETON, [](cModelFileSave* f) { f->WriteString("NoSkeleton"); }),
         "replicator 'NoSkeleton'not found"},
        {"skeleton of too many bones",
         chunk(MCT_SKELETON,
               [](cModelFileSave* f)
               {
                   // The class name is one the loader knows, so reading gets as far as the bone
                   // count.
                   f->WriteString("BoneSkeleton");
                   // No bone follows; the count alone has to be refused.
                   f->Write(uint16_t(65));
               }),
         "Too many bones"},
        {"key block past the chunk", chunk(MCT_BYTES, [](cModelFileSave* f) { f->Write(uint32_t(1000)); }),
         "is damaged"},
        {"transform cut short", chunk(MCT_MATRIX, [](cModelFileSave* f) { f->Write(1.0f); }), "is damaged"},
        {"no end chunk",
         [](cModelFileSave* f) { f->BeginChunk(MCT_BYTES), f->Write(uint32_t(0)), f->EndChunk(); },
         "Unexpected end of file in model"},
    };
    for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
        for (const tDamagedDef& damaged : cases)
        {
            SCOPED_TRACE(damaged.what);
            test::LogCapture log;
            int result = 0;
            const ModelDefPtr def = LoadDefBytes(DefFileBytes(bigEndian, damaged.chunks), result);
            // The header written by DefFileBytes is good, so the code must be strictly below
            // MODEL_DEF_BAD_HEADER. In the cut test above, equality was allowed.
            EXPECT_LT(result, MODEL_DEF_BAD_HEADER);
            EXPECT_NE(log.Text().find(damaged.logged), std::string::npos) << log.Text();
            ExpectEmpty(*def);
        }
}

// A key value that is no finite number in a clip of a part fails the definition, the clip and
// its channel named.
TEST(ModelDefFile, AClipKeyThatIsNoFiniteNumberFailsTheLoad)
{
    for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
    {
        SCOPED_TRACE(bigEndian);
        const ModelDefPtr built(testchar::BuildCharacterDef());
        // The clip is changed in a freshly built definition on each pass, so the second byte order
        // doesn't start from the damage done in the first.
        auto* idle = static_cast<cModelAnimBone*>(built->GetPart(0)->GetAnim(0));
        idle->Create(1);
        // The canvas is set before the control creates its keys and cleared straight after. It is
        // static state, so leaving it set would keep it tied to this definition.
        cModelAnim::SetAnimCanvas(built.get(), &built->GetByteBlock());
        auto* control = static_cast<cAnimKeyFrame*>(cAnimKeyFrame::CreateModel());
        ASSERT_EQ(control->Create(ANIM_CHANNEL_POS, 2), 1);
        cModelAnim::ClearAnimCanvas();
        control->GetPosChannel()[0] = {0, 1, 0};
        // Only the y value of the second key is bad. A check that stopped at the first key or at
        // the x component would let it pass.
        control->GetPosChannel()[1] = {0, NAN, 0};
        // The control gets its clip as parent and is then put in slot 0, the bone number that the
        // message names.
        control->SetParent(idle);
        idle->SetControl(0, control);
        const std::string bytes = SavedBytes(*built, bigEndian);
        test::LogCapture log;
        int result = 0;
        const ModelDefPtr def = LoadDefBytes(bytes, result);
        EXPECT_LT(result, MODEL_DEF_BAD_HEADER);
        // The clip's name is taken from the built definition, since the refused one has nothing
        // left to ask.
        const std::string logged =
            std::string("Clip \"") + idle->GetName() +
            "\": the position channel of bone 0 holds a key value that is no finite number";
        EXPECT_NE(log.Text().find(logged), std::string::npos) << log.Text();
        ExpectEmpty(*def);
    }
}

TEST(ModelDefFile, AnUnknownChunkIsLoggedAndSkipped)
{
    const std::string bytes = DefFileBytes(0,
                                           [](cModelFileSave* f)
                                           {
                                               // The body of the unknown chunk has four bytes. They
                                               // must be skipped by the stored length, or the mesh
                                               // class chunk behind them would not be found.
                                               f->BeginChunk(0x1234);
                                               f->Write(uint32_t(7));
                                               f->EndChunk();
                                               f->BeginChunk(MCT_MESH_CLASS);
                                               f->WriteString("ModelMesh");
                                               f->EndChunk();
                                               f->BeginChunk(MCT_END);
                                           });
    test::LogCapture log;
    int result = 0;
    const ModelDefPtr def = LoadDefBytes(bytes, result);
    EXPECT_EQ(result, MODEL_DEF_OK);
    EXPECT_NE(log.Text().find("Invalid chunk 1234 in model file /hero.model"), std::string::npos);
    // The plain class name ModelMesh gives null, while the character's ModelMeshHero is handed
    // back by name. MODEL_DEF_OK above shows that the load did reach the end.
    EXPECT_EQ(def->GetMeshClass(), nullptr);
}

class ModelDefPrecache : public test::VfsTest
{
};

TEST_F(ModelDefPrecache, AMissingFileIsAWarningAndAnAsyncLoaderTakesThePath)
{
    // The order is set explicitly so that the files written next don't depend on a setting left by
    // another test.
    cModelFileSave::SetBigEndian(0);
    ASSERT_TRUE(testchar::WriteCharacterModel(dir.Path()));
    Mount(dir.Path());
    {
        ModelDefPtr def(cModelDef::Create());
        ASSERT_EQ(def->Precache(testchar::MODEL_FILE), 1);
        EXPECT_NE(def->GetBoneSkel(), nullptr);
    }
    {
        test::LogCapture log;
        ModelDefPtr def(cModelDef::Create());
        EXPECT_EQ(def->Precache("nobody.model"), 0);
        EXPECT_NE(log.Text().find("WARNING: Model nobody.model not found!"), std::string::npos);
    }
    // The loader is a lambda without captures, so it can reach only static variables and what
    // comes through its data pointer. The test uses both ways.
    static std::string handed;
    static cModelDef* handedDef;
    int user = 0;
    cModelDef::SetAsyncLoader(
        [](cModelDef* def, const char* path, void* data)
        {
            handed = path;
            handedDef = def;
            ++*static_cast<int*>(data);
        },
        &user);
    ModelDefPtr def(cModelDef::Create());
    // No file of this name was written, yet the result is 1: with a loader set, Precache hands the
    // path on and reports success without loading anything itself.
    EXPECT_EQ(def->Precache("later.model"), 1);
    // The loader is static and holds the address of a local variable, so it is removed before the
    // test returns.
    cModelDef::SetAsyncLoader(nullptr, nullptr);
    EXPECT_EQ(user, 1);
    EXPECT_EQ(handed, "later.model");
    EXPECT_EQ(handedDef, def.get());
    // The loader above only records the call, so the definition is still without a skeleton.
    EXPECT_EQ(def->GetBoneSkel(), nullptr);
}

TEST(ModelDefData, CustomPropertiesPacksAndPartsKeepTheirLimits)
{
    ModelDefPtr def(cModelDef::Create());
    // Setting a name again replaces its value instead of adding a second entry. An empty value
    // keeps the entry in the list, but the look-up then gives null.
    def->SetCustomProp("a", "1");
    def->SetCustomProp("a", "2");
    def->SetCustomProp("a", "");
    EXPECT_EQ(CustomPropNames(*def), std::vector<std::string>{"a"});
    EXPECT_EQ(def->GetCustomProp("a"), nullptr);

    test::LogCapture log;
    // The loop runs one past the limit: packs 0 to 11 are taken and the thirteenth is refused.
    for (int i = 0; i <= MODEL_DEF_MAX_ANIM_PAKS; ++i)
    {
        auto* pack = static_cast<cModelAnimPak*>(cModelAnimPak::CreateModel());
        pack->SetName(("/Anims/Pack" + std::to_string(i) + ".anm").c_str());
        // A refused pack still belongs to the caller, who has to destroy it. An accepted one is
        // left to the definition.
        if (!def->AddAnimPak(pack)) pack->Destroy();
    }
    EXPECT_EQ(def->GetAnimPakCount(), MODEL_DEF_MAX_ANIM_PAKS);
    // The name was set as /Anims/Pack2.anm, so the look-up has to ignore case and treat a
    // backslash like a slash.
    cModelAnimPak* third = def->GetAnimPak("\\ANIMS\\pack2.anm");
    ASSERT_NE(third, nullptr);
    def->RemoveAnimPak(third);
    EXPECT_EQ(def->GetAnimPak("/anims/pack2.anm"), nullptr);
    // Pack 11 was the last one accepted. It must still be found after a pack in the middle of the
    // list has gone.
    EXPECT_NE(def->GetAnimPak("/anims/pack11.anm"), nullptr);

    // The same pattern for parts: four are taken, and the fifth is refused and destroyed here.
    for (int i = 0; i <= MODEL_DEF_MAX_PARTS; ++i)
    {
        auto* part = static_cast<cModelPart*>(cModelPart::CreateModel());
        if (!def->AddPart(part)) part->Destroy();
    }
    EXPECT_EQ(def->GetPartCount(), MODEL_DEF_MAX_PARTS);
    EXPECT_NE(log.Text().find("more than 12 animation paks"), std::string::npos);
    EXPECT_NE(log.Text().find("more than 4 parts"), std::string::npos);
}

TEST(ModelDefData, AddSkeletonMergesMissingBonesUnderTheirParents)
{
    ModelDefPtr def(cModelDef::Create());
    def->SetBoneSkel(testchar::BuildCharacterSkeleton());
    const unsigned before = def->GetBoneSkel()->GetBoneCount();
    cBoneSkeleton* extra = static_cast<cBoneSkeleton*>(cBoneSkeleton::CreateModel());
    // The first two names are already in the character's skeleton, and the last two are new to it.
    for (const char* name : {"Bip01", "Bip01_Head", "Hat", "Feather"})
    {
        auto* bone = static_cast<cBoneStatic*>(cBone::CreateModel());
        extra->AddBone(bone);
        bone->SetName(name);
    }
    // Links the four bones into one chain: Bip01, Bip01_Head, Hat, Feather.
    extra->GetBone(0)->AddChild(extra->GetBone(1));
    extra->GetBone(1)->AddChild(extra->GetBone(2));
    extra->GetBone(2)->AddChild(extra->GetBone(3));
    def->AddSkeleton(extra);
    // The extra skeleton stays the caller's and is destroyed before the checks, so the merged
    // bones must not depend on it.
    extra->Destroy();

    cBoneSkeleton* skeleton = def->GetBoneSkel();
    ASSERT_EQ(skeleton->GetBoneCount(), before + 2);
    // Hat must hang on the target's own Bip01_Head, not on the bone of that name in the extra
    // skeleton. Feather's parent is itself a merged bone, so the link has to work for new bones
    // too.
    EXPECT_EQ(skeleton->GetBone("Hat")->GetParent(), skeleton->GetBone("Bip01_Head"));
    EXPECT_EQ(skeleton->GetBone("Feather")->GetParent(), skeleton->GetBone("Hat"));
}

TEST(ModelDefData, SetScaleScalesBonePositionsAndRenewsTheBindPose)
{
    ModelDefPtr def(cModelDef::Create());
    def->SetBoneSkel(testchar::BuildCharacterSkeleton());
    cBoneStatic* head = def->GetBoneSkel()->GetBone("Bip01_Head");
    // A copy of the position, taken before the bone is scaled in place.
    const tVect3 position = head->GetPosRel();
    // Each axis has its own factor, so mixed-up axes would show.
    def->SetScale(tVect3(2, 3, 4));
    EXPECT_FLOAT_EQ(head->GetPosRel().x, position.x * 2);
    EXPECT_FLOAT_EQ(head->GetPosRel().y, position.y * 3);
    EXPECT_FLOAT_EQ(head->GetPosRel().z, position.z * 4);
    const m4x4& inverse = head->GetInvInitTM();
    const m4x4& world = head->GetTM();
    // The inverse initial transform undoes the world translation.
    const tVect3 origin = world.Row(3);
    // Vectors are rows here, with the translation in row 3. This is the x component of the bone's
    // world origin taken through the inverse; in the bone's own space the origin is 0.
    EXPECT_NEAR(origin.x * inverse[0][0] + origin.y * inverse[1][0] + origin.z * inverse[2][0] +
                    inverse[3][0],
                0, 1e-5);
    // The same product for y, using column 1 of the inverse.
    EXPECT_NEAR(origin.x * inverse[0][1] + origin.y * inverse[1][1] + origin.z * inverse[2][1] +
                    inverse[3][1],
                0, 1e-5);
}

// An instance that reads its skin's skeleton as it goes, as a real instance's teardown does.
class SkeletonReader : public cModelDefInstance
{
public:
    SkeletonReader(cModelDef& def, int& bones) : m_def(def), m_bones(bones) {}
    cModelSkin* GetSkin() const override { return nullptr; }
    // Reads the bone count at the moment the instance is torn down, then frees itself. If the
    // skeleton had gone first, this would read through a dead pointer.
    void Destroy() override
    {
        m_bones = static_cast<int>(m_def.GetBoneSkel()->GetBoneCount());
        delete this;
    }

private:
    cModelDef& m_def;
    // Refers to a variable of the test, because the result is read after this object has deleted
    // itself.
    int& m_bones;
};

TEST(ModelDefLifetime, InstancesAndSkinsGoBeforeTheSkeletonTheyBorrow)
{
    int bones = 0;
    cModelDef* def = testchar::BuildCharacterDef();
    // Taken now, since the definition is gone by the time of the comparison.
    const int count = static_cast<int>(def->GetBoneSkel()->GetBoneCount());
    def->AddInstance(new SkeletonReader(*def, bones));
    cModelDef::Destroy(def);
    // Destroy takes the pointer by reference and sets it to null. That is why the test holds a
    // plain pointer here and not a ModelDefPtr.
    EXPECT_EQ(def, nullptr);
    // The variable started at 0, so the full count shows that the instance was destroyed while the
    // skeleton was still whole.
    EXPECT_EQ(bones, count);
}

TEST(ModelDefPrecachePass, SkinsInUseStayAndTheRestAreFreed)
{
    ModelDefPtr def(testchar::BuildCharacterDef());
    cModelSkin* used = def->GetSkin(0);
    cModelSkin* cloned = cModelSkin::Create(def.get());
    cloned->SetName("/hero_cloned.skin");
    // With this set, an instance gets a clone of the skin instead of the skin itself, as the check
    // on cloneUser's skin shows.
    cloned->SetMustClone(1);
    def->AddSkin(cloned);
    cModelSkin* unused = cModelSkin::Create(def.get());
    unused->SetName("/hero_unused.skin");
    def->AddSkin(unused);

    auto* user = new test::SkinUser(used);
    def->AddInstance(user);
    auto* cloneUser = new test::SkinUser(cloned);
    def->AddInstance(cloneUser);
    EXPECT_TRUE(cloneUser->GetSkin()->IsAClone());

    // A pass with nothing requested in between: only skins that are in use survive EndPrecache.
    def->BeginPrecache();
    // The result is 0 as long as skins remain; at the end of the test it is 1, once none is left.
    EXPECT_EQ(def->EndPrecache(), 0);
    EXPECT_EQ(def->GetSkinCount(), 2);
    EXPECT_EQ(def->GetSkin("/HERO_UNUSED.SKIN"), nullptr);
    // No instance holds this skin directly, but a live clone of it exists, and that keeps the
    // source.
    EXPECT_EQ(def->GetSkin("/hero_cloned.skin"), cloned);

    // Once the clone's user is gone, its source is free to go too.
    def->RemoveInstance(cloneUser);
    EXPECT_EQ(cloned->GetLiveCloneCount(), 0);
    def->BeginPrecache();
    // One user of the first skin is left, so one skin stays and the result is still 0.
    EXPECT_EQ(def->EndPrecache(), 0);
    EXPECT_EQ(def->GetSkinCount(), 1);
    def->RemoveInstance(user);
    def->BeginPrecache();
    EXPECT_EQ(def->EndPrecache(), 1);
    EXPECT_EQ(def->GetSkinCount(), 0);
}
} // namespace
