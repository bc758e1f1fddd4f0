// Small programs compiled, finished, loaded into the machine and run from a stub that calls
// their `int main()`.
#include "compiler_fixture.h"

#include "quorblet/class_manager.h"
#include "quorblet/script_class.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"
#include "quorblet/script_vm.h"
#include "script/compiler/code_emit.h"
#include "script/compiler/code_finish.h"
#include "script/instruction_set.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <span>

namespace
{
struct tProgramCase
{
    const char* source;
    int32_t expected;
};

// A program that ends in a run-time error, and the message the log must hold.
struct tFaultCase
{
    const char* source;
    const char* message;
};

// The class records a loader would make, from the emitter's function tables.
void FillTable(tScrEntry* table, const std::vector<tTableEntry>& entries, int file)
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (!entries[i].start) continue;
        table[i] = {static_cast<int>(ScrIp(file, FinishedIndex(entries[i].start))), entries[i].frameWords, 0};
    }
}

void RegisterClasses(cVMachine& vm, cScrUnit& unit, cScrEmitter& emitter, int file)
{
    for (const cGlDef* cls : unit.classes)
    {
        const std::vector<tTableEntry> entries = emitter.FunctionTable(cls, nullptr);
        cScrClass* record =
            cScrClass::Create(unit.Identifier(cls->name), nullptr, static_cast<int>(entries.size()), 0);
        record->varSize = cls->size;
        FillTable(record->fncEntryTable, entries, file);
        for (const cGlDef* state : cls->states)
        {
            const std::vector<tTableEntry> stateEntries = emitter.FunctionTable(cls, state);
            cStaClass* stateRecord = cStaClass::Create(unit.Identifier(state->name), nullptr,
                                                       static_cast<int>(stateEntries.size()), 0);
            FillTable(stateRecord->fncEntryTable, stateEntries, file);
            record->AddState(stateRecord);
        }
        ASSERT_EQ(vm.AddClass(record), cls->index);
    }
}

class EmitRun : public ::testing::Test
{
protected:
    void SetUp() override { ScripterRestart(); }
    void TearDown() override { ScripterShutdown(); }

    // The words main leaves on the data stack; empty with a failure recorded when it does not
    // compile.
    std::vector<uint32_t> RunMain(const std::string& source)
    {
        test::tCompiled compiled = test::Compile(source);
        if (compiled.result < 0)
        {
            ADD_FAILURE() << compiled.FirstDiagnostic();
            return {};
        }
        cScrUnit& unit = compiled.Unit();
        cIntCodePool pool;
        cScrEmitter emitter(unit, pool);
        tCodeSeq project;
        const int emitted = emitter.EmitProject(&project);
        if (emitted < 0)
        {
            ADD_FAILURE() << compiled.FirstDiagnostic();
            return {};
        }
        const cGlDef* main = test::FindDef(unit, "main", DEF_FUNCTION);
        if (!main)
        {
            ADD_FAILURE() << "no main";
            return {};
        }
        // The caller's side of a call, then a stop.
        tCodeSeq code;
        code.Append(pool.New(0, 51));
        code.Append(pool.New(0, 57, static_cast<uint32_t>(main->size / 4)));
        code.Append(pool.New(0, 58));
        code.Append(pool.New(0, 33, 0, emitter.Entry(main)));
        code.Append(pool.New(0, 52));
        code.Append(pool.New(7, 0));
        code.Append(project);
        const tFinishedCode finished = FinishCode(pool, code);
        if (!finished.error.empty())
        {
            ADD_FAILURE() << finished.error;
            return {};
        }
        // Every program is file 0 of a fresh machine: the loader does not relocate jumps.
        ScripterShutdown();
        ScripterRestart();
        auto* vm = static_cast<cVMachine*>(g_pClassManager->GetVM());
        const int file =
            vm->AddFile("test.scr", finished.code.data(), static_cast<int>(finished.code.size()));
        cVMStack* data = vm->GetMachineState()->m_data;
        data->SetTop(-1);
        RegisterClasses(*vm, unit, emitter, file);
        for (int i = 0; i < unit.strings.Count(); ++i)
            vm->AddString(unit.strings.Get(i));
        for (uint32_t value : unit.constantValues)
            vm->AddGlobalConst(value);
        vm->m_stepLimit = m_budget;
        vm->ExecuteFrom(ScrIp(file, 4));
        std::vector<uint32_t> words;
        for (int i = 0; i <= data->GetTop(); ++i)
            words.push_back(*data->GetBase(i));
        return words;
    }

    // The instruction budget of the runs (0: none); a run with one takes the counted loop.
    int64_t m_budget = 0;

    // Each program's main leaves one word, its expected result.
    void ExpectResults(std::span<const tProgramCase> cases)
    {
        for (const tProgramCase& program : cases)
        {
            const std::vector<uint32_t> words = RunMain(program.source);
            ASSERT_EQ(words.size(), 1u) << program.source;
            EXPECT_EQ(static_cast<int32_t>(words[0]), program.expected) << program.source;
        }
    }
    // The fast forms run whole only without a budget: each case both ways.
    void ExpectResultsWithAndWithoutBudget(std::span<const tProgramCase> cases, int64_t budget = 100000)
    {
        ExpectResults(cases);
        m_budget = budget;
        ExpectResults(cases);
    }
    void ExpectFaults(std::span<const tFaultCase> cases)
    {
        for (const tFaultCase& program : cases)
        {
            test::LogCapture log;
            RunMain(program.source);
            EXPECT_NE(log.Text().find(program.message), std::string::npos)
                << program.source << " budget " << m_budget;
        }
    }
    void ExpectFaultsWithAndWithoutBudget(std::span<const tFaultCase> cases)
    {
        ExpectFaults(cases);
        m_budget = 100000;
        ExpectFaults(cases);
    }
};

