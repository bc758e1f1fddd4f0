/*
 * Builds small projects in memory, turns them into bytes with XscWrite and checks both the bytes
 * and what XscRead makes of them. ChunkLayout walks the written headers independently of the
 * reader, so tests can find a chunk by position and kind. The same sample project serves the
 * layout, round-trip, damage and truncation tests, which therefore depend on its exact counts and
 * chunk order. Valid streams must come back byte for byte; damaged or cut ones must be refused, in
 * several tests with the output checked to be empty.
 */
#include "quorblet/xsc_stream.h"
#include "script/xsc_project_builder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Reads the lowest byte first, so 25, 0, 0, 0 is 25. There is no range check: the caller makes
// sure that four bytes follow pos.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t pos)
{
    return static_cast<uint32_t>(bytes[pos]) | static_cast<uint32_t>(bytes[pos + 1]) << 8 |
           static_cast<uint32_t>(bytes[pos + 2]) << 16 | static_cast<uint32_t>(bytes[pos + 3]) << 24;
}

// Overwrites four existing bytes, lowest first; the vector does not grow, so the place must
// already be there.
void PutU32(std::vector<uint8_t>& bytes, size_t pos, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[pos + i] = static_cast<uint8_t>(value >> (8 * i));
}

struct ChunkAt
{
    size_t pos;
    int kind;
    // As stored in the header: it counts the eight header bytes but not the padding before the
    // next chunk.
    uint32_t size;
};

// Walks the headers as the compiler laid them out.
std::vector<ChunkAt> ChunkLayout(const std::vector<uint8_t>& bytes)
{
    std::vector<ChunkAt> chunks;
    size_t pos = 0;
    // A header takes eight bytes, so fewer left over end the walk. The sizes are taken on trust,
    // which is why only freshly written streams are walked.
    while (pos + 8 <= bytes.size())
    {
        chunks.push_back({pos, bytes[pos + 2], U32At(bytes, pos + 4)});
        // Rounds the end up to a multiple of four: a chunk of 25 bytes at 0 puts the next one at
        // 28.
        pos = (pos + chunks.back().size + 3) & ~size_t{3};
    }
    return chunks;
}

tXscClass TwoStateClass()
{
    tXscClass scrClass;
    scrClass.name = "cDoor";
    scrClass.baseName = "cThing";
    scrClass.varSize = 12;
    scrClass.baseKind = 2;
    scrClass.flags = 1;
    scrClass.variables = {{0x7FFFFFEA, 4, 1, "open"}, {3, 8, 0, "owner"}};
    scrClass.functions = {test::XscFunction("Open", 0x10, 8, {0x7FFFFFE9}),
                          test::XscFunction("Close", 0x14, 4)};
    scrClass.functions[1].latent = 1;
    tXscState locked;
    locked.type = 0x7FFFFF71;
    locked.name = "Locked";
    locked.offsetWord = 0x20;
    // An inherited function is a record with only its flag set, without name or code position,
    // next to an ordinary one in the same state.
    tXscFunction inherited;
    inherited.inherit = 1;
    locked.functions = {inherited, test::XscFunction("Knock", 0x24, 0)};
    locked.fncEntries = {{0, 1, 0}, {-1, 2, -3}};
    // Copies type, offset, functions and entries, so the two states differ only in name and base.
    // Tests find "Locked" at index 0 and "Opening" at 1.
    tXscState opening = locked;
    opening.name = "Opening";
    opening.hasBase = true;
    opening.baseName = "Locked";
    scrClass.states = {locked, opening};
    scrClass.fncEntries = {{0, 2, 0}, {3, 2, 0}, {-1, 1, -7}};
    scrClass.coreEntries = {{-1, 0, -1}, {-6, 0, 0}};
    return scrClass;
}

tXscExp SmallExp()
{
    tXscExp exp;
    exp.functionCount = 1;
    exp.variableCount = 1;
    // Three entries against one function and one variable. Raising either count to 3 makes the two
    // add up to 4, more than the entries there are.
    exp.entries = {{2, 1, 1, 0, 1, "cBaseClass"}, {0, 0, 4, 7, 0, "g_time"}, {0, 0, 3, 0, 0, "Print"}};
    return exp;
}

