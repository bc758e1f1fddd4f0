// Running scripts: control flow, calls and returns, coroutines that wait in latent engine calls,
// engine calls, output, and hostile instruction streams.
#include "vm_assembler.h"

#include "quorblet/script_class.h"
#include "quorblet/script_strings.h"
#include "support/test_support.h"

#include <cctype>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace test
{
namespace
{
using Words = std::vector<uint32_t>;

// fib(n) as a script function of class 0, function 1 (one parameter word).
cAsm& EmitFib(cAsm& program, int file)
{
    const int fib = program.Here();
    const uint32_t recurse = ScrIp(file, fib + 7);
    program.Sys(SYS_ENTER_SCOPE).Slt(SLT_LOCAL, 0).Push(2).Bin(BIN_LT).Sys(SYS_JMP_FALSE, recurse);
    program.Slt(SLT_LOCAL, 0).Sys(SYS_MOVE_RESULTS);
    for (int step : {1, 2})
        program.Sys(SYS_ENTER_SCOPE_SAVE_FRAME)
            .Slt(SLT_LOCAL, 0)
            .Push(static_cast<uint32_t>(step))
            .Mat(MAT_SUB)
            .Sys(SYS_CALL_VIRTUAL, 1)
            .Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME);
    return program.Mat(MAT_ADD).Sys(SYS_MOVE_RESULTS);
}

// Pushed after a fault: never reached.
constexpr uint32_t kMarker = 0xC0FFEE;

// Every run below in each layout of the context's stacks.
class Execution : public VirtualMachine, public ::testing::WithParamInterface<eStackLayout>
{
protected:
    void SetUp() override
    {
        VirtualMachine::SetUp();
        ArrangeStacks(m_vm->GetMachineState(), GetParam());
    }
    // A class whose function 1 starts at `entry` with `frameWords` words.
    void AddClassOfOneFunction(const char* name, uint32_t entry, int frameWords)
    {
        cScrClass* scrClass = cScrClass::Create(name, "none", 2, CORE_FUNCTION_COUNT);
        scrClass->fncEntryTable[1] = tScrEntry{static_cast<int>(entry), frameWords, 0};
        m_vm->AddClass(scrClass);
    }
    // The same words with and without a budget, and every call word taken back.
    void ExpectWordsWithAndWithoutBudget(const cAsm& program, const Words& expected)
    {
        for (const int64_t budget : {0, 100000000})
        {
            SCOPED_TRACE(budget);
            m_vm->m_stepLimit = budget;
            EXPECT_EQ(Run(program), expected);
            EXPECT_EQ(m_vm->GetMachineState()->m_call->GetTop(), -1) << "every call word was taken back";
        }
        m_vm->m_stepLimit = 0;
    }
};
std::string LayoutName(const ::testing::TestParamInfo<eStackLayout>& info)
{
    static const char* const kNames[] = {"OneArray", "Scattered", "GrowsApart"};
    return kNames[static_cast<int>(info.param)];
}
INSTANTIATE_TEST_SUITE_P(Layouts, Execution,
                         ::testing::Values(eStackLayout::ONE_ARRAY, eStackLayout::SCATTERED,
                                           eStackLayout::GROWS_APART),
                         LayoutName);

TEST_P(Execution, LoopsRunToTheirEnd)
{
    // sum = 0; i = 10; while (i < ...) { sum += i; --i; }
    cAsm program;
    program.Push(0).Push(10);
    const int loop = program.Here();
    program.Slt(SLT_LOCAL, 1).Sys(SYS_JMP_FALSE, ScrIp(0, loop + 9));
    program.Slt(SLT_ADDR_LOCAL, 0).Slt(SLT_LOCAL, 1).Ass(ASS_ADD);
    program.Slt(SLT_ADDR_LOCAL, 1).Mat(MAT_DEC_REF).Sys(SYS_JMP, ScrIp(0, loop)).Stop();
    EXPECT_EQ(Run(program), (Words{55, 0}));
}

TEST_P(Execution, RunsOfInstructionsTakenTogetherKeepTheirOwnMeaning)
{
    // The runs (local, constant, compare, jump) and (address, constant, assignment, jump) entered
    // in the middle, failing their test, or naming a word beyond the stack's first block. Each
    // program is loaded as file f.
    const struct
    {
        const char* what;
        cAsm (*program)(int f);
        Words expected;
    } cases[] = {
        {"entered after its first instruction",
         [](int f)
         {
             return cAsm()
                 .Push(30)
                 .Push(3)
                 .Sys(SYS_JMP, ScrIp(f, 8))
                 .Slt(SLT_LOCAL, 0)
                 .Push(10)
                 .Bin(BIN_LT)
                 .Sys(SYS_JMP_FALSE, ScrIp(f, 13))
                 .Push(111)
                 .Stop()
                 .Push(222)
                 .Stop();
         },
         {30, 111}},
        {"its test fails",
         [](int f)
         {
             return cAsm()
                 .Push(30)
                 .Slt(SLT_LOCAL, 0)
                 .Push(10)
                 .Bin(BIN_LT)
                 .Sys(SYS_JMP_FALSE, ScrIp(f, 11))
                 .Push(111)
                 .Stop()
                 .Push(222)
                 .Stop();
         },
         {30, 222}},
        {"a step entered at its constant",
         [](int f)
         {
             return cAsm()
                 .Push(0)
                 .Slt(SLT_ADDR_LOCAL, 0)
                 .Sys(SYS_JMP, ScrIp(f, 8))
                 .Slt(SLT_ADDR_LOCAL, 0)
                 .Push(5)
                 .Ass(ASS_ADD)
                 .Sys(SYS_JMP, ScrIp(f, 12))
                 .Stop()
                 .Stop();
         },
         {5}},
        {"a loop over a word in the second block",
         [](int f)
         {
             cAsm far;
             for (int i = 0; i < 20; ++i)
                 far.Push(0);
             const int loop = far.Here();
             far.Slt(SLT_LOCAL, 18).Push(7).Bin(BIN_LT).Sys(SYS_JMP_FALSE, ScrIp(f, loop + 8));
             far.Slt(SLT_ADDR_LOCAL, 18).Push(1).Ass(ASS_ADD).Sys(SYS_JMP, ScrIp(f, loop)).Stop();
             return far;
         },
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0}},
        // The address of a store is not pushed: a slot beyond every stack faults at the store,
        // with its value taken, as the assignment through the address would.
        {"a store to a word beyond the stack",
         [](int)
         { return cAsm().Push(30).Slt(SLT_ADDR_LOCAL, 1u << 24).Push(5).Ass(ASS_SET).Push(kMarker).Stop(); },
         {30}},
        {"an increment of a word beyond the stack",
         [](int)
         { return cAsm().Push(30).Slt(SLT_ADDR_LOCAL, 1u << 24).Mat(MAT_INC_REF).Push(kMarker).Stop(); },
         {30}},
    };
    int file = 0;
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.program(file++)), c.expected) << c.what;
}

// An int compare-and-branch jumps as its relation holds, against a constant and between two frame
// words, on either outcome, at the ends of the int range too (the loop may test >, >= and <= as a
// less-than: a constant one above, the operands swapped, the outcome turned).
TEST_P(Execution, IntBranchesJumpAsTheirRelationHoldsUpToTheEndsOfTheRange)
{
    using tHolds = bool (*)(int32_t, int32_t);
    const struct
    {
        uint32_t op;
        tHolds holds;
    } relations[] = {
        {BIN_EQ, [](int32_t x, int32_t y) { return x == y; }}, {BIN_NE, [](int32_t x, int32_t y) { return x != y; }},
        {BIN_GE, [](int32_t x, int32_t y) { return x >= y; }}, {BIN_LE, [](int32_t x, int32_t y) { return x <= y; }},
        {BIN_LT, [](int32_t x, int32_t y) { return x < y; }},  {BIN_GT, [](int32_t x, int32_t y) { return x > y; }},
    };
    constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
    const std::pair<int32_t, int32_t> operands[] = {{3, 3},        {3, 4},    {4, 3},          {kMax, kMax},
                                                    {kMax - 1, kMax}, {kMax, kMax - 1}, {kMin, kMax}, {kMax, kMin},
                                                    {-1, 0},       {0, -1},   {kMin, kMin}};
    for (const auto& relation : relations)
        for (const auto& [x, y] : operands)
            for (const bool constant : {true, false})
                for (const bool onTrue : {true, false})
                {
                    SCOPED_TRACE(testing::Message() << "relation " << relation.op << ", " << x << " and " << y
                                                    << (constant ? ", a constant" : ", a frame word")
                                                    << (onTrue ? ", jumps when it holds" : ", jumps when not"));
                    const int file = m_vm->GetFileCount();
                    cAsm program;
                    const int landing = program.Here() + 8;
                    program.Push(static_cast<uint32_t>(x)).Push(static_cast<uint32_t>(y)).Slt(SLT_LOCAL, 0);
                    if (constant)
                        program.Push(static_cast<uint32_t>(y));
                    else
                        program.Slt(SLT_LOCAL, 1);
                    program.Bin(relation.op).Sys(onTrue ? SYS_JMP_TRUE : SYS_JMP_FALSE, ScrIp(file, landing));
                    program.Push(111).Stop().Push(222).Stop();
                    ASSERT_EQ(Load(program), file);
                    const bool jumps = relation.holds(x, y) == onTrue;
                    for (const int64_t budget : {0, 100000000})
                    {
                        m_vm->m_stepLimit = budget;
                        EXPECT_EQ(RunFile(file), (Words{static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                                        jumps ? 222u : 111u}))
                            << "budget " << budget;
                    }
                }
    m_vm->m_stepLimit = 0;
}

