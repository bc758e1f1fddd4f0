// What an effect-script function sees: its arguments, the manager it is bound to (its one
// upvalue, after the arguments) and the manager's call mode; and the property-tree text of its
// arguments. Script functions return no results to the script.
#pragma once

#include "quorblet/fx_base.h"
#include "quorblet/fx_key_array.h"
#include "quorblet/fx_manager.h"
#include "quorblet/fx_modifier.h"

#include <string>

struct lua_State;

class cFxScriptCall
{
public:
    explicit cFxScriptCall(lua_State* state);

    cFXManager& Manager() const { return *m_pManager; }
    int Mode() const { return m_pManager->m_nMode; }
    int Count() const { return m_nArgs; }
    // Argument i (from 1); 0 or "" when missing or of another kind.
    float Number(int i) const;
    int Integer(int i) const;
    const char* Text(int i) const;

    // Property-tree mode: the arguments as text by kinds ('f' "%f", 'i' "%i", 's' "\"%s\""),
    // given to the property of the name.
    void WriteTree(const char* property, const char* kinds) const;
    // Property-tree mode for keyed properties: the whole rows of the arguments by the kinds of one
    // row, one group a row, the groups joined by ",  ".
    void WriteTreeRows(const char* property, const char* rowKinds) const;

    // Create mode: the effect being built when it is of the class, else null.
    template <class T> T* CurrentFx(uint32_t classId) const
    {
        cFXBase* fx = m_pManager->m_pCurrentFx;
        return fx && fx->m_nClassId == classId ? dynamic_cast<T*>(fx) : nullptr;
    }
    // Create mode: the modifier being configured when it is of the class, else null.
    template <class T> T* CurrentMod(uint32_t classId) const
    {
        cModBase* mod = m_pManager->m_pCurrentMod;
        return mod && mod->m_nClassId == classId ? dynamic_cast<T*>(mod) : nullptr;
    }

private:
    // The arguments from first on, as text by kinds.
    std::string Format(int first, const char* kinds) const;

    lua_State* m_pState;
    int m_nArgs;
    cFXManager* m_pManager;
};

// Runs set on the current modifier of the class in create mode, or writes the tree text.
template <class T, class Set>
int ModFunction(lua_State* state, uint32_t classId, const char* property, const char* kinds, Set set)
{
    const cFxScriptCall call(state);
    if (call.Mode() == FX_MODE_TREE) call.WriteTree(property, kinds);
    if (call.Mode() != FX_MODE_CREATE) return 0;
    if (T* mod = call.template CurrentMod<T>(classId)) set(*mod, call);
    return 0;
}

// Runs set on the effect being built when it is of the class (create mode), or writes the tree text.
template <class T, class Set>
int EffectFunction(lua_State* state, uint32_t classId, const char* property, const char* kinds, Set set)
{
    const cFxScriptCall call(state);
    if (call.Mode() == FX_MODE_TREE) call.WriteTree(property, kinds);
    if (call.Mode() != FX_MODE_CREATE) return 0;
    if (T* fx = call.template CurrentFx<T>(classId)) set(*fx, call);
    return 0;
}

// Refills the keys from the arguments: rows of a time and the key's values, at most 64 rows; a
// trailing part row is ignored.
void FillKeysFromRows(const cFxScriptCall& call, cKeyArrayEx& keys);

// A keyed property of the effect being built when it is of the class, or the tree text of its rows.
template <class T>
int EffectKeys(lua_State* state, uint32_t classId, const char* property, const char* rowKinds,
               cKeyArrayEx T::*keys)
{
    const cFxScriptCall call(state);
    if (call.Mode() == FX_MODE_TREE) call.WriteTreeRows(property, rowKinds);
    if (call.Mode() != FX_MODE_CREATE) return 0;
    if (T* fx = call.template CurrentFx<T>(classId)) FillKeysFromRows(call, fx->*keys);
    return 0;
}

// The three arguments from first on.
inline tVect3 VectorArgument(const cFxScriptCall& call, int first)
{
    return {call.Number(first), call.Number(first + 1), call.Number(first + 2)};
}

// Shader functions: in load mode the shader is loaded, in unload mode one reference is released,
// so that it stays loaded while the effect's definition is.
void FollowShaderLoading(const cFxScriptCall& call, const char* name);
// The index of a loaded shader, -1 when it is not loaded.
int LoadedShaderIndex(const char* name);

// Registers a function bound to the manager under its name.
void RegisterFxFunction(lua_State* state, cFXManager* manager, const char* name, int (*function)(lua_State*));
// The frame, one-particle, modifier and particle-system functions of the "FxManager" state.
void RegisterFxFrameFunctions(lua_State* state, cFXManager* manager);
void RegisterFxModFunctions(lua_State* state, cFXManager* manager);
void RegisterFxPsFunctions(lua_State* state, cFXManager* manager);
void RegisterFxFrameModFunctions(lua_State* state, cFXManager* manager);
void RegisterFxGeometricFunctions(lua_State* state, cFXManager* manager);
void RegisterFxGsFunctions(lua_State* state, cFXManager* manager);
void RegisterFxSpriteFunctions(lua_State* state, cFXManager* manager);
