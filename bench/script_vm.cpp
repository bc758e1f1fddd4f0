// The script machine against Lua 5.1 on the same micro-programs, side by side in one process: an
// integer loop, recursive fib, method calls on an object and string appends. Prints how many
// times as fast the machine is on each (the goal is at least 2x).
#include "quorblet/script_vm.h"
#include "quorblet/class_manager.h"
#include "quorblet/script_class.h"
#include "quorblet/script_instruction.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"
#include "ratio_reporter.h"
#include "script/script_asm.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdint>
#include <string>

namespace
{
constexpr int kLoopSteps = 10000000;
constexpr int kFibArgument = 27;
constexpr int kMethodCalls = 1000000;
constexpr int kAppends = 10000;

enum
{
    SYS_JMP = 1,
    SYS_JMP_FALSE = 2,
    SYS_MOVE_RESULTS = 4,
    SYS_CALL_VIRTUAL = 36,
    SYS_ENTER_SCOPE_SAVE_FRAME = 51,
    SYS_LEAVE_SCOPE_RESTORE_FRAME = 52,
    SYS_ENTER_SCOPE = 53,
    SYS_RETURN = 59,
    SYS_PUSH_STRING = 69,
    SLT_ADDR_LOCAL = 1,
    SLT_ADDR_MEMBER = 2,
    SLT_LOCAL_INT = 30,
    MAT_ADD_INT = 7,
    MAT_SUB_INT = 16,
    BIN_LT_INT = 45,
    ASS_ADD_INT = 10,
    ASS_ADD_STR = 14,
};

// The script system with a machine holding one file of the four programs and a class whose
// function 1 is fib and function 2 adds its argument to member 2.
class cScriptPrograms
{
public:
    cScriptPrograms()
    {
        ScripterRestart();
        m_vm = static_cast<cVMachine*>(g_pClassManager->GetVM());
        const uint32_t x = static_cast<uint32_t>(m_vm->AddString("x"));
        const uint32_t table = ScrFncTableWord(0, -1);
        test::cAsm code;

        m_loop = code.Here();
        code.Push(0);
        const int loop = code.Here();
        code.Slt(SLT_LOCAL_INT, 0).Push(kLoopSteps).Bin(BIN_LT_INT).Sys(SYS_JMP_FALSE, ScrIp(0, loop + 8));
        code.Slt(SLT_ADDR_LOCAL, 0).Push(1).Ass(ASS_ADD_INT).Sys(SYS_JMP, ScrIp(0, loop)).Stop();

        m_fib = code.Here();
        code.Push(0).Push(table).Sys(SYS_ENTER_SCOPE_SAVE_FRAME).Push(kFibArgument);
        code.Sys(SYS_CALL_VIRTUAL, 1).Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME).Stop();

        m_methods = code.Here();
        code.Push(0).Push(table).Push(0).Push(0);
        const int call = code.Here();
        code.Slt(SLT_LOCAL_INT, 3).Push(kMethodCalls).Bin(BIN_LT_INT).Sys(SYS_JMP_FALSE, ScrIp(0, call + 12));
        code.Sys(SYS_ENTER_SCOPE_SAVE_FRAME)
            .Push(1)
            .Sys(SYS_CALL_VIRTUAL, 2)
            .Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME);
        code.Slt(SLT_ADDR_LOCAL, 3).Push(1).Ass(ASS_ADD_INT).Sys(SYS_JMP, ScrIp(0, call)).Stop();

        m_appends = code.Here();
        code.Push(0).Push(0);
        const int append = code.Here();
        code.Slt(SLT_LOCAL_INT, 1).Push(kAppends).Bin(BIN_LT_INT).Sys(SYS_JMP_FALSE, ScrIp(0, append + 11));
        code.Slt(SLT_ADDR_LOCAL, 0).Sys(SYS_PUSH_STRING, x).Ass(ASS_ADD_STR);
        code.Slt(SLT_ADDR_LOCAL, 1).Push(1).Ass(ASS_ADD_INT).Sys(SYS_JMP, ScrIp(0, append)).Stop();

