// Data-item text files: the scanner, the indenting writer, round trips, reading errors, dates
// across summer time, header items and conversion.
#include "quorblet/data_item_file_model.h"
#include "quorblet/model_file.h"

#include "support/test_support.h"
#include "time_zone.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A file scanning the given text.
class cScanner : public cDataItemFile
{
public:
    explicit cScanner(std::string text) : m_text(std::move(text))
    {
        // The text is moved into the object and opened from there, so the characters handed to the
        // scanner outlive the constructor's argument and stay valid for the later scan calls.
        OpenText("scan", m_text.c_str(), static_cast<unsigned>(m_text.size()));
    }

private:
    std::string m_text;
};

// What a scan of each kind gave, as text: tokens and strings as they are, numbers printed.
std::string Scan(cScanner& in, char kind)
{
    switch (kind)
    {
    case 't':
    {
        const char* token = in.ScanToken();
        return token ? token : "<end>";
    }
    case 's':
    {
        const char* text = in.ScanString();
        return text ? text : "<end>";
    }
    case 'i':
        return std::to_string(in.ScanInt());
    default:
        char text[32];
        std::snprintf(text, sizeof(text), "%g", static_cast<double>(in.ScanFloat()));
        return text;
    }
}

TEST(DataItemScanner, TokensNumbersStringsAndComments)
{
    struct tCase
    {
        const char* text;
        const char* kinds; // t token, s string, i integer, f float
        std::vector<std::string> expected;
    };
    // Brackets split a token only in some places: the first case gives a bracket, name and a
    // colon, but vertex_pos(count stays whole. The prefixes 0x, 0b and 0o set the base, while the
    // plain leading zero of 08 does not. An exponent may stand apart from its e, so 1e 2 is 100,
    // and a second point ends a number, so 2.5.1 gives 2.5 and 0.1. In a quoted string a double
    // slash is kept, but a block comment is cut out.
    const tCase cases[] = {
        {"(name:\"Bip01 Head\")", "ttts", {"(", "name", ":", "Bip01 Head"}},
        {"vertex_pos(count", "t", {"vertex_pos(count"}},
        {"2006/08/22", "ititi", {"2006", "/", "8", "/", "22"}},
        {"0x1F 0b101 0o17 08 -12 +7", "iiiiii", {"31", "5", "15", "8", "-12", "7"}},
        {"0}", "it", {"0", "}"}},
        {"1.5e-3 1e 2 2.5.1", "ffff", {"0.0015", "100", "2.5", "0.1"}},
        {"a /*/ b", "tt", {"a", "b"}},
        {"a /* x\n y */ b // rest", "tt", {"a", "b"}},
        {"a // at the end", "tt", {"a", "<end>"}},
        {"\"a//b/*gone*/c\"", "s", {"a//bc"}},
        {"\"two\nlines\"", "s", {"two\nlines"}},
        {"}}{ ==> x", "ttt", {"}}{", "==>", "x"}},
        {"1.2.3", "t", {"1.2.3"}},
        {"   ", "t", {"<end>"}},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        cScanner in(c.text);
        // The end of kinds ends the loop, so each letter needs an expected value at the same
        // index. Text left after the last letter, such as the closing bracket of the first case,
        // is not checked.
        for (size_t i = 0; c.kinds[i]; ++i)
            EXPECT_EQ(Scan(in, c.kinds[i]), c.expected[i]) << i;
        EXPECT_EQ(in.Failed(), 0);
    }
}

TEST(DataItemScanner, PuttingBackATokenReadsItAgainOnItsLine)
{
    cScanner in("a\n\n  word /* c */ next");
    EXPECT_STREQ(in.ScanToken(), "a");
    EXPECT_STREQ(in.ScanToken(), "word");
    in.PutBackToken();
    EXPECT_STREQ(in.ScanToken(), "word");
    EXPECT_STREQ(in.ScanToken(), "next");
    EXPECT_TRUE(in.Eof());
}

