// The builder's "sound" lines: what it takes, and the entries surviving a build, a save, a load
// and the loaded level's own save.
#include "world/bsp/bsp_sound_level.h"

#include "world_level.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/sound_level.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace
{
// Only the builder saves levels.
int SaveBuilt(cBspTree& tree, const std::string& path)
{
    // inCompiler is static and shared by every tree. It is raised just for the save and lowered
    // before returning, so the loads that follow run without it, whether or not the save worked.
    cBspTree::inCompiler = 1;
    const int saved = tree.Save(path.c_str(), SAVE_LEVEL | SAVE_ENTITIES | SAVE_PORTALS);
    cBspTree::inCompiler = 0;
    return saved;
}

TEST(BspEnvSoundsBuilder, SoundLines)
{
    const struct
    {
        const char* line;
        bool parses;
    } cases[] = {
        {"sound 0 rain 10 2 20", true},
        {"sound 1 cave -3.5 0.25 1e3", true},
        {"sound 0 rain 10 2", false},      // a coordinate short
        {"sound rain 0 10 2 20", false},   // name before kind
        {"sound 0 rain 10 2 20 9", false}, // a word too many
        {"sound 0 rain 10 two 20", false}, // not a number
        {"sound 0 rain 10 2 1e99", false}, // no float
        {"sound 99999999999 rain 1 2 3", false},
        {"sound", false},
    };
    for (const auto& c : cases)
    {
        // A fresh description per case makes the count of sounds belong to this line alone.
        mapbuilder::tDescription description;
        std::string error;
        EXPECT_EQ(c.parses, mapbuilder::Parse(c.line, description, error)) << c.line;
        // A refused line must leave no half-read entry behind.
        EXPECT_EQ(c.parses ? size_t(1) : size_t(0), description.sounds.size()) << c.line;
        if (!c.parses) EXPECT_EQ("line 1: bad sound", error) << c.line;
    }
}

TEST(BspEnvSoundsBuilder, EntriesSurviveTheBuildAndBothSaves)
{
    // The first sound line ends in a # remark, which must not count as an extra word.
    const std::string text = std::string(test::kTwoRoomsAndCorner) + R"(
sound 0 hum 35 2 5 # room B
sound 1 hall 5 2 2
sound 7 drip 5.5 0.25 30
)";
    test::TempDir dir;
    const std::string first = dir.File("built.bsp"), second = dir.File("saved_again.bsp");
    cBspTree built;
    // The builder fills the tree's level directly, so the first file comes from built data and the
    // second from loaded data.
    mapbuilder::cLevelBuilder(test::Describe(text)).Build(built.EditLevel());
    ASSERT_EQ(1, SaveBuilt(built, first));
    cBspTree loaded;
    // Only geometry is asked for, and the sounds must come along all the same.
    ASSERT_EQ(1, loaded.Load(first.c_str(), LOAD_GEOMETRY));
    ASSERT_EQ(1, SaveBuilt(loaded, second));
    cBspTree reloaded;
    ASSERT_EQ(1, reloaded.Load(second.c_str(), LOAD_GEOMETRY));

    // The fractions 5.5 and 0.25 are exact in binary, so positions can be compared for equality.
    const tSoundLevelEntry expected[] = {
        {0, "hum", {35, 2, 5}}, {1, "hall", {5, 2, 2}}, {7, "drip", {5.5f, 0.25f, 30}}};
    for (cBspTree* tree : {&loaded, &reloaded})
    {
        cBspSoundLevel level(*tree);
        // Stops the test on a wrong count, since the loop below reads entries 0 to 2.
        ASSERT_EQ(level.GetSoundEntryCount(), 3);
        for (int i = 0; i < 3; ++i)
        {
            const tSoundLevelEntry entry = level.GetSoundEntry(i);
            EXPECT_EQ(entry.kind, expected[i].kind) << i;
            EXPECT_STREQ(entry.name, expected[i].name) << i;
            EXPECT_EQ(entry.position, expected[i].position) << i;
        }
    }
}
} // namespace
