/*
 * Writes registry values through the public calls and reads them back, with the fixture's private
 * folder holding the files behind them. Other tests put hand-written files there first, to see how
 * damaged, oversized or nearly full ones are read and rewritten. Calls that take no root work on
 * the local machine root, the others on the root they name. Child processes are used where a
 * result must come from the files or where writers must compete. Failures show as a return of 0,
 * often with a log message that the fixture captures.
 */
#include "registry_fixture.h"

#include "quorblet/io_tool.h"
#include "registry/registry.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using test::RegistryTest;
namespace reg = platform::registry;

constexpr const char* kKey = "Software\\Vorz\\Game";

struct tTypedValue
{
    const char* name;
    uint32_t type;
    std::vector<uint8_t> bytes;
};

const std::vector<tTypedValue>& TypedValues()
{
    // Built once and used by both the writing child and the reading parent, so the two sides
    // compare the same list. The binary bytes and the last name hold line ends, '=', '[' and '%',
    // which have a meaning in the file and would break its lines if stored as they are. The last
    // type is an arbitrary number that must come back unchanged.
    static const std::vector<tTypedValue> values = {
        {"None", kRegistryTypeNone, {}},
        {"Text", kRegistryTypeString, {'h', 'i', 0}},
        {"Expand", kRegistryTypeExpandString, {'%', 'H', '%', 0}},
        {"Binary", kRegistryTypeBinary, {0, 0xff, 0x0a, '=', '[', 0x0d}},
        {"Dword", kRegistryTypeDword, {0x78, 0x56, 0x34, 0x12}},
        {"DwordBig", kRegistryTypeDwordBigEndian, {0x12, 0x34, 0x56, 0x78}},
        {"Multi", kRegistryTypeMultiString, {'a', 0, 'b', 0, 0}},
        {"Qword", kRegistryTypeQword, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"odd = [name]\n%", 0x12345678, {42}},
    };
    return values;
}