TEST(DataItemScanner, BadNumbersAndOverlongTextsAreErrors)
{
    struct tCase
    {
        std::string text;
        char kind;
        const char* message;
    };
    // The limits are tried from both sides: a token may have 511 characters and a quoted string
    // 512, and one more of either is an error. A sign must touch its digits, and a base prefix
    // needs digits after it. A null message marks a text that must scan without error.
    const tCase cases[] = {
        {std::string(511, 'w'), 't', nullptr},
        {std::string(512, 'w'), 't', "token too long"},
        {"\"" + std::string(512, 's') + "\"", 's', nullptr},
        {"\"" + std::string(513, 's') + "\"", 's', "string too long"},
        {"\"open", 's', "eof found in string"},
        {"x\"", 's', "expected '\"' but found 'x'"},
        {"", 'i', "premature EOF while reading a number"},
        {"   ", 'f', "premature EOF while reading a number"},
        {"abc", 'i', "invalid number at 'a'"},
        {"- 1", 'i', "invalid number '-'"},
        {"0x", 'i', "invalid number '0x'"},
        {"2147483648", 'i', "integer out of range"},
        {"0x100000000", 'i', "integer out of range"},
        {".", 'f', "invalid number '.'"},
        {"1e39", 'f', "float out of range"},
        {std::string(300, '9'), 'f', "float out of range"},
    };
    test::LogCapture log;
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 20));
        // One capture serves the whole loop; without this a message from an earlier case could
        // satisfy the search below.
        log.Clear();
        cScanner in(c.text);
        Scan(in, c.kind);
        EXPECT_EQ(in.Failed(), c.message != nullptr);
        if (c.message)
        {
            EXPECT_NE(log.Text().find(std::string("scan(1) : error : ") + c.message), std::string::npos)
                << log.Text();
        }
    }
    // A hexadecimal number may fill all 32 bits and is taken as their signed value, so 0xFFFFFFFF
    // is -1, while a positive decimal one has to stay within 2147483647.
    cScanner in("0xFFFFFFFF 2147483647");
    EXPECT_EQ(in.ScanInt(), -1);
    EXPECT_EQ(in.ScanInt(), 2147483647);
}

// A file of every item kind, declared in one pool.
class DataItemTextFile : public ::testing::Test
{
protected:
    // GoogleTest makes a new fixture for each test, so no tree is left over from another one. The
    // keys have to be declared here because reading one that is not declared is an error.
    void SetUp() override
    {
        cDataItemDefPool& pool = m_file.GetDefPool();
        pool.AddItemDef("ints", cDataItem::INT, cDataItem::UNKNOWN);
        pool.AddItemDef("floats", cDataItem::FLOAT, cDataItem::UNKNOWN);
        pool.AddItemDef("words", cDataItem::LITERAL, cDataItem::UNKNOWN);
        pool.AddItemDef("texts", cDataItem::STRING, cDataItem::UNKNOWN);
        pool.AddItemDef("dates", cDataItem::DATE, cDataItem::UNKNOWN);
        pool.AddItemDef("group", cDataItem::NODE, cDataItem::UNKNOWN);
        // Two types under one key make a custom item whose rows hold a float and then an int; a
        // width of 2 makes that float, int, float, int.
        pool.AddItemDef("links", cDataItem::FLOAT, cDataItem::INT, cDataItem::UNKNOWN);
    }
    int Read(const std::string& text)
    {
        return m_file.LoadText("test.txt", text.c_str(), static_cast<unsigned>(text.size()));
    }
    std::string Saved()
    {
        EXPECT_EQ(m_file.Save(m_dir.File("out.txt").c_str()), 1);
        return test::ReadWholeFile(m_dir.File("out.txt"));
    }
    // Needs a root, so LoadHeader or a successful Read has to come first. The type of the new item
    // follows from the declaration of its key, and the casts at the callers depend on that.
    cDataItem* Add(const char* key) { return m_file.GetDataRoot()->Add(m_file.GetDefPool().CreateItem(key)); }

