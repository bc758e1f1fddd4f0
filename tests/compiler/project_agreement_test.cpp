// Programs the compiler accepts must load and run as written: each case is compiled from source to
// ".xsc", loaded by the machine (or compiled in memory by it) and run.
#include "project_run_fixture.h"

#include "quorblet/xsc_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using test::ProjectRun;
using test::tFiles;

// How a project reaches the machine.
enum class eLoadPath
{
    kCompiledFile, // the command-line driver writes ".xsc", the machine loads it
    kInMemory      // the machine compiles the sources itself
};

class ProjectAgreement : public ProjectRun, public ::testing::WithParamInterface<eLoadPath>
{
protected:
    // Writes, compiles and loads a new project listing `files` in order; the load result.
    int Load(const tFiles& files)
    {
        std::string list;
        for (const auto& [name, text] : files)
            list += name + "\n";
        const std::string project = "game" + std::to_string(m_projects++) + ".spl";
        Write(files);
        Write({{project, list}});
        if (GetParam() == eLoadPath::kCompiledFile && !CompileToDisk(project)) return -1;
        return Vm().SmartLoadPrj(project.c_str(), cVMachine::kLoadFlags);
    }

    int m_projects = 0;
};

// A library whose global functions and one class are used from a later file: the ids of a call
// into another file and of a base class's function entry must never meet, whatever the numbering.
TEST_P(ProjectAgreement, CallsAndBaseClassesOfAnotherFileLinkTogether)
{
    for (int fillers = 0; fillers < 12; ++fillers)
    {
        SCOPED_TRACE("functions before the called one: " + std::to_string(fillers));
        const std::string n = std::to_string(fillers);
        std::string library = "class Base" + n + " { int f() { return 7; } }\n";
        for (int i = 0; i < fillers; ++i)
            library += "int filler" + n + "_" + std::to_string(i) + "() { return 0; }\n";
        library += "int helper" + n + "() { return 5; }\n";
        const std::string main = "class Derived" + n + " extends Base" + n + " { int h; }\n" + "int main" +
                                 n + "() { Derived" + n + " d; return helper" + n + "() * 10 + d.f(); }\n";
        test::LogCapture log;
        ASSERT_EQ(Load({{"lib" + n + ".scr", library}, {"main" + n + ".scr", main}}), 1) << log.Text();
        EXPECT_EQ(Run(("main" + n).c_str()), 57) << log.Text();
    }
}

// A member whose class is declared in a later file names that class, not one shifted by the
// classes of the files before it.
TEST_P(ProjectAgreement, ClassTypedMembersOfLaterFilesKeepTheirClass)
{
    test::LogCapture log;
    ASSERT_EQ(Load({{"a.scr", "class A1 { int a; }\nclass A2 { int b; }\nclass A3 { int c; }\n"},
                    {"b.scr", "class W { int v; int get() { return v * 2; } }\n"
                              "class Holder { int x; W w; }\n"
                              "int main() { Holder h; h.w.v = 21; return h.w.get(); }\n"}}),
              1)
        << log.Text();
    EXPECT_EQ(Run("main"), 42) << log.Text();
}

// Objects passed by reference, of the project's first class and of a later one: the callee
// writes the caller's object.
TEST_P(ProjectAgreement, ObjectsPassByReference)
{
    test::LogCapture log;
    ASSERT_EQ(Load({{"byref.scr", "class P { int v; }\nclass Q { int w; int v; }\n"
                                  "int bumpP(P & p, int by) { p.v = p.v + by; return p.v; }\n"
                                  "int bumpQ(Q & q, int by) { q.v = q.v + by; return q.v; }\n"
                                  "int main() { P a; Q b; a.v = 4; b.v = 10; bumpP(a, 3); bumpQ(b, 1);\n"
                                  "  return a.v * 100 + b.v; }\n"}}),
              1)
        << log.Text();
    EXPECT_EQ(Run("main"), 711) << log.Text();
}

