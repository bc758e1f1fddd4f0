#include "quorblet/mem_block_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace
{
constexpr unsigned int kCellOffset = 48;
constexpr unsigned int kCellBytes = 200; // granules of 256 bytes
constexpr std::uintptr_t kSpacing = 512; // room for one block, with gaps between some of them

// The map only computes with block addresses, so made-up addresses stand in for blocks.
tBlockAllocator* BlockAt(std::uintptr_t address)
{
    return reinterpret_cast<tBlockAllocator*>(address);
}

const void* PointerAt(std::uintptr_t address)
{
    return reinterpret_cast<const void*>(address);
}

// Every byte of a block's cells finds the block; the bytes around them do not.
void ExpectFound(const cMemBlockMap& map, std::uintptr_t block)
{
    const std::uintptr_t cells = block + kCellOffset;
    EXPECT_EQ(map.Find(PointerAt(cells)), BlockAt(block));
    EXPECT_EQ(map.Find(PointerAt(cells + kCellBytes / 2)), BlockAt(block));
    EXPECT_EQ(map.Find(PointerAt(cells + kCellBytes - 1)), BlockAt(block));
    EXPECT_EQ(map.Find(PointerAt(cells - 1)), nullptr);
    EXPECT_EQ(map.Find(PointerAt(cells + kCellBytes)), nullptr);
}

TEST(PoolBlockMap, FindsEveryBlockWhileBlocksComeAndGoInRandomOrder)
{
    cMemBlockMap map(kCellOffset, kCellBytes);
    EXPECT_EQ(map.Find(PointerAt(0x10000)), nullptr);

    // Scattered addresses make slots collide, so removals must keep the probe runs whole.
    std::map<std::uintptr_t, bool> blocks; // address -> in the map
    std::minstd_rand random(3);
    for (int round = 0; round < 20; ++round)
    {
        for (int i = 0; i < 60; ++i)
        {
            const std::uintptr_t address = 0x100000 + (random() % 4096) * kSpacing;
            if (blocks[address]) continue;
            map.Insert(BlockAt(address));
            blocks[address] = true;
        }
        for (auto& [address, present] : blocks)
        {
            if (!present || random() % 2) continue;
            map.Remove(BlockAt(address));
            present = false;
        }
        for (const auto& [address, present] : blocks)
        {
            if (present)
                ExpectFound(map, address);
            else
                EXPECT_EQ(map.Find(PointerAt(address + kCellOffset)), nullptr);
        }
    }
}

TEST(PoolBlockMap, TellsApartBlocksThatShareAGranule)
{
    cMemBlockMap map(kCellOffset, kCellBytes);
    // Back to back: the cells of the middle block touch the granules of both neighbours.
    const std::uintptr_t first = 0x40000 + 100;
    const std::uintptr_t blocks[] = {first, first + 248, first + 2 * 248};
    for (std::uintptr_t block : blocks)
        map.Insert(BlockAt(block));
    for (std::uintptr_t block : blocks)
    {
        const std::uintptr_t cells = block + kCellOffset;
        EXPECT_EQ(map.Find(PointerAt(cells)), BlockAt(block));
        EXPECT_EQ(map.Find(PointerAt(cells + kCellBytes - 1)), BlockAt(block));
    }
    map.Remove(BlockAt(blocks[1]));
    EXPECT_EQ(map.Find(PointerAt(blocks[1] + kCellOffset)), nullptr);
    ExpectFound(map, blocks[0]);
    ExpectFound(map, blocks[2]);
}
} // namespace