    test::TempDir m_dir;
    cDataItemFile m_file;
};

TEST_F(DataItemTextFile, EveryKindOfItemIsWrittenInItsFormAndReadsBackByteIdentical)
{
    // The layout depends on the content: eight ints share a line, but nine go one to a line; a
    // count of one is left out; custom rows get a line each, with tabs between the fields. A line
    // break inside a string is written as it is.
    const std::string text = "root (name:\"hero\", count:6)\n"
                             "{\n"
                             "\tints (count:9)\n"
                             "\t{\n"
                             "\t\t1\n\t\t2\n\t\t3\n\t\t4\n\t\t5\n\t\t6\n\t\t7\n\t\t8\n\t\t-9\n"
                             "\t}\n"
                             "\tints (name:\"short\", count:8)\t{\t1 2 3 4 5 6 7 8 }\n"
                             "\tfloats (count:3)\t{\t0.000000 0.000000 0.000001 }\n"
                             "\twords (count:2)\t{\tBip01_Spine ::= }\n"
                             "\ttexts\t{\t\"a // b\" }\n"
                             "\tgroup (count:2)\n"
                             "\t{\n"
                             "\t\ttexts\t{\t\"first line\nsecond line\" }\n"
                             "\t\tlinks (count:2, width:2)\n"
                             "\t\t{\n"
                             "\t\t\t0.700000\t3\t0.300000\t5\n"
                             "\t\t\t1.000000\t0\t0.000000\t0\n"
                             "\t\t}\n"
                             "\t}\n"
                             "}\n";
    ASSERT_EQ(Read(text), 1);
    EXPECT_EQ(Saved(), text);
    const cDataItemNode* root = m_file.GetDataRoot();
    EXPECT_STREQ(root->GetUserName(), "hero");
    const auto* links = static_cast<const cDataItemCustom*>(root->Get("links", nullptr, 1));
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->GetWidth(), 2);
    // With a width of 2 the first row is 0.7, 3, 0.3, 5, so field 3 is the second index.
    EXPECT_EQ(DataItemInt(links, 3, 0), 5);
}

TEST_F(DataItemTextFile, ValuesAreWrittenInTheirFixedForms)
{
    // This gives a bare root: the header items are not declared in this pool, so the saved count
    // of 2 covers just the two items added here.
    m_file.LoadHeader("", "", "root");
    auto* floats = static_cast<cDataItemFloat*>(Add("floats"));
    // Six decimals are written, so 5e-7 and -5e-7 both come out as zero, and neither a tiny
    // negative value nor a negative zero keeps its minus sign.
    floats->Set(5e-7f, 0);
    floats->Set(-5e-7f, 1);
    floats->Set(1e-6f, 2);
    floats->Set(-0.0f, 3);
    auto* ints = static_cast<cDataItemInt*>(Add("ints"));
    // The base is remembered by the item but does not change how it is saved: 255 is written in
    // decimal, not as ff.
    ints->SetBase(16);
    ints->Set(255, 0);
    EXPECT_EQ(ints->GetBase(), 16);
    EXPECT_EQ(Saved(), "root (count:2)\n{\n"
                       "\tfloats (count:4)\t{\t0.000000 0.000000 0.000001 0.000000 }\n"
                       "\tints\t{\t255 }\n"
                       "}\n");
}

TEST_F(DataItemTextFile, ReadingEdgeCases)
{
    // The count is only a reservation: five are announced, three follow, and the item ends up with
    // three.
    ASSERT_EQ(Read("root { ints (count:5) { 1 2 3 } }"), 1); // no line break at the end
    EXPECT_EQ(m_file.GetDataRoot()->Get("ints")->GetItemCount(), 3);
    ASSERT_EQ(Read("root { ints { 0} floats{1} } // the end"), 1);
    ASSERT_EQ(Read("root { words (count:99999) { a } }"), 1); // a reservation beyond the text is ignored
    EXPECT_EQ(m_file.GetDataRoot()->Get("words")->GetItemCount(), 1);
}

