#include "quorblet/data_buffer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
TEST(DataBuffer, GrowsInWholeStepsAndReadsBackWhatWasWritten)
{
    DataBuffer buffer(16);
    const std::string text = "twenty bytes of data";
    ASSERT_EQ(buffer.Write(text.data(), static_cast<int>(text.size())), 1);
    EXPECT_EQ(buffer.GetCapacity(), 32);
    EXPECT_EQ(buffer.GetLength(), 20);
    buffer.Rewind();
    int got = 0;
    const uint8_t* bytes = buffer.Read(100, &got);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(got)), text);
    buffer.Read(1, &got);
    EXPECT_EQ(got, 0); // at the end of the data
}

TEST(DataBuffer, ShortReadGivesTheRestThenTheDefault)
{
    DataBuffer buffer(0);
    const uint8_t three[3] = {1, 2, 3};
    buffer.Write(three, 3);
    buffer.Rewind();
    int got = 0;
    ASSERT_NE(buffer.Read(4, &got), nullptr);
    EXPECT_EQ(got, 3);
    buffer.Rewind();
    EXPECT_EQ(buffer.ReadDword(-7), -7);
    buffer.Rewind();
    EXPECT_EQ(buffer.ReadWord(-1), 0x0201);
    EXPECT_EQ(buffer.ReadByte(-1), 3);
    EXPECT_EQ(buffer.ReadByte(-1), -1);
    EXPECT_EQ(buffer.Read(0, &got), nullptr);
}

TEST(DataBuffer, SeekFromEachOriginAndRefusesAnUnknownOne)
{
    DataBuffer buffer;
    buffer.Write("0123456789", 10);
    EXPECT_EQ(buffer.Seek(2, 0), 2);
    EXPECT_EQ(buffer.Seek(3, 1), 5);
    EXPECT_EQ(buffer.Seek(-1, 2), 9);
    EXPECT_EQ(buffer.Seek(0, 3), -1);
    EXPECT_EQ(buffer.GetPosition(), 9);
    // Far beyond the data: nothing to read, and a write there fills the gap with zeros.
    EXPECT_EQ(buffer.Seek(4, 2), 14);
    int got = 0;
    EXPECT_EQ(buffer.Read(1, &got), nullptr);
    buffer.Write("x", 1);
    EXPECT_EQ(buffer.GetLength(), 15);
    EXPECT_EQ(buffer.GetData()[12], 0);
}

// The limit is the bound, not the data written so far: writes up to it pass, one past it is
// refused and logged.
TEST(DataBuffer, SizeLimitRefusesOnlyAWritePastTheLimitAndLogsIt)
{
    test::LogCapture log;
    DataBuffer buffer(8);
    buffer.Write("abcd", 4);
    buffer.SetSizeLimit(100);
    EXPECT_EQ(buffer.Write("12345", 5), 1); // grows the data below the limit
    EXPECT_EQ(buffer.GetLength(), 9);
    buffer.Seek(0, 2);
    EXPECT_EQ(buffer.Write(std::string(91, 'x').data(), 91), 1); // ends exactly at the limit
    EXPECT_EQ(buffer.Write("y", 1), 0);
    EXPECT_NE(
        log.Text().find("DataBuffer::Write: Buffer overrun while trying to write 1 bytes: Current size is "
                        "104, curent possition is 100, maximum size is 100\n"),
        std::string::npos);
    EXPECT_EQ(buffer.GetLength(), 100);
    EXPECT_EQ(std::memcmp(buffer.GetData(), "abcd12345", 9), 0);
}

TEST(DataBuffer, ClearKeepsTheMemoryAttachUsesTheCallersWithoutGrowingIt)
{
    DataBuffer buffer(64);
    buffer.Write("abc", 3);
    buffer.Clear();
    EXPECT_EQ(buffer.GetLength(), 0);
    EXPECT_EQ(buffer.GetCapacity(), 64);

    uint8_t memory[4] = {9, 8, 7, 6};
    buffer.Attach(memory, 4);
    EXPECT_EQ(buffer.GetLength(), 4);
    EXPECT_EQ(buffer.ReadDword(0), 0x06070809);
    buffer.Rewind();
    EXPECT_EQ(buffer.Write("12345", 5), 0); // the caller's memory cannot grow
    EXPECT_EQ(buffer.Write("12", 2), 1);
    EXPECT_EQ(memory[0], '1');
    buffer.Free();
    EXPECT_EQ(buffer.GetData(), nullptr);
}
} // namespace
