// Opening and closing the engine's Lua states, and the registry that lists the open ones by name.
#include "lua/lua51.h"

#include "quorblet/debug_system.h"
#include "quorblet/list.h"
#include "quorblet/lua_engine.h"

#include <cstring>

namespace
{
constexpr int kRegistryChannel = LOG_CHANNEL_GENERAL;
constexpr int kRegistryCapacity = 16;
constexpr int kRegistryGrowStep = 16;
constexpr char kUnnamedState[] = "unknown";

// Exists while at least one state is open.
cList<tLuaStateRecord>* g_openStates = nullptr;

// Every block of every state comes from the tracked heap.
void* TrackedAlloc(void*, void* block, size_t, size_t newSize)
{
    if (newSize == 0)
    {
        if (block) cDebugSystem::SafeFree(block);
        return nullptr;
    }
    if (newSize > static_cast<size_t>(INT_MAX))
        return nullptr; // the interpreter reports this as a memory error
    return cDebugSystem::SafeRealloc(static_cast<int>(newSize), block);
}

// An error outside every protected call: nothing in the script can recover from it.
int Panic(lua_State* L)
{
    const char* message = lua51::lua_tolstring(L, -1, nullptr);
    QB_FATAL(LOG_CHANNEL_SCRIPT, "Lua error outside a protected call: %s\n",
             message ? message : "(no message)");
    return 0; // the interpreter ends the process when the fatal path returns
}

int BytesInUse(lua_State* L)
{
    return lua51::lua_gc(L, lua51::kGcCount, 0) * 1024 + lua51::lua_gc(L, lua51::kGcCountBytes, 0);
}

void Register(lua_State* L, const char* name)
{
    if (!g_openStates) g_openStates = new cList<tLuaStateRecord>(kRegistryCapacity, kRegistryGrowStep);
    tLuaStateRecord record{};
    record.state = L;
    std::snprintf(record.name, sizeof record.name, "%s", name && *name ? name : kUnnamedState);
    g_openStates->Add(record);
}

// Removes the state's record (the last record takes its place) and gives back its name, or ""
// when the state was never registered.
void Unregister(lua_State* L, char (&name)[sizeof tLuaStateRecord::name])
{
    name[0] = '\0';
    if (!g_openStates) return;
    for (int i = 0; i < g_openStates->Count(); ++i)
    {
        if ((*g_openStates)[i].state != L) continue;
        std::memcpy(name, (*g_openStates)[i].name, sizeof name);
        g_openStates->RemoveFast(i);
        break;
    }
    if (g_openStates->Count() == 0)
    {
        delete g_openStates;
        g_openStates = nullptr;
    }
}
} // namespace

lua_State* lua_open(int stackSize, const char* name)
{
    lua_State* L = lua51::lua_newstate(TrackedAlloc, nullptr);
    if (!L) return nullptr;
    lua51::lua_atpanic(L, Panic);
    // The stack still grows past this on demand; reserving only saves the early regrowths.
    if (stackSize > lua51::kMinStack) lua51::lua_checkstack(L, stackSize);
    // The collector's default pacing runs a cycle each time the memory in use has doubled.
    Register(L, name);
    return L;
}

void lua_close(lua_State* L)
{
    if (!L) return;
    char name[sizeof tLuaStateRecord::name];
    Unregister(L, name);
    cDebugSystem::SendToLog(kRegistryChannel, "*** LUA '%s' USES FOR GC : %dk (nblocks = %d)\n", name,
                            lua_getgccount(L), BytesInUse(L));
    lua51::lua_close(L);
}

void lua_dumpstates()
{
    int totalBytes = 0;
    int totalKilobytes = 0;
    for (int i = 0; g_openStates && i < g_openStates->Count(); ++i)
    {
        const tLuaStateRecord& record = (*g_openStates)[i];
        const int bytes = BytesInUse(record.state);
        const int kilobytes = lua_getgccount(record.state);
        cDebugSystem::SendToLog(kRegistryChannel, "LuaState[%d] '%s' uses %d blocks (GC = %dk)\n", i,
                                record.name, bytes, kilobytes);
        totalBytes += bytes;
        totalKilobytes += kilobytes;
    }
    cDebugSystem::SendToLog(kRegistryChannel, "*** LUA uses %d bytes (GC = %dk)\n", totalBytes,
                            totalKilobytes);
}

void lua_gc_allstates()
{
    for (int i = 0; g_openStates && i < g_openStates->Count(); ++i)
        lua_setgcthreshold((*g_openStates)[i].state, 0);
}

int lua_getgccount(lua_State* L)
{
    return lua51::lua_gc(L, lua51::kGcCount, 0);
}

void lua_setgcthreshold(lua_State* L, int kilobytes)
{
    if (kilobytes <= lua_getgccount(L)) lua51::lua_gc(L, lua51::kGcCollect, 0);
}
