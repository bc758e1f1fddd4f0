// Skins, levels of detail and makeups: the skin file in both byte orders with and without its
// embedded definition, damaged files, picking a level of detail, clones and makeups.
#include "model_def_fixtures.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/mesh.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_makeup.h"
#include "quorblet/shader_manager.h"

#include "support/vfs_fixture.h"

#include <cstring>
#include <functional>

namespace
{
using test::CharacterFileBytes;
using test::DefCache;
using test::LoadSkinBytes;

// Lets a unique_ptr end a skin through cModelSkin::Destroy instead of delete. Once a definition
// lists the skin, a test passes skin.release() to RemoveSkin, so that the pointer no longer
// destroys it.
struct SkinDeleter
{
    void operator()(cModelSkin* skin) const { cModelSkin::Destroy(skin); }
};
using SkinPtr = std::unique_ptr<cModelSkin, SkinDeleter>;

// The bytes of a skin file of no makeups whose chunk list the function writes (order byte first).
std::string SkinFileBytes(int bigEndian, const std::function<void(cModelFileSave*)>& records)
{
    test::TempDir dir;
    // The byte order is a setting shared by all writers, so it is chosen before the file is
    // created and put back to 0 below. Left at 1, it would change what later tests write.
    cModelFileSave::SetBigEndian(bigEndian);
    cModelFileSave* file = cModelFileSaveStd::Create(dir.File("made.skin").c_str());
    file->WriteHeader(MODEL_SKIN_SIGNATURE, MODEL_SKIN_VERSION, "made", 1);
    file->Write(uint32_t(0));
    // The definition is looked up by this name. The loads below find or make it in the cache as
    // /hero.model.
    file->WriteString("./hero.model");
    file->WriteString("");
    records(file);
    // The writer is destroyed before its file is read back, so the bytes are those of a finished
    // file.
    file->Destroy();
    cModelFileSave::SetBigEndian(0);
    // The byte order goes in front of the file's bytes because LoadSkinBytes takes it from there.
    // A file on disk has no such byte.
    return std::string(1, static_cast<char>(bigEndian)) + test::ReadWholeFile(dir.File("made.skin"));
}

// Records after the first-person name: no makeups, then the chunk with the body, then the end.
std::function<void(cModelFileSave*)> OneChunk(uint16_t id, const std::function<void(cModelFileSave*)>& body)
{
    // The id and the body are captured by value: the returned function is kept in tables and
    // called after OneChunk has returned.
    return [id, body](cModelFileSave* file) {
        file->Write(uint16_t(0));
        file->BeginChunk(id);
        body(file);
        file->EndChunk();
        // The end chunk is begun but never ended; nothing is written after its start.
        file->BeginChunk(MCT_END);
    };
}

// Checks a loaded skin against the fixture's character, whichever form of the file it came from. A
// failed ASSERT in here returns from this helper only, so the calling test goes on.
void ExpectCharacterSkin(const cModelSkin& skin, const cModelDef& def)
{
    EXPECT_EQ(skin.GetModelDef(), &def);
    EXPECT_EQ(skin.GetCRC(), testchar::SKIN_CRC);
    EXPECT_STREQ(skin.GetSkin1stPerson(), "/hero_hands.skin");
    ASSERT_EQ(skin.GetMakeupCount(), 2);
    EXPECT_STREQ(skin.GetMakeup(1)->GetName(), "Red");
    ASSERT_EQ(skin.GetMakeup(1)->GetShaderCount(), 3);
    EXPECT_STREQ(skin.GetMakeup(1)->GetShaderName(2), "hero_red_prop");
    // Loading reads shader names only. The index of the shader itself stays -1 until the makeup is
    // precached with a shader manager present.
    EXPECT_EQ(skin.GetMakeup(0)->GetShader(0), -1);
    ASSERT_EQ(skin.GetLODCount(), 2);
    EXPECT_EQ(skin.GetLOD(0)->GetMeshCount(), 3);
    EXPECT_EQ(skin.GetLOD(1)->GetMeshCount(), 1);
    EXPECT_EQ(skin.GetLOD(0)->GetDistance(), MODEL_LOD_AUTOMATIC);
    // Each mesh of both levels is checked, 3 in the first and 1 in the second, because each is
    // read from its own record and needs its own parent link.
    for (int l = 0; l < skin.GetLODCount(); ++l)
        for (uint16_t m = 0; m < skin.GetLOD(l)->GetMeshCount(); ++m)
        {
            cMesh* mesh = skin.GetLOD(l)->GetMesh(m);
            EXPECT_EQ(mesh->GetParent(), skin.GetLOD(l));
            // Meshes reach the definition's skeleton through their skin.
            EXPECT_EQ(mesh->GetBoneSkel(), def.GetBoneSkel());
            EXPECT_EQ(mesh->InitBoneLUT(), 1);
        }
    // The skin's own hat bone joined the definition's skeleton under the head.
    ASSERT_NE(skin.GetBoneSkel(), nullptr);
    // The skin keeps a skeleton of its own with two bones. The hat is nevertheless found through
    // the definition's skeleton, with a parent from there, which proves that the two were joined.
    EXPECT_EQ(skin.GetBoneSkel()->GetBoneCount(), 2u);
    const cBoneStatic* hat = def.GetBoneSkel()->GetBone("Hero_Hat");
    ASSERT_NE(hat, nullptr);
    EXPECT_EQ(hat->GetParent(), def.GetBoneSkel()->GetBone("Bip01_Head"));
    ASSERT_NE(skin.GetBillboardInfo(), nullptr);
    EXPECT_EQ(skin.GetBillboardInfo()->values[3], 2.0f);
    EXPECT_EQ(skin.GetBillboardInfo()->words[1], 4u);
    EXPECT_STREQ(skin.GetBillboardName(), "/hero.dds");
}

// The parameter is the byte order as SetBigEndian takes it, 0 or 1, so each test of this suite
// runs once for each order.
class ModelSkinOrder : public ::testing::TestWithParam<int>
{
};

TEST_P(ModelSkinOrder, TheSkinWithItsEmbeddedDefinitionLoadsBoth)
{
    // The cache starts empty, so the definition found in it afterwards can only have come out of
    // the skin file.
    DefCache cache;
    int result = 0;
    SkinPtr skin(LoadSkinBytes(CharacterFileBytes(testchar::SKIN_FILE, GetParam()), result));
    ASSERT_EQ(result, MODEL_SKIN_OK);
    ASSERT_EQ(cache.defs.size(), 1u);
    cModelDef& def = *cache.defs[0];
    EXPECT_STREQ(def.GetName(), "/hero.model");
    EXPECT_EQ(def.GetCRC(), testchar::MODEL_CRC);
    EXPECT_EQ(def.GetCustomProp("height"), std::string("1.75"));
    // The load itself has put the skin into the definition's list, in its first place, since an
    // embedded definition arrives without skins.
    EXPECT_EQ(def.GetSkin(0), skin.get());
    ExpectCharacterSkin(*skin, def);
    // The pointer is destroyed before the cache, which is declared first. Without the release it
    // would destroy a skin that the definition still lists.
    def.RemoveSkin(skin.release());
}

TEST_P(ModelSkinOrder, TheSkinNamingItsDefinitionReadsAndWritesBackStably)
{
    DefCache cache;
    cache.defs.emplace_back(testchar::BuildCharacterDef());
    // Reads a skin, checks it and writes it again, returning the new file with its order byte in
    // front, so that the result can be fed straight back in.
    const auto readAndWrite = [&](const std::string& bytes) {
        int result = 0;
        cModelSkin* skin = LoadSkinBytes(bytes, result);
        EXPECT_EQ(result, MODEL_SKIN_OK);
        // ASSERT cannot be used in a lambda that returns a value, so a failed load leaves here
        // with an empty string before the null skin is used.
        if (!skin) return std::string();
        ExpectCharacterSkin(*skin, *cache.defs[0]);
        test::TempDir dir;
        cModelFileSave::SetBigEndian(GetParam());
        EXPECT_TRUE(
            skin->Save(dir.File("again.skin").c_str(), "./hero.model", "hero_ref.skin", testchar::SKIN_CRC, 0));
        cModelFileSave::SetBigEndian(0);
        return std::string(1, char(GetParam())) + test::ReadWholeFile(dir.File("again.skin"));
    };
    const std::string once = readAndWrite(CharacterFileBytes(testchar::SKIN_BY_REFERENCE_FILE, GetParam()));
    // The first written file is compared with the second, not with the fixture's bytes: writing
    // may lay the file out differently once, but reading that and writing it again must change
    // nothing.
    EXPECT_EQ(readAndWrite(once), once);
    // The built definition brings one skin and each of the two reads adds another, 1 + 2 = 3. The
    // loaded skins are left in the list for the definition to keep.
    EXPECT_EQ(cache.defs[0]->GetSkinCount(), 3);
}

TEST_P(ModelSkinOrder, AnEmbeddedDefinitionEndsWithItsChunk)
{
    // A chunk after the embedded definition belongs to the skin, not to the definition.
    const test::ModelDefPtr built(testchar::BuildCharacterDef());
    const std::string bytes = SkinFileBytes(GetParam(), [&](cModelFileSave* file) {
        file->Write(uint16_t(0));
        file->BeginChunk(MCT_EMBEDDED_DEF);
        // The definition is saved through the skin's own open writer, so its whole file, header
        // and chunks included, becomes the body of this one chunk.
        built->Save(file, "hero.skin", 5);
        file->EndChunk();
        file->BeginChunk(MCT_BILLBOARD);
        // The billboard record gets the bytes 7 and 8, the floats 0 to 3 and the words 0 and 1.
        // The check of bytes[1] against 8 below relies on these values.
        for (int i = 0; i < 2; ++i)
            file->Write(uint8_t(i + 7));
        for (int i = 0; i < 4; ++i)
            file->Write(float(i));
        for (int i = 0; i < 2; ++i)
            file->Write(uint32_t(i));
        file->EndChunk();
        file->BeginChunk(MCT_END);
    });
    DefCache cache;
    test::LogCapture log;
    int result = 0;
    SkinPtr skin(LoadSkinBytes(bytes, result));
    ASSERT_EQ(result, MODEL_SKIN_OK) << log.Text();
    // A definition reader that ran on past its chunk would meet the billboard chunk and not know
    // it. The log must therefore be free of this message, and the billboard must have reached the
    // skin.
    EXPECT_EQ(log.Text().find("Invalid chunk"), std::string::npos) << log.Text();
    ASSERT_NE(skin->GetBillboardInfo(), nullptr);
    EXPECT_EQ(skin->GetBillboardInfo()->bytes[1], 8);
    ASSERT_EQ(cache.defs.size(), 1u);
    // Comparing bone counts with the definition that was saved shows that the reader did not stop
    // too early either.
    EXPECT_EQ(cache.defs[0]->GetBoneSkel()->GetBoneCount(), built->GetBoneSkel()->GetBoneCount());
    cache.defs[0]->RemoveSkin(skin.release());
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ModelSkinOrder, ::testing::Values(0, 1));

TEST(ModelSkinFile, EveryCutOfTheFileIsRefusedAndNothingJoinsADefinition)
{
    for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
    {
        DefCache cache;
        cache.defs.emplace_back(testchar::BuildCharacterDef());
        const std::string bytes = CharacterFileBytes(testchar::SKIN_BY_REFERENCE_FILE, bigEndian);
        // Cuts start at one byte, the order byte alone, because the loader needs at least that,
        // and end one byte short of the whole file.
        for (size_t size = 1; size < bytes.size(); ++size)
        {
            SCOPED_TRACE(size);
            test::LogCapture log;
            int result = 0;
            EXPECT_EQ(LoadSkinBytes(bytes.substr(0, size), result), nullptr);
            // The bad header code and the codes below it are both accepted, as a cut can fall
            // inside the header or after it.
            EXPECT_LE(result, MODEL_SKIN_BAD_HEADER);
        }
        // Only the skin the definition was built with is left, so no refused load stayed behind in
        // its list, even when the cut came near the end of the file.
        EXPECT_EQ(cache.defs[0]->GetSkinCount(), 1);
    }
}

TEST(ModelSkinFile, EveryCutOfTheEmbeddedFormIsRefused)
{
    const std::string bytes = CharacterFileBytes(testchar::SKIN_FILE, 1);
    // Every seventh length is tried rather than each one, as this file also holds a whole
    // definition that is read again for each cut.
    for (size_t size = 1; size < bytes.size(); size += 7)
    {
        SCOPED_TRACE(size);
        // Each cut gets a new cache. A cut after the embedded definition may leave that definition
        // loaded, and it must not serve the next round.
        DefCache cache;
        test::LogCapture log;
        int result = 0;
        EXPECT_EQ(LoadSkinBytes(bytes.substr(0, size), result), nullptr);
        // The cache may hold no definition or one, depending on where the cut fell. If there is
        // one, the refused skin must not be in its list.
        for (const test::ModelDefPtr& def : cache.defs)
            EXPECT_EQ(def->GetSkinCount(), 0);
    }
}

// One way to damage a skin file: a name for the trace, the records to write and the message that
// must be logged.
struct tDamagedSkin
{
    const char* what;
    // Writes everything after the first-person name, so it has to begin with the makeup count, as
    // OneChunk does.
    std::function<void(cModelFileSave*)> records;
    const char* logged;
};

// Writes complete records: the count, that many equal makeups of one shader each, and the end
// chunk. With 17 makeups all the data is really there, so only the limit can refuse the file.
void WriteMakeups(cModelFileSave* file, int count, const char* name, const char* shader)
{
    file->Write(uint16_t(count));
    for (int i = 0; i < count; ++i)
    {
        file->WriteString(name);
        file->Write(uint16_t(1));
        file->WriteString(shader);
    }
    file->BeginChunk(MCT_END);
}

// Writes the body of a level of detail chunk, to be wrapped by OneChunk. Each mesh is only a class
// name without data, which is enough because its users fail at the count, the level's class or the
// mesh's class.
void WriteLODs(cModelFileSave* file, int count, const char* lodClass, const char* meshClass)
{
    file->Write(uint16_t(count));
    for (int i = 0; i < count; ++i)
    {
        file->WriteString(lodClass);
        file->Write(MODEL_LOD_AUTOMATIC);
        file->Write(uint16_t(1));
        file->WriteString(meshClass);
    }
}

TEST(ModelSkinFile, DamagedRecordsAndUnheldChunksFailTheLoadWithAMessage)
{
    // Limits are passed by the smallest step: 17 makeups against 16, a name from A to X of 24
    // characters against 23, a shader name of 26 letters and 6 digits against 31, 13 levels
    // against 12 and 65 collision meshes against 64.
    const tDamagedSkin cases[] = {
        {"seventeen makeups", [](cModelFileSave* f) { WriteMakeups(f, 17, "Default", "a"); }, "17 makeups, at most 16"},
        {"makeup name of 24", [](cModelFileSave* f) { WriteMakeups(f, 1, "ABCDEFGHIJKLMNOPQRSTUVWX", "a"); },
         "longer than 23"},
        {"shader name of 32",
         [](cModelFileSave* f) { WriteMakeups(f, 1, "Default", "abcdefghijklmnopqrstuvwxyz012345"); },
         "longer than 31"},
        {"stroke count past the file",
         [](cModelFileSave* f) {
             f->Write(uint16_t(1));
             f->WriteString("Default");
             // No shader name follows, so the file ends right after a count of 5000. The count has
             // to be held against what is left of the file.
             f->Write(uint16_t(5000));
         },
         "5000 shaders"},
        {"thirteen LODs", OneChunk(MCT_LODS, [](cModelFileSave* f) { WriteLODs(f, 13, "ModelLOD", "MeshRigid"); }),
         "13 more LODs, at most 12"},
        {"unknown LOD class", OneChunk(MCT_LODS, [](cModelFileSave* f) { WriteLODs(f, 1, "NoLOD", "MeshRigid"); }),
         "replicator 'NoLOD'not found"},
        {"unknown mesh class", OneChunk(MCT_LODS, [](cModelFileSave* f) { WriteLODs(f, 1, "ModelLOD", "MeshPS9"); }),
         "Cannot create mesh! Wrong platform?"},
        {"mesh bone missing from the skeleton",
         OneChunk(MCT_LODS,
                  [](cModelFileSave* f) {
                      f->Write(uint16_t(1));
                      f->WriteString("ModelLOD");
                      f->Write(1.0f);
                      f->Write(uint16_t(1));
                      // Building the mesh needs a skeleton that has the bone, so a separate one
                      // gets an extra Bip01_Tail. The definition in the cache has no such bone,
                      // and the saved mesh can't be bound to it.
                      cBoneSkeleton* skeleton = testchar::BuildCharacterSkeleton();
                      auto* tail = static_cast<cBoneStatic*>(cBone::CreateModel());
                      skeleton->AddBone(tail);
                      tail->SetName("Bip01_Tail");
                      testchar::tMesh item = testchar::ModelMeshes()[0];
                      item.bones = {"Bip01_Tail"};
                      cMesh* mesh = testchar::BuildCharacterMesh(item, 0, *skeleton);
                      mesh->Save(f);
                      // The mesh was built on this skeleton, so it is let go before the skeleton
                      // is destroyed.
                      mesh->Release();
                      skeleton->Destroy();
                  }),
         "mesh bone Bip01_Tail is not in the skeleton"},
        {"mesh count past the chunk",
         OneChunk(MCT_LODS,
                  [](cModelFileSave* f) {
                      f->Write(uint16_t(1));
                      f->WriteString("ModelLOD");
                      f->Write(1.0f);
                      // The chunk ends right after this count, so it can't hold 60000 meshes.
                      f->Write(uint16_t(60000));
                  }),
         "60000 meshes"},
        {"collision model cut short", OneChunk(MCT_PHYS_COLL, [](cModelFileSave* f) { f->WriteString("ModelColl"); }),
         "a damaged collision model record"},
        {"unknown collision model class",
         OneChunk(MCT_PHYS_COLL, [](cModelFileSave* f) { f->WriteString("NoColl"); }), "replicator 'NoColl'not found"},
        {"65 collision meshes",
         OneChunk(MCT_PHYS_COLL,
                  [](cModelFileSave* f) {
                      f->WriteString("ModelColl");
                      // No mesh record follows the count. The expected message therefore has to
                      // come from the limit of 64, before any mesh is read.
                      f->Write(uint32_t(65));
                  }),
         "more meshes than 64"},
        {"mesh collision model sharing a missing one",
         OneChunk(MCT_MESH_COLL, [](cModelFileSave* f) { f->Write(uint32_t(1)); }),
         "shares a physics one it does not have"},
        {"billboard cut short", OneChunk(MCT_BILLBOARD, [](cModelFileSave* f) { f->Write(uint16_t(1)); }),
         "is damaged"},
        {"unknown skeleton class", OneChunk(MCT_SKELETON, [](cModelFileSave* f) { f->WriteString("NoSkeleton"); }),
         "replicator 'NoSkeleton'not found"},
        {"embedded definition damaged",
         OneChunk(MCT_EMBEDDED_DEF,
                  [](cModelFileSave* f) {
                      // The header is whole and names the definition "d", yet the message speaks
                      // of /hero.model: the name comes from the skin's record. The damage is the
                      // parts chunk below, which is closed without a body.
                      f->WriteHeader(MODEL_DEF_SIGNATURE, MODEL_DEF_VERSION, "d", 0);
                      f->Write(uint32_t(0));
                      f->Write(uint16_t(0));
                      f->BeginChunk(MCT_PARTS);
                      f->EndChunk();
                  }),
         "Model /hero.model is damaged and was not loaded"},
        {"embedded definition cut short at the file's end",
         [](cModelFileSave* f) {
             f->Write(uint16_t(0));
             f->BeginChunk(MCT_EMBEDDED_DEF);
             f->WriteHeader(MODEL_DEF_SIGNATURE, MODEL_DEF_VERSION, "d", 0);
             f->Write(uint32_t(0));
             // The case above writes a uint16_t here. This one writes a single byte and no end
             // chunk, so the file runs out in the middle of the definition's records.
             f->Write(uint8_t(0));
             f->EndChunk();
         },
         "its embedded definition ./hero.model could not be loaded"},
    };
    for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
        for (const tDamagedSkin& damaged : cases)
        {
            SCOPED_TRACE(damaged.what);
            DefCache cache;
            // A good definition of the wanted name is in the cache in every case, so none of them
            // can fail merely because the definition is missing.
            cache.defs.emplace_back(testchar::BuildCharacterDef());
            test::LogCapture log;
            int result = 0;
            EXPECT_EQ(LoadSkinBytes(SkinFileBytes(bigEndian, damaged.records), result), nullptr);
            // Strictly below the bad header code, unlike the test of cut files: the headers are
            // whole here and the fault lies in the records.
            EXPECT_LT(result, MODEL_SKIN_BAD_HEADER);
            // Checking the message ties each refusal to its own cause; a null result alone could
            // come from some other error in the hand-written bytes.
            EXPECT_NE(log.Text().find(damaged.logged), std::string::npos) << log.Text();
            EXPECT_EQ(cache.defs[0]->GetSkinCount(), 1);
        }
}

TEST(ModelSkinFile, UnknownChunksAreSkippedAndLoadOptionEightKeepsTheFirstLOD)
{
    DefCache cache;
    cache.defs.emplace_back(testchar::BuildCharacterDef());
    {
        test::LogCapture log;
        int result = 0;
        // The chunk 0x4321 has a body of one float, which must be passed over for the end chunk to
        // be found. The message gives the id in hexadecimal.
        SkinPtr skin(LoadSkinBytes(SkinFileBytes(0, OneChunk(0x4321, [](cModelFileSave* f) { f->Write(7.0f); })),
                                   result));
        EXPECT_EQ(result, MODEL_SKIN_OK);
        EXPECT_NE(log.Text().find("Invalid chunk in skin file /hero.skin: 4321"), std::string::npos);
        cache.defs[0]->RemoveSkin(skin.release());
    }
    // The same file gives two levels without this option. With it only the first remains,
    // recognisable by its three meshes.
    cache.options = MODEL_LOAD_FIRST_LOD_ONLY;
    int result = 0;
    SkinPtr skin(LoadSkinBytes(CharacterFileBytes(testchar::SKIN_BY_REFERENCE_FILE, 0), result));
    ASSERT_EQ(result, MODEL_SKIN_OK);
    EXPECT_EQ(skin->GetLODCount(), 1);
    EXPECT_EQ(skin->GetLOD(0)->GetMeshCount(), 3);
    cache.defs[0]->RemoveSkin(skin.release());
}

TEST(ModelSkinFile, ASkinMadeForADefinitionJoinsItAndOneWithoutAnyJoinsNone)
{
    const std::string bytes = CharacterFileBytes(testchar::SKIN_BY_REFERENCE_FILE, 0);
    {
        DefCache cache; // holds no definition
        test::LogCapture log;
        int result = 0;
        EXPECT_EQ(LoadSkinBytes(bytes, result), nullptr);
        EXPECT_EQ(result, MODEL_SKIN_BAD_HEADER);
        EXPECT_NE(log.Text().find("its definition ./hero.model was not found"), std::string::npos);
    }
    const test::ModelDefPtr def(testchar::BuildCharacterDef());
    // The skin gets its definition directly, so the load needs no cache to find it. It isn't held
    // by a SkinPtr, because it joins the definition's list.
    cModelSkin* skin = cModelSkin::Create(def.get());
    skin->SetName("/hero.skin");
    const test::cFuzzModelStream input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(skin->Load(input.Stream(), 0), MODEL_SKIN_OK);
    // Index 1, as the definition was built with a skin of its own at index 0.
    EXPECT_EQ(def->GetSkin(1), skin);
}

// Gives the tests a folder to mount, since Precache finds the skin by its path rather than taking
// bytes.
class ModelSkinPrecache : public test::VfsTest
{
};

TEST_F(ModelSkinPrecache, AMissingFileIsAWarningAndAnExistingOneLoads)
{
    ASSERT_TRUE(testchar::WriteCharacterModel(dir.Path()));
    Mount(dir.Path());
    DefCache cache;
    SkinPtr skin(cModelSkin::Create(nullptr));
    EXPECT_EQ(skin->Precache("hero.skin"), 0); // no folder in the path
    {
        test::LogCapture log;
        EXPECT_EQ(skin->Precache("./nobody.skin"), 0);
        EXPECT_NE(log.Text().find("WARNING: Skin ./nobody.skin not found!"), std::string::npos);
    }
    // The skin is named before it is loaded from another path, to show that Precache keeps a name
    // already given.
    skin->SetName("/first.skin");
    ASSERT_EQ(skin->Precache("./hero.skin"), 1);
    EXPECT_STREQ(skin->GetName(), "/first.skin");
    ASSERT_EQ(cache.defs.size(), 1u);
    EXPECT_EQ(skin->GetModelDef(), cache.defs[0].get());
    cache.defs[0]->RemoveSkin(skin.release());
}

TEST_F(ModelSkinPrecache, AFileCutShortAndAnUnusedDefaultShaderEndTheProgram)
{
    // Starting at 1 drops the order byte, which a file on disk does not have. The 200 bytes after
    // it are the start of a good file.
    test::WriteWholeFile(dir.File("cut.skin"), CharacterFileBytes(testchar::SKIN_FILE, 0).substr(1, 200));
    Mount(dir.Path());
    DefCache cache;
    // The block runs in a child process, so ending the program there leaves this test running.
    // Only standard error is compared with the message, hence the redirection of standard output.
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            cModelSkin* skin = cModelSkin::Create(nullptr);
            skin->Precache("./cut.skin");
        },
        ::testing::ExitedWithCode(255), "Unexpected end of file in skin ./cut.skin");

    const test::ModelDefPtr def(testchar::BuildCharacterDef());
    // The default makeup gets a stroke that no mesh of the skin uses. Save does not drop it but
    // ends the program.
    def->GetSkin(0)->GetMakeup(0)->AddShader("hero_cape");
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            def->GetSkin(0)->Save(dir.File("x.skin").c_str(), "./hero.model", "x", 1, 0);
        },
        ::testing::ExitedWithCode(255), "Error in default makeup definition of skin");
}