TEST_P(Execution, SumsOfFloatProductsRoundAsWrittenWithAndWithoutABudget)
{
    // total := (total + x0 * x1 + x2 * x3 + x4 * x5) + (y0 * y1 + y2 * y3 + y4 * y5) * scale, as a
    // game's vector code writes it; or only the first sum of products left on the stack (a fourth
    // term added when there is one). Each product's words lie at frame word `at` on, the total in
    // the word after the last of them. Expected: each step rounded on its own, in order.
    const float kInf = std::numeric_limits<float>::infinity();
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        bool accumulates;
        std::vector<float> x;     // the products' factors, in pairs
        std::vector<uint32_t> at; // and where each pair lies
        float total, scale;
    } cases[] = {
        {"a sum of products", false, {1.5f, 2.0f, -0.25f, 4.0f, 3.0f, 0.5f}, {0, 2, 4}, 0, 0},
        {"the order of the sums rounds", false, {1e8f, 1.0f, 1.0f, 1.0f, -1e8f, 1.0f}, {0, 2, 4}, 0, 0},
        {"a NaN term", false, {1.0f, 2.0f, 3.0f, 4.0f, 0.0f, kInf}, {0, 2, 4}, 0, 0},
        {"four terms", false, {1e8f, 1.0f, 1.0f, 1.0f, -1e8f, 1.0f, 0.5f, 3.0f}, {0, 2, 4, 6}, 0, 0},
        {"the last term beyond the stack's first block",
         false,
         {2.0f, 3.0f, 5.0f, 7.0f, 1.0f, 0.1f},
         {0, 2, 20},
         0,
         0},
        {"accumulated",
         true,
         {1.0f, 0.5f, 2.0f, -1.0f, 3.0f, 2.0f, 0.1f, 3.0f, 0.2f, 7.0f, 1.0f, 9.0f},
         {0, 2, 4, 6, 8, 10},
         0.3f,
         0.25f},
        {"accumulated past rounding",
         true,
         {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 3.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
         {0, 2, 4, 6, 8, 10},
         3.2e7f,
         0.5f},
        {"accumulated into a NaN",
         true,
         {1.0f, 1.0f, kInf, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -kInf, 1.0f, 1.0f, 1.0f},
         {0, 2, 4, 6, 8, 10},
         kNaN,
         1.0f},
        {"its second sum beyond the stack's first block",
         true,
         {1.0f, 0.5f, 2.0f, -1.0f, 3.0f, 2.0f, 0.1f, 3.0f, 0.2f, 7.0f, 1.0f, 9.0f},
         {0, 2, 4, 18, 20, 22},
         0.3f,
         3.0f},
    };
    for (const int64_t budget : {int64_t{0}, int64_t{100000}})
    {
        m_vm->m_stepLimit = budget;
        for (const auto& c : cases)
        {
            cAsm program;
            const uint32_t total = c.at.back() + 2;
            for (uint32_t k = 0; k <= total; ++k)
                program.Push(0);
            const auto set = [&](uint32_t word, float value)
            { program.Slt(SLT_ADDR_LOCAL, word).Push(F(value)).Ass(ASS_SET + SCR_VAR_FLOAT); };
            for (size_t t = 0; t < c.at.size(); ++t)
            {
                set(c.at[t], c.x[2 * t]);
                set(c.at[t] + 1, c.x[2 * t + 1]);
            }
            set(total, c.total);
            // The products from `first` on (`count` of them) summed: their instructions, and the
            // sum added to `start`, or alone.
            // The start is added last, to the products' own sum, as the instructions do.
            const auto sum = [&](size_t first, size_t count, const float* start)
            {
                float value = 0.0f;
                for (size_t t = first; t < first + count; ++t)
                {
                    program.Slt(SLT_LOCAL_WORD, c.at[t])
                        .Slt(SLT_LOCAL_WORD, c.at[t] + 1)
                        .Mat(MAT_MUL + SCR_VAR_FLOAT);
                    const float term = c.x[2 * t] * c.x[2 * t + 1];
                    value = t == first ? term : value + term;
                    if (t > first) program.Mat(MAT_ADD + SCR_VAR_FLOAT);
                }
                if (start) program.Mat(MAT_ADD + SCR_VAR_FLOAT);
                return start ? *start + value : value;
            };
            float expected;
            if (c.accumulates)
            {
                program.Slt(SLT_ADDR_LOCAL, total).Slt(SLT_LOCAL_WORD, total);
                const float first = sum(0, 3, &c.total);
                const float second = sum(3, 3, nullptr);
                program.Push(F(c.scale)).Mat(MAT_MUL + SCR_VAR_FLOAT).Mat(MAT_ADD + SCR_VAR_FLOAT);
                program.Ass(ASS_SET + SCR_VAR_FLOAT).Slt(SLT_LOCAL_WORD, total);
                const float scaled = second * c.scale;
                expected = first + scaled;
            }
            else
                expected = sum(0, c.at.size(), nullptr);
            const Words result = Run(program.Stop());
            ASSERT_EQ(result.size(), total + 2) << c.what << " budget " << budget;
            EXPECT_EQ(result.back(), F(expected)) << c.what << " budget " << budget;
        }
    }
    m_vm->m_stepLimit = 0;
}

// A float expression in postfix: a lower-case letter is frame word (letter - 'a'), an upper-case
// one the word kFarWords further on that holds the same value, an operator a float operation, any
// other token a float constant.
constexpr uint32_t kFarWords = 24;
uint32_t FrameWordOf(char letter)
{
    return letter >= 'a' ? static_cast<uint32_t>(letter - 'a')
                         : kFarWords + static_cast<uint32_t>(letter - 'A');
}
// The instructions of each operation (+ - * /), and of its compound assignment.
constexpr int kArithmetic[] = {MAT_ADD, MAT_SUB, MAT_MUL, MAT_DIV};
constexpr int kCompound[] = {ASS_ADD, ASS_SUB, ASS_MUL, ASS_DIV};
int FloatOperation(const std::string& token)
{
    const std::string kOperators = "+-*/";
    return token.size() == 1 ? static_cast<int>(kOperators.find(token[0])) : -1;
}
float Computed(int operation, float x, float y)
{
    switch (operation)
    {
    case 0:
        return x + y;
    case 1:
        return x - y;
    case 2:
        return x * y;
    default:
        return x / y;
    }
}