TEST_F(DataItemTextFile, ABrokenTextGivesOneErrorAndNoTree)
{
    struct tCase
    {
        std::string text;
        const char* message;
    };
    std::string deep = "root {";
    // The root and MAX_DEPTH groups inside it make one level more than the limit. That has to be
    // reported before the missing closing braces are.
    for (int i = 0; i < cDataItemFile::MAX_DEPTH; ++i)
        deep += " group {";
    // The explicit length of 24 carries the NUL at offset 22 into the string; built from the
    // literal alone, the text would stop there and be valid. The name of 64 characters is one more
    // than a user name holds.
    const tCase cases[] = {
        {"", "(1) : error : premature EOF while expecting the root item"},
        {std::string("root { texts { \"a\" } }\0 x", 24), "NUL byte at offset 22: not a text file"},
        {"root", "premature EOF while expecting '{' or '('"},
        {"root [", "expected '{' or '(' but found '['"},
        {"root {\n ints { 1 2", "(2) : error : premature EOF in item 'ints'"},
        {"root { group { ints { 1 }", "premature EOF in node 'group'"},
        {"root { nothing { } }", "item 'nothing' not declared"},
        {"root { ints (colour:3) { } }", "invalid item 'ints' parameter 'colour'"},
        {"root { ints (count 3) { } }", "expected ':' but found '3'"},
        {"root { ints (count:3) [ } }", "expected '{' but found '['"},
        {"root { links (width:2, width:2) { } }", "custom width given twice"},
        {"root { links (width:99999) { } }", "custom width 99999 beyond the text"},
        {"root { words { 12 } }", "invalid literal '12'"},
        {"root { texts { word } }", "expected '\"' but found 'w'"},
        {"root { texts (name:\"" + std::string(64, 'n') + "\") { } }", "too long"},
        {"root { floats { 1 x } }", "invalid number at 'x'"},
        {"root { dates { 2006/13/01 10:00:00 } }", "invalid date 2006/13/1 10:0:0"},
        {"root { dates { 2006-01-01 } }", "expected '/' but found '-01'"},
        {deep, "items nested deeper than 64"},
    };
    test::LogCapture log;
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 60));
        log.Clear();
        EXPECT_EQ(Read(c.text), 0);
        EXPECT_EQ(m_file.GetDataRoot(), nullptr);
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
        // Searches for a second error from one character past the first: a single fault must not
        // set off a row of follow-up messages.
        EXPECT_EQ(log.Text().find("error", log.Text().find("error") + 1), std::string::npos) << log.Text();
    }
}

TEST_F(DataItemTextFile, WhatCouldNotBeReadBackIsNotWritten)
{
    struct tCase
    {
        const char* text;
        int literal;
        int string;
    };
    // A literal has to come back as one token that does not look like a number, so a blank, a
    // leading digit or a minus before letters rules it out, while a lone minus is fine. A quoted
    // string can hold more, but not a quote, which would end it, nor the start of a block comment,
    // which the scanner cuts out.
    const tCase cases[] = {
        {"Bip01_Spine", 1, 1}, {"::=", 1, 1},  {"-", 1, 1},          {"9lives", 0, 1}, {"two words", 0, 1},
        {"}", 0, 1},           {"a//b", 0, 1}, {"say \"hi\"", 0, 0}, {"a /* b", 0, 0}, {"", 0, 1},
        {"word:x", 0, 1},      {"-abc", 0, 1}, {"x(1)", 1, 1},       {"a // b", 0, 1},
    };
    test::LogCapture log;
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        cDataItemFile file;
        EXPECT_EQ(file.CheckLiteral(c.text), c.literal);
        EXPECT_EQ(file.CheckString(c.text), c.string);
    }
    EXPECT_EQ(m_file.CheckLiteral(nullptr), 0);
    // The statement runs in a child process, so the tree built there leaves the m_file of this
    // process alone. The pattern is matched against stderr only, hence the redirect as the first
    // step.
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            m_file.LoadHeader("", "", "root");
            static_cast<cDataItemLiteral*>(Add("words"))->Set("9lives", 0);
            m_file.Save(m_dir.File("bad.txt").c_str());
        },
        ::testing::ExitedWithCode(255), "error : invalid literal '9lives'(.|\n)*cannot continue");
}

