// Script sources as a modder could write them: scanned, parsed, checked against a small export
// table and, when they pass, emitted, finished and written as a compiled project; nothing may
// crash, hang or read out of bounds, whatever the text.
#include "quorblet/debug_system.h"
#include "quorblet/script_front_end.h"
#include "quorblet/script_types.h"
#include "quorblet/xsc_stream.h"
#include "script/compiler/code_emit.h"
#include "script/compiler/compile_unit.h"
#include "script/compiler/project_build.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Each string is one whole seed file. They mix sources that use classes, states, constants and
// strings with deliberately broken ones: the fourth has two classes that extend each other and an
// assignment with no value. None holds a form feed, so a seed starts out as a single file.
const char* const kSeeds[] = {
    "class A extends cBaseClass { int hp; state S {} void Update() { if (hp > 0) setstate(S); } }\n",
    "const int N[2] = {1, -2};\nnew A(a) { hp = N[1] * 3; }\nint f(int x) { return x ? f(x - 1) : 0; }\n",
    "void f() { string s; switch$ (s) { case \"a\" or \"b\": break; default: ; } trace(\"%f\", 1.5); }\n",
    "class B; class C extends B { B b; } class B extends C {}\nvoid g() { x = ; y = 1; }\n",
    "class D extends cBaseClass { int v; int f(int k) { return v * k; } }\nconst string S[2] = {\"a\", "
    "\"b\"};\n"
    "int g() { object o; int i; o = ::x; o.v = 2; i = o.v; ::D.v = 1; return ::D.f(i) + len(S[1]); }\n"
    "int h() { D d <managed>; string s; s = alloc(8); sprintf(s, \"%d\", d.f(2)); return len(s); }\n",
};

// Writes the low byte first whatever the host's order: 64 becomes 40 00 00 00 in hex.
void U32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// cBaseClass with Update() and a latent Sleep(float); no other classes or statics.
std::vector<uint8_t> ExportTable()
{
    std::vector<uint8_t> table;
    const std::string name = "cBaseClass";
    U32(table, 0);
    // The third word is the length of the name, 10 here. The name follows as bare bytes with no
    // terminator, so the two must stay in step.
    for (uint32_t word : {2u, 0u, static_cast<uint32_t>(name.size()), 64u, 0u, 0xFFFFFFFFu})
        U32(table, word);
    table.insert(table.end(), name.begin(), name.end());
    const struct
    {
        std::string name;
        uint32_t latent;
        std::vector<uint32_t> params;
    } functions[] = {{"Update", 0, {}}, {"Sleep", 1, {static_cast<uint32_t>(SCR_TYPE_FLOAT)}}};
    // A function is seven words, its name, then one word for each parameter. The first word counts
    // the parameters and the third the name's bytes: Sleep gives 1 and 5, ends its words with
    // latent 1, then adds "Sleep" and the float type.
    for (const auto& function : functions)
    {
        for (uint32_t word :
             {static_cast<uint32_t>(function.params.size()), static_cast<uint32_t>(SCR_TYPE_VOID),
              static_cast<uint32_t>(function.name.size()), 0u, 0u, 0u, function.latent})
            U32(table, word);
        table.insert(table.end(), function.name.begin(), function.name.end());
        for (uint32_t param : function.params)
            U32(table, param);
    }
    U32(table, 0);
    U32(table, 0);
    return table;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::WriteFuzzSeeds(std::vector<std::string>(std::begin(kSeeds), std::end(kSeeds)));
    cDebugSystem::AddChannel(kScriptChannel, "SCRIPT");
    cDebugSystem::OpenChannel(kScriptChannel, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and only read afterwards, while the front end, pool and emitter are
    // made anew for each input.
    static const std::vector<uint8_t> table = ExportTable();
    cScrFrontEnd frontEnd;
    frontEnd.ImportExportTable(table.data(), table.size());
    // Two files from one input, split at the first form feed, so that cross-file paths run too.
    const std::string text(reinterpret_cast<const char*>(data), size);
    // For "ab\fcd" the split is 2: "one" gets two bytes and "two" gets 5 - 2 - 1 = 2 bytes from
    // offset 3. Later form feeds stay in the second text, and one at the very end makes that text
    // empty.
    const size_t split = text.find('\f');
    bool parsed = frontEnd.AddSource("one", text.data(), split == std::string::npos ? text.size() : split);
    // The &= still adds the second source when the first was refused, so its parser runs either
    // way.
    if (split != std::string::npos)
        parsed &= frontEnd.AddSource("two", text.data() + split + 1, text.size() - split - 1);
    // A negative result from Analyse ends the run, so the emitter only gets units that parsed and
    // passed the checks.
    if (!parsed || frontEnd.Analyse() < 0) return 0;
    cIntCodePool pool;
    cScrEmitter emitter(frontEnd.Unit(), pool);
    std::vector<std::string> paths;
    // One path for each file of the unit, in the unit's own order.
    for (const tUnitFile& file : frontEnd.Unit().files)
        paths.push_back(file.name + ".scr");
    const tProjectBuild build = ScrBuildProject(frontEnd.Unit(), emitter, pool, paths);
    // The written bytes are dropped; the call is there to run the writer over a build that
    // reported no error.
    if (build.error.empty()) XscWrite(build.project);
    return 0;
}
