// The script machine against Lua 5.1 on the same micro-programs, side by side in one process: an
// integer loop, recursive fib, method calls on an object and string appends. The first table runs
// the programs as the engine's compiler makes them from script source; the second runs
// hand-assembled instruction sequences of the same programs. Prints how many times as fast the
// machine is on each (the goal is at least 2x on the compiled programs).
#include "quorblet/script_vm.h"
#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/script_class.h"
#include "quorblet/script_compiler.h"
#include "quorblet/script_instruction.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"
#include "ratio_reporter.h"
#include "script_export_table.h"
#include "script/instruction_set.h"
#include "script/script_asm.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// These four counts feed the hand-assembled code, and three of them are also the results expected
// of the compiled programs. The script source and the Lua chunks below spell the same numbers as
// literals, so a change here has to be made there too; changing kFibArgument also means changing
// the expected value in ScriptFib.
constexpr int kLoopSteps = 10000000;
constexpr int kFibArgument = 27;
constexpr int kMethodCalls = 1000000;
constexpr int kAppends = 10000;

// The four programs in script source, written as a script author writes them.
constexpr char kProgramSource[] =
    "class Counter { int v; void add(int d) { v = v + d; } }\n"
    "int loop() { int i; i = 0; while (i < 10000000) { i = i + 1; } return i; }\n"
    "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
    "int fib27() { return fib(27); }\n"
    "int methods() { Counter c; int i; c.v = 0; i = 0;\n"
    "  while (i < 1000000) { c.add(1); i = i + 1; } return c.v; }\n"
    "int appends() { string s; int i; s = \"\"; i = 0;\n"
    "  while (i < 10000) { s += \"x\"; i = i + 1; } return len(s); }\n";

// The script system with the programs compiled from source by the engine's compiler and loaded.
class cCompiledPrograms
{
public:
    // Takes the machine from the class manager, so the script system must already be running. A
    // failed import, compile or load aborts the process, since there would be nothing to time.
    cCompiledPrograms()
    {
        m_vm = static_cast<cVMachine*>(g_pClassManager->GetVM());
        const std::string table = bench::MinimalExportTable();
        // The compiler works without touching the disk: the reader answers only for the export
        // table, held in memory, and the writer reports success but drops the bytes. The compiled
        // stream is fetched through Output() instead.
        cScrCompiler compiler(tScrFileAccess{[&table](const std::string& name, std::string* bytes)
                                             {
                                                 if (name != "scripter.exp") return false;
                                                 *bytes = table;
                                                 return true;
                                             },
                                             [](const std::string&, const std::vector<uint8_t>&)
                                             { return true; }});
        // The export table goes in before the source is compiled; the || stops at the first
        // failure.
        if (!compiler.ImportExportTable("scripter.exp") ||
            !compiler.CompileBuffer("programs", kProgramSource))
            std::abort();
        const std::vector<uint8_t>& stream = compiler.Output();
        if (!m_vm->LoadProjectBytes(stream.data(), stream.size(), cVMachine::kLoadFlags, "programs"))
            std::abort();
    }

    // Runs a global function of the programs; its int result.
    uint32_t Run(const char* function)
    {
        // No arguments are passed, which is why the source wraps the recursive fib in fib27().
        m_vm->Execute(function, nullptr, 0);
        return m_vm->GetReturnValue()[0];
    }

private:
    cVMachine* m_vm;
};

