// Loaded effects with use counts, and effects created by their script functions.
#include "quorblet/fx_manager.h"

#include "quorblet/debug_system.h"
#include "quorblet/fx_property_tree.h"
#include "quorblet/fx_script_run.h"
#include "quorblet/log_channels.h"
#include "quorblet/lua_engine.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// Keeps the list of loaded effects and runs their scripts in the load, unload, create and tree
// modes. LoadFX executes the effect's file, which has to leave behind a global function of the
// same name, then calls that function in load mode. CreateFX, LoadFX2PT and UnloadFX call the same
// function again through CallFunction, and m_nMode tells the script side which job is meant.
// Results come back through manager members such as m_pCurrentFx and through the shared error
// list, not as script return values.
constexpr char kFXInfoText[] =
    "Check FXInfo command in script.\r\nFX name from FXInfo must be the same as file "
    "name and function name.";

// Sets the manager's call mode for the scope and gives the caller's back after it.
class cModeScope
{
public:
    // The old mode is saved before the new one is written, so nested scopes unwind correctly when
    // a script loads another effect.
    cModeScope(int& mode, int value) : m_mode(mode), m_saved(mode) { m_mode = value; }
    ~cModeScope() { m_mode = m_saved; }
    cModeScope(const cModeScope&) = delete;
    cModeScope& operator=(const cModeScope&) = delete;

private:
    int& m_mode;
    int m_saved;
};

// A name an effect record can hold: not empty, at most 31 characters.
bool FitsRecord(const char* name)
{
    return name && *name && std::strlen(name) < cFXBase::NAME_SIZE;
}

// Names that cannot be records are refused with a text in the last-error list.
bool CheckName(const char* name)
{
    if (!name || !*name) return false;
    if (FitsRecord(name)) return true;
    char text[cFXManager::ERROR_SIZE];
    std::snprintf(text, sizeof(text), "FX name longer than %i characters: '%.40s...'", cFXBase::NAME_SIZE - 1,
                  name);
    cDebugSystem::SendToLog(LOG_CHANNEL_FX, "%s\n", text);
    cFXManager::AddLastError(text);
    return false;
}

// Logs the failure; a failure the script engine did not describe gets a text of its own.
void ReportLoadFailure(const char* name)
{
    cDebugSystem::SendToLog(LOG_CHANNEL_FX, "couldn't load FX: '%s'\n", name);
    if (cFXManager::nLastErrors) return;
    char text[cFXManager::ERROR_SIZE];
    std::snprintf(text, sizeof(text), "couldn't load FX: '%s'", name);
    cFXManager::AddLastError(text);
}
} // namespace

// Runs the global script function with no arguments or results. The stack top is restored on
// success and failure alike, so repeated calls cannot fill the Lua stack.
int cFXManager::CallFunction(const char* name, int mode)
{
    if (!m_pLua) return LUA_ERRRUN;
    cModeScope scope(m_nMode, mode);
    const int top = lua_gettop(m_pLua);
    lua_getglobal(m_pLua, name);
    // A name that is no function fails as a script error would, without a message.
    const int result = lua_isfunction(m_pLua, -1) ? lua_call(m_pLua, 0, 0) : LUA_ERRRUN;
    lua_settop(m_pLua, top);
    return result;
}

bool cFXManager::IsLoading(const char* name) const
{
    for (const std::string& loading : m_loading)
        if (!strcasecmp(loading.c_str(), name)) return true;
    return false;
}

tFXRecord* cFXManager::FindRecord(const char* name)
{
    const int index = GetFXIndex(name);
    return index >= 0 ? m_loaded[static_cast<size_t>(index)].get() : nullptr;
}

int cFXManager::GetFXIndex(const char* name) const
{
    if (!name) return -1;
    for (size_t i = 0; i < m_loaded.size(); ++i)
        if (!strcasecmp(m_loaded[i]->name, name)) return static_cast<int>(i);
    return -1;
}

int cFXManager::GetFXIndex(uint32_t id) const
{
    for (size_t i = 0; i < m_loaded.size(); ++i)
        if (m_loaded[i]->id == id) return static_cast<int>(i);
    return -1;
}

// An id of 0 stands for "not loaded", which works because LoadFX refuses an effect whose id is
// still 0 after its load call.
uint32_t cFXManager::GetFXID(const char* name) const
{
    const int index = GetFXIndex(name);
    return index >= 0 ? m_loaded[static_cast<size_t>(index)]->id : 0;
}

const char* cFXManager::GetFXName(uint32_t id) const
{
    const int index = GetFXIndex(id);
    return index >= 0 ? m_loaded[static_cast<size_t>(index)]->name : nullptr;
}

const tFXRecord* cFXManager::GetLoaded(int index) const
{
    return index >= 0 && index < GetLoadedCount() ? m_loaded[static_cast<size_t>(index)].get() : nullptr;
}

