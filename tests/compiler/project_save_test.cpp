// The script world of a compiled project saved and loaded back: objects built by running compiled
// code, a save taken, the world changed, the save loaded and the objects asked through their
// compiled functions what they hold.
#include "project_run_fixture.h"

#include "quorblet/byte_stream.h"
#include "quorblet/script_class.h"
#include "quorblet/script_fnc_handle.h"
#include "quorblet/script_object.h"
#include "quorblet/script_strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <string>
#include <vector>

namespace
{
using test::ProjectRun;

// Keeper owns a managed Guard built by its construction code; Mood changes its answer by state.
constexpr char kWorld[] =
    "class Guard extends cBaseClass { int power; int get() { return power; } }\n"
    "class Keeper extends cBaseClass { int hp; string label; string note;\n"
    "  Guard g <managed>;\n"
    "  int guardPower() { return g.power; } }\n"
    "class Mood extends cBaseClass { int v; int answer() { return 1; } int ask() { return answer(); }\n"
    "  state Angry { int answer() { return 2; } } }\n";

class ProjectSave : public ProjectRun
{
protected:
    void SetUp() override
    {
        ProjectRun::SetUp();
        Write({{"world.scr", kWorld}, {"world.spl", "world.scr\n"}});
        ASSERT_TRUE(CompileToDisk("world.spl"));
        ASSERT_EQ(Vm().SmartLoadPrj("world.spl", cVMachine::kLoadFlags), 1);
    }