// One row of the table: the levels of a skin, the global limits, how far away the box is and which
// level must be picked.
struct tLODCase
{
    const char* what;
    std::vector<float> distances; // one per LOD
    float maxLod, minLod;
    float cameraDistance; // along x to the box centre
    int expected;         // -1: none
};

TEST(ModelSkinLOD, DefaultPickingByDistanceWithinTheRange)
{
    const float AUTO = MODEL_LOD_AUTOMATIC;
    // A given distance is where its level ends: with 10, 30 and 60, a box at 5 units takes level
    // 0, one at 20 level 1 and one at 100 stays at the last. Automatic levels go by squared
    // distance, so the rows use square roots to place the box at 20 and 30, on either side of the
    // first change.
    const tLODCase cases[] = {
        {"no LOD", {}, 1, 0, 3, -1},
        {"one LOD near", {AUTO}, 1, 0, 0, 0},
        {"one LOD far", {AUTO}, 1, 0, 1000, 0},
        {"automatic, d2 = 20", {AUTO, AUTO, AUTO}, 1, 0, std::sqrt(20.0f), 0},
        {"automatic, d2 = 30", {AUTO, AUTO, AUTO}, 1, 0, std::sqrt(30.0f), 1},
        {"automatic, d2 = 100 clamps to the last", {AUTO, AUTO, AUTO}, 1, 0, 10, 2},
        {"distances, 5 units", {10, 30, 60}, 1, 0, 5, 0},
        {"distances, 20 units", {10, 30, 60}, 1, 0, 20, 1},
        {"distances, 100 units", {10, 30, 60}, 1, 0, 100, 2},
        {"minimum 1.0 draws the coarsest", {AUTO, AUTO, AUTO}, 1, 1, 0, 2},
        {"maximum 0.5 stops at the first", {AUTO, AUTO, AUTO}, 0.5f, 0, 10, 0},
        {"maximum above 1.0 stays within the LODs", {AUTO, AUTO, AUTO}, 2.5f, 0, 100, 2},
        {"maximum above 1.0, distances", {10, 30, 60}, 3, 0, 1000, 2},
    };
    // The limits are globals, so they are kept and put back at the end for the tests that run
    // afterwards.
    const float savedMax = g_fMaxLod, savedMin = g_fMinLod;
    for (const tLODCase& lodCase : cases)
    {
        SCOPED_TRACE(lodCase.what);
        SkinPtr skin(cModelSkin::Create(nullptr));
        for (float distance : lodCase.distances)
        {
            cModelLOD* lod = cModelLOD::Create(0);
            lod->SetDistance(distance);
            skin->AddLOD(lod);
        }
        g_fMaxLod = lodCase.maxLod;
        g_fMinLod = lodCase.minLod;
        const tVect3 centre(lodCase.cameraDistance, 0, 0);
        // The box reaches one unit from its centre on each axis, and only the centre moves along x
        // from case to case.
        cModelLOD* picked = DefaultGetCurrentModelLOD(skin.get(), tAABB(centre - tVect3(1, 1, 1), centre + tVect3(1, 1, 1)));
        EXPECT_EQ(picked, lodCase.expected < 0 ? nullptr : skin->GetLOD(lodCase.expected));
    }
    g_fMaxLod = savedMax;
    g_fMinLod = savedMin;
}

