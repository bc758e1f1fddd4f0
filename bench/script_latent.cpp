// Latent waits in a loop against Lua 5.1 coroutines: a crowd of walkers whose Update never returns
// but pauses every frame inside its loop, run over many frames. The script side is a class
// compiled from source against the engine's export table and ticked by the class manager's frame
// pass; the Lua side is the same routine as a coroutine per walker, resumed once a frame from C++
// as an engine's frame loop would. Both sides' walkers must agree before anything is timed.
#include "quorblet/class_manager.h"
#include "quorblet/cmd_line.h"
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/script_class.h"
#include "quorblet/script_compiler.h"
#include "quorblet/script_vm.h"
#include "ratio_reporter.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// The Lua side and the script side both read this count, so their digests stay comparable when it
// changes. The ratio label in main spells out 100 walkers as text and has to be edited along with
// it.
constexpr int kWalkers = 100;
// One benchmark iteration steps 100 walkers through 100 frames, which is 10,000 waits and wake-ups
// on each side.
constexpr int kFramesPerRun = 100;
// Handed to the class manager as the frame's length. Update takes it as dt but never reads it, so
// it has no part in the digest.
constexpr float kFrameTime = 1.0f / 60.0f;

// Each pass counts the frame before it pauses, so a walker that has run 200 passes shows frames ==
// 200. x grows by 3 and is reset on the 34th pass, when it reaches 102, so a turn takes 34 frames.
// Any change to this arithmetic must be made in kLua as well, or main refuses to start the
// benchmarks.
constexpr char kScript[] =
    "class Walker extends cBaseClass { int x; int frames; int turns;\n"
    "  void Update(float dt) {\n"
    "    while (true) {\n"
    "      frames++;\n"
    "      x = x + 3;\n"
    "      if (x > 100) { x = 0; turns++; }\n"
    "      Pause(0.0);\n"
    "    } } }\n";

// The chunk is run once and returns the routine; all coroutines share that one function and differ
// only in the self table they are given. The yield passes no values in either direction.
constexpr char kLua[] = "return function(self)\n"
                        "  while true do\n"
                        "    self.frames = self.frames + 1\n"
                        "    self.x = self.x + 3\n"
                        "    if self.x > 100 then self.x = 0 self.turns = self.turns + 1 end\n"
                        "    coroutine.yield()\n"
                        "  end end";

// What both sides' walkers add up to: checked equal before timing.
uint64_t Digest(uint64_t frames, uint64_t x, uint64_t turns)
{
    // The operands are 64 bits wide, so the products do not wrap at 32. For 100 walkers after 200
    // passes the sums are frames 20000, x 9000 (each at 90) and turns 500 (5 each), which gives
    // 20000969500.
    return frames * 1000003u + x * 101u + turns;
}

// The script world: the engine's export table written into a private game folder, the walker class
// compiled from source and loaded, and the walkers created.
class cScriptWalkers
{
public:
    // The order matters: the folder comes first, then the file manager and command line globals,
    // then the script system, then the exported table that the compiler reads, and last the
    // instances, whose class exists only once the compiled stream is loaded. A failed step aborts
    // the process, so no half-built object is left.
    cScriptWalkers()
    {
        std::filesystem::create_directories(m_home.File("Scripts"));
        fileManager = new cFileManager;
        fileManager->AddHomeDirectory(m_home.Path().c_str(), 0);
        command_line = new cCmdLine;
        command_line->ReadFromString("game.exe -exp");
        ScripterRestart();
        if (g_pClassManager->ExportClasses("Scripts\\scripter.exp") != 1) Fail("export table");
        m_vm = static_cast<cVMachine*>(g_pClassManager->GetVM());
        // The export call names the file with a backslash and in lower case, while this reads it
        // back with a forward slash and in upper case. Both spellings have to lead to the same
        // file.
        const std::string tablePath = m_home.File("Scripts/SCRIPTER.EXP");
        // The reader answers for the export table alone and refuses other names. The writer drops
        // its bytes and reports success, since the result is taken from Output() instead.
        cScrCompiler compiler(tScrFileAccess{[&tablePath](const std::string& name, std::string* bytes)
                                             {
                                                 if (name != "scripter.exp") return false;
                                                 std::ifstream file(tablePath, std::ios::binary);
                                                 bytes->assign(std::istreambuf_iterator<char>(file), {});
                                                 // The iterators read the stream's buffer directly
                                                 // and leave its state flags alone, so a file that
                                                 // opened is still good here. One that did not open
                                                 // has its fail bit set and gives false.
                                                 return file.good() || file.eof();
                                             },
                                             [](const std::string&, const std::vector<uint8_t>&)
                                             { return true; }});
        if (!compiler.ImportExportTable("scripter.exp") || !compiler.CompileBuffer("walkers", kScript))
        {
            for (const std::string& line : compiler.Diagnostics())
                std::fprintf(stderr, "%s\n", line.c_str());
            Fail("compile");
        }
        // A reference into the compiler, a local of this constructor, so the load has to happen
        // before the constructor ends.
        const std::vector<uint8_t>& stream = compiler.Output();
        if (!m_vm->LoadProjectBytes(stream.data(), stream.size(), cVMachine::kLoadFlags, "walkers"))
            Fail("load");
        for (int i = 0; i < kWalkers; ++i)
        {
            const int index = g_pClassManager->CreateInstance("Walker", nullptr, 1, nullptr);
            if (index < 0) Fail("create");
            m_walkers.push_back(index);
        }
    }
    // The script system goes down first, while the command line and file manager still exist, and
    // these follow in reverse order of creation. m_home is destroyed after this body, so the
    // folder outlives them all.
    ~cScriptWalkers()
    {
        ScripterShutdown();
        delete command_line;
        command_line = nullptr;
        delete fileManager;
        fileManager = nullptr;
    }
    cScriptWalkers(const cScriptWalkers&) = delete;
    cScriptWalkers& operator=(const cScriptWalkers&) = delete;

