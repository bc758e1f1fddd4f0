/*
 * Checks that console variables survive a trip through a configuration file and that the console
 * starts and stops properly with the rest of the engine. The fixture mounts a temporary folder in
 * the global file manager: tests write there by full path, and the console loads from it by bare
 * name. Most round trips save from one console and load into a second, so a value can only arrive
 * through the file. The start-up tests use the real initialisation functions and the global
 * console instead. Both kinds end by running the registered shutdown functions, since the globals
 * would otherwise carry over into the next test.
 */
#include "quorblet/console.h"

#include "console/recording_view.h"
#include "quorblet/cmd_line.h"
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
// A mounted folder to load configuration files from.
class ConsoleConfig : public ::testing::Test
{
protected:
    // The file manager has to exist before a folder can be mounted in it. After this, Load finds a
    // file in dir by its name alone, while Save still takes a full path.
    void SetUp() override
    {
        InitPakFileManager(".zip", 2);
        fileManager->AddHomeDirectory(dir.Path().c_str(), 0);
    }
    // Shuts down the file manager that SetUp created, so that each test starts with a fresh one.
    void TearDown() override { cDebugSystem::CallShutdownFunctions(); }

    // Returns the value as the console would print it. An unknown name gives "(missing)", so the
    // comparison in the test fails with a readable text instead of reading through a null pointer.
    std::string Value(cConsole& con, const char* name)
    {
        cConsoleSlot* slot = con.FindSlot(name);
        if (!slot) return "(missing)";
        char out[kConsoleValueSize] = "";
        slot->Print(out);
        return out;
    }

    test::LogCapture log;
    test::TempDir dir;
};

// A saved line first declares the variable and then assigns it, so the file can be loaded before
// the owner of the variable has registered it. The variable without CSF_SAVE must leave no trace.
TEST_F(ConsoleConfig, SaveWritesAddvarLinesForSavedVariablesOnly)
{
    cConsole con;
    // The value differs from the default, so the expected 800 proves that the current value is
    // written and not 640.
    con.AddVar(CSF_SAVE, "r_width", CVAR_INT, "640")->Scan("800");
    con.AddVar("unsaved", CVAR_INT, "1");
    con.AddVar(CSF_SAVE, "name", CVAR_STRING, "'a b'");
    con.AddVar(CSF_SAVE, "gamma", CVAR_FLOAT, "0.5");
    con.Save(dir.File("out.cfg").c_str());
    EXPECT_EQ(test::ReadWholeFile(dir.File("out.cfg")), "addvar r_width int; r_width = 800\n"
                                                        "addvar name string; name = 'a b'\n"
                                                        "addvar gamma float; gamma = 0.5\n");
    // No name, an empty name and a folder that does not exist: nothing is expected from these
    // calls except that they return.
    con.Save(nullptr);
    con.Save("");
    con.Save(dir.File("no/such/folder.cfg").c_str());
}

