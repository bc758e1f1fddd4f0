// Arguments and property-tree text of effect-script functions.
#include "fx/fx_script_call.h"

#include "quorblet/lua_engine.h"
#include "quorblet/shader_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Reads a script call's arguments from the Lua stack and turns them into property text, keys or
// shader requests. RegisterFxFunction binds the manager as the one upvalue, which arrives on top
// of the arguments; the constructor takes it from there and counts one less than the stack holds.
// It must therefore run before anything else is pushed. The readers give 0 or an empty text for
// missing arguments, so the functions built on them need no checks of their own.
cFxScriptCall::cFxScriptCall(lua_State* state)
    : m_pState(state), m_nArgs(lua_gettop(state) - 1),
      m_pManager(static_cast<cFXManager*>(lua_touserdata(state, lua_gettop(state))))
{
}

float cFxScriptCall::Number(int i) const
{
    // lua_isnumber also accepts text that reads as a number, so "2.5" counts as 2.5.
    if (i < 1 || i > m_nArgs || !lua_isnumber(m_pState, i)) return 0.0f;
    return static_cast<float>(lua_tonumber(m_pState, i));
}

int cFxScriptCall::Integer(int i) const
{
    if (i < 1 || i > m_nArgs || !lua_isnumber(m_pState, i)) return 0;
    const double value = lua_tonumber(m_pState, i);
    // Out-of-range numbers would make the conversion undefined.
    if (!(value > -2147483648.0 && value < 2147483648.0)) return 0;
    return static_cast<int>(value);
}

const char* cFxScriptCall::Text(int i) const
{
    // The text belongs to Lua and lasts only while the value is on the stack, so callers copy what
    // they keep.
    const char* text = i >= 1 && i <= m_nArgs ? lua_tostring(m_pState, i) : nullptr;
    return text ? text : "";
}

// The kinds fix the number of values: "fi" with the single argument 1.5 gives 1.500000, 0.
std::string cFxScriptCall::Format(int first, const char* kinds) const
{
    std::string values;
    char number[64];
    for (int k = 0; kinds[k]; ++k)
    {
        const int i = first + k;
        if (k > 0) values += ", ";
        switch (kinds[k])
        {
        case 'i':
            std::snprintf(number, sizeof(number), "%i", Integer(i));
            break;
        case 's':
            values += '"' + std::string(Text(i)) + '"';
            // Text goes straight into the string, as its length is not bounded by the number
            // buffer.
            continue;
        default:
            std::snprintf(number, sizeof(number), "%f", static_cast<double>(Number(i)));
            break;
        }
        values += number;
    }
    return values;
}

void cFxScriptCall::WriteTree(const char* property, const char* kinds) const
{
    cFXManager::SetCmdValues(m_pManager, property, Format(1, kinds).c_str());
}

// Seven arguments with three kinds make two rows, and the seventh is dropped. The kinds must not
// be empty, since their count divides.
void cFxScriptCall::WriteTreeRows(const char* property, const char* rowKinds) const
{
    const int rowLength = static_cast<int>(std::strlen(rowKinds));
    std::string values;
    for (int row = 0; row < m_nArgs / rowLength; ++row)
    {
        if (row > 0) values += ",  ";
        values += Format(1 + row * rowLength, rowKinds);
    }
    cFXManager::SetCmdValues(m_pManager, property, values.c_str());
}

void FillKeysFromRows(const cFxScriptCall& call, cKeyArrayEx& keys)
{
    // A row is a time followed by the values: with four values a row takes five arguments, so
    // twelve arguments fill two keys.
    const int rowLength = keys.GetNV() + 1;
    const int rows = std::min(call.Count() / rowLength, cKeyArrayEx::MAX_KEYS);
    keys.Init(rows);
    float values[8] = {};
    for (int row = 0; row < rows; ++row)
    {
        const int first = 1 + row * rowLength;
        for (int k = 0; k < keys.GetNV() && k < 8; ++k)
            values[k] = call.Number(first + 1 + k);
        keys.Add(call.Number(first), values);
    }
}

void FollowShaderLoading(const cFxScriptCall& call, const char* name)
{
    if (!shaderManager || !name[0]) return;
    if (call.Mode() == FX_MODE_LOAD) shaderManager->LoadShader(name);
    if (call.Mode() != FX_MODE_UNLOAD) return;
    if (const int index = shaderManager->GetShaderIndex(name); index >= 0) shaderManager->DeleteShader(index);
}

int LoadedShaderIndex(const char* name)
{
    return shaderManager && name[0] ? shaderManager->GetShaderIndex(name) : -1;
}

void RegisterFxFunction(lua_State* state, cFXManager* manager, const char* name, int (*function)(lua_State*))
{
    lua_pushusertag(state, manager, 0);
    lua_pushcclosure(state, function, 1);
    lua_setglobal(state, name);
}
