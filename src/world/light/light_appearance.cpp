// Light appearances: the styles' Lua functions, the built-in styles and the pattern clock.
#include "quorblet/light_appearance.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/lua_engine.h"

#include "core/cmdline/whole_file.h"

#include <algorithm>
#include <cmath>

namespace
{
// Turns Lua scripts into a table of light styles and plays them against a clock. CreateAppearance
// opens a new record, and the switch, colour and type functions fill in the one opened last, so
// their order in a script matters. Each run of a script starts the table afresh. Afterwards
// GetStyle tells whether a style is steady, switching or coloured, and UpdateParams turns the time
// since a light's start into on or off through the pattern.
constexpr int kLuaStack = 256;
constexpr int kAppearanceChannel = LOG_CHANNEL_LIGHTENGINE;

// index, name, rate, pattern, type: each style a CreateAppearance call with its switch and type.
constexpr char kBuiltInStyles[] = R"(
CreateAppearance("normal")
CreateAppearance("on") AppearanceSwitch(1, "1")
CreateAppearance("off") AppearanceSwitch(1, "0")
CreateAppearance("throb01") AppearanceSwitch(7, "10") AppearanceType(APPEARANCE_REPEAT)
CreateAppearance("throb02") AppearanceSwitch(7, "1010000") AppearanceType(APPEARANCE_REPEAT)
CreateAppearance("throb03") AppearanceSwitch(7, "0101111") AppearanceType(APPEARANCE_REPEAT)
CreateAppearance("fast_throb01") AppearanceSwitch(14, "10") AppearanceType(APPEARANCE_REPEAT)
CreateAppearance("fast_throb02") AppearanceSwitch(14, "10100000000000") AppearanceType(APPEARANCE_REPEAT)
CreateAppearance("fast_throb03") AppearanceSwitch(14, "01011111111111") AppearanceType(APPEARANCE_REPEAT)
CreateAppearance("throb_on01") AppearanceSwitch(14, "10100001")
CreateAppearance("throb_on02") AppearanceSwitch(14, "11101011110101")
CreateAppearance("throb_off01") AppearanceSwitch(14, "0101010")
CreateAppearance("throb_off02") AppearanceSwitch(14, "000100010")
CreateAppearance("fire_throb01") AppearanceSwitch(14, "001101001") AppearanceType(APPEARANCE_REPEAT)
CreateAppearance("fire_throb02") AppearanceSwitch(14, "011001001010011") AppearanceType(APPEARANCE_REPEAT)
CreateAppearance("fire_throb03") AppearanceSwitch(14, "1100110101000110001010100") AppearanceType(APPEARANCE_REPEAT)
)";

// The clock and rates scripts give can be anything: a rate is kept within 0 .. MAX_RATE.
float BoundedRate(double rate)
{
    if (!(rate > 0.0)) return 0.0f;
    // Limited while still a double, so that a huge rate cannot overflow the float.
    return static_cast<float>(std::min(rate, double(cLightAppearance::MAX_RATE)));
}

bool HasOn(const std::string& pattern)
{
    return pattern.find('1') != std::string::npos;
}

bool HasOff(const std::string& pattern)
{
    // Any character other than 1 counts as off, which matches how UpdateParams reads a pattern.
    return pattern.find_first_not_of('1') != std::string::npos;
}

// The pattern character at elapsed * rate, counted from 0; at least 0 (also for a clock that is not
// a number), at most limit.
size_t CharacterAt(double elapsed, float rate, size_t limit)
{
    // At 0.5 seconds and a rate of 7 the position is 3.5, which gives character 3. The limit is
    // compared as a double before the cast, since converting a value too large for size_t is
    // undefined.
    const double position = elapsed * rate;
    if (!(position > 0.0)) return 0;
    return position >= double(limit) ? limit : static_cast<size_t>(position);
}
} // namespace

cLightAppearance::cLightAppearance()
{
    m_pLua = lua_open(kLuaStack, "LightEngine");
    if (!m_pLua) return;
    // The two type names become Lua globals before any script runs, so scripts can pass them by
    // name.
    lua_pushnumber(m_pLua, APPEARANCE_NORMAL);
    lua_setglobal(m_pLua, "APPEARANCE_NORMAL");
    lua_pushnumber(m_pLua, APPEARANCE_REPEAT);
    lua_setglobal(m_pLua, "APPEARANCE_REPEAT");
    const struct
    {
        const char* name;
        lua_CFunction function;
    } functions[] = {{"CreateAppearance", CreateAppearance},
                     {"AppearanceSwitch", AppearanceSwitch},
                     {"AppearanceColor", AppearanceColor},
                     {"AppearanceType", AppearanceType},
                     {"_ERRORMESSAGE", SwallowError}};
    for (const auto& f : functions)
    {
        // The object's own address is bound to each function as an upvalue, which is how the
        // static callbacks find their instance. The object must therefore stay at this address
        // while the Lua state is open.
        lua_pushusertag(m_pLua, this, 0);
        lua_pushcclosure(m_pLua, f.function, 1);
        lua_setglobal(m_pLua, f.name);
    }
}

