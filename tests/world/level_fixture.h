// A test on the builder's two rooms and a corner, written and loaded with the given flags.
#pragma once

#include "world_level.h"

#include "quorblet/bsp_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace test
{
template <int Flags> class BuiltLevelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map = dir.File("level.bsp");
        ASSERT_EQ(1, mapbuilder::WriteLevel(Describe(kTwoRoomsAndCorner), map.c_str()));
        ASSERT_EQ(1, tree.Load(map.c_str(), Flags));
    }

    TempDir dir;
    std::string map;
    cBspTree tree;
};
} // namespace test
