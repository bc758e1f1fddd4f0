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

uint32_t I(int value)
{
    return static_cast<uint32_t>(value);
}

struct tCase
{
    const char* what;
    int group;
    int op;
    Words operands;
    Words expected;
};

using Instructions = VirtualMachine;

TEST_F(Instructions, OperatorsComputeEveryVariant)
{
    const tCase cases[] = {
        {"AddInt", 1, 7, {2, 3}, {5}},
        {"AddIntFloat truncates the right side", 1, 10, {3, F(2.9f)}, {5}},
        {"AddFloatInt", 1, 9, {F(2.5f), 3}, {F(5.5f)}},
        {"SubInt wraps", 1, 16, {I(INT_MIN), 1}, {I(INT_MAX)}},
        {"MulFloat", 1, 26, {F(1.5f), F(2)}, {F(3)}},
        {"DivInt truncates", 1, 34, {I(-7), 2}, {I(-3)}},
        {"DivInt by zero", 1, 34, {7, 0}, {0}},
        {"DivInt overflow", 1, 34, {I(INT_MIN), I(-1)}, {I(INT_MIN)}},
        {"ModInt keeps the sign of a", 1, 43, {I(-7), 3}, {I(-1)}},
        {"ModInt by zero", 1, 43, {5, 0}, {0}},
        {"Shl by 33 shifts by 1", 1, 4, {1, 33}, {2}},
        {"Shr keeps the sign", 1, 5, {I(-8), 1}, {I(-4)}},
        {"AddVect3", 1, 15, {F(1), F(2), F(3), F(4), F(5), F(6)}, {F(5), F(7), F(9)}},
        {"MulVect2", 1, 32, {F(2), F(3), F(4), F(5)}, {F(8), F(15)}},
        {"NegFloatInt", 1, 46, {3}, {F(-3)}},
        {"NegIntFloat", 1, 47, {F(2.75f)}, {I(-2)}},
        {"Not", 1, 53, {0}, {0xFFFFFFFF}},
        {"a number without an operation", 1, 11, {1, 2}, {1, 2}},
        {"SimilarFloat within the tolerance", 2, 10, {F(1), F(1.00005f)}, {1}},
        {"SimilarFloat beyond it", 2, 10, {F(1), F(1.0002f)}, {0}},
        {"EqIntFloat compares as floats", 2, 3, {3, F(3.5f)}, {0}},
        {"LtFloatInt", 2, 47, {F(2.5f), 3}, {1}},
        {"NeVect3", 2, 26, {F(1), F(2), F(3), F(1), F(2), F(4)}, {1}},
        {"EqVect2", 2, 7, {F(1), F(2), F(1), F(2)}, {1}},
        {"GeStr of two nulls", 2, 31, {0, 0}, {1}},
        {"LogNot", 2, 63, {0}, {1}},
        {"LogOr", 2, 64, {0, 5}, {1}},
        {"LogAnd", 2, 65, {1, 0}, {0}},
        {"FloatToInt", 3, 60, {F(-2.9f)}, {I(-2)}},
        {"IntToFloat", 3, 61, {I(-4)}, {F(-4)}},
        {"MaxIntFloat", 5, 29, {3, F(2.5f)}, {F(3)}},
        {"MinFloatInt", 5, 37, {F(2.5f), 3}, {F(2.5f)}},
        {"ClampFloat", 5, 44, {F(5), F(0), F(1)}, {F(1)}},
        {"AbsInt", 5, 0, {I(-9)}, {9}},
        {"SqrtInt", 5, 20, {16}, {F(4)}},
        {"StrLen of null", 5, 15, {0}, {0}},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cAsm program;
        for (uint32_t word : c.operands)
            program.Push(word);
        program.Op(c.group, c.op).Stop();
        EXPECT_EQ(Run(program), c.expected);
    }
}

TEST_F(Instructions, ArithmeticFaultsAreLoggedAndTheScriptGoesOn)
{
    LogCapture log;
    EXPECT_EQ(Run(cAsm().Push(7).Push(0).Mat(34).Push(1).Stop()), (Words{0, 1}));
    EXPECT_NE(log.Text().find("Integer division by zero"), std::string::npos);
    EXPECT_EQ(Run(cAsm().Push(I(INT_MIN)).Push(I(-1)).Mat(43).Stop()), (Words{0}));
    EXPECT_NE(log.Text().find("Integer division overflow"), std::string::npos);
}