TEST_F(EmitRun, ProgramsComputeTheirResult)
{
    const tProgramCase cases[] = {
        {"int id(int v) { return v; } int main() { return id(4); }", 4},
        {"int id() { return 4; } int main() { return id() + id(); }", 8},
        {"int id(int v) { return v; } int main() { int a; a = id(4); return a; }", 4},
        {"int main() { return 2 + 3 * 4; }", 14},
        {"int main() { int x; x = 7; x += 5; x--; return x; }", 11},
        {"int main() { int x; x = 2.5; return x; }", 2},
        {"int main() { int i; int s; i = 0; s = 0; while (i < 5) { s += i; i++; } return s; }", 10},
        {"int main() { int i; int s; s = 0; for (i = 0; i < 10; i++) { if (i == 3) continue; if (i == 6) "
         "break; s += i; } return s; }",
         12},
        {"int main() { int i; i = 0; do { i += 2; } while (i < 7) return i; }", 8},
        {"int main() { int i; int n; i = 0; n = 0; do { i++; if (i < 4) continue; n++; } while (i < 6) "
         "return n * 10 + i; }",
         36},
        {"int main() { int x; x = 3; switch (x) { case 1 or 3: { x = 10; break; } case 2: { x = 20; break; } "
         "default: x = 30; } return x; }",
         10},
        {"int main() { int x; x = 1; switch (x) { case 1 or 3: { x = 10; break; } default: x = 30; } return "
         "x; }",
         10},
        {"int main() { int x; x = 5; switch (x) { case 4: case 5: { x = 45; break; } default: x = 0; } "
         "return x; "
         "}",
         45},
        {"int main() { int x; x = 9; switch (x) { case 1 or 3: { x = 10; break; } default: x = 30; } return "
         "x; }",
         30},
        {"int twice(int v) { return v * 2; } int main() { return twice(4) + twice(1); }", 10},
        {"int main() { int x; x = 7; if (x > 5 && x < 9) x = 1; else x = 2; return x; }", 1},
        {"int main() { return abs(0 - 5) + max(2, 9) + min(4, 1); }", 15},
        {"int main() { int i; int n; i = 0; n = 0; while (i < 5000) { i++; if (i > 10) continue; n++; } "
         "return n; }",
         10},
        {"int main() { int n; string s; itoa(s, 4096, 0); return len(s); }", 4},
        {"int main() { int n; string s; ftoa(s, 1000, 0); return len(s); }", 11},
        {"int main() { int n; string s; n = 1000; ftoa(s, n, 0); return len(s); }", 11},
        {"int main() { float f; string s; f = 2.75; itoa(s, f, 0); return len(s); }", 1},
        {"int main() { int a[3]; int i; i = 1; a[0] = 5; a[i] = 6; a[2] = a[0] + a[i]; return a[2]; }", 11},
        {"const int T[3] = {4, 5, 6};\nint main() { int i; i = 2; return T[i] * 10 + T[0]; }", 64},
        {"int fact(int n) { if (n < 2) return 1; return n * fact(n - 1); } int main() { return fact(5); }",
         120},
        // The result is copied over the first frame words before the frame's strings are released.
        {"int main() { string s; s = \"ab\"; return 7; }", 7},
        {"int main() { string s; s = alloc(16); sprintf(s, \"%d-%s\", 42, \"x\"); return len(s); }", 4},
        {"int main() { string s; s = \"abc\"; sprintf(s, \"%d-%s\", 42, \"x\"); return len(s); }", 3},
        {"int main() { string s; float f; f = 1.5; s = alloc(16); sprintf(s, \"%d %.1f\", 42, f); return "
         "len(s); }",
         6},
        // Operands read in place, results stored or branched on without being pushed.
        {"int main() { int a; int b; int c; a = 7; b = 3; c = a * b - a / b; c -= b; c *= 2; c++; c--; "
         "return c % 100; }",
         32},
        {"int main() { int a; int z; a = 7; z = 0; a = a / z; return a + 1; }", 1},
        {"int main() { int a; int m; m = 65536 * 32768; a = m / (0 - 1); if (a == m) return 1; return 0; }",
         1},
        {"int main() { float x; float y; int n; x = 0.0; y = x / x; n = 0; if (y < 1.0) n += 1; if (y != y) "
         "n += "
         "10; if (y == y) n += 100; x = 2.5; x *= 4.0; x -= 1.0; if (x >= 9.0) n += 1000; return n; }",
         1010},
        {"int main() { int i; int j; int s; s = 0; for (i = 0; i < 4; i++) { for (j = i; j > 0; j--) s += j; "
         "} "
         "return s; }",
         10},
        {"int main() { int a[5]; int i; int j; for (i = 0; i < 5; i++) a[i] = 10 - i; j = 4; "
         "while (j > 0) { if (a[j - 1] > 8) break; a[j] = a[j - 1]; j--; } return j * 100 + a[0] * 10 + "
         "a[3]; }",
         308},
        {"int main() { int a[200]; int i; int j; int key; int seed; int s; s = 0; seed = 7; "
         "for (i = 0; i < 200; i++) { seed = (seed * 1103 + 12345) % 65536; a[i] = seed; } "
         "for (i = 1; i < 200; i++) { key = a[i]; j = i - 1; while (j >= 0) { if (a[j] <= key) break; "
         "a[j + 1] = a[j]; j--; } a[j + 1] = key; } s = (s + a[0] + a[199]) % 1000000; return s; }",
         64761},
        {"int main() { string s; string t; int i; s = \"\"; t = \"xy\"; for (i = 0; i < 3; i++) { s += "
         "\"ab\"; "
         "s += t; } t = s; return len(s) * 10 + len(t); }",
         132},
        // A string local handed back to the caller outlives the callee's frame.
        {"string twice(string s) { string r; r = s; r += s; return r; } "
         "int main() { string t; t = twice(\"ab\"); return len(t) * 10 + len(twice(t)); }",
         48},
        {"string tag(int k) { string r; r = \"x\"; if (k > 0) r += tag(k - 1); return r; } "
         "int main() { return len(tag(3)); }",
         4},
        {"int main() { int a[3]; int i; int key; a[0] = 4; a[1] = 5; a[2] = 6; i = 1; key = a[i]; return "
         "key; }",
         5},
        {"int main() { int a[3]; int s; a[0] = 4; a[1] = 5; a[2] = 6; s = 1; s = (s + a[0] + a[2]) % 7; "
         "return s; }",
         4},
        {"int main() { int a[3]; int i; int key; i = 0; while (i < 3) { a[i] = i + 4; i++; } i = 1; key = 0; "
         "while (i < 3) { key = a[i]; i++; } return key; }",
         6},
        {"int main() { int a[4]; int i; int s; s = 0; for (i = 0; i < 4; i++) a[i] = i * i; "
         "for (i = 0; i < 4; i++) s += a[i]; s = s * 10 + a[3]; return s; }",
         149},
        // Expressions of three operands: the inner arithmetic on either side, in stores, compound
        // assignments and branches; a division by zero inside one reports as the plain form does.
        {"int main() { int a; int b; int c; int s; a = 7; b = 3; c = 5; s = 0; s += a % b; s = s + b * c; "
         "if (a % b == 1) s += 100; s -= a * c; if (c + a >= b * 4) s += 1000; if (a * 2 > 13) s += 10000; "
         "return s; }",
         11081},
        {"int main() { int a; int b; int c; int s; a = 7; b = 3; c = 5; s = a - b * c; s = s * 100 + (a * b "
         "- "
         "c); s = s * 100 + (a - b) - c; s = s * 100 + a - (b - c); s = s * 10 + a / (b - c); return s; }",
         -78400913},
        {"int main() { float x; float v; float dt; int r; x = 1.0; v = 2.0; dt = 0.5; v = v + x * dt; x = x "
         "* v - dt; "
         "if (x * 2.0 < 4.0) return 1; r = x * 100.0 + v; return r; }",
         202},
        {"int main() { int a; int z; int s; a = 7; z = 0; s = 5; s += a / z; return s + 1; }", 6},
        {"int main() { int a; int z; int s; a = 7; z = 0; s = 5; s = a / z + 1; return s + 1; }", 2},
        {"int main() { int a; int z; int s; a = 7; z = 0; s = 5; s = 1 + a % z; if (a / z == 0) s = 9; "
         "return "
         "s; }",
         9},
        // Two inner arithmetics, (a * b) - (c * d), in stores, branches and compound assignments, and
        // an inner one taken with the value below it on the stack; a division by zero inside the
        // second reports as the plain form does.
        {"int main() { int a; int b; int c; int d; int z; int s; a = 7; b = 3; c = 5; d = 2; z = 0; "
         "s = a * b - c * d; s = s * 100 + (a + b) * (c - d); if (a * b > c * d) s += 5; "
         "if (a - b < c - d) s += 1000; s += (a - c) * (b + d); s = s + a * b + c * d + a % b; "
         "s = s * 10 + (a * b - a / z); return s; }",
         11791},
        {"int main() { float ax; float ay; float az; float bx; float by; float bz; float cx; float cy; "
         "float cz; float acc; int r; ax = 1.0; ay = 2.0; az = 3.0; bx = 0.5; by = -1.0; bz = 2.0; acc = "
         "0.0; cx = ay * bz - az * by; cy = az * bx - ax * bz; cz = ax * by - ay * bx; "
         "acc = acc + (cx * bx + cy * by + cz * bz) + (ax * bx + ay * by + az * bz) * 0.25; "
         "if (cx * bx > cy * by) acc = acc + 10.0; r = acc * 8.0; return r; }",
         89},
        // Element reads whose index is an operand or an arithmetic of two, of frame and member arrays.
        {"int main() { int c[20]; int k; int s; for (k = 0; k < 20; k++) c[k] = k * 3; s = 0; "
         "for (k = 1; k < 19; k++) s += c[k - 1] + c[k + 1] - c[k]; k = 5; s = s * 10 + c[k] + c[k * 2]; "
         "if (c[k + 1] == 18) s += 100000; return s; }",
         105175},
        {"class G { int v[8]; int fill() { int i; for (i = 0; i < 8; i++) v[i] = i * i; "
         "return v[i - 1] + v[i - 2] * 2; } } int main() { G g; return g.fill() + g.v[3]; }",
         130},
        // Element stores of a pushed or computed value, at an operand or a computed index.
        {"int main() { int f[50]; int i; int j; int c; for (i = 0; i < 50; i++) f[i] = 1; c = 0; "
         "for (i = 2; i < 50; i++) { if (f[i] == 1) { c++; for (j = i + i; j < 50; j += i) f[j] = 0; } } "
         "f[i - 1] = i * 2; return c * 1000 + f[49]; }",
         15100},
        {"int main() { float x[4]; float v; int i; int r; v = 1.5; for (i = 0; i < 4; i++) x[i] = v * 2.0; "
         "x[i - 1] = v + v + v; r = (x[0] + x[3]) * 10.0; return r; }",
         75},
        // Calls of several arguments, each an operand or an arithmetic (five: the plain call).
        {"int tak(int x, int y, int z) { if (y < x) return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - "
         "1, x, y)); return z; } int main() { return tak(12, 8, 4); }",
         5},
        {"int f4(int a, int b, int c, int d) { return a * 1000 + b * 100 + c * 10 + d; } "
         "int f5(int a, int b, int c, int d, int e) { return a * 10000 + b * 1000 + c * 100 + d * 10 + e; } "
         "int main() { int x; x = 2; return f4(x, x + 1, 7, x * 2) + f5(1, 2, 3, x, 5); }",
         14699},
        // Switches whose cases call a function that switches and returns from inside its own.
        {"int pick(int k) { switch (k) { case 0: { return 5; } case 1: { return 7; } default: { return 1; } "
         "} "
         "return 0; } int main() { int i; int s; s = 0; for (i = 0; i < 4; i++) { switch (i % 2) { case 0: { "
         "s += pick(i % 3); break; } default: { s += pick(i) * 10; } } } return s; }",
         86},
        {"int main() { int k; int c; c = 0; for (k = 0; k < 6; k++) { switch (k % 3) { case 0: { c += 1; "
         "break; } "
         "case 1: { c += 10; break; } default: c += 100; } } return c; }",
         222},
        // Every int operation and relation, stored or branched on with operands of every place:
        // wrapping, logical against bitwise, truncating division and remainder of a negative.
        {"int main() { int a; int b; int z; int m; int r; int s; a = 29; b = -6; z = 0; m = 2147483647; "
         "s = a + b; r = a - b; s = s * 3 + r; r = a * b; s = s * 3 + r; r = a / b; s = s * 3 + r; "
         "r = a % b; s = s * 3 + r; r = a & b; s = s * 3 + r; r = a | b; s = s * 3 + r; r = a ^ b; "
         "s = s * 3 + r; if (a > z && b < z) s += 1; if (a < z && b < z) s += 2; if (a < z || b < z) s += 4; "
         "if (a < z || b > z) s += 8; r = m + 1; s = s + r; return s; }",
         -2147450110},
        {"int main() { int a; int b; int s; int f; b = 6; s = 0; for (a = 4; a < 7; a++) { f = 0; "
         "if (a + 1 == b) f += 1; if (a + 1 != b) f += 2; if (a + 1 >= b) f += 4; if (a + 1 <= b) f += 8; "
         "if (a + 1 < b) f += 16; if (a + 1 > b) f += 32; s = s * 64 + f; } return s; }",
         107366},
        // Every float operation and relation, a NaN unequal and unordered, a division by zero.
        {"int main() { float x; float y; float z; float n; int s; x = 7.5; y = -2.0; z = 0.0; s = 0; "
         "n = x + y; if (n == 5.5) s += 1; n = x - y; if (n == 9.5) s += 2; n = x * y; if (n == -15.0) s += "
         "4; "
         "n = x / y; if (n == -3.75) s += 8; n = y; if (n == -2.0) s += 16; n = x / z; if (n > 1000000.0) "
         "s += 32; n = z / z; if (n == n) s += 64; if (n != n) s += 128; if (n < x) s += 256; "
         "if (n <= x) s += 512; if (n > x) s += 1024; if (n >= x) s += 2048; if (x >= y + 9.5) s += 4096; "
         "if (x > y + 9.5) s += 8192; if (x <= y + 9.5) s += 16384; if (x < y + 9.5) s += 32768; "
         "n = x * y - (x + y) / (y - x); if (n < -14.4 && n > -14.5) s += 65536; return s; }",
         86207},
        // Operands in every place a handler of its own knows (a frame word or a constant, an inner
        // arithmetic of them, the stack), each operation on both sides of a non-commutative one:
        // results stored, pushed, returned and branched on; wrapping and a NaN inside them.
        {"int sub(int x, int y) { return x - y; } int twice(int x) { return x * 2 - 1; } "
         "int main() { int a; int b; int c; int d; int m; int r; int s; a = 7; b = 3; c = 5; d = 2; "
         "m = 2147483647; s = 0; r = 9 - a; s = s * 3 + r; r = a - b * c; s = s * 3 + r; r = a * b - c; "
         "s = s * 3 - r; r = a * b - c * d; s = s * 3 + r; r = a - b * c - d; s = s * 3 + r; "
         "s -= a * b - c * d; s += a * b + c * d; r = m * 2 + a; s = s + r; r = 9 + (a - b) * (c - d); "
         "s = s * 3 + r; r = a * (b - c * d) - (a - b) * c; s = s * 3 - r; s = s * 3 + sub(a, b * c); "
         "s = s * 3 + twice(a) - sub(9, a) * sub(c * d, b); if (9 < a) s += 1; if (a < b * c) s += 2; "
         "if (a * b > c) s += 4; if (a * b < c * d) s += 8; if (a - b >= c * d - 6) s += 16; "
         "if (a * b != c * d + 11) s += 32; return s; }",
         -10965},
        {"int main() { float x; float y; float z; float w; float f; float n; float zero; int s; "
         "x = 1.5; y = -2.0; z = 0.5; w = 4.0; zero = 0.0; s = 0; f = 3.0 - x; s = s * 3 + f * 2.0; "
         "f = x - y * z; s = s * 3 + f * 2.0; f = x * y - z; s = s * 3 - f * 2.0; f = x * y - z * w; "
         "s = s * 3 - f; f = x - y * z - w; s = s * 3 - f * 2.0; f = x * y * z - (x - y) * (w - z); "
         "s = s * 3 - f * 8.0; f = 2.0; f -= x * y - z * w; s = s * 3 + f; f = w; f *= x * y + z; "
         "s = s * 3 - f; n = zero / zero; if (3.0 < x) s += 1; if (x < y * z) s += 2; if (x * y > z) "
         "s += 4; if (x * y < z * w) s += 8; if (n * x < y * z) s += 16; if (n * x != y * z) s += 32; "
         "if (x - y >= z * w) s += 64; f = x / zero - y * z; if (f > 1000000.0) s += 128; return s; }",
         13646},
        // Switches whose case tests become a table: negative labels, a label repeated (the first
        // decides), values between and outside the labels; labels too far apart for a table.
        {"int pick(int v) { int r; r = 0; switch (v) { case -2: { r = 1; break; } case 0 or 3: { r = 2; "
         "break; } case 5: { r = 3; break; } case 3: { r = 4; break; } default: { r = 5; } } return r; } "
         "int main() { int v; int s; s = 0; for (v = -4; v < 8; v++) s = s * 7 + pick(v); return s; }",
         -1514388246},
        {"int main() { int v; int s; s = 0; for (v = 0; v < 6; v++) { switch (v * 4) { case 0: { s += 1; "
         "break; } case 8: { s += 100; break; } case 20: { s += 1000; break; } default: { s += 10; } } "
         "switch (v * 400) { case 0: { s += 10000; break; } case 2000: { s += 100000; break; } } } "
         "return s; }",
         111131},
    };
    ExpectResults(cases);
}

