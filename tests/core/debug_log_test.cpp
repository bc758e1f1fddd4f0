/*
 * Checks a logging class whose state is static: channel records, output masks, stored message
 * text, string helpers and the log file. The DebugLogTest cases put recorders on the console and
 * debugger hooks, call SendToLog, then compare log.Text(), the two global vectors and m_strMsg.
 * Because channels, hooks and storage outlive a test, the fixture resets them after each case. The
 * DebugFormat and DebugLogFile tests run without the fixture and look at returned strings, caller
 * buffers or a real file in a temporary folder.
 */
#include "quorblet/debug_system.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// One entry per hook call, so a test can see how a message was split into calls as well as its
// text.
std::vector<std::string> g_consoleTexts;
std::vector<std::string> g_debuggerTexts;

int RecordConsole(const char* text)
{
    g_consoleTexts.emplace_back(text);
    return 1;
}

void RecordDebugger(const char* text)
{
    g_debuggerTexts.emplace_back(text);
}

class DebugLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The vectors are globals and still hold what the previous test recorded.
        g_consoleTexts.clear();
        g_debuggerTexts.clear();
        cDebugSystem::ConsoleCallBack = RecordConsole;
        cDebugSystem::DebuggerOutputHook = RecordDebugger;
    }
    void TearDown() override
    {
        cDebugSystem::CloseAllChannels();
        // Switching storage off also empties m_strMsg, so no text leaks into the next test.
        cDebugSystem::EnableMsgStorage(0);
        cDebugSystem::ConsoleCallBack = cDebugSystem::NullConsoleCallBack;
        cDebugSystem::DebuggerOutputHook = nullptr;
    }
    test::LogCapture log;
};

TEST_F(DebugLogTest, LinePrefixesFollowTheChannelName)
{
    // Names are padded to eight characters but not cut there: RUNTIME gets one blank, EIGHTCHR
    // fits exactly and LIGHTENGINE keeps all eleven letters. Id 99 has no record and falls back to
    // UNKNOWN.
    cDebugSystem::AddChannel(7, "RUNTIME");
    cDebugSystem::AddChannel(8, "EIGHTCHR");
    cDebugSystem::AddChannel(24, "LIGHTENGINE");
    const struct
    {
        int id;
        const char* expected;
    } cases[] = {
        {7, "[RUNTIME ] text 42\n"},
        {8, "[EIGHTCHR] text 42\n"},
        {24, "[LIGHTENGINE] text 42\n"},
        {99, "[UNKNOWN ] text 42\n"},
        {LOG_NO_PREFIX, "text 42\n"},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        cDebugSystem::SendToLog(c.id, "text %d\n", 42);
        EXPECT_EQ(log.Text(), c.expected) << "channel " << c.id;
    }
}

TEST_F(DebugLogTest, MaskPicksTheOutputs)
{
    cDebugSystem::AddChannel(5, "INPUT");
    cDebugSystem::EnableMsgStorage(1);
    const struct
    {
        int mask;
        bool file, console, debugger, stored;
    } cases[] = {
        {LOG_TO_ALL, true, true, true, true},
        {0, false, false, false, false},
        {LOG_TO_FILE, true, false, false, false},
        {LOG_TO_CONSOLE | LOG_TO_STORE, false, true, false, true},
        {LOG_TO_DEBUGGER, false, false, true, false},
    };
    for (const auto& c : cases)
    {
        // Opening replaces the mask instead of adding to it: the second case goes from LOG_TO_ALL
        // to 0 and reads back 0.
        cDebugSystem::OpenChannel(5, c.mask);
        EXPECT_EQ(cDebugSystem::ChannelOpened(5), c.mask);
        log.Clear();
        g_consoleTexts.clear();
        g_debuggerTexts.clear();
        // Off and on again drops the text stored by the previous case, since switching on alone
        // would keep it.
        cDebugSystem::EnableMsgStorage(0);
        cDebugSystem::EnableMsgStorage(1);
        cDebugSystem::SendToLog(5, "key %s\n", "down");
        EXPECT_EQ(log.Text().empty(), !c.file) << "mask " << c.mask;
        using Texts = std::vector<std::string>;
        // The console gets the bare text without the channel prefix.
        EXPECT_EQ(g_consoleTexts, c.console ? Texts{"key down\n"} : Texts{});
        // The debugger gets prefix and text in two separate calls, hence two entries.
        EXPECT_EQ(g_debuggerTexts, (c.debugger ? Texts{"[INPUT   ] ", "key down\n"} : Texts{}));
        EXPECT_EQ(cDebugSystem::m_strMsg, c.stored ? "[INPUT   ] key down\n" : "");
    }
}