// The script system with a machine holding one file of the four programs assembled by hand and a
// class whose function 1 is fib and function 2 adds its argument to member 2.
class cAssembledPrograms
{
public:
    cAssembledPrograms()
    {
        m_vm = static_cast<cVMachine*>(g_pClassManager->GetVM());
        // The index the machine gives the string becomes the operand of SYS_PUSH_STRING in the
        // appends program.
        const uint32_t x = static_cast<uint32_t>(m_vm->AddString("x"));
        const uint32_t table = ScrFncTableWord(0, -1);
        test::cAsm code;

        // Here() gives the position of the next instruction, and the jump targets below are
        // counted from such positions. Inserting or removing an instruction inside a loop
        // therefore means recounting its exit offset.
        m_loop = code.Here();
        // Word 0 of the stack is the counter, which AssembledLoop reads back as the result.
        code.Push(0);
        const int loop = code.Here();
        // The test takes instructions 0 to 3 and the increment with its jump back 4 to 7, so loop
        // + 8 is the Stop.
        code.Slt(SLT_LOCAL, 0).Push(kLoopSteps).Bin(BIN_LT).Sys(SYS_JMP_FALSE, ScrIp(0, loop + 8));
        code.Slt(SLT_ADDR_LOCAL, 0).Push(1).Ass(ASS_ADD).Sys(SYS_JMP, ScrIp(0, loop)).Stop();

        m_fib = code.Here();
        // Two words are pushed before the call, so the result of fib lands in word 2, where
        // AssembledFib reads it.
        code.Push(0).Push(table).Sys(SYS_ENTER_SCOPE_SAVE_FRAME).Push(kFibArgument);
        code.Sys(SYS_CALL_VIRTUAL, 1).Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME).Stop();

        m_methods = code.Here();
        // Words 0 to 2 serve as the object and word 3 is the counter. Function 2 adds to member 2,
        // the third word pushed, so AssembledMethods reads the sum from word 2.
        code.Push(0).Push(table).Push(0).Push(0);
        const int call = code.Here();
        // The exit is call + 12: four instructions of test, four for the call and four for the
        // increment and jump back come before the Stop.
        code.Slt(SLT_LOCAL, 3).Push(kMethodCalls).Bin(BIN_LT).Sys(SYS_JMP_FALSE, ScrIp(0, call + 12));
        code.Sys(SYS_ENTER_SCOPE_SAVE_FRAME)
            .Push(1)
            .Sys(SYS_CALL_VIRTUAL, 2)
            .Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME);
        code.Slt(SLT_ADDR_LOCAL, 3).Push(1).Ass(ASS_ADD).Sys(SYS_JMP, ScrIp(0, call)).Stop();

        m_appends = code.Here();
        // Word 0 holds the growing string and word 1 the counter. AssembledAppends reads the
        // counter, not the string.
        code.Push(0).Push(0);
        const int append = code.Here();
        code.Slt(SLT_LOCAL, 1).Push(kAppends).Bin(BIN_LT).Sys(SYS_JMP_FALSE, ScrIp(0, append + 11));
        code.Slt(SLT_ADDR_LOCAL, 0).Sys(SYS_PUSH_STRING, x).Ass(ASS_ADD + SCR_VAR_STR);
        code.Slt(SLT_ADDR_LOCAL, 1).Push(1).Ass(ASS_ADD).Sys(SYS_JMP, ScrIp(0, append)).Stop();

        const int fib = code.Here();
        // The base case takes instructions 0 to 6, so for n of 2 or more the jump to fib + 7 lands
        // on the first recursive call. For n = 1 the test holds and n itself is the result.
        code.Sys(SYS_ENTER_SCOPE)
            .Slt(SLT_LOCAL, 0)
            .Push(2)
            .Bin(BIN_LT)
            .Sys(SYS_JMP_FALSE, ScrIp(0, fib + 7));
        // SYS_MOVE_RESULTS also ends the function; otherwise the base case would run on into the
        // recursive calls.
        code.Slt(SLT_LOCAL, 0).Sys(SYS_MOVE_RESULTS);
        // Emits the calls fib(n - 1) and fib(n - 2) in turn. Both results stay on the stack for
        // the MAT_ADD that follows the loop.
        for (uint32_t step : {1u, 2u})
            code.Sys(SYS_ENTER_SCOPE_SAVE_FRAME)
                .Slt(SLT_LOCAL, 0)
                .Push(step)
                .Mat(MAT_SUB)
                .Sys(SYS_CALL_VIRTUAL, 1)
                .Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME);
        code.Mat(MAT_ADD).Sys(SYS_MOVE_RESULTS);

        // Adds the argument, local 0, to member 2 and returns no value, so the calling loop has
        // nothing to discard.
        const int add = code.Here();
        code.Slt(SLT_ADDR_MEMBER, 2).Slt(SLT_LOCAL, 0).Ass(ASS_ADD).Sys(SYS_RETURN);

        // The addresses above are built with ScrIp(0, ...), so this must be the first file the
        // machine gets.
        m_vm->AddFile("bench.scr", code.Code().data(), static_cast<int>(code.Code().size()));
        cScrClass* counter = cScrClass::Create("cCounter", "none", 3, CORE_FUNCTION_COUNT);
        // The slots must match the operands of SYS_CALL_VIRTUAL: 1 for fib, 2 for add.
        counter->fncEntryTable[1] = tScrEntry{static_cast<int>(ScrIp(0, fib)), 1, 0};
        counter->fncEntryTable[2] = tScrEntry{static_cast<int>(ScrIp(0, add)), 1, 0};
        m_vm->AddClass(counter);
    }

    // Runs a program on the machine's own context; the word it leaves at `result`.
    uint32_t Run(int start, int result)
    {
        cVMStack* data = m_vm->GetMachineState()->m_data;
        // Empties the stack so that the program's first push becomes word 0. The fixed local and
        // result indices depend on this.
        data->SetTop(-1);
        m_vm->ExecuteFrom(ScrIp(0, start));
        const uint32_t word = *data->GetBase(result);
        // Only the appends program leaves a string on the stack. It is released here because the
        // next run just resets the top, which would leave one string behind per iteration.
        if (start == m_appends) cScrStrings::Release(*data->GetBase(0));
        return word;
    }

    // Entry points as positions in the assembled code; Run turns them into machine addresses in
    // file 0.
    int m_loop = 0, m_fib = 0, m_methods = 0, m_appends = 0;

