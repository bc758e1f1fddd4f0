// Recursive-descent parser of the script grammar. Operator precedence follows the grammar's
// table (conditional lowest, unary highest, all binary operators left-associative); an
// assignment tail takes the longest expression to its right; else binds to the nearest if.
#include "script/compiler/scr_parser.h"

#include "quorblet/xsc_format.h"

#include "script/compiler/compile_unit.h"
#include "script/compiler/compiler_types.h"
#include "script/compiler/scr_tokens.h"

#include <cstring>

namespace
{
// Deeper nesting than this is refused rather than risking the native stack.
constexpr int kMaxDepth = 500;
// Guards against deep trees that need no deep recursion. ParseBinary builds a + a + a + ... in a
// loop, each turn placing the previous result under a new node, so the tree grows while kMaxDepth
// notices nothing. Node makes the check.
constexpr int kMaxTreeHeight = 2000;

// One binary operator: ParseBinary matches token at the given level and passes op, checks and
// declType on to Node. A higher level binds tighter, and rows with equal levels associate to the
// left.
struct tBinary
{
    int token;
    int level;
    int op;
    tNodeChecks checks;
    int declType;
};

constexpr int kLowestBinaryLevel = 2; // ||; level 1 is the conditional

// A token may appear in one row only, because ParseBinary does not stop at its first match. TOK_OR
// is deliberately absent: ParseCases relies on an expression ending there.
constexpr tBinary kBinary[] = {
    {TOK_OR_OR, 2, TN_OR, checks::kLogical, SCR_TYPE_BOOL},
    {TOK_AND, 3, TN_AND, checks::kLogical, SCR_TYPE_BOOL},
    {'|', 4, TN_BIT_OR, checks::kIntegerOperator, SCR_TYPE_OPERATOR},
    {'^', 5, TN_XOR, checks::kIntegerOperator, SCR_TYPE_OPERATOR},
    {'&', 6, TN_BIT_AND, checks::kIntegerOperator, SCR_TYPE_OPERATOR},
    {TOK_EQ, 7, TN_EQ, checks::kOperator, SCR_TYPE_BOOL},
    {TOK_SIMILAR, 7, TN_SIMILAR, checks::kOperator, SCR_TYPE_BOOL},
    {TOK_NE, 7, TN_NE, checks::kOperator, SCR_TYPE_BOOL},
    {'<', 8, TN_LT, checks::kOperator, SCR_TYPE_BOOL},
    {'>', 8, TN_GT, checks::kOperator, SCR_TYPE_BOOL},
    {TOK_LE, 8, TN_LE, checks::kOperator, SCR_TYPE_BOOL},
    {TOK_GE, 8, TN_GE, checks::kOperator, SCR_TYPE_BOOL},
    {TOK_SHL, 9, TN_SHL, checks::kIntegerOperator, SCR_TYPE_OPERATOR},
    {TOK_SHR, 9, TN_SHR, checks::kIntegerOperator, SCR_TYPE_OPERATOR},
    {'+', 10, TN_ADD, checks::kOperator, SCR_TYPE_OPERATOR},
    {'-', 10, TN_SUB, checks::kOperator, SCR_TYPE_OPERATOR},
    {'*', 11, TN_MUL, checks::kOperator, SCR_TYPE_OPERATOR},
    {'/', 11, TN_DIV, checks::kOperator, SCR_TYPE_OPERATOR},
    {'%', 11, TN_MOD, checks::kIntegerOperator, SCR_TYPE_OPERATOR},
};
// Must equal the largest level in kBinary. ParseBinary moves on to ParseUnary above it, so
// operators on a higher level would never be matched.
constexpr int kHighestBinaryLevel = 11;

// One operator that may follow a name. When operand is false, as for ++ and --, no expression is
// read to its right.
struct tTail
{
    int token;
    int op;
    tNodeChecks checks;
    bool operand;
};

constexpr tTail kTails[] = {
    {'=', TN_ASSIGN, checks::kAssign, true},
    {TOK_DEC, TN_DEC, checks::kStep, false},
    {TOK_INC, TN_INC, checks::kStep, false},
    {TOK_ADD_ASSIGN, TN_ADD_ASSIGN, checks::kAddAssign, true},
    {TOK_SUB_ASSIGN, TN_SUB_ASSIGN, checks::kArithmeticAssign, true},
    {TOK_MUL_ASSIGN, TN_MUL_ASSIGN, checks::kArithmeticAssign, true},
    {TOK_DIV_ASSIGN, TN_DIV_ASSIGN, checks::kArithmeticAssign, true},
    {TOK_MOD_ASSIGN, TN_MOD_ASSIGN, checks::kIntegerAssign, true},
    {TOK_AND_ASSIGN, TN_AND_ASSIGN, checks::kIntegerAssign, true},
    {TOK_XOR_ASSIGN, TN_XOR_ASSIGN, checks::kIntegerAssign, true},
    {TOK_OR_ASSIGN, TN_OR_ASSIGN, checks::kIntegerAssign, true},
    {TOK_SHL_ASSIGN, TN_SHL_ASSIGN, checks::kIntegerAssign, true},
    {TOK_SHR_ASSIGN, TN_SHR_ASSIGN, checks::kIntegerAssign, true},
};

// Built-in functions: token, operation, checks, declared type, argument count.
struct tBuiltin
{
    int token;
    int op;
    tNodeChecks checks;
    int declType;
    // At most 3, the number of child slots ParseBuiltin sets aside.
    int arguments;
};

// Functions with a fixed number of ordinary expression arguments. rand, isvalid, getidx and mid
// have other shapes and are handled before this table is searched.
constexpr tBuiltin kBuiltins[] = {
    {TOK_ABS, TN_ABS, checks::kFloatFunction, SCR_TYPE_OPERATOR, 1},
    {TOK_ATAN, TN_ATAN, checks::kFloatFunction, SCR_TYPE_OPERATOR, 1},
    {TOK_CAPS, TN_CAPS, checks::kStringFunction, SCR_TYPE_OPERATOR, 1},
    {TOK_CLAMP, TN_CLAMP, checks::kFloatArguments, SCR_TYPE_OPERATOR, 3},
    {TOK_COS, TN_COS, checks::kFloatFunction, SCR_TYPE_OPERATOR, 1},
    {TOK_EXP, TN_EXP, checks::kFloatFunction, SCR_TYPE_OPERATOR, 1},
    {TOK_LOG, TN_LOG, checks::kFloatFunction, SCR_TYPE_OPERATOR, 1},
    {TOK_LEN, TN_LEN, checks::kStringFunction, SCR_TYPE_INT, 1},
    {TOK_LEFT, TN_LEFT, checks::kStringIntFunction, SCR_TYPE_OPERATOR, 2},
    {TOK_MIN, TN_MIN, checks::kOperator, SCR_TYPE_OPERATOR, 2},
    {TOK_MAX, TN_MAX, checks::kOperator, SCR_TYPE_OPERATOR, 2},
    {TOK_RIGHT, TN_RIGHT, checks::kStringFunction, SCR_TYPE_OPERATOR, 2},
    {TOK_SIN, TN_SIN, checks::kFloatFunction, SCR_TYPE_FLOAT, 1},
    {TOK_SQRT, TN_SQRT, checks::kFloatFunction, SCR_TYPE_FLOAT, 1},
    {TOK_STRIN, TN_STRIN, checks::kStringArguments, SCR_TYPE_INT, 2},
    {TOK_ATOI, TN_ATOI, checks::kStringFunction, SCR_TYPE_INT, 1},
    {TOK_ATOF, TN_ATOF, checks::kStringFunction, SCR_TYPE_FLOAT, 1},
    {TOK_TAN, TN_TAN, checks::kFloatFunction, SCR_TYPE_FLOAT, 1},
};

// Returns 0 for a token that names no basic type. IsBasicType and TakeBasicType depend on that, so
// none of the type codes returned here may be 0.
int BasicTypeOf(int token)
{
    switch (token)
    {
    case TOK_FLOAT_TYPE:
        return SCR_TYPE_FLOAT;
    case TOK_INT_TYPE:
        return SCR_TYPE_INT;
    case TOK_BOOL_TYPE:
        return SCR_TYPE_BOOL;
    case TOK_STRING_TYPE:
        return SCR_TYPE_STRING;
    case TOK_VECT2_TYPE:
        return SCR_TYPE_VECT2;
    case TOK_VECT3_TYPE:
        return SCR_TYPE_VECT3;
    case TOK_VOID:
        return SCR_TYPE_VOID;
    case TOK_OBJECT:
        return SCR_TYPE_OBJECT;
    default:
        return 0;
    }
}

// Counts one level of recursion for the lifetime of a parse function.
class cDepthGuard
{
public:
    // Counts first and compares later, so the 500th level passes and the 501st is refused. The
    // counter is shared by statements, expressions, unary operands and instance blocks. In "x =
    // (1);" directly in a function body the statement, expression and operand use three levels and
    // each parenthesis adds two, which allows 248 nested parentheses.
    explicit cDepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
    // Runs on every return path, so the many early returns of the parse functions cannot leave the
    // counter too high.
    ~cDepthGuard() { --m_depth; }
    // A copy would decrement the counter a second time without having incremented it.
    cDepthGuard(const cDepthGuard&) = delete;
    cDepthGuard& operator=(const cDepthGuard&) = delete;
    bool TooDeep() const { return m_depth > kMaxDepth; }

private:
    int& m_depth;
};
} // namespace

