// Script programs run side by side with the same programs in Lua 5.1. Each program is a global
// script function `int name(int n)` compiled from source by the engine's compiler, and a Lua chunk
// that returns the same function; both are called with the same n, and their results (compared as
// 32-bit words: script ints wrap, Lua numbers are doubles) must agree before anything is timed.
#pragma once

#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/script_compiler.h"
#include "quorblet/script_vm.h"
#include "ratio_reporter.h"
#include "script_export_table.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench
{
struct tScriptLuaProgram
{
    const char* name;   // the script's global function and the benchmarks' suffix
    const char* script; // script source defining `int name(int n)` (and its classes)
    const char* lua;    // a chunk returning function(n)
    int argument;
};

// The script system with every program of a suite compiled from source as one project and loaded.
class cScriptPrograms
{
public:
    explicit cScriptPrograms(const std::vector<tScriptLuaProgram>& programs)
    {
        ScripterRestart();
        m_vm = static_cast<cVMachine*>(g_pClassManager->GetVM());
        std::string source;
        for (const tScriptLuaProgram& program : programs)
            source += std::string(program.script) + "\n";
        const std::string table = MinimalExportTable();
        cScrCompiler compiler(tScrFileAccess{[&table](const std::string& name, std::string* bytes)
                                             {
                                                 if (name != "scripter.exp") return false;
                                                 *bytes = table;
                                                 return true;
                                             },
                                             [](const std::string&, const std::vector<uint8_t>&)
                                             { return true; }});
        if (!compiler.ImportExportTable("scripter.exp") || !compiler.CompileBuffer("programs", source))
        {
            for (const std::string& line : compiler.Diagnostics())
                std::fprintf(stderr, "%s\n", line.c_str());
            std::abort();
        }
        const std::vector<uint8_t>& stream = compiler.Output();
        if (!m_vm->LoadProjectBytes(stream.data(), stream.size(), cVMachine::kLoadFlags, "programs"))
            std::abort();
    }
    ~cScriptPrograms() { ScripterShutdown(); }
    cScriptPrograms(const cScriptPrograms&) = delete;
    cScriptPrograms& operator=(const cScriptPrograms&) = delete;

    uint32_t Run(const char* function, int argument)
    {
        const uint32_t word = static_cast<uint32_t>(argument);
        if (m_vm->Execute(function, &word, 1) != 1) return 0xDEADBEEF;
        return m_vm->GetReturnValue()[0];
    }

private:
    cVMachine* m_vm;
};

// One Lua state per program, its function kept in the registry.
class cLuaProgram
{
public:
    explicit cLuaProgram(const char* chunk) : m_lua(luaL_newstate())
    {
        luaL_openlibs(m_lua);
        if (luaL_loadstring(m_lua, chunk) != 0 || lua_pcall(m_lua, 0, 1, 0) != 0)
        {
            std::fprintf(stderr, "lua: %s\n", lua_tostring(m_lua, -1));
            std::abort();
        }
        m_function = luaL_ref(m_lua, LUA_REGISTRYINDEX);
    }
    ~cLuaProgram() { lua_close(m_lua); }
    cLuaProgram(const cLuaProgram&) = delete;
    cLuaProgram& operator=(const cLuaProgram&) = delete;

    uint32_t Run(int argument)
    {
        lua_rawgeti(m_lua, LUA_REGISTRYINDEX, m_function);
        lua_pushinteger(m_lua, argument);
        if (lua_pcall(m_lua, 1, 1, 0) != 0)
        {
            std::fprintf(stderr, "lua: %s\n", lua_tostring(m_lua, -1));
            std::abort();
        }
        const double result = lua_tonumber(m_lua, -1);
        lua_pop(m_lua, 1);
        return static_cast<uint32_t>(static_cast<int64_t>(result));
    }

private:
    lua_State* m_lua;
    int m_function;
};

// Registers Script/<name> and Lua/<name> for every program, checks that both sides agree and runs
// them interleaved (best of nine), printing each program's ratio.
inline int RunScriptLuaSuite(int argc, char** argv, const std::vector<tScriptLuaProgram>& programs)
{
    cDebugSystem::OpenDebugChannels();
    static cScriptPrograms* scripts = nullptr;
    scripts = new cScriptPrograms(programs);
    std::vector<cLuaProgram*> luas;
    std::vector<tRatioPair> pairs;
    for (const tScriptLuaProgram& program : programs)
    {
        cLuaProgram* lua = new cLuaProgram(program.lua);
        luas.push_back(lua);
        const uint32_t expected = lua->Run(program.argument);
        const uint32_t got = scripts->Run(program.name, program.argument);
        if (got != expected)
        {
            std::fprintf(stderr, "%s: script %d, Lua %d\n", program.name, static_cast<int>(got),
                         static_cast<int>(expected));
            std::abort();
        }
        const std::string script = std::string("Script/") + program.name;
        const std::string reference = std::string("Lua/") + program.name;
        benchmark::RegisterBenchmark(script.c_str(),
                                     [program](benchmark::State& state)
                                     {
                                         for (auto _ : state)
                                             benchmark::DoNotOptimize(
                                                 scripts->Run(program.name, program.argument));
                                     })
            ->Apply(Repeated)
            ->Repetitions(9)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(reference.c_str(),
                                     [lua, program](benchmark::State& state)
                                     {
                                         for (auto _ : state)
                                             benchmark::DoNotOptimize(lua->Run(program.argument));
                                     })
            ->Apply(Repeated)
            ->Repetitions(9)
            ->Unit(benchmark::kMillisecond);
        pairs.push_back({script, reference, program.name});
    }
    const int result = RunWithRatios(argc, argv, std::move(pairs));
    for (cLuaProgram* lua : luas)
        delete lua;
    delete scripts;
    return result;
}
} // namespace bench
