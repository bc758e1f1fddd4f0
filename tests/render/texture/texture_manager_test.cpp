// cTextureManager: reference counts across loads, deletes and reloads, the scale, validation
// against the device, load batches, controllers, dictionaries from a generated multi-file, the
// blocks of a device reset and the dump of texture files.
#include "quorblet/file_manager.h"
#include "quorblet/texture_manager.h"

#include "render/recording_render.h"
#include "support/test_support.h"
#include "support/tga_bytes.h"
#include "support/vfs_fixture.h"
#include "support/vfs_mtp_writer.h"
#include "support/vfs_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
// What happened to the test textures, in order.
std::vector<std::string> g_events;

// Reads its file (a TGA) at Load, keeping the first texel; records loads, reloads and destroys.
class cTestTexture : public cTexture
{
    QB_POOLED_CLASS()

public:
    static cTexture* Instance() { return new cTestTexture; }

    // The event is recorded before the delete, because GetName reads the object that the delete
    // ends.
    void Destroy() override
    {
        g_events.push_back(std::string("destroy ") + GetName());
        delete this;
    }
    // The overload that receives dictionary entries as an open file. The name goes into the events
    // as passed, and the decoded pixels are freed at once, so that one texel remains to tell
    // entries apart.
    void Load(cFile* file, const char* name) override
    {
        g_events.push_back(std::string("read ") + name);
        int width = 0, height = 0;
        if (unsigned* pixels = LoadTga(file, name, &width, &height))
        {
            firstTexel = pixels[0];
            m_nOriginalWidth = width;
            m_nOriginalHeight = height;
            cDebugSystem::SafeFree(pixels);
        }
    }
    // Opens no file, so tests can load names that exist nowhere and still get a live entry.
    void Load() override
    {
        g_events.push_back(std::string("load ") + GetName());
        m_nMemorySize = 100;
    }
    void Reload() override { g_events.push_back(std::string("reload ") + GetName()); }

    // Stays 0 unless the file overload of Load decoded an image.
    unsigned firstTexel = 0;
};
QB_DEFINE_CLASS_POOL(cTestTexture, 16, 8);

// Reads only the 18-byte header of its file.
class cHeaderOnlyTexture : public cTexture
{
    QB_POOLED_CLASS()

public:
    static cTexture* Instance() { return new cHeaderOnlyTexture; }
    // Leaves the pixel data behind the header unread on purpose, so that the manager finds the
    // entry's read position short of its end.
    void Load(cFile* file, const char* name) override
    {
        char header[18];
        file->Read(header, sizeof header);
    }
};
QB_DEFINE_CLASS_POOL(cHeaderOnlyTexture, 4, 8);

class cTestDevice : public test::cRecordingRender
{
public:
    // The device takes its parameters as a whole set, so the current set is copied, one word
    // changed and the set handed back. The other words keep their values.
    void SetParam(int word, int value)
    {
        tRenderParam params = GetParams();
        params.word[word] = value;
        SetParams(params);
    }
};

class TextureManager : public test::VfsTest
{
protected:
    // Both the instance function and the render pointer are globals. They have to be in place
    // before the first load, since that is when the manager makes a texture and looks at the
    // device.
    void SetUp() override
    {
        VfsTest::SetUp();
        Mount(dir.Path());
        cTexture::m_pInstanceFunction = &cTestTexture::Instance;
        render = &device;
        // The list outlives a test, so whatever an earlier test or its teardown recorded is
        // dropped here.
        g_events.clear();
    }
    void TearDown() override
    {
        // The manager goes first, while render still points to the device and the instance
        // function is still the test's own. The globals are put back afterwards for the tests of
        // other fixtures.
        delete manager;
        render = nullptr;
        cTexture::m_pInstanceFunction = &cTexture::InstanceTexture;
        cTexture::m_pTextureExistsFunction = &cTexture::TextureExists;
        VfsTest::TearDown();
    }

    // Writes a 2 x 1 image with both texels alike: type 2 (uncompressed true colour), 32 bits,
    // descriptor 0x20 for rows from the top. The name may contain a folder.
    void WriteTga(const std::string& name, unsigned texel)
    {
        test::WriteTree(dir.Path(), {{name, test::EncodeTga({texel, texel}, 2, 1, {2, 32, 0x20})}});
    }
    // The index must hold a texture: GetTexture gives null for a freed position, and this would
    // dereference it.
    int Ref(int index) const { return manager->GetTexture(index)->GetRef(); }

