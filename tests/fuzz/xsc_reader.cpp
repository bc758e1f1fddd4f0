// Fuzzes the ".xsc" chunk reader over an exact copy of the input; whatever it accepts must write
// back to a stream it accepts again with the same content.
#include "quorblet/debug_system.h"
#include "quorblet/script_types.h"
#include "quorblet/xsc_stream.h"
#include "script/instruction_set.h"
#include "script/xsc_project_builder.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
// Builds one file record that fills many of the format's tables with an entry or two, so that
// mutations start from input reaching their readers.
std::string Seed()
{
    test::XscFile file;
    file.name = "a.scr";
    file.dependencies = {"b.scr"};
    file.functions = {test::XscFunction("Main", 0, 8, {SCR_TYPE_INT})};
    tXscClass scrClass;
    scrClass.name = "cA";
    scrClass.variables = {{SCR_TYPE_INT, 0, 1, "x"}};
    scrClass.functions = {test::XscFunction("F", 4, 4)};
    tXscState state;
    state.name = "S";
    tXscFunction inherited;
    inherited.inherit = 0;
    state.functions = {inherited};
    state.fncEntries = {{0, 1, 0}, {1, 1, 0}};
    scrClass.states = {state};
    scrClass.fncEntries = {{0, 1, 0}, {1, 1, 0}};
    file.classes = {scrClass};
    file.strings = {"cA", "a"};
    file.links = {{-1, 0, "B"}};
    file.constants = {7};
    file.code = {{0, SCR_GROUP_SYS, SYS_NOP_FILLER, 0}, {1, SCR_GROUP_SYS, SYS_PUSH_STRING, 0}};
    file.instances = {{0, 1, -1, 1, 0}};
    file.values = {{0, 0, 5}};
    tXscExp exp;
    exp.entries = {{0, 0, 1, 0, 1, "cBaseClass"}};
    // The same record is passed twice, which gives the project the two sections indexed below.
    tXscProject project = test::XscProjectOf({file, file}, exp);
    // Appended at the back, so the section's front chunk, whose tag is changed next, stays the one
    // the builder put there.
    tXscChunk classInfo = test::XscChunk(XSC_CLSINF);
    classInfo.texts = {"cA", "cB"};
    project.sections[0].chunks.push_back(classInfo);
    // Both files announce their instances, the first also the file after it.
    project.sections[0].chunks.front().tag |= kXscInfoGlobalsFollow | kXscInfoSectionFollows;
    // No section comes after this one, so it gets only the globals flag. The flags are or-ed in to
    // keep the rest of the tag.
    project.sections[1].chunks.front().tag |= kXscInfoGlobalsFollow;
    return test::SeedOf(XscWrite(project));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::WriteFuzzSeeds({Seed()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> copy(data, data + size);
    tXscProject project;
    if (!XscRead(copy.data(), copy.size(), project)) return 0;
    // The first output is not compared with the input, only with the output of a second round:
    // input gives a project, that gives these bytes, and reading and writing them must give the
    // same bytes. The abort turns a refused or changed second round into a crash the fuzzer
    // reports.
    const std::vector<uint8_t> written = XscWrite(project);
    tXscProject again;
    if (!XscRead(written.data(), written.size(), again) || XscWrite(again) != written) std::abort();
    return 0;
}