// Divisions and remainders by constants, powers of two shifting in place of a divide: negative
// dividends and divisors, the most negative int, and the divisors the group handler reports (0,
// -1), in stores, pushed results, compound assignments and branches.
TEST_F(EmitRun, ConstantDivisorsComputeAsDividing)
{
    const tProgramCase cases[] = {
        {"int main() { int a; int s; a = -7; s = a / 2; s = s * 10 + a % 2; s = s * 10 + a / 4; "
         "s = s * 10 + a % 8; return s; }",
         -3117},
        {"int main() { int a; int s; a = 7; s = a / -2; s = s * 10 + a % -2; s = s * 10 - a / -8; "
         "s = s * 10 + a % -4; return s; }",
         -2897},
        {"int main() { int m; int s; m = 65536 * 32768; s = 0; if (m / 2 == -1073741824) s += 1; "
         "if (m % 2 == 0) s += 2; if (m / -2 == 1073741824) s += 4; if (m % 65536 == 0) s += 8; "
         "if ((m + 1) % 2 == -1) s += 16; if ((m + 1) / 1 == m + 1) s += 32; return s; }",
         63},
        {"int main() { int i; int s; s = 0; for (i = -9; i < 10; i++) { s += i % 4; s = s * 3 + i / 4; "
         "if (i % 2 == 0) s += 1000; } return s % 1000000; }",
         760928},
        {"int main() { int a; int z; a = 7; z = a / 0; return z + 1; }", 1},
        {"int main() { int a; int s; a = 7; s = 5; s = a % 0; return s; }", 0},
        {"int main() { int m; int a; m = 65536 * 32768; a = m / -1; if (a == m) return 1; return 0; }", 1},
        {"int main() { int m; int a; m = 65536 * 32768; a = m % -1; return a; }", 0},
    };
    ExpectResults(cases);
}

// Switches in loops whose cases open blocks and leave them by break and continue, nested ones,
// selectors outside every case, and a loop's step taken right after the blocks close.
TEST_F(EmitRun, SwitchesInLoopsComputeTheirResult)
{
    const tProgramCase cases[] = {
        {"int main() { int i; int j; int s; s = 0; for (i = -2; i < 9; i++) { "
         "if (i == 5) { s += 1000; continue; } switch (i) { case 0: { s += 1; break; } "
         "case 2: { for (j = 0; j < 5; j++) { if (j == 1) continue; switch (j) { case 3: { s += 100; break; } "
         "default: { s += 10; } } } break; } "
         "case 7: { switch (i % 4) { case 3: { s += 5000; break; } default: { s += 7; } } break; } "
         "default: { s -= 1; } } } return s; }",
         6124},
        {"int main() { int i; int k; int s; s = 0; k = 3; for (i = 0; i < 20; i = i + k) { switch (i % 5) { "
         "case 0: { s += 1; break; } case 1: { s += 10; break; } case 4: { s += 100; break; } } } return s; }",
         112},
        {"int main() { int st; int n; int c; st = 0; c = 0; n = 0; do { switch (st) { case 0: { c += 1; st = 1; "
         "break; } case 1: { c += 2; st = 2; break; } case 2: { if (c % 5 == 0) st = 0; else st = 3; break; } "
         "default: { c -= 1; st = 0; } } n++; } while (n < 50) return c; }",
         36},
        {"int main() { int st; int n; int c; st = 9; c = 0; n = 0; while (n < 12) { n++; switch (st) { "
         "case 0: { c += n; st = 2; break; } case 2: { c *= 2; st = 0; break; } } if (st == 9) st = 0; } "
         "return c; }",
         240},
    };
    ExpectResults(cases);
}

// Switches on a frame or member word whose cases only compute: dense and sparse labels, default
// last, in the middle or missing, stacked labels, a case without a break (it goes on into the next
// case's tests), nested switches, loops left by break inside a case, a selector a case changes,
// floats, a division by zero reported inside a case, loop bodies around them left by break and
// continue; beside them switches that keep their words (returns in cases, a call). The same with
// an instruction budget.
TEST_F(EmitRun, SwitchesOnAWordComputeTheirResult)
{
    const tProgramCase cases[] = {
        {"int pick(int v) { int r; r = 0; switch (v) { case 0: { r = 1; break; } case 1: { r = 2; break; } "
         "case 2: { r = 4; break; } default: { r = 8; } } return r; } "
         "int main() { int i; int s; s = 0; for (i = -1; i < 5; i++) s = s * 10 + pick(i); return s; }",
         812488},
        {"int main() { int i; int s; s = 0; for (i = -3; i < 40; i++) { switch (i) { case -3: { s += 1; "
         "break; } "
         "case 7: { s += 10; break; } case 39: { s += 100; break; } case 12: s += 1000; } } return s; }",
         1111},
        {"int main() { int i; int j; int s; s = 0; for (i = 0; i < 6; i++) { switch (i % 3) { case 0: { "
         "for (j = 0; j < 10; j++) { if (j == 3) break; s += 1; } break; } case 1: { j = 0; "
         "while (j < 100) { j++; if (j > 4) break; } s += j * 10; break; } default: { s += 100; } } } return "
         "s; }",
         306},
        {"int main() { int i; int k; int s; s = 0; for (i = 0; i < 12; i++) { k = i % 4; switch (i % 3) { "
         "case 0: { switch (k) { case 0: { s += 1; break; } case 1: { s += 2; break; } default: { s += 3; } "
         "} "
         "break; } case 1: { s += 10; break; } default: { switch (k) { case 3: { s += 100; break; } "
         "case 2: { s += 200; break; } } } } } return s; }",
         349},
        {"int main() { int st; int n; float x; int r; st = 0; x = 1.0; for (n = 0; n < 40; n++) { switch "
         "(st) { "
         "case 0: { x = x * 1.5; st = 1; break; } case 1: { x = x - 0.25; if (x > 10.0) st = 2; else st = 0; "
         "break; } case 2: { x = x * 0.5; st = 0; break; } } } r = x * 100.0; return r; }",
         642},
        {"class M { int st; int c; int run(int n) { int i; for (i = 0; i < n; i++) { switch (st) { "
         "case 0: { c += 1; st = 1; break; } case 1: { c += 2; st = 2; break; } "
         "case 2: { if (c % 5 == 0) st = 0; else st = 3; break; } default: { c -= 1; st = 0; } } } return c; "
         "} } "
         "int main() { M m; m.st = 0; m.c = 0; return m.run(1000); }",
         715},
        {"int main() { int i; int s; s = 0; for (i = 0; i < 6; i++) { switch (i % 3) { case 0: { s += 1; } "
         "case 1: { s += 10; break; } default: { s += 100; } } } return s; }",
         422},
        {"int main() { int i; int s; s = 0; for (i = 0; i < 6; i++) { switch (i % 3) { case 0: { s += 1; "
         "break; } "
         "default: { s += 1000; } case 2: { s += 10; break; } } } return s; }",
         4022},
        {"int main() { int i; int s; s = 0; for (i = 0; i < 6; i++) { switch (i) { case 1: case 4: { s += 1; "
         "break; } case 2 or 3: { s += 10; break; } } } return s; }",
         22},
        {"int main() { int i; int z; int s; s = 0; z = 0; for (i = 0; i < 3; i++) { switch (i) { "
         "case 1: { s += 5 / z; s += 10; break; } case 2: { s += 100; break; } } } return s; }",
         110},
        {"int pick(int v) { int i; for (i = 0; i < 5; i++) { switch (v) { case 0: { if (i == 2) return i; "
         "break; } case 1: { return 10; } } } return 7; } "
         "int main() { return pick(0) * 100 + pick(1) * 10 + pick(2); }",
         307},
        // The loop bodies around such switches, left by break and continue from outside the switch.
        {"int main() { int i; int st; int s; st = 0; s = 0; for (i = 0; i < 20; i++) { if (i == 17) break; "
         "switch (st) { case 0: { s += 1; st = 1; break; } case 1: { s += 10; st = 2; break; } "
         "default: { s += 100; st = 0; } } if (i % 3 == 0) continue; s += 1000; } return s + i * 100000; }",
         1711566},
        {"int main() { int i; int st; int s; i = 0; st = 0; s = 0; while (i < 30) { i++; { if (s > 5000) break; "
         "switch (st) { case 0: { s += 7; st = 1; break; } case 1: { s += 70; st = 0; break; } } } "
         "if (i % 4 == 1) continue; s += 300; } return s * 100 + i; }",
         527021},
        {"int main() { int i; int st; int s; i = 0; st = 2; s = 0; do { i++; switch (st) { case 2: { s += 5; "
         "st = 3; break; } case 3: { s += 50; st = 2; break; } } if (i % 2 == 0) continue; s += 500; } "
         "while (i < 9) return s; }",
         2725},
        {"int twice(int v) { return v * 2; } int main() { int i; int s; s = 0; for (i = 0; i < 4; i++) { "
         "switch (i % 2) { case 0: { s += twice(i); break; } case 1: { s += 1; break; } } } return s; }",
         6},
    };
    // A break out of blocks nested deeper than a fused break drops words itself.
    std::string deep =
        "int main() { int i; int s; s = 0; for (i = 0; i < 3; i++) { switch (i) { case 1: { s += 1; ";
    for (int depth = 0; depth < 40; ++depth)
        deep += "{ int v" + std::to_string(depth) + "; v" + std::to_string(depth) + " = 1; ";
    deep += "s += 10; break; ";
    deep.append(40, '}');
    deep += " } case 2: { s += 100; break; } } } return s; }";
    const tProgramCase nested[] = {{deep.c_str(), 111}};
    for (const int64_t budget : {0, 1000000})
    {
        m_budget = budget;
        ExpectResults(cases);
        ExpectResults(nested);
    }
}

// A continue inside a switch goes to its loop's next turn (a for's step, a while's test, a do's
// condition), from a case and from default, through nested switches and blocks, past an inner
// loop's own continue; the switches' words and a case's string are left behind each time, over
// many turns. The same with an instruction budget.
TEST_F(EmitRun, ContinueInsideSwitchGoesToTheLoopsNextTurn)
{
    const tProgramCase cases[] = {
        {"int main() { int i; int s; s = 0; for (i = 0; i < 10; i++) { switch (i % 3) { "
         "case 0: { if (i > 5) continue; s += 1; break; } case 1: { s += 10; continue; } "
         "default: { s += 100; } } s += 1000; } return s; }",
         5332},
        {"int main() { int i; int s; i = 0; s = 0; while (i < 10) { i++; switch (i) { case 2: { s += 1; "
         "break; } "
         "case 4: { s += 2; break; } default: { if (i % 2 == 1) continue; s += 10; } } s += 100; } return s; "
         "}",
         533},
        {"int main() { int i; int s; i = 0; s = 0; do { i++; switch (i % 4) { case 0: { continue; } "
         "case 1: { s += 1; break; } default: { s += 10; } } s += 100; } while (i < 12) return s; }",
         963},
        {"int main() { int i; int s; s = 0; for (i = 0; i < 8; i++) { switch (i % 2) { case 0: { "
         "switch (i % 4) { case 0: { s += 1; continue; } default: { s += 10; } } s += 100; break; } "
         "default: { s += 1000; } } s += 10000; } return s; }",
         64222},
        {"int main() { int i; int j; int s; s = 0; for (i = 0; i < 5; i++) { { int t; t = i * 2; switch (t) "
         "{ "
         "case 4: { for (j = 0; j < 3; j++) { if (j == 1) continue; s += 1; } continue; } "
         "case 6: { string w; w = \"ab\"; s += len(w) * 10; continue; } } s += 1000; } } return s; }",
         3022},
        {"int main() { int i; int s; s = 0; for (i = 0; i < 200000; i++) { switch (i % 4) { "
         "case 1: { string w; w = \"a\"; s += len(w); continue; } case 3: { s += 2; break; } "
         "default: { continue; } } s += 5; } return s; }",
         400000},
    };
    ExpectResultsWithAndWithoutBudget(cases, 100000000);
}

