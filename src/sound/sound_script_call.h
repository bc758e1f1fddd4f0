// What every sound script function does first: find the engine, check the definition context
// and read its arguments, raising the scripts' Lua errors on a wrong call. Errors do not return
// (they unwind through the interpreter), so callers hold nothing that needs a destructor.
#pragma once

#include "sound/sound_engine.h"

struct lua_State;

// Definition contexts a function accepts, as bits of eSoundContext.
enum : unsigned
{
    IN_NONE = 1u << CONTEXT_NONE,
    IN_SOUND = 1u << CONTEXT_SOUND,
    IN_SAMPLE = 1u << CONTEXT_SAMPLE,
    IN_STEPS = (1u << CONTEXT_PLAY) | (1u << CONTEXT_STOP) | (1u << CONTEXT_LOOP),
    IN_ANY = 0xFFFFFFFFu,
};

struct tSoundScriptCall
{
    lua_State* L;
    const char* name;
    cSoundEngine* engine;
    cSoundProto* proto; // the prototype being defined; never null for a proto function
    int argc;           // arguments, the engine's upvalue not counted

    [[noreturn]] void Fail() const;
    [[noreturn]] void Fail(const char* message) const;
    void Require(bool condition) const
    {
        if (!condition) Fail();
    }
    bool Has(int argument) const { return argument <= argc; }
    float Number(int argument) const;
    const char* String(int argument) const;
    tSoundSample& Sample() const;
    // The step being added to the procedure being defined.
    tSoundStep& NewStep(int kind) const;
};

// A call of a function that defines part of a prototype, in one of the given contexts.
tSoundScriptCall EnterProto(lua_State* L, const char* name, unsigned contexts);
// A call of a function that needs no prototype.
tSoundScriptCall EnterAny(lua_State* L, const char* name);
