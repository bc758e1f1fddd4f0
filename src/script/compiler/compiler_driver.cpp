// The compiler driver: project list, parsing with includes, checks, code, the compiled stream.
#include "quorblet/script_compiler.h"

#include "quorblet/debug_system.h"
#include "quorblet/script_front_end.h"
#include "quorblet/script_types.h"
#include "quorblet/xsc_stream.h"
#include "script/compiler/code_emit.h"
#include "script/compiler/compile_unit.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/project_build.h"
#include "script/compiler/project_list.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <unordered_set>

namespace
{
std::string Lower(std::string text)
{
    // The parameter is unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The name without its extension; a name whose only dot is its first character is kept whole.
std::string WithoutExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    // A dot before the last separator belongs to a directory: "dir.x/main" is kept whole, while
    // "src/main.scr" gives "src/main".
    if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && dot < slash)) return name;
    return name.substr(0, dot);
}

bool HasExtension(const std::string& name, const char* extension)
{
    // Only the name is lowered, so the extension must be passed in lower case, with its dot.
    const std::string lower = Lower(name);
    const std::string wanted = extension;
    return lower.size() >= wanted.size() &&
           lower.compare(lower.size() - wanted.size(), wanted.size(), wanted) == 0;
}

// Names compare as the file system does: without regard to case, either separator.
std::string Key(const std::string& name)
{
    // "Scripts/Main.scr" and "scripts\main" both give "scripts\main", so they count as one source.
    std::string key = Lower(WithoutExtension(name));
    std::replace(key.begin(), key.end(), '/', '\\');
    return key;
}

int64_t CountLines(const std::string& text)
{
    // A last line without a newline counts too: "a\nb" and "a\nb\n" are both 2 lines, and empty
    // text is 0.
    return std::count(text.begin(), text.end(), '\n') + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// The instruction's name; a member of a family of variants is its family's name and the variant.
std::string InstructionName(const tScrInstruction& code)
{
    const tScrInstructionName* family = nullptr;
    // Looks for the entry of the same group with the highest number not above op. With entries at
    // 10 and 20, op 22 is shown as the second name followed by "+2".
    for (const tScrInstructionName& entry : kScrInstructionNames)
        if (entry.group == code.group && entry.number <= code.op &&
            (!family || entry.number > family->number))
            family = &entry;
    // No entry at or below op: the raw numbers are shown as "group:op".
    if (!family) return std::to_string(code.group) + ":" + std::to_string(code.op);
    return code.op == family->number
               ? family->name
               : family->name + std::string("+") + std::to_string(code.op - family->number);
}

std::string Listing(const tProjectBuild& build, const std::vector<std::string>& paths)
{
    std::string text;
    char line[96];
    for (size_t file = 0; file < build.code.size(); ++file)
    {
        text += "; " + (file < paths.size() ? paths[file] : std::string()) + "\n";
        for (size_t i = 0; i < build.code[file].size(); ++i)
        {
            const tScrInstruction& code = build.code[file][i];
            // The operand is printed as signed, and snprintf cuts a line that would overflow the
            // buffer.
            std::snprintf(line, sizeof(line), "%6zu %5d  %-28s %d\n", i, build.lines[file][i],
                          InstructionName(code).c_str(), static_cast<int32_t>(code.operand));
            text += line;
        }
    }
    return text;
}
} // namespace

