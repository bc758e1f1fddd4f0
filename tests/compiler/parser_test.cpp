// The parser: precedence and grouping, the nodes each construct builds, and syntax errors with
// their recovery.
#include "compiler_fixture.h"

#include "quorblet/script_types.h"
#include "script/compiler/compiler_types.h"
#include "script/compiler/tree_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace test
{
namespace
{
// A front end with one source parsed (no semantic passes).
struct tParsed
{
    // The nodes are reached through the front end, so the tests hold on to the whole object for as
    // long as they use its tree.
    std::unique_ptr<cScrFrontEnd> frontEnd = NewFrontEnd();
    bool ok = false;
    cTreeNod* Root() const { return frontEnd->Unit().root; }
};

std::unique_ptr<tParsed> Parse(const std::string& source)
{
    auto parsed = std::make_unique<tParsed>();
    parsed->ok = parsed->frontEnd->AddSource("test", source.data(), source.size());
    return parsed;
}

// An expression as a fully parenthesised string.
std::string Render(const cScrUnit& unit, const cTreeNod* node)
{
    // Operators whose operands are children 1 and 2. One that is missing here renders as "#" and
    // its number, so a comparison fails with a readable hint.
    static const std::map<int, std::string> kBinary = {
        {TN_ADD, "+"},  {TN_SUB, "-"},     {TN_MUL, "*"},         {TN_DIV, "/"}, {TN_MOD, "%"},
        {TN_SHL, "<<"}, {TN_SHR, ">>"},    {TN_EQ, "=="},         {TN_NE, "!="}, {TN_LT, "<"},
        {TN_GT, ">"},   {TN_BIT_AND, "&"}, {TN_BIT_OR, "|"},      {TN_XOR, "^"}, {TN_AND, "&&"},
        {TN_OR, "||"},  {TN_ASSIGN, "="},  {TN_ADD_ASSIGN, "+="},
    };
    // A missing child shows up as "?" in the result instead of crashing the test.
    if (!node) return "?";
    switch (node->op)
    {
    case TN_NAME:
        return unit.Identifier(node->name);
    case TN_CONST_INT:
        // An integer constant keeps its value in `name`. Character literals arrive the same way,
        // which is why 'a' renders as 97.
        return std::to_string(node->name);
    case TN_NEG:
        return "(-" + Render(unit, node->Child(1)) + ")";
    case TN_NOT:
        return "(!" + Render(unit, node->Child(1)) + ")";
    case TN_INC:
        return "(" + Render(unit, node->Child(1)) + "++)";
    case TN_COND:
        return "(" + Render(unit, node->Child(1)) + "?" + Render(unit, node->Child(2)) + ":" +
               Render(unit, node->Child(3)) + ")";
    case TN_CALL:
        // Arguments are left out, so a call with arguments looks the same as one without.
        return Render(unit, node->Child(1)) + "()";
    default:
        break;
    }
    const auto binary = kBinary.find(node->op);
    if (binary == kBinary.end()) return "#" + std::to_string(node->op);
    return "(" + Render(unit, node->Child(1)) + binary->second + Render(unit, node->Child(2)) + ")";
}

// The value expression of the first "r = ...;" statement of function f.
std::string Expression(const std::string& expression)
{
    auto parsed = Parse("void f() { r = " + expression + "; }");
    // ASSERT_TRUE cannot be used here because it needs a function returning void. After a failed
    // parse, the null check below supplies an empty string.
    EXPECT_TRUE(parsed->ok) << expression;
    // The expression may hold an assignment of its own, as in "1 + x = 2 + 3". The first match has
    // to be the outer one to r, whose child 2 is the whole expression.
    const cTreeNod* assign = FindNode(parsed->Root(), TN_ASSIGN);
    return assign ? Render(parsed->frontEnd->Unit(), assign->Child(2)) : "";
}

TEST(ScrParser, OperatorPrecedenceAndGrouping)
{
    // Some groupings differ from C: "a ? b : c ? d : e" groups to the left, and in "1 + x = 2 + 3"
    // the assignment takes only x as its target and the full sum to its right.
    struct
    {
        const char* text;
        const char* tree;
    } cases[] = {
        {"a - b - c", "((a-b)-c)"},
        {"1 + 2 * 3 << 1", "((1+(2*3))<<1)"},
        {"a & b == c", "(a&(b==c))"},
        {"-a * b", "((-a)*b)"},
        {"a ? b : c ? d : e", "((a?b:c)?d:e)"},
        {"a || b && c | d ^ e", "(a||(b&&(c|(d^e))))"},
        {"!a == b", "((!a)==b)"},
        {"1 + x = 2 + 3", "(1+(x=(2+3)))"},
        {"x++ + 1", "((x++)+1)"},
        {"f() * 'a'", "(f()*97)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Expression(c.text), c.tree) << c.text;
}

TEST(ScrParser, StatementShapes)
{
    auto parsed = Parse("void f() {\n"
                        "  do x++; while (i < 3)\n"
                        "  if (a) if (b) x = 1; else x = 2;\n"
                        "  switch (x) { case 1 or 2 or 3: case 4: y = 1; default: ; }\n"
                        "  float a <editor>, b;\n"
                        "  int k, y[4];\n"
                        "  A::B::c();\n"
                        "  a = b = 3;\n"
                        "}\n"
                        "const int N = -5;\n"
                        "const int A[3] = {1, -2, 3};\n");
    ASSERT_TRUE(parsed->ok);
    cTreeNod* root = parsed->Root();
    EXPECT_EQ(root->op, TN_FILE_START);
    ASSERT_NE(FindNode(root, TN_DO), nullptr);

    // The last argument of FindNode picks the match by number from 0. The else must belong to the
    // nearest if, so the outer one has no child 3 and the inner one does.
    cTreeNod* outer = FindNode(root, TN_IF, 0);
    cTreeNod* inner = FindNode(root, TN_IF, 1);
    EXPECT_EQ(outer->Child(3), nullptr);
    EXPECT_NE(inner->Child(3), nullptr);

    // "case 1 or 2 or 3:" is one node with a list of three values. The next label follows at once,
    // so its body is null.
    cTreeNod* firstCase = FindNode(root, TN_CASE, 0);
    EXPECT_EQ(firstCase->Child(1)->ListLength(), 3);
    EXPECT_EQ(firstCase->Child(2), nullptr);
    EXPECT_NE(FindNode(root, TN_CASE, 1)->Child(2), nullptr);
    EXPECT_NE(FindNode(root, TN_DEFAULT), nullptr);

    // The <editor> mark applies only to the variable it follows. In "float a <editor>, b" the
    // sibling b lacks the flag but still gets the float type.
    cTreeNod* editor = FindNode(root, TN_VAR, 0);
    EXPECT_TRUE(editor->state & NODE_EDITOR);
    EXPECT_FALSE(editor->next->state & NODE_EDITOR);
    EXPECT_EQ(editor->next->name2, SCR_TYPE_FLOAT);
    cTreeNod* array = FindNode(root, TN_VAR_ARRAY);
    EXPECT_EQ(array->name2, SCR_TYPE_INT);
    // Compared as a whole, not masked, so any additional check bit would fail the test too.
    EXPECT_EQ(array->check, static_cast<uint32_t>(CHK_CHILD1_INDEX));

    // A::B::c() nests to the left: the callee is the member c, and its child 1 is the member B of
    // A. As a statement of its own, the call is also marked as having its result discarded.
    cTreeNod* call = FindNode(root, TN_CALL);
    EXPECT_TRUE(call->extra & EXT_DISCARD);
    EXPECT_EQ(call->Child(1)->op, TN_MEMBER);
    EXPECT_EQ(call->Child(1)->Child(1)->op, TN_MEMBER);

    // Negative constants get node kinds of their own, both for N = -5 and for the -2 in the array,
    // which still counts as one of the three list elements.
    EXPECT_NE(FindNode(root, TN_CONST_NEG), nullptr);
    cTreeNod* constArray = FindNode(root, TN_CONST_ARRAY);
    ASSERT_NE(constArray, nullptr);
    EXPECT_EQ(constArray->Child(2)->ListLength(), 3);
    EXPECT_EQ(constArray->Child(2)->next->op, TN_CONST_ELEM_NEG);
}

TEST(ScrParser, DeclarationsAndMembers)
{
    auto parsed = Parse("class A;\n"
                        "class B extends cActor { public: cActor m <managed>; B n <instance>; A x, y;\n"
                        "  void g(int a, float& b, cActor& c) latent {} state S extends T {} }\n"
                        "new B(b1) { ammo = 3; new B(b2) { } }\n"
                        "include \"other\"\n");
    ASSERT_TRUE(parsed->ok);
    cTreeNod* root = parsed->Root();
    EXPECT_NE(FindNode(root, TN_CLASS_DECL), nullptr);
    EXPECT_NE(FindNode(root, TN_VAR_MANAGED), nullptr);
    EXPECT_NE(FindNode(root, TN_VAR_INSTANCE), nullptr);
    // Number 1 is y because m and n, being managed and instance members, have other node kinds,
    // which leaves x as number 0.
    cTreeNod* y = FindNode(root, TN_VAR, 1);
    EXPECT_EQ(y->declType, SCR_TYPE_CLASS_DECL);
    EXPECT_TRUE(y->check & CHK_CLASS_TYPE);
    cTreeNod* function = FindNode(root, TN_LATENT_FUNCTION);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->Child(1)->ListLength(), 3);
    // Reference parameters are counted separately from value parameters: b is number 0 and c is
    // number 1. Only the class check may be set on c.
    EXPECT_EQ(FindNode(root, TN_REF_PARAM, 1)->check, static_cast<uint32_t>(CHK_CLASS_TYPE));
    // Number 1 is the object b2 nested in b1. Its empty body is a TN_EMPTY node, not a null child.
    EXPECT_EQ(FindNode(root, TN_NEW, 1)->Child(1)->op, TN_EMPTY);
    EXPECT_NE(FindNode(root, TN_NEW_FIELD), nullptr);
    EXPECT_NE(FindNode(root, TN_INCLUDE), nullptr);
}

TEST(ScrParser, SyntaxErrorsAreReportedWithTheirLine)
{
    // Several of these are ordinary C that this grammar refuses, such as an initialiser on a local
    // variable, a prefix ++, a for loop or a second array index. Each source must give exactly one
    // message and an error count of 1.
    struct
    {
        const char* source;
        int line;
    } cases[] = {
        {"void f() {\n int i = 0;\n}", 2},
        {"void f() {\n a + 1;\n}", 2},
        {"void f() {\n ++x;\n}", 2},
        {"void f() {\n for (;;) ;\n}", 2},
        {"void f() {\n x = a[1][2];\n}", 2},
        {"void f() {\n trace();\n}", 2},
        {"void f() {\n function g;\n}", 2},
        {"\n#", 2},
        {"class A { int ; }", 1},
        {"void f() { switch (x) { default: ; } }", 1},
        {"void f() {", 1},
    };
    for (const auto& c : cases)
    {
        auto parsed = Parse(c.source);
        EXPECT_FALSE(parsed->ok) << c.source;
        const std::vector<std::string>& lines = parsed->frontEnd->Diagnostics();
        // Has to end the test if there is no message, because lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u) << c.source;
        EXPECT_EQ(lines[0], "Syntax error on line : " + std::to_string(c.line) + " : parse error\n")
            << c.source;
        EXPECT_EQ(parsed->frontEnd->Errors(), 1);
    }
}

TEST(ScrParser, RecoveryResumesAfterTheNextSemicolon)
{
    auto parsed = Parse("void f() {\n"
                        "  x = 1 y = 2;\n"
                        "  z = 3;\n"
                        "  w = ;\n"
                        "  v = 4;\n"
                        "}\n"
                        "void g() { }\n");
    EXPECT_FALSE(parsed->ok);
    const std::vector<std::string>& lines = parsed->frontEnd->Diagnostics();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Syntax error on line : 2 : parse error\n");
    EXPECT_EQ(lines[1], "Syntax error on line : 4 : parse error\n");
    // The file's tree is left out.
    EXPECT_EQ(parsed->Root(), nullptr);
}

TEST(ScrParser, ErrorsRightAfterARecoveryAreNotReportedAgain)
{
    // The second "= ;" comes directly after the first recovery, with no good statement between
    // them, so it adds no message. In the test above, z = 3 separates the two errors and both are
    // reported.
    auto parsed = Parse("void f() { x = ; = ; y = 1; }");
    EXPECT_EQ(parsed->frontEnd->Diagnostics().size(), 1u);
}

TEST(ScrParser, DeepNestingIsRefusedNotACrash)
{
    // Needs 20000 open brackets at once, which must end in an ordinary diagnostic instead of
    // exhausting the program's own stack.
    const std::string deep =
        "void f() { x = " + std::string(20000, '(') + "1" + std::string(20000, ')') + "; }";
    auto parsed = Parse(deep);
    EXPECT_FALSE(parsed->ok);
    ASSERT_FALSE(parsed->frontEnd->Diagnostics().empty());
    EXPECT_EQ(parsed->frontEnd->Diagnostics()[0], "Syntax error on line : 1 : parser stack overflow\n");

    std::string chain = "void f() { x = 1";
    // A long sum nests without any brackets: every term adds a level to the tree, whichever way +
    // groups. Only the refusal is checked here, not its message.
    for (int i = 0; i < 5000; ++i)
        chain += " + 1";
    auto long_chain = Parse(chain + "; }");
    EXPECT_FALSE(long_chain->ok);
}

TEST(ScrParser, FilesAppendToOneTree)
{
    // Parse creates a new front end for each source, so this test feeds both sources to one front
    // end directly.
    auto frontEnd = NewFrontEnd();
    const std::string first = "void a() {}";
    const std::string second = "void b() {}";
    ASSERT_TRUE(frontEnd->AddSource("one", first.data(), first.size()));
    ASSERT_TRUE(frontEnd->AddSource("two", second.data(), second.size()));
    cTreeNod* root = frontEnd->Unit().root;
    // Each source adds a TN_FILE_START node and its function to the same sibling list, giving 2 +
    // 2 = 4. File numbers start at 0, so b carries 1.
    EXPECT_EQ(root->ListLength(), 4);
    EXPECT_EQ(root->next->next->op, TN_FILE_START);
    EXPECT_EQ(root->next->next->next->file, 1);
}
TEST(ScrNodeText, NamesAndTypeNamesOfDeclarations)
{
    auto parsed =
        Parse("class A; void f(int i, float f, string s, tVect3 v, tVect2 w, bool b, A& a) { r = 7; "
              "q = \"txt\"; }");
    ASSERT_TRUE(parsed->ok);
    const cScrUnit& unit = parsed->frontEnd->Unit();
    // Listed in parameter order, because the loop walks both together. A bool parameter has no
    // type name here and gives "wrong", while a class parameter gives the name of its class.
    const char* expected[] = {"tInt", "tFloat", "tString", "tVect3", "tVect2", "wrong", "A"};
    cTreeNod* parameter = FindNode(parsed->Root(), TN_FUNCTION)->Child(1);
    for (const char* name : expected)
    {
        // Ends the test if the list is shorter than expected, before the null pointer is followed.
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(ScrNodeTypeName(unit, parameter), name);
        parameter = parameter->next;
    }
    // An integer constant has no name text, so the result is "-1" and not its value 7. A string
    // constant gives its contents.
    EXPECT_EQ(ScrNodeNameText(unit, FindNode(parsed->Root(), TN_CONST_INT)), "-1");
    EXPECT_EQ(ScrNodeNameText(unit, FindNode(parsed->Root(), TN_CONST_STRING)), "txt");
    EXPECT_EQ(ScrNodeNameText(unit, FindNode(parsed->Root(), TN_PARAM)), "i");
}
} // namespace
} // namespace test
