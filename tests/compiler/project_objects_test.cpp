// Script objects as a game writer uses them, compiled from source by the engine: what a new
// object's variables hold, members of engine `object` variables, instance variables pointed at
// other objects while the script runs, and calls by name through `object` parameters.
#include "project_run_fixture.h"
#include "quorblet/script_strings.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace
{
using test::ProjectRun;

// Old fills every variable word it has; New and Tick never assign theirs before reading them.
constexpr char kFreshObjects[] =
    "class Old extends cBaseClass { int a, b, c, d, e, f, g, h; string s;\n"
    "  void Fill() { a = 1048577; b = a; c = a; d = a; e = a; f = a; g = a; h = a; s = \"old\"; } }\n"
    "class New extends cBaseClass { int ticks, b, c, d, e, f, g, h; string s;\n"
    "  int Tick() { ticks++; return ticks; } int Sum() { return b + c + d + e + f + g + h; }\n"
    "  int Empty() { return len(s); } }\n"
    "class Tick extends cBaseClass { int last, walked;\n"
    "  void Update(float dt) { int n; n++; last = n; Walk(2.5); }\n"
    "  void Walk(float pace) latent { int steps; float far; steps++; far = far + pace; walked = steps; } }\n"
    "class Box extends cScrContainer { int size; }\n";

TEST_F(ProjectRun, NewObjectsAndTheLocalsOfEngineCallsStartAsZeroWords)
{
    ASSERT_NO_FATAL_FAILURE(LoadSource(kFreshObjects));
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        const int old = g_pClassManager->CreateInstance("Old", "old", 0, nullptr);
        ASSERT_GE(old, 0);
        Call(old, "Fill");
        ASSERT_EQ(Variable(old, "h"), 1048577u);
        ASSERT_EQ(g_pClassManager->RemoveObject(old), 1);

        const int fresh = g_pClassManager->CreateInstance("New", "new", 0, nullptr);
        ASSERT_GE(fresh, 0);
        EXPECT_EQ(Call(fresh, "Tick"), 1) << "ticks++ counts from zero";
        EXPECT_EQ(Call(fresh, "Sum"), 0);
        EXPECT_EQ(Call(fresh, "Empty"), 0) << "a string never assigned is null";
        cScrContainer* box = g_pClassManager->CreateContainer("Box", "box");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(Variable(box->GetObjID(), "size"), 0u) << "containers start clean too";
        g_pClassManager->RemoveObject(fresh);
        g_pClassManager->RemoveObject(box->GetObjID());
    }

    const int tick = g_pClassManager->CreateInstance("Tick", "tick", 0, nullptr);
    for (int frame = 0; frame < 3; ++frame)
    {
        g_pClassManager->UpdateOne(tick, 0.1f);
        EXPECT_EQ(Variable(tick, "last"), 1u) << "Update's local starts at zero each frame " << frame;
        EXPECT_EQ(Variable(tick, "walked"), 1u) << "so do a latent routine's " << frame;
    }
}

// Members of the owner, an engine variable of type object: read, written and called by name.
TEST_F(ProjectRun, MembersOfAnEngineObjectVariableAreReachedByName)
{
    ASSERT_NO_FATAL_FAILURE(
        LoadSource("class Box extends cScrContainer { int size, c, p;\n"
                   "  void Update(float dt) { c = m_owner.size; p = m_owner.Ping(c); m_owner.size = 3; }\n"
                   "  int Ping(int n) { return n * 10; } }\n"
                   "new Box(north) { size = 5; new Box(inner) { size = 1; } }\n"));
    const cObjRecord* north = g_pClassManager->GetObjectA("north");
    const cObjRecord* inner = g_pClassManager->GetObjectA("inner");
    ASSERT_NE(north, nullptr);
    ASSERT_NE(inner, nullptr);
    g_pClassManager->UpdateOne(inner->m_index, 0.1f);
    EXPECT_EQ(Variable(inner->m_index, "c"), 5u);
    EXPECT_EQ(Variable(inner->m_index, "p"), 50u);
    EXPECT_EQ(Variable(north->m_index, "size"), 3u);
}