    static std::vector<uint8_t> Save()
    {
        cByteStream stream;
        EXPECT_EQ(g_pClassManager->Save(stream), 1);
        return std::vector<uint8_t>(stream.GetBuf(), stream.GetBuf() + stream.GetSize());
    }
    static int Load(const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> copy = bytes;
        cByteStream stream;
        stream.SetBuf(copy.data(), static_cast<int>(copy.size()), 0);
        return g_pClassManager->Load(stream);
    }
};

TEST_F(ProjectSave, ManagedObjectsStringsAndStatesComeBackWhole)
{
    const int keeper = g_pClassManager->CreateInstance("Keeper", "keeper", 1, nullptr);
    const int mood = g_pClassManager->CreateInstance("Mood", "mood", 1, nullptr);
    ASSERT_GE(keeper, 0);
    ASSERT_GE(mood, 0);
    Variable(keeper, "hp") = 12;
    Variable(keeper, "label") = cScrStrings::Assign(Variable(keeper, "label"), "");
    ASSERT_EQ(Variable(keeper, "note"), 0u) << "a string never assigned is null";
    const int guard = keeper + 1;
    ASSERT_NE(Object(guard), nullptr) << "the managed guard follows its keeper";
    Variable(guard, "power") = 7;
    ASSERT_EQ(g_pClassManager->SetState(mood, "Angry"), 1);
    ASSERT_EQ(Call(mood, "ask"), 2);
    const int objects = g_pClassManager->GetObjectCount();

    const std::vector<uint8_t> save = Save();
    Variable(keeper, "hp") = 0;
    Variable(guard, "power") = 0;
    test::LogCapture log;
    ASSERT_EQ(Load(save), 1) << log.Text();

    EXPECT_EQ(g_pClassManager->GetObjectCount(), objects) << "no object twice";
    EXPECT_EQ(Variable(keeper, "hp"), 12u);
    EXPECT_EQ(Call(keeper, "guardPower"), 7) << "the keeper's managed guard holds the saved value";
    ASSERT_NE(cScrStrings::Get(Variable(keeper, "label")), nullptr);
    EXPECT_STREQ(cScrStrings::Get(Variable(keeper, "label")), "") << "an empty string stays empty";
    EXPECT_EQ(cScrStrings::Get(Variable(keeper, "note")), nullptr) << "a null string stays null";
    EXPECT_EQ(Object(mood)->m_stateIdx, 0);
    EXPECT_EQ(Call(mood, "ask"), 2) << "the saved state's functions answer";
}

// A save that cannot be loaded whole leaves the world as it stood before the load.
TEST_F(ProjectSave, AFailedLoadLeavesTheWorldAsItWas)
{
    const int keeper = g_pClassManager->CreateInstance("Keeper", "keeper", 1, nullptr);
    Variable(keeper, "hp") = 12;
    Variable(keeper + 1, "power") = 3;
    std::vector<uint8_t> save = Save();
    Variable(keeper, "hp") = 99;
    Variable(keeper + 1, "power") = 4;
    const int objects = g_pClassManager->GetObjectCount();
    for (size_t cut : {save.size() - 1, save.size() / 2, size_t{20}})
    {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> cutSave(save.begin(), save.begin() + static_cast<long>(cut));
        EXPECT_EQ(Load(cutSave), 0);
        EXPECT_EQ(g_pClassManager->GetObjectCount(), objects);
        ASSERT_NE(Object(keeper), nullptr);
        EXPECT_EQ(Variable(keeper, "hp"), 99u);
        EXPECT_EQ(Call(keeper, "guardPower"), 4);
    }
}

// Byte offset of the first object's state header in a save: after the project list, the counts,
// the record header and the record's class name.
size_t FirstStateHeader(std::vector<uint8_t> save)
{
    cByteStream stream;
    stream.SetBuf(save.data(), static_cast<int>(save.size()), 0);
    const int projects = stream.ReadInt();
    char name[512];
    for (int i = 0; i < projects; ++i)
        stream.ReadString(name, sizeof name);
    stream.ReadInt();
    stream.ReadInt();
    const int nameLength = stream.ReadInt();
    for (int i = 0; i < 4; ++i)
        stream.ReadInt();
    return stream.GetPos() + static_cast<size_t>(std::max(nameLength, 0));
}

// Hostile words in a state header are refused before any arithmetic on them.
TEST_F(ProjectSave, HostileStateHeadersAreRefused)
{
    struct tPatch
    {
        int word; // of the state header
        int32_t value;
    };
    const tPatch patches[] = {{0, INT32_MAX}, {0, INT32_MIN}, {1, INT32_MAX},
                              {1, -2},        {2, INT32_MAX}, {2, -1}};
    const int keeper = g_pClassManager->CreateInstance("Keeper", "keeper", 1, nullptr);
    Variable(keeper, "hp") = 12;
    const std::vector<uint8_t> save = Save();
    const size_t header = FirstStateHeader(save);
    for (const tPatch& patch : patches)
    {
        SCOPED_TRACE(std::to_string(patch.word) + " = " + std::to_string(patch.value));
        std::vector<uint8_t> hostile = save;
        std::memcpy(hostile.data() + header + 4 * patch.word, &patch.value, 4);
        test::LogCapture log;
        EXPECT_EQ(Load(hostile), 0);
        EXPECT_NE(log.Text().find("Script save refused: state does not fit the object"), std::string::npos)
            << log.Text();
        EXPECT_EQ(Variable(keeper, "hp"), 12u);
    }
}
// Global instances in their container tree, named objects, and scripts waiting in a routine.
constexpr char kTreeWorld[] =
    "class Box extends cScrContainer { int size; Box next <instance>;\n"
    "  int Sum() { return size + ::north.size; } int Next() { return next.size; } }\n"
    "class Walker extends cBaseClass { int steps; string said;\n"
    "  void Update(float dt) { int local; string word; local = 40; word = \"far\"; steps = 1;\n"
    "    Pause(1.0); steps = local + 2; said = word; } }\n"
    "new Box(north) { size = 5; new Box(inner) { size = 1; } }\nnew Box(south) { size = 7; }\n";

class ProjectTreeSave : public ProjectSave
{
protected:
    void SetUp() override
    {
        ProjectRun::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadSource(kTreeWorld));
    }
};