// Loop steps that carry their loop's test (every relation, against a constant and a frame word, as
// the while, do and for spellings jump on it) and running totals: ints wrap, a step may store to
// another word than the test reads, and a step subtracting a constant adds its negative. The same
// results with an instruction budget, where each test runs as its own op.
TEST_F(EmitRun, LoopStepsAndSumsComputeTheirResult)
{
    const tProgramCase cases[] = {
        {"int main() { int i; int s; s = 0; for (i = 0; i < 10; i++) s = s + i; return s; }", 45},
        {"int main() { int i; int n; int s; n = 7; s = 0; for (i = 0; i <= n; i += 2) s = s + i; return s; }",
         12},
        {"int main() { int i; int s; s = 0; for (i = 10; i > 0; i--) s += i; return s; }", 55},
        {"int main() { int i; int n; int s; n = 3; s = 0; for (i = 9; i >= n; i = i - 2) s = s * 10 + i; "
         "return s; }",
         9753},
        {"int main() { int i; int s; s = 0; for (i = 0; i != 12; i = i + 3) s = s + 1; return s; }", 4},
        {"int main() { int i; int s; s = 0; for (i = 5; i == 5; i++) s = s + 7; return s * 10 + i; }", 76},
        {"int main() { int i; int k; int n; int s; k = 4; n = 30; i = 0; s = 0; while (i < n) { s = s + 1; "
         "i = i + k; } return s * 100 + i; }",
         832},
        {"int main() { int k; int c; k = 5; c = 0; do { c = c + 2; k--; } while (k > 0) return c * 10 + k; }",
         100},
        {"int main() { int i; int c; int n; n = 7; c = 0; i = 0; while (n > i) { c += 2; i++; } "
         "return c * 100 + i; }",
         1407},
        {"int main() { int k; int m; int c; k = 0; m = 6; c = 0; do { c += 1; k += 2; } while (k <= m) "
         "return c * 10 + k; }",
         48},
        {"int main() { int k; int c; k = 9; c = 0; do { c += 1; k -= 4; } while (k >= -3) return c * 100 + k; }",
         393},
        {"int main() { int i; int n; n = 0; i = 2147483645; while (i != -2147483646) { i++; n++; } return n; }",
         5},
        {"int main() { int i; int j; int s; s = 0; j = 0; i = 0; while (i < 20) { s = s + i; j = j + 1; "
         "i = j + j; } return s; }",
         90},
        {"int main() { int s; int i; s = 2147483647; for (i = 0; i < 3; i++) s = s + 1; "
         "if (s == -2147483646) return 1; return 0; }",
         1},
        {"int main() { int i; int n; int s; n = -5; s = 0; for (i = 0; i > n; i = i - 1) s = s + i; return s; }",
         -10},
        {"int main() { int i; int j; int s; s = 0; for (i = 0; i < 4; i++) for (j = i; j < 4; j++) s = s + j; "
         "return s; }",
         20},
        {"int main() { int c[6]; int k; int s; for (k = 0; k < 6; k++) c[k] = k * k; s = 0; "
         "for (k = 1; k < 5; k++) s = s * 10 + c[k - 1] + c[k + 1] - c[k]; return s; }",
         3728},
    };
    ExpectResultsWithAndWithoutBudget(cases);
}

// Loops whose test is a constant: the test always or never holds, in every loop form.
TEST_F(EmitRun, ConstantLoopTestsComputeTheirResult)
{
    const tProgramCase cases[] = {
        {"int main() { int i; i = 0; while (true) { i++; if (i == 5) break; } return i; }", 5},
        {"int main() { int i; i = 3; while (false) { i = 99; } return i; }", 3},
        {"int main() { int i; i = 0; do { i++; } while (false) return i; }", 1},
        {"int main() { int i; i = 0; do { i++; if (i == 4) break; } while (true) return i; }", 4},
        {"int main() { int i; int n; n = 0; for (i = 0; i < 3; i++) { while (true) { n++; break; } } "
         "return n; }",
         3},
    };
    ExpectResultsWithAndWithoutBudget(cases);
    // An endless loop of nothing but its constant test still pays for every turn.
    m_budget = 100000;
    const tFaultCase endless[] = {{"int main() { while (true) { } return 0; }", "Instruction budget spent"}};
    ExpectFaults(endless);
}

// A switch's scope marks and selector around what needs the call stack: calls made and returns
// taken inside its cases (down to deep recursion), case labels too far apart for a table, switches
// nested deeper than the loop keeps words for, a case block with a string of its own, a division by
// zero reported inside a case. The same with an instruction budget.
TEST_F(EmitRun, SwitchesAroundCallsReturnsAndFaultsComputeTheirResult)
{
    const tProgramCase cases[] = {
        {"int twice(int v) { return v * 2; } int main() { int i; int st; int c; st = 0; c = 0; "
         "for (i = 0; i < 10; i++) { switch (st) { case 0: { c += twice(i); st = 1; break; } "
         "default: { c += 1; st = 0; } } } return c; }",
         45},
        {"int pick(int n) { int i; for (i = 0; i < 100; i++) { switch (i % 3) { case 2: { if (i > n) return i; "
         "break; } } } return -1; } int main() { return pick(10) * 100 + pick(200); }",
         1099},
        {"int main() { int i; int s; s = 0; for (i = 0; i < 6; i++) { switch (i * 1000) { case 0: { s += 1; "
         "break; } case 3000: { s += 10; break; } case 5000: { s += 100; break; } default: { s += 1000; } } } "
         "return s; }",
         3111},
        {"int main() { int i; int s; s = 0; for (i = 0; i < 8; i++) { switch (i % 2) { case 0: { "
         "switch (i % 4) { case 0: { switch (i % 8) { case 0: { switch (i) { case 0: { s += 1; break; } "
         "default: { s += 2; } } break; } default: { s += 10; } } break; } default: { s += 100; } } break; } "
         "default: { s += 1000; } } } return s; }",
         4211},
        {"int main() { int i; int n; n = 0; for (i = 0; i < 4; i++) { switch (i) { case 1: { string t; "
         "t = \"ab\"; t += \"c\"; n += len(t); break; } default: { n += 1; } } } return n; }",
         6},
        {"int main() { int i; int z; int s; s = 0; z = 0; for (i = 0; i < 3; i++) { switch (i) { "
         "case 1: { s += 5 / z; s += 10; break; } default: { s += 1; } } } return s; }",
         12},
        {"int depth(int n) { switch (n % 2) { case 0: { if (n == 0) return 0; return depth(n - 1) + 1; } "
         "default: { return depth(n - 1) + 2; } } return -1; } int main() { return depth(1000); }",
         1500},
    };
    ExpectResultsWithAndWithoutBudget(cases, 1000000);
}

// An element read or store whose index is computed in place checks it as the plain forms do.
TEST_F(EmitRun, ComputedIndexOutOfRangeFaults)
{
    const tFaultCase cases[] = {
        {"int main() { int c[4]; int k; k = 3; return c[k + 1]; }", "Array index out of range: 4 of 4"},
        {"int main() { int c[4]; int k; k = 3; return c[k - 4]; }", "Array index out of range: -1 of 4"},
        {"class G { int v[2]; int at(int i) { return v[i * 2]; } } int main() { G g; return g.at(1); }",
         "Array index out of range: 2 of 2"},
        {"int main() { int c[4]; int k; k = 3; c[k + 1] = 5; return 0; }",
         "Array index out of range: 4 of 4"},
        {"int main() { int c[4]; int k; k = 4; c[k] = k * 2; return 0; }",
         "Array index out of range: 4 of 4"},
        {"int main() { int c[4]; int k; k = 4; return c[k]; }", "Array index out of range: 4 of 4"},
        {"int main() { int c[4]; int k; int s; s = 0; for (k = 0; k < 6; k++) s = s + c[k]; return s; }",
         "Array index out of range: 4 of 4"},
    };
    ExpectFaults(cases);
}