// The entry files[file] must already exist with its firstString set, since the lexer takes it
// here. No token is read yet; Parse loads the first one.
cScrParser::cScrParser(cScrUnit& unit, int file, const char* text, size_t length)
    : m_unit(unit), m_file(file),
      m_lexer(text, length, unit.identifiers, unit.strings, unit.files[file].firstString)
{
}

// --- tokens ---

void cScrParser::Advance()
{
    // Each consumed token brings error reporting closer to being switched on again after a
    // recovery; see ParseStatement.
    if (m_quietShifts > 0) --m_quietShifts;
    if (m_hasPeek)
    {
        // A token already read by PeekNext must be used up before the lexer is asked for another,
        // or it would be lost.
        m_tok = m_peek;
        m_hasPeek = false;
        return;
    }
    m_tok = m_lexer.Next();
}

// Reads one token beyond m_tok without consuming either, and repeated calls return the same one.
// The lexer has then moved on, so m_lexer.Line() gives the line of the peeked token.
const tScrToken& cScrParser::PeekNext()
{
    if (!m_hasPeek)
    {
        m_peek = m_lexer.Next();
        m_hasPeek = true;
    }
    return m_peek;
}

bool cScrParser::Accept(int code)
{
    if (!Is(code)) return false;
    Advance();
    return true;
}

// On a mismatch the token stays current, so the recovery in ParseStatement starts its search from
// the offending token.
bool cScrParser::Expect(int code)
{
    if (Accept(code)) return true;
    SyntaxError();
    return false;
}

// While m_error is set further errors are ignored, so one mistake gives one message even when
// several callers fail in turn. ParseStatement clears m_error when it recovers, but m_syntaxError
// remains and keeps the tree of this file from being used.
void cScrParser::SyntaxError(const char* what)
{
    if (m_error) return;
    m_error = true;
    m_syntaxError = true;
    // An error shortly after a recovery is likely to be a result of the first one, so it is
    // recorded without a message.
    if (m_quietShifts == 0) m_unit.diagnostics.SyntaxError(m_lexer.Line(), what);
}

// Unlike an ordinary error this also sets m_aborted, which stops ParseStatement from recovering
// and continuing. The message appears once, even during the quiet period after a recovery.
void cScrParser::Overflow()
{
    if (!m_overflow) m_unit.diagnostics.SyntaxError(m_lexer.Line(), "parser stack overflow");
    m_overflow = true;
    m_error = true;
    m_aborted = true;
    m_syntaxError = true;
}

cTreeNod* cScrParser::Node(const tNodeChecks& checks, int op, int declType, int name, int name2, cTreeNod* c1,
                           cTreeNod* c2, cTreeNod* c3, cTreeNod* c4)
{
    // The line recorded is the one the scanner has reached, normally that of the lookahead token.
    // A node built after its closing ';' was consumed therefore carries the line of the token
    // after it.
    cTreeNod* node =
        m_unit.tree.NewNode(checks, op, declType, name, name2, m_lexer.Line(), m_file, c1, c2, c3, c4);
    // The node is returned even when it is too high, so callers learn of the failure from the
    // error flags and not from a null result.
    if (node->height > kMaxTreeHeight && !m_overflow)
    {
        m_overflow = true;
        m_error = true;
        m_aborted = true;
        m_syntaxError = true;
        m_unit.diagnostics.SyntaxError(m_lexer.Line(), "parser stack overflow");
    }
    return node;
}

// Returns the head of the list. Callers must store the result, because for an empty list the item
// itself becomes the head.
cTreeNod* cScrParser::Join(cTreeNod* list, cTreeNod* item)
{
    if (!list) return item;
    list->Append(item);
    return list;
}

// Copies an identifier's text into the string table. Names used for globals, members, managed
// variables and instances go through here; ordinary local names do not.
int cScrParser::Intern(int identifier)
{
    return m_lexer.InternString(m_unit.Identifier(identifier));
}

bool cScrParser::IsBasicType() const
{
    return BasicTypeOf(m_tok.code) != 0;
}

// Returns 0 on failure and leaves the token in place. A caller may go on to TakeIdentifier before
// testing for failure, since a second error is ignored.
int cScrParser::TakeBasicType()
{
    const int type = BasicTypeOf(m_tok.code);
    if (type == 0)
    {
        SyntaxError();
        return 0;
    }
    Advance();
    return type;
}