// Takes one use of the effect, to be given back with one UnloadFX. A loaded effect only has its
// count raised; otherwise the file is run, the record is added and the load function is called. A
// failure at any stage leaves no use behind.
int cFXManager::LoadFX(const char* name)
{
    if (!CheckName(name)) return 0;
    if (tFXRecord* record = FindRecord(name))
    {
        ++record->useCount;
        return 1;
    }
    if (GetLoadedCount() >= MAX_LOADED)
    {
        char text[ERROR_SIZE];
        std::snprintf(text, sizeof(text), "Number maxim (%i) of fx loaded!", MAX_LOADED);
        AddLastError(text);
        return 0;
    }
    // An effect file that defines itself would run again and again.
    if (IsLoading(name))
    {
        char text[ERROR_SIZE];
        std::snprintf(text, sizeof(text), "FX '%s' loads itself", name);
        AddLastError(text);
        ReportLoadFailure(name);
        return 0;
    }
    auto record = std::make_unique<tFXRecord>();
    std::snprintf(record->name, sizeof(record->name), "%s", name);
    record->useCount = 1;
    char path[64];
    std::snprintf(path, sizeof(path), "fx\\scripts\\%s.fx", name);
    char failure[FX_FAILURE_TEXT_SIZE] = {};
    // The count of errors is read after the run to judge it, so texts from earlier work must go
    // first.
    ClearLastErrors();
    {
        cModeScope scope(m_nMode, FX_MODE_LOAD);
        // The name is listed only while the file runs. From then on the record itself is in
        // m_loaded, and a nested load finds that instead.
        m_loading.emplace_back(name);
        const int ran = FXExecuteScript(m_pLua, path, failure);
        m_loading.pop_back();
        if (!ran || nLastErrors)
        {
            if (*failure) AddLastError(failure);
            ReportLoadFailure(name);
            return 0;
        }
    }
    // The record must be in the list before the function is called, because its id is expected to
    // be filled in during that call. It is then looked up by name again, since the script has run
    // in between and may have changed the list.
    m_loaded.push_back(std::move(record));
    ClearLastErrors();
    const int result = CallFunction(name, FX_MODE_LOAD);
    const tFXRecord* loaded = FindRecord(name);
    if (nLastErrors || IsLuaError(result, nullptr))
        ReportLoadFailure(name);
    else if (loaded && loaded->id)
        return 1;
    else
    {
        AddLastError(kFXInfoText);
        ReportLoadFailure(name);
    }
    // Gives back the use taken above; when it was the last one, the function also runs in unload
    // mode and the record is removed.
    UnloadFX(name);
    return 0;
}

// Gives back one use. With a count of 2 it only drops to 1; from 1 it reaches 0, the script is
// called in unload mode and the record is removed.
int cFXManager::UnloadFX(const char* name)
{
    const int index = GetFXIndex(name);
    if (index < 0) return 0;
    tFXRecord& record = *m_loaded[static_cast<size_t>(index)];
    if (record.useCount > 0) --record.useCount;
    if (record.useCount > 0) return 1;
    // The record may not outlive the script call, so its name is copied. Its own spelling is used
    // because Lua globals are case-sensitive while the record search is not.
    char own[cFXBase::NAME_SIZE];
    std::snprintf(own, sizeof(own), "%s", record.name);
    // A failing unload releases what it can; the record goes in any case.
    CallFunction(own, FX_MODE_UNLOAD);
    const int at = GetFXIndex(own);
    if (at < 0) return 1;
    // The last record fills the gap, so an index kept across an unload may name another effect:
    // removing index 0 of three moves the former index 2 there.
    m_loaded[static_cast<size_t>(at)] = std::move(m_loaded.back());
    m_loaded.pop_back();
    return 1;
}

void cFXManager::UnloadAllFX()
{
    // Each round gives back one use of the first record, so an effect with three uses takes three
    // rounds to go.
    while (!m_loaded.empty())
    {
        char name[cFXBase::NAME_SIZE];
        std::snprintf(name, sizeof(name), "%s", m_loaded.front()->name);
        UnloadFX(name);
    }
}

int cFXManager::PrecacheFX(const char* name, cFile* file)
{
    if (!file || !name || !*name || !m_pLua) return 0;
    ClearLastErrors();
    cModeScope scope(m_nMode, FX_MODE_LOAD);
    return FXExecuteScriptFile(file, m_pLua, nullptr);
}

// The script function leaves its new effect in m_pCurrentFx. That pointer is cleared here and
// ownership passes to the caller; after a script error the partly built effect is deleted instead.
cFXBase* cFXManager::CreateFX(const char* name)
{
    if (!CheckName(name) || !m_pLua) return nullptr;
    m_pCurrentMod = nullptr;
    ClearLastErrors();
    const int result = CallFunction(name, FX_MODE_CREATE);
    cFXBase* fx = m_pCurrentFx;
    m_pCurrentFx = nullptr;
    m_pCurrentMod = nullptr;
    if (!IsLuaError(result, nullptr)) return fx;
    delete fx;
    return nullptr;
}

cFXBase* cFXManager::CreateFX(uint32_t id)
{
    const char* name = GetFXName(id);
    return name ? CreateFX(name) : nullptr;
}

int cFXManager::LoadFX2PT(const char* name, cPT& tree)
{
    if (!CheckName(name) || !m_pLua) return 0;
    tree.Clear();
    ClearLastErrors();
    // The tree belongs to the caller and is reachable by the script only during this call.
    m_pCurrentTree = &tree;
    const int result = CallFunction(name, FX_MODE_TREE);
    m_pCurrentTree = nullptr;
    return IsLuaError(result, nullptr) ? 0 : 1;
}

void cFXManager::DestroyFX(cFXBase*& fx)
{
    delete fx;
    fx = nullptr;
}