// Saves texts and characters that have a meaning in the console's own syntax and expects them back
// exactly.
TEST_F(ConsoleConfig, AwkwardValuesComeBackUnchanged)
{
    // Among the risks covered: a semicolon separates commands, a leading percent sign marks typed
    // input, quotes and backslashes could end or alter the text, and r_width is the name of a
    // variable that exists here and could be copied in place of the text.
    const std::string texts[] = {
        "",        "a b",           "semi;colon;",    "it's",     "say \"hi\"", "line\nend\r",
        "tab\tin", "back\\slash\\", "  padded  ",     "\"quoted", "\\x3b",      "'",
        "%typed",  "a = b",         "Textures\\Wall", "\x01\x7f", "r_width",    "two  spaces",
    };
    const char characters[] = {'x', ' ', ';', '=', '"', '\'', '\\', '%', '\t', '\n', 'y'};
    {
        // This console is gone before the file is read, so nothing is left in it for the second
        // one to share.
        cConsole con;
        con.AddVar(CSF_SAVE, "r_width", CVAR_INT)->Scan("7");
        for (size_t i = 0; i < std::size(texts); ++i)
            con.AddVar(CSF_SAVE, ("text" + std::to_string(i)).c_str(), CVAR_STRING)
                ->SetString(texts[i].c_str());
        for (size_t i = 0; i < std::size(characters); ++i)
            con.AddVar(CSF_SAVE, ("char" + std::to_string(i)).c_str(), CVAR_CHAR)->SetNumber(characters[i]);
        // The largest unsigned 32-bit number; reading it as a signed int on the way would lose it.
        con.AddVar(CSF_SAVE, "big", CVAR_DWORD)->Scan("4294967295");
        con.AddVar(CSF_SAVE, "tiny", CVAR_FLOAT)->Scan("1e-7");
        con.Save(dir.File("console.cfg").c_str());
    }
    cConsole loaded;
    // The file was saved as console.cfg, so this also requires the lookup to ignore case.
    loaded.Load("CONSOLE.CFG");
    for (size_t i = 0; i < std::size(texts); ++i)
    {
        cConsoleSlot* slot = loaded.FindSlot(("text" + std::to_string(i)).c_str());
        ASSERT_NE(slot, nullptr) << i;
        EXPECT_EQ(std::string(slot->GetString()), texts[i]) << i;
    }
    for (size_t i = 0; i < std::size(characters); ++i)
    {
        auto* var = static_cast<cConsoleVar*>(loaded.FindSlot(("char" + std::to_string(i)).c_str()));
        ASSERT_NE(var, nullptr) << i;
        EXPECT_EQ(static_cast<char>(var->GetStackValue()), characters[i]) << i;
    }
    EXPECT_EQ(Value(loaded, "big"), "4294967295");
    // 1e-7 comes back in the form printf gives it, with an exponent of two digits.
    EXPECT_EQ(Value(loaded, "tiny"), "1e-07");
    EXPECT_EQ(Value(loaded, "r_width"), "7");
}

// Long texts: a saved form of up to 255 characters (what a value prints to) reads back whole;
// beyond that, a reload and a second save give the same file.
TEST_F(ConsoleConfig, LongValuesReadBackAsTheyWereSaved)
{
    // The 253 letters plus two quotes come to exactly 255. Characters that need an escape grow:
    // written like \x3b, the 60 semicolons take 240 characters, or 242 with quotes. The 300
    // letters are over the limit.
    const std::string texts[] = {
        std::string(126, 'a'),   std::string(200, 'b') + " c", std::string(253, 'd'),
        std::string(40, '\x01'), std::string(60, ';'),         std::string(300, 'e'),
    };
    {
        cConsole con;
        for (size_t i = 0; i < std::size(texts); ++i)
            con.AddVar(CSF_SAVE, ("long" + std::to_string(i)).c_str(), CVAR_STRING)
                ->SetString(texts[i].c_str());
        con.Save(dir.File("long.cfg").c_str());
    }
    cConsole loaded;
    loaded.Load("long.cfg");
    for (size_t i = 0; i < std::size(texts); ++i)
    {
        cConsoleSlot* slot = loaded.FindSlot(("long" + std::to_string(i)).c_str());
        ASSERT_NE(slot, nullptr) << i;
        // Only the last text is too long to come back whole, so it is left out of this comparison.
        // A further overlong text would need a condition of its own.
        if (i + 1 < std::size(texts))
        {
            EXPECT_EQ(std::string(slot->GetString()), texts[i]) << i;
        }
        slot->SetFlag(CSF_SAVE); // "addvar" sets no flags
    }
    // The second save must equal the first, which also holds for the cut text: once cut, it is not
    // cut further.
    loaded.Save(dir.File("again.cfg").c_str());
    EXPECT_EQ(test::ReadWholeFile(dir.File("again.cfg")), test::ReadWholeFile(dir.File("long.cfg")));
    // Typed and game lines keep their limit.
    EXPECT_EQ(loaded.RealExec(("long0 = " + std::string(128, 'x')).c_str()), 0);
}