// An engine variable of type object reads as the object's handle.
TEST_P(ProjectAgreement, EngineObjectVariablesAreRead)
{
    test::LogCapture log;
    ASSERT_EQ(Load({{"owner.scr", "class Box extends cScrContainer {\n"
                                  "  int owned() { int r; r = m_owner != OBJ_NULL; return r; } }\n"
                                  "int ownerOf() { return ::Box.owned(); }\n"}}),
              1)
        << log.Text();
    cScrContainer* box = g_pClassManager->CreateContainer("Box", "Box");
    ASSERT_NE(box, nullptr) << log.Text();
    EXPECT_EQ(Run("ownerOf"), 0) << "not yet in a container";
    g_pClassManager->GetGlobals()->AddElement(box);
    EXPECT_EQ(Run("ownerOf"), 1) << log.Text();
}

// The longest string the format carries loads whole; a longer one is refused by the compiler.
TEST_P(ProjectAgreement, StringLiteralsLongerThanTheFormatAreRefused)
{
    constexpr int kLongest = 2047;
    test::LogCapture log;
    ASSERT_EQ(Load({{"longest.scr", "int longest() { string s; s = \"" + std::string(kLongest, 'x') +
                                        "\"; return len(s); }\n"}}),
              1)
        << log.Text();
    EXPECT_EQ(Run("longest"), kLongest);

    log.Clear();
    EXPECT_LE(Load({{"toolong.scr", "int toolong() { string s; s = \"" + std::string(kLongest + 1, 'x') +
                                        "\"; return len(s); }\n"}}),
              0);
    EXPECT_NE(log.Text().find("string literal longer than 2047 bytes"), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find("length out of range"), std::string::npos) << "refused before the loader";
}