    void Frames(int count)
    {
        for (int f = 0; f < count; ++f)
            g_pClassManager->UpdateAll(kFrameTime);
    }
    uint64_t Digest() const
    {
        uint64_t frames = 0, x = 0, turns = 0;
        for (const int index : m_walkers)
        {
            frames += Variable(index, "frames");
            x += Variable(index, "x");
            turns += Variable(index, "turns");
        }
        // The leading :: is needed: inside the class the plain name would find this member
        // function, which takes no arguments.
        return ::Digest(frames, x, turns);
    }

private:
    static void Fail(const char* what)
    {
        std::fprintf(stderr, "script walkers: %s failed\n", what);
        std::abort();
    }
    // Finds the member by comparing names as text, then turns its byte offset into an index of
    // 32-bit words, so offset 8 reads word 2. The raw word is returned, which suits the int
    // members summed here. An unknown name aborts in Fail; the return after it only satisfies the
    // compiler.
    static uint32_t Variable(int index, const char* name)
    {
        const cObjRecord* record = g_pClassManager->GetObjectA(index);
        const cScrClass* scrClass = record->m_scrClass;
        for (int i = 0; i < scrClass->variables->Count(); ++i)
            if (std::string((*scrClass->variables)[i]->name) == name)
                return *record->ObjectWord((*scrClass->variables)[i]->offset / 4);
        Fail(name);
        return 0;
    }

    test::TempDir m_home;
    // Borrowed from the class manager after ScripterRestart and not deleted here.
    cVMachine* m_vm;
    std::vector<int> m_walkers;
};

// The same walkers in Lua: a table and a coroutine each, resumed once a frame.
class cLuaWalkers
{
public:
    cLuaWalkers() : m_lua(luaL_newstate())
    {
        luaL_openlibs(m_lua);
        // Loading leaves the chunk on the stack and the call replaces it with the function it
        // returns. If either step fails, the error message is on top instead, where Fail picks it
        // up.
        if (luaL_loadstring(m_lua, kLua) != 0 || lua_pcall(m_lua, 0, 1, 0) != 0) Fail();
        const int routine = lua_gettop(m_lua);
        for (int i = 0; i < kWalkers; ++i)
        {
            lua_State* thread = lua_newthread(m_lua);
            // luaL_ref pops the thread and anchors it in the registry. Without that the collector
            // could free it, as a pointer held in C++ does not count as a use.
            m_threads.push_back({thread, luaL_ref(m_lua, LUA_REGISTRYINDEX)});
            lua_createtable(m_lua, 0, 3);
            for (const char* field : {"x", "frames", "turns"})
            {
                lua_pushinteger(m_lua, 0);
                lua_setfield(m_lua, -2, field);
            }
            // One copy of the table goes into the registry for Digest to read later; the other
            // stays on the stack for the coroutine.
            lua_pushvalue(m_lua, -1);
            m_selves.push_back(luaL_ref(m_lua, LUA_REGISTRYINDEX));
            // The routine and its walker wait on the thread for the first resume.
            lua_pushvalue(m_lua, routine);
            // The stack holds self, routine and the first resume needs the function below its
            // argument, so the two are swapped before both move to the thread.
            lua_insert(m_lua, -2);
            lua_xmove(m_lua, thread, 2);
        }
        lua_settop(m_lua, 0);
    }
    // Closing the state frees the coroutines and tables too, so the registry references need no
    // release of their own.
    ~cLuaWalkers() { lua_close(m_lua); }
    cLuaWalkers(const cLuaWalkers&) = delete;
    cLuaWalkers& operator=(const cLuaWalkers&) = delete;