    cTestDevice device;
    // A plain pointer, so that TearDown decides when the manager ends instead of the order of the
    // members.
    cTextureManager* manager = new cTextureManager;
};

// None of these files exists. Positions are 0 for A.TGA and 1 for B.TGA, and the test follows
// position 0 through release and reuse.
TEST_F(TextureManager, ReferenceCountsAcrossLoadsDeletesAndReloads)
{
    const int a = manager->LoadTexture("A.TGA");
    const int b = manager->LoadTexture("B.TGA", TEXTURE_MIPMAP);
    EXPECT_EQ(manager->LoadTexture("A.TGA"), a); // a missing file still gets an entry
    EXPECT_EQ(Ref(a), 2);
    EXPECT_EQ(manager->GetNumTextures(), 2);
    EXPECT_EQ(manager->GetTexture(b)->GetFlags(), unsigned{TEXTURE_MIPMAP});
    EXPECT_EQ(manager->GetTexture(b)->GetLoadingSourceType(), TEXTURE_SOURCE_FILE);

    // Deleting by index and deleting by name lower the same count: two loads gave 2, this leaves
    // 1, and the delete by name reaches 0 and destroys the texture.
    manager->DeleteTexture(a);
    EXPECT_EQ(Ref(a), 1);
    manager->DeleteTexture("A.TGA");
    EXPECT_EQ(manager->GetTexture(a), nullptr);
    EXPECT_EQ(manager->GetNumTextures(), 1);
    // The list keeps its length when a texture goes. The gap at position 0 stays, so that index 1,
    // still held by callers, keeps meaning B.TGA.
    EXPECT_EQ(manager->GetTextureListSize(), 2);
    EXPECT_EQ(manager->LoadTexture("C.TGA"), a); // the freed position is reused
    // Positions 0 and 1 are taken again by now, so a name that differs only in case becomes a new
    // texture at the end of the list.
    EXPECT_EQ(manager->LoadTexture("a.tga"), 2); // names are compared exactly

    // The "none" index and an unknown name are accepted without effect; the event list at the end
    // shows no destroy for them. An index beyond the list, as below, is logged instead.
    manager->DeleteTexture(TEXTURE_NONE_INDEX);
    manager->DeleteTexture("NOT THERE");
    test::LogCapture log;
    manager->DeleteTexture(99);
    EXPECT_NE(log.Text().find("no texture at index 99"), std::string::npos);
    // A.TGA appears with one load although it was requested twice, because the second request only
    // raised its count.
    EXPECT_EQ(g_events, (std::vector<std::string>{"load A.TGA", "load B.TGA", "destroy A.TGA", "load C.TGA",
                                                  "load a.tga"}));
}

TEST_F(TextureManager, CallbacksHearOfFileTexturesOnly)
{
    // Static, so that the lambdas can reach it without a capture. It survives a repeated run of
    // the test, hence the clear.
    static std::vector<std::string> heard;
    heard.clear();
    int user = 0;
    manager->SetCallBackUserData(&user);
    manager->SetLoadCallBack([](const char* name, void* data) { heard.push_back(std::string("+") + name); });
    manager->SetReleaseCallBack([](const char* name, void* data)
                                { heard.push_back(std::string("-") + name); });
    const unsigned pixels[4] = {};
    const int file = manager->LoadTexture("F.TGA");
    const int memory = manager->LoadTextureFromMemory("M", pixels, 2, 2);
    // Raises the count of F.TGA to 2 and must not call the load callback again. Of the two deletes
    // that follow, the first is silent and the second, reaching 0, calls the release callback.
    manager->LoadTexture("F.TGA");
    manager->DeleteTexture(file);
    manager->DeleteTexture(file);
    manager->DeleteTexture(memory);
    EXPECT_EQ(heard, (std::vector<std::string>{"+F.TGA", "-F.TGA"}));
    EXPECT_EQ(manager->GetCallBackUserData(), &user);
}