TEST(ModelSkinClone, AClonedSkinHasItsOwnLODsThatRecordTheClone)
{
    const test::ModelDefPtr def(testchar::BuildCharacterDef());
    cModelSkin* skin = def->GetSkin(0);
    // A skin not marked for cloning returns itself, so callers can't take the result of Clone for
    // a separate object. The mark set on the next line changes that.
    EXPECT_EQ(skin->Clone(), skin);
    skin->SetMustClone(1);
    cModelSkin* clone = skin->Clone();
    ASSERT_NE(clone, skin);
    EXPECT_TRUE(clone->IsAClone());
    EXPECT_EQ(clone->GetOriginalSkin(), skin);
    EXPECT_EQ(skin->GetLiveCloneCount(), 1);
    EXPECT_STREQ(clone->GetName(), skin->GetName());
    // The makeups are shared by pointer, not copied, so an edit through the clone changes the
    // original too. The levels of detail below are the clone's own.
    EXPECT_EQ(clone->GetMakeup(1), skin->GetMakeup(1));
    ASSERT_EQ(clone->GetLODCount(), 2);
    for (int l = 0; l < 2; ++l)
    {
        EXPECT_NE(clone->GetLOD(l), skin->GetLOD(l));
        EXPECT_EQ(clone->GetLOD(l)->GetSkin(), clone);
        // A cloned mesh belongs to the clone's level but still knows the mesh it was made from.
        EXPECT_EQ(clone->GetLOD(l)->GetMesh(0)->GetOriginal(), skin->GetLOD(l)->GetMesh(0));
        EXPECT_EQ(clone->GetLOD(l)->GetMesh(0)->GetParent(), clone->GetLOD(l));
    }
    cModelSkin::Destroy(clone);
    EXPECT_EQ(skin->GetLiveCloneCount(), 0);
    // Destroying the clone gives back its hold on the shared makeup, leaving the original skin's
    // single reference.
    EXPECT_EQ(skin->GetMakeup(1)->GetRefCount(), 1);
}