// A char is saved quoted, so the reload never copies a variable of that name, whether it existed
// at the save or is registered only by the game that loads the file.
TEST_F(ConsoleConfig, ACharKeepsItsCharacterWhateverVariablesExist)
{
    {
        cConsole con;
        // e exists as an int while the char with the value e is saved, which covers the case of a
        // variable known at the save.
        con.AddVar(CSF_SAVE, "e", CVAR_INT)->Scan("5");
        con.AddVar(CSF_SAVE, "c10", CVAR_CHAR)->Scan("e");
        con.AddVar(CSF_SAVE, "c11", CVAR_CHAR)->Scan("q");
        con.Save(dir.File("chars.cfg").c_str());
    }
    EXPECT_EQ(test::ReadWholeFile(dir.File("chars.cfg")), "addvar e int; e = 5\n"
                                                          "addvar c10 char; c10 = \"e\"\n"
                                                          "addvar c11 char; c11 = \"q\"\n");
    cConsole loaded;
    // q exists only in the loading console. Without quotes in the file, c11 would copy its 65 and
    // become the letter A.
    loaded.AddVar(0, "q", CVAR_INT)->Scan("65");
    loaded.Load("chars.cfg");
    EXPECT_EQ(Value(loaded, "c10"), "e");
    EXPECT_EQ(Value(loaded, "c11"), "q");
}

// Lines from a file count as program input and not as typed input, so read-only and developer
// variables can be set. The line length allowed here is far above that of a typed line.
TEST_F(ConsoleConfig, LinesRunUntypedAndLongLinesRunWhole)
{
    std::string longLine;
    // The piece is 7 characters long, so 290 of them reach 2030. With b = 2 and 11 spaces the line
    // has 2046. The assignment to b sits at the far end and shows that the tail was not cut off.
    while (longLine.size() < 2030)
        longLine += "a = 1; ";
    longLine += "b = 2";
    longLine += std::string(2046 - longLine.size(), ' ');
    ASSERT_EQ(longLine.size(), 2046u);
    // The file also has a CRLF line end, an empty line, an unknown name and a last line without a
    // line break; none of them may stop the lines that follow.
    test::WriteWholeFile(dir.File("lines.cfg"), "ro = 5\r\n\n" + longLine + "\nunknown = 1;\nc = 3");

    cConsole con;
    con.AddVar(CSF_READONLY | CSF_SAVE, "ro", CVAR_INT);
    con.AddVar(CSF_DEVELOPER, "c", CVAR_INT);
    con.AddVar("a", CVAR_INT);
    con.AddVar("b", CVAR_INT);
    con.Load("lines.cfg");
    EXPECT_EQ(Value(con, "ro"), "5");
    EXPECT_EQ(Value(con, "a"), "1");
    EXPECT_EQ(Value(con, "b"), "2");
    EXPECT_EQ(Value(con, "c"), "3");
    EXPECT_EQ(log.Text().find("CONSOLE"), std::string::npos); // no view: bad lines are silent

    con.Load("missing.cfg");
    con.Load(nullptr);
    con.Load("");
}

// A configuration is loaded before the parts of the game register their variables. AddVar must
// then keep the loaded value, copy it into the storage it is given and ignore the default.
TEST_F(ConsoleConfig, LoadedSettingsReachTheirOwnersWhenTheyRegister)
{
    test::WriteWholeFile(dir.File("settings.cfg"), "addvar r_width int; r_width = 800\n"
                                                   "addvar r_name string; r_name = 'wide screen'\n");
    cConsole con;
    con.Load("settings.cfg");
    int width = 0;
    // 800 lies within 320 to 1024, so it arrives unchanged; the storage would hold 640 if the
    // default had won.
    con.AddVar(CSF_SAVE, "r_width", CVAR_INT, "640", &width, "320", "1024");
    EXPECT_EQ(width, 800);
    char* name = nullptr;
    con.AddVar(CSF_SAVE, "r_name", CVAR_STRING, "'plain'", &name);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "wide screen");
    // The slot goes first, while its storage is still valid. The string stays behind in name and
    // is freed by the test.
    con.RemoveSlot("r_name");
    ConsoleStrFree(&name);
}

