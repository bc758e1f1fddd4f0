// The frame functions of effect scripts (FXInfo, FXMod, FXLife ...), the one-particle effect's
// colour, and the property-tree values they write. They act by the manager's call mode.
#include "fx/fx_factory.h"
#include "fx/fx_one.h"
#include "fx/fx_script_call.h"

#include "quorblet/debug_system.h"
#include "quorblet/fx_property_tree.h"
#include "quorblet/log_channels.h"
#include "quorblet/lua_engine.h"

#include <cstdio>
#include <strings.h>

namespace
{
// Has no mode check, so a script error is recorded whichever mode the manager is in. AddLastError
// is called without a manager object, so it does not depend on the one bound to the call.
// Returning 0 tells Lua that the script receives no result.
int ScriptErrorMessage(lua_State* state)
{
    const cFxScriptCall call(state);
    cFXManager::AddLastError(call.Text(1));
    return 0;
}

// Acts in load mode alone. In create and tree mode the call is accepted and ignored, so the same
// script text can be run in those modes without loading again.
int ScriptDefineFX(lua_State* state)
{
    const cFxScriptCall call(state);
    if (call.Mode() == FX_MODE_LOAD) call.Manager().LoadFX(call.Text(1));
    return 0;
}

// Turns a script number into an id, with 0 standing for unusable input. The range is tested before
// the cast because converting an out-of-range float to an unsigned integer is undefined in C++. So
// -3, 4294967296 and NaN (which fails both comparisons) give 0, while 7.9 is cut to 7.
uint32_t IdArgument(const cFxScriptCall& call, int i)
{
    const float value = call.Number(i);
    return value > 0.0f && value < 4294967296.0f ? static_cast<uint32_t>(value) : 0;
}

// The class's group and properties at the end of the tree being filled.
void AppendClassTree(cFXManager& manager, uint32_t classId)
{
    const tFXClass* record = manager.GetClass(manager.GetClassIndex(classId));
    cPT* tree = manager.m_pCurrentTree;
    if (!record || !record->tree || !tree || !record->tree->GetCount()) return;
    // Inserting at GetCount() puts the group behind everything already there: first the effect's
    // class from FXInfo, then the modifiers in script order. SetCmdValues searches from the end
    // and relies on this to find the newest group.
    tree->InsertPTGrp(tree->GetCount(), record->tree.get(), 0);
}

// Makes a new effect the current one. When the factory builds nothing for the class id,
// m_pCurrentFx stays null and the later create-mode calls in the script find no effect to write.
void CreateEffect(cFXManager& manager, uint32_t id, const char* name, uint32_t classId)
{
    // A second FXInfo replaces the effect of the first.
    delete manager.m_pCurrentFx;
    manager.m_pCurrentFx = NewEffectOfClass(classId);
    // A modifier of the replaced effect must not stay current, or the next modifier function would
    // write to it instead of to one of the new effect.
    manager.m_pCurrentMod = nullptr;
    if (!manager.m_pCurrentFx) return;
    manager.m_pCurrentFx->m_nId = id;
    manager.m_pCurrentFx->SetName(name);
}

// Takes id, name and class id, and has to come before the other functions of an effect: in create
// mode it builds the object they write to, and in tree mode it empties the tree they append to.
int ScriptFXInfo(lua_State* state)
{
    const cFxScriptCall call(state);
    cFXManager& manager = call.Manager();
    const uint32_t id = IdArgument(call, 1);
    const uint32_t classId = IdArgument(call, 3);
    switch (call.Mode())
    {
    case FX_MODE_CREATE:
        CreateEffect(manager, id, call.Text(2), classId);
        break;
    case FX_MODE_LOAD:
        if (tFXRecord* record = manager.FindRecord(call.Text(2)))
        {
            record->id = id;
            // The id is taken over in either case, but an unknown class id, whose index is
            // negative, leaves the record's class as it was.
            if (manager.GetClassIndex(classId) >= 0) record->classId = classId;
        }
        break;
    case FX_MODE_TREE:
        if (cPT* tree = manager.m_pCurrentTree)
        {
            // Drops what the previous effect left in the tree. An FXMod called earlier than FXInfo
            // would lose its group here.
            tree->Clear();
            tree->m_nId = static_cast<int>(id);
            // Bounded by the size of m_szName: a longer name is cut and still ends with a zero.
            std::snprintf(tree->m_szName, sizeof(tree->m_szName), "%s", call.Text(2));
            AppendClassTree(manager, classId);
        }
        break;
    default:
        break;
    }
    return 0;
}

void AttachModifier(cFXManager& manager, uint32_t classId)
{
    // Cleared before the checks, so that when this modifier is refused, the settings that follow
    // it in the script do not land on the previous modifier.
    manager.m_pCurrentMod = nullptr;
    cFXBase* fx = manager.m_pCurrentFx;
    if (!fx || fx->GetModCount() >= cFXBase::MAX_MODS) return;
    // A modifier that writes particle records fits only the classes it is made for.
    if (ModifierWritesOwnerRecords(classId) && !manager.GetClassesCompatibility(classId, fx->m_nClassId))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_FX, "FX '%s': modifier %u does not fit effect class %u\n",
                                fx->m_szName, classId, fx->m_nClassId);
        return;
    }
    cModBase* mod = NewModifierOfClass(classId);
    if (!mod) return;
    fx->AttachMod(mod);
    manager.m_pCurrentMod = mod;
}

