// The export table file, checked field by field against a table worked out by hand.
#include "script_test_classes.h"

#include "quorblet/body_command.h"
#include "quorblet/cmd_line.h"
#include "quorblet/file_manager.h"
#include "quorblet/pak.h"
#include "quorblet/script_types.h"
#include "support/test_support.h"

#include <filesystem>
#include <string>

namespace test
{
namespace
{
// The expected file, built field by field in the order the format lists them.
class cExpected
{
public:
    cExpected& U32(uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes += static_cast<char>(value >> shift);
        return *this;
    }
    cExpected& I32(int value) { return U32(static_cast<uint32_t>(value)); }
    cExpected& Text(const std::string& text)
    {
        m_bytes += text;
        return *this;
    }
    // Class record: function count, variable count, name length, object size, reserved, base id.
    cExpected& Class(const std::string& name, int functions, int variables, int size, int base)
    {
        return U32(functions).U32(variables).U32(name.size()).U32(size).U32(0).I32(base).Text(name);
    }
    // Variable key: type, name length, offset or position, reserved, count, name, values.
    cExpected& Var(const std::string& name, int type, int offset, int count = 0)
    {
        return U32(type).U32(name.size()).I32(offset).U32(0).I32(count).Text(name);
    }
    // Function key: parameter count, return type, name length, flags, position, reserved, latent,
    // name, parameter types.
    cExpected& Fnc(const std::string& name, int type, int flags, int position, int latent,
                   std::initializer_list<int> params = {})
    {
        U32(params.size()).U32(type).U32(name.size()).U32(flags).I32(position).U32(0).U32(latent).Text(name);
        for (int param : params)
            U32(param);
        return *this;
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

std::string ExpectedTable()
{
    constexpr int V = SCR_TYPE_VOID, I = SCR_TYPE_INT, F = SCR_TYPE_FLOAT, B = SCR_TYPE_BOOL,
                  C = SCR_TYPE_CHAR, S = SCR_TYPE_STRING, O = SCR_TYPE_OBJECT, H = SCR_TYPE_SHORT;
    cExpected file;
    file.U32(5);
    // cBaseClass, id 0: vptr, then m_lifeTime at 8 ... m_objID at 20; 48 bytes in all.
    file.Class("cBaseClass", 13, 2, 48, -1)
        .Var("m_lifeTime", F, 8)
        .Var("m_objID", I, 20)
        .Fnc("Update", V, 0x100, 0, 1, {F})
        .Fnc("Draw", V, 1, 1, 0)
        .Fnc("Begin", V, 2, 2, 0)
        .Fnc("End", V, 3, 3, 0)
        .Fnc("Pause", V, 0x104, 4, 1, {F})
        .Fnc("Init", V, 5, 5, 0)
        .Fnc("Spawn", V, 6, 6, 0)
        .Fnc("Precache", V, 7, 7, 0)
        .Fnc("WaitForTarget", V, 8, 8, 1, {I})
        .Fnc("PauseFix", V, 0, 9, 1, {I})
        .Fnc("SetAutoUpdate", V, 0, 10, 0, {I})
        .Fnc("SetAutoRemove", V, 0, 11, 0, {I})
        .Fnc("IsBasedOn", B, 0, 12, 0, {S});
    // The body state machines, ids 1 and 2: the scripted one exports its functions.
    file.Class("cBodyStateMachine", 0, 0, 160, 0);
    file.Class("cScriptedBodyStateMachine", 38, 0, 200, 1);
    int bsm = 0;
    for (const char* name : {"TestBodyCmd", "TestBodyCmdOr", "TestExtBodyCmd", "TestExtBodyCmdOr"})
        file.Fnc(name, B, 0, bsm++, 0, {I});
    file.Fnc("StopAnim", V, 0, bsm++, 0)
        .Fnc("SetAnim", B, 0, bsm++, 0, {S})
        .Fnc("SetAnimOnPart", B, 0, bsm++, 0, {I, S})
        .Fnc("SetAnimBlend", B, 0, bsm++, 0, {S, I})
        .Fnc("CopyAnimFromPart", V, 0, bsm++, 0, {I})
        .Fnc("SetSpeedFromAnim", V, 0, bsm++, 0, {S})
        .Fnc("SetAnimSmooth", B, 0, bsm++, 0, {S})
        .Fnc("SetAnimSpeedFactor", V, 0x100, bsm++, 0, {F})
        .Fnc("GetAnimStatus", F, 0, bsm++, 0)
        .Fnc("GetAnimElapsedTime", F, 0, bsm++, 0)
        .Fnc("SetAnimStatus", V, 0x100, bsm++, 0, {F})
        .Fnc("SetAnimElapsedTime", V, 0x100, bsm++, 0, {F})
        .Fnc("GetAnimLength", F, 0, bsm++, 0)
        .Fnc("GetPartIndex", I, 0, bsm++, 0)
        .Fnc("WaitForAnim", V, 0x100, bsm++, 1, {F})
        .Fnc("WaitForAnimFix", V, 0, bsm++, 1, {I})
        .Fnc("StopAnimOnChannel", V, 0, bsm++, 0, {I})
        .Fnc("SetAnimOnChannel", B, 0, bsm++, 0, {S, I})
        .Fnc("SetAnimSmoothOnChannel", B, 0, bsm++, 0, {S, I})
        .Fnc("SetAnimSpeedFactorOnChannel", V, 0, bsm++, 0, {I, I})
        .Fnc("ForceBlendOnChannel", V, 0, bsm++, 0, {I, I})
        .Fnc("GetAnimStatusOnChannel", F, 0, bsm++, 0, {I})
        .Fnc("GetAnimElapsedTimeOnChannel", F, 0, bsm++, 0, {I})
        .Fnc("SetAnimStatusOnChannel", V, 0, bsm++, 0, {I, I})
        .Fnc("SetAnimElapsedTimeOnChannel", V, 0, bsm++, 0, {I, I})
        .Fnc("GetAnimLengthOnChannel", F, 0, bsm++, 0, {I})
        .Fnc("WaitForAnimFixOnChannel", V, 0, bsm++, 1, {I, I})
        .Fnc("CreateNode", I, 0, bsm++, 0, {I})
        .Fnc("CreateBlendNode", I, 0, bsm++, 0)
        .Fnc("CreateAdditiveNode", I, 0, bsm++, 0)
        .Fnc("AddToNode", V, 0, bsm++, 0, {I, I})
        .Fnc("SetNodeWeightPercentage", V, 0, bsm++, 0, {I, I})
        .Fnc("SetRoot", V, 0, bsm++, 0, {I})
        .Fnc("LinkChannel", V, 0, bsm++, 0, {I, I, I});
    // cScrContainer, id 3: name, list, record pointers from 48, then m_owner at 72; 88 bytes.
    file.Class("cScrContainer", 4, 1, 88, 0)
        .Var("m_owner", O, 72)
        .Fnc("First", O, 0, 0, 0)
        .Fnc("Next", O, 0, 1, 0)
        .Fnc("Last", O, 0, 2, 0)
        .Fnc("CreateAndAdd", V, 0, 3, 0, {S, S});
    // cTestLamp, id 4: members from 48; the 16-bit member at 64 is padded to 68; 96 bytes.
    file.Class("cTestLamp", 9, 9, 96, 0)
        .Var("m_count", I, 48)
        .Var("m_level", F, 52)
        .Var("m_isOn", B, 56)
        .Var("m_letter", C, 60)
        .Var("m_short", H, 64)
        .Var("m_label", S, 68)
        .Var("m_link", O, 72)
        .Var("m_position", SCR_TYPE_VECT3, 76, -3)
        .Var("m_uv", SCR_TYPE_VECT2, 88)
        .Fnc("GetCount", I, 0, 0, 0)
        .Fnc("GetLevel", F, 0, 1, 0)
        .Fnc("IsOn", B, 0, 2, 0)
        .Fnc("GetLetter", C, 0, 3, 0)
        .Fnc("GetShort", H, 0, 4, 0)
        .Fnc("GetLabel", S, 0, 5, 0)
        .Fnc("GetLink", O, 0, 6, 0)
        .Fnc("SetAll", V, 0, 7, 0, {I, F, B, C, H, S, O})
        .Fnc("Brighten", V, 0x100, 8, 0, {F, F});
    // cTestCrate, id 5, based on cTestLamp: m_weight at 96; 104 bytes.
    file.Class("cTestCrate", 1, 1, 104, 4).Var("m_weight", I, 96).Fnc("Open", V, 0, 0, 1);
    // Statics: 4 functions, 24 variables and constants (constants carry their value word).
    file.U32(4).U32(24);
    int position = 0;
    for (const tBodyCommandConstant& constant : g_bodyCommandConstants)
        file.Var(constant.name, I, position++, 1).U32(constant.value);
    file.Var("OBJ_NULL", I, position++, 1).U32(0);
    file.Var("g_lampStatic", I, position++);
    file.Var("LAMP_MAX", I, position++, 1).U32(12);
    file.Var("LAMP_GLOW", F, position, 1).U32(0x3F000000);
    file.Fnc("GetInstance", V, 0, 0, 0, {I, SCR_TYPE_ANY_CLASS});
    file.Fnc("Random", F, 0, 1, 0);
    file.Fnc("TraceStacks", V, 0, 2, 0, {S});
    file.Fnc("Sum", I, 0, 3, 0, {I, I});
    return file.Bytes();
}

class ExportTable : public ScriptWorld
{
protected:
    void SetUp() override
    {
        ScriptWorld::SetUp();
        std::filesystem::create_directories(m_home.File("Scripts"));
        fileManager = new cFileManager;
        fileManager->AddHomeDirectory(m_home.Path().c_str(), 0);
    }
    void TearDown() override
    {
        delete fileManager;
        fileManager = nullptr;
        SetCommandLine(nullptr);
        ScriptWorld::TearDown();
    }
    // The file as the file layer names it on disk: the existing folder, the new name as given.
    std::string ExportFile() const { return m_home.File("Scripts/SCRIPTER.EXP"); }
    static void SetCommandLine(const char* text)
    {
        delete command_line;
        command_line = nullptr;
        if (!text) return;
        command_line = new cCmdLine;
        command_line->ReadFromString(text);
    }

    TempDir m_home;
};

TEST_F(ExportTable, WithTheSwitchEveryClassAndStaticIsWrittenAsWorkedOutByHand)
{
    // Update the expectation when a class joins the registry.
    ASSERT_EQ(cClassManager::GetReplicatorCount(), 5);
    SetCommandLine("game.exe -EXP");
    LogCapture log;
    EXPECT_EQ(g_pClassManager->ExportClasses("Scripts\\scripter.exp"), 1);

    const std::string written = ReadWholeFile(ExportFile());
    const std::string expected = ExpectedTable();
    size_t first = 0;
    while (first < written.size() && first < expected.size() && written[first] == expected[first])
        ++first;
    EXPECT_EQ(first, expected.size()) << "first difference at byte " << first;
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_NE(log.Text().find("Scripter.exp WILL BE exported !\n"), std::string::npos);
    EXPECT_NE(log.Text().find("Exporting script to: "), std::string::npos);
}

TEST_F(ExportTable, WithoutTheSwitchOrAWritableFileTheExportStaysInMemory)
{
    SetCommandLine("game.exe -console");
    EXPECT_EQ(g_pClassManager->ExportClasses("Scripts\\scripter.exp"), 1);
    EXPECT_FALSE(std::filesystem::exists(ExportFile()));

    SetCommandLine("game.exe -exp");
    LogCapture log;
    EXPECT_EQ(g_pClassManager->ExportClasses("Missing\\scripter.exp"), 1);
    EXPECT_NE(log.Text().find("Unable to create the export file: "), std::string::npos);
    EXPECT_EQ(g_pClassManager->ExportClasses(nullptr), 1);
    EXPECT_NE(log.Text().find("NULL file name for export\n"), std::string::npos);
    EXPECT_NE(cBaseClass::m_replicator.exportInf, nullptr);
}

TEST_F(ExportTable, AFullDiskFailsTheExport)
{
    // Every write of the table is buffered; the full disk shows only when the file is closed.
    std::filesystem::create_symlink("/dev/full", m_home.File("Scripts/scripter.exp"));
    SetCommandLine("game.exe -exp");
    EXPECT_EQ(g_pClassManager->ExportClasses("Scripts\\scripter.exp"), 0);
}
} // namespace
} // namespace test