// Three textures from three sources are loaded again with an extra flag. The memory texture takes
// the flag and reloads; the created target and the file texture keep the flags of their first
// load.
TEST_F(TextureManager, LoadingAgainAddsFlagsAndReloadsOnlyMemoryAndCreatedTextures)
{
    const unsigned pixels[4] = {};
    const int memory = manager->LoadTextureFromMemory("M", pixels, 2, 2);
    const int target = manager->LoadTexture(TEXTURE_SOURCE_EMPTY, TEXTURE_TARGET, "T", nullptr, 64, 64, 0);
    const int file = manager->LoadTexture("F.TGA");
    g_events.clear();
    // The flags of M go from 0 to TEXTURE_ALPHA, which is a change and causes the one expected
    // reload.
    manager->LoadTextureFromMemory("M", TEXTURE_ALPHA, pixels, 2, 2);
    manager->LoadTextureFromMemory("M", TEXTURE_ALPHA, pixels, 2, 2); // nothing new: no reload
    manager->LoadTexture(TEXTURE_SOURCE_EMPTY, TEXTURE_ALPHA, "T", nullptr, 64, 64, 0);
    manager->LoadTexture("F.TGA", TEXTURE_ALPHA);
    EXPECT_EQ(g_events, (std::vector<std::string>{"reload M"}));
    EXPECT_EQ(manager->GetTexture(memory)->GetFlags(), unsigned{TEXTURE_ALPHA});
    EXPECT_EQ(manager->GetTexture(memory)->GetMemoryLoadSource(), pixels);
    EXPECT_EQ(manager->GetTexture(target)->GetFlags(), unsigned{TEXTURE_TARGET});
    EXPECT_EQ(manager->GetTexture(file)->GetFlags(), 0u);
    // A repeated load counts as a reference whether or not it reloaded: one first load and two
    // more give 3.
    EXPECT_EQ(Ref(memory), 3);
    EXPECT_EQ(manager->LoadLightMap(pixels, 2, 2), -1);
}

TEST_F(TextureManager, ScaleIsClampedAndReloadsFileTexturesWhenItChanges)
{
    const unsigned pixels[4] = {};
    const int file = manager->LoadTexture("F.TGA");
    manager->LoadTextureFromMemory("M", pixels, 2, 2);
    g_events.clear();
    // The manager starts at 1.0, so this is no change and must not cost a reload.
    manager->SetScale(1.0f);
    EXPECT_TRUE(g_events.empty());
    // Below the lower limit, so 0.1 is stored. The new scale is also passed on to the textures
    // already loaded.
    manager->SetScale(0.05f);
    EXPECT_FLOAT_EQ(manager->GetScale(), 0.1f);
    EXPECT_FLOAT_EQ(manager->GetTexture(file)->GetScale(), 0.1f);
    manager->SetScale(5.0f);
    EXPECT_FLOAT_EQ(manager->GetScale(), 1.0f);
    // One reload for 1.0 to 0.1 and one for 0.1 back to 1.0. The memory texture M is in the list
    // too but is not reloaded.
    EXPECT_EQ(g_events, (std::vector<std::string>{"reload F.TGA", "reload F.TGA"}));
    manager->SetScale(0.5f);
    // A texture loaded after the change gets the manager's current scale from the start.
    EXPECT_FLOAT_EQ(manager->GetTexture(manager->LoadTexture("G.TGA"))->GetScale(), 0.5f);
}

