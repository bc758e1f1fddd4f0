// The engine's Lua: the calls engine code makes on its script states, in the form and with the
// behaviour its data scripts were written for, plus the registry of named states and the
// script-file helpers.
//
// Include this header, never a Lua distribution's own headers: the names below are the engine's
// (a lua_open that takes a stack size and a name, a protected lua_call that returns a result
// code, C closures that receive their upvalues after their arguments ...). The interpreter
// underneath is hidden in src/lua/.
//
// Contract for C functions registered in a state: lua_error does not return (it unwinds to the
// protected call that ran the script), so a C function must hold no object with a destructor
// when it raises an error.
#pragma once

#include <cstddef>

struct lua_State;

using lua_CFunction = int (*)(lua_State* L);
using lua_Number = double;

// Result codes of lua_dobuffer, lua_dostring and lua_call; 0 is success.
enum
{
    LUA_ERRRUN = 1,    // run-time error in the chunk
    LUA_ERRFILE = 2,   // the script file could not be opened
    LUA_ERRSYNTAX = 3, // the text does not compile
    LUA_ERRMEM = 4,    // out of memory
    LUA_ERRERR = 5,    // the "_ERRORMESSAGE" hook itself failed
};

// Value types as lua_type reports them. A true boolean reads as the number 1 and a false one as
// nil, as comparisons gave in the scripts' language.
enum
{
    LUA_TNONE = -1,
    LUA_TUSERDATA = 0,
    LUA_TNIL = 1,
    LUA_TNUMBER = 2,
    LUA_TSTRING = 3,
    LUA_TTABLE = 4,
    LUA_TFUNCTION = 5,
};

constexpr int LUA_MULTRET = -1;
constexpr int LUA_IDSIZE = 60;

// Name of the global function that receives the message of every failing run (syntax and
// run-time errors, and lua_error with a message). It is called at the point of the error, so
// lua_getstack/lua_getinfo can locate it.
constexpr const char LUA_ERRORMESSAGE[] = "_ERRORMESSAGE";

// Activation record filled by lua_getstack ("which level") and lua_getinfo ("what about it":
// 'S' source, 'l' current line, 'u' upvalues, 'n' name, 'f' pushes the function).
struct lua_Debug
{
    const char* event;
    int currentline;
    const char* name;
    const char* namewhat;
    int nups;
    int linedefined;
    const char* what;
    const char* source;
    char short_src[LUA_IDSIZE];
    int level; // private: the interpreter's level of the frame lua_getstack found
};

// --- states: open, close and the registry of open states ---

// One open state as the registry keeps it.
struct tLuaStateRecord
{
    lua_State* state;
    char name[32];
};

// Opens a state with room for stackSize values (0: the default) and records it under name
// ("unknown" for null or empty, cut to 31 characters). No standard library is opened; memory
// comes from the tracked heap; an error outside any protected call is the engine's fatal error.
// Null when the state could not be created.
lua_State* lua_open(int stackSize, const char* name);
// Logs the state's memory, takes it out of the registry and closes it.
void lua_close(lua_State* L);
// Logs every open state and the totals (channel 0).
void lua_dumpstates();
// Full garbage collection in every open state.
void lua_gc_allstates();
int lua_getgccount(lua_State* L);           // kilobytes in use
void lua_setgcthreshold(lua_State* L, int); // 0 collects everything now; other values keep the default pacing

// --- running text ---

// Compile and run; the chunk's results stay on the stack on success. On failure the message has
// gone to "_ERRORMESSAGE" (when the script defines it) and the stack is as before.
int lua_dobuffer(lua_State* L, const char* buffer, size_t size, const char* name);
int lua_dostring(lua_State* L, const char* text);
// Protected call of the function below the nargs arguments on top of the stack.
int lua_call(lua_State* L, int nargs, int nresults);
// Raises a run-time error; a null message skips "_ERRORMESSAGE". Does not return.
[[noreturn]] void lua_error(lua_State* L, const char* message);

// --- stack ---

int lua_gettop(lua_State* L);
void lua_settop(lua_State* L, int index);
inline void lua_pop(lua_State* L, int n)
{
    lua_settop(L, -n - 1);
}

int lua_type(lua_State* L, int index);
int lua_isnumber(lua_State* L, int index); // numbers and numeric strings
int lua_isstring(lua_State* L, int index); // strings and numbers
int lua_iscfunction(lua_State* L, int index);
inline int lua_isnil(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TNIL;
}
inline int lua_isfunction(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TFUNCTION;
}
inline int lua_istable(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TTABLE;
}

lua_Number lua_tonumber(lua_State* L, int index);  // 0 when not convertible; numeric strings convert
const char* lua_tostring(lua_State* L, int index); // null unless a string or a number (true: "1")
size_t lua_strlen(lua_State* L, int index);
void* lua_touserdata(lua_State* L, int index);

void lua_pushnil(lua_State* L);
void lua_pushnumber(lua_State* L, lua_Number n);
void lua_pushstring(lua_State* L, const char* text);
void lua_pushlstring(lua_State* L, const char* text, size_t length);
// Pushes a pointer as user data. The tag is accepted for the scripts' sake and not kept.
void lua_pushusertag(lua_State* L, void* pointer, int tag);
// Pops n values and pushes a C closure holding them; when called, the function finds them on its
// stack after its arguments (the last one at lua_gettop).
void lua_pushcclosure(lua_State* L, lua_CFunction function, int n);
inline void lua_pushcfunction(lua_State* L, lua_CFunction function)
{
    lua_pushcclosure(L, function, 0);
}

void lua_getglobal(lua_State* L, const char* name);
void lua_setglobal(lua_State* L, const char* name); // pops the value
inline void lua_register(lua_State* L, const char* name, lua_CFunction function)
{
    lua_pushcfunction(L, function);
    lua_setglobal(L, name);
}

// --- debug information ---

// 1 when the level exists. Level 0 is the running function, 1 its caller; inside
// "_ERRORMESSAGE", level 1 is the function that failed.
int lua_getstack(lua_State* L, int level, lua_Debug* ar);
int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar);

// --- script-file helpers ---

// Text of a result code ("Unknown lua error" for codes it does not know).
const char* EngLuaGetErrorMessage(int result);
// Runs text in the state; 1 on success. A failing script is a fatal error; 0 when that returns.
int EngLuaExecuteBuffer(lua_State* L, const char* text);
// Reads the file through the file manager and runs it as EngLuaExecuteBuffer does; 0 when the
// file cannot be opened (silently) or the script fails.
int EngLuaExecuteScript(lua_State* L, const char* path);
