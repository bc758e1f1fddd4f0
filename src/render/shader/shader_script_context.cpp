// The load context of shader scripts, its checks and the reading of function arguments.
#include "render/shader/shader_script_context.h"

#include "quorblet/debug_system.h"
#include "quorblet/shader_function_manager.h"

#include <climits>
#include <cmath>

namespace
{
// Pairs a context bit with the line logged when that part of the context is missing;
// EnterScriptFunction walks the table of these in order.
struct tNeed
{
    unsigned bit;
    const char* message;
};
constexpr tNeed kNeeds[] = {
    {NEED_SCRIPT, "Internal error creation instance not found"},
    {NEED_STATE, "Internal error creation instance state not found"},
    {NEED_PASS, "Internal error creation instance pass not found"},
    {NEED_STAGE, "Function was called outside a BeginStage()..EndStage()"},
    {NEED_COLORGEN, "Internal error creation instance state colorgen not found"},
    {NEED_TEXTURE, "Internal error creation instance state texture not found"},
    {NEED_VERTEXDEF, "Function was not called inside BeginVertexDef()...EndVertexDef()"},
    {NEED_BLEND, "Function was not called inside BeginBlend()...EndBlend()"},
    {NEED_PIPELINE, "Function was not called inside BeginPipeline()...EndPipeline()"},
};

// Tells whether the context pointer behind a single NEED_ bit is set. The default case answers for
// NEED_PIPELINE, so a new bit needs its own case here as well as a row in kNeeds.
bool Has(const tShaderLoadContext& c, unsigned bit)
{
    switch (bit)
    {
    case NEED_SCRIPT:
        return c.script;
    case NEED_STATE:
        return c.state;
    case NEED_PASS:
        return c.pass;
    case NEED_STAGE:
        return c.stage;
    case NEED_COLORGEN:
        return c.colorGen;
    case NEED_TEXTURE:
        return c.texture;
    case NEED_VERTEXDEF:
        return c.vertexDef;
    case NEED_BLEND:
        return c.blend;
    default:
        return c.pipeline;
    }
}

// The most pairs a key-frame or table count may ask for: twice the count stays an int.
constexpr double kMaxPairs = INT_MAX / 2;

bool IsNumber(lua_State* L, int pos)
{
    return lua_type(L, pos) == LUA_TNUMBER;
}

// Sub-functions from pos while arguments remain, up to limit (-1: none).
int ReadSubFunctions(lua_State* L, int pos, int limit, cShaderInterfaceFunction& function)
{
    const int top = lua_gettop(L);
    // The limit counts sub-functions, not arguments, since one sub-function may take several. The
    // loop ends because ReadFunctionArg moves pos on by at least one.
    while (pos <= top && (limit < 0 || static_cast<int>(function.subFunctions.size()) < limit))
    {
        function.subFunctions.emplace_back();
        pos = ReadFunctionArg(L, pos, function.subFunctions.back());
    }
    return pos;
}

// Numbers from pos up to limit values; a variable count takes its pair count first.
int ReadValues(lua_State* L, int pos, int limit, bool known, cShaderInterfaceFunction& function)
{
    const int top = lua_gettop(L);
    // Only a known function with a negative parameter count starts with a pair count; an unknown
    // one takes numbers until they run out.
    bool countPending = known && limit < 0;
    while (pos <= top && IsNumber(L, pos))
    {
        const double number = lua_tonumber(L, pos++);
        if (countPending)
        {
            // Written as a negated comparison so that NaN is refused too, before the cast to int
            // below.
            if (!(std::fabs(number) <= kMaxPairs))
            {
                ScriptMessage("Key count out of range");
                break;
            }
            // A count of 3 asks for 6 values. Zero or a negative count ends the reading with no
            // values, and pos already stands after the count.
            limit = 2 * static_cast<int>(number);
            countPending = false;
            if (limit <= 0) break;
            continue;
        }
        const float value = static_cast<float>(number);
        function.values.push_back(value);
        if (limit >= 0 && static_cast<int>(function.values.size()) >= limit) break;
    }
    return pos;
}
} // namespace

