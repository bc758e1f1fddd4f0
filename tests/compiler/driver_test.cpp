// The driver over a project of several files kept in memory: what it writes, how the finished
// code of one file reaches classes and functions of another, and the projects it refuses.
#include "compiler_fixture.h"

#include "quorblet/script_compiler.h"
#include "quorblet/xsc_stream.h"
#include "script/instruction_set.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using tDisk = std::map<std::string, std::string>;

struct tDriver
{
    tDisk disk;
    std::map<std::string, std::vector<uint8_t>> written;
    cScrCompiler compiler{tScrFileAccess{[this](const std::string& name, std::string* bytes)
                                         {
                                             const auto found = disk.find(name);
                                             if (found == disk.end()) return false;
                                             *bytes = found->second;
                                             return true;
                                         },
                                         [this](const std::string& name, const std::vector<uint8_t>& bytes)
                                         {
                                             written[name] = bytes;
                                             return true;
                                         }}};

    explicit tDriver(tDisk files) : disk(std::move(files))
    {
        const std::vector<uint8_t> table = test::TestExportTable();
        disk["Scripts\\scripter.exp"] = std::string(table.begin(), table.end());
        EXPECT_TRUE(compiler.ImportExportTable("Scripts\\scripter.exp"));
    }
};

const tXscChunk* FindChunk(const tXscSection& section, uint8_t kind)
{
    for (const tXscChunk& chunk : section.chunks)
        if (chunk.kind == kind) return &chunk;
    return nullptr;
}

std::vector<uint8_t> Kinds(const tXscSection& section)
{
    std::vector<uint8_t> kinds;
    for (const tXscChunk& chunk : section.chunks)
        kinds.push_back(chunk.kind);
    return kinds;
}

// The instructions of a file with that group and operation.
std::vector<tScrInstruction> Find(const tXscChunk& code, int group, int op)
{
    std::vector<tScrInstruction> found;
    for (const tScrInstruction& instruction : code.code)
        if (instruction.group == group && instruction.op == op) found.push_back(instruction);
    return found;
}

// Three files: a list naming a and a nested list naming b; b includes c.
tDisk ThreeFiles()
{
    return {
        {"game.spl", "a.scr\nparts\\more.spl\n"},
        {"parts\\more.spl", "b\n"},
        {"a.scr", "class Box { int v; int get() { return v; } }\nint twice(int x) { return x * 2; }\n"
                  "int main() { Box b; b.v = 2; return b.get(); }\n"},
        {"b.scr", "include \"c\"\nint useA() { Box other; other.v = 3; return twice(other.get()); }\n"},
        {"c.scr", "const int LIMIT = 9;\nint limit() { return LIMIT; }\n"},
    };
}

TEST(ScrDriver, ProjectOfManyFilesIsWrittenFileByFile)
{
    tDriver driver(ThreeFiles());
    driver.compiler.SetWriteListing(true);
    ASSERT_TRUE(driver.compiler.CompileProject("game.spl")) << driver.compiler.Errors();
    EXPECT_EQ(driver.compiler.OutputPath(), "game.xsc");
    ASSERT_EQ(driver.written.count("game.xsc"), 1u);
    ASSERT_EQ(driver.written.count("game.sas"), 1u);
    EXPECT_EQ(driver.compiler.SourceLines(), 7);
    // The listing names each instruction; a variant as its family and the variant.
    const std::string listing(driver.written["game.sas"].begin(), driver.written["game.sas"].end());
    for (const char* name : {" SYS_RESUME_CREATOR_EXIT ", " SYS_CALL_VIRTUAL ", " MAT_MUL ", " SLT_LOCAL_2 "})
        EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;

    tXscProject project;
    const std::vector<uint8_t>& bytes = driver.written["game.xsc"];
    ASSERT_TRUE(XscRead(bytes.data(), bytes.size(), project));
    ASSERT_EQ(project.sections.size(), 3u);
    const std::vector<uint8_t> first = {XSC_INFO,  XSC_FILEINFO, XSC_DEBUGINFO, XSC_DEP, XSC_EXP,    XSC_ID,
                                        XSC_GLFNC, XSC_CLS,      XSC_STR,       XSC_LNK, XSC_GLOCST, XSC_COD};
    const std::vector<uint8_t> later = {XSC_INFO, XSC_DEP, XSC_ID,     XSC_GLFNC, XSC_CLS,
                                        XSC_STR,  XSC_LNK, XSC_GLOCST, XSC_COD};
    EXPECT_EQ(Kinds(project.sections[0]), first);
    EXPECT_EQ(Kinds(project.sections[1]), later);
    EXPECT_EQ(FindChunk(project.sections[0], XSC_FILEINFO)->texts,
              (std::vector<std::string>{"a.scr", "b.scr", "c.scr"}));
    EXPECT_EQ(FindChunk(project.sections[1], XSC_DEP)->texts, (std::vector<std::string>{"c"}));
    EXPECT_EQ(FindChunk(project.sections[2], XSC_GLOCST)->constants, (std::vector<uint32_t>{9}));

    // File a: the fixed instructions first; its own class by its index in the file; main's
    // record points at its first instruction.
    const tXscChunk& codeA = *FindChunk(project.sections[0], XSC_COD);
    ASSERT_GE(codeA.code.size(), 4u);
    EXPECT_EQ(
        (std::vector<int>{codeA.code[0].op, codeA.code[1].op, codeA.code[2].op, codeA.code[3].op}),
        (std::vector<int>{SYS_NOP_FILLER, SYS_RESUME_CREATOR_EXIT, SYS_NOP_FILLER, SYS_RESUME_CREATOR}));
    ASSERT_EQ(Find(codeA, SCR_GROUP_SYS, SYS_NEW_LOCAL).size(), 1u);
    EXPECT_EQ(Find(codeA, SCR_GROUP_SYS, SYS_NEW_LOCAL)[0].operand, 0u);
    EXPECT_TRUE(FindChunk(project.sections[0], XSC_LNK)->links.empty());
    const tXscChunk& functionsA = *FindChunk(project.sections[0], XSC_GLFNC);
    ASSERT_EQ(functionsA.functions.size(), 2u);
    EXPECT_EQ(functionsA.functions[1].name, "main");
    const int mainStart = functionsA.functions[1].word;
    ASSERT_LT(mainStart, static_cast<int>(codeA.code.size()));
    EXPECT_NE(codeA.code[mainStart].op, SYS_NOP) << "a function starts at a real instruction";
    const tXscClass& box = FindChunk(project.sections[0], XSC_CLS)->classes.at(0);
    EXPECT_EQ(box.name, "Box");
    ASSERT_EQ(box.fncEntries.size(), 2u);
    // Entry 0 is the construction code (here only its return), entry 1 get's first instruction.
    EXPECT_EQ(codeA.code.at(box.fncEntries[0].start).op, SYS_RETURN);
    EXPECT_EQ(codeA.code.at(box.fncEntries[1].start).op, SYS_ENTER_SCOPE);

    // File b: Box and twice live in a, so they are reached through link ids and link records.
    const tXscChunk& codeB = *FindChunk(project.sections[1], XSC_COD);
    EXPECT_TRUE(codeB.code.size() < 2 || codeB.code[1].op != SYS_RESUME_CREATOR_EXIT)
        << "only the first file gets the fixed instructions";
    ASSERT_EQ(Find(codeB, SCR_GROUP_SYS, SYS_NEW_LOCAL).size(), 1u);
    EXPECT_EQ(static_cast<int32_t>(Find(codeB, SCR_GROUP_SYS, SYS_NEW_LOCAL)[0].operand), -(16384 + 0));
    ASSERT_EQ(Find(codeB, 0, 34).size(), 1u);
    EXPECT_EQ(static_cast<int32_t>(Find(codeB, 0, 34)[0].operand), -1 - 0);
    const std::vector<tXscLink>& links = FindChunk(project.sections[1], XSC_LNK)->links;
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].id, -16384);
    EXPECT_EQ(links[0].file, 1);
    EXPECT_EQ(links[0].name, "Box");
    EXPECT_EQ(links[1].id, -1);
    EXPECT_EQ(links[1].name, "twice");

    // Debug tables count over the whole project: the first entry of file b's code follows a's.
    const tXscChunk& debug = *FindChunk(project.sections[0], XSC_DEBUGINFO);
    ASSERT_GE(debug.fileTable.size(), 3u);
    EXPECT_EQ(debug.fileTable[0] >> 16, 0u);
    EXPECT_EQ(debug.fileTable[1], static_cast<uint32_t>(codeA.code.size()) | 1u << 16);
    EXPECT_FALSE(debug.lineTable.empty());
}

