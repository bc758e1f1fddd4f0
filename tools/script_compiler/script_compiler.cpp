// script_compiler: compiles a script project for game teams' build scripts.
//
//   script_compiler [-r root] [-e export_table] [-o output.xsc] [-l] project.spl|source.scr
//
// Names inside projects are relative to the root folder (the game's data folder, default the
// current one) and may use '\' and any letter case, as the engine's file system allows.
// Diagnostics go to standard error. Exit code: 0 compiled, 1 errors in the project, 2 bad
// arguments or no export table.
#include "quorblet/script_compiler.h"
#include "quorblet/debug_system.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
namespace fs = std::filesystem;

// The existing path that names `name` under `root`, matching each part without regard to case.
fs::path Resolve(const fs::path& root, std::string name)
{
    for (char& c : name)
        if (c == '\\') c = '/';
    const fs::path exact = root / name;
    std::error_code error;
    if (fs::exists(exact, error)) return exact;
    fs::path found = root;
    for (const fs::path& part : fs::path(name))
    {
        const fs::path direct = found / part;
        if (fs::exists(direct, error))
        {
            found = direct;
            continue;
        }
        if (!fs::is_directory(found, error)) return exact;
        bool matched = false;
        for (const fs::directory_entry& entry : fs::directory_iterator(found, error))
        {
            if (strcasecmp(entry.path().filename().c_str(), part.c_str()) == 0)
            {
                found = entry.path();
                matched = true;
                break;
            }
        }
        if (!matched) found = direct; // a new file is written under the name as given
    }
    return found;
}

int Usage()
{
    std::fprintf(stderr, "usage: script_compiler [-r root] [-e export_table] [-o output.xsc] [-l] "
                         "project.spl|source.scr\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    cDebugSystem::OpenDebugChannels();
    std::string root = ".";
    std::string exportTable = "Scripts\\scripter.exp";
    std::string output;
    std::string project;
    bool listing = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "-r" && hasValue)
            root = argv[++i];
        else if (argument == "-e" && hasValue)
            exportTable = argv[++i];
        else if (argument == "-o" && hasValue)
            output = argv[++i];
        else if (argument == "-l")
            listing = true;
        else if (project.empty() && !argument.empty() && argument[0] != '-')
            project = argument;
        else
            return Usage();
    }
    if (project.empty()) return Usage();

    tScrFileAccess files;
    files.read = [&root](const std::string& name, std::string* bytes)
    {
        std::ifstream in(Resolve(root, name), std::ios::binary);
        if (!in) return false;
        bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !in.bad();
    };
    files.write = [&root](const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(Resolve(root, name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    };

    cScrCompiler compiler(files);
    if (!compiler.ImportExportTable(exportTable))
    {
        std::fprintf(stderr, "script_compiler: cannot read the export table %s\n", exportTable.c_str());
        return 2;
    }
    compiler.SetWriteListing(listing);
    const bool compiled = compiler.CompileProject(project, output);
    for (const std::string& line : compiler.Diagnostics())
        std::fputs(line.c_str(), stderr);
    if (!compiled)
    {
        std::fprintf(stderr, "script_compiler: %s: %d error(s), %d warning(s)\n", project.c_str(),
                     compiler.Errors(), compiler.Warnings());
        return 1;
    }
    std::fprintf(stderr, "script_compiler: wrote %s (%d warning(s))\n", compiler.OutputPath().c_str(),
                 compiler.Warnings());
    return 0;
}