cLightAppearance::~cLightAppearance()
{
    if (m_pLua) lua_close(m_pLua);
}

int cLightAppearance::Run(const char* text, const char* name)
{
    // Emptied before the checks, so even a run that is refused leaves no old styles behind. With
    // no current style, a switch call ahead of the first CreateAppearance has nothing to change. A
    // script that fails midway returns 0 but keeps the styles it had already made.
    m_nStyles = 0;
    m_nCurrent = -1;
    if (!m_pLua || !text) return 0;
    const int top = lua_gettop(m_pLua);
    const int result = lua_dostring(m_pLua, text);
    // Drops whatever the script left on the stack, so repeated runs do not fill it up.
    lua_settop(m_pLua, top);
    if (result == 0) return 1;
    cDebugSystem::SendPrefixToLog("Error", __FILE__, __LINE__, "cLightAppearance::LoadBuffer");
    cDebugSystem::SendToLog(kAppearanceChannel, "%s in buffer: '%s'\n", EngLuaGetErrorMessage(result), name);
    return 0;
}

int cLightAppearance::LoadBuffer(const char* text)
{
    // The text doubles as the name shown in the log if the script fails.
    return Run(text, text ? text : "");
}

int cLightAppearance::LoadScript(const char* path)
{
    if (!path) return 0;
    const cWholeFile file(path);
    if (!file.Text())
    {
        // A script that is not found clears the styles, whereas a null path returns earlier and
        // leaves them.
        m_nStyles = 0;
        cDebugSystem::SendToLog(kAppearanceChannel, "Appearance script '%s' not found\n", path);
        return 0;
    }
    return Run(file.Text(), path);
}

int cLightAppearance::LoadBuiltInStyles()
{
    return LoadBuffer(kBuiltInStyles);
}

cLightAppearance* cLightAppearance::Self(lua_State* L)
{
    // Lua passes the upvalue after the script's own arguments, so it sits on top of the stack.
    // That is also why the callbacks subtract one from the stack height to count their arguments.
    return static_cast<cLightAppearance*>(lua_touserdata(L, lua_gettop(L)));
}

cLightAppearance::tStyle* cLightAppearance::Current()
{
    return m_nCurrent >= 0 ? &m_styles[m_nCurrent] : nullptr;
}

int cLightAppearance::CreateAppearance(lua_State* L)
{
    cLightAppearance* self = Self(L);
    const int arguments = lua_gettop(L) - 1;
    // lua_error does not return, so the lines below can count on exactly one argument, and then on
    // a string.
    if (arguments != 1) lua_error(L, "CreateAppearance need one parameter");
    if (lua_type(L, 1) != LUA_TSTRING) lua_error(L, "CreateAppearance needs a name");
    // The table takes at most MAX_STYLES - 1 styles. Once it is full no style is current, so the
    // calls that follow a refused name cannot alter the last accepted style.
    if (self->m_nStyles + 1 >= MAX_STYLES)
    {
        self->m_nCurrent = -1;
        return 0;
    }
    self->m_nCurrent = self->m_nStyles++;
    tStyle& style = self->m_styles[self->m_nCurrent];
    // Records are reused from one run to the next, so the old pattern, colours and rates must be
    // wiped first.
    style = tStyle{};
    style.name.assign(lua_tostring(L, 1), std::min(lua_strlen(L, 1), size_t(MAX_NAME)));
    return 0;
}

int cLightAppearance::AppearanceSwitch(lua_State* L)
{
    tStyle* style = Self(L)->Current();
    // A wrong number of arguments is ignored and the script goes on, while wrong types raise an
    // error and end it.
    if (lua_gettop(L) - 1 != 2 || !style) return 0;
    if (lua_type(L, 1) != LUA_TNUMBER || lua_type(L, 2) != LUA_TSTRING)
        lua_error(L, "AppearanceSwitch needs a rate and a pattern");
    style->rate = BoundedRate(lua_tonumber(L, 1));
    style->pattern.assign(lua_tostring(L, 2), lua_strlen(L, 2));
    style->hasPattern = true;
    return 0;
}

