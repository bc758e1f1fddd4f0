/*
 * Exercises cMemTempAllocator, which bumps through a caller's buffer and turns to the heap for
 * pieces that do not fit. Freeing a piece does not reopen its space; the buffer rewinds when the
 * last outstanding piece is freed, or at Reset.
 */
#include "quorblet/debug_system.h"
#include "quorblet/mem_temp_allocator.h"
#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using testing::HasSubstr;

namespace
{
bool InBuffer(const void* piece, const char* buffer, std::size_t size)
{
    // Integers are compared because ordering pointers into unrelated objects has no dependable
    // result.
    const auto address = reinterpret_cast<std::uintptr_t>(piece);
    const auto start = reinterpret_cast<std::uintptr_t>(buffer);
    return address >= start && address < start + size;
}

TEST(TempAllocator, OverflowComesFromTheHeapAndTheLastFreeRewindsTheBuffer)
{
    alignas(16) static char buffer[256];
    cMemTempAllocator temp("TempModelFilePool", buffer, sizeof buffer);
    // The flag and the free counter are global, so the flag is put back below and the counter is
    // compared by difference.
    cDebugSystem::m_bInited = 1;
    const int heapFrees = cDebugSystem::m_nFreeCount;

    void* first = temp.Alloc(100);
    void* overflow = temp.Alloc(300);
    void* second = temp.Alloc(100);
    EXPECT_EQ(first, buffer);
    EXPECT_FALSE(InBuffer(overflow, buffer, sizeof buffer));
    EXPECT_TRUE(InBuffer(second, buffer, sizeof buffer));
    // The total is 100 + 300 + 100: heap pieces count, padding does not.
    EXPECT_EQ(temp.GetMaxUsed(), 500u);

    temp.Free(overflow);
    EXPECT_EQ(cDebugSystem::m_nFreeCount, heapFrees + 1);
    temp.Free(second);
    EXPECT_FALSE(temp.IsEmpty());
    void* third = temp.Alloc(8);
    // second takes 100 bytes, rounded up to 104 for the next pointer boundary.
    EXPECT_EQ(third, static_cast<char*>(second) + 104); // still bumping
    temp.Free(first);
    temp.Free(third);
    EXPECT_TRUE(temp.IsEmpty());
    cDebugSystem::m_bInited = 0;

    void* again = temp.Alloc(16);
    EXPECT_EQ(again, buffer);
    // Frees did not lower the running total before the rewind, so the 8 bytes of third raised the
    // peak from 500 to 508.
    EXPECT_EQ(temp.GetMaxUsed(), 508u);
    // again is still outstanding, so here Reset alone has to rewind the buffer.
    temp.Reset();
    EXPECT_EQ(temp.Alloc(16), buffer);
}

TEST(TempAllocator, PiecesStartOnPointerBoundariesOrTheAlignmentAskedFor)
{
    alignas(64) static char buffer[128];
    cMemTempAllocator temp("aligned", buffer, sizeof buffer);
    struct Case
    {
        std::size_t size, alignment;
    } const cases[] = {{3, 1}, {5, 1}, {1, 32}, {7, 4}, {64, 64}, {200, 64}};
    std::vector<void*> pieces;
    for (const Case& c : cases)
    {
        // An alignment of 1 in the table stands for the call without an alignment argument.
        pieces.push_back(c.alignment == 1 ? temp.Alloc(c.size) : temp.Alloc(c.size, c.alignment));
        const std::size_t expected = c.alignment > sizeof(void*) ? c.alignment : sizeof(void*);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pieces.back()) % expected, 0u)
            << c.size << " aligned " << c.alignment;
    }
    // 200 bytes exceed the 128-byte buffer, so this piece shows that heap pieces keep the 64-byte
    // alignment too.
    EXPECT_FALSE(InBuffer(pieces.back(), buffer, sizeof buffer));
    for (void* piece : pieces)
        temp.Free(piece);
    EXPECT_TRUE(temp.IsEmpty());
}

TEST(TempAllocator, ACorruptSizeIsRefusedAndNotCounted)
{
    test::LogCapture log;
    static char buffer[64];
    cMemTempAllocator temp("TempShaderPool", buffer, sizeof buffer);
    // Too large for the buffer, yet it must not go to the heap as an ordinary overflow would.
    EXPECT_EQ(temp.Alloc(std::size_t{1} << 40), nullptr);
    EXPECT_THAT(log.Text(),
                HasSubstr("Temp allocator 'TempShaderPool': request of 1099511627776 bytes refused"));
    EXPECT_TRUE(temp.IsEmpty());
}
} // namespace