TEST(ModelSkinMakeup, LookupsAndStrokeEdits)
{
    const test::ModelDefPtr def(testchar::BuildCharacterDef());
    cModelSkin* skin = def->GetSkin(0);
    // An empty name stands for the first makeup. Other names are compared without regard to case,
    // and an unknown one gives null, not the default.
    EXPECT_EQ(skin->GetMakeup("", 0), skin->GetMakeup(0));
    EXPECT_EQ(skin->GetMakeup("rED", 0), skin->GetMakeup(1));
    EXPECT_EQ(skin->GetMakeup("Blue", 0), nullptr);
    EXPECT_EQ(def->GetMakeup("red"), skin->GetMakeup(1));

    cModelMakeup* makeup = skin->GetMakeup(1);
    EXPECT_EQ(makeup->FindShader("HERO_RED_BODY"), 1);
    EXPECT_EQ(makeup->AddShader("hero_extra"), 3);
    makeup->RemoveShader(3);
    EXPECT_EQ(makeup->GetShaderCount(), 3);
    makeup->SetName("A makeup name far longer than the field");
    EXPECT_EQ(std::strlen(makeup->GetName()), size_t(MODEL_MAKEUP_NAME_MAX));

    test::LogCapture log;
    // The skin already has two makeups, so 14 of these 16 calls fill it up and the last two are
    // refused with a message.
    for (int i = 0; i < MODEL_SKIN_MAX_MAKEUPS; ++i)
        skin->CreateMakeup();
    EXPECT_EQ(skin->GetMakeupCount(), MODEL_SKIN_MAX_MAKEUPS);
    EXPECT_NE(log.Text().find("more than 16 makeups"), std::string::npos);
}

