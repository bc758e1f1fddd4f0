/*
 * Builds short intermediate code lists by hand, passes them to FinishCode and checks the finished
 * array. Markers such as labels, empties and loop starts take no slot there, and jumps end up
 * holding the index of a real instruction. FinishCode also writes back into the list's own nodes,
 * so a test can keep a node pointer and read its final op and index afterwards.
 */
#include "script/compiler/code_finish.h"

#include "script/instruction_set.h"

#include <gtest/gtest.h>

namespace
{
struct Ops
{
    cIntCodePool pool;
    tCodeSeq list;
    // Appends at once; a forward jump's label is instead made with pool.New and appended later,
    // where the jump should land.
    tIntCode* Add(int group, int op, uint32_t operand = 0, tIntCode* target = nullptr)
    {
        tIntCode* code = pool.New(group, op, operand, target);
        list.Append(code);
        return code;
    }
};

// FinishCode puts this many instructions in front, so the first one added by a test has index 4.
constexpr int kFixed = 4;

TEST(CodeFinish, FixedPrologueAndEmptyRemoval)
{
    Ops ops;
    ops.Add(SCR_GROUP_IC, IC_EMPTY);
    ops.Add(SCR_GROUP_SYS, SYS_PUSH_CONST, 42);
    ops.Add(SCR_GROUP_IC, IC_LABEL);
    ops.Add(SCR_GROUP_IC, IC_EMPTY);
    ops.Add(SCR_GROUP_SYS, SYS_RETURN);
    const tFinishedCode done = FinishCode(ops.pool, ops.list);
    ASSERT_TRUE(done.error.empty());
    // Both empties and the label vanish, leaving the push and the return: 4 + 2 = 6.
    ASSERT_EQ(done.code.size(), static_cast<size_t>(kFixed + 2));
    const int fixed[kFixed] = {SYS_NOP_FILLER, SYS_RESUME_CREATOR_EXIT, SYS_NOP_FILLER, SYS_RESUME_CREATOR};
    for (int i = 0; i < kFixed; ++i)
        EXPECT_EQ(done.code[i].op, fixed[i]);
    EXPECT_EQ(done.code[4].op, SYS_PUSH_CONST);
    EXPECT_EQ(done.code[4].operand, 42u);
    EXPECT_EQ(done.code[5].op, SYS_RETURN);
}

TEST(CodeFinish, JumpsLandOnTheNextRealInstruction)
{
    Ops ops;
    tIntCode* label = ops.pool.New(SCR_GROUP_IC, IC_LABEL);
    ops.Add(SCR_GROUP_SYS, SYS_JMP, 0, label); // SysJmp
    ops.Add(SCR_GROUP_SYS, SYS_PUSH_CONST, 1);
    ops.list.Append(label);
    ops.Add(SCR_GROUP_IC, IC_EMPTY);
    ops.Add(SCR_GROUP_SYS, SYS_PUSH_CONST, 2);
    const tFinishedCode done = FinishCode(ops.pool, ops.list);
    ASSERT_TRUE(done.error.empty());
    // The jump is at 4 and the pushes at 5 and 6; label and empty take no slot, so the target is
    // 6.
    EXPECT_EQ(done.code[kFixed].operand, static_cast<uint32_t>(kFixed + 2));
    EXPECT_EQ(done.code[kFixed + 2].operand, 2u);
}

// Nested loops: breaks go to their own block's end, continues to the innermost marker; nesting
// deeper than any fixed stack would allow still resolves.
TEST(CodeFinish, BreakAndContinueResolveAtAnyDepth)
{
    constexpr int kDepth = 300;
    Ops ops;
    std::vector<tIntCode*> starts, breaks, continues;
    for (int depth = 0; depth < kDepth; ++depth)
    {
        starts.push_back(ops.Add(SCR_GROUP_IC, IC_LOOP_START));
        ops.Add(SCR_GROUP_SYS, SYS_PUSH_CONST, depth); // a real instruction the marker moves to
    }
    for (int depth = kDepth - 1; depth >= 0; --depth)
    {
        continues.push_back(ops.Add(SCR_GROUP_IC, IC_CONTINUE));
        breaks.push_back(ops.Add(SCR_GROUP_IC, IC_BREAK, depth));
        ops.Add(SCR_GROUP_IC, IC_END_LABEL, depth);
        ops.Add(SCR_GROUP_SYS, SYS_DROP_WORD);
    }
    const tFinishedCode done = FinishCode(ops.pool, ops.list);
    ASSERT_TRUE(done.error.empty()) << done.error;
    for (int i = 0; i < kDepth; ++i)
    {
        // Jumps were added from the deepest loop outwards, so entry 0 belongs to depth 299. Each
        // loop has one push, so its start lands on 4 + 299 = 303.
        const int depth = kDepth - 1 - i;
        EXPECT_EQ(continues[i]->op, SYS_CONTINUE);
        EXPECT_EQ(done.code[continues[i]->index].operand, static_cast<uint32_t>(kFixed + depth));
        EXPECT_EQ(breaks[i]->op, SYS_BREAK);
        // Only the end label lies between a break and its SYS_DROP_WORD, hence the next index.
        EXPECT_EQ(done.code[breaks[i]->index].operand, static_cast<uint32_t>(breaks[i]->index + 1));
    }
}

TEST(CodeFinish, UnmatchedLoopJumpsFail)
{
    Ops lone;
    lone.Add(SCR_GROUP_IC, IC_CONTINUE);
    EXPECT_EQ(FinishCode(lone.pool, lone.list).error, "Continue block not found");
    Ops open;
    open.Add(SCR_GROUP_IC, IC_LOOP_START);
    // Loop 0 is opened but has no end label for the break to find.
    open.Add(SCR_GROUP_IC, IC_BREAK, 0);
    EXPECT_EQ(FinishCode(open.pool, open.list).error, "Breakable block not found");
}

TEST(CodeFinish, JumpTargetsBeyondSixteenBitsKeepTheirIndex)
{
    constexpr int kCount = 70000;
    Ops ops;
    tIntCode* label = ops.pool.New(SCR_GROUP_IC, IC_LABEL);
    ops.Add(SCR_GROUP_SYS, SYS_JMP, 0, label);
    for (int i = 0; i < kCount; ++i)
        ops.Add(SCR_GROUP_SYS, SYS_NOP_FILLER);
    ops.list.Append(label);
    ops.Add(SCR_GROUP_SYS, SYS_PUSH_CONST, 9);
    const tFinishedCode done = FinishCode(ops.pool, ops.list);
    ASSERT_TRUE(done.error.empty());
    // The target is 4 + 1 + 70000 = 70005; cut to sixteen bits it would be 4469.
    EXPECT_EQ(done.code[kFixed].operand, static_cast<uint32_t>(kFixed + 1 + kCount));
    EXPECT_EQ(done.code[done.code[kFixed].operand].operand, 9u);
}
} // namespace
