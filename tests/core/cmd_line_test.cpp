/*
 * Feeds text to cCmdLine from strings, from a file and through the global command_line, then
 * checks which tokens come out. Tokens() walks the indices up from zero until Get gives null, so
 * these tests lean on Get answering null just past the last token. The file test and the InitCmd
 * test create engine globals and end by running the shutdown list.
 */
#include "quorblet/cmd_line.h"

#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> Tokens(cCmdLine& line)
{
    std::vector<std::string> tokens;
    for (int i = 0; line.Get(i); ++i)
        tokens.emplace_back(line.Get(i));
    return tokens;
}

TEST(CmdLine, SplitsAtSeparatorsAndGroupsQuotedText)
{
    // Quotes vanish and join what touches them: in a"b c"d the space is quoted, so ab cd is one
    // token. A quote that is never closed yields no token, and only the text before it remains.
    const struct
    {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"game.exe -console  \"my map\" -exp", {"game.exe", "-console", "my map", "-exp"}},
        {"", {}},
        {" \t\r\n  ", {}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"one \"never closed", {"one"}},
    };
    for (const auto& c : cases)
    {
        cCmdLine line;
        // The result is 1 even for texts that hold no token at all.
        EXPECT_EQ(line.ReadFromString(c.text), 1);
        EXPECT_EQ(Tokens(line), c.tokens) << c.text;
    }
}

TEST(CmdLine, AnOpenQuoteCarriesIntoTheNextRead)
{
    cCmdLine line;
    line.ReadFromString("x \"a b");
    line.ReadFromString("c\" d");
    // The zero that ended the first text was taken inside the quotes, so its quoted part is lost
    // and the second read starts inside the quotes.
    EXPECT_EQ(Tokens(line), (std::vector<std::string>{"x", "c", "d"}));
}

TEST(CmdLine, LongTokensAreCut)
{
    cCmdLine line;
    // The surplus beyond kMaxTokenLength is dropped, not split off as a further token, so y still
    // stands at index 1.
    line.ReadFromString((std::string(2000, 'x') + " y").c_str());
    ASSERT_NE(line.Get(0), nullptr);
    EXPECT_EQ(std::string(line.Get(0)), std::string(cCmdLine::kMaxTokenLength, 'x'));
    EXPECT_STREQ(line.Get(1), "y");
}

TEST(CmdLine, SearchAndGet)
{
    cCmdLine line;
    line.ReadFromString("game.exe -console  \"my map\" -exp");
    EXPECT_EQ(line.Search("-CONSOLE", 0), 1);
    // The search begins at the given index, so a match at 1 is missed from 2. A start outside the
    // four tokens also gives -1.
    EXPECT_EQ(line.Search("-console", 2), -1);
    EXPECT_EQ(line.Search("-exp", -1), -1);
    EXPECT_EQ(line.Search("-exp", 9), -1);
    EXPECT_EQ(line.Search("my map", 0), 2);
    EXPECT_EQ(line.Get(-1), nullptr);
    EXPECT_EQ(line.Get(4), nullptr);
    line.Forget();
    EXPECT_EQ(line.Get(0), nullptr);
}

TEST(CmdLine, WriteBufferStopsBeforeTheLimit)
{
    cCmdLine line;
    line.ReadFromString("abc def ghi");
    const struct
    {
        int max;
        // The limit counts the closing zero. With 10, "abc def " takes 9 bytes and ghi would need
        // 12, so writing stops there; with 3 not even abc and its zero fit.
        const char* expected;
    } cases[] = {{10, "abc def "}, {4, "abc"}, {3, ""}, {12, "abc def ghi"}, {1, ""}};
    for (const auto& c : cases)
    {
        char buffer[32];
        // The filler makes the byte at index max, the first one beyond the limit, a witness for
        // overruns.
        std::fill(std::begin(buffer), std::end(buffer), '#');
        line.WriteBuffer(buffer, " ", c.max);
        EXPECT_STREQ(buffer, c.expected) << c.max;
        EXPECT_EQ(buffer[c.max], '#') << "wrote past the limit " << c.max;
    }
}

TEST(CmdLine, WriteBufferTakesANullSeparatorAsEmpty)
{
    cCmdLine line;
    line.ReadFromString("abc def ghi");
    char buffer[32];
    line.WriteBuffer(buffer, nullptr, sizeof buffer);
    EXPECT_STREQ(buffer, "abcdefghi");
}

TEST(CmdLine, OwnSeparators)
{
    cCmdLine line;
    static const char separators[] = ",";
    line.SetWhiteSpaces(separators);
    // A space is now ordinary text, and two commas in a row make no empty token.
    line.ReadFromString("a b,,c");
    EXPECT_EQ(Tokens(line), (std::vector<std::string>{"a b", "c"}));
}

TEST(CmdLine, ReadsAFileThroughTheFileManager)
{
    test::TempDir dir;
    test::WriteWholeFile(dir.File("args.txt"), "-dedicated\r\n\"Maps\\My Level\" -debug\n");
    InitPakFileManager(".zip", 2);
    fileManager->AddHomeDirectory(dir.Path().c_str(), 0);

    cCmdLine line;
    // The name differs from the stored one in case only and is still found.
    EXPECT_EQ(line.ReadFromFile("ARGS.TXT"), 1);
    EXPECT_EQ(Tokens(line), (std::vector<std::string>{"-dedicated", "Maps\\My Level", "-debug"}));
    EXPECT_EQ(line.ReadFromFile("missing.txt"), 0);
    // A read that fails leaves the earlier three tokens in place.
    EXPECT_EQ(Tokens(line).size(), 3u);
    cDebugSystem::CallShutdownFunctions();
}

TEST(CmdLine, InitCmdBuildsTheGlobalLineAndTheShutdownListDeletesIt)
{
    InitCmd("game.exe -console98");
    ASSERT_NE(command_line, nullptr);
    EXPECT_EQ(command_line->Search("-console98", 0), 1);
    cDebugSystem::CallShutdownFunctions();
    EXPECT_EQ(command_line, nullptr);

    // Null text still creates the object, just without tokens.
    InitCmd(nullptr);
    ASSERT_NE(command_line, nullptr);
    EXPECT_EQ(command_line->Get(0), nullptr);
    cDebugSystem::CallShutdownFunctions();
}
} // namespace