// Runs the same kinds of request against a device with some of its parameter words off and then
// on, so that a refusal can be traced to the device and not to the request.
TEST_F(TextureManager, ValidationAgainstTheDeviceAndTheFiles)
{
    WriteTga("ONE.TGA", 0);
    WriteTga("FACE3.TGA", 0);
    const unsigned bump = TEXTURE_BUMP, lum = TEXTURE_BUMP_LUMINANCE, z = TEXTURE_TARGET_ZBUFFER;
    EXPECT_EQ(manager->CheckValidation(TEXTURE_SOURCE_EMPTY, 0, "X"), 0); // no plain format yet
    // Words 15, 20 and 21 stay 0 here, which is why the z-buffer and bump cases in the table are
    // refused.
    for (int word : {8, 9, 10, 11, 12, 14, 16, 18})
        device.SetParam(word, 1);
    struct tCase
    {
        _tRenderTextureLoadingSource source;
        unsigned flags;
        const char* name;
        int valid;
    };
    // A memory source is valid without a file of that name. A cube name lists its faces separated
    // by spaces, and one existing face among the first six is enough: FACE3.TGA counts as the
    // third name, even behind a double space, but not as the seventh.
    const tCase cases[] = {
        {TEXTURE_SOURCE_FILE, 0, "ONE.TGA", 1},
        {TEXTURE_SOURCE_FILE, 0, "TWO.TGA", 0},
        {TEXTURE_SOURCE_FILE, 0, "", 0},
        {TEXTURE_SOURCE_MEMORY, 0, "TWO.TGA", 1},
        {TEXTURE_SOURCE_FILE, TEXTURE_CUBE, "F1.TGA F2.TGA  FACE3.TGA F4.TGA F5.TGA F6.TGA", 1},
        {TEXTURE_SOURCE_FILE, TEXTURE_CUBE, "F1.TGA F2.TGA F4.TGA F5.TGA F6.TGA F7.TGA FACE3.TGA", 0},
        {TEXTURE_SOURCE_EMPTY, TEXTURE_TARGET | z, "T", 0}, // no z-buffer format
        {TEXTURE_SOURCE_EMPTY, z, "T", 0},                  // a plain texture never has one
        {TEXTURE_SOURCE_EMPTY, bump, "B", 0},
        {TEXTURE_SOURCE_EMPTY, lum, "L", 0},
    };
    for (const tCase& c : cases)
        EXPECT_EQ(manager->CheckValidation(c.source, c.flags, c.name), c.valid) << c.name << " " << c.flags;

    // With these words on, a target with a z-buffer and a bump texture, both refused above, become
    // valid.
    for (int word : {15, 20, 21})
        device.SetParam(word, 1);
    EXPECT_EQ(manager->CheckValidation(TEXTURE_SOURCE_EMPTY, TEXTURE_TARGET | z, "T"), 1);
    EXPECT_EQ(manager->CheckValidation(TEXTURE_SOURCE_EMPTY, bump | lum, "B"), 1);
    // The last argument 1 asks for validation first: a missing file then gives -1, where the plain
    // LoadTexture calls of the other tests get an entry for it.
    EXPECT_EQ(manager->LoadTexture(TEXTURE_SOURCE_FILE, 0, "TWO.TGA", nullptr, -1, -1, 1), -1);
    const int one = manager->LoadTexture(TEXTURE_SOURCE_FILE, 0, "ONE.TGA", nullptr, -1, -1, 1);
    // The device changes after ONE.TGA was loaded. A texture already in the list still passes, and
    // loading it again gives its old index.
    device.SetParam(9, 0);
    EXPECT_EQ(manager->CheckValidation(TEXTURE_SOURCE_FILE, 0, "ONE.TGA"), 1); // present: valid
    EXPECT_EQ(manager->LoadTexture(TEXTURE_SOURCE_FILE, 0, "ONE.TGA", nullptr, -1, -1, 1), one);
}

// Name lookup has to work for textures from before the batch and from within it, through nesting,
// a buffer change and a deletion.
TEST_F(TextureManager, LoadBatchesListTheirTexturesUntilTheOutermostEnds)
{
    manager->LoadTexture("BEFORE.TGA");
    manager->BeginTextureLoad();
    manager->BeginTextureLoad();
    const int inside = manager->LoadTexture("INSIDE.TGA");
    // Closes the inner level only; the batch itself is still open for the steps below.
    manager->EndTextureLoad();
    EXPECT_EQ(manager->GetTextureIndex("INSIDE.TGA"), inside);
    EXPECT_EQ(manager->GetTextureIndex("BEFORE.TGA"), 0);
    manager->DestroyBuffers(); // the device reallocates its buffers within the batch
    manager->CreateBuffers();
    // Frees a position that was filled in this same batch. AGAIN.TGA then takes it over, so a
    // lookup must not be misled by what the batch noted for INSIDE.TGA.
    manager->DeleteTexture(inside);
    EXPECT_EQ(manager->LoadTexture("AGAIN.TGA"), inside);
    EXPECT_EQ(manager->GetTextureIndex("AGAIN.TGA"), inside);
    manager->EndTextureLoad();
    manager->EndTextureLoad(); // unbalanced: ignored
    EXPECT_EQ(manager->GetTextureIndex("AGAIN.TGA"), inside);
}

