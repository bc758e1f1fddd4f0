// Builder levels for the collision step's tests: written, loaded and made the current level
// (g_bsp) for the length of a test.
#pragma once

#include "../../tools/map_builder/level_builder.h"

#include "quorblet/bsp_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace test
{
// A 10 x 6 x 10 room: its six walls are brushes.
inline const char* kRoom = "open 0 0 0 10 6 10\n";
// The room with water 2 deep over its floor's far half.
inline const char* kRoomWithPool = "open 0 0 0 10 6 10\nwater 5 0 0 10 2 10\n";
// The room with a flat terrain 1 high over its floor.
inline const char* kTerrainRoom = "open 0 0 0 10 6 10\nterrain 0 0 0 1 1 4 0.625 0.001 flat\n";

class cCurrentLevel
{
public:
    explicit cCurrentLevel(const char* description, int loadFlags = LOAD_GEOMETRY) : m_saved(g_bsp)
    {
        mapbuilder::tDescription parsed;
        std::string error;
        EXPECT_TRUE(mapbuilder::Parse(description, parsed, error)) << error;
        const std::string map = m_dir.File("level.bsp");
        EXPECT_EQ(1, mapbuilder::WriteLevel(parsed, map.c_str(), true));
        EXPECT_EQ(1, m_tree.Load(map.c_str(), loadFlags));
        g_bsp = &m_tree;
    }
    ~cCurrentLevel() { g_bsp = m_saved; }
    cCurrentLevel(const cCurrentLevel&) = delete;
    cCurrentLevel& operator=(const cCurrentLevel&) = delete;

    cBspTree& Tree() { return m_tree; }

private:
    cBspTree* m_saved;
    TempDir m_dir;
    cBspTree m_tree;
};
} // namespace test
