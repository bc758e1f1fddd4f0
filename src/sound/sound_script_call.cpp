// The checks and argument readers of the sound script functions.
#include "sound/sound_script_call.h"

#include "quorblet/lua_engine.h"

#include <cstdio>

namespace
{
// Gives the script functions their engine, prototype and checked arguments, and turns a wrong call
// into a Lua error. Lua places the closure's upvalue behind the arguments, so the engine is the
// top stack entry and must be read before anything is pushed. EnterAny collects the call,
// EnterProto adds the prototype and context checks, and the readers then work on the result.
cSoundEngine* EngineOf(lua_State* L)
{
    return static_cast<cSoundEngine*>(lua_touserdata(L, lua_gettop(L)));
}
} // namespace

void tSoundScriptCall::Fail() const
{
    Fail("Assertion fail in function '%s'");
}

void tSoundScriptCall::Fail(const char* message) const
{
    char text[160];
    std::snprintf(text, sizeof text, message, name);
    lua_error(L, text);
}

float tSoundScriptCall::Number(int argument) const
{
    // Index argc + 1 would read the engine's upvalue, not a missing argument.
    if (!Has(argument)) Fail();
    if (lua_isnil(L, argument)) Fail("In '%s': nil param");
    if (!lua_isnumber(L, argument)) Fail();
    return static_cast<float>(lua_tonumber(L, argument));
}

const char* tSoundScriptCall::String(int argument) const
{
    if (!Has(argument)) Fail();
    if (lua_isnil(L, argument)) Fail("In '%s': nil param");
    // The type test keeps out numbers, which lua_tostring would convert.
    const char* text = lua_type(L, argument) == LUA_TSTRING ? lua_tostring(L, argument) : nullptr;
    if (!text) Fail();
    return text;
}

tSoundSample& tSoundScriptCall::Sample() const
{
    tSoundSample* sample = proto->m_nDefinedSamples < kSoundMaxSamples
                               ? proto->m_samples[proto->m_nDefinedSamples].get()
                               : nullptr;
    if (!sample) Fail();
    return *sample;
}

tSoundStep& tSoundScriptCall::NewStep(int kind) const
{
    tSoundProcedure* procedure = proto->m_pDefining;
    if (!procedure || procedure->count >= kSoundMaxSteps) Fail();
    tSoundStep& step = procedure->steps[procedure->count++];
    // The slot may still hold a step of an earlier definition, as BeginProcedure resets only the
    // count.
    step = tSoundStep{kind, 0.0f, 0.0f, 0};
    return step;
}

tSoundScriptCall EnterAny(lua_State* L, const char* name)
{
    cSoundEngine* engine = EngineOf(L);
    return {L, name, engine, engine ? engine->DefiningProto() : nullptr, lua_gettop(L) - 1};
}

tSoundScriptCall EnterProto(lua_State* L, const char* name, unsigned contexts)
{
    tSoundScriptCall call = EnterAny(L, name);
    call.Require(call.engine && call.proto);
    const int context = call.engine->Context();
    // The range test keeps the shift defined.
    call.Require(context >= 0 && context < 32 && (contexts & (1u << context)));
    return call;
}
