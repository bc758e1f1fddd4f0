// Small programs compiled, finished, loaded into the machine and run from a stub that calls
// their `int main()`.
#include "compiler_fixture.h"

#include "quorblet/class_manager.h"
#include "quorblet/script_state.h"
#include "quorblet/script_vm.h"
#include "script/compiler/code_emit.h"
#include "script/compiler/code_finish.h"

#include <gtest/gtest.h>

#include <bit>

namespace
{
struct tProgramCase
{
    const char* source;
    int32_t expected;
};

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
        vm->ExecuteFrom(ScrIp(file, 4));
        std::vector<uint32_t> words;
        for (int i = 0; i <= data->GetTop(); ++i)
            words.push_back(*data->GetBase(i));
        return words;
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
        {"int fact(int n) { if (n < 2) return 1; return n * fact(n - 1); } int main() { return fact(5); }",
         120},
    };
    for (const tProgramCase& program : cases)
    {
        const std::vector<uint32_t> words = RunMain(program.source);
        ASSERT_EQ(words.size(), 1u) << program.source;
        EXPECT_EQ(static_cast<int32_t>(words[0]), program.expected) << program.source;
    }
}

TEST_F(EmitRun, FloatResults)
{
    const std::vector<uint32_t> words =
        RunMain("float main() { float f; f = 1.5; f *= 2; return f + 0.25; }");
    ASSERT_EQ(words.size(), 1u);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(words[0]), 3.25f);
}

// Constructs the machine cannot run soundly fail the compile, in the checks or in emission,
// instead of emitting wrong code.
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
}
} // namespace
