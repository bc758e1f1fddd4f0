// The script machine against Lua 5.1 on the loops and calls of the speed table the machine is held
// to: each row as a game writer spells it, compiled from source, beside the same program in Lua.
#include "script_lua_pairs.h"

namespace
{
const std::vector<bench::tScriptLuaProgram> kRows = {
    {"for_sum", "int for_sum(int n) { int i; int s; s = 0; for (i = 0; i < n; i++) s = s + i; return s; }",
     "return function(n) local s = 0 local i = 0 while i < n do s = s + i i = i + 1 end return s end",
     10000000},
    {"while_param", "int while_param(int n) { int i; i = 0; while (i < n) { i = i + 1; } return i; }",
     "return function(n) local i = 0 while i < n do i = i + 1 end return i end", 10000000},
    {"while_inc", "int while_inc(int n) { int i; i = 0; while (i < 10000000) { i++; } return i; }",
     "return function(n) local i = 0 while i < 10000000 do i = i + 1 end return i end", 0},
    {"for_step_sum",
     "int for_step_sum(int n) { int i; int s; s = 0; for (i = 0; i < 10000000; i = i + 1) s = s + i; return "
     "s; }",
     "return function(n) local s = 0 local i = 0 while i < 10000000 do s = s + i i = i + 1 end return s end",
     0},
    {"this_calls",
     "class Ticker { int v; void bump(int d) { v = v + d; }\n"
     "  int run(int n) { int i; for (i = 0; i < n; i++) bump(1); return v; } }\n"
     "int this_calls(int n) { Ticker t; t.v = 0; return t.run(n); }",
     "local Ticker = {} Ticker.__index = Ticker\n"
     "function Ticker:bump(d) self.v = self.v + d end\n"
     "function Ticker:run(n) local i = 0 while i < n do self:bump(1) i = i + 1 end return self.v end\n"
     "return function(n) local t = setmetatable({ v = 0 }, Ticker) return t:run(n) end",
     1000000},
    {"fib",
     "int fib_of(int n) { if (n < 2) return n; return fib_of(n - 1) + fib_of(n - 2); }\n"
     "int fib(int n) { return fib_of(n); }",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib", 27},
    {"appends",
     "int appends(int n) { string s; int i; s = \"\"; for (i = 0; i < n; i++) s += \"x\"; return len(s); }",
     "return function(n) local s = '' local i = 0 while i < n do s = s .. 'x' i = i + 1 end return #s end",
     10000},
    // The C-style loops against Lua's own counted loop, which has no spelling in the script language
    // (shown beside the rows: the rows compare the same program on both sides).
    {"for_sum_lua_for",
     "int for_sum_lua_for(int n) { int i; int s; s = 0; for (i = 0; i < n; i++) s = s + i; return s; }",
     "return function(n) local s = 0 for i = 0, n - 1 do s = s + i end return s end", 10000000},
    {"while_own", "int while_own(int n) { int i; i = 0; while (i < 10000000) { i = i + 1; } return i; }",
     "return function(n) local i = 0 while i < 10000000 do i = i + 1 end return i end", 0},
};
} // namespace

int main(int argc, char** argv)
{
    return bench::RunScriptLuaSuite(argc, argv, kRows);
}
