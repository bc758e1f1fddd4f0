// The run-length coded matrix: byte images written by hand read cell by cell in each form, damaged
// images refused whole, and the compressor's output read back for random matrices of each form.
#include "quorblet/rle_matrix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
using tBytes = std::vector<uint8_t>;

void Word(tBytes& out, uint32_t v)
{
    for (int b = 0; b < 4; ++b)
        out.push_back(uint8_t(v >> (8 * b)));
}

// The header words, then the data block.
tBytes Image(uint32_t width, uint32_t height, uint32_t bits, uint32_t bytes, uint32_t lookupSize,
             uint32_t lookupBits, uint32_t flags, const tBytes& data)
{
    tBytes out;
    for (uint32_t w : {0x10000u, width, height, bits, bytes, lookupSize, lookupBits, uint32_t(data.size()),
                       flags, 0u, 0u, 0u})
        Word(out, w);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// 3 × 2, one byte a value: row 0 a run of three 7s, row 1 a literal group 1, 2, 3.
tBytes RowRuns()
{
    return Image(3, 2, 8, 1, 0, 0, 1, {8, 0, 0, 0, 10, 0, 0, 0, 3, 7, 0, 3, 1, 2, 3});
}

// 2 × 3 in columns, two bytes a value: column 0 three 0x1234s; column 1 the group 0xA, 0xB and
// a run of one 0xC.
tBytes ColumnRuns()
{
    return Image(2, 3, 16, 2, 0, 0, 3,
                 {8, 0, 0, 0, 11, 0, 0, 0, 3, 0x34, 0x12, 0, 2, 0xA, 0, 0xB, 0, 1, 0xC, 0});
}

// 3 × 1 through a table of 10 and 500 (nine-bit values): indices 0, 1, 0.
tBytes LookupStream()
{
    return Image(3, 1, 9, 2, 2, 1, 4, {10, 0, 0, 0, 0xF4, 1, 0, 0, 0x02});
}

// 2 × 2 of five-bit values 31, 1, 16, 5, least significant bit first.
tBytes PlainStream()
{
    return Image(2, 2, 5, 1, 0, 0, 0, {0x3F, 0xC0, 0x02});
}

struct tReadCase
{
    const char* name;
    tBytes image;
    std::vector<std::vector<uint32_t>> rows;
};

TEST(RLEMatrix, HandWrittenImagesReadCellByCell)
{
    const tReadCase cases[] = {
        {"row runs", RowRuns(), {{7, 7, 7}, {1, 2, 3}}},
        {"column runs", ColumnRuns(), {{0x1234, 0xA}, {0x1234, 0xB}, {0x1234, 0xC}}},
        {"lookup table", LookupStream(), {{10, 500, 10}}},
        {"plain values", PlainStream(), {{31, 1}, {16, 5}}},
        // Three-byte values are read as a word and masked; the reader's padding keeps the read inside.
        {"three bytes", Image(1, 1, 24, 3, 0, 0, 1, {4, 0, 0, 0, 1, 0x01, 0x02, 0x03}), {{0x030201}}},
        // Value bits below the stored bytes mask what is read.
        {"masked runs", Image(2, 1, 4, 1, 0, 0, 1, {4, 0, 0, 0, 2, 0xFF}), {{0xF, 0xF}}},
    };
    for (const tReadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cRLEMatrixData m;
        ASSERT_EQ(1, m.Load(c.image.data(), c.image.size()));
        ASSERT_EQ(int(c.rows.size()), m.GetHeight());
        ASSERT_EQ(int(c.rows[0].size()), m.GetWidth());
        for (size_t y = 0; y < c.rows.size(); ++y)
            for (size_t x = 0; x < c.rows[y].size(); ++x)
                EXPECT_EQ(c.rows[y][x], m.GetData(int(x), int(y))) << x << ", " << y;
        EXPECT_EQ(0u, m.GetData(-1, 0));
        EXPECT_EQ(0u, m.GetData(0, m.GetHeight()));
    }
}

TEST(RLEMatrix, WorldQueriesTruncateTowardZeroAndAnswerZeroOutside)
{
    cRLEMatrixData m;
    const tBytes image = RowRuns();
    ASSERT_EQ(1, m.Load(image.data(), image.size()));
    m.SetBounds(-3.0f, 10.0f, 3.0f, 14.0f); // cells 2 wide, 2 deep
    EXPECT_EQ(7u, m.Get(-3.0f, 10.0f));
    EXPECT_EQ(2u, m.Get(0.5f, 13.9f));
    EXPECT_EQ(3u, m.Get(2.9f, 12.0f));
    EXPECT_EQ(7u, m.Get(-4.9f, 8.1f)); // less than a cell below: cell 0
    EXPECT_EQ(0u, m.Get(-5.1f, 10.0f));
    EXPECT_EQ(0u, m.Get(3.0f, 10.0f));
    EXPECT_EQ(0u, m.Get(0.0f, 1e30f));
    m.SetBounds(0, 0, 0, 0);
    EXPECT_EQ(0u, m.Get(0.0f, 0.0f));
}

// A header word of an image replaced.
tBytes WithWord(tBytes image, size_t word, uint32_t value)
{
    std::memcpy(image.data() + 4 * word, &value, 4);
    return image;
}

tBytes WithByte(tBytes image, size_t at, uint8_t value)
{
    image[at] = value;
    return image;
}

TEST(RLEMatrix, DamagedImagesAreRefusedWhole)
{
    const size_t data = RLE_MATRIX_HEADER_BYTES;
    const tBytes rows = RowRuns();
    const struct
    {
        const char* name;
        tBytes image;
    } cases[] = {
        {"empty", {}},
        {"header cut short", tBytes(rows.begin(), rows.begin() + 40)},
        {"data cut short", tBytes(rows.begin(), rows.end() - 1)},
        {"version", WithWord(rows, 0, 0x20000)},
        {"zero width", WithWord(rows, 1, 0)},
        {"value bits above 32", WithWord(WithWord(rows, 3, 33), 4, 5)},
        {"value bytes disagree", WithWord(rows, 4, 2)},
        {"unknown flags", WithWord(rows, 8, 5)},
        {"offset past the data", WithByte(rows, data + 4, 200)},
        {"offset table past the data", WithWord(rows, 2, 1000)},
        {"literal group of one", WithByte(rows, data + 11, 1)},
        {"run longer than the row", WithByte(rows, data + 8, 4)},
        {"runs short of the row", WithByte(rows, data + 8, 2)},
        {"group past the data", WithByte(rows, data + 11, 9)},
        {"lookup index past the table", WithWord(LookupStream(), 5, 1)},
        {"lookup flag without a table", WithWord(LookupStream(), 5, 0)},
        {"lookup index bits above 32", WithWord(LookupStream(), 6, 40)},
        {"bit stream cut short", WithWord(WithWord(PlainStream(), 1, 200), 2, 0x7FFFFFFF)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cRLEMatrixData m;
        const tBytes good = RowRuns();
        ASSERT_EQ(1, m.Load(good.data(), good.size()));
        EXPECT_EQ(0, m.Load(c.image.data(), c.image.size()));
        EXPECT_EQ(0, m.GetWidth());
        EXPECT_EQ(0, m.GetHeight());
        EXPECT_EQ(0u, m.GetData(0, 0));
    }
}

// Random values with runs of random length, so that every form has something to gain.
std::vector<uint32_t> RandomMatrix(std::mt19937& rng, int width, int height, uint32_t maxValue, int maxRun)
{
    std::vector<uint32_t> values(size_t(width) * height);
    for (size_t i = 0; i < values.size();)
    {
        const uint32_t v = std::uniform_int_distribution<uint32_t>(0, maxValue)(rng);
        const int run = std::uniform_int_distribution<int>(1, maxRun)(rng);
        for (int r = 0; r < run && i < values.size(); ++r)
            values[i++] = v;
    }
    return values;
}

// A width × height matrix turned into height × width.
std::vector<uint32_t> Transposed(const std::vector<uint32_t>& values, int width, int height)
{
    std::vector<uint32_t> out(values.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[size_t(x) * height + y] = values[size_t(y) * width + x];
    return out;
}

// The form each case expects is checked on the square matrix, where it clearly wins.
TEST(RLEMatrix, CompressedMatricesReadBackInEveryForm)
{
    std::mt19937 rng(77);
    const struct
    {
        const char* name;
        int allowed;
        uint32_t bits, maxValue;
        int maxRun;
        bool transpose; // equal columns rather than equal rows
        uint32_t flags;
    } cases[] = {
        {"plain values", 0, 12, 4095, 3, false, 0},
        {"lookup table", RLE_ALLOW_LOOKUP_TABLE, 20, 5, 1, false, RLE_FLAG_LOOKUP_TABLE},
        {"row runs", RLE_ALLOW_ALL, 8, 255, 400, false, RLE_FLAG_RUNS},
        {"column runs", RLE_ALLOW_ALL, 8, 255, 400, true, RLE_FLAG_RUNS | RLE_FLAG_COLUMNS},
        {"three-byte runs", RLE_ALLOW_ROW_RUNS, 23, 0x7FFFFF, 300, false, RLE_FLAG_RUNS},
        {"full words", RLE_ALLOW_ROW_RUNS, 32, 0xFFFFFFFF, 600, false, RLE_FLAG_RUNS},
    };
    for (const auto& c : cases)
        for (const auto& [width, height] :
             {std::pair{40, 40}, std::pair{300, 3}, std::pair{3, 300}, std::pair{1, 1}})
        {
            SCOPED_TRACE(testing::Message() << c.name << " " << width << " x " << height);
            std::vector<uint32_t> values = RandomMatrix(rng, width, height, c.maxValue, c.maxRun);
            if (c.transpose)
                values = Transposed(RandomMatrix(rng, height, width, c.maxValue, c.maxRun), height, width);
            cRLEMatrixCompresor writer;
            ASSERT_EQ(1, writer.Compress(values.data(), width, height, 4, int(c.bits), c.allowed));
            if (width == height && width > 1) EXPECT_EQ(c.flags, writer.GetHeader().flags);
            tBytes bytes;
            writer.Save(bytes, 0);
            cRLEMatrixData m;
            ASSERT_EQ(1, m.Load(bytes.data(), bytes.size()));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(values[size_t(y) * width + x], m.GetData(x, y)) << x << ", " << y;
        }
}

// Reads resume along a line from the last read's run: reads backwards, across lines and in random
// order agree with the values, and a reader loaded afresh forgets where it was.
TEST(RLEMatrix, ReadsInAnyOrderAgreeAndAReloadForgetsTheLastRun)
{
    std::mt19937 rng(78);
    const int width = 300, height = 20;
    for (const int allowed : {int(RLE_ALLOW_ROW_RUNS), int(RLE_ALLOW_COLUMN_RUNS)})
    {
        SCOPED_TRACE(allowed);
        const std::vector<uint32_t> values =
            allowed == RLE_ALLOW_ROW_RUNS
                ? RandomMatrix(rng, width, height, 255, 6)
                : Transposed(RandomMatrix(rng, height, width, 255, 6), height, width);
        cRLEMatrixCompresor writer;
        ASSERT_EQ(1, writer.Compress(values.data(), width, height, 4, 8, allowed));
        ASSERT_NE(0u, writer.GetHeader().flags & RLE_FLAG_RUNS);
        tBytes bytes;
        writer.Save(bytes, 0);
        cRLEMatrixData m;
        ASSERT_EQ(1, m.Load(bytes.data(), bytes.size()));
        for (int y = height - 1; y >= 0; --y)
            for (int x = width - 1; x >= 0; --x)
                ASSERT_EQ(values[size_t(y) * width + x], m.GetData(x, y)) << x << ", " << y;
        std::uniform_int_distribution<int> cx(0, width - 1), cy(0, height - 1);
        for (int i = 0; i < 5000; ++i)
        {
            const int x = cx(rng), y = cy(rng);
            ASSERT_EQ(values[size_t(y) * width + x], m.GetData(x, y)) << x << ", " << y;
        }
        // The last read sits far into this data on line 1; the small image has a line 1 too.
        EXPECT_EQ(values[width + 1], m.GetData(1, 1));
        const tBytes small = allowed == RLE_ALLOW_ROW_RUNS ? RowRuns() : ColumnRuns();
        ASSERT_EQ(1, m.Load(small.data(), small.size()));
        EXPECT_EQ(allowed == RLE_ALLOW_ROW_RUNS ? 3u : 0xCu,
                  allowed == RLE_ALLOW_ROW_RUNS ? m.GetData(2, 1) : m.GetData(1, 2));
    }
}

// A pattern and 300 zeros after it, so that runs beat the plain stream.
std::vector<uint32_t> WithTail(std::vector<uint32_t> row)
{
    row.resize(row.size() + 300, 0);
    return row;
}

TEST(RLEMatrix, RunsSplitAtTheCountLimitAndGroupsEndAtARepeat)
{
    const struct
    {
        const char* name;
        std::vector<uint32_t> row;
        tBytes runs;
    } cases[] = {
        {"A A A B", WithTail({5, 5, 5, 6}), {3, 5, 0, 2, 6, 0, 255, 0, 44, 0}},
        {"A B C C", WithTail({5, 6, 7, 7}), {0, 3, 5, 6, 7, 0, 2, 7, 0, 255, 0, 44, 0}},
        {"A B B B", WithTail({5, 6, 6, 6}), {0, 2, 5, 6, 2, 6, 255, 0, 45, 0}},
        {"256 equal", std::vector<uint32_t>(256, 9), {255, 9, 1, 9}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cRLEMatrixCompresor writer;
        ASSERT_EQ(1, writer.Compress(c.row.data(), int(c.row.size()), 1, 1, 8, RLE_ALLOW_ROW_RUNS));
        ASSERT_EQ(uint32_t(RLE_FLAG_RUNS), writer.GetHeader().flags);
        tBytes bytes;
        writer.Save(bytes, 0);
        tBytes expected = {4, 0, 0, 0};
        expected.insert(expected.end(), c.runs.begin(), c.runs.end());
        EXPECT_EQ(expected, tBytes(bytes.begin() + RLE_MATRIX_HEADER_BYTES, bytes.end()));
    }
}

TEST(RLEMatrix, OneValueTakesOneIndexBitAndSwapReversesOnlyTheWords)
{
    const std::vector<uint32_t> values(64, 0xABCDE);
    cRLEMatrixCompresor writer;
    ASSERT_EQ(1, writer.Compress(values.data(), 8, 8, 4, 20, RLE_ALLOW_LOOKUP_TABLE));
    EXPECT_EQ(1u, writer.GetHeader().lookupBits);
    EXPECT_EQ(1u, writer.GetHeader().lookupSize);
    tBytes plain, swapped;
    writer.Save(plain, 0);
    writer.Save(swapped, 1);
    ASSERT_EQ(plain.size(), swapped.size());
    const size_t words = RLE_MATRIX_HEADER_BYTES + 4; // the header and the one table entry
    for (size_t i = 0; i < words; i += 4)
        for (size_t b = 0; b < 4; ++b)
            EXPECT_EQ(plain[i + b], swapped[i + 3 - b]);
    EXPECT_TRUE(std::equal(plain.begin() + words, plain.end(), swapped.begin() + words));
    cRLEMatrixData m;
    EXPECT_EQ(0, m.Load(swapped.data(), swapped.size())); // the reader reads only unswapped files
    ASSERT_EQ(1, m.Load(plain.data(), plain.size()));
    EXPECT_EQ(0xABCDEu, m.GetData(7, 7));
}

TEST(RLEMatrix, NothingIsSavedBeforeACompressOrAfterARefusedOne)
{
    cRLEMatrixCompresor writer;
    tBytes out;
    writer.Save(out, 0);
    writer.Save(static_cast<std::FILE*>(nullptr), 0);
    EXPECT_TRUE(out.empty());
    const uint32_t value = 1;
    EXPECT_EQ(1, writer.Compress(&value, 1, 1, 4, 8, 0));
    EXPECT_EQ(0, writer.Compress(&value, 1, 1, 4, 33, 0));
    EXPECT_EQ(0, writer.Compress(&value, 0, 1, 4, 8, 0));
    writer.Save(out, 0);
    EXPECT_TRUE(out.empty());
}
} // namespace