// Elements of frame arrays copied, combined and compared at frame words plus constants: an
// insertion sort, an element copied onto itself and onto its neighbour either way, two arrays with
// every int operation (wrapping, a division by zero and the one that overflows), compound
// assignments, every relation either way round, float arrays (a NaN compares unordered), the
// first and last element, and member arrays beside them. The same with an instruction budget.
TEST_F(EmitRun, ElementCopiesAndComparesComputeTheirResult)
{
    const tProgramCase cases[] = {
        {"int main() { int a[6]; int i; int j; int key; int s; a[0] = 5; a[1] = -3; a[2] = 9; a[3] = 0; "
         "a[4] = 9; a[5] = -7; for (i = 1; i < 6; i++) { key = a[i]; j = i - 1; while (j >= 0) { "
         "if (a[j] <= key) break; a[j + 1] = a[j]; j--; } a[j + 1] = key; } "
         "s = 0; for (i = 0; i < 6; i++) s = s * 31 + a[i]; return s; }",
         -203169527},
        {"int main() { int a[6]; int b[6]; int c[6]; int i; int s; for (i = 0; i < 6; i++) { a[i] = i + 1; "
         "b[i] = a[i]; c[i] = b[i]; } for (i = 0; i < 6; i++) a[i] = a[i]; for (i = 0; i < 5; i++) a[i] = a[i + 1]; "
         "for (i = 5; i > 0; i--) b[i] = b[i - 1]; for (i = 0; i < 5; i++) c[i + 1] = c[i]; "
         "s = 0; for (i = 0; i < 6; i++) s = s * 7 + a[i] * 100 + b[i] * 10 + c[i]; return s; }",
         4468548},
        {"int main() { int a[6]; int b[6]; int c[6]; int i; int s; a[0] = 3; a[1] = -8; a[2] = 2147483647; "
         "a[3] = -2147483647 - 1; a[4] = 12; a[5] = 0; b[0] = 2; b[1] = 5; b[2] = 1; b[3] = -1; b[4] = 0; "
         "b[5] = 7; s = 0; for (i = 0; i < 6; i++) { c[i] = a[i] + b[i]; s = s * 3 + c[i]; "
         "c[i] = a[i] - b[i]; s = s * 3 + c[i]; c[i] = a[i] * b[i]; s = s * 3 + c[i]; "
         "c[i] = a[i] / b[i]; s = s * 3 + c[i]; c[i] = a[i] % b[i]; s = s * 3 + c[i]; "
         "c[i] = 7 - a[i]; s = s * 3 + c[i]; c[i] = a[i] + 2147483647; s = s * 3 + c[i]; } return s; }",
         -1971078680},
        {"int main() { int a[6]; int b[6]; int i; int s; for (i = 0; i < 6; i++) { a[i] = i + 1; b[i] = 6 - i; } "
         "for (i = 0; i < 6; i++) a[i] += 5; for (i = 0; i < 6; i++) a[i] -= b[i]; "
         "for (i = 0; i < 6; i++) a[i] *= a[i]; for (i = 0; i < 5; i++) a[i + 1] += a[i]; "
         "s = 0; for (i = 0; i < 6; i++) s = s * 13 + a[i]; return s; }",
         169428},
        {"int main() { int a[6]; int i; int r; int key; int n; a[0] = 4; a[1] = -2; a[2] = 7; a[3] = 7; "
         "a[4] = 0; a[5] = -9; n = 0; for (i = 0; i < 6; i++) { for (r = 0; r < 3; r++) { key = -2; "
         "if (r == 1) key = 4; if (r == 2) key = 7; if (a[i] == key) n += 1; if (a[i] != key) n += 32; "
         "if (a[i] < key) n += 1024; } } return n; }",
         8644},
        {"int main() { int a[6]; int i; int r; int key; int n; a[0] = 4; a[1] = -2; a[2] = 7; a[3] = 7; "
         "a[4] = 0; a[5] = -9; n = 0; for (i = 0; i < 6; i++) { for (r = 0; r < 3; r++) { key = -2; "
         "if (r == 1) key = 4; if (r == 2) key = 7; if (a[i] <= key) n += 1; if (key > a[i]) n += 32; "
         "if (key >= a[i]) n += 1024; } } return n; }",
         12556},
        {"int main() { int a[6]; int b[6]; int i; int q; a[0] = 4; a[1] = -2; a[2] = 7; a[3] = 7; a[4] = 0; "
         "a[5] = -9; b[0] = 4; b[1] = 3; b[2] = -1; b[3] = 7; b[4] = 2; b[5] = -9; q = 0; "
         "for (i = 0; i < 6; i++) { if (a[i] == b[i]) q += 1; if (a[i] != b[i]) q += 8; "
         "if (a[i] < b[i]) q += 64; if (a[i] <= b[i]) q += 512; if (a[i] > b[i]) q += 4096; "
         "if (a[i] >= b[i]) q += 32768; } return q; }",
         137883},
        {"int main() { float x[4]; float v[4]; float z; float t; int i; int n; int r; x[0] = 0.5; x[1] = 1.5; "
         "x[2] = -2.0; x[3] = 3.25; v[0] = 0.25; v[1] = -0.5; v[2] = 2.0; v[3] = 0.125; "
         "for (i = 0; i < 4; i++) { x[i] = x[i] + v[i]; x[i] = x[i] * v[i]; x[i] = x[i] - 0.125; "
         "x[i] = x[i] / v[i]; } n = 0; t = 0.0; for (i = 0; i < 4; i++) { t = t + x[i]; "
         "if (x[i] < 0.0) n += 1; if (x[i] > v[i]) n += 10; if (0.5 <= x[i]) n += 100; } "
         "z = 0.0; x[0] = z / z; i = 0; if (x[i] == x[i]) n += 1000; if (x[i] != x[i]) n += 10000; "
         "if (x[i] < 1.0) n += 1000; if (x[i] >= 1.0) n += 1000; r = t * 1024.0; return r * 100000 + n; }",
         390410221},
        {"int main() { int c[8]; int k; int s; for (k = 0; k < 8; k++) c[k] = k * k - 3 * k; s = 0; "
         "for (k = 1; k < 7; k++) s = s * 5 + c[k - 1] + c[k] - c[k + 1] * c[k - 1] + c[k] / 2 % 5; return s; }",
         -12138},
        {"int main() { float x[4]; float v[4]; float t; int i; int r; x[0] = 0.5; x[1] = 1.5; x[2] = -2.0; "
         "x[3] = 3.25; v[0] = 0.25; v[1] = -0.5; v[2] = 2.0; v[3] = 0.125; t = 0.0; for (i = 0; i < 4; i++) "
         "t = t * 0.5 + x[i] * v[i] - x[i] / 4.0; r = t * 1024.0; return r; }",
         -2496},
        {"int main() { int a[4]; int k; a[0] = 10; a[1] = 20; a[2] = 30; a[3] = 40; k = 1; a[k - 1] = a[k + 2]; "
         "k = 2; a[k + 1] = a[k - 2] + a[k - 1]; return a[0] * 1000000 + a[1] * 10000 + a[2] * 100 + a[3]; }",
         40203060},
        {"int f(int n) { int a[3]; int j; j = 1; a[j - 1] = n; a[j] = a[j - 1] + 1; a[j + 1] = a[j] * 2; "
         "if (n == 0) return a[j + 1]; if (a[j - 1] >= a[j]) return -1; return f(n - 1) + a[j] - a[j - 1]; } "
         "int main() { return f(1000); }",
         1002},
        {"class G { int v[4]; int w[4]; int run() { int i; int s; for (i = 0; i < 4; i++) { v[i] = i * i; "
         "w[i] = 9; } for (i = 0; i < 3; i++) w[i + 1] = v[i]; s = 0; for (i = 0; i < 4; i++) { "
         "if (v[i] > w[i]) s += 10; s = s * 2 + w[i]; } return s; } } int main() { G g; return g.run(); }",
         218},
        // Sums of elements term after term (a cell's neighbours): wrapping, a product of an element
        // between them, every operation on the running value with a division and a remainder by
        // zero among them, and float terms whose order decides the rounding.
        {"int main() { int c[20]; int k; int s; int live; for (k = 0; k < 20; k++) c[k] = k * 7 % 5 - 1; "
         "c[3] = 2147483647; s = 0; for (k = 6; k < 14; k++) { live = c[k - 6] + c[k - 5] + c[k - 1] + "
         "c[k + 1] + c[k + 5] + c[k + 6] - c[k - 3] * 3; s = s * 7 + live; } return s; }",
         -2139640975},
        {"int main() { int c[8]; int k; int s; c[0] = 12; c[1] = 5; c[2] = 0; c[3] = -7; c[4] = 3; c[5] = 9; "
         "c[6] = 2; c[7] = 4; s = 0; for (k = 1; k < 6; k++) s = s * 10 + (c[k - 1] * c[k] / c[k + 1] % "
         "c[k + 2] - c[k + 1]); return s; }",
         6609},
        {"int main() { float x[6]; float s; float t; int k; int r; x[0] = 0.1; x[1] = 3000000.0; "
         "x[2] = -3000000.0; x[3] = 0.3; x[4] = 2.5; x[5] = -0.7; s = 0.0; for (k = 1; k < 4; k++) { "
         "t = x[k - 1] + x[k] + x[k + 1] - x[k + 2]; s = s * 0.5 + t; } r = s * 64.0; return r; }",
         -191999856},
    };
    ExpectResultsWithAndWithoutBudget(cases);
}

// An element copied, combined or compared in one op checks both indices as the plain forms do:
// out of range by one below and above, in the element stored to and in the ones read, with and
// without an instruction budget.
TEST_F(EmitRun, ElementOpIndexOutOfRangeFaults)
{
    const tFaultCase cases[] = {
        {"int main() { int c[4]; int k; k = 3; c[k + 1] = c[k]; return 0; }", "Array index out of range: 4 of 4"},
        {"int main() { int c[4]; int k; k = 0; c[k - 1] = c[k]; return 0; }", "Array index out of range: -1 of 4"},
        {"int main() { int c[4]; int k; k = 3; c[k] = c[k + 1]; return 0; }", "Array index out of range: 4 of 4"},
        {"int main() { int c[4]; int d[2]; int k; k = 0; d[k] = c[k - 1]; return 0; }",
         "Array index out of range: -1 of 4"},
        {"int main() { int c[4]; int d[2]; int k; k = 2; d[k] = c[k]; return 0; }", "Array index out of range: 2 of 2"},
        {"int main() { int c[4]; int k; k = 3; c[k] += c[k + 1]; return 0; }", "Array index out of range: 4 of 4"},
        {"int main() { float f[4]; float g[4]; int k; k = 3; f[k] = f[k] + g[k + 1]; return 0; }",
         "Array index out of range: 4 of 4"},
        {"int main() { int c[4]; int k; k = 3; c[k] = 0; if (c[k] > 5) return 1; c[k + 1] = c[k]; k--; return 0; }",
         "Array index out of range: 4 of 4"},
        {"int main() { int c[4]; int k; k = 3; if (c[k + 1] < 3) return 1; return 0; }",
         "Array index out of range: 4 of 4"},
        {"int main() { int c[4]; int k; k = 0; if (k < c[k - 1]) return 1; return 0; }",
         "Array index out of range: -1 of 4"},
        {"int main() { int c[4]; int k; int j; int n; n = 0; for (k = 0; k < 6; k++) { j = k; "
         "while (j > 0) { if (c[j] <= 0) break; j--; } c[k] = c[j]; n++; } return n; }",
         "Array index out of range: 4 of 4"},
        {"int main() { int c[4]; int k; k = 2; return c[k - 2] + c[k - 1] + c[k + 2] + c[k]; }",
         "Array index out of range: 4 of 4"},
    };
    ExpectFaultsWithAndWithoutBudget(cases);
}

// Copies of locals and constants one after the other: rotations whose every copy reads the one
// before it, of ints and of floats holding a NaN, int and float copies mixed, a local copied onto
// itself and written twice in a row, and a run that ends in another store. The same with an
// instruction budget.
TEST_F(EmitRun, CopyRunsComputeTheirResult)
{
    const tProgramCase cases[] = {
        {"int main() { int a; int b; int c; int t; int i; a = 1; b = 2; c = 3; for (i = 0; i < 7; i++) { "
         "t = a; a = b; b = c; c = t; } return a * 100 + b * 10 + c; }",
         231},
        {"int main() { float x; float y; float z; float n; float t; int i; int r; x = 1.5; y = -2.0; z = "
         "0.0; "
         "n = z / z; for (i = 0; i < 5; i++) { t = x; x = y; y = n; n = t; } r = 0; if (x == x) r += 1; "
         "if (y == y) r += 10; if (n == n) r += 100; r = r * 100 + y * 10.0 - n; return r; }",
         11017},
        {"int main() { int a; float f; int b; float g; a = 4; f = 2.5; b = a; g = f; a = 7; f = -1.0; "
         "return a * 1000 + b * 100 + g * 10.0 + f; }",
         7424},
        {"int main() { int a; int b; int c; b = 3; a = b; a = a; c = a; a = 5; b = a; a = 6; c = c * 10 + b; "
         "return a * 1000 + c; }",
         6035},
    };
    ExpectResultsWithAndWithoutBudget(cases);
}

// A store into an element at an index of two operations, with a value of up to two: a grid filled
// row by row, the index's and the value's inner arithmetic on either side (the order kept where it
// matters), plain and constant values, wrapping, divisions by zero and the one that overflows in
// the index and in the value, float values with a NaN, member arrays beside frame arrays and
// results down a thousand frames. The same with an instruction budget.
TEST_F(EmitRun, ElementStoresAtComputedIndicesComputeTheirResult)
{
    const tProgramCase cases[] = {
        {"int main() { int g[64]; int r; int x; int y; int s; s = 0; for (r = 0; r < 3; r++) { "
         "for (y = 0; y < 8; y++) { for (x = 0; x < 8; x++) { g[y * 8 + x] = x * y + r; } } "
         "for (y = 0; y < 64; y++) s = s * 3 + g[y]; s = s % 100000; } return s; }",
         34512},
        {"int main() { int g[16]; int i; int j; int k; int s; k = 5; for (i = 0; i < 16; i++) g[i] = 0; "
         "for (i = 0; i < 4; i++) { for (j = 0; j < 4; j++) g[j + i * 4] = i * j - k; } s = 0; "
         "for (i = 0; i < 16; i++) s = s * 7 + g[i]; for (i = 0; i < 4; i++) { for (j = 1; j < 5; j++) "
         "g[(i + 1) * 4 - j] = k - i * j; } for (i = 0; i < 16; i++) s = s * 7 + g[i]; "
         "for (i = 0; i < 4; i++) { for (j = 0; j < 4; j++) g[15 - i * j] = j + i * k; } "
         "for (i = 0; i < 16; i++) s = s * 7 + g[i]; return s; }",
         1345234838},
        {"int main() { int g[8]; int i; int j; int k; int s; k = 3; for (i = 0; i < 2; i++) { "
         "for (j = 0; j < 4; j++) { g[i * 4 + j] = k; s = g[i * 4 + j]; g[i * 4 + j] = 9; "
         "g[i * 4 + j] = g[i * 4 + j] * 0 + i * j; g[j + 4 * i] = g[i * 4 + j] + s * j; } } s = 0; "
         "for (i = 0; i < 8; i++) s = s * 10 + g[i]; return s; }",
         3690492},
        {"int main() { int g[4]; int k; int x; int a; int m; int n; int z; k = 4; x = 1; a = 65536; "
         "m = -2147483647 - 1; n = -1; z = 0; g[0] = 0; g[3] = 0; g[k * 1073741824 + x] = a * a + 7; "
         "g[x * -1 + 3] = m / n + x; g[a / z * 3] = m % n + 5; g[k / z + x + 2] = x / z + 11; "
         "return g[0] * 1000000 + g[1] * 10000 + g[2] * 100 + g[3] - m; }",
         -2142413537},
        {"int main() { float f[6]; float a; float b; float z; int i; int j; int n; int r; float t; a = 1.5; "
         "b = -2.0; z = 0.0; for (i = 0; i < 2; i++) { for (j = 0; j < 3; j++) { f[i * 3 + j] = a * b + a; "
         "a = a + 0.5; } } f[2 * 2 + 1] = z / z * a; f[1 * 3 + 1] = b; n = 0; t = 0.0; "
         "for (i = 0; i < 6; i++) { if (f[i] == f[i]) t = t + f[i]; else n += 1; if (f[i] < 0.0) n += 10; "
         "if (f[i] >= 0.0) n += 100; } if (f[0] == -1.5) n += 1000; if (f[3] == -3.0) n += 2000; r = t * "
         "64.0; "
         "return r * 10000 + n; }",
         -7036949},
        {"class G { int v[8]; int run() { int w[8]; int i; int j; int s; for (i = 0; i < 2; i++) { "
         "for (j = 0; j < 4; j++) v[i * 4 + j] = i * j + 1; } for (i = 0; i < 8; i++) w[i] = v[i]; "
         "for (i = 0; i < 8; i++) w[i / 2 + 4] = i * 3 + j; s = 0; "
         "for (i = 0; i < 8; i++) s = s * 10 + w[i] % 10; return s; } } int main() { G g; return g.run(); }",
         11117395},
        {"int f(int n) { int a[4]; int i; i = n % 2; a[i * 2 + 1] = n * 3 + 1; if (n == 0) return a[1]; "
         "return f(n - 1) + a[i * 2 + 1] - n * 3; } int main() { return f(1000); }",
         1001},
    };
    ExpectResultsWithAndWithoutBudget(cases);
}