TEST_F(Instructions, StringsCompareAndBuiltInsMakeStringsOfTheirOwn)
{
    const int abc = m_vm->AddString("abc"), upper = m_vm->AddString("ABC"), empty = m_vm->AddString("");
    const int abcdef = m_vm->AddString("abcdef"), twice = m_vm->AddString("abcabc"),
              ca = m_vm->AddString("ca");
    const int number = m_vm->AddString("42.5");
    const struct
    {
        const char* what;
        std::vector<int> strings; // string constants pushed first
        Words operands;
        int group;
        int op;
        const char* text; // expected text of the result, or null for the word in `word`
        uint32_t word;
    } cases[] = {
        {"EqStr of empty and null", {empty}, {0}, 2, 4, nullptr, 0},
        {"SimilarStr ignores case", {abc, upper}, {}, 2, 13, nullptr, 1},
        {"LtStr", {abc, abcdef}, {}, 2, 49, nullptr, 1},
        {"StrLeft beyond the text", {abc}, {5}, 5, 46, "abc", 0},
        {"StrLeft of nothing", {abc}, {0}, 5, 46, "", 0},
        {"StrMid", {abcdef}, {2, 10}, 5, 47, "cdef", 0},
        {"StrMid at the end", {abcdef}, {6, 1}, 5, 47, "", 0},
        {"StrFrom a negative index", {abc}, {I(-3)}, 5, 48, "abc", 0},
        {"StrRight", {abcdef}, {2}, 5, 49, "ef", 0},
        {"StrRight beyond the text", {abcdef}, {9}, 5, 49, "abcdef", 0},
        {"StrUpr of a constant", {abc}, {}, 5, 45, "ABC", 0},
        {"StrFind", {twice, ca}, {}, 5, 50, nullptr, 2},
        {"StrLen", {abcdef}, {}, 5, 15, nullptr, 6},
        {"Atof", {number}, {}, 5, 52, nullptr, F(42.5f)},
        {"Atoi", {number}, {}, 5, 51, nullptr, 42},
        {"StrLen of empty", {empty}, {}, 5, 15, nullptr, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        cAsm program;
        for (int s : c.strings)
            program.Sys(69, static_cast<uint32_t>(s));
        for (uint32_t word : c.operands)
            program.Push(word);
        program.Op(c.group, c.op).Stop();
        const Words result = Run(program);
        ASSERT_EQ(result.size(), 1u);
        if (c.text)
            EXPECT_STREQ(cScrStrings::Get(result[0]), c.text);
        else
            EXPECT_EQ(result[0], c.word);
    }
    EXPECT_STREQ(cScrStrings::Get(Run(cAsm().Sys(69, static_cast<uint32_t>(abc)).Stop())[0]), "abc")
        << "a constant is never changed in place";
    // Find with a null pattern.
    EXPECT_EQ(Run(cAsm().Sys(69, static_cast<uint32_t>(twice)).Push(0).Fnc(50).Stop()), (Words{0xFFFFFFFF}));
}

TEST_F(Instructions, AssignmentsWriteThroughAddressesAcrossBlocks)
{
    const int longer = m_vm->AddString("a longer text"), shorter = m_vm->AddString("short");
    // Local 0 is a string variable: a longer text, then a shorter one into the same block.
    const Words strings = Run(cAsm()
                                  .Push(0)
                                  .Slt(1, 0)
                                  .Sys(69, static_cast<uint32_t>(longer))
                                  .Ass(4)
                                  .Slt(8, 0)
                                  .Slt(1, 0)
                                  .Sys(69, static_cast<uint32_t>(shorter))
                                  .Ass(4)
                                  .Slt(1, 0)
                                  .Sys(69, static_cast<uint32_t>(shorter))
                                  .Ass(14)
                                  .Stop());
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(strings[1], strings[0]) << "the variable keeps its string";
    EXPECT_STREQ(cScrStrings::Get(strings[0]), "shortshort");
    EXPECT_EQ(cScrStrings::Capacity(strings[0]), 14);
    cScrStrings::Release(strings[0]);

    // Words 14 .. 16 straddle the first block boundary of the data stack.
    cAsm vector;
    for (int i = 0; i < 17; ++i)
        vector.Push(0);
    vector.Slt(1, 14).Push(F(1)).Push(F(2)).Push(F(3)).Ass(8);
    vector.Slt(1, 14).Push(F(1)).Push(F(1)).Push(F(1)).Ass(18); // AddVect3
    vector.Slt(1, 3).Push(5).Ass(10).Slt(1, 3).Push(F(2.5f)).Ass(3).Slt(1, 4).Mat(0);
    vector.Slt(1, 5).Slt(1, 14).Ass(9, 12).Stop(); // copy the vector to words 5 .. 7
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
    EXPECT_EQ(Run(array().Push(2).Slt(1, 0).Slt(118, 3).Stop()), (Words{10, 20, 30, 30}));
    EXPECT_EQ(Run(array().Push(1).Slt(1, 0).Slt(117, 3).Push(7).Ass(0).Stop()), (Words{10, 7, 30}))
        << "SltAddrElement gives the element's address for AssSetInt";

    LogCapture log;
    EXPECT_EQ(Run(array().Push(3).Slt(1, 0).Slt(118, 3).Push(1).Stop()), (Words{10, 20, 30}))
        << "an index past the count stops the script";
    EXPECT_NE(log.Text().find("Array index out of range: 3 of 3"), std::string::npos);
    EXPECT_EQ(Run(array().Push(I(-1)).Slt(1, 0).Slt(117, 3).Stop()), (Words{10, 20, 30}));
}

TEST_F(Instructions, NumbersWrittenIntoStringVariables)
{
    const Words words =
        Run(cAsm().Push(0).Slt(1, 0).Push(I(-12)).Fnc(54).Push(0).Slt(1, 1).Push(3).Fnc(53).Stop());
    ASSERT_EQ(words.size(), 2u);
    EXPECT_STREQ(cScrStrings::Get(words[0]), "-12");
    EXPECT_EQ(cScrStrings::Capacity(words[0]), 4);
    EXPECT_EQ(cScrStrings::Capacity(words[1]), 4) << "StrReserve: n + 1 zeroed bytes";
    for (uint32_t handle : words)
        cScrStrings::Release(handle);
}
} // namespace
} // namespace test
