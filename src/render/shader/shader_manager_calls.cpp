// Calling Lua functions of the shader state from the engine, and the list of parameterless
// functions the Lua texts declare.
#include "quorblet/lua_engine.h"
#include "quorblet/shader_manager.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <strings.h>

namespace
{
// Brackets count as separators, so "function LineShader()" splits into "function" and
// "LineShader".
constexpr char kSeparators[] = " ,\t()\n";

// Stops at the terminating zero if no separator follows, so the scan never leaves the text.
size_t TokenEnd(const char* text, size_t at)
{
    return at + std::strcspn(text + at, kSeparators);
}

size_t SkipSeparators(const char* text, size_t at)
{
    return at + std::strspn(text + at, kSeparators);
}

// A declaration without parameters: after the name, past spaces and "(", comes ")" or the end.
bool DeclaresNoParameters(const char* text, size_t nameEnd)
{
    const size_t next = nameEnd + std::strspn(text + nameEnd, " (");
    return text[next] == '\0' || text[next] == ')';
}
} // namespace

int cShaderManager::CallPrepared(int count)
{
    // The function and its arguments are on the stack above top.
    const int top = lua_gettop(m_pLua) - count - 1;
    // With 5 entries on the stack and 2 arguments, top is 2 and the function sits at 3. If that
    // entry is not a function, nothing is called and the result is 0; the stack is reset either
    // way.
    const int result = lua_isfunction(m_pLua, top + 1) ? lua_call(m_pLua, count, 0) : -1;
    lua_settop(m_pLua, top);
    return result == 0;
}

// The arguments after the first are read as double, so a caller must pass floating-point values,
// and as many as count says. A count of 0 or less calls the function without arguments.
int cShaderManager::CallScriptFunction(const char* name, int count, double first, ...)
{
    if (!m_pLua || !name) return 0;
    lua_getglobal(m_pLua, name);
    va_list args;
    va_start(args, first);
    for (int i = 0; i < count; ++i)
        lua_pushnumber(m_pLua, static_cast<float>(i == 0 ? first : va_arg(args, double)));
    va_end(args);
    return CallPrepared(std::max(count, 0));
}

// The list ends at the first null pointer, which the caller must supply. A null first argument
// means no arguments.
int cShaderManager::CallScriptFunction(const char* name, float* first, ...)
{
    if (!m_pLua || !name) return 0;
    lua_getglobal(m_pLua, name);
    int count = 0;
    va_list args;
    va_start(args, first);
    for (float* value = first; value; value = va_arg(args, float*), ++count)
        lua_pushnumber(m_pLua, *value);
    va_end(args);
    return CallPrepared(count);
}

// Takes strings, ended by a null pointer in the same way.
int cShaderManager::CallScriptFunction(const char* name, const char* first, ...)
{
    if (!m_pLua || !name) return 0;
    lua_getglobal(m_pLua, name);
    int count = 0;
    va_list args;
    va_start(args, first);
    for (const char* text = first; text; text = va_arg(args, const char*), ++count)
        lua_pushstring(m_pLua, text);
    va_end(args);
    return CallPrepared(count);
}

void cShaderManager::UpdateShaderNameList(const char* text)
{
    if (m_bAppGame || !text) return;
    size_t at = SkipSeparators(text, 0);
    while (text[at])
    {
        const size_t end = TokenEnd(text, at);
        const bool keyword = end - at == 8 && strncasecmp(text + at, "function", 8) == 0;
        at = SkipSeparators(text, end);
        // The position already stands on the next word, so the scan goes on from there.
        if (!keyword || !text[at]) continue;
        const size_t nameEnd = TokenEnd(text, at);
        std::string name(text + at, nameEnd - at);
        // "function Foo(a)" is left out because "a" follows the bracket, while "function Foo()" is
        // added once.
        if (DeclaresNoParameters(text, nameEnd) &&
            std::find(m_functionNames.begin(), m_functionNames.end(), name) == m_functionNames.end())
            m_functionNames.push_back(std::move(name));
    }
}
