// Free-list pool against glibc malloc/free: the same object size and the same sequence of
// allocations and releases, side by side; prints the speed-up of the pool for each pattern.
// On a busy machine run with --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true:
// the ratios then use the fastest repetition of each benchmark.
// (DoNotOptimize gets const references: its read-write form loses the store with GCC 12.)
#include "quorblet/mem_free_list_allocator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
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

BENCHMARK_TEMPLATE(Churn, PoolHeap);
BENCHMARK_TEMPLATE(Churn, SystemHeap);
BENCHMARK_TEMPLATE(Burst, PoolHeap);
BENCHMARK_TEMPLATE(Burst, SystemHeap);
BENCHMARK_TEMPLATE(Queue, PoolHeap);
BENCHMARK_TEMPLATE(Queue, SystemHeap);

// Console output plus, at the end, the malloc time divided by the pool time for each pattern. Of
// repeated runs the fastest counts: the slower ones mostly measure other work on the machine.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.run_type != Run::RT_Iteration) continue;
            double& fastest = m_times[run.benchmark_name()];
            const double time = run.GetAdjustedRealTime();
            fastest = fastest > 0 ? std::min(fastest, time) : time;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* pattern : {"Churn", "Burst", "Queue"})
        {
            const double pool = m_times[std::string(pattern) + "<PoolHeap>"];
            const double system = m_times[std::string(pattern) + "<SystemHeap>"];
            if (pool > 0 && system > 0)
                std::printf("%s: pool is %.2fx as fast as malloc/free (target 3x)\n", pattern, system / pool);
        }
    }

private:
    std::map<std::string, double> m_times;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
