// The instruction table: a number names one instruction of its group.
#include "script/instruction_set.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace
{
TEST(InstructionSet, EveryNumberOfAGroupHasOneName)
{
    const char* const prefixes[] = {"SYS_", "MAT_", "BIN_", "ASS_", "SLT_", "FNC_", "EXT_"};
    std::set<std::pair<int, int>> numbers;
    std::set<std::string> names;
    for (const tScrInstructionName& instruction : kScrInstructionNames)
    {
        SCOPED_TRACE(instruction.name);
        // The compiler's own instructions lie in a group the machine never runs.
        const bool pseudo = instruction.group == SCR_GROUP_IC;
        ASSERT_TRUE(pseudo || instruction.group <= SCR_GROUP_EXT);
        EXPECT_EQ(std::string(instruction.name).rfind(pseudo ? "IC_" : prefixes[instruction.group], 0), 0u);
        EXPECT_TRUE(numbers.insert({instruction.group, instruction.number}).second);
        EXPECT_TRUE(names.insert(instruction.name).second);
    }
    EXPECT_GT(SCR_GROUP_IC, SCR_GROUP_EXT);
}
} // namespace
