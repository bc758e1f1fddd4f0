// The prototype store: sounds loaded by name through their script functions, and released.
#include "quorblet/lua_engine.h"
#include "quorblet/sound_driver.h"

#include "sound/sound_engine.h"
#include "sound/sound_log.h"

#include <strings.h>

namespace
{
// Loads sounds by running the global Lua function that bears the sound's name, and counts the
// references to each prototype. Script functions reach the new prototype through DefiningProto
// while that call runs; afterwards the driver is asked for the wave lengths, and one failed wave
// gives up the whole load. The index handed out is a slot of m_sound, which ReleaseSound empties
// for a later load once the last reference is gone.
const char* const kLuaResults[] = {"LUA_ERRRUN", "LUA_ERRFILE", "LUA_ERRSYNTAX", "LUA_ERRMEM", "LUA_ERRERR"};

// Results 1 to 5 map to entries 0 to 4, so 3 gives LUA_ERRSYNTAX; other values fall back to
// LUA_ERRRUN.
const char* LuaResultName(int result)
{
    return result >= 1 && result <= 5 ? kLuaResults[result - 1] : "LUA_ERRRUN";
}
} // namespace

// The match ignores case, so "Door" and "door" share one prototype although Lua's globals are
// case-sensitive.
int cSoundEngine::FindProto(const char* name) const
{
    for (size_t i = 0; i < m_sound.size(); ++i)
        if (m_sound[i] && strcasecmp(m_sound[i]->m_name.c_str(), name) == 0) return static_cast<int>(i);
    return -1;
}

cSoundProto* cSoundEngine::GetPrototype(int index) const
{
    return index >= 0 && index < static_cast<int>(m_sound.size()) ? m_sound[index] : nullptr;
}

cSoundProto* cSoundEngine::DefiningProto() const
{
    return GetPrototype(m_nDefining);
}

void cSoundEngine::PushContext(int context)
{
    if (static_cast<int>(m_context.size()) < kSoundContextDepth) m_context.push_back(context);
}

int cSoundEngine::PopContext()
{
    if (m_context.empty()) return -1;
    const int top = m_context.back();
    m_context.pop_back();
    return top;
}

int cSoundEngine::LoadSound(const char* name)
{
    if (!name || !*name)
    {
        SND_FAIL("!ISSTREMPTY(szName)", "Invalid sound name");
        return -1;
    }
    const int known = FindProto(name);
    if (known != -1)
    {
        ++m_sound[known]->m_nRefs;
        return known;
    }
    int index = 0;
    while (index < static_cast<int>(m_sound.size()) && m_sound[index])
        ++index;
    // The table is not grown here: when no slot is free the load fails, as it does without a Lua
    // state.
    if (index == static_cast<int>(m_sound.size()) || !m_pLua) return -1;
    cSoundProto* proto = new cSoundProto(name, index, m_pClock->Time());
    m_sound[index] = proto;
    // Must be set before the call, since DefiningProto reads it; it goes back to -1 once the
    // function has returned or proved to be nil.
    m_nDefining = index;

    lua_getglobal(m_pLua, name);
    if (lua_isnil(m_pLua, -1))
    {
        lua_pop(m_pLua, 1);
        cDebugSystem::SendToLog(0, "********Sound: Cannot execute function '%s' (a nil value)*******\n",
                                name);
        delete proto;
        m_sound[index] = nullptr;
        m_nDefining = -1;
        return -1;
    }
    // Drops contexts left behind by a script that failed, so each definition starts from a single
    // CONTEXT_NONE.
    m_context.assign(1, CONTEXT_NONE);
    const int result = lua_call(m_pLua, 0, 0);
    m_nDefining = -1;
    if (lua_gettop(m_pLua) != 0)
    {
        cDebugSystem::SendToLog(0, "Sound: the stack should be empty... after executing '%s'\n", name);
        lua_settop(m_pLua, 0);
    }
    if (result != 0)
    {
        cDebugSystem::SendToLog(kSoundChannel, "ERROR in function '%s': %s\n\n", name, LuaResultName(result));
        delete proto;
        m_sound[index] = nullptr;
        return -1;
    }
    PopContext();
    proto->CountSamples();
    for (auto& sample : proto->m_samples)
    {
        if (!sample || sample->Is(SAMPLE_STREAMING)) continue;
        // Without a driver the length is 0, which counts as a failed load below.
        sample->waveLength =
            m_pDriver ? m_pDriver->GetWaveLength(sample->wave.c_str(), sample->Is(SAMPLE_3D)) : 0.0f;
        if (sample->waveLength == 0.0f)
        {
            cDebugSystem::SendToLog(kSoundChannel, "Wave '%s' could not be loaded - from sound '%s'\n",
                                    sample->wave.c_str(), name);
            // Goes through ReleaseSound and not a bare delete, because the driver may already have
            // loaded waves for earlier samples.
            ReleaseSound(index);
            return -1;
        }
    }
    return index;
}

bool cSoundEngine::CheckProtoIndex(int protoIndex, const char* rangeMessage, const char* emptyMessage) const
{
    if (protoIndex < 0 || protoIndex >= static_cast<int>(m_sound.size()))
    {
        SND_FAIL("protoIndex>=0 && protoIndex < m_sound.GetSize()", rangeMessage);
        return false;
    }
    if (!m_sound[protoIndex])
    {
        SND_FAIL("m_sound[protoIndex] != NULL", emptyMessage);
        return false;
    }
    return true;
}

void cSoundEngine::ReleaseSound(int protoIndex)
{
    if (!CheckProtoIndex(protoIndex, "Invalid sound index for release", "sound already released ?")) return;
    cSoundProto* proto = m_sound[protoIndex];
    // With 2 references this leaves 1 and keeps the prototype; at 0 the waves are released first,
    // while the prototype still exists.
    if (--proto->m_nRefs > 0) return;
    proto->ReleaseWaves(m_pDriver.get());
    delete proto;
    m_sound[protoIndex] = nullptr;
}

int cSoundEngine::ProtoGetPriority(int protoIndex) const
{
    const cSoundProto* proto = GetPrototype(protoIndex);
    return proto ? proto->m_nPriority : 0;
}