TEST_F(DebugLogTest, ChannelRecordsKeepTheirFirstNameAndForgetOnClose)
{
    cDebugSystem::AddChannel(4, "APP");
    cDebugSystem::OpenChannel(4, LOG_TO_FILE);
    // Adding an id that already exists changes neither its name nor its mask.
    cDebugSystem::AddChannel(4, "OTHER");
    EXPECT_STREQ(cDebugSystem::FindChannel(4)->name, "APP");
    EXPECT_EQ(cDebugSystem::ChannelOpened(4), LOG_TO_FILE);

    cDebugSystem::AddChannel(9, "A_VERY_LONG_CHANNEL_NAME");
    // The stored name is cut to 15 characters; the one given has 24.
    EXPECT_STREQ(cDebugSystem::FindChannel(9)->name, "A_VERY_LONG_CHA");

    cDebugSystem::CloseChannel(4);
    // Closing removes the whole record, so later messages to id 4 carry the UNKNOWN prefix.
    EXPECT_EQ(cDebugSystem::FindChannel(4), nullptr);
    EXPECT_EQ(cDebugSystem::ChannelOpened(4), 0);
    log.Clear();
    cDebugSystem::SendToLog(4, "x");
    EXPECT_EQ(log.Text(), "[UNKNOWN ] x");

    log.Clear();
    cDebugSystem::OpenChannel(77, 1);
    // The complaint goes through the log itself, under the prefix of an id without a record.
    EXPECT_EQ(log.Text(), "[UNKNOWN ] OpenChannel called with unknown channel id 77");
}

TEST_F(DebugLogTest, StandardChannelsAreAddedWithFullMask)
{
    cDebugSystem::OpenDebugChannels();
    const std::pair<int, const char*> expected[] = {{4, "APP"},   {24, "LIGHTENGINE"}, {32, "PAK"},
                                                    {41, "INSCRIPT"}, {42, "COLL"},    {7, "RUNTIME"}};
    for (const auto& [id, name] : expected)
    {
        ASSERT_NE(cDebugSystem::FindChannel(id), nullptr) << id;
        EXPECT_STREQ(cDebugSystem::FindChannel(id)->name, name);
        EXPECT_EQ(cDebugSystem::ChannelOpened(id), LOG_TO_ALL);
    }
    // Ids 8 and 9 are added by other tests of this fixture, so this check depends on TearDown
    // closing all channels.
    for (int id : {0, 1, 2, 3, 8, 9, 13, 14})
        EXPECT_EQ(cDebugSystem::FindChannel(id), nullptr) << id;
    for (int id : {43, 44, 45})
        EXPECT_NE(cDebugSystem::FindChannel(id), nullptr) << id;
}

TEST_F(DebugLogTest, StoredTextCollectsPrefixedMessagesAndBareHeader)
{
    cDebugSystem::EnableMsgStorage(1);
    // The header is written in two forms: with quotes around the values in the log file, without
    // them in the stored text. Neither gets a channel prefix.
    cDebugSystem::SendPrefixToLog("Error", "file.cpp", 12, "Func");
    cDebugSystem::SendToLog(0, "boom\n");
    EXPECT_EQ(cDebugSystem::m_strMsg, "Error in file file.cpp at line 12 in function Func:\n[UNKNOWN ] boom\n");
    EXPECT_EQ(log.Text(), "'Error' in file 'file.cpp' at line 12 in function 'Func':\n[UNKNOWN ] boom\n");

    cDebugSystem::EnableMsgStorage(1); // on again: kept
    EXPECT_FALSE(cDebugSystem::m_strMsg.empty());
    cDebugSystem::EnableMsgStorage(0); // off: cleared
    EXPECT_TRUE(cDebugSystem::m_strMsg.empty());
    cDebugSystem::SendToLog(0, "not stored\n");
    EXPECT_TRUE(cDebugSystem::m_strMsg.empty());
}