TEST_F(RegistryTest, EveryValueTypeKeepsItsTypeAndBytesInANewProcess)
{
    // The values are written by a child process; this one reads them from the files.
    EXPECT_EXIT(
        {
            bool written = reg::CreateKey(kRegistryCurrentUser, kKey) == 0;
            for (const tTypedValue& v : TypedValues())
                written = written && reg::SetValue(kRegistryCurrentUser, kKey, v.name, v.type, v.bytes.data(),
                                                   v.bytes.size()) == 0;
            written = written && SetRegVal("Software\\Vorz", "Path", "C:\\games\\vorz") == 1;
            std::exit(written ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    for (const tTypedValue& v : TypedValues())
    {
        SCOPED_TRACE(v.name);
        uint8_t data[16] = {};
        // size goes in as the room in the buffer and comes back as the length of the value, so it
        // is set anew for each read.
        uint32_t size = sizeof data;
        uint32_t type = ~0u;
        ASSERT_EQ(GetRegVal(kRegistryCurrentUser, kKey, v.name, &type, data, &size), 1);
        EXPECT_EQ(type, v.type);
        EXPECT_EQ(std::vector<uint8_t>(data, data + size), v.bytes);
    }
    char path[32] = {};
    uint32_t size = sizeof path;
    // Key and value names are found without regard to case: this was written as Software\Vorz and
    // Path.
    ASSERT_EQ(GetRegVal("SOFTWARE\\vorz", "path", path, &size), 1);
    EXPECT_STREQ(path, "C:\\games\\vorz");
}

TEST_F(RegistryTest, TextIsWrittenWithItsTerminatorAndSizesGoBothWays)
{
    ASSERT_EQ(SetRegVal(kRegistryLocalMachine, kKey, "Name", kRegistryTypeString, "abcde"), 1);
    uint32_t type = 0;
    uint32_t size = 0;
    // With no buffer the call only reports the size: five letters and the terminator make 6.
    EXPECT_EQ(GetRegVal(kRegistryLocalMachine, kKey, "Name", &type, nullptr, &size), 1);
    EXPECT_EQ(size, 6u);

    char small[4] = {'x', 'x', 'x', 'x'};
    size = sizeof small;
    EXPECT_EQ(GetRegVal(kRegistryLocalMachine, kKey, "Name", &type, small, &size), 0);
    EXPECT_EQ(size, 6u) << "the size needed comes back";
    EXPECT_EQ(std::string(small, 4), "xxxx") << "nothing is copied into a short buffer";
    EXPECT_NE(Log().find("Registry error #"), std::string::npos);
}

TEST_F(RegistryTest, SubkeyFormNeedsTheOuterKeyAndCreatesTheSubkey)
{
    // The outer key must exist already, while the part after it may be created, even over several
    // levels as in Sub\Deeper.
    EXPECT_EQ(SetRegVal(kRegistryCurrentUser, "Software\\Missing", "Sub", "V", kRegistryTypeString, "x"), 0);
    EXPECT_NE(Log().find("Registry error: unable to open registry !\n"), std::string::npos);

    ASSERT_EQ(reg::CreateKey(kRegistryCurrentUser, "Software"), 0);
    ASSERT_EQ(SetRegVal(kRegistryCurrentUser, "Software", "Sub\\Deeper", "V", kRegistryTypeString, "x"), 1);
    char text[8] = {};
    uint32_t type = 0;
    EXPECT_EQ(GetRegValA(kRegistryCurrentUser, "Software\\Sub\\Deeper", "V", &type, text, sizeof text), 1);
    EXPECT_STREQ(text, "x");
    EXPECT_EQ(type, kRegistryTypeString);
}

TEST_F(RegistryTest, DeletedValuesAreGoneAndMissingKeysAreReported)
{
    ASSERT_EQ(SetRegVal(kKey, "A", "1"), 1);
    ASSERT_EQ(SetRegVal(kKey, "B", "2"), 1);
    EXPECT_EQ(DelRegVal(kKey, "a"), 1);
    // The delete above already removed A under its other spelling, so there is nothing left to
    // find.
    EXPECT_EQ(DelRegVal(kKey, "A"), 0);
    char text[4] = {};
    uint32_t size = sizeof text;
    EXPECT_EQ(GetRegVal(kKey, "A", text, &size), 0);
    // A failed read may have changed size, so it is set back to the room in the buffer before the
    // next call.
    size = sizeof text;
    EXPECT_EQ(GetRegVal(kKey, "B", text, &size), 1);

    EXPECT_EQ(DelRegVal(kRegistryLocalMachine, "No\\Such\\Key", "B"), 0);
    EXPECT_EQ(GetRegVal(kRegistryUsers, kKey, "B", nullptr, text, &size), 0);
    EXPECT_NE(Log().find("Registry error: unable to open registry !\n"), std::string::npos);
}

TEST_F(RegistryTest, AnsiTextIsCutToTheBufferAndTerminatedWhenItFits)
{
    ASSERT_EQ(SetRegVal(kKey, "Name", "abc"), 1);
    char text[8];
    // The filler shows which bytes the call wrote.
    std::memset(text, '#', sizeof text);
    // Room for 4 is an exact fit for three letters and the terminator; room for 2 is reported as a
    // failure below.
    EXPECT_EQ(GetRegValA(kRegistryLocalMachine, kKey, "Name", nullptr, text, 4), 1);
    EXPECT_STREQ(text, "abc");
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(GetRegValA(kRegistryLocalMachine, kKey, "Name", nullptr, text, 2), 0);
    EXPECT_EQ(text[2], '#') << "nothing written past the size";
}

TEST_F(RegistryTest, NamesPathsAndSizesFromCallersAreBounded)
{
    // Each string is one character over its limit.
    const std::string longName(reg::kMaxValueName + 1, 'n');
    const std::string longPath(reg::kMaxKeyPath + 1, 'k');
    EXPECT_EQ(SetRegVal(kKey, longName.c_str(), "x"), 0);
    EXPECT_EQ(SetRegVal(longPath.c_str(), "N", "x"), 0);
    EXPECT_EQ(SetRegVal("a\\\\b", "N", "x"), 0) << "an empty key name";
    // The text alone just fits, but its terminator is stored too and takes the value one byte over
    // the limit.
    const std::string bigText(reg::kMaxValueSize, 't');
    EXPECT_EQ(SetRegVal(kKey, "Big", bigText.c_str()), 0);
    EXPECT_EQ(SetRegVal(0x1234u, kKey, "N", kRegistryTypeString, "x"), 0) << "an unknown root";
}

// Each damaged file still loads: the bad line reads as "value not found", nothing else breaks.
TEST_F(RegistryTest, DamagedFilesReadAsValueNotFound)
{
    struct tCase
    {
        const char* what;
        std::string text;
    };
    // A value line is name=type:data with two hex digits to a byte, so 1:6100 is type 1 with the
    // bytes 61 and 00, the text "a". The noise case gives its length of 15 because the string
    // would otherwise end at the zero byte inside it. The last case has 2 * kMaxValueSize + 2
    // digits, which is one byte too many.
    const tCase cases[] = {
        {"odd hex digits", "[K]\nV=1:616\nGood=1:6100\n"},
        {"bad hex digit", "[K]\nV=1:6g00\nGood=1:6100\n"},
        {"no type", "[K]\nV=:6100\nGood=1:6100\n"},
        {"huge type", "[K]\nV=99999999999:6100\nGood=1:6100\n"},
        {"no separator", "[K]\nV\nGood=1:6100\n"},
        {"bad escape", "[K]\nV%zz=1:6100\nGood=1:6100\n"},
        {"escaped zero", "[K]\nV%00=1:6100\nGood=1:6100\n"},
        {"value before any key", "V=1:6100\n[K]\nGood=1:6100\n"},
        {"damaged key", "[K%]\nV=1:6100\n[K]\nGood=1:6100\n"},
        {"binary noise", std::string("[K]\n\xff\xfe\0\x01V=1:61\n", 15) + "Good=1:6100\n"},
        {"too much data", "[K]\nV=3:" + std::string(2 * reg::kMaxValueSize + 2, '0') + "\nGood=1:6100\n"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(m_config.Path() + "/quorblet7/registry");
        test::WriteWholeFile(RootFile("current_user.ini"), c.text);
        char text[8] = {};
        uint32_t size = sizeof text;
        EXPECT_EQ(GetRegVal(kRegistryCurrentUser, "K", "V", nullptr, text, &size), 0);
        size = sizeof text;
        // The sound line after the damage must still be found, here also under another case.
        EXPECT_EQ(GetRegVal(kRegistryCurrentUser, "k", "good", nullptr, text, &size), 1);
        EXPECT_STREQ(text, "a");
    }
    EXPECT_NE(Log().find("is damaged, kept unread"), std::string::npos);
}

TEST_F(RegistryTest, AnOversizedFileIsRefusedAndKeptAsItIs)
{
    std::filesystem::create_directories(m_config.Path() + "/quorblet7/registry");
    // The two lines in front take 13 bytes, so the file is 13 over the limit. V is well formed,
    // yet the file is refused before any of it is used.
    const std::string huge = "[K]\nV=1:6100\n" + std::string(reg::kMaxFileSize, ';');
    test::WriteWholeFile(RootFile("local_machine.ini"), huge);
    char text[8] = {};
    uint32_t size = sizeof text;
    EXPECT_EQ(GetRegVal("K", "V", text, &size), 0);
    // A write must fail as well: storing a new file from contents that were not read would lose
    // what is there.
    EXPECT_EQ(SetRegVal("K", "W", "b"), 0);
    EXPECT_EQ(test::ReadWholeFile(RootFile("local_machine.ini")).size(), huge.size());
}

std::string ReadText(const char* key, const char* name)
{
    char text[64] = {};
    uint32_t size = sizeof text;
    // The marker keeps a missing value apart from an empty text. A value too long for the 64 bytes
    // also reads as missing. The result is turned into a string before the buffer goes away.
    return GetRegVal(kRegistryCurrentUser, key, name, nullptr, text, &size) ? text : "<missing>";
}

TEST_F(RegistryTest, NamesLikeCommentsSurviveLaterWrites)
{
    // A leading ';' marks a comment line in the file, so this name must be stored in a form that
    // is not taken for one. The third write makes the file go through reading and writing again
    // before the names are checked.
    ASSERT_EQ(SetRegVal(kRegistryCurrentUser, "K", ";semi", kRegistryTypeString, "a"), 1);
    ASSERT_EQ(SetRegVal(kRegistryCurrentUser, "K", "plain;semi", kRegistryTypeString, "b"), 1);
    ASSERT_EQ(SetRegVal(kRegistryCurrentUser, "K", "later", kRegistryTypeString, "c"), 1);
    EXPECT_EQ(ReadText("K", ";semi"), "a");
    EXPECT_EQ(ReadText("K", "plain;semi"), "b");
}

// Lines the reader cannot use stay as they were through later writes, and do not hide the rest.
TEST_F(RegistryTest, UnreadableLinesAreKeptByteForByte)
{
    std::filesystem::create_directories(m_config.Path() + "/quorblet7/registry");
    const std::string bom = "\xEF\xBB\xBF";
    // The mixed line ends are deliberate: the text is searched for below as one piece, so its
    // \r\n, its order and the absence of new lines inside it are all checked.
    const std::string damaged = "[Bad%]\r\nX=1:6100\nodd line\n";
    test::WriteWholeFile(RootFile("current_user.ini"),
                         bom + "; kept comment\n[K]\nV=1:6100\nV%zz=1:61\n" + damaged);
    EXPECT_EQ(ReadText("K", "V"), "a") << "after a byte-order mark";
    // This write forces the file to be stored again, with a new value added to a key that stands
    // between the kept lines.
    ASSERT_EQ(SetRegVal(kRegistryCurrentUser, "K", "W", kRegistryTypeString, "b"), 1);
    const std::string file = test::ReadWholeFile(RootFile("current_user.ini"));
    EXPECT_EQ(file.compare(0, bom.size(), bom), 0);
    for (const std::string& kept : {std::string("; kept comment\n"), std::string("V%zz=1:61\n"), damaged})
        EXPECT_NE(file.find(kept), std::string::npos) << kept << " in\n" << file;
    EXPECT_EQ(ReadText("K", "V"), "a");
    EXPECT_EQ(ReadText("K", "W"), "b");
}

// A write that would take the file past its limit is refused; what is there stays readable.
TEST_F(RegistryTest, AWriteThatWouldPassTheSizeLimitIsRefused)
{
    std::filesystem::create_directories(m_config.Path() + "/quorblet7/registry");
    // The fixed text adds 35 bytes to kMaxFileSize - 64, which leaves 29 free. The 100 letters and
    // their terminator need 202 hex digits and cannot fit, while a line such as W=1:6200 takes 9
    // bytes with its line end.
    const std::string nearlyFull =
        "; settings registry\n[K]\nV=1:6100\n;" + std::string(reg::kMaxFileSize - 64, 'x') + "\n";
    test::WriteWholeFile(RootFile("current_user.ini"), nearlyFull);
    EXPECT_EQ(SetRegVal(kRegistryCurrentUser, "K", "W", kRegistryTypeString, std::string(100, 'y').c_str()),
              0);
    EXPECT_NE(Log().find("write refused"), std::string::npos) << Log().substr(0, 400);
    // A refused write must leave the file exactly as it was, not cut short or partly replaced.
    EXPECT_EQ(test::ReadWholeFile(RootFile("current_user.ini")), nearlyFull);
    EXPECT_EQ(ReadText("K", "V"), "a");
    EXPECT_EQ(SetRegVal(kRegistryCurrentUser, "K", "W", kRegistryTypeString, "b"), 1) << "a small one fits";
}

// Writers in separate processes take turns: none of their values is lost.
TEST_F(RegistryTest, WritersInSeveralProcessesLoseNothing)
{
    constexpr int kWriters = 4;
    constexpr int kValuesEach = 50;
    std::vector<pid_t> children;
    for (int writer = 0; writer < kWriters; ++writer)
    {
        // If two writers read the same old contents and each stored its own result, the later one
        // would drop the other's value. With 4 * 50 = 200 different names, such a loss shows up as
        // a missing one.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            int failures = 0;
            for (int i = 0; i < kValuesEach; ++i)
            {
                const std::string name = "w" + std::to_string(writer) + "v" + std::to_string(i);
                failures += SetRegVal(kRegistryCurrentUser, "K", name.c_str(), kRegistryTypeString, "x") != 1;
            }
            // _exit leaves at once, so the child does not run the exit handlers or flush the
            // output buffers it inherited from the test program.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children)
    {
        int status = 0;
        // All the writers must have ended before the values are counted. The exit code below means
        // something only for a child that ended normally, so WIFEXITED is tested first.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int missing = 0;
    for (int writer = 0; writer < kWriters; ++writer)
        for (int i = 0; i < kValuesEach; ++i)
            missing += ReadText("K", ("w" + std::to_string(writer) + "v" + std::to_string(i)).c_str()) != "x";
    EXPECT_EQ(missing, 0);
    // Only the data file and its lock may remain; a temporary file from any writer would be listed
    // here by name.
    for (const auto& entry : std::filesystem::directory_iterator(m_config.Path() + "/quorblet7/registry"))
    {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "current_user.ini" || name == "current_user.ini.lock") << "left behind: " << name;
    }
}
} // namespace
