/*
 * Compares the statistics tables of the three allocators with the exact text they log. Each
 * allocator is in its table from construction, so the static DumpStats finds it without being
 * passed it. Cells or pieces are held during the dump where a row should show live figures, and
 * capture starts just before it so that nothing else precedes the table.
 */
#include "quorblet/mem_frame_allocator.h"
#include "quorblet/mem_free_list_allocator.h"
#include "quorblet/mem_temp_allocator.h"
#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using testing::HasSubstr;

namespace
{
const std::string kBorder = "[UNKNOWN ] +" + std::string(107, '=') + "+\n";
const std::string kRule = "[UNKNOWN ] +" + std::string(107, '-') + "+\n";

// A number in one of the table's left-aligned columns of eight characters.
std::string Column(std::size_t value)
{
    // Longer numbers get no padding; the size test keeps the unsigned subtraction from wrapping.
    std::string text = std::to_string(value);
    return text + std::string(text.size() < 8 ? 8 - text.size() : 0, ' ');
}

TEST(AllocatorStatistics, FreeListTableListsEmptyPoolsFirstAndCutsLongNames)
{
    cMemFreeListAllocator full("stats-full", 24, 4, 8);
    // Built second and yet expected first in the table, which shows that the order follows use.
    // Its alignment of 4 is printed as 8, the pool's minimum.
    cMemFreeListAllocator empty("stats-empty-with-a-name-longer-than-the-column-is-wide", 16, 4, 4);
    void* cells[] = {full.Alloc(24), full.Alloc(24), full.Alloc(24)};

    test::LogCapture log;
    cMemFreeListAllocator::DumpStats();
    const std::string text = log.Text();
    // Searching backwards from position 0 can match only there, so this tests that the text starts
    // with the border.
    EXPECT_EQ(text.rfind(kBorder, 0), 0u);
    EXPECT_THAT(
        text,
        HasSubstr("[UNKNOWN ] | [size:al] FREE LIST(s)                           blocks   heap     used     "
                  "memory   unused   allocations |\n" +
                  kRule));
    // Real memory: the blocks (cells and a 48-byte header each) and the pool object itself.
    const std::string emptyRow =
        "| [  16: 8] stats-empty-with-a-name-longer-than-th 0        0        0        " +
        Column(sizeof(cMemFreeListAllocator)) + " 0            0/0     |\n";
    // Three of four 24-byte cells are live: 96 heap, 72 used, 24 unused.
    const std::string fullRow =
        "| [  24: 8] stats-full                             1        96       72       " +
        Column(4 * 24 + 48 + sizeof(cMemFreeListAllocator)) + " 24           3/4     |\n";
    // Both rows must exist before their positions are compared, since a missing full row would
    // give npos and pass the order check.
    ASSERT_THAT(text, HasSubstr(emptyRow));
    ASSERT_THAT(text, HasSubstr(fullRow));
    EXPECT_LT(text.find(emptyRow), text.find(fullRow));
    // The count is read from the live list because pools outside this test may be registered too.
    const std::string totals = kRule + "[UNKNOWN ] |           " +
                               std::to_string(cMemFreeListAllocator::m_FreeListAllocatorList.Count());
    EXPECT_THAT(text, HasSubstr(totals));
    EXPECT_EQ(text.substr(text.size() - kBorder.size()), kBorder);

    for (void* cell : cells)
        full.Free(cell);
}

TEST(AllocatorStatistics, FrameAndTempTablesShowEachAllocator)
{
    cMemFrameAllocator frame("stats-frame", 4096, 1);
    void* piece = frame.Alloc(100);
    static char buffer[512];
    cMemTempAllocator temp("stats-temp", buffer, sizeof buffer);
    temp.Free(temp.Alloc(300));

    test::LogCapture log;
    cMemFrameAllocator::DumpStats();
    cMemTempAllocator::DumpStats();
    const std::string text = log.Text();
    EXPECT_THAT(text,
                HasSubstr("| FRAME ALLOCATOR(s)                     blocks   heap     used     memory   "
                          "allocations                    |\n"));
    // The 4112 bytes are the 4096-byte block and its 16-byte header. The fixed spaces after the
    // sum suit a four-digit number.
    EXPECT_THAT(text, HasSubstr("| stats-frame                            1        4096     100      " +
                                std::to_string(4112 + sizeof(cMemFrameAllocator)) +
                                "     1                              |\n"));
    EXPECT_THAT(text, HasSubstr("| TEMP ALLOCATOR(s)                      heap size  max used"));
    // The piece is already freed, but the 300 is a high-water mark and stays.
    EXPECT_THAT(text, HasSubstr("| stats-temp                             512        300" +
                                std::string(53, ' ') + "|\n"));
    frame.Free(piece);
}
} // namespace