TEST(ModelSkinMakeup, RSDMeshSlotsAreTheFirstMakeupsStrokes)
{
    const test::ModelDefPtr def(testchar::BuildCharacterDef());
    cModelSkin* skin = def->GetSkin(0);
    // The slots have no list of their own: they work on the strokes of the skin's first makeup. A
    // known name returns its index whatever its case, and a new one is appended to that makeup
    // alone.
    cMeshShaderSlots& slots = skin->GetShaderSlots();
    EXPECT_EQ(slots.FindOrAddShader("HERO_BODY"), 1);
    EXPECT_EQ(slots.FindOrAddShader("hero_cape"), 3);
    EXPECT_STREQ(skin->GetMakeup(0)->GetShaderName(3), "hero_cape");
    EXPECT_EQ(skin->GetMakeup(1)->GetShaderCount(), 3);
    EXPECT_EQ(slots.GetShader(3), -1);
    // An index past the strokes answers -1, just like a stroke whose shader isn't loaded, so
    // callers can't tell the two apart.
    EXPECT_EQ(slots.GetShader(40), -1);
    SkinPtr bare(cModelSkin::Create(nullptr));
    // A skin without makeups has nowhere to add a stroke, so the name is refused instead of a
    // makeup being made for it.
    EXPECT_EQ(bare->GetShaderSlots().FindOrAddShader("x"), MESH_NO_SHADER);
    EXPECT_EQ(bare->GetShaderSlots().GetShader(0), -1);
}