// The same stores check their index as the plain forms do: out of range by one below and above,
// one that wraps, ahead of a division by zero in the value, with float values, with and without
// an instruction budget.
TEST_F(EmitRun, ElementStoreAtComputedIndexOutOfRangeFaults)
{
    const tFaultCase cases[] = {
        {"int main() { int c[4]; int y; int x; y = -1; x = 3; c[y * 4 + x] = x * y + 1; return 0; }",
         "Array index out of range: -1 of 4"},
        {"int main() { int c[4]; int y; int x; y = 1; x = 0; c[y * 4 + x] = x * y + 1; return 0; }",
         "Array index out of range: 4 of 4"},
        {"int main() { int c[4]; int y; int x; y = 1; x = 0; c[x + y * 4] = y; return 0; }",
         "Array index out of range: 4 of 4"},
        {"int main() { int c[4]; int y; int x; y = 1073741824; x = 3; c[y * 4 - x] = 1; return 0; }",
         "Array index out of range: -3 of 4"},
        {"int main() { int c[4]; int y; int x; int z; y = 2; x = 0; z = 0; c[y * 2 + x] = x / z + 1; "
         "return 0; }",
         "Array index out of range: 4 of 4"},
        {"int main() { float f[4]; float a; int y; int x; a = 0.5; y = 2; x = 0; f[y * 2 + x] = a * a + a; "
         "return 0; }",
         "Array index out of range: 4 of 4"},
    };
    ExpectFaultsWithAndWithoutBudget(cases);
}

// Script objects held in locals and members: construction, member variables, virtual calls on
// the object itself, on embedded objects and by class, overrides and member arrays.
TEST_F(EmitRun, ObjectsComputeTheirResult)
{
    const char* counter = "class Counter { int n; int step; void add(int k) { n += k * step; } "
                          "int get() { return n; } }\n";
    const tProgramCase cases[] = {
        {"class A { int v; int get() { return 7; } } int main() { A a; return a.get(); }", 7},
        {"class A { int v; void set(int x) { v = x; } int get() { return v; } } "
         "int main() { A a; a.set(5); return a.get() + a.v; }",
         10},
        {"class A { int v; int twice() { return v * 2; } int four() { v = 2; return twice(); } } "
         "int main() { A a; return a.four(); }",
         4},
        // The object's call must leave no word behind: the result lands in x, not beside it.
        {"class A { int get() { return 3; } } int main() { A a; int x; int y; y = 1; x = a.get(); return x "
         "* 10 + y; }",
         31},
        {"class A { int v; int get() { return v; } } class B { A inner; int w; } "
         "int main() { B b; b.inner.v = 6; b.w = 1; return b.inner.get() + b.w; }",
         7},
        {"class A { int v; int get() { return 1; } } class B extends A { int get() { return 2; } } "
         "int main() { B b; return b.get(); }",
         2},
        {"class A { int f() { return 1; } int g() { return f() * 10; } } class B extends A { int f() { "
         "return "
         "2; } } int main() { B b; A a; return b.g() + a.g(); }",
         30},
        // Base-class code calling an override on objects of two classes in turn, in a loop.
        {"class S { int w; int area() { return 0; } int scaled(int k) { return area() * k; } } "
         "class Q extends S { int area() { return w * w; } } class R extends S { int h; int area() { return "
         "w * h; } } int main() { Q q; R r; S p; int i; int s; q.w = 3; r.w = 2; r.h = 5; s = 0; "
         "for (i = 0; i < 5; i++) { s = s + q.scaled(2); s = s + r.scaled(i); s = s + p.scaled(7); } "
         "return s; }",
         190},
        {"class A { int v[3]; int sum() { v[0] = 1; v[1] = 2; v[2] = 4; return v[0] + v[1] + v[2]; } } "
         "int main() { A a; return a.sum() + a.v[2]; }",
         11},
        {"class A { int get(int a, int b) { return a - b; } } int main() { A a; int x; x = 9; return "
         "a.get(x, 2); }",
         7},
        {"class A { string s; int len2() { s = \"abc\"; return len(s); } } int main() { A a; return "
         "a.len2(); }",
         3},
        {"class A { string tag; string twice() { string r; r = tag; r += tag; return r; } } "
         "int main() { A a; string t; a.tag = \"abc\"; t = a.twice(); return len(t) * 10 + len(a.twice()); }",
         66},
        {"class A { int v[3]; } class B { A in; } int main() { B b; int i; i = 2; b.in.v[i] = 5; b.in.v[0] = "
         "1; "
         "return b.in.v[i] + b.in.v[0]; }",
         6},
        {"class A { int v; void inc() { v++; } } class B { A a; A b; int both() { a.v = 0; b.v = 0; a.inc(); "
         "b.inc(); b.inc(); return a.v * 10 + b.v; } } int main() { B x; return x.both(); }",
         12},
        // Members of members, reached from methods of the outer objects in turn: each call must
        // land on its own object and leave the caller's object in place for the member after it.
        {"class A { int v; void add(int d) { v = v + d; } } class B { int pad; A a; A b; "
         "void tick(int d) { a.add(d); b.add(d * 2); pad = pad + 1; } } "
         "class C { B inner; int n; void run(int d) { inner.tick(d); n = n + inner.a.v; } } "
         "int main() { C p; C q; int i; p.n = 0; q.n = 0; p.inner.pad = 0; q.inner.pad = 0; "
         "p.inner.a.v = 0; p.inner.b.v = 0; q.inner.a.v = 0; q.inner.b.v = 100; "
         "for (i = 1; i <= 4; i++) { p.run(i); q.run(10); } "
         "return p.inner.a.v + p.inner.b.v * 100 + p.n * 10000 + q.inner.b.v * 1000000 "
         "+ (q.inner.pad + p.inner.pad) * 100000000; }",
         10 + 20 * 100 + 20 * 10000 + 180 * 1000000 + 8 * 100000000},
        // Methods without locals (no scope of their own) on member objects, two deep, between
        // calls that return a value: each returns to its own caller, frame and object.
        {"class A { int v; void add(int d) { v = v + d; } int get() { return v; } } "
         "class B { int pad; A a; int n; void tick(int d) { a.add(d); n = n + 1; } } "
         "class C { B b; B c; void run(int d) { b.tick(d); c.tick(d * 3 + b.a.get() % 5); } } "
         "int main() { C x; int i; x.b.pad = 0; x.b.a.v = 0; x.b.n = 0; x.c.a.v = 0; x.c.n = 0; "
         "for (i = 1; i <= 6; i++) x.run(i); "
         "return x.b.a.v + x.c.a.v * 100 + (x.b.n + x.c.n) * 100000; }",
         21 + 69 * 100 + 12 * 100000},
        // Arguments that are calls themselves (the call's scope is opened on its own), on other
        // objects, and with a string.
        {"class P { int v; int get() { return v; } int put(int a, int b) { v = a * 10 + b; return v; } } "
         "int main() { P x; P y; P z; y.v = 3; z.v = 4; x.v = 0; "
         "return x.put(y.get(), z.get()) + x.put(z.get(), x.get() % 7); }",
         34 + 46},
        {"int measure(string s, int k) { return len(s) + k; } "
         "int main() { string t; t = \"ab\"; return measure(t, measure(t, 1)) * 10 + measure(t, 0); }",
         52},
        // Such methods calling themselves deeper than the calls the loop holds back at once.
        {"class R { int n; void down(int k) { n = n + 1; if (k > 0) down(k - 1); } } "
         "int main() { R r; r.n = 0; r.down(3000); r.down(5); return r.n; }",
         3007},
    };
    ExpectResults(cases);
    const std::vector<uint32_t> words =
        RunMain(std::string(counter) +
                "int main() { Counter c; c.n = 0; c.step = 3; c.add(2); c.add(1); return c.get(); }");
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0], 9u);
}

// Calls that never return, as deep as the stacks allow: the run ends at a fault, not a crash.
TEST_F(EmitRun, RunawayRecursionEndsAtAFault)
{
    const char* cases[] = {
        "class R { int n; void down(int k) { n = n + 1; down(k + 1); } } int main() { R r; r.down(0); return "
        "1; }",
        "int down(int k) { return down(k + 1) + 1; } int main() { return down(0); }",
        "int down(int k) { int a[2]; int j; j = 1; a[j] = k; a[j - 1] = a[j] + 1; if (a[j - 1] < a[j]) return 0; "
        "return down(a[j - 1]) + a[j]; } int main() { return down(0); }",
        "int two(int a, int b) { return a + b; } int down(int k) { return two(down(k + 1), k); } "
        "int main() { return down(0); }",
    };
    for (const char* source : cases)
    {
        test::LogCapture log;
        const std::vector<uint32_t> words = RunMain(source);
        EXPECT_TRUE(words.empty() || words.back() != 1u) << source;
        EXPECT_NE(log.Text().find("overflow"), std::string::npos) << source << log.Text().substr(0, 400);
    }
}

