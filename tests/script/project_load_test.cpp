// Compiled projects written by the test-side chunk writer, loaded into the machine, linked across
// files and run; hostile projects refused whole.
#include "project_fixture.h"

#include "quorblet/script_class.h"
#include "quorblet/script_strings.h"
#include "support/test_support.h"

#include <functional>

namespace test
{
namespace
{
using ProjectLoad = ProjectFixture;

// Calls both functions by name, so each start and jump must hold after loading. In Quad, 5 is
// added to itself to give 10, the jump at instruction 7 skips the stop at 8, and instruction 9
// continues in Twice, which doubles 10 to 20. Had file 1's jump target 9 been taken in file 0, it
// would have landed on the multiply of Twice.
TEST_F(ProjectLoad, SecondFileJumpsWithinItselfAndCallsIntoTheFirst)
{
    const std::vector<XscFile> files = TwoFileProject();
    ASSERT_EQ(LoadFiles(files, "game.spl"), 1);
    EXPECT_EQ(m_vm->GetFileCount(), 2);
    EXPECT_EQ(Call("Twice", 5), 10u);
    EXPECT_EQ(Call("Quad", 5), 20u) << "file 1's jump stays in file 1 and its call reaches file 0";
    // The project is remembered under a normalised name: the extension is dropped and the rest is
    // upper case.
    EXPECT_EQ(m_vm->GetProjectNames(), (std::vector<std::string>{"GAME"}));
}

TEST_F(ProjectLoad, EveryElementOfAConstantStringArrayIsRelocated)
{
    // File 0 brings strings of its own only so that the string numbers of file 1 no longer match
    // their places in the loaded machine.
    XscFile first = Section("first.scr");
    first.strings = {"unused", "also unused"};
    XscFile second = Section("second.scr");
    second.strings = {"x", "alpha", "beta", "gamma"};
    // These constants are string numbers local to file 1. As an array from constant 0 they read
    // alpha, beta, gamma; "x" at 0 is left out, so a constant mistaken for its own position would
    // show.
    second.constants = {1, 2, 3};
    cAsm code;
    // The first and the last element are read. Relocating just the constant named by the operand
    // would satisfy index 0 and fail on index 2.
    for (uint32_t index : {0u, 2u})
        code.Push(index).Push(3).Sys(SYS_PUSH_GLOBAL_STRING, 0);
    second.code = code.Stop().Code();
    ASSERT_EQ(LoadFiles({first, second}), 1);
    // Execution starts at instruction 4 of file 1, because each assembled code block opens with
    // four fixed instructions.
    const std::vector<uint32_t> words = RunFrom(ScrIp(1, 4));
    // Each of the two reads consumes its index and element count and leaves one string word, so
    // two words remain.
    ASSERT_EQ(words.size(), 2u);
    EXPECT_STREQ(cScrStrings::Get(words[0]), "alpha");
    EXPECT_STREQ(cScrStrings::Get(words[1]), "gamma");
}

TEST_F(ProjectLoad, ClassOperandsAndInheritedEntriesLinkAcrossFiles)
{
    // cTop (file 0) extends cMid (file 1) extends cBase (file 2): the link records of file 0 meet an
    // unlinked cMid first, so only a further sweep completes cTop.
    XscFile top = Section("top.scr");
    // Both entries carry link id -1, which the link record below ties to cMid. Each entry then
    // takes the start from the same position in the base's table, not from a position of its own.
    top.classes = {ScriptClass("cTop", "cMid", {{-1, 1, -1}, {-1, 1, -1}})};
    top.links = {{-1, 0, "cMid"}};
    XscFile mid = Section("mid.scr");
    mid.classes = {ScriptClass("cMid", "cBase", {{-1, 1, -1}, {-1, 1, -1}})};
    // cBase is named by two link ids: -1 serves the inherited entries of cMid, and -16386 serves
    // the class operand in this file's code.
    mid.links = {{-1, 1, "cBase"}, {-16386, 1, "cBase"}};
    mid.code = cAsm().Sys(SYS_PUSH_CLASS, static_cast<uint32_t>(-16386)).Stop().Code();
    XscFile base = Section("base.scr");
    // Starts 4 and 5 are the two stops appended behind the fixed instructions. They differ so that
    // swapped entries in cTop would be noticed.
    base.classes = {ScriptClass("cBase", "", {{4, 1, 0}, {5, 2, 0}})};
    base.code = cAsm().Stop().Stop().Code();
    ASSERT_EQ(LoadFiles({top, mid, base}), 1);
    const cScrClass* cTop = m_vm->GetClass(m_vm->GetClassID("cTop"));
    ASSERT_NE(cTop, nullptr);
    // The start comes from file 2 through cMid, so the address must name file 2, where the code
    // lies, and not file 0, where cTop is declared.
    EXPECT_EQ(cTop->fncEntryTable[0].start, static_cast<int>(ScrIp(2, 4)));
    EXPECT_EQ(cTop->fncEntryTable[1].start, static_cast<int>(ScrIp(2, 5)));
    EXPECT_EQ(RunFrom(ScrIp(1, 4)),
              (std::vector<uint32_t>{static_cast<uint32_t>(m_vm->GetClassID("cBase"))}));
}

TEST_F(ProjectLoad, CoreEntriesAreFoundByTheFunctionName)
{
    XscFile file = Section("actor.scr");
    tXscClass actor = ScriptClass("cActor", "", {{-1, 0, 0}, {4, 3, 0}});
    actor.functions = {XscFunction("Update", 0, 12)};
    // The first core entry has no start and is filled from the class function called "Update". The
    // second is written as -1 - 7 and must survive as -8, neither linked nor relocated.
    actor.coreEntries = {{-1, 0, -1}, {-1 - 7, 0, 0}};
    file.classes = {actor};
    file.code = cAsm().Stop().Code();
    ASSERT_EQ(LoadFiles({file}), 1);
    const cScrClass* loaded = m_vm->GetClass(0);
    // The local start 4 must become a machine address of file 0, just like an ordinary function
    // entry.
    EXPECT_EQ(loaded->coreTable[CORE_UPDATE].start, static_cast<int>(ScrIp(0, 4)));
    EXPECT_EQ(loaded->coreTable[CORE_UPDATE].frameWords, 3);
    EXPECT_EQ(loaded->coreTable[CORE_DRAW].start, -8) << "a core function no script fills stays the engine's";
}

TEST_F(ProjectLoad, UnknownSymbolsAreLoggedAndChainsThatCannotLinkEnd)
{
    // cLoop's base names a class that never loads: no sweep can fill it, and the load still ends.
    XscFile file = Section("loose.scr");
    file.classes = {ScriptClass("cLoop", "cNowhere", {{-1, 1, -1}})};
    // Link id -1 feeds the class entry and -2 the global jump below, so a missing symbol is met
    // once in a class and once in code.
    file.links = {{-1, 0, "cNowhere"}, {-2, 0, "Nothing"}};
    file.code = cAsm().Sys(SYS_JMP_GLOBAL, static_cast<uint32_t>(-2)).Code();
    LogCapture log;
    // A listed link whose symbol does not exist is logged and the project still loads. An operand
    // whose link id is not listed at all refuses the project, as the damage cases show.
    ASSERT_EQ(LoadFiles({file}), 1);
    EXPECT_NE(log.Text().find("Unable to link with symbol: cNowhere"), std::string::npos);
    EXPECT_NE(log.Text().find("Unable to link with symbol: Nothing"), std::string::npos);
    // The entry keeps its link id as its start, so an unresolved function stays recognisable by
    // its negative value.
    EXPECT_EQ(m_vm->GetClass(0)->fncEntryTable[0].start, -1);
}

TEST_F(ProjectLoad, ProjectsAndSourceFilesLoadOnce)
{
    const std::vector<XscFile> files = TwoFileProject();
    ASSERT_EQ(LoadFiles(files, "game.spl"), 1);
    // Taken after the first load, so the comparison further down counts just what the second
    // project adds.
    const int strings = m_vm->GetStringCount();
    // "game.spl" and "GAME.xsc" both normalise to GAME. The call reports success although
    // other.scr is not loaded, which the unchanged file count proves.
    EXPECT_EQ(LoadFiles({Section("other.scr")}, "GAME.xsc"), 1) << "same normalised name: nothing read";
    EXPECT_EQ(m_vm->GetFileCount(), 2);
    // A second project sharing file 0 skips that section.
    XscFile extra = Section("extra.scr");
    extra.strings = {"extra"};
    // files[0] is twice.scr, which is already present. Only extra.scr is added: the file count
    // goes from 2 to 3 and the string count grows by one.
    ASSERT_EQ(LoadFiles({files[0], extra}, "more.spl"), 1);
    EXPECT_EQ(m_vm->GetFileCount(), 3);
    EXPECT_EQ(m_vm->GetStringCount(), strings + 1);
    // Unloading must also forget the project and file names, otherwise the load below would be
    // taken for a repeat and Quad would not exist.
    m_vm->UnloadAll();
    EXPECT_EQ(m_vm->GetFileCount(), 0);
    EXPECT_TRUE(m_vm->GetProjectNames().empty());
    EXPECT_EQ(LoadFiles(files, "game.spl"), 1) << "an unloaded project loads again";
    EXPECT_EQ(Call("Quad", 1), 4u);
}

TEST_F(ProjectLoad, ProjectsCompiledAgainstAnotherExportTableAreRefused)
{
    // The first project to load sets the export table that later ones are compared with; SetUp
    // cleared the imports for this reason.
    ASSERT_EQ(LoadFiles({Section("a.scr")}), 1);
    tXscExp renamed = EngineExports();
    // One table keeps the length of three and changes a name, the other is shorter by one entry. A
    // check of the length alone would let the first through.
    renamed.entries[2].name = "cTestCrate";
    tXscExp fewer = EngineExports();
    fewer.entries.pop_back();
    for (const tXscExp& exp : {renamed, fewer})
    {
        LogCapture log;
        EXPECT_EQ(LoadProject(XscProjectOf({Section("b.scr")}, exp)), 0);
        EXPECT_NE(log.Text().find("Script projects compiled with different scripter.exp files detected!"),
                  std::string::npos);
    }
    EXPECT_EQ(m_vm->GetFileCount(), 1);
}

TEST_F(ProjectLoad, GlobalInstancesAreCreatedWithParentsAndValues)
{
    XscFile file = Section("world.scr");
    tXscClass box = ScriptClass("cBox", "", {{4, 0, 0}});
    // Five words of four bytes make 20 bytes. "count" at offset 12 is word 3 and "label" at offset
    // 16 is word 4, the last one, which is why the checks below use ObjectWord(3) and
    // ObjectWord(4).
    box.varSize = 5 * 4;
    box.flags = 1;
    box.extendsEngine = 1;
    box.engineBase = 1;
    box.variables = {{SCR_TYPE_INT, 12, 1, "count"}, {SCR_TYPE_STRING, 16, 1, "label"}};
    file.classes = {box};
    file.code =
        cAsm().Push(0).Sys(SYS_NEW_ENGINE_MEMBER, 1).Sys(SYS_DECL_STR_MEMBER, 4).Sys(SYS_RETURN).Code();
    file.strings = {"cBox", "outer", "inner", "hello"};
    // Each record gives the string numbers of class and instance name, the parent's index or -1, a
    // number of values and the file. Values are taken in order from one shared list: the first
    // three belong to outer, the next three to inner, whose parent is instance 0.
    file.instances = {{0, 1, -1, 3, 0}, {0, 2, 0, 3, 0}};
    // inner: a number over the string and a text over the number are refused.
    file.values = {{12, 0, 41}, {16, kXscValueString, 3}, {-4, 0, 1},
                   {16, 0, 7},  {12, kXscValueString, 3}, {12, 0, 2}};
    LogCapture log;
    ASSERT_EQ(LoadFiles({file}), 1);
    cObjRecord* outer = g_pClassManager->GetObjectA("outer");
    cObjRecord* inner = g_pClassManager->GetObjectA("inner");
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(*outer->ObjectWord(3), 41u);
    EXPECT_STREQ(cScrStrings::Get(*outer->ObjectWord(4)), "hello");
    // Offset -4 lies before the object. That one value is reported and dropped, while the load
    // itself succeeds.
    EXPECT_NE(log.Text().find("SCRIPT STACK UNDERFLOW ERROR!"), std::string::npos);
    EXPECT_STREQ(cScrStrings::Get(*inner->ObjectWord(4)), nullptr);
    // The valid value comes last in inner's share, after two refused ones, so a refused value must
    // not end the processing of the rest.
    EXPECT_EQ(*inner->ObjectWord(3), 2u);
    EXPECT_NE(log.Text().find("Instance value of 'inner' at 16 does not fit its variable"),
              std::string::npos);
    EXPECT_NE(log.Text().find("Instance value of 'inner' at 12 does not fit its variable"),
              std::string::npos);
    auto* outerBox = dynamic_cast<cScrContainer*>(g_pClassManager->TakeObject(outer));
    auto* innerBox = dynamic_cast<cScrContainer*>(g_pClassManager->TakeObject(inner));
    ASSERT_NE(outerBox, nullptr);
    // Parent index 0 in inner's record became an owner link to the object created from the first
    // record.
    EXPECT_EQ(innerBox->GetOwner(), outerBox);
}

// A container class with one global instance, declared by file 1 of its project.
XscFile BoxFile()
{
    XscFile file = Section("boxes.scr");
    tXscClass box = ScriptClass("cBox", "", {{4, 0, 0}});
    box.flags = 1;
    box.extendsEngine = 1;
    box.engineBase = 1;
    file.classes = {box};
    file.code = cAsm().Push(0).Sys(SYS_NEW_ENGINE_MEMBER, 1).Sys(SYS_RETURN).Code();
    file.strings = {"cBox", "outer"};
    // The last number says file 1 of the project, so callers must place this file second. In a
    // project of one file the record would point outside it.
    file.instances = {{0, 1, -1, 0, 1}};
    return file;
}

// Turns the list of created instances on for one test.
struct InstanceInfoOn
{
    InstanceInfoOn() { cVMachine::m_infoInstances = 1; }
    // A failed ASSERT leaves the test by returning, and the destructor still clears this static
    // switch. Without that, later tests would start with the list turned on.
    ~InstanceInfoOn() { cVMachine::m_infoInstances = 0; }
};

TEST_F(ProjectLoad, CreatedInstancesAreListedWithTheirSourceFiles)
{
    ASSERT_EQ(LoadFiles({Section("first.scr"), BoxFile()}), 1);
    EXPECT_TRUE(m_vm->GetRealFileNames().empty()) << "paths are kept only when asked for";
    EXPECT_TRUE(m_vm->GetCreatedInstances().empty());
    // The containers are held by the class manager, apart from the machine's own tables. They are
    // removed first so that the later load can create "outer" afresh.
    g_pClassManager->RemoveAllContainers();
    m_vm->UnloadAll();

    const InstanceInfoOn info;
    // This project contributes one path, so the paths of the next one start at 1 and its file 1
    // gets index 2. With a single load, a missing shift would not show.
    ASSERT_EQ(LoadFiles({Section("first.scr")}), 1);
    ASSERT_EQ(LoadFiles({Section("plain.scr"), BoxFile()}), 1);
    EXPECT_EQ(m_vm->GetRealFileNames(), (std::vector<std::string>{"first.scr", "plain.scr", "boxes.scr"}));
    ASSERT_EQ(m_vm->GetCreatedInstances().size(), 1u);
    const cVMachine::tInstanceInfo& created = m_vm->GetCreatedInstances()[0];
    EXPECT_EQ(created.realFile, 2) << "file 1 of a project whose paths start at 1";
    EXPECT_EQ(cBaseClass::FromHandle(created.container),
              g_pClassManager->TakeObject(g_pClassManager->GetObjectA("outer")));
    g_pClassManager->RemoveAllContainers();
    EXPECT_EQ(cBaseClass::FromHandle(created.container), nullptr) << "a removed container reads as null";
    // A project compiled without its paths names no file for its instances.
    XscFile other = BoxFile();
    // File, class and instance get new names because boxes.scr is already loaded and would be
    // skipped, leaving no instance to look at.
    other.name = "other.scr";
    other.classes[0].name = "cOtherBox";
    other.strings = {"cOtherBox", "other"};
    tXscProject pathless = XscProjectOf({Section("more.scr"), other}, EngineExports());
    // Chunk 1 of the first section carries the source paths. With it gone there is nothing to
    // point at, so realFile must be -1 and not an index into another project's paths.
    pathless.sections[0].chunks.erase(pathless.sections[0].chunks.begin() + 1);
    ASSERT_EQ(LoadProject(pathless), 1);
    // The list grows across projects and keeps the entry of the container removed above.
    ASSERT_EQ(m_vm->GetCreatedInstances().size(), 2u);
    EXPECT_EQ(m_vm->GetCreatedInstances()[1].realFile, -1);
    m_vm->UnloadAll();
    EXPECT_TRUE(m_vm->GetRealFileNames().empty());
    EXPECT_TRUE(m_vm->GetCreatedInstances().empty());
}

TEST_F(ProjectLoad, DebugTablesCountFromTheInstructionsAndPathsLoadedBefore)
{
    const InstanceInfoOn info;
    ASSERT_EQ(LoadFiles({Section("first.scr")}), 1);
    const uint32_t before = static_cast<uint32_t>(m_vm->GetCodeLen(0));
    tXscProject project = XscProjectOf({Section("plain.scr"), BoxFile()}, EngineExports());
    tXscChunk& debug = project.sections[0].chunks[2];
    // The chunk is picked by position, so this check stops the test if the builder's order
    // changes.
    ASSERT_EQ(debug.kind, XSC_DEBUGINFO);
    // The upper 16 bits hold a file number and the lower 16 the instruction it starts at: file 0
    // from 0, file 1 from 2. After loading, file numbers grow by 1 and instructions by the length
    // loaded before, so with 4 instructions there the entries become file 1 at 4 and file 2 at 6.
    debug.fileTable = {0u << 16 | 0u, 1u << 16 | 2u};
    debug.lineTable = {7u << 16 | 0u, 9u << 16 | 1u};
    ASSERT_EQ(LoadProject(project), 1);
    EXPECT_EQ(m_vm->GetFileNames(), (std::vector<std::string>{"first.scr", "plain.scr", "boxes.scr"}));
    EXPECT_EQ(m_vm->GetDebugFileTable(), (std::vector<uint32_t>{1u << 16 | before, 2u << 16 | (before + 2)}))
        << "keys after the first project's code, files after its one path";
    m_vm->UnloadAll();
    EXPECT_TRUE(m_vm->GetDebugFileTable().empty());
    EXPECT_TRUE(m_vm->GetFileNames().empty());
}

TEST_F(ProjectLoad, ClassInformationIsSkippedUnlessAskedForAndThenRefused)
{
    tXscProject project = XscProjectOf(TwoFileProject(), EngineExports());
    tXscChunk classInfo = XscChunk(XSC_CLSINF);
    classInfo.texts = {"cA", "cB"};
    // The extra chunk goes into the section of file 1, so file 0 has already been read when the
    // refusal comes, and the file count must still be 0.
    project.sections[1].chunks.insert(project.sections[1].chunks.begin() + 1, classInfo);
    const std::vector<uint8_t> bytes = XscWrite(project);
    LogCapture log;
    EXPECT_EQ(m_vm->LoadProjectBytes(bytes.data(), bytes.size(),
                                     cVMachine::kLoadFlags | XscLoadFlag(XSC_CLSINF), "info.spl"),
              0);
    EXPECT_NE(log.Text().find("class information chunk without a module name"), std::string::npos)
        << log.Text();
    EXPECT_EQ(m_vm->GetFileCount(), 0);
    // The same bytes under the same name load once the flag is left out. This also shows that the
    // refused attempt did not record "info.spl" as loaded.
    ASSERT_EQ(m_vm->LoadProjectBytes(bytes.data(), bytes.size(), cVMachine::kLoadFlags, "info.spl"), 1);
    EXPECT_EQ(Call("Quad", 3), 12u);
}

// A hostile change to a valid project, and what the log must say.
struct tDamage
{
    // Also becomes the test's name, so it must stay unique after each character other than a
    // letter or digit turns into an underscore.
    const char* what;
    // Receives TwoFileProject with the string "s" added to file 1: f[0] is twice.scr and f[1] is
    // quad.scr.
    std::function<void(std::vector<XscFile>&)> apply;
    // Null marks the case that is damaged in the finished stream instead of in the files; for it
    // just the general failure message is checked.
    const char* reason;
};

// Each case breaks one rule and leaves the rest of the project valid, so the expected reason can
// be told from the others. In the first, code[7] is Quad's own jump over the stop.
const tDamage kDamages[] = {
    {"jump past the code", [](auto& f) { f[1].code[7].operand = 99; }, "jump target 99 outside the code"},
    {"string past the table",
     [](auto& f) {
         f[1].code.push_back({7, SCR_GROUP_SYS, 69, 0});
     },
     "string 7 outside"},
    {"constant past the table",
     [](auto& f) {
         // File 1 has no constants, so even number 0 is out of range.
         f[1].code.push_back({0, SCR_GROUP_SYS, 84, 0});
     },
     "constant 0 outside"},
    {"class past the file's",
     [](auto& f) {
         f[1].code.push_back({3, SCR_GROUP_SYS, 6, 0});
     },
     "class 3 outside"},
    {"call with an unknown link", [](auto& f) { f[1].code.back().operand = static_cast<uint32_t>(-9); },
     "unknown id -9"},
    {"one link id, two symbols",
     [](auto& f) {
         // Id -1 already stands for "Twice", and a second symbol would make the operand ambiguous.
         f[1].links.push_back({-1, 1, "Other"});
     },
     "link id -1 names two symbols"},
    {"global function past the code", [](auto& f) { f[0].functions[0].word = 40; },
     "starts outside the code"},
    {"function entry past the code",
     [](auto& f) {
         f[0].classes = {ScriptClass("cA", "", {{77, 0, 0}})};
     },
     "function entry 77"},
    {"inherited function out of range",
     [](auto& f)
     {
         tXscClass scrClass = ScriptClass("cA", "", {});
         scrClass.functions = {XscFunction("F", 0, 0)};
         tXscState state;
         state.name = "S";
         tXscFunction inherited;
         inherited.inherit = 1;
         state.functions = {inherited};
         scrClass.states = {state};
         f[0].classes = {scrClass};
     },
     "inherited function out of range"},
    {"variable outside the object",
     [](auto& f)
     {
         f[0].classes = {ScriptClass("cA", "", {})};
         f[0].classes[0].variables = {{SCR_TYPE_INT, 400, 1, "x"}};
     },
     "variable offset 400"},
    {"variable of an unknown class",
     [](auto& f)
     {
         f[0].classes = {ScriptClass("cA", "", {})};
         // With 16 bytes, offset 12 is the last word inside the object. The offset check passes
         // and the unknown class 5 is what gets reported.
         f[0].classes[0].varSize = 16;
         f[0].classes[0].variables = {{5, 12, 0, "x"}};
     },
     "variable of unknown class 5"},
    {"engine base not imported",
     [](auto& f)
     {
         f[0].classes = {ScriptClass("cA", "", {})};
         // The engine exports three classes, numbered 0 to 2, so 3 is the first number past them.
         f[0].classes[0].engineBase = 3;
     },
     "engine base class 3"},
    {"class named twice",
     [](auto& f)
     {
         f[0].classes = {ScriptClass("cA", "", {})};
         f[1].classes = {ScriptClass("cA", "", {})};
     },
     "class 'cA' twice"},
    {"string array past the constants",
     [](auto& f)
     {
         f[1].constants = {0};
         // The element count is pushed just before the array instruction. Two elements starting at
         // constant 0 need two constants, and the file has one.
         f[1].code.push_back({2, SCR_GROUP_SYS, 7, 0});
         f[1].code.push_back({0, SCR_GROUP_SYS, 83, 0});
     },
     "string array of 2 elements"},
    {"string constant past the strings",
     [](auto& f)
     {
         // The constant exists, but its value 9 is no string of the file, which holds only string
         // 0.
         f[1].constants = {9};
         f[1].code.push_back({0, SCR_GROUP_SYS, 83, 0});
     },
     "string constant 9"},
    {"instance parent not before it",
     [](auto& f) {
         // Parent 0 is the instance itself. A parent needs a lower index, since it has to exist
         // before its child.
         f[1].instances = {{0, 0, 0, 0, 0}};
     },
     "instance parent 0"},
    {"instance of a file outside the project",
     [](auto& f) {
         f[1].instances = {{0, 0, -1, 0, 2}};
     },
     "instance of file 2 outside the project"},
    {"instance name past the strings",
     [](auto& f) {
         f[1].instances = {{0, 5, -1, 0, 0}};
     },
     "instance name outside"},
    {"unknown version", [](auto&) {}, nullptr},
};

class ProjectDamage : public ProjectFixture, public ::testing::WithParamInterface<tDamage>
{
};

TEST_P(ProjectDamage, IsRefusedWithAReasonAndLeavesTheMachineAsItWas)
{
    // A project already in place gives the counts something to differ from, so a refusal that
    // wiped the whole machine would be noticed too.
    ASSERT_EQ(LoadFiles({Section("resident.scr")}, "resident.spl"), 1);
    const int files = m_vm->GetFileCount(), strings = m_vm->GetStringCount(), classes = m_vm->GetClassCount();
    std::vector<XscFile> project = TwoFileProject();
    // One string makes string 0 valid, so that string and instance cases fail for their own
    // reason.
    project[1].strings = {"s"};
    GetParam().apply(project);
    tXscProject stream = XscProjectOf(project, EngineExports());
    if (!GetParam().reason) stream.sections[1].chunks[0].version = 9;
    LogCapture log;
    EXPECT_EQ(LoadProject(stream, "damaged.spl"), 0);
    if (GetParam().reason)
    {
        EXPECT_NE(log.Text().find(GetParam().reason), std::string::npos) << log.Text();
    }
    EXPECT_NE(log.Text().find("Could not load the project!"), std::string::npos);
    EXPECT_EQ(m_vm->GetFileCount(), files);
    EXPECT_EQ(m_vm->GetStringCount(), strings);
    EXPECT_EQ(m_vm->GetClassCount(), classes);
    // Twice belongs to file 0, which many cases leave intact. Its absence shows that the project
    // is refused as a whole, not file by file.
    EXPECT_EQ(m_vm->GetFunctionIndex("Twice"), -1);
    EXPECT_EQ(m_vm->TestForDuplicates("damaged.spl"), 0);
    // The good project uses the same file names as the damaged one. Had any been recorded, its
    // sections would be skipped here and the call to Quad would fail.
    ASSERT_EQ(LoadFiles(TwoFileProject(), "game.spl"), 1) << "the machine still takes a good project";
    EXPECT_EQ(Call("Quad", 2), 8u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& info)
                         {
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so "class past the file's" becomes class_past_the_file_s.
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(ProjectLoad, TheFiveHundredTwelfthFileIsRefused)
{
    std::vector<XscFile> files;
    // The names differ because a file whose name is already loaded is skipped and would not count
    // towards the limit.
    for (int i = 0; i < kScrMaxFiles; ++i)
        files.push_back(Section("f" + std::to_string(i) + ".scr"));
    // Filling the table exactly to the limit must succeed, so the refusal below is due to the one
    // file more.
    ASSERT_EQ(LoadFiles(files), 1);
    LogCapture log;
    EXPECT_EQ(LoadFiles({Section("last.scr")}), 0);
    EXPECT_NE(log.Text().find("Too many script files loaded"), std::string::npos);
    EXPECT_EQ(m_vm->GetFileCount(), kScrMaxFiles);
}

TEST_F(ProjectLoad, TruncatedStreamsAreRefused)
{
    const std::vector<uint8_t> bytes = XscWrite(XscProjectOf(TwoFileProject(), EngineExports()));
    // The cuts fall near the start, in the middle and three bytes before the end, so a missing
    // tail is noticed as well as a missing beginning.
    for (size_t cut : {size_t{1}, size_t{9}, bytes.size() / 2, bytes.size() - 3})
    {
        EXPECT_EQ(m_vm->LoadProjectBytes(bytes.data(), cut, cVMachine::kLoadFlags, nullptr), 0) << cut;
        EXPECT_EQ(m_vm->GetFileCount(), 0);
    }
}
} // namespace
} // namespace test