TEST_P(Execution, FloatAssignmentsRoundEachStepInTheirOrderWithAndWithoutABudget)
{
    // a (op)= the expression over frame words holding x, each step rounded to a float in the
    // order of the instructions; a budget of exactly the instructions run lets the run end, one
    // less stops it.
    const float kInf = std::numeric_limits<float>::infinity();
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const auto repeated = [](const std::string& first, const std::string& part, int times)
    {
        std::string text = first;
        for (int i = 0; i < times; ++i)
            text += part;
        return text;
    };
    // Sums of sums nested `depth` deep: each inner sum starts while the one outside it is pending.
    const auto nested = [&](int depth)
    { return repeated(repeated("b c + d +", " b c + d +", depth), " +", depth); };
    const struct
    {
        const char* what;
        std::string postfix;
        int store; // -1: a plain assignment; else the compound one's operation
        std::vector<float> x;
    } cases[] = {
        {"a running total of a dot product and a scaled one",
         "a b e * c f * + d g * + + b f * c g * + d e * + 0.25 * +",
         -1,
         {0.3f, 1.0f, 2.0f, 3.0f, 0.5f, -1.0f, 2.0f}},
        {"a cross product's component scaled and moved",
         "b f * c e * - 0.5 * d +",
         -1,
         {0, 2.5f, 3, 0.1f, 0.7f, -1.5f}},
        {"sums rounding in their order", "b c + d + e +", -1, {0, 1e8f, 1, -1e8f, 1}},
        {"the same sums nested the other way", "b c d e + + +", -1, {0, 1e8f, 1, -1e8f, 1}},
        {"differences and quotients nested on the right",
         "b c d e * - - f g / h * /",
         -1,
         {0, 1.25f, 1e8f, 3, 7, 2, 3, 0.7f}},
        {"a division by zero", "b 0 / c * d +", -1, {0, 1, -2, 5}},
        {"infinities cancelling into a NaN", "b 0 / c 0 / - d +", -1, {0, 1, 1, 5}},
        {"a NaN operand", "b c * d + e *", -1, {0, 1, kNaN, 2, 3}},
        {"an infinite operand", "b c * d - e /", -1, {0, kInf, -1, 2, 3}},
        {"a negative zero kept", "b c * d * e -", -1, {0, -0.0f, 1, 1, 0}},
        {"the slot itself among the operands", "a a * a + 3 /", -1, {1.5f}},
        {"constants only", "2 3 * 4 + 0.1 *", -1, {7}},
        {"added to the slot", "b c * d e * + 2 *", 0, {0.1f, 1, 2, 3, 4}},
        {"taken from the slot", "b c * d e * +", 1, {100, 1, 2, 3, 4}},
        {"the slot scaled", "b c + d *", 2, {3, 1, 2, -0.5f}},
        {"the slot divided by zero", "b b - c *", 3, {-3, 1, 2}},
        {"operands beyond the stack's first block",
         "A B E * + C F * + D G * +",
         -1,
         {0.3f, 1.0f, 2.0f, 3.0f, 0.5f, -1.0f, 2.0f}},
        {"a sum of seventeen words",
         "b c + d + e + f + g + h + i + j + k + l + m + n + o + p + q + r +",
         -1,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0.5f}},
        {"more steps than one program holds", repeated("b", " c +", 30), -1, {0, 1e7f, 0.3f}},
        {"sums nested three deep", nested(3), -1, {0, 1e7f, 0.3f, -1e7f}},
        {"sums nested deeper than one program holds", nested(9), -1, {0, 1e7f, 0.3f, -1e7f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const uint32_t size = kFarWords + static_cast<uint32_t>(c.x.size());
        Words expected(size, 0);
        cAsm program;
        for (uint32_t k = 0; k < size; ++k)
            program.Push(0);
        for (size_t k = 0; k < c.x.size(); ++k)
            for (const uint32_t word : {static_cast<uint32_t>(k), kFarWords + static_cast<uint32_t>(k)})
            {
                program.Slt(SLT_ADDR_LOCAL, word).Push(F(c.x[k])).Ass(ASS_SET + SCR_VAR_FLOAT);
                expected[word] = F(c.x[k]);
            }
        program.Slt(SLT_ADDR_LOCAL, 0);
        std::vector<float> values;
        std::istringstream tokens(c.postfix);
        for (std::string token; tokens >> token;)
        {
            const int operation = FloatOperation(token);
            if (operation >= 0)
            {
                const float y = values.back();
                values.pop_back();
                values.back() = Computed(operation, values.back(), y);
                program.Mat(kArithmetic[operation] + SCR_VAR_FLOAT);
            }
            else if (std::isalpha(static_cast<unsigned char>(token[0])))
            {
                values.push_back(std::bit_cast<float>(expected[FrameWordOf(token[0])]));
                program.Slt(SLT_LOCAL_WORD, FrameWordOf(token[0]));
            }
            else
            {
                values.push_back(std::stof(token));
                program.Push(F(values.back()));
            }
        }
        ASSERT_EQ(values.size(), 1u);
        const float a = std::bit_cast<float>(expected[0]);
        expected[0] = F(c.store < 0 ? values[0] : Computed(c.store, a, values[0]));
        program.Ass((c.store < 0 ? ASS_SET : kCompound[c.store]) + SCR_VAR_FLOAT).Stop();
        ExpectWordsWithAndWithoutBudget(program, expected);
        const int64_t instructions = static_cast<int64_t>(program.Code().size()) - 4;
        for (const int64_t limit : {instructions, instructions - 1})
        {
            m_vm->m_stepLimit = limit;
            LogCapture log;
            const Words words = Run(program);
            const bool spent = log.Text().find("budget spent") != std::string::npos;
            EXPECT_EQ(spent, limit < instructions) << "budget " << limit;
            if (!spent) EXPECT_EQ(words, expected);
        }
        m_vm->m_stepLimit = 0;
    }
}

TEST_P(Execution, TheBudgetPaysForEveryInstructionOfALoop)
{
    // Three rounds of test and step (8 instructions each), the last test and the stop: 30 in all,
    // whether the first run grows the stack (fused forms run their first instruction alone) or not.
    int file = 0;
    for (const int64_t limit : {30, 29, 30})
    {
        SCOPED_TRACE(limit);
        cAsm program;
        program.Push(0);
        const int loop = program.Here();
        program.Slt(SLT_LOCAL, 0).Push(3).Bin(BIN_LT).Sys(SYS_JMP_FALSE, ScrIp(file, loop + 8));
        program.Slt(SLT_ADDR_LOCAL, 0).Push(1).Ass(ASS_ADD).Sys(SYS_JMP, ScrIp(file++, loop)).Stop();
        m_vm->m_stepLimit = limit;
        LogCapture log;
        const Words words = Run(program);
        const bool spent = log.Text().find("budget spent") != std::string::npos;
        EXPECT_EQ(spent, limit < 30);
        if (!spent)
        {
            EXPECT_EQ(words, (Words{3}));
        }
    }
    m_vm->m_stepLimit = 0;
}

TEST_P(Execution, RecursiveCallsReturnTheirResults)
{
    cAsm program;
    program.Push(0).Push(ScrFncTableWord(0, -1)).Sys(SYS_ENTER_SCOPE_SAVE_FRAME).Push(15);
    program.Sys(SYS_CALL_VIRTUAL, 1).Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME).Stop();
    const int fib = program.Here();
    EmitFib(program, 0);
    AddClassOfOneFunction("cMath", ScrIp(0, fib), 1);
    EXPECT_EQ(Run(program), (Words{0, ScrFncTableWord(0, -1), 610}));
    EXPECT_EQ(m_vm->GetMachineState()->m_call->GetTop(), -1) << "every call word was taken back";
    if (GetParam() == eStackLayout::GROWS_APART)
    {
        EXPECT_FALSE(m_vm->GetMachineState()->m_call->GetFlatWords()) << "the run went on in the other form";
    }
}

TEST_P(Execution, CallsKeepTheirWordsThroughDeepRecursionAndSlowInstructions)
{
    // sum(n) = n < 1 ? n : n + sum(n - 1), deeper than the calls the run loop holds back, and with
    // an instruction that runs through its handler in each call (the held-back words are written
    // to the call stack first). The recursive call made as a method makes it on this: the object
    // position saved around it, held back with the call.
    const struct
    {
        const char* what;
        uint32_t n;
        bool slowStep;
        bool onThis;
    } cases[] = {{"deep", 40, false, false},
                 {"deeper than 2^16 stack words", 20000, false, false},
                 {"a slow instruction in each call", 12, true, false},
                 {"on this, deep", 40, false, true},
                 {"on this, deeper than 2^16 stack words", 20000, false, true},
                 {"on this, a slow instruction in each call", 12, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const uint32_t table = ScrFncTableWord(m_vm->GetClassCount(), -1);
        const int file = m_vm->GetFileCount();
        cAsm program;
        program.Push(0).Push(table).Sys(SYS_ENTER_SCOPE_SAVE_FRAME).Push(c.n);
        program.Sys(SYS_CALL_VIRTUAL, 1).Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME).Stop();
        const int sum = program.Here();
        const int recurse = sum + 7;
        program.Sys(SYS_ENTER_SCOPE)
            .Slt(SLT_LOCAL, 0)
            .Push(1)
            .Bin(BIN_LT)
            .Sys(SYS_JMP_FALSE, ScrIp(file, recurse));
        program.Slt(SLT_LOCAL, 0).Sys(SYS_MOVE_RESULTS);
        if (c.slowStep) program.Sys(SYS_NOP);
        program.Slt(SLT_LOCAL, 0);
        if (c.onThis) program.Sys(SYS_PUSH_OBJECT_POS);
        program.Sys(SYS_ENTER_SCOPE_SAVE_FRAME).Slt(SLT_LOCAL, 0).Push(1).Mat(MAT_SUB);
        program.Sys(SYS_CALL_VIRTUAL, 1).Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME);
        if (c.onThis) program.Sys(SYS_POP_OBJECT_POS);
        program.Mat(MAT_ADD).Sys(SYS_MOVE_RESULTS);
        AddClassOfOneFunction("cMath", ScrIp(file, sum), 1);
        Load(program);
        ExpectWordsWithAndWithoutBudget(program, Words{0, table, c.n * (c.n + 1) / 2});
    }
}

// A call of function 1 on the current object whose arguments are calls of it too, each
// argument x (parameter word `from`) - 1 or a parameter word as it is.
cAsm& EmitCallOfCalls(cAsm& program, const std::vector<std::vector<int>>& arguments, int decremented)
{
    program.Sys(SYS_ENTER_SCOPE_SAVE_FRAME);
    for (const std::vector<int>& words : arguments)
    {
        program.Sys(SYS_ENTER_SCOPE_SAVE_FRAME);
        for (const int word : words)
        {
            program.Slt(SLT_LOCAL, static_cast<uint32_t>(word));
            if (word == words.front() && decremented) program.Push(1).Mat(MAT_SUB);
        }
        program.Sys(SYS_CALL_VIRTUAL, 1).Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME);
    }
    return program.Sys(SYS_CALL_VIRTUAL, 1).Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME);
}

