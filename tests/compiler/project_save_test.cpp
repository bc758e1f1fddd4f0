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
} // namespace