        const int fib = code.Here();
        code.Sys(SYS_ENTER_SCOPE)
            .Slt(SLT_LOCAL_INT, 0)
            .Push(2)
            .Bin(BIN_LT_INT)
            .Sys(SYS_JMP_FALSE, ScrIp(0, fib + 7));
        code.Slt(SLT_LOCAL_INT, 0).Sys(SYS_MOVE_RESULTS);
        for (uint32_t step : {1u, 2u})
            code.Sys(SYS_ENTER_SCOPE_SAVE_FRAME)
                .Slt(SLT_LOCAL_INT, 0)
                .Push(step)
                .Mat(MAT_SUB_INT)
                .Sys(SYS_CALL_VIRTUAL, 1)
                .Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME);
        code.Mat(MAT_ADD_INT).Sys(SYS_MOVE_RESULTS);

        const int add = code.Here();
        code.Slt(SLT_ADDR_MEMBER, 2).Slt(SLT_LOCAL_INT, 0).Ass(ASS_ADD_INT).Sys(SYS_RETURN);

        m_vm->AddFile("bench.scr", code.Code().data(), static_cast<int>(code.Code().size()));
        cScrClass* counter = cScrClass::Create("cCounter", "none", 3, CORE_FUNCTION_COUNT);
        counter->fncEntryTable[1] = tScrEntry{static_cast<int>(ScrIp(0, fib)), 1, 0};
        counter->fncEntryTable[2] = tScrEntry{static_cast<int>(ScrIp(0, add)), 1, 0};
        m_vm->AddClass(counter);
    }
    ~cScriptPrograms() { ScripterShutdown(); }

    // Runs a program on the machine's own context; the word it leaves at `result`.
    uint32_t Run(int start, int result)
    {
        cVMStack* data = m_vm->GetMachineState()->m_data;
        data->SetTop(-1);
        m_vm->ExecuteFrom(ScrIp(0, start));
        const uint32_t word = *data->GetBase(result);
        if (start == m_appends) cScrStrings::Release(*data->GetBase(0));
        return word;
    }

    int m_loop = 0, m_fib = 0, m_methods = 0, m_appends = 0;

private:
    cVMachine* m_vm;
};

cScriptPrograms& Programs()
{
    static cScriptPrograms programs;
    return programs;
}

const char* const kLuaLoop = "local i = 0 while i < 10000000 do i = i + 1 end return i";
const char* const kLuaFib =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
    "return fib(27)";
const char* const kLuaMethods =
    "local counter = { v = 0 } function counter:add(d) self.v = self.v + d end "
    "local i = 0 while i < 1000000 do counter:add(1) i = i + 1 end return counter.v";
const char* const kLuaAppends =
    "local s = '' local i = 0 while i < 10000 do s = s .. 'x' i = i + 1 end return #s";

// Compiles the chunk once, then runs it per iteration.
void RunLua(benchmark::State& state, const char* source)
{
    lua_State* lua = luaL_newstate();
    luaL_loadstring(lua, source);
    const int chunk = luaL_ref(lua, LUA_REGISTRYINDEX);
    for (auto _ : state)
    {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, chunk);
        lua_pcall(lua, 0, 1, 0);
        benchmark::DoNotOptimize(lua_tointeger(lua, -1));
        lua_pop(lua, 1);
    }
    lua_close(lua);
}

void RunScript(benchmark::State& state, int start, int result)
{
    cScriptPrograms& programs = Programs();
    for (auto _ : state)
        benchmark::DoNotOptimize(programs.Run(start, result));
}

void ScriptLoop(benchmark::State& state)
{
    RunScript(state, Programs().m_loop, 0);
}
void LuaLoop(benchmark::State& state)
{
    RunLua(state, kLuaLoop);
}
void ScriptFib(benchmark::State& state)
{
    RunScript(state, Programs().m_fib, 2);
}
void LuaFib(benchmark::State& state)
{
    RunLua(state, kLuaFib);
}
void ScriptMethods(benchmark::State& state)
{
    RunScript(state, Programs().m_methods, 2);
}
void LuaMethods(benchmark::State& state)
{
    RunLua(state, kLuaMethods);
}
void ScriptAppends(benchmark::State& state)
{
    RunScript(state, Programs().m_appends, 1);
}
void LuaAppends(benchmark::State& state)
{
    RunLua(state, kLuaAppends);
}

BENCHMARK(ScriptLoop)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaLoop)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptFib)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaFib)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptMethods)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaMethods)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptAppends)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaAppends)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(argc, argv,
                                {{"ScriptLoop", "LuaLoop", "integer loop of 10^7 steps"},
                                 {"ScriptFib", "LuaFib", "recursive fib(27)"},
                                 {"ScriptMethods", "LuaMethods", "10^6 method calls"},
                                 {"ScriptAppends", "LuaAppends", "10^4 string appends"}});
}
