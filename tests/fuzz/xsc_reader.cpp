// Fuzzes the ".xsc" chunk reader over an exact copy of the input; whatever it accepts must write
// back to a stream it accepts again with the same content.
#include "quorblet/debug_system.h"
#include "quorblet/xsc_stream.h"
#include "script/xsc_project_builder.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace
{
void WriteSeeds(const char* folder)
{
    test::XscFile file;
    file.name = "a.scr";
    file.dependencies = {"b.scr"};
    file.functions = {test::XscFunction("Main", 0, 8, {0x7FFFFFEA})};
    tXscClass scrClass;
    scrClass.name = "cA";
    scrClass.variables = {{0x7FFFFFEA, 0, 1, "x"}};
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
    file.code = {{0, 0, 50, 0}, {1, 0, 69, 0}};
    file.instances = {{0, 1, -1, 1, 0}};
    file.values = {{0, 0, 5}};
    tXscExp exp;
    exp.entries = {{0, 0, 1, 0, 1, "cBaseClass"}};
    const std::vector<uint8_t> bytes = XscWrite(test::XscProjectOf({file, file}, exp));
    std::ofstream(std::string(folder) + "/project.xsc", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("FUZZ_WRITE_SEEDS")) WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> copy(data, data + size);
    tXscProject project;
    if (!XscRead(copy.data(), copy.size(), project)) return 0;
    const std::vector<uint8_t> written = XscWrite(project);
    tXscProject again;
    if (!XscRead(written.data(), written.size(), again) || XscWrite(again) != written) std::abort();
    return 0;
}
