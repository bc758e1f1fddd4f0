// The force-effect vocabulary registered in its script state. Every call acts on the last
// component of the current force; a call with nothing to act on does nothing.
#include "input/force_scripts.h"

#include "quorblet/debug_system.h"
#include "quorblet/lua_engine.h"

#include <algorithm>

namespace
{
constexpr int kStackSize = 128;
constexpr int kGrowStep = 16;
} // namespace

// The script functions, each a closure over its cForceScripts (the upvalue after the arguments).
struct tForceScriptCalls
{
    // Lua pushes a closure's upvalues after the call's arguments, so the owner is at the top of
    // the stack. It has to be fetched before a function pushes anything of its own.
    static cForceScripts& Owner(lua_State* L)
    {
        return *static_cast<cForceScripts*>(lua_touserdata(L, lua_gettop(L)));
    }

    // An argument that is left out or is not a number reads as 0, so a short call sets the
    // remaining fields to 0 and does not keep their defaults.
    static float Number(lua_State* L, int argument) { return static_cast<float>(lua_tonumber(L, argument)); }

    static int NewForce(lua_State* L)
    {
        cForceScripts& owner = Owner(L);
        // The list holds raw pointers and owns the forces until Close deletes them. The new force
        // becomes the one that later calls act on; earlier ones stay reachable through GetForce.
        owner.m_current = owner.m_forces.AddIndex(new tForce);
        return 0;
    }

    static int Component(lua_State* L)
    {
        // Adds a component with default values, which makes it the last one and so the target of
        // the setters that follow.
        if (tForce* force = Owner(L).CurrentForce()) force->components.Add(tForceComponent{});
        return 0;
    }

    static int Timing(lua_State* L)
    {
        if (tForceComponent* component = Owner(L).LastComponent())
        {
            component->duration = Number(L, 1);
            component->start = Number(L, 2);
        }
        return 0;
    }

    static int Type(lua_State* L)
    {
        // Scripts pass FORCE_CONSTANT or FORCE_RAMP, which Open defines as plain numbers; a
        // fraction is cut off.
        if (tForceComponent* component = Owner(L).LastComponent())
            component->type = static_cast<int>(Number(L, 1));
        return 0;
    }

    static int Axes(lua_State* L)
    {
        if (tForceComponent* component = Owner(L).LastComponent())
        {
            component->axisA = static_cast<int>(Number(L, 1));
            component->axisB = static_cast<int>(Number(L, 2));
        }
        return 0;
    }

    static int Direction(lua_State* L)
    {
        if (tForceComponent* component = Owner(L).LastComponent()) component->direction = Number(L, 1);
        return 0;
    }

    static int Envelope(lua_State* L)
    {
        if (tForceComponent* component = Owner(L).LastComponent())
            for (int i = 0; i < 4; ++i)
                component->envelope[i] = Number(L, i + 1);
        return 0;
    }

    static int Magnitude(lua_State* L)
    {
        if (tForceComponent* component = Owner(L).LastComponent())
        {
            component->magnitudeStart = Number(L, 1);
            component->magnitudeEnd = Number(L, 2);
        }
        return 0;
    }

    // A force lasts until its last component ends, or for ever once one of them does.
    static int EndComponent(lua_State* L)
    {
        cForceScripts& owner = Owner(L);
        tForce* force = owner.CurrentForce();
        const tForceComponent* component = owner.LastComponent();
        // A component implies a current force, so force needs no test of its own. A force that is
        // already endless stays so.
        if (!component || force->duration < 0.0f) return 0;
        if (component->duration < 0.0f)
            force->duration = -1.0f;
        else
            force->duration = std::max(force->duration, component->duration + component->start);
        return 0;
    }

    static int ErrorMessage(lua_State* L)
    {
        const char* text = lua_tostring(L, 1);
        // The text is null when the error value is no string. Passing it through "%s" keeps
        // percent signs in a message from being read as formats.
        cDebugSystem::SendToLog(LOG_CHANNEL_INPUT, "%s\n", text ? text : "");
        return 0;
    }
};

cForceScripts::cForceScripts() : m_forces(0, kGrowStep), m_current(-1), m_state(nullptr) {}

cForceScripts::~cForceScripts()
{
    Close();
}

bool cForceScripts::Open()
{
    // Reopening starts afresh: the old state and its forces go first.
    Close();
    m_state = lua_open(kStackSize, nullptr);
    if (!m_state) return false;
    const struct
    {
        const char* name;
        lua_CFunction function;
    } calls[] = {
        {"NewForce", tForceScriptCalls::NewForce},
        {"Component", tForceScriptCalls::Component},
        {"Timing", tForceScriptCalls::Timing},
        {"Type", tForceScriptCalls::Type},
        {"Axes", tForceScriptCalls::Axes},
        {"Direction", tForceScriptCalls::Direction},
        {"Envelope", tForceScriptCalls::Envelope},
        {"Magnitude", tForceScriptCalls::Magnitude},
        {"EndComponent", tForceScriptCalls::EndComponent},
        {LUA_ERRORMESSAGE, tForceScriptCalls::ErrorMessage},
    };
    for (const auto& call : calls)
    {
        // Each closure takes the pushed pointer as its single upvalue, and lua_setglobal then pops
        // the closure, so the stack is level after each round. Since the state stores this
        // address, the object must stay where it is while the state is open.
        lua_pushusertag(m_state, this, 0);
        lua_pushcclosure(m_state, call.function, 1);
        lua_setglobal(m_state, call.name);
    }
    lua_pushnumber(m_state, FORCE_CONSTANT);
    lua_setglobal(m_state, "FORCE_CONSTANT");
    lua_pushnumber(m_state, FORCE_RAMP);
    lua_setglobal(m_state, "FORCE_RAMP");
    return true;
}

void cForceScripts::Close()
{
    if (m_state) lua_close(m_state);
    // Cleared so that a second Close, such as the destructor's after an explicit one, does not
    // close the state twice.
    m_state = nullptr;
    for (int i = 0; i < m_forces.Count(); ++i)
        delete m_forces[i];
    // The forces are already deleted; this only empties the list of their pointers, from the end.
    while (m_forces.Count())
        m_forces.RemoveFast(m_forces.GetLast());
    m_current = -1;
}

const tForce* cForceScripts::GetForce(int index) const
{
    return index >= 0 && index < m_forces.Count() ? m_forces[index] : nullptr;
}

tForce* cForceScripts::CurrentForce()
{
    // Null before the first NewForce and after Close, when m_current is -1.
    return m_current >= 0 && m_current < m_forces.Count() ? m_forces[m_current] : nullptr;
}

tForceComponent* cForceScripts::LastComponent()
{
    tForce* force = CurrentForce();
    // Null without a force or without a component, which is what makes the setters do nothing. The
    // pointer leads into the force's own list, so each call fetches it anew.
    if (!force || force->components.Count() == 0) return nullptr;
    return &force->components[force->components.GetLast()];
}