// Two files: the second uses the first's class and global function through links, and declares
// a global instance with a string and an engine value.
tXscProject TwoFileProject()
{
    test::XscFile first;
    first.name = "scripts\\door.scr";
    first.functions = {test::XscFunction("Helper", 2, 4)};
    first.classes = {TwoStateClass()};
    first.strings = {"hello", "", "door"};
    first.constants = {1, 0x3F800000};
    first.code = {{0, 0, 50, 0}, {0, 0, 74, 0}, {0, 0, 50, 0}, {0, 0, 73, 0}, {2, 0, 69, 0}, {0, 0, 64, 0}};
    test::XscFile second;
    second.name = "scripts\\main.scr";
    second.dependencies = {"door.scr", "x.scr"};
    second.strings = {"cDoor", "front", "Ajar"};
    second.links = {{-16384, 1, "cDoor"}, {-1, 1, "Helper"}};
    // The first fields repeat the numbers of the two links above, cast to unsigned: -1 is stored
    // as 0xFFFFFFFF. Changing a link means changing its instruction too.
    second.code = {{static_cast<uint32_t>(-16384), 0, 6, 0}, {static_cast<uint32_t>(-1), 0, 34, 0}};
    // The fourth field claims two values, exactly those on the next line.
    second.instances = {{0, 1, -1, 2, 1}};
    second.values = {{4, 2, 2}, {16, 0x10, 0x12345678}};
    return test::XscProjectOf({first, second}, SmallExp());
}

// The project with a class information chunk at the end of its first section.
tXscProject ProjectWithClassInfo()
{
    tXscProject project = TwoFileProject();
    // Kept out of TwoFileProject because the layout test lists that project's chunks one by one.
    // It lands in the first section, before the second INFO.
    tXscChunk classInfo = test::XscChunk(XSC_CLSINF);
    classInfo.texts = {"cDoor", "cThing"};
    project.sections[0].chunks.push_back(classInfo);
    return project;
}

TEST(XscStream, ChunksFollowTheCompilersOrderAlignedToFourBytes)
{
    const std::vector<uint8_t> bytes = XscWrite(TwoFileProject());
    const std::vector<ChunkAt> chunks = ChunkLayout(bytes);
    std::vector<int> kinds;
    for (const ChunkAt& chunk : chunks)
    {
        kinds.push_back(chunk.kind);
        EXPECT_EQ(bytes[chunk.pos], 'F');
        EXPECT_EQ(bytes[chunk.pos + 1], 'S');
        EXPECT_EQ(bytes[chunk.pos + 3], 1);
        if (chunk.kind != XSC_INFO)
        {
            EXPECT_EQ(chunk.pos % 4, 0u) << "kind " << chunk.kind;
        }
    }
    EXPECT_EQ(kinds,
              (std::vector<int>{1, 11, 12, 9, 2, 5, 3, 4, 6, 10, 14, 7, 1, 9, 5, 3, 4, 6, 10, 14, 7, 13}));
    // INFO: 18 + version text + name; the second section's INFO follows a COD, already aligned.
    EXPECT_EQ(chunks[0].size, 18u + std::strlen("scripts\\door.scr"));
    EXPECT_EQ(chunks[5].size, 8u);                           // ID
    // 8 for the header, 8 for two counts, 20 for one instance and 12 for each of two values: 60
    // bytes.
    EXPECT_EQ(chunks.back().size, 8u + 8u + 20u + 2u * 12u); // GLOBALS
    EXPECT_EQ(chunks.back().pos + chunks.back().size, bytes.size());
}