TEST_P(Execution, CallsWhoseArgumentsAreCallsReturnAtAnyDepthWithAndWithoutABudget)
{
    // tak(x, y, z) = y < x ? tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y)) : z: calls
    // that wait for their arguments' calls, nested deeper than a fresh call stack has room for.
    const uint32_t table = ScrFncTableWord(m_vm->GetClassCount(), -1);
    const int file = m_vm->GetFileCount();
    cAsm program;
    program.Push(0).Push(table).Sys(SYS_ENTER_SCOPE_SAVE_FRAME).Push(18).Push(12).Push(6);
    program.Sys(SYS_CALL_VIRTUAL, 1).Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME).Stop();
    const int tak = program.Here();
    program.Sys(SYS_ENTER_SCOPE).Slt(SLT_LOCAL, 1).Slt(SLT_LOCAL, 0).Bin(BIN_LT);
    program.Sys(SYS_JMP_TRUE, ScrIp(file, tak + 7)).Slt(SLT_LOCAL, 2).Sys(SYS_MOVE_RESULTS);
    EmitCallOfCalls(program, {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}}, 1).Sys(SYS_MOVE_RESULTS);
    AddClassOfOneFunction("cTak", ScrIp(file, tak), 3);
    Load(program);
    ExpectWordsWithAndWithoutBudget(program, Words{0, table, 7});
}

TEST_P(Execution, RunawayCallsOfCallsEndInAStackOverflow)
{
    // f(x) = f(f(x)): the argument's call never returns, and its calls' words fill the call stack.
    const uint32_t table = ScrFncTableWord(m_vm->GetClassCount(), -1);
    const int file = m_vm->GetFileCount();
    cAsm program;
    program.Push(0).Push(table).Sys(SYS_ENTER_SCOPE_SAVE_FRAME).Push(1);
    program.Sys(SYS_CALL_VIRTUAL, 1).Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME).Push(kMarker).Stop();
    const int f = program.Here();
    EmitCallOfCalls(program, {{0}}, 0).Sys(SYS_MOVE_RESULTS);
    AddClassOfOneFunction("cRunaway", ScrIp(file, f), 1);
    for (const int64_t budget : {0, 100000000})
    {
        SCOPED_TRACE(budget);
        m_vm->m_stepLimit = budget;
        LogCapture log;
        const Words words = Run(program);
        EXPECT_TRUE(words.empty() || words.back() != kMarker) << "the run ended at the fault";
        EXPECT_EQ(log.Text(), "[UNKNOWN ] SCRIPT STACK OVERFLOW ERROR!\n[UNKNOWN ] Script stack overflow\n");
        m_vm->GetMachineState()->m_call->SetTop(-1);
        EXPECT_EQ(Run(cAsm().Push(2).Push(3).Mat(MAT_ADD).Stop()), (Words{5})) << "the next run works";
    }
    m_vm->m_stepLimit = 0;
}

TEST_P(Execution, CallsOnObjectsTakeTheCallersObjectBackWithAndWithoutABudget)
{
    // r = b.get(x) + the current object's member 2, where get(x) = twice(member 2 (op) x) calls
    // twice on its own object, twice(y) = y + y: each call saves the object position around it, as
    // the compiler emits calls on objects (and on this).
    const struct
    {
        const char* what;
        uint32_t x;
        int operation;
        bool slowStep; // an instruction in twice runs through its handler
        bool laterPop; // the caller computes before it takes its object back
        uint32_t expected;
    } cases[] = {{"taken back where the call returns", 5, MAT_ADD, false, false, 124},
                 {"with the calls' words written by a slow instruction", 5, MAT_ADD, true, false, 124},
                 {"taken back after the caller computes", 5, MAT_ADD, false, true, 1124},
                 {"division by zero in the callee", 0, MAT_DIV, false, false, 100}};
    const uint32_t table = ScrFncTableWord(m_vm->GetClassCount(), -1);
    cScrClass* box = cScrClass::Create("cBox", "none", 3, CORE_FUNCTION_COUNT);
    m_vm->AddClass(box);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int file = m_vm->GetFileCount();
        // The current object at word 0 (member 2: 100), b at frame word 3 (member 2: 7).
        cAsm program;
        program.Push(0).Push(table).Push(100).Push(0).Push(table).Push(7);
        program.Sys(SYS_PUSH_OBJECT_POS).Sys(SYS_ENTER_SCOPE_SAVE_FRAME).Push(c.x);
        program.Sys(SYS_OBJECT_FROM_LOCAL, 3).Sys(SYS_CALL_VIRTUAL, 1).Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME);
        if (c.laterPop) program.Push(1000).Mat(MAT_ADD);
        program.Sys(SYS_POP_OBJECT_POS).Slt(SLT_MEMBER, 2).Mat(MAT_ADD).Stop();
        const int get = program.Here();
        program.Sys(SYS_ENTER_SCOPE).Sys(SYS_PUSH_OBJECT_POS).Sys(SYS_ENTER_SCOPE_SAVE_FRAME);
        program.Slt(SLT_MEMBER, 2).Slt(SLT_LOCAL, 0).Mat(c.operation).Sys(SYS_CALL_VIRTUAL, 2);
        program.Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME).Sys(SYS_POP_OBJECT_POS).Sys(SYS_MOVE_RESULTS);
        const int twice = program.Here();
        program.Sys(SYS_ENTER_SCOPE);
        if (c.slowStep) program.Push(0).Sys(SYS_DROP_WORD);
        program.Slt(SLT_LOCAL, 0).Slt(SLT_LOCAL, 0).Mat(MAT_ADD).Sys(SYS_MOVE_RESULTS);
        box->fncEntryTable[1] = tScrEntry{static_cast<int>(ScrIp(file, get)), 1, 0};
        box->fncEntryTable[2] = tScrEntry{static_cast<int>(ScrIp(file, twice)), 1, 0};
        for (const int64_t budget : {0, 100000})
        {
            SCOPED_TRACE(budget);
            m_vm->m_stepLimit = budget;
            LogCapture log;
            EXPECT_EQ(Run(program), (Words{0, table, 100, 0, table, 7, c.expected}));
            EXPECT_EQ(m_vm->GetMachineState()->m_call->GetTop(), -1) << "every call word was taken back";
            EXPECT_EQ(log.Text().find("division by zero") != std::string::npos, c.x == 0) << log.Text();
        }
    }
    m_vm->m_stepLimit = 0;
}

TEST_P(Execution, CallsOnThisReturnAtAnyDepthWithAndWithoutABudget)
{
    // depth(k) = k < 1 ? 0 : depth(k - 1) + 1, each call saving the object position around it, nested
    // deeper than a fresh call stack has room for.
    const uint32_t table = ScrFncTableWord(m_vm->GetClassCount(), -1);
    const int file = m_vm->GetFileCount();
    cAsm program;
    program.Push(0).Push(table).Sys(SYS_PUSH_OBJECT_POS).Sys(SYS_ENTER_SCOPE_SAVE_FRAME).Push(3000);
    program.Sys(SYS_CALL_VIRTUAL, 1).Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME).Sys(SYS_POP_OBJECT_POS).Stop();
    const int depth = program.Here();
    program.Sys(SYS_ENTER_SCOPE).Slt(SLT_LOCAL, 0).Push(1).Bin(BIN_LT);
    program.Sys(SYS_JMP_FALSE, ScrIp(file, depth + 7)).Push(0).Sys(SYS_MOVE_RESULTS);
    program.Sys(SYS_PUSH_OBJECT_POS).Sys(SYS_ENTER_SCOPE_SAVE_FRAME).Slt(SLT_LOCAL, 0).Push(1).Mat(MAT_SUB);
    program.Sys(SYS_CALL_VIRTUAL, 1).Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME).Sys(SYS_POP_OBJECT_POS);
    program.Push(1).Mat(MAT_ADD).Sys(SYS_MOVE_RESULTS);
    AddClassOfOneFunction("cDepth", ScrIp(file, depth), 1);
    Load(program);
    ExpectWordsWithAndWithoutBudget(program, Words{0, table, 3000});
}

TEST_P(Execution, ACallSiteReachesTheFunctionOfEachClassItMeets)
{
    // for (i = 0; i < 2; ++i) { sum += f(); table word = class 1's }: class 0's f gives 10, class
    // 1's (which does not open with its scope) gives 20.
    const uint32_t tables[2] = {ScrFncTableWord(0, -1), ScrFncTableWord(1, -1)};
    cAsm program;
    program.Push(0).Push(tables[0]).Push(0).Push(0);
    const int loop = program.Here();
    program.Slt(SLT_LOCAL, 3).Push(2).Bin(BIN_LT).Sys(SYS_JMP_FALSE, ScrIp(0, loop + 16));
    program.Slt(SLT_ADDR_LOCAL, 2).Sys(SYS_ENTER_SCOPE_SAVE_FRAME).Sys(SYS_CALL_VIRTUAL, 1);
    program.Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME).Ass(ASS_ADD);
    program.Slt(SLT_ADDR_LOCAL, 1).Push(tables[1]).Ass(ASS_SET);
    program.Slt(SLT_ADDR_LOCAL, 3).Push(1).Ass(ASS_ADD).Sys(SYS_JMP, ScrIp(0, loop)).Stop();
    int functions[2];
    functions[0] = program.Here();
    program.Sys(SYS_ENTER_SCOPE).Push(10).Sys(SYS_MOVE_RESULTS);
    functions[1] = program.Here();
    program.Sys(SYS_NOP).Sys(SYS_ENTER_SCOPE).Push(20).Sys(SYS_MOVE_RESULTS);
    for (const int function : functions)
    {
        AddClassOfOneFunction("cValue", ScrIp(0, function), 0);
    }
    EXPECT_EQ(Run(program), (Words{0, tables[1], 30, 2}));
    EXPECT_EQ(m_vm->GetMachineState()->m_call->GetTop(), -1);
}

