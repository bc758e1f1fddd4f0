// The "SoundManager" Lua state and the loading of sound script files.
#include "quorblet/file.h"
#include "quorblet/file_manager.h"
#include "quorblet/lua_engine.h"

#include "sound/sound_engine.h"
#include "sound/sound_log.h"
#include "sound/sound_script.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace
{
constexpr int kSoundStackSize = 128;

std::string NormalisedScriptName(const char* name)
{
    std::string normal(name);
    for (char& c : normal)
        c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return normal;
}

// The whole rest of a file with a terminating zero; false when it cannot be read to its end.
bool ReadAll(cFile* file, std::vector<char>& text)
{
    if (!file->ReadRest(text)) return false;
    text.push_back('\0');
    return true;
}
} // namespace

// Starting again is allowed: the old state and its list of names go first, so every script can be
// loaded anew into the new state.
int cSoundEngine::InitScriptSystem()
{
    UnloadScripts();
    m_pLua = lua_open(kSoundStackSize, "SoundManager");
    if (!m_pLua) return 0;
    RegisterSoundScriptFunctions(m_pLua, this);
    return 1;
}

void cSoundEngine::UnloadScripts()
{
    if (m_pLua) lua_close(m_pLua);
    m_pLua = nullptr;
    m_scriptNames.clear();
}

int cSoundEngine::RunScript(const char* text, size_t size, const char* name)
{
    // Without a Lua state this fails with 0, as a failed script does. Resetting the stack top
    // afterwards drops whatever the script left there.
    if (!m_pLua) return 0;
    const int top = lua_gettop(m_pLua);
    const int result = lua_dobuffer(m_pLua, text, size, name);
    lua_settop(m_pLua, top);
    return result == 0 ? 1 : 0;
}

int cSoundEngine::LoadScript(const char* name)
{
    m_bScriptsMayLoad = 1;
    if (!name || !*name)
    {
        SND_FAIL("!(ISSTREMPTY(szName))", "Invalid script name");
        return 0;
    }
    const std::string normal = NormalisedScriptName(name);
    m_scriptNames.push_back(normal);
    cFile* file = fileManager ? fileManager->Open(normal.c_str(), FILE_MODE_READ) : nullptr;
    if (!file)
    {
        cDebugSystem::SendToLog(kSoundChannel, "ERROR: file '%s' not found\n", normal.c_str());
        return 0;
    }
    std::vector<char> text;
    const bool read = ReadAll(file, text);
    // Closed before the result is looked at, so the failure path gives the file back too.
    fileManager->Close(file);
    if (!read)
    {
        cDebugSystem::SendToLog(kSoundChannel, "ERROR: file '%s' could not be read\n", normal.c_str());
        return 0;
    }
    // ReadAll added a terminating zero, so size() is at least 1 here, and the zero is not counted
    // as script text.
    return RunScript(text.data(), text.size() - 1, name);
}

// The caller keeps ownership of file, which is not closed here. A name already recorded returns 1
// without reading or running anything.
int cSoundEngine::LoadScript(cFile* file, const char* name, int noNested)
{
    if (!file || !name) return 0;
    m_bScriptsMayLoad = noNested == 0;
    const std::string normal = NormalisedScriptName(name);
    if (std::find(m_scriptNames.begin(), m_scriptNames.end(), normal) != m_scriptNames.end())
    {
        m_bScriptsMayLoad = noNested == 0;
        return 1;
    }
    // Recorded before the script runs, so a nested load of the same name through this overload
    // ends at the check above instead of recursing.
    m_scriptNames.push_back(normal);
    std::vector<char> text;
    const int result = ReadAll(file, text) ? RunScript(text.data(), text.size() - 1, name) : 0;
    m_bScriptsMayLoad = noNested == 0; // a nested load may have changed it
    return result;
}