int cLightAppearance::AppearanceColor(lua_State* L)
{
    tStyle* style = Self(L)->Current();
    const int arguments = lua_gettop(L) - 1;
    // Seven arguments are the least: a rate and two colours of three components.
    if (arguments < 7 || !style) return 0;
    style->colourRate = BoundedRate(lua_tonumber(L, 1));
    // Left-over arguments that do not fill a colour are dropped: 10 arguments give 3 keys, and 8
    // give 2.
    const int keys = (arguments - 1) / 3;
    style->colourKeys.assign(size_t(keys), tColor{0.0f, 0.0f, 0.0f, 0.0f});
    // Key 1 reads arguments 5, 6 and 7. The last index read is 3 * keys + 1, which never exceeds
    // the argument count, so the upvalue on top is not taken for a colour.
    for (int k = 0; k < keys; ++k)
        style->colourKeys[size_t(k)] = {float(lua_tonumber(L, 2 + 3 * k)), float(lua_tonumber(L, 3 + 3 * k)),
                                        float(lua_tonumber(L, 4 + 3 * k)), 0.0f};
    return 0;
}

int cLightAppearance::AppearanceType(lua_State* L)
{
    tStyle* style = Self(L)->Current();
    if (lua_gettop(L) - 1 < 1 || !style) return 0;
    // Types other than the two play nothing; a number outside them stays outside.
    const double type = lua_tonumber(L, 1);
    // The range is tested before the cast, so NaN and huge numbers give -1 instead of an undefined
    // conversion; 1.7 becomes 1.
    style->type = (type >= 0.0 && type < 2.0) ? static_cast<int>(type) : -1;
    return 0;
}

int cLightAppearance::SwallowError(lua_State*)
{
    // Stands in for Lua's own error handler, which would print the message; Run logs the failure
    // from the result code.
    return 0;
}

const cLightAppearance::tStyle* cLightAppearance::GetStyleRecord(int style) const
{
    return style >= 0 && style < m_nStyles ? &m_styles[style] : nullptr;
}

int cLightAppearance::GetStyle(int index) const
{
    const tStyle* style = GetStyleRecord(index);
    if (!style) return 0;
    // Colours take precedence over the pattern. A pattern counts as switching only if it holds
    // both states, so "1" or "0" alone is steady and gives 0.
    if (!style->colourKeys.empty()) return 2;
    return HasOn(style->pattern) && HasOff(style->pattern) ? 1 : 0;
}

int cLightAppearance::GetStyle(int from, int to) const
{
    const tStyle* a = GetStyleRecord(from);
    const tStyle* b = GetStyleRecord(to);
    const int kindA = GetStyle(from), kindB = GetStyle(to);
    // A side without a pattern has no say, and the other side's kind is the answer.
    if (!a || !a->hasPattern) return kindB;
    if (!b || !b->hasPattern) return kindA;
    if (kindA == 1) return 1;
    if (kindA == 2) return kindB == 1 ? 2 : 0;
    if (kindB != 0) return 0;
    if (a->pattern.empty()) return 0;
    // Both sides are steady here, so only a change of state between them counts: "1" to "0" gives
    // 1, and "1" to "1" gives 0.
    return (HasOn(a->pattern) && HasOff(b->pattern)) || (HasOff(a->pattern) && HasOn(b->pattern)) ? 1 : 0;
}

void cLightAppearance::UpdateParams(int index, float time, float& start, tColor&, int& on) const
{
    const tStyle* style = GetStyleRecord(index);
    // Without a pattern on keeps the caller's value, as for the built-in "normal".
    if (!style || !style->hasPattern) return;
    const std::string& pattern = style->pattern;
    if (GetStyle(index) == 0)
    {
        // The style is steady, so its first character speaks for the whole pattern; an empty one
        // means off.
        on = !pattern.empty() && pattern[0] == '1' ? 1 : 0;
        return;
    }
    // A coloured style may have an empty pattern: nothing to play.
    if (pattern.empty()) return;
    const double elapsed = double(time) - double(start);
    const size_t length = pattern.size();
    // Plays once and then holds the last character. The built-in "10100001" at rate 14 reaches
    // index 7 after 0.5 seconds and stays on from then.
    if (style->type == APPEARANCE_NORMAL)
        on = pattern[CharacterAt(elapsed, style->rate, length - 1)] == '1' ? 1 : 0;
    else if (style->type == APPEARANCE_REPEAT)
    {
        // A rate of 0 stands on the first character.
        const size_t i = style->rate > 0.0f
                             ? CharacterAt(std::fmod(std::max(elapsed, 0.0), length / double(style->rate)),
                                           style->rate, length)
                             : 0;
        // "1010000" at rate 7 lasts one second, so 2.5 seconds wraps to 0.5 and plays character 3,
        // which is off. Rounding can put the wrapped position at the very end of the pattern; on
        // then keeps its value.
        if (i < length) on = pattern[i] == '1' ? 1 : 0;
    }
}
