// Arithmetic, comparison, assignment and built-in instructions, each family as a table of
// programs run in the machine.
#include "vm_assembler.h"

#include "quorblet/script_strings.h"
#include "support/test_support.h"

#include <climits>
#include <string>

namespace test
{
namespace
{
using Words = std::vector<uint32_t>;

// The cast wraps modulo 2^32, so I(-3) is the word 0xFFFFFFFD; signed numbers stay readable in the
// tables while results compare as plain words.
uint32_t I(int value)
{
    return static_cast<uint32_t>(value);
}

// One program: the operands are pushed in order, so the last ends on top, then a single
// instruction runs. The expected words are the whole stack that Run returns, so an operand left
// behind fails the row too.
struct tCase
{
    const char* what;
    int group;
    // A base code plus a SCR_VAR_ offset, which picks the operand types; MAT_ADD alone is the int
    // form.
    int op;
    Words operands;
    Words expected;
};

using Instructions = VirtualMachine;

TEST_F(Instructions, OperatorsComputeEveryVariant)
{
    // The mixed rows show which side is converted: 3 + 2.9 becomes 3 + 2 = 5, while 2.5 + 3 stays
    // a float, 5.5. Comparing 3 with 3.5 would give 1 if the float were truncated, so the 0 shows
    // a float comparison. A shift by 33 counts as 33 - 32 = 1. The SimilarFloat rows place the
    // tolerance between about 0.00005 and 0.0002. LogAnd of 2 and 1 must give 1 although their
    // bitwise and is 0.
    const tCase cases[] = {
        {"AddInt", SCR_GROUP_MAT, MAT_ADD, {2, 3}, {5}},
        {"AddIntFloat truncates the right side",
         SCR_GROUP_MAT,
         MAT_ADD + SCR_VAR_INT_FLOAT,
         {3, F(2.9f)},
         {5}},
        {"AddFloatInt", SCR_GROUP_MAT, MAT_ADD + SCR_VAR_FLOAT_INT, {F(2.5f), 3}, {F(5.5f)}},
        {"SubInt wraps", SCR_GROUP_MAT, MAT_SUB, {I(INT_MIN), 1}, {I(INT_MAX)}},
        {"MulFloat", SCR_GROUP_MAT, MAT_MUL + SCR_VAR_FLOAT, {F(1.5f), F(2)}, {F(3)}},
        {"DivInt truncates", SCR_GROUP_MAT, MAT_DIV, {I(-7), 2}, {I(-3)}},
        {"DivInt by zero", SCR_GROUP_MAT, MAT_DIV, {7, 0}, {0}},
        {"DivInt overflow", SCR_GROUP_MAT, MAT_DIV, {I(INT_MIN), I(-1)}, {I(INT_MIN)}},
        {"ModInt keeps the sign of a", SCR_GROUP_MAT, MAT_MOD_INT, {I(-7), 3}, {I(-1)}},
        {"ModInt by zero", SCR_GROUP_MAT, MAT_MOD_INT, {5, 0}, {0}},
        {"Shl by 33 shifts by 1", SCR_GROUP_MAT, MAT_SHL, {1, 33}, {2}},
        {"Shr keeps the sign", SCR_GROUP_MAT, MAT_SHR, {I(-8), 1}, {I(-4)}},
        {"AddVect3",
         SCR_GROUP_MAT,
         MAT_ADD + SCR_VAR_VECT3,
         {F(1), F(2), F(3), F(4), F(5), F(6)},
         {F(5), F(7), F(9)}},
        {"MulVect2", SCR_GROUP_MAT, MAT_MUL + SCR_VAR_VECT2, {F(2), F(3), F(4), F(5)}, {F(8), F(15)}},
        {"NegFloatInt", SCR_GROUP_MAT, MAT_NEG + SCR_VAR_FLOAT_INT, {3}, {F(-3)}},
        {"NegIntFloat", SCR_GROUP_MAT, MAT_NEG + SCR_VAR_INT_FLOAT, {F(2.75f)}, {I(-2)}},
        {"Not", SCR_GROUP_MAT, MAT_NOT, {0}, {0xFFFFFFFF}},
        {"a number without an operation", SCR_GROUP_MAT, MAT_ADD + SCR_VAR_STR, {1, 2}, {1, 2}},
        {"SimilarFloat within the tolerance",
         SCR_GROUP_BIN,
         BIN_SIMILAR + SCR_VAR_FLOAT,
         {F(1), F(1.00005f)},
         {1}},
        {"SimilarFloat beyond it", SCR_GROUP_BIN, BIN_SIMILAR + SCR_VAR_FLOAT, {F(1), F(1.0002f)}, {0}},
        {"EqIntFloat compares as floats", SCR_GROUP_BIN, BIN_EQ + SCR_VAR_INT_FLOAT, {3, F(3.5f)}, {0}},
        {"LtFloatInt", SCR_GROUP_BIN, BIN_LT + SCR_VAR_FLOAT_INT, {F(2.5f), 3}, {1}},
        {"NeVect3", SCR_GROUP_BIN, BIN_NE + SCR_VAR_VECT3, {F(1), F(2), F(3), F(1), F(2), F(4)}, {1}},
        {"EqVect2", SCR_GROUP_BIN, BIN_EQ + SCR_VAR_VECT2, {F(1), F(2), F(1), F(2)}, {1}},
        {"GeStr of two nulls", SCR_GROUP_BIN, BIN_GE + SCR_VAR_STR, {0, 0}, {1}},
        {"LogNot", SCR_GROUP_BIN, BIN_LOG_NOT, {0}, {1}},
        {"LogOr", SCR_GROUP_BIN, BIN_LOG_OR, {0, 5}, {1}},
        {"LogOr of two nonzero words with no bit in common", SCR_GROUP_BIN, BIN_LOG_OR, {2, 4}, {1}},
        {"LogOr of zeros", SCR_GROUP_BIN, BIN_LOG_OR, {0, 0}, {0}},
        {"LogAnd", SCR_GROUP_BIN, BIN_LOG_AND, {1, 0}, {0}},
        {"LogAnd of two nonzero words with no bit in common", SCR_GROUP_BIN, BIN_LOG_AND, {2, 1}, {1}},
        {"LogAnd of a negative word", SCR_GROUP_BIN, BIN_LOG_AND, {I(-1), 8}, {1}},
        {"FloatToInt", SCR_GROUP_ASS, ASS_FLOAT_TO_INT, {F(-2.9f)}, {I(-2)}},
        {"IntToFloat", SCR_GROUP_ASS, ASS_INT_TO_FLOAT, {I(-4)}, {F(-4)}},
        {"MaxIntFloat", SCR_GROUP_FNC, FNC_MAX + SCR_VAR_INT_FLOAT, {3, F(2.5f)}, {F(3)}},
        {"MinFloatInt", SCR_GROUP_FNC, FNC_MIN + SCR_VAR_FLOAT_INT, {F(2.5f), 3}, {F(2.5f)}},
        {"ClampFloat", SCR_GROUP_FNC, FNC_CLAMP_FLOAT, {F(5), F(0), F(1)}, {F(1)}},
        {"AbsInt", SCR_GROUP_FNC, FNC_ABS, {I(-9)}, {9}},
        {"SqrtInt", SCR_GROUP_FNC, FNC_SQRT, {16}, {F(4)}},
        {"StrLen of null", SCR_GROUP_FNC, FNC_STR_LEN, {0}, {0}},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cAsm program;
        // The left operand goes down first: -7, then 2, makes DivInt compute -3.5, cut to -3.
        for (uint32_t word : c.operands)
            program.Push(word);
        program.Op(c.group, c.op).Stop();
        EXPECT_EQ(Run(program), c.expected);
    }
}

TEST_F(Instructions, ArithmeticFaultsAreLoggedAndTheScriptGoesOn)
{
    // The capture must start before the runs. It collects the log of both, which works because the
    // two faults have different messages.
    LogCapture log;
    // The quotient becomes 0, and the 1 pushed after the division shows that execution went past
    // the fault.
    EXPECT_EQ(Run(cAsm().Push(7).Push(0).Mat(MAT_DIV).Push(1).Stop()), (Words{0, 1}));
    EXPECT_NE(log.Text().find("Integer division by zero"), std::string::npos);
    // The remainder is 0, but the matching quotient, 2147483648, does not fit an int and C++
    // leaves the expression undefined, so this pair needs handling of its own.
    EXPECT_EQ(Run(cAsm().Push(I(INT_MIN)).Push(I(-1)).Mat(MAT_MOD_INT).Stop()), (Words{0}));
    EXPECT_NE(log.Text().find("Integer division overflow"), std::string::npos);
}

TEST_F(Instructions, StringsCompareAndBuiltInsMakeStringsOfTheirOwn)
{
    const int abc = m_vm->AddString("abc"), upper = m_vm->AddString("ABC"), empty = m_vm->AddString("");
    const int abcdef = m_vm->AddString("abcdef"), twice = m_vm->AddString("abcabc"),
              ca = m_vm->AddString("ca");
    const int number = m_vm->AddString("42.5");
    // Several rows check clipping: StrMid of "abcdef" from 2 with count 10 gives the four
    // characters left, and StrFrom with -3 starts at the beginning. StrFind finds "ca" in "abcabc"
    // at index 2.
    const struct
    {
        const char* what;
        // These lie below the operands, so StrMid finds "abcdef", 2 and 10 from the bottom up.
        std::vector<int> strings; // string constants pushed first
        Words operands;
        int group;
        int op;
        // Only a null pointer selects the word; rows expecting "" still compare texts.
        const char* text; // expected text of the result, or null for the word in `word`
        uint32_t word;
    } cases[] = {
        {"EqStr of empty and null", {empty}, {0}, SCR_GROUP_BIN, BIN_EQ + SCR_VAR_STR, nullptr, 0},
        {"SimilarStr ignores case", {abc, upper}, {}, SCR_GROUP_BIN, BIN_SIMILAR + SCR_VAR_STR, nullptr, 1},
        {"LtStr", {abc, abcdef}, {}, SCR_GROUP_BIN, BIN_LT + SCR_VAR_STR, nullptr, 1},
        {"StrLeft beyond the text", {abc}, {5}, SCR_GROUP_FNC, FNC_STR_LEFT, "abc", 0},
        {"StrLeft of nothing", {abc}, {0}, SCR_GROUP_FNC, FNC_STR_LEFT, "", 0},
        {"StrMid", {abcdef}, {2, 10}, SCR_GROUP_FNC, FNC_STR_MID, "cdef", 0},
        {"StrMid at the end", {abcdef}, {6, 1}, SCR_GROUP_FNC, FNC_STR_MID, "", 0},
        {"StrFrom a negative index", {abc}, {I(-3)}, SCR_GROUP_FNC, FNC_STR_FROM, "abc", 0},
        {"StrRight", {abcdef}, {2}, SCR_GROUP_FNC, FNC_STR_RIGHT, "ef", 0},
        {"StrRight beyond the text", {abcdef}, {9}, SCR_GROUP_FNC, FNC_STR_RIGHT, "abcdef", 0},
        {"StrUpr of a constant", {abc}, {}, SCR_GROUP_FNC, FNC_STR_UPR, "ABC", 0},
        {"StrFind", {twice, ca}, {}, SCR_GROUP_FNC, FNC_STR_FIND, nullptr, 2},
        {"StrLen", {abcdef}, {}, SCR_GROUP_FNC, FNC_STR_LEN, nullptr, 6},
        {"Atof", {number}, {}, SCR_GROUP_FNC, FNC_ATOF, nullptr, F(42.5f)},
        {"Atoi", {number}, {}, SCR_GROUP_FNC, FNC_ATOI, nullptr, 42},
        {"StrLen of empty", {empty}, {}, SCR_GROUP_FNC, FNC_STR_LEN, nullptr, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        cAsm program;
        for (int s : c.strings)
            program.Sys(SYS_PUSH_STRING, static_cast<uint32_t>(s));
        for (uint32_t word : c.operands)
            program.Push(word);
        program.Op(c.group, c.op).Stop();
        const Words result = Run(program);
        // Ends the test before result[0] could be read from an empty vector, and catches operands
        // left on the stack.
        ASSERT_EQ(result.size(), 1u);
        if (c.text)
            EXPECT_STREQ(cScrStrings::Get(result[0]), c.text);
        else
            EXPECT_EQ(result[0], c.word);
    }
    // The StrUpr row was given this same constant; had it written in place, "ABC" would come out
    // here.
    EXPECT_STREQ(cScrStrings::Get(Run(cAsm().Sys(SYS_PUSH_STRING, static_cast<uint32_t>(abc)).Stop())[0]),
                 "abc")
        << "a constant is never changed in place";
    // Find with a null pattern.
    EXPECT_EQ(Run(cAsm().Sys(SYS_PUSH_STRING, static_cast<uint32_t>(twice)).Push(0).Fnc(FNC_STR_FIND).Stop()),
              (Words{0xFFFFFFFF}));
}

TEST_F(Instructions, AssignmentsWriteThroughAddressesAcrossBlocks)
{
    // The first text needs 13 + 1 = 14 bytes and "shortshort" only 10 + 1 = 11, so both later
    // writes fit the block made by the first.
    const int longer = m_vm->AddString("a longer text"), shorter = m_vm->AddString("short");
    // Local 0 is a string variable: a longer text, then a shorter one into the same block.
    const Words strings = Run(cAsm()
                                  .Push(0)
                                  .Slt(SLT_ADDR_LOCAL, 0)
                                  .Sys(SYS_PUSH_STRING, static_cast<uint32_t>(longer))
                                  .Ass(ASS_SET + SCR_VAR_STR)
                                  .Slt(SLT_LOCAL_WORD, 0)
                                  .Slt(SLT_ADDR_LOCAL, 0)
                                  .Sys(SYS_PUSH_STRING, static_cast<uint32_t>(shorter))
                                  .Ass(ASS_SET + SCR_VAR_STR)
                                  .Slt(SLT_ADDR_LOCAL, 0)
                                  .Sys(SYS_PUSH_STRING, static_cast<uint32_t>(shorter))
                                  .Ass(ASS_ADD + SCR_VAR_STR)
                                  .Stop());
    // Word 0 is the variable, word 1 the copy of its handle taken by SLT_LOCAL_WORD after the
    // first assignment.
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(strings[1], strings[0]) << "the variable keeps its string";
    EXPECT_STREQ(cScrStrings::Get(strings[0]), "shortshort");
    EXPECT_EQ(cScrStrings::Capacity(strings[0]), 14);
    // Both words hold the same handle, so one release is enough. The string outlives the run,
    // which the checks above rely on.
    cScrStrings::Release(strings[0]);

    // Words 14 .. 16 straddle the first block boundary of the data stack.
    cAsm vector;
    for (int i = 0; i < 17; ++i)
        vector.Push(0);
    // The address goes down before the value words. Adding 1, 1, 1 to 1, 2, 3 then leaves 2, 3, 4.
    vector.Slt(SLT_ADDR_LOCAL, 14).Push(F(1)).Push(F(2)).Push(F(3)).Ass(ASS_SET + SCR_VAR_VECT3);
    vector.Slt(SLT_ADDR_LOCAL, 14).Push(F(1)).Push(F(1)).Push(F(1)).Ass(ASS_ADD + SCR_VAR_VECT3); // AddVect3
    // Word 3 goes from 0 to 5 and is then replaced by 2.5 cut to 2; word 4 is raised in place from
    // 0 to 1.
    vector.Slt(SLT_ADDR_LOCAL, 3)
        .Push(5)
        .Ass(ASS_ADD)
        .Slt(SLT_ADDR_LOCAL, 3)
        .Push(F(2.5f))
        .Ass(ASS_SET + SCR_VAR_INT_FLOAT)
        .Slt(SLT_ADDR_LOCAL, 4)
        .Mat(MAT_INC_REF);
    // The destination address goes first and the source on top; 12 is a byte count, three words of
    // four. The copy runs last so that it picks up the sum.
    vector.Slt(SLT_ADDR_LOCAL, 5)
        .Slt(SLT_ADDR_LOCAL, 14)
        .Ass(ASS_COPY_BLOCK, 12)
        .Stop(); // copy the vector to words 5 .. 7
    const Words words = Run(vector);
    ASSERT_EQ(words.size(), 17u);
    EXPECT_EQ(words[3], 2u) << "AssSetIntFloat truncates";
    EXPECT_EQ(words[4], 1u) << "MatIncRef";
    EXPECT_EQ((Words{words[14], words[15], words[16]}), (Words{F(2), F(3), F(4)}));
    EXPECT_EQ((Words{words[5], words[6], words[7]}), (Words{F(2), F(3), F(4)}));
}

// Array elements: the index is pushed first, the array's address on top of it; the operand is
// the element count.
TEST_F(Instructions, ArrayElementsTakeTheAddressFromTheTop)
{
    // Locals 0 .. 2 hold 10, 20, 30 (the frame starts at word 0).
    const auto array = [] { return cAsm().Push(10).Push(20).Push(30); };
    // The element replaces both index and address, so a second 30 is all that lies above the
    // locals.
    EXPECT_EQ(Run(array().Push(2).Slt(SLT_ADDR_LOCAL, 0).Slt(SLT_ELEMENT, 3).Stop()),
              (Words{10, 20, 30, 30}));
    EXPECT_EQ(
        Run(array().Push(1).Slt(SLT_ADDR_LOCAL, 0).Slt(SLT_ADDR_ELEMENT, 3).Push(7).Ass(ASS_SET).Stop()),
        (Words{10, 7, 30}))
        << "SltAddrElement gives the element's address for AssSetInt";

    LogCapture log;
    // Three elements allow indices 0 to 2, so 3 is the first one refused. The 1 pushed afterwards
    // must not appear in the result.
    EXPECT_EQ(Run(array().Push(3).Slt(SLT_ADDR_LOCAL, 0).Slt(SLT_ELEMENT, 3).Push(1).Stop()),
              (Words{10, 20, 30}))
        << "an index past the count stops the script";
    EXPECT_NE(log.Text().find("Array index out of range: 3 of 3"), std::string::npos);
    EXPECT_EQ(Run(array().Push(I(-1)).Slt(SLT_ADDR_LOCAL, 0).Slt(SLT_ADDR_ELEMENT, 3).Stop()),
              (Words{10, 20, 30}));
}

TEST_F(Instructions, NumbersWrittenIntoStringVariables)
{
    // Each built-in takes the address and the number above it and leaves nothing, so the second
    // zero lands in word 1, where SLT_ADDR_LOCAL 1 expects the next variable.
    const Words words = Run(cAsm()
                                .Push(0)
                                .Slt(SLT_ADDR_LOCAL, 0)
                                .Push(I(-12))
                                .Fnc(FNC_INT_TO_STR)
                                .Push(0)
                                .Slt(SLT_ADDR_LOCAL, 1)
                                .Push(3)
                                .Fnc(FNC_STR_RESERVE)
                                .Stop());
    ASSERT_EQ(words.size(), 2u);
    EXPECT_STREQ(cScrStrings::Get(words[0]), "-12");
    EXPECT_EQ(cScrStrings::Capacity(words[0]), 4);
    EXPECT_EQ(cScrStrings::Capacity(words[1]), 4) << "StrReserve: n + 1 zeroed bytes";
    // The strings survive the run and each variable has its own, so the test releases both.
    for (uint32_t handle : words)
        cScrStrings::Release(handle);
}
} // namespace
} // namespace test