// The sum of the time steps shows which updates a controller received.
class cCountingController : public cTextureController
{
public:
    void Update(float timeStep) override { total += timeStep; }
    float total = 0;
};

TEST_F(TextureManager, ControllersAreUpdatedAndReportedWhenLeftAtShutdown)
{
    cCountingController first, second, third;
    const int index = manager->LoadTexture("VIDEO.TGA", TEXTURE_VIDEO);
    // Ties this controller to the texture, which is what the lookup by texture further down relies
    // on.
    second.Init(manager->GetTexture(index));
    for (cTextureController* controller :
         {(cTextureController*)&first, (cTextureController*)&second, (cTextureController*)&third})
        manager->AddTextureController(controller);
    manager->Update(0.5f);
    manager->RemoveTextureController(&first);
    manager->RemoveTextureController(&first); // not listed: ignored
    manager->Update(0.25f);
    // The first controller was removed after the 0.5 step and misses the 0.25 one; the second got
    // both, 0.75.
    EXPECT_FLOAT_EQ(first.total, 0.5f);
    EXPECT_FLOAT_EQ(second.total, 0.75f);
    EXPECT_EQ(manager->GetTextureController(0), &third); // the last moved into the gap
    EXPECT_EQ(manager->GetTextureController(manager->GetTexture(index)), &second);
    EXPECT_EQ(manager->GetNumTextureControllers(), 2);

    test::LogCapture log;
    // Removes textures that are still referenced, with a warning that gives the count, and also
    // reports the two controllers still listed.
    manager->DeleteAll();
    EXPECT_NE(log.Text().find("Warning: Texture (VIDEO.TGA) still has (1) references!"), std::string::npos);
    EXPECT_NE(log.Text().find("2 texture controllers were not released"), std::string::npos);
    EXPECT_EQ(manager->GetNumTextures(), 0);
    EXPECT_EQ(manager->GetTextureListSize(), 0);
    // The controllers are locals and the manager lives until TearDown, so they are taken off its
    // list before they go out of scope.
    manager->RemoveTextureController(&second);
    manager->RemoveTextureController(&third);
}