TEST_P(Execution, ACallTakesItsArgumentInEachForm)
{
    // twice(x) = x + x of a constant, a local and a local less a constant (local 2 is 5).
    const uint32_t table = ScrFncTableWord(0, -1);
    cAsm program;
    program.Push(0).Push(table).Push(5);
    const auto Call = [&](cAsm& argument)
    {
        program.Sys(SYS_ENTER_SCOPE_SAVE_FRAME);
        for (size_t i = 4; i < argument.Code().size(); ++i)
            program.Op(argument.Code()[i].group, argument.Code()[i].op, argument.Code()[i].operand);
        program.Sys(SYS_CALL_VIRTUAL, 1).Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME);
    };
    Call(cAsm().Push(21));
    Call(cAsm().Slt(SLT_LOCAL, 2));
    Call(cAsm().Slt(SLT_LOCAL, 2).Push(1).Mat(MAT_SUB));
    program.Stop();
    const int twice = program.Here();
    program.Sys(SYS_ENTER_SCOPE).Slt(SLT_LOCAL, 0).Slt(SLT_LOCAL, 0).Mat(MAT_ADD);
    program.Sys(SYS_MOVE_RESULTS);
    AddClassOfOneFunction("cMath", ScrIp(0, twice), 1);
    EXPECT_EQ(Run(program), (Words{0, table, 5, 42, 10, 8}));
}

TEST_P(Execution, AResultOverAStringLocalSurvivesTheCallersScope)
{
    // int f() { string s = "abc"; return len(s); }: the result lands on the word of s.
    const int live = cScrStrings::GetLiveCount();
    const uint32_t abc = static_cast<uint32_t>(m_vm->AddString("abc"));
    const uint32_t table = ScrFncTableWord(0, -1);
    cAsm program;
    program.Push(0).Push(table).Sys(SYS_ENTER_SCOPE_SAVE_FRAME);
    program.Sys(SYS_CALL_VIRTUAL, 1).Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME).Stop();
    const int length = program.Here();
    program.Sys(SYS_ENTER_SCOPE).Sys(SYS_DECL_STR_LOCAL, 0);
    program.Slt(SLT_ADDR_LOCAL, 0).Sys(SYS_PUSH_STRING, abc).Ass(ASS_SET + SCR_VAR_STR);
    program.Slt(SLT_LOCAL + SCR_VAR_STR, 0).Fnc(FNC_STR_LEN).Sys(SYS_MOVE_RESULTS);
    AddClassOfOneFunction("cText", ScrIp(0, length), 1);
    EXPECT_EQ(Run(program), (Words{0, table, 3}));
    EXPECT_EQ(cScrStrings::GetLiveCount(), live + 1) << "s was released, the constant stays";
}

TEST_P(Execution, GlobalFunctionsLeaveTheirResultInTheReturnWords)
{
    cAsm program;
    const int twice = program.Here();
    program.Sys(SYS_ENTER_SCOPE).Slt(SLT_LOCAL, 0).Push(2).Mat(MAT_MUL).Sys(SYS_MOVE_RESULTS);
    Load(program);
    const int function = m_vm->AddGlobalFunction({"Twice", ScrIp(0, twice), 4, 1, SCR_TYPE_INT});
    const int top = m_vm->GetMachineState()->m_data->GetTop();
    const uint32_t argument = 21;
    ASSERT_EQ(m_vm->Execute("Twice", &argument, 1), 1);
    EXPECT_EQ(m_vm->GetReturnValue()[0], 42u);
    EXPECT_EQ(m_vm->GetLastReturnType(), SCR_TYPE_INT);
    EXPECT_EQ(m_vm->GetMachineState()->m_data->GetTop(), top);
    EXPECT_EQ(m_vm->Execute("Missing", &argument, 1), 0);
    const tScrGlobalFunction wide{"Wide", ScrIp(0, twice), 44, 11, SCR_TYPE_INT};
    EXPECT_EQ(m_vm->CallScriptGlobal(m_vm->AddGlobalFunction(wide), nullptr, 0), 0) << "11 parameters";
    EXPECT_EQ(function, 0);
}

// A run-time error leaves no result in place: the call fails and the caller's words stay.
TEST_P(Execution, GlobalFunctionsThatFaultFailAndKeepTheCallersWords)
{
    cAsm program;
    const int broken = program.Here();
    program.Sys(SYS_ENTER_SCOPE).Sys(SYS_PUSH_STRING, 0xFFFF).Sys(SYS_MOVE_RESULTS);
    const int file = Load(program);
    m_vm->AddGlobalFunction({"Broken", ScrIp(file, broken), 4, 1, SCR_TYPE_INT});
    cVMStack* data = m_vm->GetMachineState()->m_data;
    data->Push(kMarker);
    const int top = data->GetTop();
    LogCapture log;
    const uint32_t argument = 21;
    EXPECT_EQ(m_vm->Execute("Broken", &argument, 1), 0);
    EXPECT_EQ(data->GetTop(), top);
    EXPECT_EQ(*data->GetBase(top), kMarker);
    EXPECT_NE(log.Text().find("Script function Broken ended in a run-time error"), std::string::npos);
    data->SetTop(top - 1);
}

// A script class over cTestLamp whose Update pauses for a second, then counts m_count up.
class Coroutines : public VirtualMachine
{
protected:
    void SetUp() override
    {
        VirtualMachine::SetUp();
        cClassManager::m_coreC = {-1, cTestLamp::m_replicator.index};
        cAsm program;
        const int construct = program.Here();
        program.Push(0).Sys(SYS_NEW_ENGINE_MEMBER, 1).Sys(SYS_RETURN);
        const int update = program.Here();
        program.Push(F(1)).Push(0).Op(SCR_GROUP_EXT, 0, Pause());
        program.Slt(SLT_ADDR_ENG_MEMBER, CountWord()).Mat(MAT_INC_REF).Sys(SYS_RETURN);
        AddLampClass("cLampScript", Load(program), construct, update);
    }
    // The engine's Pause, as an engine call's operand.
    static uint32_t Pause()
    {
        return static_cast<uint32_t>(cBaseClass::m_replicator.exportInf->SearchFnc("Pause"));
    }
    // The engine-member word of the lamp's m_count.
    static uint32_t CountWord()
    {
        cTestLamp probe;
        return static_cast<uint32_t>(ScrMemberOffset(&probe, &cTestLamp::m_count) / 4);
    }
    // A script class over cTestLamp whose constructor and Update start at those words of `file`.
    void AddLampClass(const char* name, int file, int construct, int update)
    {
        cScrClass* lamp = cScrClass::Create(name, "cTestLamp", 1, CORE_FUNCTION_COUNT);
        lamp->varSize = 3 * 4;
        lamp->flags = 1;
        lamp->engineBase = 1;
        lamp->extendsEngine = 1;
        lamp->fncEntryTable[0] = tScrEntry{static_cast<int>(ScrIp(file, construct)), 0, 0};
        lamp->coreTable[CORE_UPDATE] = tScrEntry{static_cast<int>(ScrIp(file, update)), 1, 0};
        m_vm->AddClass(lamp);
    }
    cTestLamp* Lamp(int index)
    {
        return dynamic_cast<cTestLamp*>(g_pClassManager->TakeObject(g_pClassManager->GetObjectA(index)));
    }
    // The lamp class's function table replaced: `functions` from entry 1 on (entry 0 at word 4 of
    // the fixture's file, as these tests have it).
    cScrClass* GiveLampFunctions(std::initializer_list<tScrEntry> functions)
    {
        cScrClass* lamp = m_vm->GetClass(0);
        DestroyScrEntryTable(lamp->fncEntryTable);
        lamp->fncEntryCount = 1 + static_cast<int>(functions.size());
        lamp->fncEntryTable = CreateScrEntryTable(lamp->fncEntryCount);
        lamp->fncEntryTable[0] = tScrEntry{static_cast<int>(ScrIp(0, 4)), 0, 0};
        std::copy(functions.begin(), functions.end(), lamp->fncEntryTable + 1);
        return lamp;
    }
    // A class over cTestLamp, loaded as a file of its own, whose Update waits in a loop: Pause(0),
    // m_count up, then `rest` of the loop's body. The index of the one walker made of it.
    int MakeWalker(const char* name, void (*rest)(cAsm&) = nullptr)
    {
        const int file = m_vm->GetFileCount();
        cAsm program;
        const int construct = program.Here();
        program.Push(0).Sys(SYS_NEW_ENGINE_MEMBER, 1).Sys(SYS_RETURN);
        const int update = program.Here();
        program.Push(F(0)).Push(0).Op(SCR_GROUP_EXT, 0, Pause());
        program.Slt(SLT_ADDR_ENG_MEMBER, CountWord()).Mat(MAT_INC_REF);
        if (rest) rest(program);
        program.Sys(SYS_JMP, ScrIp(file, update));
        if (Load(program) != file) return -1;
        AddLampClass(name, file, construct, update);
        return g_pClassManager->CreateInstance(name, "walker", 0, nullptr);
    }
};

