// cScrDiagnostics: the compiler's one reporter. Negative codes: -1..-50 errors, -51..-89 and
// -100 and below internal errors, -90..-99 warnings (-90..-92 are silent). Every line goes to
// the "SCRIPT" channel and is kept for the caller.
#pragma once

#include <string>
#include <vector>

// Diagnostic codes the checks use by name.
enum eScrDiagnostic : int
{
    DIAG_CLASS_DEFINED = -5,
    DIAG_BASE_CLASS = -2,
    DIAG_STATE_SCOPE = -3,
    DIAG_BASE_STATE = -4,
    DIAG_STATE_DEFINED = -6,
    DIAG_VARIABLE_DEFINED = -7,
    DIAG_PARAM_SCOPE = -8,
    DIAG_SCOPE = -9,
    DIAG_ID_NOT_FOUND = -10,
    DIAG_LOCAL_INFO = -11,
    DIAG_OVERRIDE_FUNCTION = -15,
    DIAG_NO_RETURNING_FUNCTION = -16,
    DIAG_CHILD1 = -17,
    DIAG_CHILD2 = -18,
    DIAG_NOT_VARIABLE = -23,
    DIAG_LEFT_MEMBER = -25,
    DIAG_BREAKABLE = -26,
    DIAG_CLASS_SIZE = -27,
    DIAG_CONTINUE = -28,
    DIAG_RETURN_MISSING = -29,
    DIAG_TYPES = -30,
    DIAG_INDEX = -31,
    DIAG_VOID_RETURN = -32,
    DIAG_CASE_SELECTOR = -33,
    DIAG_CASE_LABEL = -34,
    DIAG_DEFAULTS = -35,
    DIAG_CALL = -36,
    DIAG_CLASS_TYPE = -37,
    DIAG_STATE_CALL = -39,
    DIAG_MANAGE = -40,
    DIAG_LATENT_SCOPE = -41,
    DIAG_LATENT_CALL = -42,
    DIAG_STATE_CHANGING = -43,
    DIAG_CYCLIC = -44,
    DIAG_BASE_OBJECT = -45,
    DIAG_NAME_TOO_LONG = -47,
    DIAG_PROJECT_LOOP = -48,
    DIAG_GENERAL = -52,
    DIAG_CHILD1_RESULT = -53,
    DIAG_CHILD2_RESULT = -54,
    DIAG_UNKNOWN_RETURN = -58,
    DIAG_INITIALIZER_TYPE = -59,
    DIAG_INITIALIZER_OPERATION = -60,
    DIAG_LATENT_UNKNOWN = -93,
    DIAG_LATENT_OUTSIDE_UPDATE = -94,
};

class cScrDiagnostics
{
public:
    // Names of the project's files (without ".scr"), by file index.
    void SetFileNames(std::vector<std::string> names) { m_fileNames = std::move(names); }
    // Reports and returns the code; identifierText (may be null) stands in the name field.
    int Report(int file, int code, int line, const char* identifierText);
    // "Syntax error on line : %i : %s\n".
    void SyntaxError(int line, const char* what);
    // Counts an error reported elsewhere.
    void CountError() { ++m_errors; }

    int Errors() const { return m_errors; }
    int Warnings() const { return m_warnings; }
    const std::vector<std::string>& Lines() const { return m_lines; }
    void Reset();

    static const char* Message(int code);
    static bool IsWarning(int code) { return code <= -90 && code >= -99; }
    static bool IsSilent(int code) { return code <= -90 && code >= -92; }

private:
    void Emit(const std::string& line);

    std::vector<std::string> m_fileNames;
    std::vector<std::string> m_lines;
    int m_errors = 0;
    int m_warnings = 0;
};