private:
    cVMachine* m_vm;
};

// The script system around both sets of programs: the assembled ones are file 0 of the machine.
struct tScripter
{
    // Being the base of tPrograms, this starts the script system before the program members are
    // constructed and shuts it down after they are destroyed.
    tScripter() { ScripterRestart(); }
    ~tScripter() { ScripterShutdown(); }
};
struct tPrograms : tScripter
{
    // Declared before `compiled` because members are constructed in this order: the assembled code
    // has to be added first to become file 0.
    cAssembledPrograms assembled;
    cCompiledPrograms compiled;
};

tPrograms& Programs()
{
    // Built on first use, not during static initialisation, so main has opened the debug channels
    // before the compiler logs anything. The benchmarks share this one instance and its machine.
    static tPrograms programs;
    return programs;
}
cAssembledPrograms& Assembled()
{
    return Programs().assembled;
}
cCompiledPrograms& Compiled()
{
    return Programs().compiled;
}

const char* const kLuaLoop = "local i = 0 while i < 10000000 do i = i + 1 end return i";
const char* const kLuaFib =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
    "return fib(27)";
// The table is created anew whenever the chunk runs, so v starts from 0 each time, as c.v = 0 does
// in the script.
const char* const kLuaMethods =
    "local counter = { v = 0 } function counter:add(d) self.v = self.v + d end "
    "local i = 0 while i < 1000000 do counter:add(1) i = i + 1 end return counter.v";
const char* const kLuaAppends =
    "local s = '' local i = 0 while i < 10000 do s = s .. 'x' i = i + 1 end return #s";