TEST_F(Coroutines, ALatentCallSuspendsTheScriptUntilItsWaitEnds)
{
    ASSERT_EQ(g_pClassManager->CreateInstance("cLampScript", "porch", 0, nullptr), 0);
    cTestLamp* lamp = Lamp(0);
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->GetObjID(), 0);
    const int callTop = g_pClassManager->GetObjectA(0)->m_state->m_call->GetTop();

    g_pClassManager->UpdateAll(0.5f); // Update starts and waits for a second
    EXPECT_EQ(lamp->IsLatent(), 1);
    EXPECT_EQ(m_vm->GetState(), m_vm->GetMachineState()) << "the caller's context is current again";
    g_pClassManager->UpdateAll(0.5f);
    EXPECT_EQ(lamp->m_count, 0);
    g_pClassManager->UpdateAll(0.6f); // the wait ends: the script resumes after the call
    EXPECT_EQ(lamp->m_count, 1);
    EXPECT_EQ(g_pClassManager->GetObjectA(0)->m_state->m_call->GetTop(), callTop);
    g_pClassManager->UpdateAll(0.1f); // a new Update waits again
    EXPECT_EQ(lamp->IsLatent(), 1);
    EXPECT_EQ(lamp->m_count, 1);
    EXPECT_EQ(g_calls, "") << "the script's Update stands in for the engine's";
}

// A member of the object itself that takes no parameter, called right after a pushed constant,
// leaves that constant to the code after it (here stored into m_count); a constant pushed before
// one that takes a parameter is that parameter.
TEST_F(Coroutines, AConstantBeforeAMemberCallIsItsParameterOnlyWhenItTakesOne)
{
    const uint32_t init = static_cast<uint32_t>(cBaseClass::m_replicator.exportInf->SearchFnc("Init"));
    cAsm program;
    const int update = program.Here();
    program.Slt(SLT_ADDR_ENG_MEMBER, CountWord()).Push(7).Push(0).Op(SCR_GROUP_EXT, 0, init).Ass(ASS_SET);
    program.Push(F(1)).Push(0).Op(SCR_GROUP_EXT, 0, Pause());
    program.Slt(SLT_ADDR_ENG_MEMBER, CountWord()).Mat(MAT_INC_REF).Sys(SYS_RETURN);
    m_vm->GetClass(0)->coreTable[CORE_UPDATE] =
        tScrEntry{static_cast<int>(ScrIp(Load(program), update)), 1, 0};
    ASSERT_EQ(g_pClassManager->CreateInstance("cLampScript", "porch", 0, nullptr), 0);
    cTestLamp* lamp = Lamp(0);
    ASSERT_NE(lamp, nullptr);
    LogCapture log;
    g_pClassManager->UpdateAll(0.5f);
    EXPECT_EQ(lamp->m_count, 7);
    EXPECT_EQ(lamp->IsLatent(), 1) << "Pause took its constant";
    g_pClassManager->UpdateAll(1.1f);
    EXPECT_EQ(lamp->m_count, 8);
    EXPECT_EQ(log.Text(), "");
}

// An Update that waits inside its loop resumes where it waited frame after frame, and each wait
// takes its words off the object's stack: the stack stands where it stood at the first wait.
TEST_F(Coroutines, AWaitInALoopResumesThereAndLeavesTheStackAsItFoundIt)
{
    ASSERT_EQ(MakeWalker("cWalkerScript"), 0);
    cTestLamp* lamp = Lamp(0);
    ASSERT_NE(lamp, nullptr);
    const cVMStack* data = g_pClassManager->GetObjectA(0)->m_state->m_data;
    g_pClassManager->UpdateAll(0.1f); // the first wait
    const int top = data->GetTop();
    for (int frame = 1; frame <= 4; ++frame)
    {
        SCOPED_TRACE(frame);
        g_pClassManager->UpdateAll(0.1f);
        EXPECT_EQ(lamp->m_count, frame);
        EXPECT_EQ(lamp->IsLatent(), 1);
        EXPECT_EQ(data->GetTop(), top);
    }
}

// A walker whose stacks came to lie in pieces while it waited (no block follows the one before it)
// resumes as well: the frame pass's resume finds them so on entering the run loop and leaves the
// run to the loop that steps blocks.
TEST_F(Coroutines, AWaitInALoopResumesThereWhenTheObjectsStacksLieInPieces)
{
    ASSERT_EQ(MakeWalker("cWalkerScript"), 0);
    cTestLamp* lamp = Lamp(0);
    ASSERT_NE(lamp, nullptr);
    cState* state = g_pClassManager->GetObjectA(0)->m_state;
    g_pClassManager->UpdateAll(0.1f); // the first wait
    ArrangeStacks(state, eStackLayout::SCATTERED);
    EXPECT_EQ(state->m_data->GetFlatWords(), nullptr);
    EXPECT_EQ(state->m_call->GetFlatWords(), nullptr);
    const int dataTop = state->m_data->GetTop(), callTop = state->m_call->GetTop();
    for (int frame = 1; frame <= 4; ++frame)
    {
        SCOPED_TRACE(frame);
        g_pClassManager->UpdateAll(0.1f);
        EXPECT_EQ(lamp->m_count, frame);
        EXPECT_EQ(lamp->IsLatent(), 1);
        EXPECT_EQ(state->m_data->GetTop(), dataTop);
        EXPECT_EQ(state->m_call->GetTop(), callTop);
    }
}

// A run-time error after a resume ends that run alone: the walker's stacks are back where they
// stood before its Update began, and the next frame begins Update afresh, frame after frame. Before,
// the error took three words off the waiting calls' words instead of the first call's: the object
// lost its own words and, at the second error, stopped updating without a word.
TEST_F(Coroutines, AnErrorAfterAResumeEndsThatRunAndLeavesTheObjectAtRest)
{
    const struct
    {
        const char* what;
        int64_t budget;
        void (*rest)(cAsm&);
        const char* line;
    } cases[] = {
        {"a store out of range", 0, [](cAsm& p) { p.Slt(SLT_ADDR_LOCAL, 1u << 24).Push(5).Ass(ASS_SET); },
         "Stack word out of range"},
        {"a store out of range with a budget", 100000,
         [](cAsm& p) { p.Slt(SLT_ADDR_LOCAL, 1u << 24).Push(5).Ass(ASS_SET); }, "Stack word out of range"},
        {"the budget spent after the resume", 4, nullptr, "Instruction budget spent"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("cWalker") + std::to_string(&c - cases);
        const int index = MakeWalker(name.c_str(), c.rest);
        ASSERT_GE(index, 0);
        cTestLamp* lamp = Lamp(index);
        ASSERT_NE(lamp, nullptr);
        const cState* state = g_pClassManager->GetObjectA(index)->m_state;
        const int restingData = state->m_data->GetTop(), restingCall = state->m_call->GetTop();
        m_vm->m_stepLimit = c.budget;
        g_pClassManager->UpdateAll(0.1f); // Update begins and waits
        const int waitingData = state->m_data->GetTop(), waitingCall = state->m_call->GetTop();
        for (int frame = 2; frame <= 7; ++frame)
        {
            SCOPED_TRACE(frame);
            LogCapture log;
            g_pClassManager->UpdateAll(0.1f);
            const bool resumed = frame % 2 == 0;
            EXPECT_EQ(lamp->m_count, frame / 2);
            EXPECT_EQ(lamp->IsLatent(), resumed ? 0 : 1);
            EXPECT_EQ(state->m_data->GetTop(), resumed ? restingData : waitingData);
            EXPECT_EQ(state->m_call->GetTop(), resumed ? restingCall : waitingCall);
            EXPECT_EQ(log.Text().find(c.line) != std::string::npos, resumed) << log.Text();
        }
        m_vm->m_stepLimit = 0;
        ASSERT_EQ(g_pClassManager->RemoveObject(index), 1);
    }
}

// Update calls a method on this, which calls another on this that waits: the calls and the object
// positions saved around them are on the call stack when the wait suspends the script, and the
// resume takes each back in turn (every caller counts once), frame after frame.
TEST_F(Coroutines, AWaitTwoCallsOnThisDeepResumesThroughBothCallers)
{
    const uint32_t count = CountWord();
    const auto callOnThis = [](cAsm& code, uint32_t function)
    {
        code.Sys(SYS_PUSH_OBJECT_POS).Sys(SYS_ENTER_SCOPE_SAVE_FRAME).Sys(SYS_CALL_VIRTUAL, function);
        code.Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME).Sys(SYS_POP_OBJECT_POS);
    };
    cAsm program;
    const int update = program.Here();
    callOnThis(program, 1);
    program.Slt(SLT_ADDR_ENG_MEMBER, count).Mat(MAT_INC_REF).Sys(SYS_RETURN);
    const int outer = program.Here();
    callOnThis(program, 2);
    program.Slt(SLT_ADDR_ENG_MEMBER, count).Mat(MAT_INC_REF).Sys(SYS_RETURN);
    const int waits = program.Here();
    program.Push(F(1)).Push(0).Op(SCR_GROUP_EXT, 0, Pause());
    program.Slt(SLT_ADDR_ENG_MEMBER, count).Mat(MAT_INC_REF).Sys(SYS_RETURN);
    const int file = Load(program);
    cScrClass* lamp = GiveLampFunctions({tScrEntry{static_cast<int>(ScrIp(file, outer)), 0, 0},
                                         tScrEntry{static_cast<int>(ScrIp(file, waits)), 0, 0}});
    lamp->coreTable[CORE_UPDATE] = tScrEntry{static_cast<int>(ScrIp(file, update)), 1, 0};
    ASSERT_EQ(g_pClassManager->CreateInstance("cLampScript", "porch", 0, nullptr), 0);
    cTestLamp* lit = Lamp(0);
    ASSERT_NE(lit, nullptr);
    const cState* state = g_pClassManager->GetObjectA(0)->m_state;
    const int callTop = state->m_call->GetTop();
    LogCapture log;
    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE(round);
        g_pClassManager->UpdateAll(0.5f); // Update starts and waits two calls deep
        EXPECT_EQ(lit->IsLatent(), 1);
        EXPECT_EQ(lit->m_count, 3 * (round - 1));
        g_pClassManager->UpdateAll(1.1f); // the wait ends: both callers go on after their calls
        EXPECT_EQ(lit->IsLatent(), 0);
        EXPECT_EQ(lit->m_count, 3 * round);
        EXPECT_EQ(state->m_call->GetTop(), callTop) << "every saved object position was taken back";
    }
    EXPECT_EQ(log.Text(), "");
}

