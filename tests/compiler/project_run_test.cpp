// Projects of several files run end to end: compiled with the driver and saved as ".xsc", or
// compiled by the machine in memory when no ".xsc" exists, loaded with SmartLoadPrj, linked
// across files and run. The engine's own export table is written to the game folder first.
#include "project_run_fixture.h"
#include "script/compiler/memory_load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using test::ProjectRun;
using test::tFiles;

// Twelve files: each adds to the sum of the one before it through a call into another file;
// a class defined in one file is extended in a second and used in a third.
tFiles ChainProject()
{
    tFiles files;
    std::string list;
    constexpr int kFiles = 12;
    for (int i = 0; i < kFiles; ++i)
    {
        const std::string name = "chain" + std::to_string(i);
        const std::string body =
            i == 0 ? "return 1;" : "return f" + std::to_string(i - 1) + "() + " + std::to_string(i + 1) + ";";
        files.push_back({name + ".scr", "int f" + std::to_string(i) + "() { " + body + " }\n"});
        list += name + ".scr\n";
    }
    files.push_back({"shapes.scr", "class Shape { int side; int area() { return side * side; } }\n"});
    files.push_back(
        {"sub/boxes.scr", "class Box extends Shape { int area() { return side * side * side; } }\n"});
    files.push_back({"main.scr", "int main() { Shape s; Box b; s.side = 3; b.side = 2;\n"
                                 "  return s.area() * 100 + b.area() * 10000 + f" +
                                     std::to_string(kFiles - 1) + "(); }\n"});
    files.push_back({"more.spl", "shapes.scr\nsub\\boxes.scr\n"});
    files.push_back({"game.spl", list + "more.spl\nmain.scr\n"});
    return files;
}

constexpr int32_t kChainResult = 80000 + 900 + 78; // 2^3 boxes, 3^2 shapes, 1 + 2 + ... + 12

TEST_F(ProjectRun, ManyFilesCompiledSavedReloadedAndRun)
{
    Write(ChainProject());
    ASSERT_TRUE(CompileToDisk("game.spl"));
    ASSERT_TRUE(std::filesystem::exists(m_home.File("game.xsc")));
    ASSERT_EQ(Vm().SmartLoadPrj("game.spl", cVMachine::kLoadFlags), 1);
    EXPECT_EQ(Vm().GetFileCount(), 15);
    EXPECT_EQ(Run("main"), kChainResult);
    EXPECT_EQ(Run("f3"), 10);
    EXPECT_EQ(Vm().SmartLoadPrj("game.spl", cVMachine::kLoadFlags), 1) << "loaded once";
    EXPECT_EQ(Vm().GetFileCount(), 15);
}

TEST_F(ProjectRun, WithoutACompiledFileTheMachineCompilesInMemory)
{
    Write(ChainProject());
    test::LogCapture log;
    ASSERT_EQ(Vm().SmartLoadPrj("game.spl", cVMachine::kLoadFlags), 1) << log.Text();
    EXPECT_EQ(Run("main"), kChainResult);
    EXPECT_FALSE(std::filesystem::exists(m_home.File("game.xsc"))) << "nothing is written";
    EXPECT_EQ(Vm().GetProjectNames(), (std::vector<std::string>{"GAME"}));

    // A list found only under the name + ".spj".
    Write({{"extra.spj", "extra.scr\n"}, {"extra.scr", "int extra() { return 12; }\n"}});
    ASSERT_EQ(Vm().SmartLoadPrj("extra", cVMachine::kLoadFlags), 1) << log.Text();
    EXPECT_EQ(Run("extra"), 12);
}

TEST_F(ProjectRun, TextInMemoryIsCompiledWithItsIncludes)
{
    Write({{"lib.scr", "int twice(int v) { return v * 2; }\n"}});
    const std::string text = "include \"lib\"\nint fromText() { return twice(21); }\n";
    ASSERT_EQ(ScrParseBuffer(Vm(), text.c_str(), static_cast<int>(text.size())), 1);
    EXPECT_EQ(Run("fromText"), 42);
    EXPECT_EQ(Vm().GetFileCount(), 2);
    ASSERT_EQ(ScrParseBuffer(Vm(), text.c_str(), static_cast<int>(text.size())), 1);
    EXPECT_EQ(Vm().GetFileCount(), 2) << "the same text is loaded once";

    const std::string standalone = "int alone() { return 5; }";
    ASSERT_EQ(ScrParseBuffer(Vm(), standalone.c_str(), static_cast<int>(standalone.size())), 1);
    EXPECT_EQ(Run("alone"), 5);
}