TEST(ModelSkinMakeup, WithoutAShaderManagerAMakeupIsNotPrecachedAndAPassFreesTheSkin)
{
    const test::ModelDefPtr def(testchar::BuildCharacterDef());
    cModelSkin* skin = def->GetSkin(0);
    def->BeginPrecache();
    // The call reports success although nothing could be loaded. Only IsPrecached shows that the
    // makeup holds no shaders.
    EXPECT_EQ(skin->PrecacheMakeup(""), 1);
    EXPECT_FALSE(skin->GetMakeup(0)->IsPrecached());
    // The pass ends with 1 as no skin is left in the definition. The skin is freed by it, so the
    // pointer must not be used after this line.
    EXPECT_EQ(def->EndPrecache(), 1);
    EXPECT_EQ(def->GetSkinCount(), 0);
}
} // namespace

namespace
{
// A shader manager whose test shaders are empty scripts.
class ModelSkinShaders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shaders = new cShaderManager;
        shaderManager = shaders;
        // Both makeups' shaders are defined as script functions that begin and end a shader with
        // nothing in between. Their names are all a makeup needs to load them.
        for (int makeup = 0; makeup < 2; ++makeup)
            for (const std::string& name : testchar::MakeupShaders(makeup))
                shaders->ExecuteBuffer(("function " + name + "() BeginShader(); EndShader(); end").c_str());
    }
    void TearDown() override
    {
        // The global is cleared before the manager is deleted so that it never points to a dead
        // object. Definitions local to a test are already gone by now and could still release
        // their shaders.
        shaderManager = nullptr;
        delete shaders;
    }

    cShaderManager* shaders = nullptr;
};