TEST_F(DataItemTextFile, LoadingABrokenFileEndsTheProgramAndAMissingOneGivesZero)
{
    // A missing file is an ordinary result for the caller to handle. A broken one ends the
    // program, unlike LoadText, which logs the error and gives 0.
    EXPECT_EQ(m_file.Load(m_dir.File("missing.txt").c_str()), 0);
    test::WriteWholeFile(m_dir.File("broken.txt"), "root { nothing }");
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            m_file.Load(m_dir.File("broken.txt").c_str());
        },
        ::testing::ExitedWithCode(255),
        "broken.txt\\(1\\) : error : item 'nothing' not declared(.|\n)*cannot continue");
}

TEST_F(DataItemTextFile, DatesReadBackExactlyInAZoneWithSummerTime)
{
    const test::TimeZone zone(test::SUMMER_TIME_ZONE);
    const long summer = 1153562400;       // 2006-07-22 10:00:00 UTC
    const long autumnRepeat = 1162083600; // 2006-10-29 01:00:00 UTC, inside the hour lived twice
    m_file.LoadHeader("", "", "root");
    auto* dates = static_cast<cDataItemDate*>(Add("dates"));
    dates->Set(summer, 0);
    dates->Set(autumnRepeat, 1);
    // Standard time is one hour ahead of UTC here, so 10:00 UTC gives 11:00 even in July. If
    // summer time were written, two instants in the repeated autumn hour would share one text, and
    // the second date could not be read back exactly.
    EXPECT_STREQ(dates->GetString(0), "2006/07/22 11:00:00"); // standard time, summer time left out
    const std::string text = Saved();
    ASSERT_EQ(Read(text), 1);
    const auto* read = static_cast<const cDataItemDate*>(m_file.GetDataRoot()->Get("dates"));
    EXPECT_EQ(read->Get(0), summer);
    EXPECT_EQ(read->Get(1), autumnRepeat);
    cDataItemDate parsed("d");
    ASSERT_EQ(parsed.SetString("2006/7/22 11:0:0", 0), 1);
    EXPECT_EQ(parsed.Get(0), summer);
    EXPECT_EQ(parsed.SetString("22.07.2006", 0), 0);
}

TEST(DataItemHeader, ANewTreeIsStampedWithAuthorSourceAndGenerator)
{
    test::TempDir dir;
    test::WriteWholeFile(dir.File("hero.model"), "x");
    cDataItemFile file;
    // Has to come before LoadHeader: the stamp is made of declared items, and without them the new
    // tree gets no header children.
    file.DeclareHeader();
    // Only the program is kept from the command line: a quoted path keeps its blank and loses its
    // quotes, and an unquoted one ends at the first blank, as in the second call below.
    file.LoadHeader(dir.File("hero.model").c_str(), "\"/opt/my tools/exporter\" -x file", "lod");
    const cDataItemNode* root = file.GetDataRoot();
    EXPECT_STREQ(root->GetName(), "lod");
    EXPECT_STREQ(root->GetUserName(), "hero");
    ASSERT_EQ(root->GetItemCount(), 3);
    EXPECT_STREQ(root->Get(0)->GetName(), "author");
    // A source row holds a date and then a path, so field 0 is the file's time and field 1 its
    // name.
    EXPECT_STREQ(DataItemText(root->Get("source"), 1, 0), dir.File("hero.model").c_str());
    const auto* source = static_cast<const cDataItemCustom*>(root->Get("source"));
    EXPECT_EQ(static_cast<const cDataItemDate*>(source->GetSubItem(0))->Get(0),
              cDataItemFile::GetFileTime(dir.File("hero.model").c_str()));
    EXPECT_STREQ(DataItemText(root->Get("generator"), 1, 0), "/opt/my tools/exporter");

    // Starts a new tree in the same object, so the root is fetched again and the pointers taken
    // above are no longer used. An empty path leaves out the source item.
    file.LoadHeader("", "/usr/bin/tool --flag", "lod");
    EXPECT_STREQ(DataItemText(file.GetDataRoot()->Get("generator"), 1, 0), "/usr/bin/tool");
    EXPECT_EQ(file.GetDataRoot()->Get("source"), nullptr);
    EXPECT_NE(std::string(cDataItemFile::GetProcessCommandLine()).find("test_model"), std::string::npos);
}

