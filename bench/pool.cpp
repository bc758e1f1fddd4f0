// Free-list pool against glibc malloc/free: the same object size and the same sequence of
// allocations and releases, side by side; prints the speed-up of the pool for each pattern.
// Each benchmark is repeated and the ratios use the fastest repetition.
// (DoNotOptimize gets const references: its read-write form loses the store with GCC 12.)
#include "quorblet/mem_free_list_allocator.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr unsigned int kObjectSize = 48; // a typical small engine record (console variable, job)
constexpr unsigned int kCellsPerBlock = 64;
constexpr int kLiveObjects = 1024; // working set of the churn pattern
constexpr int kBurst = 100;        // objects made and dropped together in the burst pattern
constexpr int kChurnSteps = 4096;
constexpr int kQueueLength = 256; // jobs waiting in the queue pattern

// The slots the churn pattern replaces, the same for both allocators.
const std::vector<int>& ChurnSlots()
{
    static const std::vector<int> slots = []
    {
        std::vector<int> order(kChurnSteps);
        unsigned int seed = 12345;
        for (int& slot : order)
        {
            seed = seed * 214013 + 2531011;
            slot = static_cast<int>((seed >> 16) % kLiveObjects);
        }
        return order;
    }();
    return slots;
}

struct PoolHeap
{
    cMemFreeListAllocator pool{"bench", kObjectSize, kCellsPerBlock, 8};
    void* Alloc() { return pool.Alloc(kObjectSize); }
    void Free(void* block) { pool.Free(block); }
};

struct SystemHeap
{
    void* Alloc() { return std::malloc(kObjectSize); }
    void Free(void* block) { std::free(block); }
};

// Replace random members of a live working set: one release and one allocation per step.
template <class Heap> void Churn(benchmark::State& state)
{
    Heap heap;
    std::vector<void*> live(kLiveObjects);
    for (void*& object : live)
        object = heap.Alloc();
    const std::vector<int>& slots = ChurnSlots();
    for (auto _ : state)
        for (int slot : slots)
        {
            heap.Free(live[slot]);
            live[slot] = heap.Alloc();
            benchmark::DoNotOptimize(std::as_const(live[slot]));
        }
    for (void* object : live)
        heap.Free(object);
    state.SetItemsProcessed(state.iterations() * kChurnSteps);
}

// Make a batch of temporaries on top of a small live set, then drop them newest first.
template <class Heap> void Burst(benchmark::State& state)
{
    Heap heap;
    void* resident[kCellsPerBlock / 2];
    for (void*& object : resident)
        object = heap.Alloc();
    void* batch[kBurst];
    for (auto _ : state)
    {
        for (void*& object : batch)
        {
            object = heap.Alloc();
            benchmark::DoNotOptimize(std::as_const(object));
        }
        for (int i = kBurst - 1; i >= 0; --i)
            heap.Free(batch[i]);
    }
    for (void* object : resident)
        heap.Free(object);
    state.SetItemsProcessed(state.iterations() * kBurst);
}

// A queue of jobs: the oldest object goes, a new one comes, the working set stays the same.
template <class Heap> void Queue(benchmark::State& state)
{
    Heap heap;
    std::vector<void*> ring(kQueueLength);
    for (void*& object : ring)
        object = heap.Alloc();
    for (auto _ : state)
        for (void*& oldest : ring)
        {
            heap.Free(oldest);
            oldest = heap.Alloc();
            benchmark::DoNotOptimize(std::as_const(oldest));
        }
    for (void* object : ring)
        heap.Free(object);
    state.SetItemsProcessed(state.iterations() * kQueueLength);
}

BENCHMARK_TEMPLATE(Churn, PoolHeap)->Apply(bench::Repeated);
BENCHMARK_TEMPLATE(Churn, SystemHeap)->Apply(bench::Repeated);
BENCHMARK_TEMPLATE(Burst, PoolHeap)->Apply(bench::Repeated);
BENCHMARK_TEMPLATE(Burst, SystemHeap)->Apply(bench::Repeated);
BENCHMARK_TEMPLATE(Queue, PoolHeap)->Apply(bench::Repeated);
BENCHMARK_TEMPLATE(Queue, SystemHeap)->Apply(bench::Repeated);
} // namespace

// At the end, the malloc time over the pool time for each pattern (target 3x).
int main(int argc, char** argv)
{
    return bench::RunWithRatios(argc, argv,
                                {{"Churn<PoolHeap>", "Churn<SystemHeap>", "churn, pool over malloc/free"},
                                 {"Burst<PoolHeap>", "Burst<SystemHeap>", "burst, pool over malloc/free"},
                                 {"Queue<PoolHeap>", "Queue<SystemHeap>", "queue, pool over malloc/free"}});
}
