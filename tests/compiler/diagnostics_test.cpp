// Faulty snippets and the diagnostic each one must produce: code and whole line.
#include "compiler_fixture.h"

#include "quorblet/script_types.h"

#include <gtest/gtest.h>

#include <string>

namespace test
{
namespace
{
// A script that parses but breaks a rule of the semantic passes, with the outcome it must give.
// Wrong syntax does not belong here, since it would end in -52 before those passes run.
struct tCase
{
    // Compiled as a file named test, which is where test.scr in the expected lines comes from.
    const char* source;
    // Compared with the result of Analyse. Several faults share a code, -30 above all, so the code
    // alone does not identify the fault.
    int code;
    // Compared letter for letter, including double spaces, the space before the line break and the
    // break itself. Changing a message's wording means changing it here too.
    const char* line;
};

const tCase kCases[] = {
    {"void f() {\n  foo = 1;\n}", -10, "test.scr : LINE 2:  ERROR: foo ID not found \n"},
    {"class A extends cActor { bool b; void f() { b = 1; } }", -30,
     "test.scr : LINE 1:  ERROR:  Uncompatibile types \n"},
    {"class A { void f(int a) {} void f(int b) {} }", -15,
     "test.scr : LINE 1:  ERROR: f Unable to overide function \n"},
    {"class A extends cActor { void update() { Sleep(1.0); } }", -42,
     "test.scr : LINE 1:  ERROR: Sleep Latent functions should be called inside Update or inside a latent "
     "function \n"},
    {"void f() { return 1; }", -32, "test.scr : LINE 1:  ERROR: f Void function returning non void \n"},
    {"int f() { }", -29, "test.scr : LINE 1:  ERROR: f Return not found \n"},
    {"void f() { int x; switch (x) { case 1: ; default: ; default: ; } }", -35,
     "test.scr : LINE 1:  ERROR:  Too many defaults stated in switch \n"},
    {"void f() { break; }", -26, "test.scr : LINE 1:  ERROR:  Breakable block not found \n"},
    {"void f() { int x; switch (x) { case 1: { continue; } } }", -28,
     "test.scr : LINE 1:  ERROR:  Continue block not found \n"},
    {"class B;\nclass A extends B {}\nclass B extends A {}", -27,
     " : LINE 0:  ERROR: B Unable to calculate class size \n"},
    {"void f() { int a; float b; int a; }", -7,
     "test.scr : LINE 1:  ERROR: a Variabile allready defined ! (definition ignored) \n"},
    {"class A { int m; float m; }", -7,
     "test.scr : LINE 1:  ERROR: m Variabile allready defined ! (definition ignored) \n"},
    {"void f(int a, float a) { }", -7,
     "test.scr : LINE 1:  ERROR: a Variabile allready defined ! (definition ignored) \n"},
    {"class A { Foo x; }", -37, "test.scr : LINE 1:  ERROR: Foo Class type not found \n"},
    {"class A { cWidget w <managed>; }", -40,
     "test.scr : LINE 1:  ERROR: w Unable to manage variabile (should have the most base class cBaseClass) "
     "\n"},
    {"class A extends cActor { void f() { Move(1.0, 2.0); } }", -36,
     "test.scr : LINE 1:  ERROR: Move Invalid function call \n"},
    {"void f() { int a[3]; float x; a[x] = 1; }", -31,
     "test.scr : LINE 1:  ERROR:  Index expresion expected \n"},
    {"void f() { MAX_HP = 3; }", -23, "test.scr : LINE 1:  ERROR: MAX_HP ID not defining variabile \n"},
    {"void f() latent { }", -41,
     "test.scr : LINE 1:  ERROR: f Latent functions should be declared inside a class \n"},
    {"void f() { settarget(1); }", -45,
     "test.scr : LINE 1:  ERROR:  Should be inside a cBaseClass derived object \n"},
    {"class A extends Nope {}", -2,
     "test.scr : LINE 1:  ERROR: Nope Base class not defined ! (definition ignored) \n"},
    {"class A {} class A {}", -5,
     "test.scr : LINE 1:  ERROR: A Classes allready defined ! (definition ignored) \n"},
    {"class A { state S extends T {} }", -4,
     "test.scr : LINE 1:  ERROR: T Base state not defined ! (definition ignored) \n"},
    {"class A { state B {} state C extends B {} state B extends C {} }", -44,
     "test.scr : LINE 1:  ERROR: B Ciclic inheritance found \n"},
    {"class A { void f() { setstate(Nope); } }", -25,
     "test.scr : LINE 1:  ERROR: Nope Left member invalid \n"},
    {"void f() { string s; switch (s) { case 1: ; } }", -34,
     "test.scr : LINE 1:  ERROR:  Case operator invalid \n"},
    {"class A { state S {} void f() { S(); } }", -39, "test.scr : LINE 1:  ERROR: S Invalid state call \n"},
    {"void f() { int i; i.x = 1; }", -25, "test.scr : LINE 1:  ERROR: x Left member invalid \n"},
    {"class A extends cActor { void f() { object o; o.GetHealth(); } }", -58,
     "test.scr : LINE 1:  INTERNAL ERROR : GetHealth Unable to determine return type!\nPlease check if the "
     "returned "
     "value (if one) is used (MAY CRASH OTHERWISE!) \n"},
    // Operations the machine has no instruction for.
    {"void f() { string a; a = a + a; }", -30, "test.scr : LINE 1:  ERROR:  Uncompatibile types \n"},
    {"void f() { int a; int b; a = b = 3; }", -30, "test.scr : LINE 1:  ERROR:  Uncompatibile types \n"},
    {"void f() { int x; int y; y = x++; }", -30, "test.scr : LINE 1:  ERROR:  Uncompatibile types \n"},
    {"void f() { int x; trace(\"%i\", x = 1); }", -30, "test.scr : LINE 1:  ERROR:  Uncompatibile types \n"},
    {"void f() { float x; x = x % 2.0; }", -30, "test.scr : LINE 1:  ERROR:  Uncompatibile types \n"},
    {"void f() { string s; s = min(s, s); }", -30, "test.scr : LINE 1:  ERROR:  Uncompatibile types \n"},
    {"void f() { tVect3 v; bool b; b = v < v; }", -30, "test.scr : LINE 1:  ERROR:  Uncompatibile types \n"},
    {"void f() { float x; x++; }", -30, "test.scr : LINE 1:  ERROR:  Uncompatibile types \n"},
    {"class A extends cActor { void f() { flags--; } }", -30,
     "test.scr : LINE 1:  ERROR:  Uncompatibile types \n"},
    {"void f() { float x; int i; i = ~x; }", -30, "test.scr : LINE 1:  ERROR:  Uncompatibile types \n"},
    {"void g(tVect3 v) {} void f() { tVect3 v; g(v); }", -30,
     "test.scr : LINE 1:  ERROR:  Uncompatibile types \n"},
    {"void f() { string s; sprintf(s); }", -18, "test.scr : LINE 1:  ERROR:  Child 2 ot found \n"},
    {"void f() { string s; int i; sprintf(s, i); }", -30,
     "test.scr : LINE 1:  ERROR:  Uncompatibile types \n"},
    {"const string S = 5;", -30, "test.scr : LINE 1:  ERROR:  Uncompatibile types \n"},
    {"const int I = 1e20;", -30, "test.scr : LINE 1:  ERROR:  Uncompatibile types \n"},
    {"const tVect3 V = 1;", -30, "test.scr : LINE 1:  ERROR:  Uncompatibile types \n"},
    // Global functions match their arguments' types exactly.
    {"void f(float x) {} void g() { f(1); }", -36, "test.scr : LINE 1:  ERROR: f Invalid function call \n"},
    {"class A extends cActor { int f() { return; } }", -30,
     "test.scr : LINE 1:  ERROR: f Uncompatibile types \n"},
    {"class A extends cActor { int hp; } new A(a1) { hp = 1.5 * \"x\"; }", -59,
     "test.scr : LINE 1:  INTERNAL ERROR :  Wrong type used in initializer \n"},
    {"class A extends cActor { int hp; } new A(a1) { hp = 1 << 2; }", -60,
     "test.scr : LINE 1:  INTERNAL ERROR :  Wrong operation used in initializer (use only +, -, *, /, %, |, "
     "&) \n"},
    {"class A extends cActor { int hp; } new A(a1) { nope = 1; }", -10,
     "test.scr : LINE 1:  ERROR: nope ID not found \n"},
    {"class A extends cActor { int hp; } new A(a1) { hp = \"x\"; }", -30,
     "test.scr : LINE 1:  ERROR: hp Uncompatibile types \n"},
};

TEST(ScrDiagnostics, EachFaultGivesItsCodeAndLine)
{
    // EXPECT rather than ASSERT is used throughout, so one failing case does not hide the rest,
    // and each failure prints its source. Every case gets its own front end, so no diagnostics or
    // definitions carry over.
    for (const tCase& c : kCases)
    {
        const tCompiled compiled = Compile(c.source);
        // Tells a snippet the parser refused from one the semantic passes refused.
        EXPECT_TRUE(compiled.parsed) << c.source;
        EXPECT_EQ(compiled.result, c.code) << c.source;
        EXPECT_EQ(compiled.FirstDiagnostic(), c.line) << c.source;
        // One fault may lead to further errors, so only the first line and a minimum count are
        // fixed.
        EXPECT_GE(compiled.frontEnd->Errors(), 1) << c.source;
    }
}

// Warnings are counted apart from errors and leave the result at 0.
TEST(ScrDiagnostics, WarningsDoNotStopTheCompile)
{
    // The type object does not say which class's Sleep is meant, so the call can only be matched
    // by name. That gives a warning, whereas a direct Sleep call outside Update, as in the table
    // above, is the error -42.
    const tCompiled compiled = Compile("class A extends cActor { void f() { object o; o.Sleep(1.0); } }");
    EXPECT_EQ(compiled.result, 0);
    EXPECT_EQ(compiled.frontEnd->Errors(), 0);
    EXPECT_EQ(compiled.frontEnd->Warnings(), 1);
    EXPECT_EQ(
        compiled.FirstDiagnostic(),
        "test.scr : LINE 1:  WARNING : Sleep Possible latent call outside update. \n Pfease check if latent "
        "object has a chance to exit the latent state! \n");

    // Called by name, Sleep may be the engine's latent one or the script's plain one.
    const tCompiled mixed = Compile("class B { void Sleep(float t) {} } class A extends cActor { void "
                                    "Update() { object o; o.Sleep(1.0); } }");
    // The call stands inside Update, where latent calls are allowed, so this warning comes from
    // the two candidates disagreeing and not from the place of the call.
    EXPECT_EQ(mixed.result, 0);
    EXPECT_EQ(mixed.frontEnd->Warnings(), 1);
    EXPECT_EQ(mixed.FirstDiagnostic(), "test.scr : LINE 1:  WARNING : Sleep Cannot detect latent status \n");
}

// Keeps the checks from growing too strict: most of these sources stay just on the allowed side of
// a rule that a case in the table breaks.
TEST(ScrDiagnostics, ValidNeighboursOfTheFaultsCompile)
{
    // For example, a method taking a float accepts f(1), while the same call to a global function
    // gives -36. Two variables named b may live in sibling blocks, while a second a in the same
    // block gives -7. A continue is fine inside a for loop, while a switch alone gives -28.
    const char* sources[] = {
        "class A { void g() {} void g() {} }", // parameterless functions are never compared
        "class A extends cActor { void Update() { Sleep(1.0); } }",
        "class A extends cActor { void w(float t) latent { Sleep(t); } }",
        "void f() { int a; { int b; } { int b; } }",
        "class A extends cActor { bool b; int i; void f() { i = true; if (b == 1) {} if (1 == b) {} } }",
        "class A { cActor m <managed>; void f() { } }",
        "class A { void f(float x) {} void g() { f(1); } }",
        "void f() { string s; s = s; s += s; if (s == s) {} if (s ~= \"A\") {} }",
        "void f() { int x; for (x = 0; x < 3; x++) { if (x > 1) break; else continue; } }",
    };
    for (const char* source : sources)
    {
        const tCompiled compiled = Compile(source);
        // The first diagnostic is printed because a failure here means an unexpected message.
        EXPECT_EQ(compiled.result, 0) << source << "\n" << compiled.FirstDiagnostic();
    }
}

// A state-changing function called through an object that is not managed is refused whichever
// of the two is checked first.
TEST(ScrDiagnostics, StateChangingCallCheckIsIndependentOfOrder)
{
    // Die2 contains no setstate itself; it changes state only by calling Die. The property
    // therefore has to be passed up through calls before the call in B can be judged.
    const std::string callee =
        "class A extends cActor { state S {} void Die() { setstate(S); } void Die2() { Die(); } }\n";
    // The member a lacks the managed mark, which is what makes the call invalid.
    const std::string caller = "class B extends cActor { A a; void f() { a.Die2(); } }\n";
    for (const std::string& source : {callee + caller, caller + callee})
    {
        const tCompiled compiled = Compile(source);
        EXPECT_EQ(compiled.result, -43) << source;
        EXPECT_NE(
            compiled.FirstDiagnostic().find("Die2 State channging functions can be called only for managed "
                                            "objects"),
            std::string::npos)
            << source;
    }
    // The same call with only the managed mark added compiles in both orders, so the mark alone
    // decides.
    const std::string managed = "class B extends cActor { A a <managed>; void f() { a.Die2(); } }\n";
    EXPECT_EQ(Compile(callee + managed).result, 0);
    EXPECT_EQ(Compile(managed + callee).result, 0);
}

TEST(ScrDiagnostics, LatentStatusIsKnownBeforeCallsAreChecked)
{
    // g is latent because the engine base exports a latent Sleep(float); the caller comes first.
    const tCompiled compiled =
        Compile("class A extends cActor { void f() { Sleep(2.0); } void Sleep(float t) { } }");
    // The script's Sleep has no latent keyword, so its status can only come from the exported
    // function of the same name. Since f is neither Update nor latent, calling it there gives -42.
    EXPECT_EQ(compiled.result, -42);
}

// A call used as a statement leaves a value nobody reads. The passes add a TN_DISCARD node for it
// and report no error.
TEST(ScrDiagnostics, AnUnusedResultIsDroppedWithoutFailing)
{
    const tCompiled compiled =
        Compile("class A extends cActor { int g() { return 1; } void f() { Fire(1); g(); } }");
    // ASSERT stops the test here, since the tree is only worth searching after a successful
    // compile.
    ASSERT_EQ(compiled.result, 0);
    EXPECT_EQ(compiled.frontEnd->Errors(), 0);
    cTreeNod* discard = FindNode(compiled.Unit().root, TN_DISCARD);
    ASSERT_NE(discard, nullptr);
    // On this node name holds the type of the dropped value. Fire and g both return int, so it
    // does not matter which call is found first.
    EXPECT_EQ(discard->name, SCR_TYPE_INT);
    // The discard is a sibling placed directly after its call, not a parent around it.
    EXPECT_EQ(discard->prev->op, TN_CALL);
    // Index 1 asks for a second discard, so the engine function and the script function each get
    // one.
    EXPECT_NE(FindNode(compiled.Unit().root, TN_DISCARD, 1), nullptr);
}

TEST(ScrDiagnostics, FileNamesAndLinesFollowTheFile)
{
    // Class A comes from the first file, so the second compiles only as part of the same unit.
    const tCompiled compiled =
        CompileFiles({{"base", "class A extends cActor { }\n"},
                      {"player", "\n\nclass P extends A {\n void f() {\n\n\n\n\n\n\n\n foo = 1; } }\n"}});
    EXPECT_EQ(compiled.FirstDiagnostic(), "player.scr : LINE 12:  ERROR: foo ID not found \n");
}
} // namespace
} // namespace test
