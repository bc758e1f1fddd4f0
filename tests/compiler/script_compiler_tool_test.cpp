// The script_compiler command line: exit codes and whether the compiled project is written. Each
// case starts a process (a few tenths of a second), so one case per exit code.
#include "compiler_fixture.h"

#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

// The tool is built beside the test programs: <build>/tools/script_compiler.
fs::path ToolPath()
{
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "script_compiler";
}

TEST(ScriptCompilerTool, ExitCodesSayWhatHappenedAndOnlySuccessWritesTheProject)
{
    const fs::path tool = ToolPath();
    ASSERT_TRUE(fs::exists(tool)) << tool;
    test::TempDir dir;
    fs::create_directory(dir.File("Scripts"));
    const std::vector<uint8_t> table = test::TestExportTable();
    test::WriteWholeFile(dir.File("Scripts/scripter.exp"), std::string(table.begin(), table.end()));
    test::WriteWholeFile(dir.File("good.scr"), "int main() { return 1; }\n");
    test::WriteWholeFile(dir.File("bad.scr"), "int main() { return missing; }\n");
    const struct
    {
        const char* what;
        std::string arguments;
        int exitCode;
        bool written;
    } cases[] = {
        {"a source that compiles", "good.scr", 0, true},
        {"a source with errors", "bad.scr", 1, false},
        {"an unknown option", "-x good.scr", 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string output = dir.File("out.xsc");
        fs::remove(output);
        const std::string command = tool.string() + " -r " + dir.Path() + " -o out.xsc " + c.arguments +
                                    " >" + dir.File("log.txt") + " 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << test::ReadWholeFile(dir.File("log.txt"));
        EXPECT_EQ(fs::exists(output), c.written);
    }
}
} // namespace
