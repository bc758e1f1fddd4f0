// The script compiler on a generated project of 200 source files (about 53,000 lines): a class
// and two dozen functions with loops, branches and calls into the previous file each. Reports
// source lines compiled per second, from the project list to the written ".xsc" bytes; and the
// time the machine takes to load and link that compiled project (200 files, cross-file calls).
#include "quorblet/script_compiler.h"
#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/script_vm.h"
#include "script_export_table.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int kFiles = 200;
constexpr int kFunctionsPerFile = 24;

std::string SourceFile(int file)
{
    std::string text =
        "class Unit" + std::to_string(file) +
        " {\n  int hp;\n  float speed;\n  string label;\n  int counts[4];\n"
        "  void reset() { hp = 100; speed = 1.5; label = \"unit\"; counts[0] = 0; }\n"
        "  int score(int n) { int i; int s; s = 0; for (i = 0; i < n; i++) { s += counts[i % 4]; } "
        "return s + hp; }\n}\n";
    for (int f = 0; f < kFunctionsPerFile; ++f)
    {
        const std::string name = "f" + std::to_string(file) + "_" + std::to_string(f);
        const std::string previous =
            f > 0 ? "f" + std::to_string(file) + "_" + std::to_string(f - 1) + "(a - 1, b)"
            : file > 0
                ? "f" + std::to_string(file - 1) + "_" + std::to_string(kFunctionsPerFile - 1) + "(a, b)"
                : "0";
        text += "int " + name +
                "(int a, int b) {\n  int s;\n  int i;\n  s = 0;\n"
                "  for (i = 0; i < a; i++) {\n    if (i % 2 == 0) s += i * b;\n    else s -= b;\n  }\n"
                "  while (s > 1000) { s = s / 2; }\n  return s + " +
                previous + ";\n}\n";
    }
    return text;
}

// The generated project on a disk held in memory, and a compiler reading it.
struct tGeneratedProject
{
    std::map<std::string, std::string> disk;
    size_t written = 0;
    cScrCompiler compiler{tScrFileAccess{[this](const std::string& name, std::string* bytes)
                                         {
                                             const auto found = disk.find(name);
                                             if (found == disk.end()) return false;
                                             *bytes = found->second;
                                             return true;
                                         },
                                         [this](const std::string&, const std::vector<uint8_t>& bytes)
                                         {
                                             written = bytes.size();
                                             return true;
                                         }}};

    tGeneratedProject()
    {
        disk["scripter.exp"] = bench::MinimalExportTable();
        std::string list;
        for (int file = 0; file < kFiles; ++file)
        {
            const std::string name = "unit" + std::to_string(file);
            disk[name + ".scr"] = SourceFile(file);
            list += name + ".scr\n";
        }
        disk["game.spl"] = list;
    }
};

void BM_CompileProject(benchmark::State& state)
{
    tGeneratedProject project;
    cScrCompiler& compiler = project.compiler;
    if (!compiler.ImportExportTable("scripter.exp"))
    {
        state.SkipWithError("export table refused");
        return;
    }
    for (auto _ : state)
    {
        if (!compiler.CompileProject("game.spl"))
        {
            state.SkipWithError("the generated project does not compile");
            return;
        }
    }
    const double lines = static_cast<double>(compiler.SourceLines());
    state.counters["lines"] = lines;
    state.counters["lines_per_second"] =
        benchmark::Counter(lines * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["xsc_bytes"] = static_cast<double>(project.written);
}
BENCHMARK(BM_CompileProject)->Unit(benchmark::kMillisecond);

// Loading the compiled project into an empty machine: chunks read and checked, strings, classes
// and code added, calls between files linked. Unloading runs outside the timing.
void BM_LoadAndLinkProject(benchmark::State& state)
{
    tGeneratedProject project;
    if (!project.compiler.ImportExportTable("scripter.exp") || !project.compiler.CompileInMemory("game.spl"))
    {
        state.SkipWithError("the generated project does not compile");
        return;
    }
    const std::vector<uint8_t>& stream = project.compiler.Output();
    ScripterRestart();
    auto* vm = static_cast<cVMachine*>(g_pClassManager->GetVM());
    for (auto _ : state)
    {
        if (!vm->LoadProjectBytes(stream.data(), stream.size(), cVMachine::kLoadFlags, nullptr))
        {
            state.SkipWithError("the compiled project does not load");
            break;
        }
        state.PauseTiming();
        vm->UnloadAll();
        state.ResumeTiming();
    }
    ScripterShutdown();
    state.counters["files"] = kFiles;
    state.counters["xsc_bytes"] = static_cast<double>(stream.size());
}
BENCHMARK(BM_LoadAndLinkProject)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // The compiler's log lines carry their channel names.
    cDebugSystem::OpenDebugChannels();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