// Returns -1 on failure, because 0 is a valid identifier index. The value is read before Advance
// replaces m_tok.
int cScrParser::TakeIdentifier()
{
    if (!Is(TOK_IDENTIFIER))
    {
        SyntaxError();
        return -1;
    }
    const int name = static_cast<int>(m_tok.value);
    Advance();
    return name;
}

// --- file and declarations ---

int cScrParser::Parse()
{
    // The parse functions expect their first token in m_tok, so it has to be loaded before
    // anything else.
    Advance();
    // The list begins with a marker node, so even an empty file has a tree and the files joined
    // under root remain distinguishable.
    cTreeNod* list = Node(checks::kNone, TN_FILE_START, 0);
    // Errors inside statements are cleared by ParseStatement, so this loop continues and can
    // report several in one run. An error in a declaration itself is not recovered and ends the
    // file.
    while (!Is(TOK_END) && !m_error)
        list = Join(list, ParseDeclaration());
    // Tested first because an overflow sets m_error as well and would otherwise be returned as
    // PARSE_ABORTED.
    if (m_overflow) return PARSE_OVERFLOW;
    if (m_error) return PARSE_ABORTED;
    // A file with syntax errors is reported but its tree is not used.
    if (m_syntaxError) return PARSE_OK;
    m_unit.files[m_file].tree = list;
    // The files of one unit form a single list: the first successful file becomes the root and
    // later ones are appended in parse order.
    if (m_unit.root)
        m_unit.root->Append(list);
    else
        m_unit.root = list;
    return PARSE_OK;
}

cTreeNod* cScrParser::ParseDeclaration()
{
    if (Is(TOK_CLASS)) return ParseClass();
    if (Is(TOK_CONST)) return ParseConstant();
    if (Is(TOK_NEW)) return ParseInstanceBlock();
    if (Accept(TOK_INCLUDE))
    {
        if (!Is(TOK_STRING))
        {
            SyntaxError();
            return nullptr;
        }
        // This is the index of the path in the string table. The include is recorded as a node and
        // nothing is opened here; no ';' is expected after it.
        const int path = static_cast<int>(m_tok.value);
        Advance();
        return Node(checks::kNone, TN_INCLUDE, 0, path);
    }
    // What remains at file level is a function with a basic return type. ParseFunction starts at
    // the '(' and gets the type and name that were consumed here.
    const int type = TakeBasicType();
    const int name = TakeIdentifier();
    return Failed() ? nullptr : ParseFunction(type, name);
}

cTreeNod* cScrParser::ParseClass()
{
    Advance();
    const int name = TakeIdentifier();
    if (Failed()) return nullptr;
    // "class A;" is a declaration without a body and gets its own operation. In a definition base
    // stays -1 unless extends names a class, and no ';' follows the closing brace.
    if (Accept(';')) return Node(checks::kNone, TN_CLASS_DECL, SCR_TYPE_CLASS_DEF, name);
    int base = -1;
    if (Accept(TOK_EXTENDS)) base = TakeIdentifier();
    if (Failed() || !Expect('{')) return nullptr;
    cTreeNod* members = ParseMembers();
    if (Failed() || !Expect('}')) return nullptr;
    return Node(checks::kNone, TN_CLASS, SCR_TYPE_CLASS_DEF, name, base, members);
}

cTreeNod* cScrParser::ParseLiteral()
{
    // A copy is needed, because Advance overwrites m_tok before the value is used.
    const tScrToken token = m_tok;
    switch (token.code)
    {
    case TOK_INTEGER:
        Advance();
        // The 32 bits are kept and reinterpreted as signed, so the source number 4294967295
        // becomes -1.
        return Node(checks::kNone, TN_CONST_INT, SCR_TYPE_INT, static_cast<int>(token.value));
    case TOK_BOOLEAN:
        Advance();
        return Node(checks::kNone, TN_CONST_INT, SCR_TYPE_BOOL, static_cast<int>(token.value));
    case TOK_CHARACTER:
        Advance();
        // The lexer delivers the byte as 0 to 255, and the cast makes it signed: byte 200 becomes
        // -56.
        return Node(checks::kNone, TN_CONST_INT, SCR_TYPE_INT, static_cast<signed char>(token.value));
    case TOK_STRING:
        // The compiled format carries no longer string; refusing it here keeps compiler and loader agreed.
        if (std::strlen(m_unit.strings.Get(static_cast<int>(token.value))) >
            static_cast<size_t>(kXscMaxString))
        {
            SyntaxError("string literal longer than 2047 bytes");
            return nullptr;
        }
        Advance();
        return Node(checks::kNone, TN_CONST_STRING, SCR_TYPE_STRING, static_cast<int>(token.value));
    case TOK_FLOAT:
    {
        Advance();
        cTreeNod* node = Node(checks::kNone, TN_CONST_FLOAT, SCR_TYPE_FLOAT);
        // Copies the bit pattern that ScanNumber stored. A plain conversion would turn the pattern
        // into a large number instead of the float.
        std::memcpy(&node->floatValue, &token.value, sizeof node->floatValue);
        return node;
    }
    default:
        SyntaxError();
        return nullptr;
    }
}

// Handles both "const int N = -5;" and "const int T[3] = {1, -2, 3};". ParseLiteral does not
// accept a sign, so the minus is taken here and kept in the operation while the literal stays
// positive. Whether the literal fits the type, or the element count fits the size, is not checked
// here.
cTreeNod* cScrParser::ParseConstant()
{
    Advance();
    const int type = TakeBasicType();
    const int name = TakeIdentifier();
    if (Failed()) return nullptr;
    if (Accept('['))
    {
        cTreeNod* size = ParseLiteral();
        if (Failed() || !Expect(']') || !Expect('=') || !Expect('{')) return nullptr;
        cTreeNod* elements = nullptr;
        // At least one element is required, and since a comma must be followed by a literal, a
        // trailing comma is a syntax error.
        do
        {
            const bool negative = Accept('-');
            cTreeNod* literal = ParseLiteral();
            if (Failed()) return nullptr;
            elements = Join(elements, Node(checks::kNone, negative ? TN_CONST_ELEM_NEG : TN_CONST_ELEM,
                                           SCR_TYPE_STATEMENT, -1, -1, literal));
        } while (Accept(','));
        if (!Expect('}') || !Expect(';')) return nullptr;
        return Node(checks::kNone, TN_CONST_ARRAY, SCR_TYPE_STATEMENT, name, type, size, elements);
    }
    if (!Expect('=')) return nullptr;
    const bool negative = Accept('-');
    cTreeNod* literal = ParseLiteral();
    if (Failed() || !Expect(';')) return nullptr;
    return Node(checks::kNone, negative ? TN_CONST_NEG : TN_CONST, SCR_TYPE_STATEMENT, name, type, literal);
}

