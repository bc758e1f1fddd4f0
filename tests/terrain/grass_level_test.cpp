// A builder level with grass on its terrain: the map carries the grass chunk, the loader makes the
// grass on the level's terrain, a grass chunk without a terrain is ignored, and saving keeps it.
#include "../../tools/map_builder/level_builder.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/terrain_grass.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
TEST(GrassLevel, TheLoaderMakesTheGrassOnlyOnATerrain)
{
    const struct
    {
        const char* name;
        const char* text;
        bool grass;
    } cases[] = {
        {"on a terrain",
         "open 0 0 0 64 60 64\nterrain 0 0 0 2 2 4 2 0.001 flat\ngrass 14 28 0.2 0.5 mask.msk 0 0.5\n", true},
        {"without a terrain", "open 0 0 0 64 60 64\ngrass 14 28 0.2 0.5 mask.msk 0 0.5\n", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        mapbuilder::tDescription description;
        std::string error;
        ASSERT_TRUE(mapbuilder::Parse(c.text, description, error)) << error;
        const std::string map = dir.File("grass.bsp");
        ASSERT_EQ(1, mapbuilder::WriteLevel(description, map.c_str()));
        EXPECT_EQ(c.grass, std::filesystem::exists(dir.File("mask.msk")));
        cBspTree tree;
        ASSERT_EQ(1, tree.Load(map.c_str(), LOAD_GEOMETRY));
        ASSERT_EQ(c.grass, tree.GetGrass() != nullptr);
        if (!c.grass) continue;
        EXPECT_EQ(28, tree.GetGrass()->GetSettings().bladesAcross);
        EXPECT_STREQ("mask.msk", tree.GetGrass()->GetSettings().maskName);
        // Saved again, the level keeps its grass.
        const std::string again = dir.File("again.bsp");
        cBspTree::inCompiler = 1; // as the builder saves
        const int saved = tree.Save(again.c_str(), SAVE_LEVEL | SAVE_ENTITIES | SAVE_PORTALS);
        cBspTree::inCompiler = 0;
        ASSERT_EQ(1, saved);
        cBspTree reloaded;
        ASSERT_EQ(1, reloaded.Load(again.c_str(), LOAD_GEOMETRY));
        ASSERT_NE(nullptr, reloaded.GetGrass());
        EXPECT_EQ(0.5f, reloaded.GetGrass()->GetSettings().bladeHeight);
    }
}
} // namespace
