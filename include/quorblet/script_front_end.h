// cScrFrontEnd: the front end of the script compiler. It imports the engine's export table,
// parses ".scr" sources one by one and runs the semantic passes over all of them; code emission
// takes the checked tree from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cScrUnit;

// One compilation: sources are added in project order, then Analyse runs once. Diagnostics go
// to the "SCRIPT" channel and are kept in Diagnostics().
class cScrFrontEnd
{
public:
    cScrFrontEnd();
    ~cScrFrontEnd();
    cScrFrontEnd(const cScrFrontEnd&) = delete;
    cScrFrontEnd& operator=(const cScrFrontEnd&) = delete;

    // The bytes of an export table file; false when they are truncated or damaged.
    bool ImportExportTable(const uint8_t* data, size_t size);
    // Parses one source file (name without ".scr"); false on any syntax error, and the file's
    // tree is then left out.
    bool AddSource(const char* name, const char* text, size_t length);
    // Definitions, inheritance, checks, class sizes and offsets: 0, or the first failing
    // pass's most negative diagnostic code.
    int Analyse();

    int Errors() const;
    int Warnings() const;
    const std::vector<std::string>& Diagnostics() const;
    cScrUnit& Unit() { return *m_unit; }

private:
    std::unique_ptr<cScrUnit> m_unit;
};