// Parses "new Class(name) { field = value; new Other(inner) { } }". Fields and nested instances
// share one list in source order. Blocks nest by recursion, hence the depth guard. No ';' follows
// the closing brace.
cTreeNod* cScrParser::ParseInstanceBlock()
{
    cDepthGuard guard(m_depth);
    if (guard.TooDeep())
    {
        Overflow();
        return nullptr;
    }
    Advance();
    const int className = TakeIdentifier();
    if (Failed() || !Expect('(')) return nullptr;
    const int instanceName = TakeIdentifier();
    if (Failed() || !Expect(')') || !Expect('{')) return nullptr;
    Intern(className);
    Intern(instanceName);
    cTreeNod* body = nullptr;
    // Needs no test for the end of input: there TakeIdentifier fails and the error ends the loop.
    while (!Is('}') && !Failed())
    {
        if (Is(TOK_NEW))
        {
            body = Join(body, ParseInstanceBlock());
            continue;
        }
        const int field = TakeIdentifier();
        if (Failed() || !Expect('=')) return nullptr;
        cTreeNod* value = ParseExpression();
        if (Failed() || !Expect(';')) return nullptr;
        body = Join(body, Node(checks::kNone, TN_NEW_FIELD, SCR_TYPE_STATEMENT, field, -1, value));
    }
    if (Failed() || !Expect('}')) return nullptr;
    // Gives an instance without fields a placeholder, so a null body does not occur in a finished
    // TN_NEW node.
    if (!body) body = Node(checks::kNone, TN_EMPTY, 0);
    return Node(checks::kClassType, TN_NEW, SCR_TYPE_CLASS_DEF, instanceName, className, body);
}

cTreeNod* cScrParser::ParseMembers()
{
    cTreeNod* members = nullptr;
    // Stopping at the end of input lets an unclosed class leave the loop, and the Expect('}') in
    // ParseClass then reports it.
    while (!Is('}') && !Is(TOK_END) && !Failed())
        members = Join(members, ParseMember());
    return members ? members : Node(checks::kNone, TN_EMPTY, 0);
}

// Called on public or private. The marker becomes a node of its own among the members; it is not
// applied to the members after it here, so their order in the list matters.
cTreeNod* cScrParser::ParseAccessMarker()
{
    const int op = Is(TOK_PUBLIC) ? TN_PUBLIC : TN_PRIVATE;
    Advance();
    if (!Expect(':')) return nullptr;
    return Node(checks::kNone, op, SCR_TYPE_ACCESS);
}

cTreeNod* cScrParser::ParseMember()
{
    if (Is(TOK_PUBLIC) || Is(TOK_PRIVATE)) return ParseAccessMarker();
    if (Is(TOK_STATE)) return ParseState();
    // A leading identifier is a class name and introduces variables. A member function must
    // therefore begin with a basic type.
    if (Is(TOK_IDENTIFIER))
    {
        const int className = TakeIdentifier();
        cTreeNod* variables = ParseVariables(className, true);
        return Failed() || !Expect(';') ? nullptr : variables;
    }
    const int type = TakeBasicType();
    if (Failed()) return nullptr;
    // "int a;" and "int a(" differ in the token after the name, so one extra token is examined
    // while the name is still unconsumed, as ParseVariables needs it.
    if (Is(TOK_IDENTIFIER) && PeekNext().code == '(')
    {
        const int name = TakeIdentifier();
        return ParseFunction(type, name);
    }
    cTreeNod* variables = ParseVariables(type, false);
    return Failed() || !Expect(';') ? nullptr : variables;
}

// Parses "state Name extends Base { ... }", with base left at -1 when there is no extends. Unlike
// a class, a state may contain functions and access markers but no variables.
cTreeNod* cScrParser::ParseState()
{
    Advance();
    const int name = TakeIdentifier();
    int base = -1;
    if (!Failed() && Accept(TOK_EXTENDS)) base = TakeIdentifier();
    if (Failed() || !Expect('{')) return nullptr;
    cTreeNod* members = ParseStateMembers();
    if (Failed() || !Expect('}')) return nullptr;
    return Node(checks::kNone, TN_STATE, SCR_TYPE_FUNCTION_DEF, name, base, members);
}

cTreeNod* cScrParser::ParseStateMembers()
{
    cTreeNod* members = nullptr;
    while (!Is('}') && !Is(TOK_END) && !Failed())
    {
        if (Is(TOK_PUBLIC) || Is(TOK_PRIVATE))
        {
            members = Join(members, ParseAccessMarker());
            continue;
        }
        // Type and name are taken in a row and tested once. If the type fails, the name may still
        // be consumed, but no function is parsed.
        const int type = TakeBasicType();
        const int name = TakeIdentifier();
        if (!Failed()) members = Join(members, ParseFunction(type, name));
    }
    return members ? members : Node(checks::kNone, TN_EMPTY, 0);
}

// The caller has consumed the type and name, so this starts at the '('. A null parameter list is
// valid and means "()", so failure has to be read from the error state.
cTreeNod* cScrParser::ParseFunction(int returnType, int name)
{
    if (!Expect('(')) return nullptr;
    cTreeNod* parameters = ParseParameters();
    if (Failed() || !Expect(')')) return nullptr;
    int op = TN_FUNCTION;
    if (Accept(TOK_LATENT))
        op = TN_LATENT_FUNCTION;
    else
        Accept(TOK_FINAL);
    cTreeNod* body = ParseBody();
    if (Failed()) return nullptr;
    return Node(checks::kFunction, op, SCR_TYPE_FUNCTION_DEF, name, returnType, parameters, body);
}

cTreeNod* cScrParser::ParseParameters()
{
    if (Is(')')) return nullptr;
    cTreeNod* list = ParseParameter();
    while (!Failed() && Accept(','))
        list = Join(list, ParseParameter());
    return list;
}

cTreeNod* cScrParser::ParseParameter()
{
    // A parameter of class type must be a reference: "Foo& x" is accepted and "Foo x" is not,
    // while a basic type may have the '&' or omit it. For a class, name2 holds an identifier
    // index, for a basic type a type code, and declType tells the two apart.
    if (Is(TOK_IDENTIFIER))
    {
        const int className = TakeIdentifier();
        if (!Expect('&')) return nullptr;
        const int name = TakeIdentifier();
        return Failed() ? nullptr
                        : Node(checks::kClassType, TN_REF_PARAM, SCR_TYPE_CLASS_DECL, name, className);
    }
    const int type = TakeBasicType();
    const bool reference = !Failed() && Accept('&');
    const int name = TakeIdentifier();
    if (Failed()) return nullptr;
    return Node(checks::kNone, reference ? TN_REF_PARAM : TN_PARAM, SCR_TYPE_DECLARATION, name, type);
}

