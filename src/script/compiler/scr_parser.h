// cScrParser: turns the tokens of one source file into its list of syntax-tree nodes and appends
// that list to the compilation's tree. A syntax error inside a statement list is reported once
// and parsing resumes after the next ';'; an error anywhere else ends the parse.
#pragma once

#include "script/compiler/scr_lexer.h"

#include <cstddef>

class cScrUnit;
struct cTreeNod;
struct tNodeChecks;

enum eParseResult : int
{
    PARSE_OK = 0,       // accepted, possibly after recovering from syntax errors
    PARSE_ABORTED = 1,  // an error outside a statement list, or end of input while recovering
    PARSE_OVERFLOW = 2, // nesting too deep
};

class cScrParser
{
public:
    // Scans text as file number file of the unit (the file record must exist).
    cScrParser(cScrUnit& unit, int file, const char* text, size_t length);

    int Parse();
    // Whether any syntax error was met (the file's tree must then not be used).
    bool HadSyntaxError() const { return m_syntaxError; }

private:
    // Token handling.
    void Advance();
    const tScrToken& PeekNext();
    bool Is(int code) const { return m_tok.code == code; }
    bool Accept(int code);
    bool Expect(int code);
    void SyntaxError(const char* what = "parse error");
    // Nesting too deep: reported once, and the parse ends.
    void Overflow();
    bool Failed() const { return m_error; }

    cTreeNod* Node(const tNodeChecks& checks, int op, int declType, int name = -1, int name2 = -1,
                   cTreeNod* c1 = nullptr, cTreeNod* c2 = nullptr, cTreeNod* c3 = nullptr,
                   cTreeNod* c4 = nullptr);
    static cTreeNod* Join(cTreeNod* list, cTreeNod* item);
    int Intern(int identifier);

    // Declarations.
    cTreeNod* ParseDeclaration();
    cTreeNod* ParseClass();
    cTreeNod* ParseConstant();
    cTreeNod* ParseInstanceBlock();
    cTreeNod* ParseMembers();
    cTreeNod* ParseMember();
    cTreeNod* ParseState();
    cTreeNod* ParseStateMembers();
    cTreeNod* ParseAccessMarker();
    cTreeNod* ParseFunction(int returnType, int name);
    cTreeNod* ParseParameters();
    cTreeNod* ParseParameter();
    cTreeNod* ParseVariables(int type, bool classType);
    cTreeNod* ParseDeclarator();
    cTreeNod* ParseLiteral();
    bool IsBasicType() const;
    int TakeBasicType();
    int TakeIdentifier();

    // Statements.
    cTreeNod* ParseBody();
    cTreeNod* ParseStatements();
    cTreeNod* ParseStatement();
    cTreeNod* ParseStatementBody();
    cTreeNod* ParseExpressionStatement();
    cTreeNod* ParseSwitch(int op);
    cTreeNod* ParseCases();
    cTreeNod* ParseKeywordCall(const tNodeChecks& checks, int op, int arguments);

    // Expressions.
    cTreeNod* ParseExpression();
    cTreeNod* ParseBinary(int level);
    cTreeNod* ParseUnary();
    cTreeNod* ParsePrimary();
    cTreeNod* ParseBuiltin();
    cTreeNod* ParseName();
    cTreeNod* ParseNameTail(cTreeNod* name);
    cTreeNod* ParseAssignmentTail(cTreeNod* name);
    bool IsAssignmentTail() const;
    cTreeNod* ParseCallArguments(cTreeNod* name);
    cTreeNod* ParseArguments();
    cTreeNod* ParseParenthesised(int count);

    cScrUnit& m_unit;
    int m_file;
    cScrLexer m_lexer;
    tScrToken m_tok;
    tScrToken m_peek;
    bool m_hasPeek = false;
    bool m_error = false;   // an error is being unwound
    bool m_aborted = false; // the parse cannot go on
    bool m_overflow = false;
    bool m_syntaxError = false;
    int m_quietShifts = 0; // tokens to shift after a recovery before errors are reported again
    int m_depth = 0;       // recursion depth of the statement and expression parsers
};
