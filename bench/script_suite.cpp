// The script machine against Lua 5.1 on ordinary game code: loops in every spelling, nested loops
// over arrays, string building, method calls on this, locals and members, virtual calls through a
// base class, recursion, a state machine with a switch and float maths. Each program is written as
// a game writer writes it, compiled from source, and beside it the same program in Lua.
#include "script_lua_pairs.h"

namespace
{
// All script sources are joined into one project, so function and class names such as tak, Acc or
// Shape must be unique across the table, while each Lua chunk has its own state. The first field
// must equal the script function's name, since the call looks it up by that. Lua loops are written
// as while loops with a hand-stepped counter, giving the same test and addition as the script, and
// array indices are shifted by one. Each % has a nonnegative left side, because Lua's rounds
// towards minus infinity; collatz halves only even numbers, because Lua's / keeps fractions.
const std::vector<bench::tScriptLuaProgram> kSuite = {
    {"loop_for",
     "int loop_for(int n) { int i; int s; s = 0;\n"
     "  for (i = 0; i < n; i++) { if (i % 3 == 0) s += i; else s -= 1; }\n"
     "  return s; }",
     "return function(n) local s = 0 local i = 0\n"
     "  while i < n do if i % 3 == 0 then s = s + i else s = s - 1 end i = i + 1 end\n"
     "  return s end",
     3000000},
    {"loop_while",
     "int loop_while(int n) { int i; int s; i = 0; s = 0;\n"
     "  while (i < n) { s += i % 256; i++; }\n"
     "  return s; }",
     "return function(n) local i = 0 local s = 0\n"
     "  while i < n do s = s + i % 256 i = i + 1 end\n"
     "  return s end",
     3000000},
    {"loop_do",
     "int loop_do(int n) { int k; int c; k = n; c = 0;\n"
     "  do { c = c + 2; k--; } while (k > 0)\n"
     "  return c; }",
     "return function(n) local k = n local c = 0\n"
     "  repeat c = c + 2 k = k - 1 until not (k > 0)\n"
     "  return c end",
     3000000},
    {"grid_sum",
     "int grid_sum(int n) { int g[64]; int r; int x; int y; int s; s = 0;\n"
     "  for (r = 0; r < n; r++) {\n"
     "    for (y = 0; y < 8; y++) { for (x = 0; x < 8; x++) { g[y * 8 + x] = x * y + r; } }\n"
     "    for (y = 0; y < 64; y++) s += g[y];\n"
     "    s = s % 100000; }\n"
     "  return s; }",
     "return function(n) local g = {} local s = 0 local r = 0\n"
     "  while r < n do\n"
     "    local y = 0 while y < 8 do local x = 0 while x < 8 do g[y * 8 + x + 1] = x * y + r x = x + 1 end "
     "y = y + 1 end\n"
     "    y = 0 while y < 64 do s = s + g[y + 1] y = y + 1 end\n"
     "    s = s % 100000 r = r + 1 end\n"
     "  return s end",
     20000},
    {"string_build",
     "int string_build(int n) { string s; int r; int i; int t; t = 0;\n"
     "  for (r = 0; r < n; r++) { s = \"\"; for (i = 0; i < 20; i++) s += \"ab\"; t += len(s); }\n"
     "  return t; }",
     "return function(n) local t = 0 local r = 0\n"
     "  while r < n do local s = '' local i = 0 while i < 20 do s = s .. 'ab' i = i + 1 end t = t + #s r = r "
     "+ 1 "
     "end\n"
     "  return t end",
     30000},
    {"method_calls",
     "class Acc { int v; void add(int d) { v = v + d; } int get() { return v; } }\n"
     "class Holder { Acc inner; int bonus;\n"
     "  void tick(int d) { inner.add(d); bonus = bonus + 1; }\n"
     "  int total() { return inner.get() + bonus; } }\n"
     "int method_calls(int n) { Acc a; Holder h; int i; a.v = 0; h.inner.v = 0; h.bonus = 0;\n"
     "  for (i = 0; i < n; i++) { a.add(i % 7); h.tick(1); }\n"
     "  return a.get() + h.total(); }",
     "local Acc = {} Acc.__index = Acc\n"
     "function Acc:add(d) self.v = self.v + d end function Acc:get() return self.v end\n"
     "local Holder = {} Holder.__index = Holder\n"
     "function Holder:tick(d) self.inner:add(d) self.bonus = self.bonus + 1 end\n"
     "function Holder:total() return self.inner:get() + self.bonus end\n"
     "return function(n) local a = setmetatable({ v = 0 }, Acc)\n"
     "  local h = setmetatable({ inner = setmetatable({ v = 0 }, Acc), bonus = 0 }, Holder)\n"
     "  local i = 0 while i < n do a:add(i % 7) h:tick(1) i = i + 1 end\n"
     "  return a:get() + h:total() end",
     300000},
    {"virtual_calls",
     "class Shape { int w; int area() { return 0; } int scaled(int k) { return area() * k; } }\n"
     "class Square extends Shape { int area() { return w * w; } }\n"
     "class Rect extends Shape { int h; int area() { return w * h; } }\n"
     "int virtual_calls(int n) { Square sq; Rect re; int i; int s; sq.w = 3; re.w = 2; re.h = 5; s = 0;\n"
     "  for (i = 0; i < n; i++) { s = s + sq.scaled(2); s = s + re.scaled(1); }\n"
     "  return s; }",
     "local Shape = {} Shape.__index = Shape\n"
     "function Shape:area() return 0 end function Shape:scaled(k) return self:area() * k end\n"
     "local Square = setmetatable({}, Shape) Square.__index = Square\n"
     "function Square:area() return self.w * self.w end\n"
     "local Rect = setmetatable({}, Shape) Rect.__index = Rect\n"
     "function Rect:area() return self.w * self.h end\n"
     "return function(n) local sq = setmetatable({ w = 3 }, Square) local re = setmetatable({ w = 2, h = 5 "
     "}, Rect)\n"
     "  local s = 0 local i = 0 while i < n do s = s + sq:scaled(2) s = s + re:scaled(1) i = i + 1 end\n"
     "  return s end",
     200000},
    {"recursion",
     "int tak(int x, int y, int z) { if (y < x) return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, "
     "y));\n"
     "  return z; }\n"
     "int recursion(int n) { return tak(n, 12, 6); }",
     "local function tak(x, y, z) if y < x then return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, "
     "y)) "
     "end\n"
     "  return z end\n"
     "return function(n) return tak(n, 12, 6) end",
     18},
    {"state_machine",
     "int state_machine(int n) { int st; int i; int c; st = 0; c = 0;\n"
     "  for (i = 0; i < n; i++) {\n"
     "    switch (st) {\n"
     "      case 0: { c += 1; st = 1; break; }\n"
     "      case 1: { c += 2; st = 2; break; }\n"
     "      case 2: { if (c % 5 == 0) st = 0; else st = 3; break; }\n"
     "      default: { c -= 1; st = 0; } } }\n"
     "  return c; }",
     "return function(n) local st = 0 local c = 0 local i = 0\n"
     "  while i < n do\n"
     "    if st == 0 then c = c + 1 st = 1\n"
     "    elseif st == 1 then c = c + 2 st = 2\n"
     "    elseif st == 2 then if c % 5 == 0 then st = 0 else st = 3 end\n"
     "    else c = c - 1 st = 0 end\n"
     "    i = i + 1 end\n"
     "  return c end",
     1000000},
    {"float_maths",
     "int float_maths(int n) { float x; float v; float dt; float g; int i; int r; x = 4.0; v = 0.0; dt = "
     "0.25; g = -2.0;\n"
     "  for (i = 0; i < n; i++) { v = v + g * dt; x = x + v * dt; if (x < 0.0) { x = 0.0 - x; v = 0.0 - v; } "
     "}\n"
     "  r = x * 8.0; return r; }",
     "return function(n) local x = 4.0 local v = 0.0 local dt = 0.25 local g = -2.0 local i = 0\n"
     "  while i < n do v = v + g * dt x = x + v * dt if x < 0.0 then x = 0.0 - x v = 0.0 - v end i = i + 1 "
     "end\n"
     "  return math.floor(x * 8.0) end",
     1000000},
    {"collatz",
     "int collatz(int n) { int i; int k; int steps; steps = 0;\n"
     "  for (i = 1; i < n; i++) { k = i; while (k != 1) { if (k % 2 == 0) k = k / 2; else k = 3 * k + 1; "
     "steps++; } }\n"
     "  return steps; }",
     "return function(n) local steps = 0 local i = 1\n"
     "  while i < n do local k = i while k ~= 1 do if k % 2 == 0 then k = k / 2 else k = 3 * k + 1 end steps "
     "= "
     "steps + 1 end i = i + 1 end\n"
     "  return steps end",
     20000},
    {"particles",
     "int particles(int n) { float px[64]; float vx[64]; int i; int f; float total; int r;\n"
     "  for (i = 0; i < 64; i++) { px[i] = i; vx[i] = 0.5; }\n"
     "  for (f = 0; f < n; f++) { for (i = 0; i < 64; i++) { px[i] = px[i] + vx[i];\n"
     "      if (px[i] > 100.0) vx[i] = -0.5; if (px[i] < 0.0) vx[i] = 0.5; } }\n"
     "  total = 0.0; for (i = 0; i < 64; i++) total = total + px[i];\n"
     "  r = total; return r; }",
     "return function(n) local px = {} local vx = {} local i = 0\n"
     "  while i < 64 do px[i + 1] = i vx[i + 1] = 0.5 i = i + 1 end\n"
     "  local f = 0 while f < n do i = 0 while i < 64 do px[i + 1] = px[i + 1] + vx[i + 1]\n"
     "      if px[i + 1] > 100.0 then vx[i + 1] = -0.5 end if px[i + 1] < 0.0 then vx[i + 1] = 0.5 end i = i "
     "+ 1 end "
     "f = f + 1 end\n"
     "  local total = 0.0 i = 0 while i < 64 do total = total + px[i + 1] i = i + 1 end\n"
     "  return math.floor(total) end",
     20000},
};
} // namespace

// The table is built during static initialisation, in this same source file, so it is complete
// before main starts. Its entries hold pointers to string literals, which last for the whole
// program, so the copies that the benchmark lambdas keep stay valid. A new program needs only a
// new entry: its two benchmarks, its agreement check and its ratio all come from the loop over the
// table. Its argument should keep the result within 32 bits, as script ints wrap there while Lua
// goes on counting in doubles.
int main(int argc, char** argv)
{
    // Each entry yields a pair such as Script/loop_for and Lua/loop_for, and its result can be
    // worked out by hand when the two sides differ. In virtual_calls a pass adds 9 * 2 for the
    // square and 2 * 5 for the rectangle, 28 in all, so 200000 passes give 5600000. In
    // string_build each of 30000 rounds adds a length of 40, giving 1200000. In float_maths v
    // moves in steps of 0.5 and x in multiples of 0.125, so x * 8.0 is whole and the conversion to
    // int has no fraction to drop. A mismatch aborts inside the call, so the returned value comes
    // only from a completed check.
    return bench::RunScriptLuaSuite(argc, argv, kSuite);
}
