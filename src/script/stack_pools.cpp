// Block pools of the script stacks. Every chunk ever made is registered so that shut-down can
// free them all at once.
#include "script/stack_pools.h"

#include "quorblet/debug_system.h"
#include "quorblet/list.h"
#include "script/script_constants.h"

#include <sanitizer/asan_interface.h>

#include <cstring>

int g_poolBlockSize = 16;
int g_poolNrBlocks = 2048;
int g_poolIBlockSize = 8;
int g_poolNrIBlocks = 256;
int g_poolRedim = 512;
int g_poolIRedim = 128;

namespace
{
struct tStackPool
{
    _tSMPool* freeList;
    int blockSize;
    int blocksPerChunk;
};

tStackPool g_pools[2]; // [0] data stacks, [1] call stacks
cList<uint32_t*>* g_dataChunks = nullptr;
cList<_tSMPool*>* g_nodeChunks = nullptr;

// Under the address sanitizer every block is followed by words no stack owns, so that a word
// read or written past a block's end is reported instead of landing in the next block.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kGuardWords = 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kGuardWords = 8;
#else
constexpr int kGuardWords = 0;
#endif
#else
constexpr int kGuardWords = 0;
#endif

tStackPool& Pool(int intern)
{
    return g_pools[intern ? 1 : 0];
}

void CreateRegistries()
{
    if (!g_dataChunks)
        g_dataChunks = new cList<uint32_t*>(script::kChunkRegistryCapacity, script::kChunkRegistryGrow);
    if (!g_nodeChunks)
        g_nodeChunks = new cList<_tSMPool*>(script::kChunkRegistryCapacity, script::kChunkRegistryGrow);
}

// Settings are taken once per pool life, so that every block of a pool has the same size.
void ReadSettings()
{
    g_pools[0].blockSize = g_poolBlockSize;
    g_pools[0].blocksPerChunk = g_poolNrBlocks;
    g_pools[1].blockSize = g_poolIBlockSize;
    g_pools[1].blocksPerChunk = g_poolNrIBlocks;
}

// Carves one chunk into free blocks, chained in address order, and makes it the free list.
void AddChunk(tStackPool& pool)
{
    CreateRegistries();
    if (pool.blockSize <= 0) ReadSettings();
    const int count = pool.blocksPerChunk > 0 ? pool.blocksPerChunk : 1;
    auto* nodes =
        static_cast<_tSMPool*>(cDebugSystem::SafeMalloc(count * static_cast<int>(sizeof(_tSMPool))));
    const int stride = pool.blockSize + kGuardWords;
    auto* words = static_cast<uint32_t*>(cDebugSystem::SafeMalloc(count * stride * 4));
    for (int i = 0; i < count; ++i)
    {
        nodes[i].next = i + 1 < count ? &nodes[i + 1] : pool.freeList;
        nodes[i].prev = nullptr;
        nodes[i].data = words + i * stride;
    }
    // Words of free blocks are out of bounds for the address sanitizer until a stack takes them.
    ASAN_POISON_MEMORY_REGION(words, static_cast<size_t>(count) * stride * 4);
    pool.freeList = nodes;
    g_nodeChunks->Add(nodes);
    g_dataChunks->Add(words);
}
} // namespace

void CreateStackMemoryPool()
{
    ReadSettings();
    AddChunk(g_pools[0]);
    AddChunk(g_pools[1]);
}

void DestroyStackMemoryPool()
{
    if (g_dataChunks)
    {
        for (int i = 0; i < g_dataChunks->Count(); ++i)
            cDebugSystem::SafeFree((*g_dataChunks)[i]);
        delete g_dataChunks;
        g_dataChunks = nullptr;
    }
    if (g_nodeChunks)
    {
        for (int i = 0; i < g_nodeChunks->Count(); ++i)
            cDebugSystem::SafeFree((*g_nodeChunks)[i]);
        delete g_nodeChunks;
        g_nodeChunks = nullptr;
    }
    // The free lists pointed into the chunks just freed.
    for (tStackPool& pool : g_pools)
        pool = tStackPool{nullptr, 0, 0};
}

int StackPoolChunkCount()
{
    return g_dataChunks ? g_dataChunks->Count() : 0;
}

int StackPoolBlockSize(int intern)
{
    tStackPool& pool = Pool(intern);
    if (pool.blockSize <= 0) ReadSettings();
    return pool.blockSize;
}

_tSMPool* TakeStackBlock(int intern)
{
    tStackPool& pool = Pool(intern);
    if (!pool.freeList) AddChunk(pool);
    _tSMPool* block = pool.freeList;
    pool.freeList = block->next;
    block->next = nullptr;
    block->prev = nullptr;
    ASAN_UNPOISON_MEMORY_REGION(block->data, static_cast<size_t>(pool.blockSize) * 4);
    // Variables of a new object start as zero words, never as what an old object left there.
    if (!intern) std::memset(block->data, 0, static_cast<size_t>(pool.blockSize) * 4);
    return block;
}

void ReturnStackBlock(int intern, _tSMPool* block)
{
    tStackPool& pool = Pool(intern);
    block->prev = nullptr;
    block->next = pool.freeList;
    pool.freeList = block;
    ASAN_POISON_MEMORY_REGION(block->data, static_cast<size_t>(pool.blockSize) * 4);
}
