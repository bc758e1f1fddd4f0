// The force-effect script vocabulary: an unnamed Lua state (stack 128) in which NewForce,
// Component, Timing, Type, Axes, Direction, Envelope, Magnitude and EndComponent build forces of
// timed components, with FORCE_CONSTANT and FORCE_RAMP. No script is loaded or played yet: the
// vocabulary and its records are in place for effect scripts.
#pragma once

#include "quorblet/list.h"

struct lua_State;

enum
{
    FORCE_CONSTANT = 0,
    FORCE_RAMP = 1,
};

// One timed piece of a force; a negative duration lasts for ever.
struct tForceComponent
{
    float duration = 1.0f;
    float start = 0.0f;
    int type = FORCE_CONSTANT;
    int axisA = 0;
    int axisB = 1;
    float direction = 0.0f; // degrees
    float envelope[4] = {100.0f, 100.0f, 0.0f, 1.0f};
    float magnitudeStart = 100.0f;
    float magnitudeEnd = 100.0f;
};

// A force: its components and how long it lasts (-1 for ever).
struct tForce
{
    tForce() : components(0, 16) {}
    cList<tForceComponent> components;
    float duration = 0.0f;
};

// Owns the script state and every force built in it.
class cForceScripts
{
public:
    cForceScripts();
    ~cForceScripts();
    cForceScripts(const cForceScripts&) = delete;
    cForceScripts& operator=(const cForceScripts&) = delete;

    // Opens the state with the vocabulary; false when the state cannot be opened.
    bool Open();
    // Closes the state and deletes every force.
    void Close();
    lua_State* GetState() const { return m_state; }
    int GetForceCount() const { return m_forces.Count(); }
    const tForce* GetForce(int index) const;
    int GetCurrentForce() const { return m_current; }

private:
    friend struct tForceScriptCalls;

    tForce* CurrentForce();
    tForceComponent* LastComponent();

    cList<tForce*> m_forces;
    int m_current;
    lua_State* m_state;
};