// A global function the engine calls finds a wait on the object its context stands on: nothing
// would resume it there, so the wait is refused and the call fails whole. Before, the lamp was
// left waiting with the function's code as its resume point and the function's frame released.
TEST_F(Coroutines, AGlobalFunctionThatWaitsFailsAndLeavesNoObjectWaiting)
{
    cAsm program;
    const int rest = program.Here();
    program.Sys(SYS_ENTER_SCOPE).Push(F(1)).Push(0).Op(SCR_GROUP_EXT, 0, Pause());
    program.Push(7).Sys(SYS_MOVE_RESULTS);
    m_vm->AddGlobalFunction({"Rest", ScrIp(Load(program), rest), 0, 0, SCR_TYPE_INT});
    ASSERT_EQ(g_pClassManager->CreateInstance("cLampScript", "porch", 0, nullptr), 0);
    cTestLamp* lamp = Lamp(0);
    ASSERT_NE(lamp, nullptr);
    const cState* lampState = g_pClassManager->GetObjectA(0)->m_state;
    const uint32_t lampIp = lampState->m_ip, lampResume = lampState->m_resume;
    // The machine's context stands on the lamp: its first word, where its object position is.
    cVMStack* data = m_vm->GetMachineState()->m_data;
    ASSERT_EQ(data->GetTop(), -1);
    data->Push(lamp->GetHandle());
    const int callTop = m_vm->GetMachineState()->m_call->GetTop();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        SCOPED_TRACE(attempt);
        LogCapture log;
        EXPECT_EQ(m_vm->Execute("Rest", nullptr, 0), 0);
        EXPECT_NE(log.Text().find("A global function called by the engine cannot wait"), std::string::npos)
            << log.Text();
        EXPECT_NE(log.Text().find("Script function Rest ended in a run-time error"), std::string::npos);
        EXPECT_EQ(lamp->IsLatent(), 0);
        EXPECT_EQ(lampState->m_ip, lampIp);
        EXPECT_EQ(lampState->m_resume, lampResume) << "no resume point into the function";
        EXPECT_EQ(m_vm->GetState(), m_vm->GetMachineState());
        EXPECT_EQ(data->GetTop(), 0);
        EXPECT_EQ(m_vm->GetMachineState()->m_call->GetTop(), callTop);
    }
    data->SetTop(-1);
    // The lamp's own Update waits and resumes as ever, in its own context.
    g_pClassManager->UpdateAll(0.5f);
    EXPECT_EQ(lamp->IsLatent(), 1);
    g_pClassManager->UpdateAll(1.1f);
    EXPECT_EQ(lamp->m_count, 1);
}

TEST_F(Coroutines, ManagedObjectsAreConstructedOnceAndCalledInTheirOwnContext)
{
    // Function 1 of the class returns the sum of its two parameters.
    cAsm callee;
    const int add = callee.Here();
    callee.Slt(SLT_LOCAL, 0).Slt(SLT_LOCAL, 1).Mat(MAT_ADD).Sys(SYS_RETURN);
    const int file = Load(callee);
    GiveLampFunctions({tScrEntry{static_cast<int>(ScrIp(file, add)), 2, 0}});
    const int name = m_vm->AddString("shed");

    // A managed object in words 0 .. 2, which then serve as the object position of the call.
    const Words words = Run(cAsm()
                                .Push(0)
                                .Push(0)
                                .Push(0)
                                .Sys(SYS_PUSH_STRING, static_cast<uint32_t>(name))
                                .Push(0)
                                .Sys(SYS_NEW_MANAGED_LOCAL, 0)
                                .Sys(SYS_ENTER_SCOPE)
                                .Push(2)
                                .Push(40)
                                .Push(2)
                                .Push(2)
                                .Sys(SYS_CALL_OBJECT, 1)
                                .Sys(SYS_RETURN_FROM_OBJECT, 1)
                                .Stop());
    cObjRecord* record = g_pClassManager->GetObjectA("shed");
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0], Lamp(record->m_index)->GetHandle());
    EXPECT_EQ(words[1], ScrFncTableWord(0, -1));
    EXPECT_EQ(words[2], static_cast<uint32_t>(record->m_index));
    EXPECT_EQ(words[3], 42u) << "the result, where the arguments were";
    EXPECT_EQ(m_vm->GetState(), m_vm->GetMachineState());
    EXPECT_EQ(record->m_state->m_call->GetTop(), -1) << "the call took back every word it pushed";
}