// A single source is its own project; its class's core table answers the engine's callbacks:
// Update by the script's own function (found by name at load), Draw by the engine's export.
TEST(ScrDriver, SingleSourceIsWrittenUnderItsOwnName)
{
    tDriver driver(tDisk{{"solo.scr", "class Guard extends cActor { void Update() { } }"}});
    ASSERT_TRUE(driver.compiler.CompileProject("solo.scr"));
    EXPECT_EQ(driver.compiler.OutputPath(), "solo.xsc");
    EXPECT_EQ(driver.written.count("solo.sas"), 0u);
    tXscProject project;
    const std::vector<uint8_t>& bytes = driver.written["solo.xsc"];
    ASSERT_TRUE(XscRead(bytes.data(), bytes.size(), project));
    const tXscClass& guard = FindChunk(project.sections[0], XSC_CLS)->classes.at(0);
    EXPECT_EQ(guard.engineBase, 1);
    ASSERT_EQ(guard.coreEntries.size(), 2u);
    EXPECT_EQ(guard.coreEntries[0].start, -1);
    EXPECT_EQ(guard.coreEntries[0].link, -1);
    EXPECT_EQ(guard.coreEntries[1].start, -1 - 0);
    EXPECT_EQ(guard.coreEntries[1].frameWords, 1);
    EXPECT_EQ(guard.coreEntries[1].link, 0);
}

TEST(ScrDriver, FaultyProjectsWriteNothing)
{
    const struct
    {
        tDisk disk;
        const char* project;
        const char* diagnostic; // the first diagnostic line, when the fault has one
    } cases[] = {
        {{{"game.spl", "a.scr\nmissing.scr\n"}, {"a.scr", "int f() { return 1; }"}}, "game.spl", ""},
        {{{"game.spl", "a.scr\ngame.spl\n"}, {"a.scr", "int f() { return 1; }"}},
         "game.spl",
         " : LINE 0:  ERROR: game.spl Project list includes itself \n"},
        {{{"game.spl", "a.scr\n"}, {"a.scr", "int f() { return g(); }"}},
         "game.spl",
         "a.scr : LINE 1:  ERROR: g ID not found \n"},
        {{{"game.spl", "a.scr\n"}, {"a.scr", "int f( { }"}}, "game.spl", ""},
    };
    for (const auto& c : cases)
    {
        tDriver driver(c.disk);
        EXPECT_FALSE(driver.compiler.CompileProject(c.project)) << c.project;
        EXPECT_TRUE(driver.written.empty());
        EXPECT_GE(driver.compiler.Errors(), 1);
        if (*c.diagnostic)
        {
            ASSERT_FALSE(driver.compiler.Diagnostics().empty());
            EXPECT_EQ(driver.compiler.Diagnostics()[0], c.diagnostic);
        }
    }
}
} // namespace
