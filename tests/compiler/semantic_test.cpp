// Valid programs and the facts the checked tree must carry for code emission: result types,
// conversion variants, resolved names and overloads, inserted nodes, class layouts, frame
// offsets, unwind words and instance records.
#include "compiler_fixture.h"

#include "quorblet/script_types.h"
#include "script/compiler/compiler_types.h"

#include <gtest/gtest.h>

#include <cstring>

namespace test
{
namespace
{
// Compiles one source and expects result 0, printing the source and the first diagnostic when that
// fails. The check is an EXPECT, so a failed compile is still returned and the calling test goes
// on with whatever tree exists; read the first failure before any later one.
tCompiled CompileOk(const std::string& source)
{
    tCompiled compiled = Compile(source);
    EXPECT_EQ(compiled.result, 0) << source << "\n" << compiled.FirstDiagnostic();
    return compiled;
}

// The checker converts the right operand to the type of the left one, and the node's variant
// records that conversion. In i + f the sum is an int and f is converted down; in f + i the sum is
// a float and i is converted up.
TEST(ScrSemantics, TheLeftOperandDecidesTypeAndVariant)
{
    const tCompiled compiled =
        CompileOk("class A extends cActor { int i; float f; bool b; string s;\n"
                  "  void g() { i = 2.5; i = i + f; f = f + i; b = b == 1; b = 1 == b;\n"
                  "    s = s == \"\" ? s : s; } }");
    cTreeNod* root = compiled.Unit().root;
    // Each row names a node by operator and by its place among the nodes of that operator in the
    // source, counted from 0. An operator added to the script therefore shifts the rows behind it:
    // TN_ADD 0 is i + f and TN_ADD 1 is f + i.
    struct
    {
        int op;
        int nth;
        int type;
        int variant;
    } cases[] = {
        {TN_ASSIGN, 0, SCR_TYPE_STATEMENT, CONV_FLOAT_TO_INT},
        {TN_ADD, 0, SCR_TYPE_INT, CONV_FLOAT_TO_INT},
        {TN_ADD, 1, SCR_TYPE_FLOAT, CONV_INT_TO_FLOAT},
        {TN_EQ, 0, SCR_TYPE_BOOL, CONV_INT},
        {TN_EQ, 1, SCR_TYPE_BOOL, CONV_INT},
    };
    for (const auto& c : cases)
    {
        cTreeNod* node = FindNode(root, c.op, c.nth);
        // A missing node ends the test here, because the next lines read through the pointer.
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->resultType, c.type) << c.op << "/" << c.nth;
        EXPECT_EQ(node->variant, c.variant) << c.op << "/" << c.nth;
    }
}

// Built-in functions do not follow the left-operand rule of the operators. Some keep the type of
// their argument, cos gives a float even for an int, and those with several arguments become float
// as soon as one of them is.
TEST(ScrSemantics, BuiltinsPushWhatTheirTypeSays)
{
    const tCompiled compiled = CompileOk("void g() { int i; float f; i = abs(i); f = abs(f); f = cos(i);\n"
                                         "  f = max(i, f); i = min(i, i); i = -i; f = clamp(i, 0.0, 1); }");
    cTreeNod* root = compiled.Unit().root;
    cTreeNod* absInt = FindNode(root, TN_ABS, 0);
    EXPECT_EQ(absInt->resultType, SCR_TYPE_INT);
    EXPECT_EQ(absInt->variant, CONV_INT);
    EXPECT_EQ(FindNode(root, TN_ABS, 1)->variant, CONV_FLOAT);
    EXPECT_EQ(FindNode(root, TN_COS)->resultType, SCR_TYPE_FLOAT);
    // max(i, f) is a float although its first argument is an int; min(i, i), with no float in it,
    // stays an int.
    EXPECT_EQ(FindNode(root, TN_MAX)->resultType, SCR_TYPE_FLOAT);
    EXPECT_EQ(FindNode(root, TN_MIN)->resultType, SCR_TYPE_INT);
    EXPECT_EQ(FindNode(root, TN_NEG)->variant, CONV_INT);
    // A clamp keeps one variant on each of its three operands instead of one on itself. For
    // clamp(i, 0.0, 1) the float bound makes the whole a float, so i and 1 each need a conversion
    // and 0.0 needs none.
    cTreeNod* clamp = FindNode(root, TN_CLAMP);
    EXPECT_EQ(clamp->Child(1)->variant, CONV_INT_TO_FLOAT);
    EXPECT_EQ(clamp->Child(2)->variant, CONV_FLOAT);
    EXPECT_EQ(clamp->Child(3)->variant, CONV_INT_TO_FLOAT);
}

// Overload choice goes by declaration order, not by the closest fit: f(1) takes f(float) because
// it stands first, though f(int) would match exactly. Swapping the two declarations in the source
// would change the expected result.
TEST(ScrSemantics, OverloadsPickTheFirstDeclaredMatchAndConvertArguments)
{
    const tCompiled compiled = CompileOk("class A extends cActor { void f(float a) {} void f(int a) {}\n"
                                         "  void h(int a) {} void g() { f(1); h(2.5); Move(1, 2.0, 3); } }");
    cScrUnit& unit = compiled.Unit();
    cTreeNod* call = FindNode(unit.root, TN_CALL, 0);
    ASSERT_NE(call->resolvedDef, nullptr);
    EXPECT_EQ(call->resolvedDef->paramTypes, std::vector<int>{SCR_TYPE_FLOAT});
    EXPECT_EQ(call->resolveKind, RES_MEMBER_FUNCTION);
    // Child(2) is the head of the argument list. A conversion is a node of its own, linked
    // directly behind the argument it converts, so code that walks the list must not count nodes
    // as arguments.
    EXPECT_EQ(call->Child(2)->next->op, TN_TO_FLOAT);

    cTreeNod* toInt = FindNode(unit.root, TN_CALL, 1)->Child(2)->next;
    ASSERT_NE(toInt, nullptr);
    EXPECT_EQ(toInt->op, TN_TO_INT);

    cTreeNod* move = FindNode(unit.root, TN_CALL, 2);
    EXPECT_EQ(move->resolveKind, RES_ENGINE_FUNCTION);
    EXPECT_TRUE(move->state & NODE_FLOAT_ONLY);
    // The list reads 1, conversion, 2.0, 3, conversion: three arguments and two inserted nodes
    // make 5.
    EXPECT_EQ(move->Child(2)->ListLength(), 5); // two int arguments got a conversion each
}

// One function body uses a name of each kind, and each must carry the kind and type by which it
// was found. Other and Go are declared nowhere in this source and still compile, being left to
// resolve by name.
TEST(ScrSemantics, NamesResolveToTheirKinds)
{
    const tCompiled compiled =
        CompileOk("const int LIMIT = 4;\n"
                  "int Twice(int v) { return v + v; }\n"
                  "class A extends cActor { int hp; cActor pal <managed>;\n"
                  "  void f(int p, int& r) { int local; local = hp + p + r + LIMIT + MAX_HP + Twice(1);\n"
                  "    health = gravity; pal.ammo = ammo; Print(\"x\"); object o; o = ::Other.Go(); } }");
    const cScrUnit& unit = compiled.Unit();
    cTreeNod* root = unit.root;
    // FindName looks a node up by its identifier, so each name in this table should keep one
    // meaning throughout the script above.
    struct
    {
        const char* name;
        int kind;
        int type;
    } cases[] = {
        {"local", RES_SCRIPT_VARIABLE, SCR_TYPE_INT},
        {"hp", RES_SCRIPT_VARIABLE, SCR_TYPE_INT},
        {"p", RES_PARAMETER, SCR_TYPE_INT},
        {"r", RES_REF_PARAMETER, SCR_TYPE_INT},
        {"LIMIT", RES_SCRIPT_CONSTANT, SCR_TYPE_INT},
        {"MAX_HP", RES_ENGINE_CONSTANT, SCR_TYPE_INT},
        {"Twice", RES_GLOBAL_FUNCTION, SCR_TYPE_INT},
        {"health", RES_ENGINE_VARIABLE, SCR_TYPE_FLOAT},
        {"gravity", RES_ENGINE_STATIC_VARIABLE, SCR_TYPE_FLOAT},
        {"pal", RES_MANAGED, ScrEngineClassType(1)},
        {"Print", RES_ENGINE_GLOBAL, SCR_TYPE_VOID},
        {"Other", RES_BY_NAME, SCR_TYPE_OBJECT},
    };
    for (const auto& c : cases)
    {
        cTreeNod* node = FindName(unit, root, c.name);
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(node->resolveKind, c.kind) << c.name;
        EXPECT_EQ(node->resultType, c.type) << c.name;
    }
    // ammo occurs twice in one statement, and the node found is the member access in pal.ammo, as
    // its operator shows. It is the target of the assignment, which is why it is marked as an
    // address instead of a value.
    cTreeNod* ammo = FindName(unit, root, "ammo");
    EXPECT_EQ(ammo->op, TN_MEMBER);
    EXPECT_EQ(ammo->resolvedExport->index, 68);
    EXPECT_TRUE(ammo->state & NODE_ADDRESS);
    EXPECT_EQ(FindName(unit, root, "Go")->resolveKind, RES_BY_NAME);
}

// The same word, super, leads to different places. Inside state S it means the state that S
// extends, and inside a class function it means the base class.
TEST(ScrSemantics, SuperNamesTheBaseStateOrTheBaseClass)
{
    const tCompiled compiled = CompileOk("class A extends cActor { void f() {} state T { void f() {} }\n"
                                         "  state S extends T { void f() { super.f(); } } }\n"
                                         "class B extends A { void f() { super.f(); } }");
    cScrUnit& unit = compiled.Unit();
    const cGlDef* stateT = FindDef(unit, "T", DEF_STATE);
    const cGlDef* classA = FindDef(unit, "A", DEF_CLASS);
    // Calls are counted in source order: number 0 is the one in state S, number 1 the one in class
    // B.
    cTreeNod* inState = FindNode(unit.root, TN_CALL, 0);
    cTreeNod* inClass = FindNode(unit.root, TN_CALL, 1);
    EXPECT_EQ(inState->Child(1)->Child(1)->resolveKind, RES_STATE);
    // Class A has an f as well, so the owner is what proves that the call goes to the f of state
    // T.
    EXPECT_EQ(inState->resolvedDef->owner, stateT);
    EXPECT_EQ(inClass->Child(1)->Child(1)->resolveKind, RES_SCRIPT_CLASS);
    EXPECT_EQ(inClass->resolvedDef->owner, classA);
}

// Checks two results of the class pass: members are regrouped by kind, and each class gets its
// size and field offsets. B is only announced before A embeds it, so B must be laid out before A's
// size can be known.
TEST(ScrSemantics, MembersAreSortedAndClassesLaidOut)
{
    const tCompiled compiled =
        CompileOk("class B;\n"
                  "class A extends cActor { void f() {} state S {} int x; float y; B b; }\n"
                  "class B { int z; cActor m <managed>; }\n"
                  "class C extends A { tVect3 v; int arr[3]; }\n");
    cScrUnit& unit = compiled.Unit();
    cTreeNod* members = FindNode(unit.root, TN_CLASS)->Child(1);
    std::vector<int> order;
    for (cTreeNod* node = members; node; node = node->next)
        order.push_back(node->op);
    // The source declares f, S, x, y, b. Variables move to the front, then come functions, then
    // states, while the variables keep their order among themselves.
    EXPECT_EQ(order, (std::vector<int>{TN_VAR, TN_VAR, TN_VAR, TN_FUNCTION, TN_STATE}));

    const cGlDef* a = FindDef(unit, "A", DEF_CLASS);
    const cGlDef* b = FindDef(unit, "B", DEF_CLASS);
    const cGlDef* c = FindDef(unit, "C", DEF_CLASS);
    // 12 bytes are kept clear at the start, z takes 4 and the managed reference m takes 12, giving
    // 28.
    EXPECT_EQ(b->size, 12 + 4 + 12) << "a class without a base keeps clear of the object index word";
    // In a class that extends cActor directly the script's own fields begin at byte 136. The int x
    // and the float y take 4 bytes each, so b starts at 144.
    EXPECT_EQ(FindDef(unit, "x", DEF_VARIABLE)->offset, 136);
    EXPECT_EQ(FindDef(unit, "y", DEF_VARIABLE)->offset, 140);
    EXPECT_EQ(FindDef(unit, "b", DEF_VARIABLE)->offset, 144);
    // The field b holds a whole B and not a reference to one, so A grows by the full 28 bytes and
    // ends at 172.
    EXPECT_EQ(a->size, 144 + b->size);
    // Fields of a class derived from a script class start 8 bytes past the end of the base: 172 +
    // 8 = 180. The vector and the three ints then add 12 bytes each, so C ends at 204.
    EXPECT_EQ(FindDef(unit, "v", DEF_VARIABLE)->offset, a->size + 8);
    EXPECT_EQ(c->size, a->size + 8 + 12 + 12);
    EXPECT_TRUE(FindDef(unit, "m", DEF_MANAGED)->flags & DEF_BASE_CLASS);
}

// A derived class starts from its base's function list. An override replaces the entry at the same
// index and new functions go to the end, so an index valid for A stays valid for B and for the
// states of B.
TEST(ScrSemantics, InheritedFunctionsKeepTheirPlaceWhenOverridden)
{
    const tCompiled compiled =
        CompileOk("class A extends cActor { void f(int a) {} void g() {} }\n"
                  "class B extends A { void h() {} void f(int b) {} state S { void g() {} } }");
    cScrUnit& unit = compiled.Unit();
    const cGlDef* b = FindDef(unit, "B", DEF_CLASS);
    // B declares h before f, yet the list is f, g, h: f takes index 0 from A, g is inherited at 1,
    // and h is new and comes last.
    ASSERT_EQ(b->functions.size(), 3u);
    EXPECT_EQ(b->functions[0]->owner, b); // f overrides A's f in its place
    EXPECT_EQ(std::strcmp(unit.Identifier(b->functions[1]->name), "g"), 0);
    EXPECT_EQ(std::strcmp(unit.Identifier(b->functions[2]->name), "h"), 0);
    const cGlDef* state = FindDef(unit, "S", DEF_STATE);
    // State S starts from the three functions of B and replaces only g, at index 1; f and h are
    // still there without being declared in the state.
    ASSERT_EQ(state->functions.size(), 3u);
    EXPECT_EQ(state->functions[1]->owner, state);
    EXPECT_TRUE(state->functions[1]->flags & DEF_STATE_FUNCTION);
}

// Offsets and sizes are in bytes, while unwind counts are in words. An unwind count tells how much
// a jump must drop from the stack for the constructs it leaves, so a change in what a block, loop
// or switch keeps there alters these numbers.
TEST(ScrSemantics, FrameOffsetsAndUnwindWords)
{
    const tCompiled compiled = CompileOk("int f(int a) { int b; { float c; } { tVect3 d; }\n"
                                         "  while (a > 0) { if (b > 0) { break; } a--; }\n"
                                         "  switch (a) { case 1: { return 1; } }\n"
                                         "  for (a = 0; a < 2; a++) { return 2; }\n"
                                         "  return 0; }");
    cScrUnit& unit = compiled.Unit();
    EXPECT_EQ(FindDef(unit, "a", DEF_PARAMETER)->offset, 0);
    EXPECT_EQ(FindDef(unit, "b", DEF_VARIABLE)->offset, 4);
    EXPECT_EQ(FindDef(unit, "c", DEF_VARIABLE)->offset, 8);
    // c and d live in sibling blocks that are never active together, so both start at byte 8,
    // right after a and b.
    EXPECT_EQ(FindDef(unit, "d", DEF_VARIABLE)->offset, 8);
    // The frame is as large as its deepest point: 4 for a, 4 for b and 12 for the vector d make
    // 20. The parameter counts as part of the frame, and c adds nothing because d reuses its
    // place.
    EXPECT_EQ(FindDef(unit, "f", DEF_FUNCTION)->size, 20);
    // The break leaves two blocks, that of the if and that of the loop body, at 2 words each.
    EXPECT_EQ(FindNode(unit.root, TN_BREAK)->unwindWords, 4);
    EXPECT_EQ(FindNode(unit.root, TN_RETURN, 0)->unwindWords, 2 + 3); // its block and the switch
    EXPECT_EQ(FindNode(unit.root, TN_RETURN, 1)->unwindWords, 2 + 2); // its block and the loop
    // The last return stands directly in the function body, which has no words of its own to drop.
    EXPECT_EQ(FindNode(unit.root, TN_RETURN, 2)->unwindWords, 0);
}

// These two calls take a variable number of arguments, and a float among them is followed by an
// extra TN_FLOAT_ARG node. The int i gets none.
TEST(ScrSemantics, FloatArgumentsOfTraceAndSprintfAreWidened)
{
    const tCompiled compiled = CompileOk("void f() { float x; int i; string s;\n"
                                         "  trace(\"%f %i\", x, i); sprintf(s, \"%f\", x); }");
    cTreeNod* trace = FindNode(compiled.Unit().root, TN_TRACE);
    // The list is the format, x, the widening node and i, which makes 4. For sprintf it is s, the
    // format, x and the widening node, again 4.
    EXPECT_EQ(trace->Child(1)->ListLength(), 4);
    EXPECT_EQ(trace->Child(1)->next->next->op, TN_FLOAT_ARG);
    EXPECT_EQ(FindNode(compiled.Unit().root, TN_SPRINTF)->Child(1)->ListLength(), 4);
}

// An object passed to an engine function goes as its address, followed by an inserted node that
// names its class, so that the callee can be told which class it was given.
TEST(ScrSemantics, ClassArgumentsTravelWithTheirClass)
{
    const tCompiled compiled =
        CompileOk("class A extends cActor { void f() { A other; GetInstance(1, other); } }");
    cTreeNod* call = FindNode(compiled.Unit().root, TN_CALL);
    // The second node is already the object, since the int 1 in front of it needs no conversion
    // node.
    cTreeNod* object = call->Child(2)->next;
    EXPECT_TRUE(object->state & NODE_ADDRESS);
    ASSERT_NE(object->next, nullptr);
    EXPECT_EQ(object->next->op, TN_CLASS_REF);
    // Index 0 belongs to A, the only class the source declares.
    EXPECT_EQ(object->next->resolvedIndex, 0);
}

// The comparison of a case follows the value being switched on, not the label. With a float x the
// label list 1 or 2.5 is compared as float although it begins with an int, and switch$ compares
// strings.
TEST(ScrSemantics, SwitchCasesCarryTheirComparison)
{
    const tCompiled compiled = CompileOk("void f() { float x; string s; switch (x) { case 1 or 2.5: ; }\n"
                                         "  switch$ (s) { case \"a\": ; } }");
    EXPECT_EQ(FindNode(compiled.Unit().root, TN_CASE, 0)->variant, CONV_FLOAT);
    EXPECT_EQ(FindNode(compiled.Unit().root, TN_CASE, 1)->variant, CONV_STRING);
}

// Constants are converted when they are stored, in declaration order, one 32-bit word for each
// element. The six words are F, N, the three elements of A, and B.
TEST(ScrSemantics, ConstantsAreStoredInTheirOwnType)
{
    const tCompiled compiled =
        CompileOk("const float F = 2;\nconst int N = -7;\nconst int A[3] = {1.9, -2, -2.5};\n"
                  "const bool B = true;");
    const std::vector<uint32_t>& words = compiled.Unit().constantValues;
    ASSERT_EQ(words.size(), 6u);
    float f = 0;
    // A float constant is kept as its bit pattern, so it has to be copied out; a cast would
    // convert the integer value of the word instead.
    std::memcpy(&f, &words[0], sizeof f);
    EXPECT_FLOAT_EQ(f, 2.0f);
    EXPECT_EQ(static_cast<int>(words[1]), -7);
    // Conversion to int cuts towards zero: 1.9 becomes 1, and -2.5 becomes -2, not -3.
    EXPECT_EQ(static_cast<int>(words[2]), 1);
    EXPECT_EQ(static_cast<int>(words[3]), -2);
    EXPECT_EQ(static_cast<int>(words[4]), -2);
    EXPECT_EQ(words[5], 1u);
    // The offset of a constant is an index into the words, not a byte position: F and N take 0 and
    // 1, so A starts at 2.
    EXPECT_EQ(FindDef(compiled.Unit(), "A", DEF_CONSTANT)->offset, 2);
}

// An instance block becomes a record of offset, type tag and value for each assigned field. The
// values are worked out by the compiler, so only constant expressions appear on the right-hand
// sides.
TEST(ScrSemantics, InstanceBlocksStoreTheirFields)
{
    const tCompiled compiled =
        CompileOk("const int BONUS[2] = {5, -6};\n"
                  "class A extends cActor { int hp; string tag; }\n"
                  "new A(a1) { hp = 2 * 3 + MAX_HP - BONUS[1]; health = 5; tag = \"t\";\n"
                  "  new A(a2) { ammo = 7 | 8; } }");
    const cScrUnit& unit = compiled.Unit();
    ASSERT_EQ(unit.instances.size(), 2u);
    const tInstanceRecord& first = unit.instances[0];
    EXPECT_STREQ(unit.strings.Get(first.className), "A");
    EXPECT_STREQ(unit.strings.Get(first.instanceName), "a1");
    ASSERT_EQ(first.fields.size(), 3u);
    EXPECT_EQ(first.fields[0].offset, 136);
    EXPECT_EQ(first.fields[0].typeTag, 0);
    // 2 * 3 is 6 and BONUS[1] is -6, so the sum is 6 + MAX_HP + 6. The expected 112 therefore
    // depends on the fixture defining MAX_HP as 100.
    EXPECT_EQ(first.fields[0].value, 112u);
    // health belongs to the engine class, so it has an offset below 136, where the script fields
    // begin, and a tag of another range than hp and tag.
    EXPECT_EQ(first.fields[1].offset, 64);
    EXPECT_EQ(first.fields[1].typeTag, 0x11);
    float health = 0;
    // The source assigns the int 5, but health is a float, so the record must hold the bits of
    // 5.0.
    std::memcpy(&health, &first.fields[1].value, sizeof health);
    EXPECT_FLOAT_EQ(health, 5.0f);
    EXPECT_EQ(first.fields[2].typeTag, 2);
    // A string field stores an index into the unit's string table, not the text.
    EXPECT_STREQ(unit.strings.Get(static_cast<int>(first.fields[2].value)), "t");
    // The nested block comes after the block around it and refers to it by record index, here 0.
    EXPECT_EQ(unit.instances[1].enclosing, 0);
    EXPECT_EQ(unit.instances[1].fields[0].value, 15u);
}
// Two files using most of the language together: nothing in them may be reported.
TEST(ScrSemantics, AProjectOfTwoFilesCompilesClean)
{
    // The first file supplies constants, arrays, a free function and a base class for the second.
    // Hit calls setstate with a state that is declared further down in the class, so the name has
    // to resolve forwards.
    const std::string common =
        "const int MAX_ENEMIES = 8;\n"
        "const float SPEEDS[3] = {1.0, -2.5, 4.0};\n"
        "const string NAMES[2] = {\"grunt\", \"boss\"};\n"
        "int Clamp(int v, int lo, int hi) { if (v < lo) return lo; if (v > hi) return hi; "
        "return v; }\n"
        "class cEnemy extends cActor {\n"
        "  int kills; float speed <editor>; string label; tVect3 home, spot;\n"
        "  void Init() { speed = SPEEDS[1]; label = NAMES[0]; kills = 0; home = spot; }\n"
        "  void Hit(int damage) { health -= damage; if (health <= 0.0) setstate(Dead); }\n"
        "  void Update() { Move(speed, 0.0, 1); Sleep(0.5); }\n"
        "  state Dead { void Update() { trace(\"%s dead after %i kills\", label, kills); } }\n"
        "}\n";
    // The second file leans on the first in each of its parts: it extends cEnemy, calls Clamp,
    // loops up to MAX_ENEMIES and uses that constant again in the instance block. Expressions mix
    // operators and built-ins on purpose, to cover precedence and conversions.
    const std::string game =
        "class cBoss extends cEnemy {\n"
        "  cEnemy minion <managed>; cEnemy other;\n"
        "  int Score(int bonus) { return kills * 10 + bonus; }\n"
        "  void Update() {\n"
        "    int i; float f; string s; bool alive;\n"
        "    for (i = 0; i < MAX_ENEMIES; i++) { if (i % 2 == 0) continue; f += i * 0.5; }\n"
        "    do { i--; } while (i > 0)\n"
        "    switch (i) { case 0 or 1: { f = 1; break; } case 2: default: f = 2; }\n"
        "    switch$ (s) { case \"a\": s = left(s, 1) ; default: s = mid(s, 1, 2); }\n"
        "    alive = health > 0.0 && !(kills > 3) || isvalid(minion);\n"
        "    i = alive ? Clamp(i, 0, 9) : len(s) + strin(s, \"x\") + atoi(caps(s)) + getidx(minion);\n"
        "    f = sqrt(abs(f)) + sin(f) * cos(f) + atan(f) + tan(f) + exp(log(2.0)) + atof(right(s, 2));\n"
        "    f = clamp(f, 0.0, 1.0) + max(f, i) + min(2.0, f) + rand() + gravity;\n"
        "    i = (i << 2 | 1) & ~3 ^ i >> 1; i <<= 1; i |= 2; i &= 7; i ^= 1; i >>= 1; i %= 5;\n"
        "    itoa(s, i, 10); ftoa(s, f, 2); s = alloc(32); sprintf(s, \"%i %f\", i, f);\n"
        "    minion.Hit(Score(1)); other.Init(); minion.speed = 2; other.kills += 1;\n"
        "    Fire(i); Print(s); ammo = MAX_HP; settarget(minion); setidx(minion, 3); invalidate(minion);\n"
        "    super.Update();\n"
        "  }\n"
        "}\n"
        "new cBoss(boss1) { kills = MAX_ENEMIES * 2; speed = 1.5; label = \"big\"; ammo = 3 + 4; }\n";
    // The order matters, since the second file uses names that the first one declares.
    const tCompiled compiled = CompileFiles({{"common", common}, {"game", game}});
    EXPECT_TRUE(compiled.parsed);
    EXPECT_EQ(compiled.result, 0) << compiled.FirstDiagnostic();
    EXPECT_EQ(compiled.frontEnd->Errors(), 0);
    // Warnings count as well, so a legal statement that draws a warning cannot be added to these
    // sources.
    EXPECT_EQ(compiled.frontEnd->Warnings(), 0);
    const cGlDef* boss = FindDef(compiled.Unit(), "cBoss", DEF_CLASS);
    ASSERT_NE(boss, nullptr);
    EXPECT_TRUE(boss->flags & DEF_OTHER_FILE);
    // Hit gets this flag from the setstate call in its body; nothing in its declaration says so.
    EXPECT_TRUE(FindDef(compiled.Unit(), "Hit", DEF_FUNCTION)->flags & DEF_STATE_CHANGING);
}
} // namespace
} // namespace test