TEST_F(Coroutines, ConstructionThatCreatesItsOwnClassEndsAsARunTimeError)
{
    // The constructor makes a managed object of its own class, whose constructor does the same:
    // ended by the nesting limit, or first by an instruction budget the nested runs share.
    const int name = m_vm->AddString("matryoshka");
    cAsm construct;
    construct.Push(0).Push(0).Push(0).Sys(SYS_PUSH_STRING, static_cast<uint32_t>(name)).Push(0);
    construct.Sys(SYS_NEW_MANAGED_LOCAL, 0).Sys(SYS_RETURN);
    const int file = Load(construct);
    m_vm->GetClass(0)->fncEntryTable[0] = tScrEntry{static_cast<int>(ScrIp(file, 4)), 3, 0};
    const struct
    {
        int64_t stepLimit;
        const char* message;
    } cases[] = {{0, "nested too deep"}, {100, "budget spent"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        m_vm->m_stepLimit = c.stepLimit;
        LogCapture log;
        Run(cAsm()
                .Push(0)
                .Push(0)
                .Push(0)
                .Sys(SYS_PUSH_STRING, static_cast<uint32_t>(name))
                .Push(0)
                .Sys(SYS_NEW_MANAGED_LOCAL, 0));
        const std::string text = log.Text();
        EXPECT_NE(text.find(c.message), std::string::npos);
        EXPECT_EQ(text.find(c.stepLimit ? "nested too deep" : "budget spent"), std::string::npos);
        EXPECT_EQ(m_vm->GetState(), m_vm->GetMachineState());
        EXPECT_EQ(Run(cAsm().Push(2).Push(3).Mat(MAT_ADD).Stop()), (Words{5})) << "the next run works";
    }
}

TEST_P(Execution, EngineCallsPushWhatTheyPromiseEvenWithoutAnObject)
{
    cClassManager::m_coreC = {cTestLamp::m_replicator.index};
    cClassManager::m_coreF = {3}; // Sum
    ASSERT_STREQ((*cClassManager::m_stFnc)[3]->m_name, "Sum");
    const int getCount = cTestLamp::m_replicator.exportInf->SearchFnc("GetCount");
    cTestLamp lamp;
    lamp.m_count = 9;
    LogCapture log;
    const Words words = Run(cAsm()
                                .Push(4)
                                .Push(5)
                                .Sys(SYS_ENG_CALL_STATIC, 0)
                                .Push(lamp.GetHandle())
                                .Push(0)
                                .Sys(SYS_ENG_CALL, static_cast<uint32_t>(getCount))
                                .Push(0)
                                .Push(0)
                                .Sys(SYS_ENG_CALL, static_cast<uint32_t>(getCount))
                                .Stop());
    EXPECT_EQ(words, (Words{9, 9, 0}));
    EXPECT_NE(log.Text().find("Invalid function call\n"), std::string::npos);
}

// A latent-call instruction calls its function on the object at the context's object position
// (here word 0) with the words pushed under its class import, in their order, and pushes what the
// function promises; an import or function out of range or no object is logged and pushes the
// promised words all the same.
TEST_P(Execution, LatentCallInstructionsCallTheContextsObjectWithTheWordsUnderTheImport)
{
    cClassManager::m_coreC = {cTestLamp::m_replicator.index};
    const cExportInf* lampExports = cTestLamp::m_replicator.exportInf;
    const uint32_t getCount = static_cast<uint32_t>(lampExports->SearchFnc("GetCount"));
    const uint32_t brighten = static_cast<uint32_t>(lampExports->SearchFnc("Brighten"));
    cTestLamp lamp;
    const uint32_t self = lamp.GetHandle();
    struct Case
    {
        const char* name;
        uint32_t object, import, function;
        uint8_t floats;
        Words arguments, expected;
        float level; // the lamp's level after both runs (from 1)
        bool logged;
    };
    const Case cases[] = {
        {"a result", self, 0, getCount, 0, {}, {self, 9}, 1.0f, false},
        {"two arguments in order", self, 0, brighten, 1, {F(0.5f), F(3.0f)}, {self}, 2.0f, false},
        {"an import out of range", self, 1, getCount, 0, {}, {self}, 1.0f, true},
        {"a function out of range", self, 0, 999, 0, {}, {self}, 1.0f, true},
        {"no object", 0, 0, getCount, 0, {}, {0, 0}, 1.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        lamp.m_count = 9;
        lamp.m_level = 1.0f;
        cAsm program;
        program.Push(c.object);
        for (const uint32_t word : c.arguments)
            program.Push(word);
        program.Push(c.import).Op(SCR_GROUP_EXT, c.floats, c.function).Stop();
        LogCapture log;
        ExpectWordsWithAndWithoutBudget(program, c.expected);
        EXPECT_EQ(lamp.m_level, c.level);
        EXPECT_EQ(log.Text().find("Invalid function call\n") != std::string::npos, c.logged) << log.Text();
        EXPECT_EQ(lamp.IsLatent(), 0);
    }
}

TEST_P(Execution, LookupsByNameFindElementsVariablesAndFunctions)
{
    g_pClassManager->GetGlobals()->CreateAndAdd("cScrContainer", "north");
    const cBaseClass* north = g_pClassManager->GetGlobals()->GetElement("north");
    cTestLamp lamp;
    lamp.m_count = 7;
    lamp.m_level = 2.75f;
    auto name = [this](const char* text) { return static_cast<uint32_t>(m_vm->AddString(text)); };
    LogCapture log;
    const Words words =
        Run(cAsm()
                .Slt(SLT_GLOBAL_BY_NAME, name("north"))
                .Slt(SLT_GLOBAL_BY_NAME, name("missing"))
                .Push(lamp.GetHandle())
                .Slt(SLT_MEMBER_BY_NAME_FLOAT, name("m_count")) // as float
                .Push(lamp.GetHandle())
                .Slt(SLT_MEMBER_BY_NAME_INT, name("m_level")) // as int
                .Push(lamp.GetHandle())
                .Slt(SLT_ELEMENT_BY_NAME, name("m_isOn")) // no element: the variable's address
                .Push(0)
                .Slt(SLT_ELEMENT_BY_NAME, name("x"))
                .Push(lamp.GetHandle())
                .Slt(SLT_CALL_BY_NAME, name("GetCount"))
                .Push(0)
                .Slt(SLT_CALL_BY_NAME, name("GetCount"))
                .Stop());
    ASSERT_EQ(words.size(), 7u);
    EXPECT_EQ(words[0], north->GetHandle());
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], F(7));
    EXPECT_EQ(words[3], 2u);
    int type = 0;
    EXPECT_EQ(words[4], lamp.GetVarAddressWord("m_isOn", type));
    EXPECT_EQ(words[5], 0u);
    EXPECT_EQ(words[6], 7u);
    for (const char* message : {"Global name not found: missing\n", "Invalid Parent for: x\n",
                                "Function not found for: GetCount\n"})
        EXPECT_NE(log.Text().find(message), std::string::npos) << message;
}

TEST_P(Execution, TraceAndFormatTakeTheirArgumentsByConversion)
{
    const int format = m_vm->AddString("%d and \\\"%s\\\" at %.1f%%");
    const int word = m_vm->AddString("x");
    LogCapture log;
    Run(cAsm()
            .Sys(SYS_PUSH_STRING, static_cast<uint32_t>(format))
            .Push(7)
            .Sys(SYS_PUSH_STRING, static_cast<uint32_t>(word))
            .Push(F(2.5f))
            .Sys(SYS_TRACE, 4)
            .Sys(SYS_BREAKPOINT)
            .Push(1)
            .Stop());
    EXPECT_NE(log.Text().find("7 and \"x\" at 2.5%"), std::string::npos);
    const size_t first = log.Text().find("7 and");
    m_vm->VMTrace(3);
    EXPECT_NE(log.Text().find("7 and \"x\" at 2.5%", first + 1), std::string::npos) << "kept for VMTrace";
    EXPECT_NE(log.Text().find("Script breakpoint"), std::string::npos);

    const uint32_t target = cScrStrings::Store("......");
    const Words words = Run(cAsm()
                                .Push(target)
                                .Sys(SYS_PUSH_STRING, static_cast<uint32_t>(format))
                                .Push(123)
                                .Push(0)
                                .Push(F(1))
                                .Sys(SYS_FORMAT, 5)
                                .Stop());
    EXPECT_TRUE(words.empty());
    EXPECT_STREQ(cScrStrings::Get(target), "123 an") << "cut to the block";
    cScrStrings::Release(target);
}

TEST_P(Execution, HostileInstructionStreamsEndTheirRunAndTheMachineGoesOn)
{
    cAsm recursion;
    const int self = recursion.Here();
    recursion.Sys(SYS_ENTER_SCOPE_SAVE_FRAME).Push(1).Sys(SYS_CALL_VIRTUAL, 1);
    AddClassOfOneFunction("cLoop", ScrIp(0, self), 4);
    Load(recursion);

    const struct
    {
        const char* what;
        cAsm program;
        const char* message;
    } cases[] = {
        {"jump outside the program", cAsm().Sys(SYS_JMP, ScrIp(0, 9999)).Push(kMarker).Stop(),
         "Jump outside the program"},
        {"jump into a file that is not loaded", cAsm().Sys(SYS_JMP, ScrIp(300, 0)).Stop(), "Jump outside"},
        {"string constant out of range", cAsm().Sys(SYS_PUSH_STRING, 999).Push(kMarker).Stop(),
         "String constant out of range"},
        {"local beyond the stack", cAsm().Slt(SLT_LOCAL, 5000).Push(kMarker).Stop(),
         "Stack word out of range"},
        {"local beyond any address", cAsm().Slt(SLT_LOCAL, 70000).Push(kMarker).Stop(), "out of range"},
        {"string array larger than the stack",
         cAsm().Sys(SYS_ENTER_SCOPE).Push(0x7FFFFFF0).Sys(SYS_DECL_STR_ARRAY_LOCAL, 0).Push(kMarker).Stop(),
         "Stack word out of range"},
        {"assignment through a number", cAsm().Push(0x1234).Push(5).Ass(ASS_SET).Push(kMarker).Stop(),
         "not an address"},
        {"call of a function the class lacks",
         cAsm().Push(0).Push(ScrFncTableWord(0, -1)).Sys(SYS_CALL_VIRTUAL, 7).Stop(),
         "Bad function for a call"},
        {"runaway recursion",
         cAsm()
             .Push(0)
             .Push(ScrFncTableWord(0, -1))
             .Sys(SYS_ENTER_SCOPE_SAVE_FRAME)
             .Sys(SYS_CALL_VIRTUAL, 1)
             .Stop(),
         "Script stack overflow"},
        {"member through a cleared reference",
         cAsm().Push(0).Push(0).Push(0).Slt(SLT_ADDR_LOCAL, 0).Slt(SLT_OBJ_MEMBER, 0).Push(kMarker).Stop(),
         "No script object for the reference"},
        {"return to a garbage address", cAsm().Sys(SYS_RETURN).Stop(), ""},
        {"code without a stop at its end", cAsm().Push(1).Push(2), "outside the program"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        const Words words = Run(c.program);
        EXPECT_TRUE(words.empty() || words.back() != kMarker) << "the run ended at the fault";
        EXPECT_NE(log.Text().find(c.message), std::string::npos);
        m_vm->GetMachineState()->m_call->SetTop(-1);
        EXPECT_EQ(Run(cAsm().Push(2).Push(3).Mat(MAT_ADD).Stop()), (Words{5})) << "the next run works";
    }
}
TEST_P(Execution, RunTimeErrorsNameTheSourceLineOfTheInstruction)
{
    // Global instruction numbers 0 .. 4 are line 10, 5 .. 8 line 20, from 9 on line 30.
    m_vm->SetDebugRecords({{0, 10}, {5, 20}, {9, 30}});
    cAsm program; // index 4: line 10; index 6: line 20
    program.Push(0).Push(0).Sys(SYS_PUSH_STRING, 999).Stop();
    LogCapture log;
    Run(program);
    EXPECT_NE(log.Text().find("String constant out of range: 999\n"), std::string::npos);
    EXPECT_NE(log.Text().find("Script file: test.scr on line 20\n"), std::string::npos);
    log.Clear();
    Run(cAsm().Sys(SYS_PUSH_STRING, 999).Stop()); // a second file: its index 4 is global 12
    EXPECT_NE(log.Text().find("on line 30\n"), std::string::npos);
}
} // namespace
} // namespace test