// Parses "name" or "name[10]", with the size restricted to a literal. The type is not known here;
// ParseVariables must fill in name2 afterwards.
cTreeNod* cScrParser::ParseDeclarator()
{
    const int name = TakeIdentifier();
    if (Failed()) return nullptr;
    if (!Accept('[')) return Node(checks::kNone, TN_VAR, SCR_TYPE_DECLARATION, name);
    cTreeNod* size = ParseLiteral();
    if (Failed() || !Expect(']')) return nullptr;
    return Node(checks::kArrayDecl, TN_VAR_ARRAY, SCR_TYPE_DECLARATION, name, -1, size);
}

cTreeNod* cScrParser::ParseVariables(int type, bool classType)
{
    cTreeNod* first = nullptr;
    // Two tokens are needed to tell "Foo bar <managed>" from a plain "Foo bar", since both start
    // with the variable's name.
    if (classType && Is(TOK_IDENTIFIER) && PeekNext().code == '<')
    {
        // ClassName name <managed> / <instance>
        const int name = TakeIdentifier();
        Advance();
        const int marker = m_tok.code;
        if (marker != TOK_MANAGED && marker != TOK_INSTANCE)
        {
            SyntaxError();
            return nullptr;
        }
        Advance();
        if (!Expect('>')) return nullptr;
        // The name of a managed variable is also placed in the string table; for an instance
        // variable this is not done.
        if (marker == TOK_MANAGED) Intern(name);
        first = Node(checks::kManagedVariable, marker == TOK_MANAGED ? TN_VAR_MANAGED : TN_VAR_INSTANCE,
                     SCR_TYPE_DECLARATION, name, type);
    }
    else
    {
        first = ParseDeclarator();
        if (Failed()) return nullptr;
        // ParseDeclarator left the type open. For class types the value is an identifier index,
        // which the different declType makes recognisable.
        first->name2 = type;
        if (classType)
        {
            first->declType = SCR_TYPE_CLASS_DECL;
            // Added with OR so that an array keeps the check ParseDeclarator gave it and gains the
            // class check as well.
            first->check |= CHK_CLASS_TYPE;
        }
        else if (Accept('<'))
        {
            if (!Expect(TOK_EDITOR) || !Expect('>')) return nullptr;
            // Marks the first variable alone: in "int a <editor>, b;" the flag is not passed on to
            // b, and "<editor>" after a later name is a syntax error.
            first->state |= NODE_EDITOR;
        }
    }
    cTreeNod* list = first;
    while (Accept(','))
    {
        // Later declarators take the class and type of the first but stay plain variables.
        cTreeNod* next = ParseDeclarator();
        if (Failed()) return nullptr;
        next->name2 = first->name2;
        if (classType)
        {
            next->declType = SCR_TYPE_CLASS_DECL;
            next->check |= CHK_CLASS_TYPE;
        }
        list = Join(list, next);
    }
    return list;
}

// --- statements ---

cTreeNod* cScrParser::ParseBody()
{
    if (!Expect('{')) return nullptr;
    cTreeNod* statements = ParseStatements();
    if (Failed() || !Expect('}')) return nullptr;
    return statements;
}

cTreeNod* cScrParser::ParseStatements()
{
    cTreeNod* list = nullptr;
    // Tests m_aborted and not the error state, because a recovered statement is no reason to stop:
    // parsing goes on so that later mistakes are reported in the same run.
    while (!Is('}') && !Is(TOK_END) && !m_aborted)
        list = Join(list, ParseStatement());
    if (m_aborted) return nullptr;
    return list ? list : Node(checks::kNone, TN_EMPTY, 0);
}

// Returns null both for a recovered statement and for an abort. Callers that nest a statement
// therefore look at m_aborted before going on, and must accept a null child after a recovery. The
// innermost failing statement recovers, so an enclosing if or while continues normally.
cTreeNod* cScrParser::ParseStatement()
{
    cDepthGuard guard(m_depth);
    if (guard.TooDeep())
    {
        Overflow();
        return nullptr;
    }
    cTreeNod* node = ParseStatementBody();
    // An aborted parse keeps its error, so all callers unwind without trying to recover again.
    if (!m_error || m_aborted) return node;
    // Recovery: the statement becomes "error ;". Tokens up to the next ';' are dropped; end of
    // input there ends the parse.
    while (!Is(';'))
    {
        if (Is(TOK_END))
        {
            m_aborted = true;
            return nullptr;
        }
        Advance();
    }
    Advance();
    m_error = false;
    // Set after the ';' has been consumed, so that token does not count. New errors stay silent
    // until two more tokens have been taken, yet they still set m_syntaxError.
    m_quietShifts = 2;
    return nullptr;
}

// Parses "keyword(a, b);" with exactly the given number of expressions, at most three. Each
// argument becomes a separate child and unused slots stay null.
cTreeNod* cScrParser::ParseKeywordCall(const tNodeChecks& checks, int op, int arguments)
{
    Advance();
    if (!Expect('(')) return nullptr;
    cTreeNod* children[3] = {};
    for (int i = 0; i < arguments; ++i)
    {
        if (i > 0 && !Expect(',')) return nullptr;
        children[i] = ParseExpression();
        if (Failed()) return nullptr;
    }
    if (!Expect(')') || !Expect(';')) return nullptr;
    return Node(checks, op, SCR_TYPE_STATEMENT, -1, -1, children[0], children[1], children[2]);
}

