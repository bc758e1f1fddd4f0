// cScrCompiler: the script compiler's driver. It imports the engine's export table, reads a
// project list (".spl", nested lists expanded in place) or a single source, parses every ".scr"
// once together with the files their include declarations name, runs the checks and code
// generation and writes one compiled project ".xsc" (and, on request, a ".sas" listing).
// Files are reached through the caller's reader and writer, so the same driver serves the
// engine, the command-line tool and tests. Diagnostics go to the "SCRIPT" channel and are kept.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct tScrFileAccess
{
    // Reads a whole file by name; false when it cannot be opened.
    std::function<bool(const std::string& name, std::string* bytes)> read;
    // Writes a whole file; false when it cannot be written.
    std::function<bool(const std::string& name, const std::vector<uint8_t>& bytes)> write;
};

class cScrCompiler
{
public:
    explicit cScrCompiler(tScrFileAccess files) : m_files(std::move(files)) {}

    // Imports the export table (normally "Scripts\scripter.exp"); false when it is missing or
    // damaged.
    bool ImportExportTable(const std::string& path);
    // Compiles the project and writes the compiled stream to `outputPath`, or, when that is
    // empty, next to a ".spl" list (its extension replaced by "xsc") or to the first source's
    // name + ".xsc". Nothing is written when the compile fails.
    bool CompileProject(const std::string& projectPath, const std::string& outputPath = std::string());
    // Compiles a project without writing anything: the stream is left in Output(). The path is
    // taken as a project list unless it names a ".scr" source.
    bool CompileInMemory(const std::string& projectPath);
    // Compiles source text held in memory, with the files its include declarations name, as a
    // project of its own whose first file is called `name`; nothing is written.
    bool CompileBuffer(const std::string& name, const std::string& text);
    // Also write a listing of the finished instructions: the output's name with ".sas".
    void SetWriteListing(bool write) { m_listing = write; }

    int Errors() const { return m_errors; }
    int Warnings() const { return m_warnings; }
    const std::vector<std::string>& Diagnostics() const { return m_diagnostics; }
    // The compiled stream of the last successful compile, and the name it was written to (empty
    // when compiled in memory).
    const std::vector<uint8_t>& Output() const { return m_output; }
    const std::string& OutputPath() const { return m_outputPath; }
    // Number of source lines the last compile read.
    int64_t SourceLines() const { return m_sourceLines; }

private:
    void StartCompile();
    // The source names of a project list, or the path itself when it is not one.
    bool ListSources(const std::string& projectPath, bool isList, std::vector<std::string>* names);
    // Parses the sources (the first one's text given when firstText is set) and their includes,
    // checks and finishes them into Output().
    bool Compile(std::vector<std::string> names, const std::string* firstText);
    bool Write(const std::string& output);

    tScrFileAccess m_files;
    std::string m_exportTable;
    bool m_listing = false;
    int m_errors = 0;
    int m_warnings = 0;
    std::vector<std::string> m_diagnostics;
    std::vector<uint8_t> m_output;
    std::string m_listingText;
    std::string m_outputPath;
    int64_t m_sourceLines = 0;
};
