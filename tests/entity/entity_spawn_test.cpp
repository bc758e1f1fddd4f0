// Entities spawned from a level's key/value text, as the map builder writes it.
#include "entity_fixtures.h"

#include "../../tools/map_builder/entities_chunk.h"

#include "quorblet/entity_spawn.h"
#include "quorblet/obj_manager.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
// Feeds entity text to SpawnEntities, first text made by the map builder's own parser and writer,
// then short hand-written blocks, most of them damaged. The result is the number of entities
// spawned, or -1 for text that breaks the block form.
int Spawn(const std::string& text, cObjManager& manager)
{
    return SpawnEntities(text.data(), text.size(), manager);
}

TEST(EntitySpawn, TheMapBuildersTextSpawnsItsEntities)
{
    std::vector<tEntityDesc> entities;
    std::istringstream crate(R"(base_entity "position" "100 200 300" "angle" "0 90 0")");
    std::istringstream door(R"(base_entity "position" "0 0 0" "scenario" "2")");
    ASSERT_TRUE(ParseEntityLine(crate, entities));
    ASSERT_TRUE(ParseEntityLine(door, entities));
    std::istringstream unpaired(R"(base_entity "position")");
    EXPECT_FALSE(ParseEntityLine(unpaired, entities));
    const std::string text = EntitiesText(entities);
    // The first 60 characters end just after the "angle" key.
    EXPECT_EQ(text.substr(0, 60),
              "{\n\"classname\" \"base_entity\"\n\"position\" \"100 200 300\"\n\"angle\"");

    cObjManager manager;
    // The scenario is shared by all entities, so it is reset below, before it can affect other
    // tests.
    cObjEntity::SetScenario(1);
    EXPECT_EQ(Spawn(text, manager), 1) << "the door belongs to scenario 2";
    cObjEntity::ResetScenario();
    ASSERT_EQ(manager.GetEntityCount(), 1);
    // Spawning divides positions by 100 but leaves angles as written: "100 200 300" gives (1, 2,
    // 3).
    EXPECT_EQ(manager.Get(0)->GetPos(), tVect3(1, 2, 3));
    EXPECT_EQ(manager.Get(0)->GetAngle(), tVect3(0, 90, 0));
}

TEST(EntitySpawn, DamagedTextStopsWithALogLine)
{
    struct tCase
    {
        const char* text;
        int spawned;
    };
    // A well-formed block with an unknown or absent class name spawns nothing and gives 0; an
    // unclosed, unpaired or stray piece gives -1, even after a good block.
    const tCase cases[] = {
        {"", 0},
        {"{ \"classname\" \"base_entity\" }", 1},
        {"{ \"classname\" \"no_such_type\" }", 0},
        {"{ \"position\" \"1 2 3\" }", 0},
        {"{ \"classname\" \"base_entity\"", -1},
        {"{ \"classname\" \"base_entity }", -1},
        {"{ \"classname\" }", -1},
        {"}", -1},
        {"{ \"classname\" \"base_entity\" } junk", -1},
    };
    for (const tCase& c : cases)
    {
        cObjManager manager;
        test::LogCapture log;
        EXPECT_EQ(Spawn(c.text, manager), c.spawned) << c.text;
        if (c.spawned < 0)
            EXPECT_NE(log.Text().find("SpawnEntities: entity block"), std::string::npos) << c.text;
    }
}
} // namespace