// An instance variable is pointed at another object while the script runs, tested and cleared.
TEST_F(ProjectRun, InstanceAndManagedVariablesAreRetargetedAndTested)
{
    ASSERT_NO_FATAL_FAILURE(LoadSource("class S extends cBaseClass { int a; }\n"
                                       "class T extends cBaseClass { S t <instance>; S own <managed>;\n"
                                       "  int Valid() { if (isvalid(t)) return 1; return 0; }\n"
                                       "  int Aim(int index) { setidx(t, index); return getidx(t); }\n"
                                       "  int Read() { return t.a; }\n"
                                       "  void Drop() { invalidate(t); }\n"
                                       "  int OwnValid() { if (isvalid(own)) return 1; return 0; }\n"
                                       "  int Swap() { int mine; mine = getidx(own); setidx(own, getidx(t)); "
                                       "setidx(t, mine); return getidx(t); } }\n"));
    const int target = g_pClassManager->CreateInstance("S", "target", 0, nullptr);
    const int hunter = g_pClassManager->CreateInstance("T", "hunter", 0, nullptr);
    ASSERT_GE(target, 0);
    ASSERT_GE(hunter, 0);
    Variable(target, "a") = 42;
    EXPECT_EQ(Call(hunter, "Valid"), 0) << "an instance variable starts empty";
    EXPECT_EQ(Call(hunter, "OwnValid"), 1);
    const uint32_t argument = static_cast<uint32_t>(target);
    cFncHandle* aim = g_pClassManager->GetFunctionHandle("Aim", Object(hunter)->m_classIdx);
    ASSERT_NE(aim, nullptr);
    ASSERT_EQ(g_pClassManager->ExecuteByClass(aim, hunter, &argument, 1), 1);
    cFncHandle::Destroy(aim);
    EXPECT_EQ(static_cast<int>(Vm().GetReturnValue()[0]), target);
    EXPECT_EQ(Call(hunter, "Valid"), 1);
    EXPECT_EQ(Call(hunter, "Read"), 42) << "the instance reads its new target's variable";
    const int own = Call(hunter, "Swap");
    EXPECT_NE(own, target);
    EXPECT_EQ(Call(hunter, "Read"), 0) << "now pointing at the managed object, whose a is 0";
    Call(hunter, "Drop");
    EXPECT_EQ(Call(hunter, "Valid"), 0);
}

// A by-name call through an object parameter runs the function of the object's own class; an
// object variable passed for such a parameter passes its handle.
TEST_F(ProjectRun, ByNameCallsThroughObjectParametersFindTheObjectsFunction)
{
    ASSERT_NO_FATAL_FAILURE(
        LoadSource("class Square extends cScrContainer { int side; int Area() { return side * side; } }\n"
                   "class Room extends cScrContainer { int n; int Area() { return 100; } }\n"
                   "int SumArea(object s, int n) { return s.Area() * n; }\n"
                   "int Total() { object a; object b; a = ::square; b = ::room; return SumArea(a, 2) + "
                   "SumArea(b, 1); }\n"
                   "class Calc extends cBaseClass { Square mine <managed>; Room other <instance>;\n"
                   "  int Sum(object s, int n) { return s.Area() * n; }\n"
                   "  int Mine() { mine.side = 4; return Sum(mine, 2); }\n"
                   "  int Other(int index) { setidx(other, index); return Sum(other, 3); } }\n"
                   "new Square(square) { side = 3; }\nnew Room(room) { n = 1; }\n"));
    test::LogCapture log;
    EXPECT_EQ(Run("Total"), 118) << log.Text();
    const cObjRecord* square = g_pClassManager->GetObjectA("square");
    const cObjRecord* room = g_pClassManager->GetObjectA("room");
    ASSERT_NE(square, nullptr);
    ASSERT_NE(room, nullptr);
    const uint32_t args[2] = {square->m_object, 3};
    ASSERT_EQ(Vm().Execute("SumArea", args, 2), 1);
    EXPECT_EQ(static_cast<int32_t>(Vm().GetReturnValue()[0]), 27) << log.Text();

    const int calc = g_pClassManager->CreateInstance("Calc", "calc", 0, nullptr);
    ASSERT_GE(calc, 0);
    EXPECT_EQ(Call(calc, "Mine"), 32) << log.Text();
    const uint32_t index = static_cast<uint32_t>(room->m_index);
    cFncHandle* other = g_pClassManager->GetFunctionHandle("Other", Object(calc)->m_classIdx);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(g_pClassManager->ExecuteByClass(other, calc, &index, 1), 1);
    cFncHandle::Destroy(other);
    EXPECT_EQ(static_cast<int32_t>(Vm().GetReturnValue()[0]), 300) << log.Text();
    EXPECT_EQ(log.Text().find("not found"), std::string::npos) << log.Text();
}
// An object held in a frame's own variable, passed for an object parameter: the by-name call runs
// its class's function, and its handle reads null once the frame is gone.
TEST_F(ProjectRun, ByNameCallsReachAnObjectHeldInALocal)
{
    ASSERT_NO_FATAL_FAILURE(LoadSource(
        "class Plain { int side; int Area() { return side * side; } }\n"
        "class Calc extends cBaseClass { object kept;\n"
        "  int Sum(object s, int n) { return s.Area() * n; }\n"
        "  void Keep(object s) { kept = s; }\n"
        "  int Local() { Plain p; p.side = 5; return Sum(p, 2); }\n"
        "  int Twice() { Plain a; Plain b; a.side = 2; b.side = 3; return Sum(a, 1) + Sum(b, 10); }\n"
        "  int Escape() { Plain p; p.side = 7; Keep(p); return kept.Area() + Sum(kept, 1); } }\n"));
    const int calc = g_pClassManager->CreateInstance("Calc", "calc", 0, nullptr);
    ASSERT_GE(calc, 0);
    test::LogCapture log;
    EXPECT_EQ(Call(calc, "Local"), 50) << log.Text();
    EXPECT_EQ(Call(calc, "Twice"), 94) << log.Text();
    EXPECT_EQ(Call(calc, "Escape"), 98) << "the handle stays good while its frame lives " << log.Text();
    EXPECT_EQ(log.Text().find("not found"), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find("Invalid"), std::string::npos) << log.Text();
    EXPECT_EQ(cBaseClass::FromHandle(Variable(calc, "kept")), nullptr)
        << "the frame is gone, so is its object";
}
} // namespace

