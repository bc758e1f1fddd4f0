// The message handler of every protected run. It hands the error to the script's
// "_ERRORMESSAGE" hook; its own frame sits between the hook and the failing function, and the
// debug calls hide it so that level 1 is where the script failed.
#pragma once

struct lua_State;

int LuaReportThroughHook(lua_State* L);