    void Frames(int count)
    {
        for (int f = 0; f < count; ++f)
            for (tThread& walker : m_threads)
            {
                // The first resume passes one argument, the walker's table; later ones pass none,
                // because the routine ignores what yield returns. A walker loops forever, so
                // anything but LUA_YIELD means an error or an unexpected end.
                if (lua_resume(walker.thread, walker.started ? 0 : 1) != LUA_YIELD) Fail();
                walker.started = true;
            }
    }
    uint64_t Digest()
    {
        uint64_t frames = 0, x = 0, turns = 0;
        for (const int self : m_selves)
        {
            lua_rawgeti(m_lua, LUA_REGISTRYINDEX, self);
            lua_getfield(m_lua, -1, "frames");
            lua_getfield(m_lua, -2, "x");
            lua_getfield(m_lua, -3, "turns");
            // With the table at -4, the three fields pushed above it sit at -3, -2 and -1. The pop
            // of 4 removes the table as well, leaving the stack level for the next walker.
            frames += static_cast<uint64_t>(lua_tointeger(m_lua, -3));
            x += static_cast<uint64_t>(lua_tointeger(m_lua, -2));
            turns += static_cast<uint64_t>(lua_tointeger(m_lua, -1));
            lua_pop(m_lua, 4);
        }
        return ::Digest(frames, x, turns);
    }

private:
    [[noreturn]] void Fail()
    {
        std::fprintf(stderr, "lua walkers: %s\n", lua_tostring(m_lua, -1));
        std::abort();
    }
    struct tThread
    {
        lua_State* thread;
        int reference; // keeps the thread alive
        // False until the first resume, which alone has to hand over the walker's table.
        bool started = false;
    };

    lua_State* m_lua;
    std::vector<tThread> m_threads;
    std::vector<int> m_selves;
};

// Google Benchmark calls these functions with nothing but the state, so the walkers are reached
// through globals. main sets both before the run and deletes them after it.
cScriptWalkers* g_script = nullptr;
cLuaWalkers* g_lua = nullptr;

// The walkers are not reset between iterations or repetitions; each run continues from the pause
// where the last one stopped, so creating them is never part of the timing.
void ScriptLatentLoop(benchmark::State& state)
{
    for (auto _ : state)
        g_script->Frames(kFramesPerRun);
}
void LuaLatentLoop(benchmark::State& state)
{
    for (auto _ : state)
        g_lua->Frames(kFramesPerRun);
}
// The function names registered here are the ones main gives to RunWithRatios as a pair, so a
// rename has to be made in both places.
BENCHMARK(ScriptLatentLoop)->Apply(bench::Repeated)->Repetitions(9)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaLatentLoop)->Apply(bench::Repeated)->Repetitions(9)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    cDebugSystem::OpenDebugChannels();
    g_script = new cScriptWalkers;
    g_lua = new cLuaWalkers;
    // Frames enough for every walker to have turned several times, on both sides.
    g_script->Frames(200);
    g_lua->Frames(200);
    // Both sides have advanced by the same number of frames at this point, which the comparison
    // depends on.
    if (g_script->Digest() != g_lua->Digest())
    {
        std::fprintf(stderr, "latent walkers disagree: script %llu, Lua %llu\n",
                     static_cast<unsigned long long>(g_script->Digest()),
                     static_cast<unsigned long long>(g_lua->Digest()));
        return 1;
    }
    const int result = bench::RunWithRatios(
        argc, argv, {{"ScriptLatentLoop", "LuaLatentLoop", "latent_loop: 100 walkers pausing each frame"}});
    delete g_lua;
    delete g_script;
    return result;
}