// Calls and returns of every shape the run loop takes in place, with and without a budget (the
// counted loop): mutual recursion, base-class code reaching overrides, string locals held across
// calls, results of calls used as arguments, and a deep chain unwinding through each frame.
TEST_F(EmitRun, CallsAndReturnsComputeTheirResult)
{
    const tProgramCase cases[] = {
        {"int even(int n) { if (n == 0) return 1; return odd(n - 1); } "
         "int odd(int n) { if (n == 0) return 0; return even(n - 1); } "
         "int main() { return even(501) * 10 + odd(777) + even(0) * 100; }",
         101},
        {"class S { int w; int area() { return 0; } int twice() { return area() * 2; } } "
         "class Q extends S { int area() { return w * w; } } class R extends S { int area() { return w + 1; } } "
         "int main() { Q q; R r; int i; int s; q.w = 3; r.w = 4; s = 0; "
         "for (i = 0; i < 7; i++) { s = s + q.twice() - r.twice(); } return s * 100 + q.area() - r.area(); }",
         5604},
        {"string tag(int n) { string s; s = \"x\"; if (n > 0) { string t; t = tag(n - 1); s += t; } return s; } "
         "int main() { string a; int i; int n; n = 0; for (i = 0; i < 20; i++) { a = tag(i); n += len(a); } "
         "return n * 1000 + len(tag(300)); }",
         210301},
        {"int add(int a, int b) { return a + b; } int sq(int a) { return a * a; } "
         "int main() { return add(sq(add(1, 2)), add(sq(3), add(sq(2), 1))) * 10 + sq(sq(sq(2))); }",
         230 + 256},
        {"int sum(int n) { if (n == 0) return 0; return n + sum(n - 1); } "
         "int main() { int i; int s; s = 0; for (i = 0; i < 30; i++) s = s + sum(i * 10); return s + sum(2000); }",
         429925 + 2001000},
        {"class N { int v; int depth(int k) { if (k == 0) return v; return depth(k - 1) + 1; } } "
         "int main() { N a; N b; a.v = 5; b.v = 1000; return a.depth(700) + b.depth(3); }",
         1708},
        // Returns landing on a loop's test, a branch, a sum, a store, a return and another call.
        {"int g(int n) { return n + 1; } class C { int v; int get(int k) { return v + k; } } "
         "int main() { C c; int i; int s; c.v = 3; s = 0; i = 0; while (g(i) < 50) { "
         "if (c.get(i) > 20) s = s + c.get(i); else s = s - g(i); i = g(i); } return s + g(g(g(0))); }",
         948},
        // A call whose result is dropped, on an object, beside one whose result is kept.
        {"class C { int v; void bump(int k) { v = v + k; } int at(int k) { return v + k; } } "
         "int main() { C c; int i; int t; c.v = 0; t = 0; for (i = 0; i < 12; i++) { "
         "if (i % 3 == 0) c.bump(i); t = t * 2 % 1000 + c.at(i); } return t * 10 + c.v; }",
         588},
        // A division by zero inside a callee whose arguments are a word plus a constant and a
        // constant alone: reported, and the run goes on in the caller.
        {"int q(int a, int b) { int z; z = 0; if (b == 3) return a / z + 7; return a + b; } "
         "int main() { int i; int s; s = 0; for (i = 0; i < 6; i++) s = s + q(i + 1, 3) + q(5, i - 2); return s; }",
         74},
        // Base-class code handing words and constants to overrides of two classes.
        {"class S { int w; int f(int k) { return k; } int g(int k) { return f(k + 1) * 2 + f(3); } } "
         "class A extends S { int f(int k) { return k + w; } } class B extends S { int f(int k) { return k * w; } } "
         "int main() { A a; B b; int i; int s; a.w = 2; b.w = 5; s = 0; "
         "for (i = 0; i < 4; i++) s = s + a.g(i) - b.g(i); return s; }",
         -104},
        // Calls among a call's arguments while calls pend: deep recursion, an override of two
        // classes reached from base-class code, a string the arguments' call hands back.
        {"int tak(int x, int y, int z) { if (y < x) return tak(tak(x - 1, y, z), tak(y - 1, z, x), "
         "tak(z - 1, x, y)); return z; } int main() { return tak(12, 8, 4) * 100 + tak(6, 3, 0); }",
         503},
        {"class S { int w; int f(int k) { return k; } int g(int k) { return h(f(k), f(k + 1)); } "
         "int h(int a, int b) { return a * 10 + b; } } "
         "class A extends S { int f(int k) { return k + w; } int h(int a, int b) { return a - b + w * 100; } } "
         "class B extends S { int f(int k) { return k * w; } } "
         "int main() { A a; B b; int i; int s; a.w = 2; b.w = 3; s = 0; "
         "for (i = 0; i < 4; i++) s = s + a.g(i) * 1000 + b.g(i); return s; }",
         796210},
        // A call on this in base-class code meeting three classes in turn (one without an
        // override), a division by zero in one override, and calls on this in a loop of a callee.
        {"class S { int w; int area() { return 0; } int scaled(int k) { return area() * k; } "
         "void tally(int n) { int i; for (i = 0; i < n; i++) w = w + area(); } } "
         "class Q extends S { int area() { return w * w; } } "
         "class R extends S { int h; int area() { return w / h; } } class P extends S { } "
         "int main() { Q q; R r; P p; int i; int s; q.w = 3; r.w = 8; r.h = 2; p.w = 9; s = 0; "
         "for (i = 0; i < 5; i++) { if (i == 4) r.h = 0; s = s + q.scaled(2) + r.scaled(i) + p.scaled(7); } "
         "r.h = 4; r.tally(3); p.tally(2); q.tally(2); return (s * 1000 + r.w * 10 + p.w) * 1000 + q.w; }",
         114159156},
        {"string tag(int n) { string s; s = \"ab\"; if (n > 1) s += \"c\"; return s; } "
         "int two(int a, int b) { return a * 10 + b; } int main() { int i; int s; s = 0; "
         "for (i = 0; i < 4; i++) s = s + two(len(tag(i)), i + 1); return s; }",
         110},
    };
    ExpectResultsWithAndWithoutBudget(cases, 10000000);
}

// Recursion down to the data stack's limit: the deepest chain that fits returns its exact result,
// and one call deeper ends the run at a fault instead of writing past the stack. With a budget the
// counted loop must find the same limit.
TEST_F(EmitRun, RecursionToTheStackLimitAndOnePast)
{
    // The second argument read from an element, or from a local plus a constant (the call then
    // writes both straight into the callee's frame): the same value either way.
    for (const std::string padArgument : {"keep[k % 60] + 2", "pad + 2"})
    {
        SCOPED_TRACE(padArgument);
        const auto depthProgram = [&](int depth)
        {
            // A large frame reaches the limit in few calls.
            return "int down(int k, int pad) { int keep[60]; keep[k % 60] = pad; if (k == 0) return pad; "
                   "return down(k - 1, " +
                   padArgument + ") - 1; } int main() { return down(" + std::to_string(depth) + ", 7); }";
        };
        const auto fits = [&](int depth)
        {
            test::LogCapture log;
            const std::vector<uint32_t> words = RunMain(depthProgram(depth));
            // The frame that does not fit is refused before anything is written.
            if (log.Text().find("Script stack overflow") != std::string::npos) return false;
            EXPECT_EQ(words.size(), 1u) << depth << log.Text().substr(0, 400);
            if (!words.empty()) EXPECT_EQ(static_cast<int32_t>(words.back()), 7 + depth) << depth;
            return true;
        };
        m_budget = 0;
        int deepest = 1, tooDeep = 1 << 18;
        ASSERT_TRUE(fits(deepest));
        ASSERT_FALSE(fits(tooDeep));
        while (tooDeep - deepest > 1)
        {
            const int middle = deepest + (tooDeep - deepest) / 2;
            (fits(middle) ? deepest : tooDeep) = middle;
        }
        EXPECT_GT(deepest, 1000);
        m_budget = 100000000;
        EXPECT_TRUE(fits(deepest));
        EXPECT_FALSE(fits(deepest + 1));
    }
}

// Arguments a call computes from locals and constants alone (sums and differences, in any
// order of word and constant), beside ones it cannot compute that way, in every place a call is
// made from: each must reach the callee with the caller's values, wrapping as ints do.
TEST_F(EmitRun, CallArgumentsReachTheCallee)
{
    const char* four = "int f(int a, int b, int c, int d) { return a * 1000 + b * 100 + c * 10 + d; } ";
    const std::string cases[] = {
        std::string(four) + "int main() { int x; int y; x = 5; y = 2; return f(x + 1, x - y, 3, y - 1); }",
        std::string(four) + "int main() { int x; x = 3; return f(10 - x, x - 7, 0 - x, x + x); }",
        // Not every argument a sum or a difference: the call copies them the general way.
        std::string(four) + "int main() { int x; x = 2; return f(x * 2, x + 1, x, 1); }",
        "int f(int a) { return a; } int main() { int x; x = 2147483647; return f(x + 1); }",
        "int f(int a) { return a; } int main() { int x; x = 0 - 2147483647; return f(x - 2); }",
        // A word plus a constant in either order, constants alone, a constant less a word.
        std::string(four) + "int main() { int x; x = 6; return f(3 + x, 2, x - 7, 0); }",
        "int g(int a, int b) { return a * 10 + b; } int main() { int i; int s; s = 0; "
        "for (i = 0; i < 5; i++) s = s + g(4, 1) + g(i, 7 - i); return s; }",
        "int f(int a) { return a; } int main() { int x; x = 5; return f(2147483647 + x); }",
        "int add(int a, int b) { return a + b; } int main() { int x; x = 4; "
        "return add(add(x, 1), add(2, 3)) * add(x - 2, 1); }",
        // A local far into a large frame.
        "int f(int a, int b) { return a * 10 + b; } int main() { int a0; int a1; int a2; int a3; int a4; "
        "int a5; int a6; int a7; int a8; int a9; int a10; int a11; int a12; int a13; int a14; int a15; "
        "int a16; int a17; int a18; int a19; a0 = 1; a19 = 8; return f(a19 - a0, a19 + 1); }",
        "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } int main() { return fib(15); "
        "}",
        "int tak(int x, int y, int z) { if (y < x) return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, "
        "x, y)); return z; } int main() { return tak(18, 12, 6); }",
        "class A { int v; int add(int a, int b) { v = v + a - b; return v; } } "
        "int main() { A a; int i; a.v = 0; for (i = 0; i < 10; i++) a.add(i + 2, i - 1); return a.v; }",
        "class A { int v; void add(int a) { v = v + a; } } class B { A in; int k; void run(int d) { "
        "in.add(d - k); in.add(k + 1); } } int main() { B b; b.in.v = 0; b.k = 4; b.run(10); b.run(1); "
        "return b.in.v; }",
    };
    const int32_t expected[] = {6331, 7000 - 400 - 30 + 6, 4000 + 300 + 20 + 1, INT32_MIN, 2147483647,
                                9190, 330, INT32_MIN + 4, 30, 7 * 10 + 9, 610, 7, 30, 6 + 5 - 3 + 5};
    static_assert(std::size(cases) == std::size(expected));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const std::vector<uint32_t> words = RunMain(cases[i]);
        ASSERT_EQ(words.size(), 1u) << cases[i];
        EXPECT_EQ(static_cast<int32_t>(words[0]), expected[i]) << cases[i];
    }
}

// A string a call hands back belongs to the caller's scope around it: every one is freed once
// that scope ends, however often the call runs.
TEST_F(EmitRun, ReturnedStringsAreFreedWithTheCallersScope)
{
    // The harness's frame keeps main's own string; the calls must add none to it.
    ASSERT_EQ(RunMain("int main() { string t; t = \"ab\"; t += t; return len(t); }").size(), 1u);
    const int live = cScrStrings::GetLiveCount();
    const std::vector<uint32_t> words =
        RunMain("string twice(string s) { string r; r = s; r += s; return r; } "
                "int main() { string t; int i; int n; n = 0; for (i = 0; i < 100; i++) { t = twice(\"ab\"); "
                "n += len(t) + len(twice(t)); } return n; }");
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(static_cast<int32_t>(words[0]), 1200);
    EXPECT_EQ(cScrStrings::GetLiveCount(), live);
}

TEST_F(EmitRun, FloatResults)
{
    const std::vector<uint32_t> words =
        RunMain("float main() { float f; f = 1.5; f *= 2; return f + 0.25; }");
    ASSERT_EQ(words.size(), 1u);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(words[0]), 3.25f);
}

