// Diagnostic texts and the reporter.
#include "script/compiler/diagnostics.h"

#include "quorblet/debug_system.h"
#include "quorblet/script_types.h"

#include <cstdio>

namespace
{
// Turns a diagnostic code into one line of text, counts it and passes it on. Report builds the
// line from file name, line number, severity, identifier and the table's text; SyntaxError builds
// its own shorter form. Both end in Emit, which keeps the line and writes it to the log. The
// severity follows from the number's range alone, so a new code must be placed in the right range.
// File names have to be set before reporting, or the lines carry none.
struct tMessage
{
    int code;
    const char* text;
};

// Searched from the top by code, so the order is free but each code should appear once. Numbers
// without an entry are still reported, without a text.
constexpr tMessage kMessages[] = {
    {-1, "Classes can be defined only in the main scope ! (definition ignored)"},
    {-2, "Base class not defined ! (definition ignored)"},
    {-3, "States can be defined only in the class scope ! (definition ignored)"},
    {-4, "Base state not defined ! (definition ignored)"},
    {-5, "Classes allready defined ! (definition ignored)"},
    {-6, "State allready defined ! (definition ignored)"},
    {-7, "Variabile allready defined ! (definition ignored)"},
    {-8, "Parameters not in function ! (definition ignored)"},
    {-9, "Scope not found ignored)"},
    {-10, "ID not found"},
    {-11, "Local information not found"},
    {-12, "Unable to overide class"},
    {-13, "Unable to overide variabile"},
    {-14, "Data not found"},
    {-15, "Unable to overide function"},
    {-16, "Unable to find returning function"},
    {-17, "Child 1 ot found"},
    {-18, "Child 2 ot found"},
    {-19, "Child 3 ot found"},
    {-20, "Child 4 ot found"},
    {-21, "Child 5 ot found"},
    {-22, "ID not defining structure"},
    {-23, "ID not defining variabile"},
    {-24, "Left ID not defined"},
    {-25, "Left member invalid"},
    {-26, "Breakable block not found"},
    {-27, "Unable to calculate class size"},
    {-28, "Continue block not found"},
    {-29, "Return not found"},
    {-30, "Uncompatibile types"},
    {-31, "Index expresion expected"},
    {-32, "Void function returning non void"},
    {-33, "Case expresion invalid"},
    {-34, "Case operator invalid"},
    {-35, "Too many defaults stated in switch"},
    {-36, "Invalid function call"},
    {-37, "Class type not found"},
    {-38, "Channel not public (try use <channel name> in project file"},
    {-39, "Invalid state call"},
    {-40, "Unable to manage variabile (should have the most base class cBaseClass)"},
    {-41, "Latent functions should be declared inside a class"},
    {-42, "Latent functions should be called inside Update or inside a latent function"},
    {-43, "State channging functions can be called only for managed objects"},
    {-44, "Ciclic inheritance found"},
    {-45, "Should be inside a cBaseClass derived object"},
    {-46, "Illegal named usage"},
    {-47, "Name longer than 259 bytes"},
    {-48, "Project list includes itself"},
    {-51, "Undefined child"},
    {-52, "General error"},
    {-53, "Child 1 return not found"},
    {-54, "Child 2 return not found"},
    {-55, "Child 3 return not found"},
    {-56, "Child 4 return not found"},
    {-57, "Child 5 return not found"},
    {-58, "Unable to determine return type!\nPlease check if the returned value (if one) is used (MAY CRASH "
          "OTHERWISE!)"},
    {-59, "Wrong type used in initializer"},
    {-60, "Wrong operation used in initializer (use only +, -, *, /, %, |, &)"},
    {-61, "Invalid operand"},
    {-93, "Cannot detect latent status"},
    {-94,
     "Possible latent call outside update. \n Pfease check if latent object has a chance to exit the latent "
     "state!"},
    {-100, "Next's input not found"},
    {-101, "Child 1's input not found"},
    {-102, "Child 2's input not found"},
    {-103, "Child 3's input not found"},
    {-104, "Child 4's input not found"},
    {-105, "Child 5's input not found"},
    {-106, "Child 1's output not found"},
    {-107, "Child 2's output not found"},
    {-108, "Child 3's output not found"},
    {-109, "Child 4's output not found"},
    {-110, "Child 5's output not found"},
    {-111, "Invalid variabile scope"},
    {-112, "Call information not found"},
};

// File names are cut to leave room for ".scr" in a 257-byte field.
constexpr size_t kMaxFileName = 253;
} // namespace

// Returns a string literal that the caller must not free, or null for a code without an entry.
const char* cScrDiagnostics::Message(int code)
{
    for (const tMessage& message : kMessages)
    {
        if (message.code == code) return message.text;
    }
    return nullptr;
}

void cScrDiagnostics::Emit(const std::string& line)
{
    m_lines.push_back(line);
    // The line is passed as an argument and not as the format, since a percent sign in an
    // identifier or file name would otherwise be read as a conversion.
    cDebugSystem::SendToLog(kScriptChannel, "%s", line.c_str());
}

// Handing the code back lets a check report and fail in one statement.
int cScrDiagnostics::Report(int file, int code, int line, const char* identifierText)
{
    // Silent codes also fall in the warning range, so they must leave before the counters.
    if (IsSilent(code)) return code;
    // Internal errors count as errors too.
    if (IsWarning(code))
        ++m_warnings;
    else
        ++m_errors;
    std::string text;
    // With a file index outside the list, the line starts at " : LINE".
    if (file >= 0 && file < static_cast<int>(m_fileNames.size()))
        text = m_fileNames[file].substr(0, kMaxFileName) + ".scr";
    // The longest int takes 11 characters, which makes 22 with the fixed text and the terminator.
    char lineField[32];
    std::snprintf(lineField, sizeof lineField, " : LINE %i: ", line);
    text += lineField;
    text += IsWarning(code) ? " WARNING : " : (code >= -50 && code <= -1 ? " ERROR: " : " INTERNAL ERROR : ");
    text += identifierText ? identifierText : "";
    text += " ";
    const char* message = Message(code);
    if (message) text += message;
    text += message ? " \n" : "\n";
    Emit(text);
    return code;
}

void cScrDiagnostics::SyntaxError(int line, const char* what)
{
    ++m_errors;
    char text[96];
    // Text beyond 95 characters is cut, including the line end.
    std::snprintf(text, sizeof text, "Syntax error on line : %i : %s\n", line, what);
    Emit(text);
}

// The file names stay, so the same project can be reported on again without setting them.
void cScrDiagnostics::Reset()
{
    m_lines.clear();
    m_errors = 0;
    m_warnings = 0;
}
