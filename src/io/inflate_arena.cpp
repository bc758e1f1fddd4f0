#include "io/inflate_arena.h"

#include "quorblet/debug_system.h"

#include <cstddef>
#include <cstdint>

namespace io
{
namespace
{
// Room for one inflate state and its 32 KB window.
constexpr size_t kArenaSize = 48000;
constexpr size_t kGranule = 16;

// Precedes every block of the arena; blocks form a stack, popped once the top one is free.
struct alignas(kGranule) tArenaBlock
{
    uint32_t size; // bytes after this header
    uint32_t inUse;
    uint32_t below; // offset of the block under this one (meaningless for the first)
};
static_assert(sizeof(tArenaBlock) == kGranule);

alignas(kGranule) unsigned char g_arena[kArenaSize];
size_t g_top = 0;       // first free byte
size_t g_lastBlock = 0; // offset of the top block's header, valid while g_top > 0
void* g_owner = nullptr;

tArenaBlock* BlockAt(size_t offset)
{
    return reinterpret_cast<tArenaBlock*>(g_arena + offset);
}

bool InArena(const void* address)
{
    const auto* byte = static_cast<const unsigned char*>(address);
    return byte >= g_arena && byte < g_arena + kArenaSize;
}
} // namespace

void* ArenaAlloc(void* opaque, unsigned items, unsigned size)
{
    const uint64_t bytes = static_cast<uint64_t>(items) * size;
    const uint64_t rounded = (bytes + kGranule - 1) / kGranule * kGranule;
    if ((!g_owner || g_owner == opaque) && rounded + sizeof(tArenaBlock) <= kArenaSize - g_top)
    {
        tArenaBlock* block = BlockAt(g_top);
        block->size = static_cast<uint32_t>(rounded);
        block->inUse = 1;
        block->below = static_cast<uint32_t>(g_lastBlock);
        g_lastBlock = g_top;
        g_top += sizeof(tArenaBlock) + rounded;
        g_owner = opaque;
        return block + 1;
    }
    if (bytes == 0 || bytes > INT32_MAX) return nullptr;
    return cDebugSystem::SafeMalloc(static_cast<int>(bytes));
}

void ArenaFree(void*, void* address)
{
    if (!address) return;
    if (!InArena(address))
    {
        cDebugSystem::SafeFree(address);
        return;
    }
    (static_cast<tArenaBlock*>(address) - 1)->inUse = 0;
    // zlib frees in the reverse order of its allocations; any order still empties the arena.
    while (g_top > 0 && !BlockAt(g_lastBlock)->inUse)
    {
        g_top = g_lastBlock;
        g_lastBlock = BlockAt(g_lastBlock)->below;
    }
    if (g_top == 0) g_owner = nullptr;
}
} // namespace io