// A loop of calls on a member object (methods without locals of their own) beside calls through
// an instance variable: while the target lives both count; once it is removed the call through
// it ends the run with a report, and the machine goes on.
TEST_F(ProjectRun, CallsOnARemovedTargetEndTheRunAndTheMachineGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(
        LoadSource("class S extends cBaseClass { int hits; void Poke() { hits = hits + 1; } }\n"
                   "class H { int n; void add(int d) { n = n + d; } }\n"
                   "class T extends cBaseClass { S t <instance>; H h;\n"
                   "  int Aim(int index) { setidx(t, index); return getidx(t); }\n"
                   "  int Run() { int i; for (i = 0; i < 5; i++) { h.add(1); t.Poke(); } return h.n; }\n"
                   "  int Own() { int i; for (i = 0; i < 4; i++) h.add(2); return h.n; } }\n"));
    const int target = g_pClassManager->CreateInstance("S", "target", 0, nullptr);
    const int hunter = g_pClassManager->CreateInstance("T", "hunter", 0, nullptr);
    ASSERT_GE(target, 0);
    ASSERT_GE(hunter, 0);
    const uint32_t argument = static_cast<uint32_t>(target);
    cFncHandle* aim = g_pClassManager->GetFunctionHandle("Aim", Object(hunter)->m_classIdx);
    ASSERT_NE(aim, nullptr);
    ASSERT_EQ(g_pClassManager->ExecuteByClass(aim, hunter, &argument, 1), 1);
    cFncHandle::Destroy(aim);
    EXPECT_EQ(Call(hunter, "Run"), 5);
    EXPECT_EQ(Variable(target, "hits"), 5u);
    EXPECT_EQ(Call(hunter, "Own"), 5 + 8);
    ASSERT_EQ(g_pClassManager->RemoveObject(target), 1);
    test::LogCapture log;
    cFncHandle* run = g_pClassManager->GetFunctionHandle("Run", Object(hunter)->m_classIdx);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(g_pClassManager->ExecuteByClass(run, hunter, nullptr, 0), 0) << "the error is reported";
    EXPECT_NE(log.Text().find("No object for a call"), std::string::npos) << log.Text();
    // The failed run added 1 before its error; the hunter's later calls run from their start.
    EXPECT_EQ(Call(hunter, "Own"), 5 + 8 + 1 + 8) << log.Text();
    EXPECT_EQ(Call(hunter, "Own"), 5 + 8 + 1 + 16) << log.Text();
    EXPECT_EQ(g_pClassManager->ExecuteByClass(run, hunter, nullptr, 0), 0) << "each failing run reports";
    cFncHandle::Destroy(run);
    const int other = g_pClassManager->CreateInstance("T", "other", 0, nullptr);
    ASSERT_GE(other, 0);
    EXPECT_EQ(Call(other, "Own"), 8) << log.Text();
}

// A string a function builds in its own scope reaches its caller whole, in the caller's context
// and from an object that runs in a context of its own.
TEST_F(ProjectRun, StringsBuiltInACalleeReachTheCaller)
{
    ASSERT_NO_FATAL_FAILURE(LoadSource(
        "class S extends cBaseClass { string Twice(string v) { string r; r = v; r += v; return r; } }\n"
        "class T extends cBaseClass { S s <managed>;\n"
        "  string Own(string v) { string r; r = v; r += \"!\"; return r; }\n"
        "  int Run() { string t; t = Own(\"ab\"); return len(t) * 10 + len(s.Twice(t)); } }\n"));
    const int caller = g_pClassManager->CreateInstance("T", "caller", 0, nullptr);
    ASSERT_GE(caller, 0);
    test::LogCapture log;
    EXPECT_EQ(Call(caller, "Run"), 36) << log.Text();
    const int live = cScrStrings::GetLiveCount();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Call(caller, "Run"), 36) << log.Text();
    EXPECT_EQ(cScrStrings::GetLiveCount(), live) << "each call's strings are freed";
}
