// The held-out check of the script machine's speed: twelve ordinary programs the machine was not
// tuned on (sorting, a switch-driven state machine, float vector maths, calls on this, local and
// member objects, virtual calls from base-class code, recursion, a particle loop over arrays, a
// sieve, counting in every loop spelling, a game of life and number formatting), each compiled
// from source beside the same program in Lua 5.1. Keep them as they are: they check that the
// machine's speed holds for code it has not seen.
#include "script_lua_pairs.h"

namespace
{
// Each entry holds a name, the script source, the Lua source and a count. The script's entry
// function bears the entry's name, while the Lua chunk returns its function, so renaming one means
// renaming both. The two sources must give the same result for the same n: loop_spellings gives 6n
// for n above 0, and 3 for n = 0 because do-while and repeat run once; base_class_calls gives -4n,
// as each round takes 6 from the Orc and 2 from the Knight. Lua tables are filled from index 0 to
// match the script's arrays, and math.floor stands for integer truncation, equal here because the
// values never go negative.
const std::vector<bench::tScriptLuaProgram> kCheck = {
    {"sort",
     "int sort(int n) { int a[200]; int r; int i; int j; int key; int seed; int s; s = 0; seed = 7;\n"
     "  for (r = 0; r < n; r++) {\n"
     "    for (i = 0; i < 200; i++) { seed = (seed * 1103 + 12345) % 65536; a[i] = seed; }\n"
     "    for (i = 1; i < 200; i++) { key = a[i]; j = i - 1;\n"
     "      while (j >= 0) { if (a[j] <= key) break; a[j + 1] = a[j]; j--; }\n"
     "      a[j + 1] = key; }\n"
     "    s = (s + a[0] + a[199]) % 1000000; }\n"
     "  return s; }",
     "return function(n) local a = {} local s = 0 local seed = 7 local r = 0\n"
     "  while r < n do\n"
     "    local i = 0 while i < 200 do seed = (seed * 1103 + 12345) % 65536 a[i] = seed i = i + 1 end\n"
     "    i = 1 while i < 200 do local key = a[i] local j = i - 1\n"
     "      while j >= 0 do if a[j] <= key then break end a[j + 1] = a[j] j = j - 1 end\n"
     "      a[j + 1] = key i = i + 1 end\n"
     "    s = (s + a[0] + a[199]) % 1000000 r = r + 1 end\n"
     "  return s end",
     60},
    {"switch_machine",
     "int switch_machine(int n) { int i; int st; int ch; int tokens; int seed; st = 0; tokens = 0; seed = "
     "1;\n"
     "  for (i = 0; i < n; i++) { seed = (seed * 75 + 74) % 65537; ch = seed % 4;\n"
     "    switch (st) {\n"
     "      case 0: { if (ch == 0) st = 1; else if (ch == 1) st = 2; break; }\n"
     "      case 1: { if (ch == 2) { tokens++; st = 0; } break; }\n"
     "      case 2: { if (ch != 1) st = 3; break; }\n"
     "      default: { tokens += 2; st = 0; } } }\n"
     "  return tokens; }",
     "return function(n) local st = 0 local tokens = 0 local seed = 1 local i = 0\n"
     "  while i < n do seed = (seed * 75 + 74) % 65537 local ch = seed % 4\n"
     "    if st == 0 then if ch == 0 then st = 1 elseif ch == 1 then st = 2 end\n"
     "    elseif st == 1 then if ch == 2 then tokens = tokens + 1 st = 0 end\n"
     "    elseif st == 2 then if ch ~= 1 then st = 3 end\n"
     "    else tokens = tokens + 2 st = 0 end\n"
     "    i = i + 1 end\n"
     "  return tokens end",
     1000000},
    {"vector_maths",
     "int vector_maths(int n) { float ax; float ay; float az; float bx; float by; float bz; float cx; float "
     "cy; "
     "float cz; float t; float acc; int i; int r;\n"
     "  ax = 1.0; ay = 2.0; az = 3.0; bx = 0.5; by = -1.0; bz = 2.0; acc = 0.0;\n"
     "  for (i = 0; i < n; i++) {\n"
     "    cx = ay * bz - az * by; cy = az * bx - ax * bz; cz = ax * by - ay * bx;\n"
     "    acc = acc + (cx * bx + cy * by + cz * bz) + (ax * bx + ay * by + az * bz) * 0.25;\n"
     "    if (acc > 1000.0) acc = acc - 1000.0;\n"
     "    t = ax; ax = ay; ay = az; az = t; }\n"
     "  r = acc * 4.0; return r; }",
     "return function(n) local ax, ay, az, bx, by, bz = 1.0, 2.0, 3.0, 0.5, -1.0, 2.0 local acc = 0.0 local "
     "i = 0\n"
     "  while i < n do\n"
     "    local cx = ay * bz - az * by local cy = az * bx - ax * bz local cz = ax * by - ay * bx\n"
     "    acc = acc + (cx * bx + cy * by + cz * bz) + (ax * bx + ay * by + az * bz) * 0.25\n"
     "    if acc > 1000.0 then acc = acc - 1000.0 end\n"
     "    local t = ax ax = ay ay = az az = t i = i + 1 end\n"
     "  return math.floor(acc * 4.0) end",
     500000},
    {"object_calls",
     "class Counter { int n; void inc() { n = n + 1; } void incBy(int k) { int i; for (i = 0; i < k; i++) "
     "inc(); } }\n"
     "class Team { Counter score; int rounds; void play(int k) { score.incBy(k); rounds++; } }\n"
     "int object_calls(int n) { Counter c; Team t; int i; c.n = 0; t.score.n = 0; t.rounds = 0;\n"
     "  for (i = 0; i < n; i++) { c.incBy(3); t.play(2); }\n"
     "  return c.n * 10 + t.score.n + t.rounds; }",
     "local Counter = {} Counter.__index = Counter\n"
     "function Counter:inc() self.n = self.n + 1 end\n"
     "function Counter:incBy(k) local i = 0 while i < k do self:inc() i = i + 1 end end\n"
     "local Team = {} Team.__index = Team\n"
     "function Team:play(k) self.score:incBy(k) self.rounds = self.rounds + 1 end\n"
     "return function(n) local c = setmetatable({ n = 0 }, Counter)\n"
     "  local t = setmetatable({ score = setmetatable({ n = 0 }, Counter), rounds = 0 }, Team)\n"
     "  local i = 0 while i < n do c:incBy(3) t:play(2) i = i + 1 end\n"
     "  return c.n * 10 + t.score.n + t.rounds end",
     100000},
    {"base_class_calls",
     "class Unit { int hp; int damage() { return 1; } int armour() { return 0; }\n"
     "  void hit(int times) { int i; for (i = 0; i < times; i++) { hp = hp - damage() + armour(); } } }\n"
     "class Orc extends Unit { int damage() { return 3; } }\n"
     "class Knight extends Unit { int damage() { return 2; } int armour() { return 1; } }\n"
     "int base_class_calls(int n) { Orc o; Knight k; int i; o.hp = 0; k.hp = 0;\n"
     "  for (i = 0; i < n; i++) { o.hit(2); k.hit(2); }\n"
     "  return o.hp - k.hp; }",
     "local Unit = {} Unit.__index = Unit\n"
     "function Unit:damage() return 1 end function Unit:armour() return 0 end\n"
     "function Unit:hit(times) local i = 0 while i < times do self.hp = self.hp - self:damage() + "
     "self:armour() i = i "
     "+ 1 end end\n"
     "local Orc = setmetatable({}, Unit) Orc.__index = Orc function Orc:damage() return 3 end\n"
     "local Knight = setmetatable({}, Unit) Knight.__index = Knight\n"
     "function Knight:damage() return 2 end function Knight:armour() return 1 end\n"
     "return function(n) local o = setmetatable({ hp = 0 }, Orc) local k = setmetatable({ hp = 0 }, Knight)\n"
     "  local i = 0 while i < n do o:hit(2) k:hit(2) i = i + 1 end\n"
     "  return o.hp - k.hp end",
     100000},
    {"split_recursion",
     "int split(int first, int last) { int middle; if (last - first < 2) return first % 7;\n"
     "  middle = (first + last) / 2; return split(first, middle) + split(middle, last); }\n"
     "int split_recursion(int n) { return split(0, n); }",
     "local function split(lo, hi) if hi - lo < 2 then return lo % 7 end local mid = math.floor((lo + hi) / "
     "2)\n"
     "  return split(lo, mid) + split(mid, hi) end\n"
     "return function(n) return split(0, n) end",
     300000},
    {"particle_arrays",
     "int particle_arrays(int n) { float x[32]; float y[32]; float vx[32]; float vy[32]; int i; int f; int "
     "hits;\n"
     "  hits = 0;\n"
     "  for (i = 0; i < 32; i++) { x[i] = i; y[i] = 0.0; vx[i] = 0.25; vy[i] = 1.0; }\n"
     "  for (f = 0; f < n; f++) { for (i = 0; i < 32; i++) {\n"
     "      vy[i] = vy[i] - 0.125; x[i] = x[i] + vx[i]; y[i] = y[i] + vy[i];\n"
     "      if (y[i] < 0.0) { y[i] = 0.0; vy[i] = 1.0; hits++; }\n"
     "      if (x[i] > 64.0) x[i] = 0.0; } }\n"
     "  return hits; }",
     "return function(n) local x, y, vx, vy = {}, {}, {}, {} local hits = 0 local i = 0\n"
     "  while i < 32 do x[i] = i y[i] = 0.0 vx[i] = 0.25 vy[i] = 1.0 i = i + 1 end\n"
     "  local f = 0 while f < n do i = 0 while i < 32 do\n"
     "      vy[i] = vy[i] - 0.125 x[i] = x[i] + vx[i] y[i] = y[i] + vy[i]\n"
     "      if y[i] < 0.0 then y[i] = 0.0 vy[i] = 1.0 hits = hits + 1 end\n"
     "      if x[i] > 64.0 then x[i] = 0.0 end i = i + 1 end f = f + 1 end\n"
     "  return hits end",
     20000},
    {"sieve",
     "int sieve(int n) { int flags[4096]; int r; int i; int j; int count; count = 0;\n"
     "  for (r = 0; r < n; r++) { for (i = 0; i < 4096; i++) flags[i] = 1;\n"
     "    for (i = 2; i < 4096; i++) { if (flags[i] == 1) { count++; for (j = i + i; j < 4096; j += i) "
     "flags[j] = "
     "0; } } }\n"
     "  return count; }",
     "return function(n) local flags = {} local count = 0 local r = 0\n"
     "  while r < n do local i = 0 while i < 4096 do flags[i] = 1 i = i + 1 end\n"
     "    i = 2 while i < 4096 do if flags[i] == 1 then count = count + 1 local j = i + i while j < 4096 do "
     "flags[j] = "
     "0 j = j + i end end i = i + 1 end r = r + 1 end\n"
     "  return count end",
     100},
    {"loop_spellings",
     "int loop_spellings(int n) { int i; int c; c = 0;\n"
     "  for (i = 0; i < n; i++) c++;\n"
     "  i = 0; while (i < n) { c += 2; i++; }\n"
     "  i = n; do { c = c + 3; i = i - 1; } while (i > 0)\n"
     "  return c; }",
     "return function(n) local c = 0 local i = 0\n"
     "  while i < n do c = c + 1 i = i + 1 end\n"
     "  i = 0 while i < n do c = c + 2 i = i + 1 end\n"
     "  i = n repeat c = c + 3 i = i - 1 until not (i > 0)\n"
     "  return c end",
     1000000},
    {"life",
     "int life(int n) { int cells[324]; int next[324]; int g; int x; int y; int k; int alive; int live;\n"
     "  for (k = 0; k < 324; k++) { cells[k] = 0; next[k] = 0; }\n"
     "  cells[1 * 18 + 2] = 1; cells[2 * 18 + 3] = 1; cells[3 * 18 + 1] = 1; cells[3 * 18 + 2] = 1; cells[3 "
     "* 18 + "
     "3] = 1;\n"
     "  cells[10 * 18 + 10] = 1; cells[10 * 18 + 11] = 1; cells[10 * 18 + 12] = 1;\n"
     "  for (g = 0; g < n; g++) {\n"
     "    for (y = 1; y < 17; y++) { for (x = 1; x < 17; x++) { k = y * 18 + x;\n"
     "        live = cells[k - 19] + cells[k - 18] + cells[k - 17] + cells[k - 1] + cells[k + 1] + cells[k + "
     "17] + "
     "cells[k + 18] + cells[k + 19];\n"
     "        if (live == 3 || (live == 2 && cells[k] == 1)) next[k] = 1; else next[k] = 0; } }\n"
     "    for (k = 0; k < 324; k++) cells[k] = next[k]; }\n"
     "  alive = 0; for (k = 0; k < 324; k++) alive += cells[k];\n"
     "  return alive; }",
     "return function(n) local cells, nxt = {}, {} local k = 0\n"
     "  while k < 324 do cells[k] = 0 nxt[k] = 0 k = k + 1 end\n"
     "  cells[1 * 18 + 2] = 1 cells[2 * 18 + 3] = 1 cells[3 * 18 + 1] = 1 cells[3 * 18 + 2] = 1 cells[3 * 18 "
     "+ 3] = "
     "1\n"
     "  cells[10 * 18 + 10] = 1 cells[10 * 18 + 11] = 1 cells[10 * 18 + 12] = 1\n"
     "  local g = 0 while g < n do\n"
     "    local y = 1 while y < 17 do local x = 1 while x < 17 do k = y * 18 + x\n"
     "        local live = cells[k - 19] + cells[k - 18] + cells[k - 17] + cells[k - 1] + cells[k + 1] + "
     "cells[k + 17] "
     "+ cells[k + 18] + cells[k + 19]\n"
     "        if live == 3 or (live == 2 and cells[k] == 1) then nxt[k] = 1 else nxt[k] = 0 end x = x + 1 "
     "end y = y + "
     "1 end\n"
     "    k = 0 while k < 324 do cells[k] = nxt[k] k = k + 1 end g = g + 1 end\n"
     "  local alive = 0 k = 0 while k < 324 do alive = alive + cells[k] k = k + 1 end\n"
     "  return alive end",
     1000},
    {"number_text",
     "int number_text(int n) { string s; string part; int i; int total; total = 0;\n"
     "  for (i = 0; i < n; i++) { s = \"id\"; itoa(part, i, 0); s += part; s += \":\"; total += len(s); }\n"
     "  return total; }",
     "return function(n) local total = 0 local i = 0\n"
     "  while i < n do local s = 'id' s = s .. tostring(i) s = s .. ':' total = total + #s i = i + 1 end\n"
     "  return total end",
     100000},
    {"frame_counter",
     "class Walker { int x; int frames; void Step() { frames++; if (x < 100) x += 3; else x = 0; } }\n"
     "int frame_counter(int n) { Walker w; int f; w.x = 0; w.frames = 0;\n"
     "  f = 0; while (f < n) { w.Step(); f++; }\n"
     "  return w.x * 1000 + w.frames % 1000; }",
     "local Walker = {} Walker.__index = Walker\n"
     "function Walker:Step() self.frames = self.frames + 1 if self.x < 100 then self.x = self.x + 3 else "
     "self.x = 0 "
     "end end\n"
     "return function(n) local w = setmetatable({ x = 0, frames = 0 }, Walker) local f = 0\n"
     "  while f < n do w:Step() f = f + 1 end\n"
     "  return w.x * 1000 + w.frames % 1000 end",
     500000},
};
} // namespace

// The process's exit status is the suite runner's return value, unchanged. kCheck is a
// namespace-scope vector in this same source, so it is fully built before main starts and can be
// passed on without any set-up here.
int main(int argc, char** argv)
{
    // The command line goes on unread, so any options are the runner's to interpret. A new program
    // needs only a new entry in kCheck, since nothing here depends on the number of entries or on
    // their names.
    return bench::RunScriptLuaSuite(argc, argv, kCheck);
}