// The longest name the format carries loads; a longer one is refused by the compiler, in every
// place a name is defined.
TEST_P(ProjectAgreement, NamesLongerThanTheFormatAreRefused)
{
    constexpr int kLongest = 259;
    const auto name = [](char letter) { return std::string(kLongest, letter); };
    test::LogCapture log;
    ASSERT_EQ(Load({{"longest.scr", "class " + name('c') + " { int " + name('v') + "; int " + name('g') +
                                        "() { return 4; } }\nint " + name('f') + "() { return 5; }\n"}}),
              1)
        << log.Text();
    EXPECT_EQ(Run(name('f').c_str()), 5);

    const std::string tooLong(kLongest + 1, 'm');
    const std::string sources[] = {
        "class " + tooLong + " { int v; }\n",         "class A { int " + tooLong + "; }\n",
        "int " + tooLong + "() { return 1; }\n",      "class A { state " + tooLong + " { } }\n",
        "int g(int " + tooLong + ") { return 1; }\n",
    };
    for (const std::string& source : sources)
    {
        SCOPED_TRACE(source.substr(0, 16));
        log.Clear();
        EXPECT_LE(Load({{"toolong.scr", source}}), 0);
        EXPECT_NE(log.Text().find("Name longer than 259 bytes"), std::string::npos) << log.Text();
        EXPECT_EQ(log.Text().find("length out of range"), std::string::npos) << "refused before the loader";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ProjectAgreement,
                         ::testing::Values(eLoadPath::kCompiledFile, eLoadPath::kInMemory),
                         [](const ::testing::TestParamInfo<eLoadPath>& info)
                         { return info.param == eLoadPath::kCompiledFile ? "CompiledFile" : "InMemory"; });

// Each failing pass says which one it was (the definition pass already refuses what the
// inheritance pass would).
TEST_F(ProjectRun, EachFailingPassIsNamedInTheLog)
{
    struct tCase
    {
        const char* source;
        const char* message;
    };
    const tCase cases[] = {
        {"class Twice { int v; }\nclass Twice { int w; }\n", "Error(s) generating definition header ...\n"},
        {"int f() { return missing; }\n", "Error(s) during main checks ...\n"},
        {"class Self { int v; Self inner; }\n", "Error(s) calculating class sizes ...\n"},
    };
    for (const tCase& each : cases)
    {
        SCOPED_TRACE(each.source);
        Write({{"pass.scr", each.source}, {"pass.spl", "pass.scr\n"}});
        test::LogCapture log;
        EXPECT_FALSE(CompileToDisk("pass.spl"));
        EXPECT_NE(log.Text().find(each.message), std::string::npos) << log.Text();
    }
}

// A compiled project cut inside a chunk header, or before its first chunk ends, is refused by the
// machine rather than loaded empty or in part.
TEST_F(ProjectRun, CompiledProjectsCutInsideAChunkHeaderAreRefused)
{
    Write({{"cut.scr", "int cut() { return 3; }\n"}, {"cut.spl", "cut.scr\n"}});
    ASSERT_TRUE(CompileToDisk("cut.spl"));
    const std::string bytes = test::ReadWholeFile(m_home.File("cut.xsc"));
    ASSERT_GT(bytes.size(), 16u);
    const auto data = reinterpret_cast<const uint8_t*>(bytes.data());
    test::LogCapture log;
    for (size_t cut : {size_t{0}, size_t{2}, size_t{7}, bytes.size() - 1})
    {
        SCOPED_TRACE(cut);
        EXPECT_EQ(Vm().LoadProjectBytes(data, cut, cVMachine::kLoadFlags, "cut"), 0);
        EXPECT_EQ(Vm().GetFileCount(), 0);
    }
    // A chunk header cut short behind a whole project.
    std::string longer = bytes;
    longer.resize((bytes.size() + 3) & ~size_t{3}, '\0');
    longer += std::string("FS\x03\x00\x10", 5);
    EXPECT_EQ(Vm().LoadProjectBytes(reinterpret_cast<const uint8_t*>(longer.data()), longer.size(),
                                    cVMachine::kLoadFlags, "cut"),
              0);
    EXPECT_EQ(Vm().GetFileCount(), 0);
    ASSERT_EQ(Vm().LoadProjectBytes(data, bytes.size(), cVMachine::kLoadFlags, "cut"), 1) << log.Text();
    EXPECT_EQ(Run("cut"), 3);
}

// A compiled project cut at a chunk boundary before its code, or before the instances its INFO
// announces, is refused and leaves the machine as it was.
TEST_F(ProjectRun, CompiledProjectsCutAtAChunkBoundaryAreRefused)
{
    Write({{"lib.scr", "int lib() { return 2; }\n"},
           {"cut.scr", "class Box extends cScrContainer { int v; }\nint cut() { return 3; }\n"
                       "new Box(north) { v = 1; }\n"},
           {"cut.spl", "lib.scr\ncut.scr\n"}});
    ASSERT_TRUE(CompileToDisk("cut.spl"));
    const std::string bytes = test::ReadWholeFile(m_home.File("cut.xsc"));
    tXscProject project;
    ASSERT_TRUE(XscRead(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), project));
    ASSERT_EQ(project.sections.size(), 2u);
    // Every chunk boundary but the end: each cut loses a code chunk or the instances.
    std::vector<size_t> boundaries;
    for (size_t pos = 0; pos + 8 <= bytes.size();)
    {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + pos + 4, 4);
        pos = (pos + size + 3) & ~size_t{3};
        if (pos < bytes.size()) boundaries.push_back(pos);
    }
    ASSERT_GE(boundaries.size(), 20u);
    test::LogCapture log;
    for (size_t cut : boundaries)
    {
        SCOPED_TRACE(cut);
        EXPECT_EQ(Vm().LoadProjectBytes(reinterpret_cast<const uint8_t*>(bytes.data()), cut,
                                        cVMachine::kLoadFlags, "cut"),
                  0);
        EXPECT_EQ(Vm().GetFileCount(), 0);
        EXPECT_EQ(g_pClassManager->GetObjectA("north"), nullptr);
    }
    EXPECT_NE(log.Text().find("source file without its announced instances"), std::string::npos);
    ASSERT_EQ(Vm().LoadProjectBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                    cVMachine::kLoadFlags, "cut"),
              1)
        << log.Text();
    EXPECT_EQ(Run("cut"), 3);
    EXPECT_NE(g_pClassManager->GetObjectA("north"), nullptr);
}

