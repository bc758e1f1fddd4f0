// The engine's heap (cPQueue) against std::priority_queue on the work of a path search: take the
// cheapest entry, add a few successors dearer than it, with about a thousand entries waiting.
// Both queues get the same keys in the same order; the keys they hand out are summed and compared.
#include "quorblet/pqueue.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <queue>
#include <random>
#include <vector>

namespace
{
// An open-list entry: its key and the node it names.
struct tEntry
{
    double f;
    int32_t node;
};

constexpr int kWaiting = 1000;  // entries queued before the search starts
constexpr int kSteps = 20000;   // entries taken per iteration
constexpr int kMaxChildren = 3; // successors added per entry taken (0 .. 3, 1.5 on average)

// Per step: how many successors come, and each one's cost over the entry taken.
struct tWork
{
    std::vector<double> seeds;
    std::vector<uint8_t> children;
    std::vector<double> steps;
};

const tWork& Work()
{
    static const tWork work = []
    {
        std::mt19937 random(92);
        std::uniform_real_distribution<double> cost(1.0, 1.5);
        tWork w;
        for (int i = 0; i < kWaiting; ++i)
            w.seeds.push_back(cost(random) * 100.0);
        for (int i = 0; i < kSteps; ++i)
        {
            w.children.push_back(static_cast<uint8_t>(random() % (kMaxChildren + 1)));
            for (int c = 0; c < kMaxChildren; ++c)
                w.steps.push_back(cost(random));
        }
        return w;
    }();
    return work;
}

struct tLater
{
    bool operator()(const tEntry& a, const tEntry& b) const { return a.f > b.f; }
};

// As the search's open lists use it: the order given by overriding Before.
class cEntryQueue final : public cPQueue<tEntry>
{
public:
    cEntryQueue() : cPQueue<tEntry>(nullptr, kWaiting * 2, 1000) {}

protected:
    bool Before(const tEntry& a, const tEntry& b) const override { return a.f < b.f; }
};

class EngineQueue
{
public:
    void Push(tEntry entry) { m_queue.EnQ(entry); }
    bool Pop(tEntry& entry) { return m_queue.DeQ(entry) != 0; }
    void Clear() { m_queue.Empty(); }

private:
    cEntryQueue m_queue;
};

class StdQueue
{
public:
    StdQueue()
    {
        std::vector<tEntry> storage;
        storage.reserve(kWaiting * 2);
        m_queue = std::priority_queue<tEntry, std::vector<tEntry>, tLater>(tLater{}, std::move(storage));
    }
    void Push(tEntry entry) { m_queue.push(entry); }
    bool Pop(tEntry& entry)
    {
        if (m_queue.empty()) return false;
        entry = m_queue.top();
        m_queue.pop();
        return true;
    }
    void Clear()
    {
        while (!m_queue.empty())
            m_queue.pop();
    }

private:
    std::priority_queue<tEntry, std::vector<tEntry>, tLater> m_queue;
};

// One search's worth of queue work; the sum of the keys taken.
template <class Queue> double Search(Queue& queue, const tWork& work)
{
    queue.Clear();
    int32_t next = 0;
    for (const double seed : work.seeds)
        queue.Push({seed, next++});
    double taken = 0.0;
    size_t step = 0;
    tEntry entry{};
    for (int i = 0; i < kSteps && queue.Pop(entry); ++i, step += kMaxChildren)
    {
        taken += entry.f;
        for (int c = 0; c < work.children[static_cast<size_t>(i)]; ++c)
            queue.Push({entry.f + work.steps[step + static_cast<size_t>(c)], next++});
    }
    return taken;
}

template <class Queue> void PushPop(benchmark::State& state)
{
    const tWork& work = Work();
    Queue queue;
    EngineQueue engine;
    StdQueue reference;
    if (Search(engine, work) != Search(reference, work))
        state.SkipWithError("the queues hand out different keys");
    for (auto _ : state)
        benchmark::DoNotOptimize(Search(queue, work));
    state.SetItemsProcessed(state.iterations() * kSteps);
}

BENCHMARK_TEMPLATE(PushPop, EngineQueue)->Apply(bench::Repeated);
BENCHMARK_TEMPLATE(PushPop, StdQueue)->Apply(bench::Repeated);
} // namespace

// At the end, the standard queue's time over the engine heap's (target 1x).
int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"PushPop<EngineQueue>", "PushPop<StdQueue>", "push/pop, cPQueue over std::priority_queue"}});
}
