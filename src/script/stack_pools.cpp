// Block pools of the script stacks. Every chunk ever made is registered so that shut-down can
// free them all at once.
#include "script/stack_pools.h"

#include "quorblet/debug_system.h"
#include "quorblet/list.h"
#include "script/script_constants.h"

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
    auto* words = static_cast<uint32_t*>(cDebugSystem::SafeMalloc(count * pool.blockSize * 4));
    for (int i = 0; i < count; ++i)
    {
        nodes[i].next = i + 1 < count ? &nodes[i + 1] : pool.freeList;
        nodes[i].prev = nullptr;
        nodes[i].data = words + i * pool.blockSize;
    }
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
    return block;
}

void ReturnStackBlock(int intern, _tSMPool* block)
{
    tStackPool& pool = Pool(intern);
    block->prev = nullptr;
    block->next = pool.freeList;
    pool.freeList = block;
}