TEST(DataItemHeader, FileNamesValidFilesAndTimes)
{
    EXPECT_STREQ(cDataItemFile::GetFileName("C:\\Data\\hero.model"), "hero");
    EXPECT_STREQ(cDataItemFile::GetFileName("data/anims/walk"), "walk");
    EXPECT_STREQ(cDataItemFile::GetFileName("a.b.c"), "a.b");
    test::TempDir dir;
    EXPECT_EQ(cDataItemFile::GetFileTime(dir.File("missing").c_str()), 0);
    EXPECT_EQ(cDataItemFile::ValidFile(dir.File("missing").c_str()), 0);

    // A chunked model file whose first bytes happen to hold a "{" (0x7B) passes for text.
    FILE* out = std::fopen(dir.File("model.bin").c_str(), "wb");
    cModelFileSave* stream = cModelFileSaveStd::Create(nullptr);
    stream->SetHandle(out);
    stream->WriteHeader(MODEL_DEF_SIGNATURE, MODEL_DEF_VERSION, "{", 0x7B);
    stream->Destroy();
    std::fclose(out);
    EXPECT_EQ(cDataItemFile::ValidFile(dir.File("model.bin").c_str()), 1);
    test::WriteWholeFile(dir.File("plain.txt"), "3 bones");
    EXPECT_EQ(cDataItemFile::ValidFile(dir.File("plain.txt").c_str()), 0);
}

// A format of its own: the word count of a plain text.
class cWordFile : public cDataItemFile
{
public:
    cWordFile() { GetDefPool().AddItemDef("words", cDataItem::INT, cDataItem::UNKNOWN); }
    int LoadWords(const char* path)
    {
        const std::string text = test::ReadWholeFile(path);
        if (text.empty()) return 0;
        LoadHeader("", "", "counted");
        // The value is a fixed 2, which suits the two words written by the test; the conversion
        // needs a loader that leaves a tree behind and gives 1.
        static_cast<cDataItemInt*>(GetDataRoot()->Add(GetDefPool().CreateItem("words")))->Set(2, 0);
        return 1;
    }
};

TEST(DataItemHeader, ConvertingBacksUpAndSavesOverInTheTextFormat)
{
    test::TempDir dir;
    const std::string path = dir.File("plain.txt");
    test::WriteWholeFile(path, "two words");
    cWordFile file;
    // Convert runs the given loader on the path, keeps the old content under the same name with ~
    // added and saves the tree over the original. A second call finds the text format already
    // there and gives 0.
    EXPECT_EQ(file.Convert(path.c_str(), &cWordFile::LoadWords), 1);
    EXPECT_EQ(test::ReadWholeFile(path + "~"), "two words");
    EXPECT_EQ(test::ReadWholeFile(path), "counted\n{\n\twords\t{\t2 }\n}\n");
    EXPECT_EQ(file.Convert(path.c_str(), &cWordFile::LoadWords), 0); // already converted
    EXPECT_EQ(file.Convert(dir.File("missing").c_str(), &cWordFile::LoadWords), 0);
}
} // namespace
