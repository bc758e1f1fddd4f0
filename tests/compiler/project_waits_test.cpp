// Scripts that wait inside their Update, run over frames: several waits in one pass, a waiting
// object destroyed among others that wait, waits met by the load of another project, waits that
// engine code cuts short, and a wait inside a member called by name.
#include "project_run_fixture.h"

#include "quorblet/script_object.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace
{
using test::ProjectRun;

constexpr float kFrame = 0.1f;

class FrameWaits : public ProjectRun
{
protected:
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            g_pClassManager->UpdateAll(kFrame);
            g_pClassManager->DrawAll();
        }
    }
};

// One Update that waits three times: each wait ends in its own frame, the timed one after its
// time, and the next Update starts only once the last wait has ended.
TEST_F(FrameWaits, SeveralWaitsInOneUpdateResumeInTurn)
{
    ASSERT_NO_FATAL_FAILURE(
        LoadSource("class Stepper extends cBaseClass { int a; int b; int c; int d;\n"
                   "  void Update(float dt) { a = a + 1; Pause(0.0); b = b + 1; Pause(0.25);\n"
                   "    c = c + 1; Pause(0.0); d = d + 1; } }\n"));
    const int stepper = g_pClassManager->CreateInstance("Stepper", nullptr, 1, nullptr);
    ASSERT_GE(stepper, 0);
    using tCounts = std::array<uint32_t, 4>;
    const tCounts expected[] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0},
                                {1, 1, 1, 0}, {1, 1, 1, 1}, {2, 1, 1, 1}, {2, 2, 1, 1}};
    test::LogCapture log;
    for (size_t frame = 0; frame < std::size(expected); ++frame)
    {
        Frames(1);
        const tCounts counts{Variable(stepper, "a"), Variable(stepper, "b"), Variable(stepper, "c"),
                             Variable(stepper, "d")};
        EXPECT_EQ(counts, expected[frame]) << "frame " << frame + 1;
    }
    EXPECT_EQ(log.Text(), "");
}

// A walker destroyed in its wait leaves the others' waits alone, and an object made after it in
// the freed place starts at its Update's first line with its variables at zero.
TEST_F(FrameWaits, AnObjectDestroyedWhileWaitingLeavesNothingToResume)
{
    ASSERT_NO_FATAL_FAILURE(
        LoadSource("class Walker extends cBaseClass { int steps; int base;\n"
                   "  void Update(float dt) { int k[8]; int i; for (i = 0; i < 8; i++) k[i] = i + steps;\n"
                   "    base = k[7]; while (true) { steps++; Pause(0.0); } } }\n"));
    int walkers[3];
    for (int& walker : walkers)
    {
        walker = g_pClassManager->CreateInstance("Walker", nullptr, 1, nullptr);
        ASSERT_GE(walker, 0);
    }
    test::LogCapture log;
    Frames(3);
    ASSERT_EQ(g_pClassManager->RemoveObject(walkers[1]), 1);
    Frames(2);
    EXPECT_EQ(Variable(walkers[0], "steps"), 5u);
    EXPECT_EQ(Variable(walkers[2], "steps"), 5u);
    const int late = g_pClassManager->CreateInstance("Walker", nullptr, 1, nullptr);
    ASSERT_GE(late, 0);
    EXPECT_EQ(Variable(late, "steps"), 0u);
    Frames(2);
    EXPECT_EQ(Variable(late, "steps"), 2u);
    EXPECT_EQ(Variable(late, "base"), 7u) << "its Update began afresh";
    EXPECT_EQ(Variable(walkers[0], "steps"), 7u);
    EXPECT_EQ(log.Text(), "");
}

// Walkers of one project waiting when another is loaded: they go on in their own code (their
// resume points name their own file, not the new project's), and the new project's walkers run
// from their first line beside them.
TEST_F(FrameWaits, WaitsGoOnAcrossTheLoadOfAnotherProject)
{
    ASSERT_NO_FATAL_FAILURE(
        LoadSource("class Walker extends cBaseClass { int steps;\n"
                   "  void Update(float dt) { while (true) { steps++; Pause(0.0); } } }\n"));
    int walkers[3];
    for (int& walker : walkers)
    {
        walker = g_pClassManager->CreateInstance("Walker", nullptr, 1, nullptr);
        ASSERT_GE(walker, 0);
    }
    Frames(3);
    Write({{"other.scr", "int Spare(int k) { return k + 1; }\n"
                         "class Runner extends cBaseClass { int hops; int steps;\n"
                         "  void Update(float dt) { hops = hops + 2; Pause(0.0); steps = steps + 5; } }\n"},
           {"other.spl", "other.scr\n"}});
    ASSERT_TRUE(CompileToDisk("other.spl"));
    test::LogCapture log;
    ASSERT_EQ(Vm().SmartLoadPrj("other.spl", cVMachine::kLoadFlags), 1) << log.Text();
    Frames(3);
    const int runner = g_pClassManager->CreateInstance("Runner", nullptr, 1, nullptr);
    ASSERT_GE(runner, 0);
    Frames(3);
    EXPECT_EQ(Variable(runner, "hops"), 4u);
    EXPECT_EQ(Variable(runner, "steps"), 5u);
    for (const int walker : walkers)
        EXPECT_EQ(Variable(walker, "steps"), 9u);
    EXPECT_EQ(log.Text(), "");
}