// An object its stack cannot hold is not created; a project the machine refuses after an
// in-memory compile says so once.
TEST_F(ProjectRun, RefusalsGiveFailureValuesAndOneMessage)
{
    Write({{"huge.scr", "class Huge extends cBaseClass { int words[4200000]; }\n"
                        "class Small extends cBaseClass { int v; }\n"},
           {"huge.spl", "huge.scr\n"}});
    test::LogCapture log;
    ASSERT_EQ(Vm().SmartLoadPrj("huge.spl", cVMachine::kLoadFlags), 1) << log.Text();
    EXPECT_EQ(g_pClassManager->CreateInstance("Huge", "huge", 1, nullptr), -1);
    EXPECT_NE(log.Text().find("SCRIPT STACK OVERFLOW ERROR!"), std::string::npos);
    EXPECT_EQ(g_pClassManager->CreateInstance("Small", "small", 1, nullptr), 0) << "the slot is still free";

    // The same class again: compiled in memory, refused by the loader.
    Write({{"again.scr", "class Small extends cBaseClass { int w; }\n"}, {"again.spl", "again.scr\n"}});
    log.Clear();
    EXPECT_EQ(Vm().SmartLoadPrj("again.spl", cVMachine::kLoadFlags), 0);
    const std::string text = log.Text();
    const size_t first = text.find("Could not load the project!");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("Could not load the project!", first + 1), std::string::npos) << text;
}

// Statements the compiler emits in shorter forms (an assignment of a variable's own sum as an
// in-place step, a block without a scope of its own, returns that close their function's scope)
// keep their meaning, and calls of global functions run as the machine's fused calls.
TEST_F(ProjectRun, ShorterFormsKeepTheirMeaning)
{
    struct tCase
    {
        const char* function;
        int32_t expected;
    };
    Write({{"forms.scr",
            "class Side { int v; int bump() { v = 100; return 1; }\n"
            "  int readFirst() { v = 5; v = v + bump(); return v; } }\n"
            "int steps() { int i; i = 0; while (i < 10) { i = i + 3; } return i; }\n"
            "int arithmetic() { int i; int k; i = 7; k = 2; i = i * 3; i = i - k; i = i + k; return i; }\n"
            "int breaks() { int i; i = 0; while (i >= 0) { i = i + 1; if (i > 5) { break; } } return i; }\n"
            "int strings() { string s; int i; i = 0; while (i < 3) { s += \"ab\"; i = i + 1; } return "
            "len(s); }\n"
            "int nested() { int i; int t; i = 0; t = 0; while (i < 4) { { t = t + i; } i = i + 1; } return "
            "t; }\n"
            "int readFirst() { Side s; return s.readFirst(); }\n"
            "int early() { int i; i = 0; while (i < 10) { if (i == 4) { return i * 10; } i = i + 1; } return "
            "-1; }\n"
            "int pick(int k) { switch (k) { case 1: return 11; case 2: { return 22; } default: return 33; }\n"
            "  return 0; }\n"
            "int switches() { return pick(1) + pick(2) * 100 + pick(5) * 10000; }\n"
            "void touch(int k) { string t; t = \"x\"; if (k > 2) { return; } t += \"y\"; }\n"
            "int voids() { int i; i = 0; while (i < 5) { touch(i); i = i + 1; } return i; }\n"
            "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
            "int fibs() { return fib(15); }\n"},
           {"forms.spl", "forms.scr\n"}});
    ASSERT_TRUE(CompileToDisk("forms.spl"));
    test::LogCapture log;
    ASSERT_EQ(Vm().SmartLoadPrj("forms.spl", cVMachine::kLoadFlags), 1) << log.Text();
    const tCase cases[] = {{"steps", 12},  {"arithmetic", 21}, {"breaks", 6},
                           {"strings", 6}, {"nested", 6},      {"readFirst", 6}};
    for (const tCase& each : cases)
        EXPECT_EQ(Run(each.function), each.expected) << each.function << log.Text();
    // The same with an instruction budget, which the fused forms pay for as each instruction would.
    Vm().m_stepLimit = 1000000;
    for (const tCase& each : cases)
        EXPECT_EQ(Run(each.function), each.expected) << "with a budget: " << each.function << log.Text();
    Vm().m_stepLimit = 200;
    log.Clear();
    Vm().Execute("fibs", nullptr, 0);
    EXPECT_NE(log.Text().find("Instruction budget spent"), std::string::npos) << log.Text();
    Vm().m_stepLimit = 0;
}
} // namespace