int ScriptFXMod(lua_State* state)
{
    const cFxScriptCall call(state);
    const uint32_t classId = IdArgument(call, 1);
    if (call.Mode() == FX_MODE_CREATE) AttachModifier(call.Manager(), classId);
    if (call.Mode() == FX_MODE_TREE) AppendClassTree(call.Manager(), classId);
    return 0;
}

int ScriptFXAbout(lua_State* state)
{
    const cFxScriptCall call(state);
    if (call.Mode() == FX_MODE_TREE) call.WriteTree("FXAbout", "s");
    return 0;
}

int ScriptFXLife(lua_State* state)
{
    const cFxScriptCall call(state);
    if (call.Mode() == FX_MODE_TREE) call.WriteTree("FXLife", "ffiiii");
    // The pointer is null outside create mode as well as when no effect exists, so one test covers
    // both cases.
    cFXBase* fx = call.Mode() == FX_MODE_CREATE ? call.Manager().m_pCurrentFx : nullptr;
    if (!fx) return 0;
    fx->m_fLifeMin = call.Number(1);
    fx->m_fLifeMax = call.Number(2);
    fx->m_nLifeCycles = call.Integer(3);
    fx->m_bAutoPlay = call.Integer(4);
    fx->m_bSelfRemove = call.Integer(5);
    fx->m_bSelfFreeze = call.Integer(6);
    return 0;
}

// Stands behind FXLoadShader and FXLoadModel. It keeps those names callable, since calling a nil
// value in Lua raises an error that would stop the script.
int ScriptNothing(lua_State*)
{
    return 0;
}

int ScriptXOColor(lua_State* state)
{
    const cFxScriptCall call(state);
    if (call.Mode() == FX_MODE_TREE) call.WriteTree("XOColor", "ffff");
    if (call.Mode() != FX_MODE_CREATE) return 0;
    // The class id goes along with the C++ type, and the result is tested, so an effect of another
    // class is left untouched.
    if (cFXOne* fx = call.CurrentFx<cFXOne>(CLASSID_CFXONE))
        for (int i = 0; i < 4; ++i)
            fx->m_fColor[i] = call.Number(i + 1);
    return 0;
}
} // namespace

// Finds the property by walking back from the end of the tree, ignoring case, and stops at the
// first item that is not a command. That confines the search to the last group. With group A, X,
// group B, X, Y at indices 0 to 4, setting X skips Y and changes index 3; the X at index 1 is out
// of reach because index 2 ends the loop.
void cFXManager::SetCmdValues(cFXManager* manager, const char* property, const char* values)
{
    cPT* tree = manager && manager->m_nMode == FX_MODE_TREE ? manager->m_pCurrentTree : nullptr;
    if (!tree) return;
    for (int i = tree->GetCount() - 1; tree->IsCommand(i); --i)
    {
        auto* command = static_cast<cPTPropCmd*>(tree->GetItem(i));
        if (strcasecmp(command->m_szName, property)) continue;
        command->SetValues(values);
        // Has to follow SetValues, because it works on the text stored in the command.
        FormatStringFloats(command->m_szValues);
        return;
    }
}

// Binds each script name to its handler together with the manager, which the handlers get back
// through call.Manager(). A handler that is not listed here cannot be called from a script by
// name.
void RegisterFxFrameFunctions(lua_State* state, cFXManager* manager)
{
    RegisterFxFunction(state, manager, LUA_ERRORMESSAGE, ScriptErrorMessage);
    RegisterFxFunction(state, manager, "DefineFX", ScriptDefineFX);
    RegisterFxFunction(state, manager, "FXInfo", ScriptFXInfo);
    RegisterFxFunction(state, manager, "FXMod", ScriptFXMod);
    RegisterFxFunction(state, manager, "FXAbout", ScriptFXAbout);
    RegisterFxFunction(state, manager, "FXLife", ScriptFXLife);
    RegisterFxFunction(state, manager, "FXLoadShader", ScriptNothing);
    RegisterFxFunction(state, manager, "FXLoadModel", ScriptNothing);
    RegisterFxFunction(state, manager, "XOColor", ScriptXOColor);
}