TEST_F(ModelSkinShaders, APrecachePassKeepsUsedAndClonedSkinsAndReleasesTheShadersOfTheRest)
{
    const test::ModelDefPtr def(testchar::BuildCharacterDef());
    cModelSkin* used = def->GetSkin(0);
    cModelSkin* cloned = cModelSkin::Create(def.get());
    cloned->SetName("/cloned.skin");
    cloned->SetMustClone(1);
    cModelMakeup* clonedMakeup = cloned->CreateMakeup();
    clonedMakeup->AddShader("hero_red_head");
    def->AddSkin(cloned);
    cModelSkin* unused = cModelSkin::Create(def.get());
    unused->SetName("/unused.skin");
    cModelMakeup* unusedMakeup = unused->CreateMakeup();
    unusedMakeup->AddShader("hero_red_body");
    def->AddSkin(unused);
    // This user is what keeps a clone of the second skin alive through the pass. The definition
    // holds it as an instance until it is removed at the end.
    auto* cloneUser = new test::SkinUser(cloned);
    def->AddInstance(cloneUser);

    ASSERT_NE(def->GetMakeup("Default"), nullptr); // precaches it
    EXPECT_EQ(unused->PrecacheMakeup(""), 1);
    EXPECT_EQ(cloned->PrecacheMakeup(""), 1);
    // The index is kept in a local because the makeup is freed together with its skin during the
    // pass.
    const int unusedShader = unusedMakeup->GetShader(0);
    ASSERT_GE(unusedShader, 0);
    EXPECT_GE(used->GetMakeup(0)->GetShader(2), 0);

    // The pass uses the default makeup only: the unused skin goes with its shader, the skin whose
    // clone lives stays with its shader.
    def->BeginPrecache();
    EXPECT_EQ(used->PrecacheMakeup("default"), 1);
    // The result is 0 here because skins remain, against 1 in the test where the pass leaves none.
    EXPECT_EQ(def->EndPrecache(), 0);
    EXPECT_EQ(def->GetSkinCount(), 2);
    EXPECT_EQ(def->GetSkin("/unused.skin"), nullptr);
    // The red makeup of the used skin also names hero_red_body, so the shader can be gone only if
    // that makeup holds no reference to it after the pass either.
    EXPECT_EQ(shaders->GetShader(unusedShader), nullptr);
    EXPECT_GE(clonedMakeup->GetShader(0), 0);
    EXPECT_GE(used->GetMakeup(0)->GetShader(0), 0);
    // The red makeup was not used: its shaders are released though its skin stays.
    EXPECT_EQ(used->GetMakeup(1)->GetShader(0), -1);
    // The user is taken out while its skin and the definition still exist; the definition is
    // destroyed when the test returns.
    def->RemoveInstance(cloneUser);
}

TEST_F(ModelSkinShaders, AMakeupCloneHoldsItsOwnShaderReferences)
{
    cModelMakeup* makeup = cModelMakeup::Create();
    makeup->SetName("Default");
    makeup->AddShader("hero_head");
    makeup->AddShader("missing_shader");
    test::LogCapture log;
    // A shader that can't be found is only logged. The makeup still counts as precached, so its
    // other strokes remain usable.
    EXPECT_EQ(makeup->Precache(), 1);
    EXPECT_TRUE(makeup->IsPrecached());
    EXPECT_NE(log.Text().find("Could not load shader missing_shader from makeup Default index 1"), std::string::npos);
    const int shader = makeup->GetShader(0);
    ASSERT_GE(shader, 0);
    cModelMakeup* clone = makeup->Clone();
    EXPECT_EQ(clone->GetShader(0), shader);
    // The original goes first. The shader must outlive it on the clone's reference and disappear
    // only with the clone, which shows that cloning counts a reference of its own.
    cModelMakeup::Destroy(makeup);
    EXPECT_NE(shaders->GetShader(shader), nullptr);
    cModelMakeup::Destroy(clone);
    EXPECT_EQ(shaders->GetShader(shader), nullptr);
}
} // namespace