TEST_F(TextureManager, CanonicalNames)
{
    // The name is put in upper case and its extension replaced by .TGA, or added if there is none.
    // Slashes stay as they are, and a dot in a folder name, as in a.b/c, does not count as an
    // extension.
    const char* cases[][2] = {
        {"textures/wall.dds", "TEXTURES/WALL.TGA"},
        {"tex\\sky", "TEX\\SKY.TGA"},
        {"a.b/c", "A.B/C.TGA"},
        {"name.tga", "NAME.TGA"},
        {"", ".TGA"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(cTextureManager::GetTextureName(c[0]), c[1]) << c[0];
}

// A dictionary "TEX\\SET.MTP" of three textures, one of them under a name with another extension.
class TextureDictionary : public TextureManager
{
protected:
    // Type 10 makes the entries run-length compressed, so the length of an entry does not follow
    // from the image size.
    void SetUp() override
    {
        TextureManager::SetUp();
        auto tga = [](unsigned texel) { return test::EncodeTga({texel, texel}, 2, 1, {10, 32, 0}); };
        std::filesystem::create_directories(dir.File("TEX"));
        test::WriteWholeFile(dir.File("TEX/SET.MTP"), test::WriteMtp({{"a.tga", tga(0xFF0000AA)},
                                                                      {"b.dds", tga(0xFF0000BB)},
                                                                      {"c.tga", tga(0xFF0000CC)}}));
    }
};

TEST_F(TextureDictionary, TexturesLoadWithoutReferencesUntilLoadedByName)
{
    // Takes position 0, so that the dictionary's textures are expected at 1, 2 and 3.
    manager->LoadTexture("FIRST.TGA");
    test::LogCapture log;
    manager->LoadTextureDictionary("TEX\\SET.MTP");
    EXPECT_NE(log.Text().find(" === Texture Dictionary 'TEX\\SET.MTP' ==="), std::string::npos);
    // The spelling is that of the log message. Corrected here alone, this search would find
    // nothing and the check would pass whatever was logged.
    EXPECT_EQ(log.Text().find("not propperly read"), std::string::npos);
    const char* names[] = {"TEX\\A.TGA", "TEX\\B.TGA", "TEX\\C.TGA"};
    const unsigned texels[] = {0xFF0000AA, 0xFF0000BB, 0xFF0000CC};
    for (int i = 0; i < 3; ++i)
    {
        const int index = manager->GetTextureIndex(names[i]);
        ASSERT_EQ(index, i + 1) << names[i];
        auto* texture = static_cast<cTestTexture*>(manager->GetTexture(index));
        // A different texel for each entry shows that the reader was placed at the right one
        // within the multi-file.
        EXPECT_EQ(texture->firstTexel, texels[i]);
        EXPECT_EQ(texture->GetRef(), 0);
        EXPECT_EQ(texture->GetFlags(), unsigned{TEXTURE_DICTIONARY});
        EXPECT_EQ(texture->GetOriginalWidth(), 2);
    }
    EXPECT_EQ(manager->GetNumTextures(), 4);

    // Finds the texture the dictionary brought in and takes the first reference on it, from 0 to
    // 1.
    EXPECT_EQ(manager->LoadTexture("TEX\\B.TGA"), 2);
    EXPECT_EQ(Ref(2), 1);
    // Loading the dictionary again finds every name present: nothing is read.
    g_events.clear();
    manager->LoadTextureDictionary("TEX\\SET.MTP");
    EXPECT_TRUE(g_events.empty());
    // Destroys the textures with a count of 0, A and C. B, loaded by name, and FIRST.TGA remain,
    // which makes 2.
    manager->ReleaseUnusedTextures();
    EXPECT_EQ(g_events, (std::vector<std::string>{"destroy TEX\\A.TGA", "destroy TEX\\C.TGA"}));
    EXPECT_EQ(manager->GetNumTextures(), 2);

    // The lower-case name already removes the dictionary, unlike texture names, which are compared
    // exactly. The log is cleared so that "not found" can only come from the second call.
    manager->UnloadTextureDictionary("tex\\set.mtp");
    log.Clear();
    manager->UnloadTextureDictionary("TEX\\SET.MTP");
    EXPECT_NE(log.Text().find("Texture dictionary 'TEX\\SET.MTP' not found!"), std::string::npos);
    manager->LoadTextureDictionary("TEX\\NONE.MTP"); // does not open: nothing happens
}

TEST_F(TextureDictionary, AnEntryReadOnlyInPartIsReported)
{
    // Replaces the class that the base SetUp chose; it takes effect because the dictionary has not
    // been loaded yet. TearDown restores the engine's default.
    cTexture::m_pInstanceFunction = &cHeaderOnlyTexture::Instance;
    test::LogCapture log;
    manager->LoadTextureDictionary("TEX\\SET.MTP");
    // The message uses the entry's name as stored in the multi-file, not the canonical upper-case
    // one.
    EXPECT_NE(log.Text().find("texture 'TEX\\a.tga' was not propperly read"), std::string::npos);
    EXPECT_NE(log.Text().find("texture 'TEX\\c.tga' was not propperly read"), std::string::npos);
    EXPECT_EQ(manager->GetNumTextures(), 3);
}

TEST_F(TextureDictionary, BlocksCarryDictionariesAndMemoryTexturesAcrossAReset)
{
    // The load wants 32 MB and the device below offers 16 MB. The restored texture is expected at
    // half scale, 16 / 32 = 0.5.
    manager->SetLoadMemoryAmount(32 << 20);
    tRenderCapability caps{};
    caps.word[RENDER_CAP_TEXTURE_MEMORY] = 16 << 20;
    device.SetCaps(caps);
    EXPECT_EQ(manager->GetPrecacheSize(), 12u);

    const unsigned pixels[4] = {1, 2, 3, 4};
    // Holds position 0 until it is deleted before the blocks are written, so that the list has a
    // gap which the restore must reproduce.
    manager->LoadTexture("GAP.TGA");
    manager->LoadTextureDictionary("TEX\\SET.MTP");
    const int memory = manager->LoadTextureFromMemory("MEM", TEXTURE_ALPHA, pixels, 2, 2);
    const int target = manager->LoadTexture(TEXTURE_SOURCE_EMPTY, TEXTURE_TARGET, "RT", nullptr, 64, 32, 0);
    manager->LoadTexture("FILE.TGA");
    manager->DeleteTexture(0);

    // Each block is written exactly to its announced size.
    std::vector<unsigned char> dictionaries(manager->GetPrecacheDictionarySize() + 1, 0xEE);
    // One byte more than announced, filled with 0xEE like the other buffer: a write past the
    // announced size would change that last byte.
    std::vector<unsigned char> textures(manager->GetPrecacheSize() + 1, 0xEE);
    manager->PrecacheDictionary(dictionaries.data());
    manager->Precache(textures.data());
    EXPECT_EQ(dictionaries.back(), 0xEE);
    EXPECT_EQ(textures.back(), 0xEE);
    EXPECT_NE(dictionaries[dictionaries.size() - 2], 0xEE);
    // 12 is the length of TEX\SET.MTP with its terminator and 10 that of a name such as TEX\A.TGA
    // with its own; together with the fixed parts this makes 86 bytes.
    EXPECT_EQ(manager->GetPrecacheDictionarySize(), 4u + 12 + 4 + 3 * (12 + 10));

    test::LogCapture log;
    manager->DeleteAll();
    g_events.clear();
    // Works on an emptied manager, dictionaries first and the other textures after them, the order
    // in which the blocks were written.
    manager->RestoreDictionary(dictionaries.data());
    manager->Restore(textures.data());
    // The fifth character is the letter after the folder, so A, B and C are expected at 1, 2 and
    // 3, their positions before the reset.
    for (const char* name : {"TEX\\A.TGA", "TEX\\B.TGA", "TEX\\C.TGA"})
        EXPECT_EQ(manager->GetTextureIndex(name), name[4] - 'A' + 1) << name;
    EXPECT_EQ(manager->GetTextureIndex("MEM"), memory);
    EXPECT_EQ(manager->GetTextureIndex("RT"), target);
    EXPECT_EQ(manager->GetTextureIndex("FILE.TGA"), -1); // file textures come back with their shaders
    EXPECT_EQ(manager->GetTexture(0), nullptr);
    const cTexture* restored = manager->GetTexture(memory);
    // The same address comes back, not a copy of the pixels, so the caller's array has to outlive
    // the reset.
    EXPECT_EQ(restored->GetMemoryLoadSource(), pixels);
    EXPECT_EQ(restored->GetFlags(), unsigned{TEXTURE_ALPHA});
    EXPECT_EQ(restored->GetLoadingSourceType(), TEXTURE_SOURCE_MEMORY);
    EXPECT_EQ(restored->GetWidth(), 2);
    EXPECT_FLOAT_EQ(restored->GetScale(), 0.5f);
    EXPECT_EQ(manager->GetTexture(target)->GetHeight(), 32);
    // Three dictionary textures, MEM and RT; the gap at 0 and FILE.TGA are not counted.
    EXPECT_EQ(manager->GetNumTextures(), 5);
    EXPECT_EQ(manager->GetTexture(1)->GetFlags(), unsigned{TEXTURE_DICTIONARY});
}

TEST_F(TextureManager, DumpCopiesFilesBelowThePrefixOnly)
{
    WriteTga("ART/WALL.TGA", 0x11223344);
    WriteTga("ROOF.TGA", 0x55667788);
    manager->LoadTexture("ART\\WALL.TGA");
    // ROOF.TGA exists and the path would even end inside the prefix, yet a name with ".." must be
    // refused when saving.
    manager->LoadTexture("ART\\..\\ROOF.TGA");
    manager->LoadTexture("MISSING.TGA");
    // The prefix is a folder inside a private one, so that what lands beside it is this test's
    // own and not that of another process sharing the temporary folder.
    test::TempDir root;
    const std::string out = root.File("out");
    // Only the prefix folder is made here; the ART folder below it has to come from the dump.
    std::filesystem::create_directory(out);
    test::LogCapture log;
    manager->DumpTexturesFiles((out + "/").c_str());
    EXPECT_EQ(test::ReadWholeFile(out + "/ART/WALL.TGA"), test::ReadWholeFile(dir.File("ART/WALL.TGA")));
    EXPECT_NE(log.Text().find("error while saving"), std::string::npos); // the path with ".."
    EXPECT_NE(log.Text().find("Couldn't load texture 'MISSING.TGA'"), std::string::npos);
    int files = 0;
    // Searches from the parent of the prefix, so that a file written one level too high is counted
    // as well.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1) << "nothing beside the dumped file, in the prefix or next to it";
}
} // namespace