TEST(XscStream, ReadingAndWritingAgainGivesTheSameBytes)
{
    tXscProject project = ProjectWithClassInfo();
    project.sections[0].chunks[0].versionText = "compiler 8.1";
    const std::vector<uint8_t> bytes = XscWrite(project);
    tXscProject read;
    ASSERT_TRUE(XscRead(bytes.data(), bytes.size(), read));
    ASSERT_EQ(read.sections.size(), 2u);
    EXPECT_EQ(read.sections[0].chunks[0].versionText, "compiler 8.1");
    // Chunk 7 is CLS, after INFO, FILEINFO, DEBUGINFO, DEP, EXP, ID and GLFNC.
    const tXscClass& door = read.sections[0].chunks[7].classes.at(0);
    EXPECT_EQ(door.states.at(1).baseName, "Locked");
    EXPECT_FALSE(door.states.at(0).hasBase);
    EXPECT_EQ(door.states.at(0).functions.at(0).inherit, 1);
    EXPECT_EQ(door.functions.at(1).latent, 1);
    EXPECT_EQ(read.sections[1].chunks.back().values.at(1).value, 0x12345678u);
    // Comparing the bytes also covers the written fields that no line above checks.
    EXPECT_EQ(XscWrite(read), bytes);
}

TEST(XscStream, InfoChunkBytesAreExact)
{
    tXscChunk info = test::XscChunk(XSC_INFO);
    info.versionText = "v";
    info.fileName = "a.scr";
    std::vector<uint8_t> bytes;
    XscWriteChunk(bytes, info);
    // The size is 8 + 2 + 4 + 2 + 4 + 5 = 25. The version text's length, 2, counts its closing
    // zero; the file name's length, 5, has none to count.
    const std::vector<uint8_t> expected = {'F', 'S', 1, 1, 25, 0, 0, 0,   2,   8,   2,   0,  0,
                                           0,   'v', 0, 5, 0,  0, 0, 'a', '.', 's', 'c', 'r'};
    EXPECT_EQ(bytes, expected);
    // Padding is added before a chunk, not after it: 25 grows to 28, and the bare header of 8
    // makes 36.
    XscWriteChunk(bytes, test::XscChunk(XSC_ID)); // padded to 28 first
    EXPECT_EQ(bytes.size(), 36u);
    EXPECT_EQ(bytes[25], 0);
    EXPECT_EQ(bytes[28 + 2], XSC_ID);
}

TEST(XscStream, StreamEndsWhereAHeaderWouldBegin)
{
    const std::vector<uint8_t> bytes = XscWrite(TwoFileProject());
    const std::vector<ChunkAt> chunks = ChunkLayout(bytes);
    tXscProject read;
    // After a whole chunk the stream may end; a partial header behind it, or no chunk at all, is a
    // stream cut short.
    const size_t cut = chunks[12].pos;
    EXPECT_TRUE(XscRead(bytes.data(), cut, read));
    EXPECT_EQ(read.sections.size(), 1u);
    for (size_t partial = 1; partial < 8; ++partial)
        EXPECT_FALSE(XscRead(bytes.data(), cut + partial, read)) << partial;
    EXPECT_FALSE(XscRead(bytes.data(), 0, read));
    EXPECT_FALSE(XscRead(bytes.data(), 7, read));
    // The successful read above had left one section in here, so a refused read must also clear
    // old contents.
    EXPECT_TRUE(read.sections.empty());
}

// One damage to a valid stream, applied at the chunk of a kind (first of that kind).
struct Damage
{
    const char* what;
    int kind;
    // The second argument is the byte position of the chunk's header, not its index. A plain
    // function pointer is enough because the lambdas capture nothing.
    void (*apply)(std::vector<uint8_t>& bytes, size_t chunk);
};

void SetWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    PutU32(bytes, at, value);
}