// The engine's start-up order: command line, file manager, console.
void StartUp(const char* commandLine, const std::string& folder)
{
    // InitConsole reads its switches from the command line and runs the configuration from the
    // mounted folder, so both must be in place before it is called.
    InitCmd(commandLine);
    InitPakFileManager(".zip", 2);
    fileManager->AddHomeDirectory(folder.c_str(), 0);
    InitConsole();
}

// Follows the global console through a whole life: start with a configuration, shutdown, restart,
// and the final teardown of the engine.
TEST(ConsoleStartUp, RunsTheConfigurationFromTheMountedFolder)
{
    test::LogCapture log;
    test::TempDir dir;
    std::filesystem::create_directories(dir.File("cfg"));
    test::WriteWholeFile(dir.File("cfg/Console.cfg"), "addvar snd_volume int; snd_volume = 77\n");
    StartUp("game.exe -console98", dir.Path());
    ASSERT_NE(console, nullptr);
    char volume[kConsoleValueSize] = "";
    // snd_volume is registered nowhere in this test, so finding it proves that the file was run.
    console->FindSlot("snd_volume")->Print(volume);
    EXPECT_STREQ(volume, "77");
    EXPECT_EQ(cDebugSystem::m_waitAfterTrace, 1);
    EXPECT_NE(GetConsoleHandle(), nullptr);

    ConsoleShutDown();
    EXPECT_EQ(console, nullptr);
    ConsoleRestart();
    ASSERT_NE(console, nullptr);
    // A restart gives only the four built-in commands. snd_volume is missing, so the configuration
    // is not run a second time.
    ASSERT_EQ(console->GetSlotCount(), 4);
    EXPECT_STREQ(console->GetSlot(0)->GetName(), "help");
    EXPECT_STREQ(console->GetSlot(1)->GetName(), "?");
    EXPECT_STREQ(console->GetSlot(2)->GetName(), "addvar");
    EXPECT_STREQ(console->GetSlot(3)->GetName(), "delvar");

    // Drops the messages of the first ConsoleShutDown, so that the order below is read from the
    // teardown alone.
    log.Clear();
    cDebugSystem::CallShutdownFunctions();
    EXPECT_EQ(console, nullptr);
    EXPECT_EQ(command_line, nullptr);
    EXPECT_EQ(GetConsoleHandle(), nullptr);
    // Teardown in reverse start-up order.
    const std::string text = log.Text();
    EXPECT_LT(text.find("call 'DoneConsole'"), text.find("call 'DonePakFileManager'"));
    EXPECT_LT(text.find("call 'DonePakFileManager'"), text.find("call 'DoneCmd'"));
    // The comparison above would also hold if DoneCmd were never logged, because npos is larger
    // than any position. This line closes that gap.
    EXPECT_NE(text.find("call 'DoneCmd'"), std::string::npos);
}

// Each row is a complete start and teardown. -console98 on its own sets the wait, as the test
// before shows, but together with -console it stays 0.
TEST(ConsoleStartUp, SwitchesChooseTheTextWindow)
{
    test::LogCapture log;
    test::TempDir dir;
    const struct
    {
        const char* line;
        bool window;
        int waitAfterTrace;
    } cases[] = {
        {"game.exe", false, 0},
        {"game.exe -DEDICATED", true, 0},
        {"game.exe -console -console98", true, 0},
    };
    for (const auto& c : cases)
    {
        // The flag is a static member and would keep the value of an earlier round or test.
        cDebugSystem::m_waitAfterTrace = 0;
        StartUp(c.line, dir.Path());
        EXPECT_EQ(GetConsoleHandle() != nullptr, c.window) << c.line;
        EXPECT_EQ(cDebugSystem::m_waitAfterTrace, c.waitAfterTrace) << c.line;
        cDebugSystem::CallShutdownFunctions();
    }
}
} // namespace