// Long float assignments of locals and constants in a loop, as vector code writes them (plain
// and compound, nested either way, a division), with an int local mixed in (converted to float):
// the result's bits are those of the same steps in C++, each rounded to a float in the order
// written. The same with an instruction budget.
TEST_F(EmitRun, LongFloatAssignmentsRoundAsWritten)
{
    float ax = 1.5f, ay = -2.25f, az = 3.0f, bx = 0.5f, by = -1.0f, bz = 2.0f, acc = 0.1f;
    for (int i = 0; i < 40; i++)
    {
        const float cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
        acc = acc + (cx * bx + cy * by + cz * bz) + (ax * bx + ay * by + az * bz) * 0.25f;
        acc -= (cx - cy) / (cz * 2.0f + 1.0f) * 0.5f;
        acc = 0.75f * (acc - (bx - (by - bz * 3.0f))) + 0.5f * static_cast<float>(i);
        bx = bx * 0.99f + ay * 0.01f - bz * 0.001f;
        const float t = ax;
        ax = ay;
        ay = az;
        az = t;
    }
    const tProgramCase cases[] = {
        {"float main() { float ax; float ay; float az; float bx; float by; float bz; float cx; float cy; "
         "float cz; float t; float acc; int i;\n"
         "  ax = 1.5; ay = -2.25; az = 3.0; bx = 0.5; by = -1.0; bz = 2.0; acc = 0.1;\n"
         "  for (i = 0; i < 40; i++) {\n"
         "    cx = ay * bz - az * by; cy = az * bx - ax * bz; cz = ax * by - ay * bx;\n"
         "    acc = acc + (cx * bx + cy * by + cz * bz) + (ax * bx + ay * by + az * bz) * 0.25;\n"
         "    acc -= (cx - cy) / (cz * 2.0 + 1.0) * 0.5;\n"
         "    acc = 0.75 * (acc - (bx - (by - bz * 3.0))) + 0.5 * i;\n"
         "    bx = bx * 0.99 + ay * 0.01 - bz * 0.001;\n"
         "    t = ax; ax = ay; ay = az; az = t; }\n"
         "  return acc; }",
         std::bit_cast<int32_t>(acc)},
    };
    ExpectResultsWithAndWithoutBudget(cases);
}

// Constructs the machine cannot run soundly fail the compile, in the checks or in emission,
// instead of emitting wrong code; emission's own refusals carry their code and line.
TEST(Emit, UnsoundConstructsAreCompileErrors)
{
    const char* sources[] = {
        "int main() { string s; string t; s = s + t; return 0; }",
        "int main() { int a; int b; a = b = 3; return a; }",
        "int main() { int a; int b; a = b++; return a; }",
        "int main() { cWidget w[3]; return 0; }",
        "int main() { float f; f = 1.0; f++; return 0; }",
    };
    for (const char* source : sources)
    {
        test::tCompiled compiled = test::Compile(source);
        if (compiled.result < 0) continue; // refused by the checks already
        cIntCodePool pool;
        cScrEmitter emitter(compiled.Unit(), pool);
        tCodeSeq project;
        EXPECT_LT(emitter.EmitProject(&project), 0) << source;
    }

    const struct
    {
        std::vector<std::pair<std::string, std::string>> files;
        int code;
        const char* line;
    } refused[] = {
        // A call through `::` is checked as a run-time lookup; a global function has no object to
        // be looked up on.
        {{{"test", "int f() { return 1; }\nint main() { int x; x = ::f(); return x; }"}},
         -36,
         "test.scr : LINE 2:  ERROR: f Invalid function call \n"},
        // A name the compiler knows, outside a member access, names no object.
        {{{"test", "int main() { int x; x = ::MAX_HP; return x; }"}},
         -111,
         "test.scr : LINE 1:  INTERNAL ERROR :  Invalid variabile scope \n"},
        // A variable found by name comes as one word; a vector needs more.
        {{{"test", "int main() { object o; tVect3 v; v = o.pos; return 0; }"}},
         -111,
         "test.scr : LINE 1:  INTERNAL ERROR :  Invalid variabile scope \n"},
        // Constants are numbered within their file: another file's array is out of the machine's reach.
        {{{"a", "const int T[2] = {1, 2};"}, {"b", "int main() { int i; i = 1; return T[i]; }"}},
         -111,
         "b.scr : LINE 1:  INTERNAL ERROR :  Invalid variabile scope \n"},
    };
    for (const auto& c : refused)
    {
        test::tCompiled compiled = test::CompileFiles(c.files);
        ASSERT_EQ(compiled.result, 0) << c.line << compiled.FirstDiagnostic();
        cIntCodePool pool;
        cScrEmitter emitter(compiled.Unit(), pool);
        tCodeSeq project;
        EXPECT_EQ(emitter.EmitProject(&project), c.code) << c.line;
        EXPECT_EQ(compiled.FirstDiagnostic(), c.line);
    }
}

// A call on an `object` value names the function by a string of the file; the object's word is
// on top of the arguments.
TEST(Emit, CallsOnObjectValuesGoByName)
{
    test::tCompiled compiled =
        test::Compile("class A { void f(int k) {} }\n"
                      "class B extends cActor { void Update() { object o; o.f(3); } }");
    ASSERT_EQ(compiled.result, 0) << compiled.FirstDiagnostic();
    cIntCodePool pool;
    cScrEmitter emitter(compiled.Unit(), pool);
    tCodeSeq project;
    ASSERT_EQ(emitter.EmitProject(&project), 0) << compiled.FirstDiagnostic();
    const tFinishedCode finished = FinishCode(pool, project);
    ASSERT_TRUE(finished.error.empty());
    const std::vector<tScrInstruction>& code = finished.code;
    size_t call = 0;
    while (call < code.size() && !(code[call].group == SCR_GROUP_SLT && code[call].op == SLT_CALL_BY_NAME))
        ++call;
    ASSERT_LT(call, code.size());
    ASSERT_GE(call, 2u);
    EXPECT_STREQ(compiled.Unit().strings.Get(static_cast<int>(code[call].operand)), "f");
    EXPECT_EQ(code[call - 1].group, SCR_GROUP_SLT);
    EXPECT_EQ(code[call - 1].op, SLT_LOCAL) << "the object's word, read from its local";
    EXPECT_EQ(code[call - 2].operand, 3u) << "the argument below it";
}

// A managed object is made by the class manager under the variable's name and bound to the
// variable; its variables are reached through the bound object and its functions run in its own
// context, with the saved object position above the call's scope words.
TEST(Emit, ManagedObjectsAreCreatedAndCalledInTheirOwnContext)
{
    test::tCompiled compiled = test::Compile("class A extends cActor { int v; int f(int k) { return k; } }\n"
                                             "int main() { A a <managed>; a.v = 1; return a.f(2); }");
    ASSERT_EQ(compiled.result, 0) << compiled.FirstDiagnostic();
    cIntCodePool pool;
    cScrEmitter emitter(compiled.Unit(), pool);
    tCodeSeq project;
    ASSERT_EQ(emitter.EmitProject(&project), 0) << compiled.FirstDiagnostic();
    const tFinishedCode finished = FinishCode(pool, project);
    ASSERT_TRUE(finished.error.empty());
    std::vector<std::pair<int, int>> ops;
    for (const tScrInstruction& code : finished.code)
        ops.push_back({code.group, code.op});
    const auto contains = [&ops](const std::vector<std::pair<int, int>>& run)
    { return std::search(ops.begin(), ops.end(), run.begin(), run.end()) != ops.end(); };
    EXPECT_TRUE(contains({{SCR_GROUP_SYS, SYS_PUSH_OBJECT_POS},
                          {SCR_GROUP_SYS, SYS_PUSH_STRING},
                          {SCR_GROUP_SYS, SYS_PUSH_CONST},
                          {SCR_GROUP_SYS, SYS_NEW_MANAGED_LOCAL},
                          {SCR_GROUP_SYS, SYS_BIND_ENGINE_LOCAL},
                          {SCR_GROUP_SYS, SYS_POP_OBJECT_POS}}))
        << "create and bind";
    EXPECT_TRUE(contains({{SCR_GROUP_SLT, SLT_ADDR_LOCAL},
                          {SCR_GROUP_SLT, SLT_ADDR_OBJ_MEMBER},
                          {SCR_GROUP_SYS, SYS_PUSH_CONST},
                          {SCR_GROUP_ASS, ASS_SET}}))
        << "a.v = 1 through the bound object";
    EXPECT_TRUE(contains({{SCR_GROUP_SYS, SYS_ENTER_SCOPE_SAVE_FRAME},
                          {SCR_GROUP_SYS, SYS_PUSH_CONST},
                          {SCR_GROUP_SYS, SYS_PUSH_OBJECT_POS},
                          {SCR_GROUP_SYS, SYS_OBJECT_FROM_LOCAL},
                          {SCR_GROUP_SYS, SYS_PUSH_CONST},
                          {SCR_GROUP_SYS, SYS_PUSH_CONST},
                          {SCR_GROUP_SYS, SYS_CALL_OBJECT},
                          {SCR_GROUP_SYS, SYS_RETURN_FROM_OBJECT},
                          {SCR_GROUP_SYS, SYS_POP_OBJECT_POS},
                          {SCR_GROUP_SYS, SYS_LEAVE_SCOPE_RESTORE_FRAME}}))
        << "a.f(2) in the object's context";
}

// States: each state's table holds its own overrides and the class's other functions; a derived
// class's copy of an inherited state takes the derived class's overrides; setstate names the
// state by its position in the class.
TEST(Emit, StatesGetTablesOfTheirOwn)
{
    test::tCompiled compiled = test::Compile(
        "class A extends cActor { int f() { return 1; } int g() { return 3; }\n"
        "  state Idle { } state Run { int f() { return 2; } }\n  void go() { setstate(Run); } }\n"
        "class B extends A { int g() { return 4; } }");
    ASSERT_EQ(compiled.result, 0) << compiled.FirstDiagnostic();
    cScrUnit& unit = compiled.Unit();
    cIntCodePool pool;
    cScrEmitter emitter(unit, pool);
    tCodeSeq project;
    ASSERT_EQ(emitter.EmitProject(&project), 0) << compiled.FirstDiagnostic();

    const cGlDef* a = test::FindDef(unit, "A", DEF_CLASS);
    const cGlDef* b = test::FindDef(unit, "B", DEF_CLASS);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->states.size(), 2u);
    const cGlDef* run = a->states[1];
    const auto entryOf = [&](const cGlDef* owner, const char* name)
    {
        for (const cGlDef* function : owner->functions)
            if (std::string(unit.Identifier(function->name)) == name && function->owner == owner)
                return emitter.Entry(function);
        return static_cast<tIntCode*>(nullptr);
    };
    const std::vector<tTableEntry> classTable = emitter.FunctionTable(a, nullptr);
    const std::vector<tTableEntry> runTable = emitter.FunctionTable(a, run);
    ASSERT_GE(classTable.size(), 3u);
    ASSERT_EQ(runTable.size(), classTable.size());
    EXPECT_EQ(classTable[0].start, emitter.Constructor(a));
    EXPECT_EQ(classTable[1].start, entryOf(a, "f"));
    EXPECT_EQ(runTable[0].start, nullptr);
    EXPECT_EQ(runTable[1].start, entryOf(run, "f"));
    EXPECT_EQ(runTable[2].start, entryOf(a, "g"));
    const std::vector<tTableEntry> derivedRun = emitter.FunctionTable(b, run);
    EXPECT_EQ(derivedRun[1].start, entryOf(run, "f"));
    EXPECT_EQ(derivedRun[2].start, entryOf(b, "g"));

    // Construction of A starts with its engine part; go changes to state 1.
    const tIntCode* construction = emitter.Constructor(a)->next;
    ASSERT_TRUE(construction && construction->next);
    EXPECT_EQ(construction->op, SYS_PUSH_CONST);
    EXPECT_EQ(construction->next->op, SYS_NEW_ENGINE_MEMBER);
    EXPECT_EQ(construction->next->operand, 1u);
    bool gotoRun = false;
    for (const tIntCode* code = project.head; code; code = code->next)
        gotoRun |= code->group == SCR_GROUP_SYS && code->op == SYS_GOTO_STATE && code->operand == 1;
    EXPECT_TRUE(gotoRun);
}
} // namespace