// Engine code that changes a wait between two frames: the next frames follow the wait as it is
// now, and a resumed run still finds the local it kept across the wait.
TEST_F(FrameWaits, AWaitThatEngineCodeChangesEndsAsItNowSays)
{
    ASSERT_NO_FATAL_FAILURE(
        LoadSource("class Sleeper extends cBaseClass { int a; int b;\n"
                   "  void Update(float dt) { int k; a = a + 1; k = a * 10; Pause(5.0); b = k + 1; } }\n"));
    struct tCase
    {
        const char* name;
        std::function<void(cBaseClass&)> change;
        uint32_t a, b; // after the change and two more frames
    };
    const tCase cases[] = {
        {"pause shortened", [](cBaseClass& object) { object.Pause(0.0f); }, 2, 11},
        {"pause made endless", [](cBaseClass& object) { object.Pause(-1.0f); }, 1, 0},
        {"flag cleared", [](cBaseClass& object) { object.UnSetLatent(LATENT_PAUSE); }, 2, 0},
        {"other kind cleared", [](cBaseClass& object) { object.UnSetLatent(LATENT_TARGET); }, 1, 0},
        {"wait killed", [](cBaseClass& object) { object.LatentKill(); }, 2, 0},
        {"nothing changed", [](cBaseClass&) {}, 1, 0},
    };
    int sleepers[std::size(cases)];
    for (int& sleeper : sleepers)
    {
        sleeper = g_pClassManager->CreateInstance("Sleeper", nullptr, 1, nullptr);
        ASSERT_GE(sleeper, 0);
    }
    test::LogCapture log;
    Frames(1);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        cBaseClass* object = g_pClassManager->TakeObject(Object(sleepers[i]));
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->IsLatent()) << cases[i].name;
        cases[i].change(*object);
    }
    Frames(2);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(Variable(sleepers[i], "a"), cases[i].a) << cases[i].name;
        EXPECT_EQ(Variable(sleepers[i], "b"), cases[i].b) << cases[i].name;
    }
    // A pause shortened once more lets the second run's wait end too, with its own local.
    g_pClassManager->TakeObject(Object(sleepers[0]))->Pause(0.0f);
    Frames(1);
    EXPECT_EQ(Variable(sleepers[0], "b"), 21u);
    EXPECT_EQ(log.Text(), "");
}

// A latent member called by name: its caller takes the result at once, so the wait is refused and
// the call ends as a run-time error with a zero result. Before, the caller's Update never went on
// past the call and the callee's context was left half-suspended, without a log line.
TEST_F(FrameWaits, AWaitInAMemberCalledByNameIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(
        LoadSource("class Sleeper extends cScrContainer { int naps; int counts;\n"
                   "  int Rest(int k) latent { Pause(0.0); naps = naps + 1; return k + 1; }\n"
                   "  int Count() { counts = counts + 1; return counts * 10 + naps; } }\n"
                   "class Caller extends cBaseClass { int got; int seen; int calls;\n"
                   "  void Update(float dt) { object o; o = ::bed; got = got + o.Rest(4); seen = o.Count();\n"
                   "    calls++; } }\n"));
    cScrContainer* bed = g_pClassManager->CreateContainer("Sleeper", "bed");
    ASSERT_NE(bed, nullptr);
    bed->SetName("bed");
    g_pClassManager->GetGlobals()->AddElement(bed);
    const int caller = g_pClassManager->CreateInstance("Caller", nullptr, 1, nullptr);
    ASSERT_GE(caller, 0);
    test::LogCapture log;
    Frames(3);
    EXPECT_EQ(Variable(caller, "calls"), 3u) << "the caller's Update ran to its end each frame";
    EXPECT_EQ(Variable(caller, "got"), 0u) << "no result from a refused wait";
    EXPECT_EQ(Variable(caller, "seen"), 30u) << "later calls on the object run whole; Rest never went on";
    EXPECT_EQ(bed->IsLatent(), 0);
    EXPECT_NE(log.Text().find("A function called by name cannot wait"), std::string::npos) << log.Text();
}
} // namespace