// The current token alone selects the form. Declarations, calls and assignments have no keyword of
// their own and end up in the default branch.
cTreeNod* cScrParser::ParseStatementBody()
{
    switch (m_tok.code)
    {
    case TOK_BREAK:
    case TOK_CONTINUE:
    case TOK_BREAKPOINT:
    {
        // Saved because Advance replaces m_tok and the choice of node depends on it.
        const int code = m_tok.code;
        Advance();
        if (!Expect(';')) return nullptr;
        if (code == TOK_BREAKPOINT) return Node(checks::kNone, TN_BREAKPOINT, SCR_TYPE_STATEMENT);
        return Node(checks::kBreak, code == TOK_BREAK ? TN_BREAK : TN_CONTINUE, SCR_TYPE_STATEMENT);
    }
    case TOK_RETURN:
    {
        Advance();
        if (Accept(';')) return Node(checks::kReturn, TN_RETURN, SCR_TYPE_STATEMENT);
        cTreeNod* value = ParseExpression();
        if (Failed() || !Expect(';')) return nullptr;
        return Node(checks::kReturn, TN_RETURN, SCR_TYPE_STATEMENT, -1, -1, value);
    }
    // No ';' is expected after the condition. If the source has one, it is parsed as a separate
    // empty statement.
    case TOK_DO:
    {
        Advance();
        cTreeNod* body = ParseStatement();
        if (Failed() || m_aborted || !Expect(TOK_WHILE) || !Expect('(')) return nullptr;
        cTreeNod* condition = ParseExpression();
        if (Failed() || !Expect(')')) return nullptr;
        return Node(checks::kDoOrFor, TN_DO, SCR_TYPE_STATEMENT, -1, -1, body, condition);
    }
    // All three parts are required, since ParseExpression fails on an empty one. "i = 0" and "i++"
    // work as parts because ParsePrimary accepts an assignment after a name; a declaration such as
    // "int i = 0" is not accepted.
    case TOK_FOR:
    {
        Advance();
        if (!Expect('(')) return nullptr;
        cTreeNod* init = ParseExpression();
        if (Failed() || !Expect(';')) return nullptr;
        cTreeNod* condition = ParseExpression();
        if (Failed() || !Expect(';')) return nullptr;
        cTreeNod* step = ParseExpression();
        if (Failed() || !Expect(')')) return nullptr;
        cTreeNod* body = ParseStatement();
        if (m_aborted) return nullptr;
        return Node(checks::kDoOrFor, TN_FOR, SCR_TYPE_STATEMENT, -1, -1, init, condition, step, body);
    }
    case TOK_IF:
    {
        Advance();
        if (!Expect('(')) return nullptr;
        cTreeNod* condition = ParseExpression();
        if (Failed() || !Expect(')')) return nullptr;
        cTreeNod* then = ParseStatement();
        if (m_aborted) return nullptr;
        cTreeNod* otherwise = nullptr;
        // In "if (a) if (b) x(); else y();" the inner if is still being parsed when else appears
        // and consumes it, so the outer one finds none.
        if (Accept(TOK_ELSE))
        {
            otherwise = ParseStatement();
            if (m_aborted) return nullptr;
        }
        return Node(checks::kCondition, TN_IF, SCR_TYPE_STATEMENT, -1, -1, condition, then, otherwise);
    }
    case TOK_WHILE:
    {
        Advance();
        if (!Expect('(')) return nullptr;
        cTreeNod* condition = ParseExpression();
        if (Failed() || !Expect(')')) return nullptr;
        cTreeNod* body = ParseStatement();
        if (m_aborted) return nullptr;
        return Node(checks::kCondition, TN_WHILE, SCR_TYPE_STATEMENT, -1, -1, condition, body);
    }
    case TOK_SWITCH:
        return ParseSwitch(TN_SWITCH);
    case TOK_SWITCH_STR:
        return ParseSwitch(TN_SWITCH_STR);
    case TOK_SETSTATE:
    {
        Advance();
        if (!Expect('(')) return nullptr;
        // The state is a bare identifier, not an expression, and is stored by its index.
        const int state = TakeIdentifier();
        if (Failed() || !Expect(')') || !Expect(';')) return nullptr;
        return Node(checks::kSetState, TN_SETSTATE, SCR_TYPE_STATEMENT, state);
    }
    case TOK_INVALIDATE:
        return ParseKeywordCall(checks::kClassArgument, TN_INVALIDATE, 1);
    case TOK_SETIDX:
        return ParseKeywordCall(checks::kSetIndex, TN_SETIDX, 2);
    case TOK_SETTARGET:
        return ParseKeywordCall(checks::kInBaseClass, TN_SETTARGET, 1);
    case TOK_FTOA:
        return ParseKeywordCall(checks::kFloatToText, TN_FTOA, 3);
    case TOK_ITOA:
    {
        cTreeNod* node = ParseKeywordCall(checks::kStringIntIntFunction, TN_ITOA, 3);
        // itoa shares its checks with the three-argument form of mid. The extra bit is set on this
        // node alone, so mid is unaffected.
        if (node) node->check |= CHK_TARGET;
        return node;
    }
    case TOK_TRACE:
    case TOK_SPRINTF:
    case TOK_SSCANF:
    {
        const int code = m_tok.code;
        Advance();
        if (!Expect('(')) return nullptr;
        // Accepts one or more arguments and keeps them as one linked list in a single child,
        // because their number is not fixed as it is in ParseKeywordCall.
        cTreeNod* arguments = ParseArguments();
        if (Failed() || !Expect(')') || !Expect(';')) return nullptr;
        if (code == TOK_TRACE) return Node(checks::kTrace, TN_TRACE, SCR_TYPE_STATEMENT, -1, -1, arguments);
        return Node(checks::kFormat, code == TOK_SPRINTF ? TN_SPRINTF : TN_SSCANF, SCR_TYPE_STATEMENT, -1, -1,
                    arguments);
    }
    case '{':
    {
        Advance();
        cTreeNod* statements = ParseStatements();
        if (m_aborted || !Expect('}')) return nullptr;
        return Node(checks::kNone, TN_BLOCK, SCR_TYPE_STATEMENT, -1, -1, statements);
    }
    case ';':
        Advance();
        // A lone ';' becomes a block without a child, whereas "{}" is a block whose child is
        // TN_EMPTY.
        return Node(checks::kNone, TN_BLOCK, SCR_TYPE_STATEMENT);
    default:
        return ParseExpressionStatement();
    }
}

// Used for both switch forms, which differ in op alone. The braces belong to the switch, so the
// cases are parsed directly and not as a block.
cTreeNod* cScrParser::ParseSwitch(int op)
{
    Advance();
    if (!Expect('(')) return nullptr;
    cTreeNod* selector = ParseExpression();
    if (Failed() || !Expect(')') || !Expect('{')) return nullptr;
    cTreeNod* cases = ParseCases();
    if (Failed() || m_aborted || !Expect('}')) return nullptr;
    return Node(checks::kSwitch, op, SCR_TYPE_STATEMENT, -1, -1, selector, cases);
}

cTreeNod* cScrParser::ParseCases()
{
    // The first entry must be a case; default is accepted after one. An empty switch body is
    // therefore a syntax error.
    if (!Is(TOK_CASE))
    {
        SyntaxError();
        return nullptr;
    }
    cTreeNod* cases = nullptr;
    while (!Failed() && !m_aborted && (Is(TOK_CASE) || Is(TOK_DEFAULT)))
    {
        if (Accept(TOK_DEFAULT))
        {
            if (!Expect(':')) return nullptr;
            // default needs a statement, even if it is just ';'.
            cTreeNod* statement = ParseStatement();
            if (m_aborted) return nullptr;
            cases = Join(cases, Node(checks::kNone, TN_DEFAULT, SCR_TYPE_CASE, -1, -1, statement));
            continue;
        }
        Advance();
        cTreeNod* labels = ParseExpression();
        // "case 1 or 2:" collects its labels into one list. The word or is no binary operator, so
        // ParseExpression stops in front of it, whereas "||" would be swallowed into the label.
        while (!Failed() && Accept(TOK_OR))
            labels = Join(labels, ParseExpression());
        if (Failed() || !Expect(':')) return nullptr;
        cTreeNod* statement = nullptr;
        // A case may have no statement, as in "case 1: case 2: x();", and its second child is then
        // null. Otherwise it holds exactly one statement, so several need braces.
        if (!Is(TOK_CASE) && !Is(TOK_DEFAULT) && !Is('}'))
        {
            statement = ParseStatement();
            if (m_aborted) return nullptr;
        }
        cases = Join(cases, Node(checks::kNone, TN_CASE, SCR_TYPE_CASE, -1, -1, labels, statement));
    }
    return cases;
}