// One context for the whole program, built on first use. The script functions receive only the Lua
// state, so this is how they find the description to fill.
tShaderLoadContext& ShaderLoadContext()
{
    static tShaderLoadContext context;
    return context;
}

// The name is stored before the checks because ScriptMessage prints it. Only the pointer is kept,
// so pass a literal or another string that outlives the script's run.
bool EnterScriptFunction(const char* function, unsigned mask)
{
    tShaderLoadContext& c = ShaderLoadContext();
    c.function = function;
    bool ok = true;
    // Goes on after a miss so that one call reports all the missing parts.
    for (const tNeed& need : kNeeds)
        if ((mask & need.bit) && !Has(c, need.bit))
        {
            ScriptMessage(need.message);
            ok = false;
        }
    return ok;
}

void ScriptMessage(const char* message)
{
    const tShaderLoadContext& c = ShaderLoadContext();
    cDebugSystem::SendToLog(kShaderScriptChannel, "'%s' in function '%s'() from shader '%s'\n", message,
                            c.function, c.shaderName.c_str());
}

// Counts raw Lua arguments, not functions: a function with parameters takes several, so passing
// AT_LEAST does not prove that enough functions follow.
bool CheckArgs(lua_State* L, int expected, tArgCheck check)
{
    const int count = lua_gettop(L);
    const bool ok = check == tArgCheck::EQUAL      ? count == expected
                    : check == tArgCheck::AT_LEAST ? count >= expected
                                                   : count <= expected;
    if (!ok)
    {
        const char* comparison = check == tArgCheck::EQUAL      ? "=="
                                 : check == tArgCheck::AT_LEAST ? ">="
                                                                : "<=";
        const tShaderLoadContext& c = ShaderLoadContext();
        cDebugSystem::SendToLog(
            kShaderScriptChannel,
            "Invalid parameters in function '%s' (%d(expected) '%s' %d(recived)) from shader '%s'\n",
            c.function, expected, comparison, count, c.shaderName.c_str());
    }
    return ok;
}

// A plain number becomes a constant function. Otherwise the argument is a name, and what follows
// is read as sub-functions or as numbers, recursively for nested functions.
int ReadFunctionArg(lua_State* L, int pos, cShaderInterfaceFunction& function)
{
    function = {};
    if (IsNumber(L, pos))
    {
        function = cShaderInterfaceFunction::Constant(static_cast<float>(lua_tonumber(L, pos)));
        return pos + 1;
    }
    // The function manager logs a name it does not know.
    const _tShaderFunctionType type = cShaderFunctionManager::GetFunctionType(lua_tostring(L, pos++));
    const bool known = type != SHADER_FUNCTION_UNKNOWN;
    // An unknown name gets no limit, so it takes the remaining arguments that fit and leaves
    // function.name unset.
    const int limit = known ? cShaderFunctionManager::GetFunctionInfo(type).params : -1;
    if (known) function.name = cShaderFunctionManager::GetFunctionInfo(type).name;
    // pos already points past the name. A string there must name a nested function; types from
    // SHADER_FUNCTION_COMPLEX on take sub-functions even when a number follows, which then becomes
    // a constant.
    const bool takesFunctions = lua_type(L, pos) == LUA_TSTRING || (known && type >= SHADER_FUNCTION_COMPLEX);
    return takesFunctions ? ReadSubFunctions(L, pos, limit, function)
                          : ReadValues(L, pos, limit, known, function);
}

bool ReadFunctionArgs(lua_State* L, int pos, cShaderInterfaceFunction* const* functions, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Checked before each function, since an earlier one may have used up the arguments.
        // Functions read before the shortage stay filled, so a caller that needs all of them must
        // test the result.
        if (pos > lua_gettop(L))
        {
            ScriptMessage("Less parameters");
            return false;
        }
        pos = ReadFunctionArg(L, pos, *functions[i]);
    }
    return true;
}