bool cScrCompiler::ImportExportTable(const std::string& path)
{
    std::string bytes;
    if (!m_files.read(path, &bytes))
    {
        cDebugSystem::SendToLog(kScriptChannel, "Unable to open export table (%s)\n", path.c_str());
        return false;
    }
    // The table is tried on a throwaway front end first. The stored bytes are replaced only when
    // it is accepted, so a failed import keeps the previous table; Compile imports them again into
    // each new front end.
    cScrFrontEnd check;
    if (!check.ImportExportTable(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) return false;
    m_exportTable = std::move(bytes);
    return true;
}

void cScrCompiler::StartCompile()
{
    // The export table and the listing switch are left alone, as they apply to later compilations
    // too.
    m_errors = 0;
    m_warnings = 0;
    m_diagnostics.clear();
    m_output.clear();
    m_outputPath.clear();
    m_listingText.clear();
    m_sourceLines = 0;
}

bool cScrCompiler::CompileProject(const std::string& projectPath, const std::string& outputPath)
{
    StartCompile();
    std::vector<std::string> names;
    bool compiled =
        ListSources(projectPath, HasExtension(projectPath, ".spl"), &names) && Compile(names, nullptr);
    if (compiled)
    {
        // An explicit path wins. Otherwise a list keeps its name up to the dot, "game.spl" giving
        // "game.xsc", and a single source takes its own name. Compile works on a copy of names, so
        // front() is still the source as it was listed.
        const std::string output = !outputPath.empty() ? outputPath
                                   : HasExtension(projectPath, ".spl")
                                       ? projectPath.substr(0, projectPath.size() - 3) + "xsc"
                                       : WithoutExtension(names.front()) + ".xsc";
        compiled = Write(output);
    }
    if (!compiled)
        cDebugSystem::SendToLog(kScriptChannel, "Errors compiling project: %s\n", projectPath.c_str());
    return compiled;
}

bool cScrCompiler::CompileInMemory(const std::string& projectPath)
{
    StartCompile();
    std::vector<std::string> names;
    const bool compiled =
        ListSources(projectPath, !HasExtension(projectPath, ".scr"), &names) && Compile(names, nullptr);
    if (!compiled)
        cDebugSystem::SendToLog(kScriptChannel, "Errors compiling project: %s\n", projectPath.c_str());
    return compiled;
}

bool cScrCompiler::CompileBuffer(const std::string& name, const std::string& text)
{
    StartCompile();
    // The text stands in for the first source only; files it includes are still read through
    // m_files.
    const bool compiled = Compile({name}, &text);
    if (!compiled) cDebugSystem::SendToLog(kScriptChannel, "Error(s) compiling ...\n");
    return compiled;
}

bool cScrCompiler::ListSources(const std::string& projectPath, bool isList, std::vector<std::string>* names)
{
    if (!isList)
    {
        names->push_back(projectPath);
        return true;
    }
    cScrDiagnostics diagnostics;
    const bool listed = ScrExpandProjectList(projectPath, m_files.read, diagnostics, names);
    // Kept here because a failed expansion means Compile never runs; when it does run, it replaces
    // both with the front end's own results.
    m_errors = diagnostics.Errors();
    m_diagnostics = diagnostics.Lines();
    return listed;
}

bool cScrCompiler::Compile(std::vector<std::string> names, const std::string* firstText)
{
    cScrFrontEnd frontEnd;
    cScrUnit& unit = frontEnd.Unit();
    // The front end lives only as long as this call, so every return goes through here to copy its
    // counts and messages out first.
    const auto finish = [&](bool result)
    {
        m_errors = frontEnd.Errors();
        m_warnings = frontEnd.Warnings();
        m_diagnostics = frontEnd.Diagnostics();
        return result;
    };
    if (!frontEnd.ImportExportTable(reinterpret_cast<const uint8_t*>(m_exportTable.data()),
                                    m_exportTable.size()))
        return finish(false);

    // Every source once, in list order; files named only by include declarations follow.
    std::vector<std::string> paths;
    std::unordered_set<std::string> parsed;
    // Walks by index because names grows inside the loop: includes found in a file are appended
    // and parsed in turn, which also covers includes of includes.
    for (size_t next = 0; next < names.size(); ++next)
    {
        const std::string name = WithoutExtension(names[next]);
        // Skipping known keys parses a shared include once and lets files that include each other
        // come to an end.
        if (!parsed.insert(Key(name)).second) continue;
        cDebugSystem::SendToLog(kScriptChannel, "----->> Parsing file: %s\n", name.c_str());
        const std::string path = name + ".scr";
        std::string text;
        if (next == 0 && firstText)
            text = *firstText;
        else if (!m_files.read(path, &text))
        {
            cDebugSystem::SendToLog(kScriptChannel, "ERROR: File not found while compiling: %s\n",
                                    name.c_str());
            // The front end never sees a file that could not be read, so the error has to be
            // counted here.
            unit.diagnostics.CountError();
            return finish(false);
        }
        m_sourceLines += CountLines(text);
        // Taken before AddSource, so it is the index the new file is about to get.
        const int file = static_cast<int>(unit.files.size());
        if (!frontEnd.AddSource(name.c_str(), text.data(), text.size()))
        {
            cDebugSystem::SendToLog(kScriptChannel, "Errors parsing script file %s", name.c_str());
            return finish(false);
        }
        // Pushed once per parsed source, which keeps paths in step with the file indices; the
        // listing relies on that.
        paths.push_back(path);
        // The tree holds the declarations of all files parsed so far; the file test picks out the
        // includes of the newest one.
        for (const cTreeNod* node = unit.root; node; node = node->next)
            if (node->op == TN_INCLUDE && node->file == file) names.push_back(unit.strings.Get(node->name));
    }
    // An empty tree fails before the analysis runs; of the analysis results only negative ones are
    // failures.
    if (!unit.root || frontEnd.Analyse() < 0) return finish(false);

    cIntCodePool pool;
    cScrEmitter emitter(unit, pool);
    const tProjectBuild build = ScrBuildProject(unit, emitter, pool, paths);
    if (!build.error.empty())
    {
        cDebugSystem::SendToLog(kScriptChannel, "%s\n", build.error.c_str());
        return finish(false);
    }
    // Filled only after the build succeeded, so a failed compilation leaves the output as empty as
    // StartCompile made it.
    m_output = XscWrite(build.project);
    if (m_listing) m_listingText = Listing(build, paths);
    return finish(true);
}

bool cScrCompiler::Write(const std::string& output)
{
    if (!m_files.write(output, m_output))
    {
        cDebugSystem::SendToLog(kScriptChannel, "Unable to open file (%s)!\n", output.c_str());
        // A failed write counts as a failed compilation, so the stream is not kept either.
        m_output.clear();
        ++m_errors;
        return false;
    }
    if (m_listing)
    {
        const std::string listingPath = WithoutExtension(output) + ".sas";
        // A listing that cannot be written is only logged; the compiled stream is already in place
        // and the result stays true.
        if (!m_files.write(listingPath, std::vector<uint8_t>(m_listingText.begin(), m_listingText.end())))
            cDebugSystem::SendToLog(kScriptChannel, "Unable to open file (%s)!\n", listingPath.c_str());
    }
    // Set only once the stream is written, so a non-empty path means there is an output file.
    m_outputPath = output;
    return true;
}