cTreeNod* cScrParser::ParseExpressionStatement()
{
    if (IsBasicType())
    {
        const int type = TakeBasicType();
        cTreeNod* variables = ParseVariables(type, false);
        return Failed() || !Expect(';') ? nullptr : variables;
    }
    // Two identifiers in a row, as in "Foo bar;", mean a declaration. One identifier could equally
    // begin a call or an assignment.
    if (Is(TOK_IDENTIFIER) && PeekNext().code == TOK_IDENTIFIER)
    {
        const int className = TakeIdentifier();
        cTreeNod* variables = ParseVariables(className, true);
        return Failed() || !Expect(';') ? nullptr : variables;
    }
    // From here a statement has to be a call or an assignment to a name. An expression without
    // effect, such as "a + b;", ends in a syntax error.
    cTreeNod* name = ParseName();
    if (Failed()) return nullptr;
    cTreeNod* statement = nullptr;
    if (Is('('))
    {
        statement = ParseCallArguments(name);
        if (Failed()) return nullptr;
        // Marks a call whose result nobody uses. The same call inside an expression comes from
        // ParsePrimary and lacks the flag.
        statement->extra |= EXT_DISCARD;
    }
    else if (IsAssignmentTail())
    {
        statement = ParseAssignmentTail(name);
    }
    else
    {
        SyntaxError();
    }
    return Failed() || !Expect(';') ? nullptr : statement;
}

// --- expressions ---

cTreeNod* cScrParser::ParseExpression()
{
    cDepthGuard guard(m_depth);
    if (guard.TooDeep())
    {
        Overflow();
        return nullptr;
    }
    cTreeNod* condition = ParseBinary(kLowestBinaryLevel);
    // The loop makes the conditional left-associative: "a ? b : c ? d : e" becomes (a ? b : c) ? d
    // : e. The part after ':' is parsed at the binary level, so it leaves the second '?' to this
    // loop.
    while (!Failed() && Accept('?'))
    {
        cTreeNod* then = ParseExpression();
        if (Failed() || !Expect(':')) return nullptr;
        cTreeNod* otherwise = ParseBinary(kLowestBinaryLevel);
        if (Failed()) return nullptr;
        condition = Node(checks::kConditional, TN_COND, SCR_TYPE_COND, -1, -1, condition, then, otherwise);
    }
    return Failed() ? nullptr : condition;
}

// Each level first parses the next tighter one, then gathers its own operators. In 2 + 3 * 4,
// level 10 reads 2, sees '+' and asks level 11 for the right side, which returns 3 * 4 as one
// node. Needs no depth guard, as the recursion is limited by the levels and ParseUnary counts any
// deeper nesting.
cTreeNod* cScrParser::ParseBinary(int level)
{
    if (level > kHighestBinaryLevel) return ParseUnary();
    cTreeNod* left = ParseBinary(level + 1);
    while (!Failed())
    {
        const tBinary* found = nullptr;
        for (const tBinary& entry : kBinary)
        {
            if (entry.level == level && entry.token == m_tok.code) found = &entry;
        }
        if (!found) break;
        Advance();
        // The right side is taken one level tighter, so an operator of the same level returns to
        // this loop: 8 - 3 - 2 becomes (8 - 3) - 2.
        cTreeNod* right = ParseBinary(level + 1);
        if (Failed()) return nullptr;
        left = Node(found->checks, found->op, found->declType, -1, -1, left, right);
    }
    return Failed() ? nullptr : left;
}

cTreeNod* cScrParser::ParseUnary()
{
    cDepthGuard guard(m_depth);
    if (guard.TooDeep())
    {
        Overflow();
        return nullptr;
    }
    tNodeChecks checks;
    int op = 0, declType = 0;
    if (Is('-'))
        checks = checks::kFloatFunction, op = TN_NEG, declType = SCR_TYPE_OPERATOR;
    else if (Is('!'))
        checks = checks::kCondition, op = TN_NOT, declType = SCR_TYPE_BOOL;
    else if (Is('~'))
        checks = checks::kIntegerOperand, op = TN_BIT_NOT, declType = SCR_TYPE_OPERATOR;
    else
        return ParsePrimary();
    Advance();
    // Calls itself so that prefixes can be stacked, as in "!!a" or "- -a". Written together, "--a"
    // reaches the parser as TOK_DEC, which is not a prefix here.
    cTreeNod* operand = ParseUnary();
    return Failed() ? nullptr : Node(checks, op, declType, -1, -1, operand);
}

cTreeNod* cScrParser::ParseParenthesised(int count)
{
    // Returns the argument list; count expressions separated by commas.
    if (!Expect('(')) return nullptr;
    cTreeNod* list = nullptr;
    for (int i = 0; i < count; ++i)
    {
        if (i > 0 && !Expect(',')) return nullptr;
        list = Join(list, ParseExpression());
        if (Failed()) return nullptr;
    }
    return Expect(')') ? list : nullptr;
}

// Returns null without an error when the token is no built-in; ParsePrimary turns that case into a
// syntax error.
cTreeNod* cScrParser::ParseBuiltin()
{
    const int code = m_tok.code;
    if (code == TOK_RAND)
    {
        Advance();
        if (!Expect('(') || !Expect(')')) return nullptr;
        return Node(checks::kNone, TN_RAND, SCR_TYPE_INT);
    }
    if (code == TOK_ISVALID || code == TOK_GETIDX)
    {
        Advance();
        if (!Expect('(')) return nullptr;
        // isvalid and getidx take a name, possibly with members and indexes, but no general
        // expression.
        cTreeNod* name = ParseName();
        if (Failed() || !Expect(')')) return nullptr;
        return Node(checks::kClassArgument, code == TOK_ISVALID ? TN_ISVALID : TN_GETIDX,
                    code == TOK_ISVALID ? SCR_TYPE_BOOL : SCR_TYPE_INT, -1, -1, name);
    }
    if (code == TOK_MID)
    {
        Advance();
        if (!Expect('(')) return nullptr;
        cTreeNod* text = ParseExpression();
        if (Failed() || !Expect(',')) return nullptr;
        cTreeNod* start = ParseExpression();
        if (Failed()) return nullptr;
        cTreeNod* count = nullptr;
        if (Accept(','))
        {
            count = ParseExpression();
            if (Failed()) return nullptr;
        }
        if (!Expect(')')) return nullptr;
        // The third argument of mid is optional, and the checks are chosen by whether it was
        // given.
        return Node(count ? checks::kStringIntIntFunction : checks::kStringIntFunction, TN_MID,
                    SCR_TYPE_OPERATOR, -1, -1, text, start, count);
    }
    for (const tBuiltin& builtin : kBuiltins)
    {
        if (builtin.token != code) continue;
        Advance();
        cTreeNod* arguments = ParseParenthesised(builtin.arguments);
        if (Failed()) return nullptr;
        // Each argument becomes its own child.
        cTreeNod* children[3] = {};
        // ParseParenthesised returns the arguments linked as siblings. The successor is read
        // before the links are cleared, and clearing them matters: the first child would otherwise
        // still lead to the second and third, which are children in their own right.
        for (int i = 0; i < builtin.arguments && arguments; ++i)
        {
            cTreeNod* following = arguments->next;
            arguments->next = nullptr;
            arguments->prev = nullptr;
            arguments->last = nullptr;
            children[i] = arguments;
            arguments = following;
        }
        return Node(builtin.checks, builtin.op, builtin.declType, -1, -1, children[0], children[1],
                    children[2]);
    }
    return nullptr;
}