// Compiles the chunk once, then runs it per iteration.
void RunLua(benchmark::State& state, const char* source)
{
    // No Lua libraries are opened; the chunks use only the core language.
    lua_State* lua = luaL_newstate();
    luaL_loadstring(lua, source);
    // luaL_ref pops the compiled chunk and keeps it in the registry, so an iteration fetches it by
    // key and compiling stays outside the timing.
    const int chunk = luaL_ref(lua, LUA_REGISTRYINDEX);
    for (auto _ : state)
    {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, chunk);
        lua_pcall(lua, 0, 1, 0);
        benchmark::DoNotOptimize(lua_tointeger(lua, -1));
        // lua_pcall consumes the function and leaves one value, so this pop returns the stack to
        // its starting height for the next iteration.
        lua_pop(lua, 1);
    }
    lua_close(lua);
}

void RunCompiled(benchmark::State& state, const char* function, uint32_t expected)
{
    cCompiledPrograms& programs = Compiled();
    // One untimed run checks the result first. After SkipWithError the timing loop below does not
    // execute, so a wrong program yields no figure.
    if (programs.Run(function) != expected) state.SkipWithError("wrong result");
    for (auto _ : state)
        benchmark::DoNotOptimize(programs.Run(function));
}

// `start` is one of the recorded entry points and `result` the stack word that program leaves its
// answer in; the two must be passed as a matching pair.
void RunAssembled(benchmark::State& state, int start, int result)
{
    cAssembledPrograms& programs = Assembled();
    for (auto _ : state)
        benchmark::DoNotOptimize(programs.Run(start, result));
}

void ScriptLoop(benchmark::State& state)
{
    RunCompiled(state, "loop", kLoopSteps);
}
void ScriptFib(benchmark::State& state)
{
    // 196418 is fib(27), counting from fib(0) = 0 and fib(1) = 1.
    RunCompiled(state, "fib27", 196418);
}
void ScriptMethods(benchmark::State& state)
{
    RunCompiled(state, "methods", kMethodCalls);
}
void ScriptAppends(benchmark::State& state)
{
    RunCompiled(state, "appends", kAppends);
}
void AssembledLoop(benchmark::State& state)
{
    RunAssembled(state, Assembled().m_loop, 0);
}
void AssembledFib(benchmark::State& state)
{
    RunAssembled(state, Assembled().m_fib, 2);
}
void AssembledMethods(benchmark::State& state)
{
    RunAssembled(state, Assembled().m_methods, 2);
}
void AssembledAppends(benchmark::State& state)
{
    RunAssembled(state, Assembled().m_appends, 1);
}
void LuaLoop(benchmark::State& state)
{
    RunLua(state, kLuaLoop);
}
void LuaFib(benchmark::State& state)
{
    RunLua(state, kLuaFib);
}
void LuaMethods(benchmark::State& state)
{
    RunLua(state, kLuaMethods);
}
void LuaAppends(benchmark::State& state)
{
    RunLua(state, kLuaAppends);
}

// The function names registered here are the strings main pairs up for the ratios, so renaming a
// benchmark means changing both places.
BENCHMARK(ScriptLoop)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(AssembledLoop)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaLoop)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptFib)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(AssembledFib)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaFib)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptMethods)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(AssembledMethods)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaMethods)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptAppends)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(AssembledAppends)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaAppends)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // The compiler's log lines carry their channel names.
    cDebugSystem::OpenDebugChannels();
    // Each Lua benchmark appears in two rows, once against the compiled program and once against
    // the assembled one.
    return bench::RunWithRatios(argc, argv,
                                {{"ScriptLoop", "LuaLoop", "compiled: integer loop of 10^7 steps"},
                                 {"ScriptFib", "LuaFib", "compiled: recursive fib(27)"},
                                 {"ScriptMethods", "LuaMethods", "compiled: 10^6 method calls"},
                                 {"ScriptAppends", "LuaAppends", "compiled: 10^4 string appends"},
                                 {"AssembledLoop", "LuaLoop", "assembled: integer loop of 10^7 steps"},
                                 {"AssembledFib", "LuaFib", "assembled: recursive fib(27)"},
                                 {"AssembledMethods", "LuaMethods", "assembled: 10^6 method calls"},
                                 {"AssembledAppends", "LuaAppends", "assembled: 10^4 string appends"}});
}
