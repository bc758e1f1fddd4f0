// The front end: parse each source, then the semantic passes.
#include "quorblet/script_front_end.h"

#include "script/compiler/compile_unit.h"
#include "script/compiler/scr_parser.h"
#include "script/compiler/semantic.h"

// Takes a compilation from source text to analysed unit, with one cScrUnit holding everything the
// steps share. AddSource parses one source at a time into that unit, and Analyse then runs the
// semantic passes over all of them, so it belongs after the last source. Error counts and message
// lines are read back from the unit's diagnostics.
cScrFrontEnd::cScrFrontEnd() : m_unit(std::make_unique<cScrUnit>()) {}

cScrFrontEnd::~cScrFrontEnd() = default;

bool cScrFrontEnd::ImportExportTable(const uint8_t* data, size_t size)
{
    return m_unit->imports.Read(data, size);
}

bool cScrFrontEnd::AddSource(const char* name, const char* text, size_t length)
{
    tUnitFile file;
    file.name = name ? name : "";
    file.firstString = m_unit->strings.Count();
    m_unit->files.push_back(file);
    std::vector<std::string> names;
    // Rebuilt in full before parsing, so messages about the new file can already be given its
    // name.
    for (const tUnitFile& each : m_unit->files)
        names.push_back(each.name);
    m_unit->diagnostics.SetFileNames(std::move(names));
    cScrParser parser(*m_unit, static_cast<int>(m_unit->files.size()) - 1, text, length);
    const int result = parser.Parse();
    return result == PARSE_OK && !parser.HadSyntaxError();
}

int cScrFrontEnd::Analyse()
{
    if (m_unit->diagnostics.Errors() > 0) return DIAG_GENERAL;
    cScrSemantics semantics(*m_unit);
    return semantics.Run();
}

int cScrFrontEnd::Errors() const
{
    return m_unit->diagnostics.Errors();
}

int cScrFrontEnd::Warnings() const
{
    return m_unit->diagnostics.Warnings();
}

const std::vector<std::string>& cScrFrontEnd::Diagnostics() const
{
    return m_unit->diagnostics.Lines();
}