cTreeNod* cScrParser::ParsePrimary()
{
    switch (m_tok.code)
    {
    case TOK_INTEGER:
    case TOK_BOOLEAN:
    case TOK_FLOAT:
    case TOK_STRING:
    case TOK_CHARACTER:
        return ParseLiteral();
    case '(':
    {
        Advance();
        cTreeNod* inner = ParseExpression();
        // Parentheses leave no node behind; the grouping survives in the shape of the tree. The
        // result is not treated as a name, so "(a) = 1" is refused.
        return Failed() || !Expect(')') ? nullptr : inner;
    }
    case TOK_IDENTIFIER:
    case TOK_SCOPE:
    case TOK_SUPER:
    {
        cTreeNod* name = ParseName();
        if (Failed()) return nullptr;
        if (Is('(')) return ParseCallArguments(name);
        // An assignment is part of the operand, so "a + b = c" is parsed as a + (b = c), and "-x =
        // 5" negates the result of the assignment.
        if (IsAssignmentTail()) return ParseAssignmentTail(name);
        return name;
    }
    default:
    {
        cTreeNod* builtin = ParseBuiltin();
        if (!builtin && !Failed()) SyntaxError();
        return builtin;
    }
    }
}

// Parses the start of a name: super, a global "::name", or an identifier with an optional index.
// Member access is then added by ParseNameTail, so callers receive the whole chain.
cTreeNod* cScrParser::ParseName()
{
    cTreeNod* name = nullptr;
    if (Accept(TOK_SUPER))
        name = Node(checks::kSuper, TN_NAME, SCR_TYPE_NAME);
    else if (Accept(TOK_SCOPE))
    {
        const int identifier = TakeIdentifier();
        if (Failed()) return nullptr;
        Intern(identifier);
        name = Node(checks::kGlobal, TN_NAME, SCR_TYPE_OBJECT, identifier);
    }
    else
    {
        const int identifier = TakeIdentifier();
        if (Failed()) return nullptr;
        if (Accept('['))
        {
            // An index may consist of several expressions separated by commas, which remain one
            // linked list.
            cTreeNod* index = ParseArguments();
            if (Failed() || !Expect(']')) return nullptr;
            name = Node(checks::kNameIndex, TN_NAME_INDEX, SCR_TYPE_NAME, identifier, -1, index);
        }
        else
        {
            name = Node(checks::kName, TN_NAME, SCR_TYPE_NAME, identifier);
        }
    }
    return ParseNameTail(name);
}

// Wraps the name from the inside out: for "a.b[1].c" the node of a goes under b with its index,
// and that under c, so the outermost node is the last member. Member names are interned, unlike a
// plain leading identifier.
cTreeNod* cScrParser::ParseNameTail(cTreeNod* name)
{
    while (!Failed())
    {
        if (Accept(TOK_SCOPE))
        {
            const int member = TakeIdentifier();
            if (Failed()) return nullptr;
            Intern(member);
            name = Node(checks::kGlobal, TN_MEMBER, SCR_TYPE_OBJECT, member, -1, name);
        }
        else if (Accept('.'))
        {
            const int member = TakeIdentifier();
            if (Failed()) return nullptr;
            Intern(member);
            if (Accept('['))
            {
                cTreeNod* index = ParseArguments();
                if (Failed() || !Expect(']')) return nullptr;
                name = Node(checks::kMemberIndex, TN_MEMBER_INDEX, SCR_TYPE_MEMBER, member, -1, name, index);
            }
            else
            {
                name = Node(checks::kMember, TN_MEMBER, SCR_TYPE_MEMBER, member, -1, name);
            }
        }
        else
        {
            break;
        }
    }
    return Failed() ? nullptr : name;
}

bool cScrParser::IsAssignmentTail() const
{
    for (const tTail& tail : kTails)
    {
        if (tail.token == m_tok.code) return true;
    }
    return false;
}

// The caller must have seen IsAssignmentTail return true; the lookup then always finds a row and
// found is not null.
cTreeNod* cScrParser::ParseAssignmentTail(cTreeNod* name)
{
    const tTail* found = nullptr;
    for (const tTail& tail : kTails)
    {
        if (tail.token == m_tok.code) found = &tail;
    }
    Advance();
    cTreeNod* node = nullptr;
    // alloc is recognised directly after '=' and nowhere else. It is not in kBuiltins, so "p +=
    // alloc(4)" fails as an expression.
    if (found->token == '=' && Is(TOK_ALLOC))
    {
        Advance();
        cTreeNod* size = ParseParenthesised(1);
        if (Failed()) return nullptr;
        node = Node(checks::kAlloc, TN_ALLOC, SCR_TYPE_STATEMENT, -1, -1, nullptr, size);
    }
    else if (found->operand)
    {
        // Reads a full expression, which makes assignments group to the right: "a = b = c" assigns
        // the result of b = c.
        cTreeNod* value = ParseExpression();
        if (Failed()) return nullptr;
        node = Node(found->checks, found->op, SCR_TYPE_STATEMENT, -1, -1, nullptr, value);
    }
    else
    {
        node = Node(found->checks, found->op, SCR_TYPE_STATEMENT);
    }
    // All three branches leave the first child empty, and the target name is put there in one
    // place.
    m_unit.tree.SetChild(node, 1, name);
    return node;
}

// Called on the '('. Nothing after the ')' is read, so a call ends the chain of names: "f().x"
// does not continue into a member. Without arguments the second child is null.
cTreeNod* cScrParser::ParseCallArguments(cTreeNod* name)
{
    Advance();
    cTreeNod* arguments = nullptr;
    if (!Is(')'))
    {
        arguments = ParseArguments();
        if (Failed()) return nullptr;
    }
    if (!Expect(')')) return nullptr;
    return Node(checks::kCall, TN_CALL, SCR_TYPE_CALL, -1, -1, name, arguments);
}

// Needs at least one expression, so callers that allow an empty list must test for the closing
// token first.
cTreeNod* cScrParser::ParseArguments()
{
    cTreeNod* list = ParseExpression();
    while (!Failed() && Accept(','))
        list = Join(list, ParseExpression());
    return Failed() ? nullptr : list;
}