// Objects reached by name at run time: an object named like its class through `::`, an element
// of the globals container held in an `object`, engine functions of a managed object; constant
// string arrays of a file whose strings do not start the table.
TEST_F(ProjectRun, ObjectsFoundByNameAndStringArrays)
{
    Write(
        {{"game.spl", "first.scr\nboss.scr\n"},
         {"first.scr",
          "const string TAG = \"tagged\";\nint first() { string s; s = \"unused\"; return 0; }\n"},
         {"boss.scr",
          "class Boss extends cScrContainer { int hp; int get(int k) { return hp * k; } }\n"
          "class Guard extends cBaseClass { int v; }\n"
          "const string NAMES[3] = {\"ab\", \"cde\", \"f\"};\n"
          "int globalObject() { ::Boss.hp = 7; return ::Boss.get(2) + ::Boss.hp; }\n"
          "int dynamicObject() { object o; int v; o = ::hero1; o.hp = 5; v = o.hp; return v + o.get(3); }\n"
          "int managedEngineCall() { Guard g <managed>; int r; r = g.IsBasedOn(\"cBaseClass\"); return r; }\n"
          "int stringArray() { int i; i = 1; return len(NAMES[i]) * 10 + len(NAMES[2]); }\n"
          "int otherFilesString() { return len(TAG); }\n"
          "int globalEngineCall() { int r; r = ::Boss.IsBasedOn(\"cScrContainer\"); return r; }\n"}});
    test::LogCapture log;
    ASSERT_EQ(Vm().SmartLoadPrj("game.spl", cVMachine::kLoadFlags), 1) << log.Text();
    ASSERT_NE(g_pClassManager->CreateContainer("Boss", "Boss"), nullptr) << log.Text();
    cScrContainer* hero = g_pClassManager->CreateContainer("Boss", "hero1");
    ASSERT_NE(hero, nullptr);
    hero->SetName("hero1");
    g_pClassManager->GetGlobals()->AddElement(hero);

    EXPECT_EQ(Run("globalObject"), 21) << log.Text();
    EXPECT_EQ(Run("dynamicObject"), 20) << log.Text();
    EXPECT_EQ(Run("managedEngineCall"), 1) << log.Text();
    EXPECT_EQ(Run("stringArray"), 31) << log.Text();
    EXPECT_EQ(Run("otherFilesString"), 6) << log.Text();
    EXPECT_EQ(Run("globalEngineCall"), 1) << log.Text();
}

TEST_F(ProjectRun, FailuresAreLoggedAndLeaveTheMachineAsItWas)
{
    Write({{"bad.spl", "ok.scr\nbroken.scr\n"},
           {"ok.scr", "int ok() { return 1; }\n"},
           {"broken.scr", "int broken() { return missing(); }\n"}});
    test::LogCapture log;
    EXPECT_EQ(Vm().SmartLoadPrj("bad.spl", cVMachine::kLoadFlags), 0);
    EXPECT_NE(log.Text().find("Could not compile main project!\n"), std::string::npos);
    EXPECT_EQ(Vm().SmartLoadPrj("nothing.spl", cVMachine::kLoadFlags), 0);
    const std::string text = "int f( {";
    EXPECT_EQ(ScrParseBuffer(Vm(), text.c_str(), static_cast<int>(text.size())), 0);
    EXPECT_NE(log.Text().find("Could not compile file!\n"), std::string::npos);
    EXPECT_EQ(Vm().GetFileCount(), 0);
    EXPECT_TRUE(Vm().GetProjectNames().empty());

    std::filesystem::remove(m_home.File("Scripts/SCRIPTER.EXP"));
    Write({{"good.spl", "ok.scr\n"}});
    EXPECT_EQ(Vm().SmartLoadPrj("good.spl", cVMachine::kLoadFlags), 0);
    EXPECT_NE(log.Text().find("Could not open script EXPort file!\n"), std::string::npos);
}
} // namespace