// Offsets count from the header: the kind is at c + 2, the size at c + 4, and the body starts at c
// + 8. Some values lie just past what the project holds, such as code count 7 against six
// instructions, or size 12 for an ID of 8 bytes. In the version text row b[c + 10] is the length 3
// of "v8" with its zero, so the index comes to c + 16, that zero.
const Damage kDamages[] = {
    {"unknown kind", XSC_STR, [](std::vector<uint8_t>& b, size_t c) { b[c + 2] = 15; }},
    {"kind zero", XSC_ID, [](std::vector<uint8_t>& b, size_t c) { b[c + 2] = 0; }},
    {"size below the header", XSC_ID, [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 4, 7); }},
    {"size beyond the stream", XSC_COD,
     [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 4, 0x7FFFFFF0); }},
    {"chunk size larger than content", XSC_ID,
     [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 4, 12); }},
    {"string count huge", XSC_STR, [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 8, 0x40000000); }},
    {"string count negative", XSC_STR,
     [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 8, 0xFFFFFFFF); }},
    {"string length past chunk", XSC_STR, [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 12, 900); }},
    {"string over 2047", XSC_STR, [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 12, 5000); }},
    {"code count past chunk", XSC_COD, [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 8, 7); }},
    {"class name over 259", XSC_CLS, [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 12, 300); }},
    {"class state count huge", XSC_CLS,
     [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 12 + 32, 1000); }},
    {"function name empty", XSC_GLFNC, [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 16 + 8, 0); }},
    {"inheritance index in a global", XSC_GLFNC,
     [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 12, 0); }},
    {"bad inheritance index", XSC_GLFNC,
     [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 12, 0xFFFFFFF0); }},
    {"parameter count huge", XSC_GLFNC,
     [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 16 + 4, 1u << 30); }},
    {"export counts exceed total", XSC_EXP, [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 12, 3); }},
    {"link name past chunk", XSC_LNK, [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 20, 200); }},
    {"instances claim more values", XSC_GLOBALS,
     [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 16 + 12, 3); }},
    {"value count beyond chunk", XSC_GLOBALS,
     [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 12, 9); }},
    {"debug count huge", XSC_DEBUGINFO,
     [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 8, 0x10000000); }},
    {"file info path over 1023", XSC_FILEINFO,
     [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 12, 1024); }},
    {"class info count huge", XSC_CLSINF,
     [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 8, 0x40000000); }},
    {"class info name over 259", XSC_CLSINF,
     [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 12, 300); }},
    {"class info name past chunk", XSC_CLSINF,
     [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 12, 200); }},
    {"class info shorter than its size", XSC_CLSINF,
     [](std::vector<uint8_t>& b, size_t c) { SetWord(b, c + 16, 2); }},
    {"version text without zero", XSC_INFO,
     [](std::vector<uint8_t>& b, size_t c) { b[c + 8 + 6 + b[c + 8 + 2] - 1] = 'x'; }},
    {"chunk before any INFO", XSC_INFO, [](std::vector<uint8_t>& b, size_t c) { b[c + 2] = XSC_ID; }},
};

TEST(XscStream, DamagedStreamsAreRejectedWhole)
{
    tXscProject project = ProjectWithClassInfo();
    // Gives the row that overwrites the closing zero a known text to work on.
    project.sections[0].chunks[0].versionText = "v8";
    const std::vector<uint8_t> good = XscWrite(project);
    for (const Damage& damage : kDamages)
    {
        SCOPED_TRACE(damage.what);
        std::vector<uint8_t> bytes = good;
        // The end of the stream stands for not found; the assertion below then reports a row whose
        // kind the project lacks.
        size_t at = bytes.size();
        for (const ChunkAt& chunk : ChunkLayout(good))
        {
            if (chunk.kind == damage.kind)
            {
                at = chunk.pos;
                break;
            }
        }
        ASSERT_LT(at, bytes.size());
        damage.apply(bytes, at);
        tXscProject read;
        // Starts with a section in place, so the empty result shows that the failed read cleared
        // it.
        read.sections.resize(1);
        EXPECT_FALSE(XscRead(bytes.data(), bytes.size(), read));
        EXPECT_TRUE(read.sections.empty());
    }
}

TEST(XscStream, EveryCutInsideAChunkIsRejected)
{
    const std::vector<uint8_t> bytes = XscWrite(ProjectWithClassInfo());
    const std::vector<ChunkAt> chunks = ChunkLayout(bytes);
    for (const ChunkAt& chunk : chunks)
    {
        // Starts behind the header, so the size is readable but the body falls short. A chunk of 8
        // bytes, such as ID, has no such cut and is skipped.
        for (size_t cut = chunk.pos + 8; cut < chunk.pos + chunk.size; ++cut)
        {
            tXscProject read;
            EXPECT_FALSE(XscRead(bytes.data(), cut, read)) << "cut at " << cut;
        }
    }
}
} // namespace