TEST_F(DebugLogTest, ShortOutputsAreCutAt511Characters)
{
    const std::string longText(2000, 'x');
    // Channel 3 was not added, yet its text still reaches both the console and the log. The
    // console copy stops at 511 characters, while the log holds the 11-character prefix plus all
    // 2000.
    cDebugSystem::SendToLog(3, "%s", longText.c_str());
    ASSERT_EQ(g_consoleTexts.size(), 1u);
    EXPECT_EQ(g_consoleTexts[0].size(), 511u);
    EXPECT_EQ(log.Text().size(), std::string("[UNKNOWN ] ").size() + 2000);
}

TEST(DebugFormat, SprintRotatesFourBuffers)
{
    // Results live in four buffers used in turn, so a returned pointer keeps its text for three
    // more calls. The fifth call hands out the first buffer again, and first then reads "5".
    char* first = cDebugSystem::sprint("%d", 1);
    char* second = cDebugSystem::sprint("%d", 2);
    cDebugSystem::sprint("%d", 3);
    cDebugSystem::sprint("%d", 4);
    EXPECT_STREQ(first, "1");
    EXPECT_STREQ(second, "2");
    EXPECT_EQ(cDebugSystem::sprint("%d", 5), first);
    EXPECT_STREQ(first, "5");
    const std::string huge(3000, 'y');
    // Each buffer holds at most 1023 characters plus the terminator; longer text is cut.
    EXPECT_EQ(std::strlen(cDebugSystem::sprint("%s", huge.c_str())), 1023u);
}

TEST(DebugFormat, CreateDumpPadsAndMarksUnreadableMemory)
{
    char out[128];
    // The newline is shown as a dot, and the field is padded to 48 characters: 5 shown plus 43
    // blanks.
    cDebugSystem::CreateDump(out, "ab\ncd", 5);
    EXPECT_EQ(std::string(out), "Dump [ab.cd" + std::string(43, ' ') + "]");

    // Address 16 stands for memory that cannot be read. The 23-character notice replaces the bytes
    // and is padded by 25 to the same width of 48.
    cDebugSystem::CreateDump(out, reinterpret_cast<const char*>(16), 4);
    EXPECT_EQ(std::string(out), "Dump [ <<< Not accessible >>>" + std::string(25, ' ') + "]");

    // 48 is a minimum width, not a limit: 60 characters come out whole and unpadded.
    const std::string wide(60, 'z');
    char big[128];
    cDebugSystem::CreateDump(big, wide.c_str(), 60);
    EXPECT_EQ(std::string(big), "Dump [" + wide + "]");
}

TEST(DebugFormat, AssertionTextsAndCopies)
{
    EXPECT_STREQ(cDebugSystem::DbgTypeCastMessage("cA", "cB", 7, "f.cpp"),
                 "converting from 'cA' to 'cB'\nat line 7 in file 'f.cpp'");
    EXPECT_STREQ(cDebugSystem::DbgArrayOutOfBoundsMessage(1, 9, 8), "access to vector is out of bounds:\n1: index = 9, max = 8");
    char* copy = cDebugSystem::sstrdup_dbg("hello");
    EXPECT_STREQ(copy, "hello");
    // The caller owns the copy and gives it back through SafeFree.
    cDebugSystem::SafeFree(copy);
    EXPECT_EQ(cDebugSystem::sstrdup_dbg(nullptr), nullptr);
    const int id = cDebugSystem::GetModuleId();
    EXPECT_GT(id, 0);
    EXPECT_EQ(cDebugSystem::GetModuleId(), id);
}

TEST(DebugLogFile, InitEmptiesTheFileAndSetLogFileJoinsTheWorkingFolder)
{
    test::TempDir dir;
    const std::string path = dir.File("debug.log");
    test::WriteWholeFile(path, "old contents");
    // The path must be set before Init, because Init empties the file that is current at that
    // moment.
    cDebugSystem::SetLogFile(path.c_str());
    cDebugSystem::Init();
    cDebugSystem::SendToLog(LOG_NO_PREFIX, "\n");
    EXPECT_EQ(test::ReadWholeFile(path), "\n");

    cDebugSystem::SetLogFile("");
    EXPECT_EQ(std::string(cDebugSystem::m_szLogFile), path);
    cDebugSystem::SetLogFile("relative.log");
    const std::string joined = cDebugSystem::m_szLogFile;
    // The working folder differs between runs, so just the 13 characters of "/relative.log" and
    // the leading slash are compared.
    EXPECT_EQ(joined.substr(joined.size() - 13), "/relative.log");
    EXPECT_EQ(joined[0], '/');
}
} // namespace