TEST_F(ProjectTreeSave, NamesAndTheGlobalTreeComeBack)
{
    const int guard = g_pClassManager->CreateInstance("Box", "guard", 1, nullptr);
    ASSERT_GE(guard, 0);
    const cObjRecord* south = g_pClassManager->GetObjectA("south");
    ASSERT_NE(south, nullptr);
    Variable(guard, "size") = 3;
    // The guard's instance variable points into the global tree.
    const uint32_t southIndex = static_cast<uint32_t>(south->m_index);
    cFncHandle* handle = g_pClassManager->GetFunctionHandle("Next", Object(guard)->m_classIdx);
    ASSERT_NE(handle, nullptr);
    cFncHandle::Destroy(handle);
    uint32_t* next = &Variable(guard, "next");
    std::copy(south->ObjectWord(0), south->ObjectWord(0) + 1, next);
    *(next + 1) = *south->ObjectWord(1);
    *(next + 2) = southIndex;
    ASSERT_EQ(Call(guard, "Next"), 7);
    const std::vector<uint8_t> save = Save();

    test::LogCapture log;
    ASSERT_EQ(Load(save), 1) << log.Text();
    for (const char* name : {"north", "inner", "south", "guard"})
        EXPECT_NE(g_pClassManager->GetObjectA(name), nullptr) << name;
    cScrContainer* globals = g_pClassManager->GetGlobals();
    const cObjRecord* north = g_pClassManager->GetObjectA("north");
    const cObjRecord* inner = g_pClassManager->GetObjectA("inner");
    ASSERT_NE(north, nullptr);
    ASSERT_NE(inner, nullptr);
    auto* northBox = dynamic_cast<cScrContainer*>(cBaseClass::FromHandle(north->m_object));
    auto* innerBox = dynamic_cast<cScrContainer*>(cBaseClass::FromHandle(inner->m_object));
    ASSERT_NE(northBox, nullptr);
    ASSERT_NE(innerBox, nullptr);
    EXPECT_EQ(globals->GetElement("north"), northBox);
    EXPECT_NE(globals->GetElement("south"), nullptr);
    EXPECT_EQ(globals->GetElement("inner"), nullptr) << "inner stays inside north";
    EXPECT_EQ(northBox->GetElement("inner"), innerBox);
    EXPECT_EQ(innerBox->GetOwner(), northBox);
    EXPECT_STREQ(northBox->GetName(), "north");
    EXPECT_EQ(Call(inner->m_index, "Sum"), 6) << "::north is found by name: " << log.Text();
    EXPECT_EQ(Call(g_pClassManager->GetObjectA("guard")->m_index, "Next"), 7) << "the reference reads south";
    EXPECT_EQ(log.Text().find("not found"), std::string::npos) << log.Text();

    // A second round trip keeps the tree as it is: nothing is added twice.
    ASSERT_EQ(Load(Save()), 1);
    EXPECT_EQ(g_pClassManager->GetGlobals()->GetContainer()->Count(), 2);
}

// A script saved while it waits in a routine goes on where it stopped once the wait has ended.
TEST_F(ProjectTreeSave, AWaitingScriptResumesWhereItStopped)
{
    const int walker = g_pClassManager->CreateInstance("Walker", "walker", 1, nullptr);
    ASSERT_GE(walker, 0);
    g_pClassManager->UpdateOne(walker, 0.1f);
    ASSERT_EQ(Variable(walker, "steps"), 1u);
    ASSERT_TRUE(cBaseClass::FromHandle(Object(walker)->m_object)->IsLatent());
    const std::vector<uint8_t> save = Save();

    test::LogCapture log;
    ASSERT_EQ(Load(save), 1) << log.Text();
    const cBaseClass* object = cBaseClass::FromHandle(Object(walker)->m_object);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsLatent()) << "the wait comes back";
    g_pClassManager->UpdateOne(walker, 0.5f);
    EXPECT_EQ(Variable(walker, "steps"), 1u) << "still waiting";
    g_pClassManager->UpdateOne(walker, 0.6f);
    EXPECT_EQ(Variable(walker, "steps"), 42u) << "resumed after Pause with its local: " << log.Text();
    EXPECT_STREQ(cScrStrings::Get(Variable(walker, "said")), "far");
    EXPECT_FALSE(object->IsLatent());
}

// Hostile tails are refused and leave the world as it was.
TEST_F(ProjectTreeSave, DamagedTailsAreRefused)
{
    const int walker = g_pClassManager->CreateInstance("Walker", "walker", 1, nullptr);
    g_pClassManager->UpdateOne(walker, 0.1f);
    const std::vector<uint8_t> save = Save();
    // Every word of the save in turn: a load either succeeds or fails whole, never crashes.
    for (size_t at = 0; at + 4 <= save.size(); at += 4)
    {
        for (const uint32_t value : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000005u, 3u})
        {
            std::vector<uint8_t> damaged = save;
            std::memcpy(damaged.data() + at, &value, 4);
            const int before = g_pClassManager->GetObjectCount();
            if (!Load(damaged)) EXPECT_EQ(g_pClassManager->GetObjectCount(), before) << at;
        }
    }
    ASSERT_EQ(Load(save), 1);
}
// Walkers that wait every frame, twice a round: once in Update and once in a routine it calls,
// with local arrays of several sizes, so that their frames, data tops and call tops lie in the
// first block of their stacks, across a block's end or in later blocks. Draw runs on the same
// context while it waits and writes words above the waiting top.
struct tWaitShape
{
    const char* name;
    int updateWords; // Update's local array
    int stepWords;   // the routine's local array
};
constexpr tWaitShape kWaitShapes[] = {
    {"Tiny", 1, 1}, {"Edge", 12, 3}, {"Wide", 20, 30}, {"Deep", 70, 5}, {"Tall", 3, 40},
};

std::string WaitingWalker(const tWaitShape& shape)
{
    const std::string n = std::to_string(shape.updateWords), m = std::to_string(shape.stepWords),
                      d = std::to_string(shape.updateWords + shape.stepWords);
    return "class " + std::string(shape.name) +
           " extends cBaseClass { int sum; int rounds; int drawn;\n"
           "  int Step(int k) latent { int pad[" + m + "]; int j; for (j = 0; j < " + m +
           "; j++) pad[j] = k + j;\n"
           "    Pause(0.0); return pad[" + m + " - 1] + k; }\n"
           "  void Update(float dt) { int big[" + n + "]; int i;\n"
           "    for (i = 0; i < " + n + "; i++) big[i] = i;\n"
           "    while (true) { rounds++; for (i = 0; i < " + n + "; i++) big[i] = big[i] + 1;\n"
           "      sum = sum + big[" + n + " - 1] + Step(rounds); Pause(0.0); } }\n"
           "  void Draw() { int pad[" + d + "]; int j; for (j = 0; j < " + d + "; j++) pad[j] = j;\n"
           "    drawn = drawn + pad[" + d + " - 1]; } }\n";
}

class WaitingWalkers : public ProjectSave
{
protected:
    void SetUp() override
    {
        ProjectRun::SetUp();
        std::string source;
        for (const tWaitShape& shape : kWaitShapes)
            source += WaitingWalker(shape);
        ASSERT_NO_FATAL_FAILURE(LoadSource(source));
        for (const tWaitShape& shape : kWaitShapes)
        {
            m_walkers.push_back(g_pClassManager->CreateInstance(shape.name, nullptr, 1, nullptr));
            ASSERT_GE(m_walkers.back(), 0) << shape.name;
        }
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            g_pClassManager->UpdateAll(1.0f / 60.0f);
            g_pClassManager->DrawAll();
        }
        m_frames += count;
    }
    // What every walker holds after the frames so far: a round takes two frames, and its sum is
    // added when the routine's wait ends.
    void ExpectRounds(const char* when)
    {
        const uint32_t begun = static_cast<uint32_t>((m_frames + 1) / 2), done = begun - (m_frames % 2);
        for (size_t w = 0; w < m_walkers.size(); ++w)
        {
            const tWaitShape& shape = kWaitShapes[w];
            SCOPED_TRACE(std::string(when) + " " + shape.name);
            const uint32_t n = static_cast<uint32_t>(shape.updateWords),
                           m = static_cast<uint32_t>(shape.stepWords);
            uint32_t sum = 0;
            for (uint32_t r = 1; r <= done; ++r)
                sum += (n - 1 + r) + (m - 1 + 2 * r);
            EXPECT_EQ(Variable(m_walkers[w], "rounds"), begun);
            EXPECT_EQ(Variable(m_walkers[w], "sum"), sum);
            EXPECT_EQ(Variable(m_walkers[w], "drawn"), static_cast<uint32_t>(m_frames) * (n + m - 1));
        }
    }

    std::vector<int> m_walkers;
    int m_frames = 0;
};

TEST_F(WaitingWalkers, EveryFrameWaitKeepsLocalsAcrossBlocksAndADrawOnTheWaitingContext)
{
    for (const int frames : {1, 1, 2, 7, 40})
    {
        Frames(frames);
        ExpectRounds("running");
    }
}

// Saved once inside the routine's wait and once inside Update's: the loaded contexts (their stacks
// made anew) resume where they stopped.
TEST_F(WaitingWalkers, WaitsResumeAfterALoadInEitherWait)
{
    for (const int frames : {3, 4})
    {
        Frames(frames);
        const std::vector<uint8_t> save = Save();
        Frames(5);
        test::LogCapture log;
        ASSERT_EQ(Load(save), 1) << log.Text();
        m_frames -= 5;
        ExpectRounds("loaded");
        Frames(9);
        ExpectRounds("resumed after the load");
    }
}
} // namespace
