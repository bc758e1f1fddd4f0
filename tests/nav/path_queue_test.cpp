#include "quorblet/path_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
struct tItem
{
    float key;
    int id;
};

int ByKey(const tItem* a, const tItem* b)
{
    return a->key < b->key ? -1 : a->key > b->key ? 1 : 0;
}

// A pool, the per-node cells and places and a node queue over them.
struct Search
{
    explicit Search(int nodes)
        : cells(static_cast<size_t>(nodes)), places(static_cast<size_t>(nodes)), queue(pool, 2000)
    {
        queue.SetCells(cells.data());
    }

    int Enqueue(int node, double f, double g = 0.0)
    {
        _tAsNod entry{f, g, node, -1, -1};
        const int index = pool.Add(entry);
        queue.Push(index);
        return index;
    }

    std::vector<int32_t> cells;  // each node's open cell
    std::vector<int32_t> places; // each node's closed place
    cAsNodPool pool;
    cPathQueue queue;
};
} // namespace

TEST(PathQueue, TheTemplateKeepsHeapOrderThroughEveryOperation)
{
    cPQueue<tItem> queue(ByKey, 4, 3);
    tItem out{-1.0f, -1};
    EXPECT_EQ(queue.DeQ(out), 0);
    EXPECT_EQ(out.id, -1) << "an empty DeQ leaves the reference alone";
    EXPECT_EQ(queue.LFirst(out), 0);

    std::mt19937 random(7);
    std::vector<float> keys;
    for (int i = 0; i < 200; ++i)
    {
        tItem item{float(random() % 50), i};
        keys.push_back(item.key);
        queue.EnQ(item);
    }
    // Delete a few cells (cell 1 behaves as a DeQ), then everything comes out in key order.
    for (const int cell : {1, 57, 3, 130})
    {
        const float removed = queue.At(cell).key;
        keys.erase(std::find(keys.begin(), keys.end(), removed));
        queue.Delete(cell);
    }
    std::sort(keys.begin(), keys.end());
    int walked = 0;
    for (int more = queue.LFirst(out); more; more = queue.LNext(out))
        ++walked;
    EXPECT_EQ(walked, queue.GetSize());
    EXPECT_EQ(queue.LNext(out), 0) << "a finished walk stays finished";
    for (const float key : keys)
    {
        ASSERT_EQ(queue.DeQ(out), 1);
        EXPECT_EQ(out.key, key);
    }
    EXPECT_EQ(queue.IsEmpty(), 1);

    // An item equal to the root stays below it.
    tItem first{1.0f, 1}, second{1.0f, 2};
    queue.EnQ(first);
    queue.EnQ(second);
    ASSERT_EQ(queue.DeQ(out), 1);
    EXPECT_EQ(out.id, 1);
}

TEST(PathQueue, NodesKnowTheirCellsAndPlaces)
{
    Search s(64);
    std::mt19937 random(3);
    for (int node = 0; node < 64; ++node)
        s.Enqueue(node, double(random() % 20));
    auto consistent = [&]()
    {
        for (int cell = 1; cell <= s.queue.GetSize(); ++cell)
        {
            const tOpenItem& item = s.queue.At(cell);
            if (s.cells[static_cast<size_t>(item.node)] != cell || item.node != s.pool[item.entry].index ||
                item.f != s.pool[item.entry].f)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(consistent());
    // Remove an entry in place through its node's recorded cell.
    s.queue.Delete(s.cells[10]);
    EXPECT_TRUE(consistent());
    // Lower entries in place through their cells: to the front, to the middle, to the key they had.
    const auto lower = [&](int node, double f)
    {
        const int cell = s.cells[static_cast<size_t>(node)];
        _tAsNod& entry = s.pool[s.queue.EntryAt(cell)];
        entry.f = f;
        s.queue.Lower(cell, f, entry.g);
        EXPECT_TRUE(consistent()) << node;
    };
    lower(20, -1.0);
    lower(40, 0.5);
    lower(30, s.pool[s.queue.EntryAt(s.cells[30])].f);
    EXPECT_EQ(s.pool[s.queue.At(1).entry].index, 20);
    double last = -1.0;
    for (int taken = s.queue.Pop(); taken >= 0; taken = s.queue.Pop())
    {
        EXPECT_NE(s.pool[taken].index, 10);
        EXPECT_GE(s.pool[taken].f, last);
        last = s.pool[taken].f;
        EXPECT_EQ(s.queue.GetLastTaken(), taken);
        EXPECT_TRUE(consistent());
    }

    cPathClosedList closed(s.pool, false);
    closed.SetPointers(nullptr, s.places.data());
    for (int entry = 0; entry < 5; ++entry)
        s.places[static_cast<size_t>(s.pool[entry].index)] = closed.Add(entry);
    closed.RemoveFast(1);
    EXPECT_EQ(closed.GetLast(), 3);
    EXPECT_EQ(s.places[static_cast<size_t>(s.pool[closed[1]].index)], 1)
        << "the last entry moved into place 1";
    closed.RemoveFast(9); // past the end: nothing
    EXPECT_EQ(closed.GetLast(), 3);
}

// A node search takes the deepest of the entries that share the lowest key, however they came
// into the heap and whatever the rounding of their sums: else an open grid, where whole bands of
// nodes tie, is opened band by band.
TEST(PathQueue, EqualKeysGoDeepestFirst)
{
    Search s(16);
    s.queue.SetKeyStep(1e-6);
    for (const int node : {0, 1, 2, 3, 4})
        s.Enqueue(node, node == 2 ? 10.0 + 1e-9 : 10.0, node);
    s.Enqueue(5, 14.0, 9.0);
    // Node 5 drops to the shared key (its estimate stays 5, below all others).
    _tAsNod& lowered = s.pool[s.queue.EntryAt(s.cells[5])];
    lowered.f = 10.0;
    lowered.g = 5.0;
    s.queue.Lower(s.cells[5], lowered.f, lowered.g);
    std::vector<int> order;
    for (int taken = s.queue.Pop(); taken >= 0; taken = s.queue.Pop())
        order.push_back(s.pool[taken].index);
    EXPECT_EQ(order, (std::vector<int>{5, 4, 3, 2, 1, 0}));
}

TEST(PathQueue, ThePoolGrowsWithoutMovingWhatNamesIt)
{
    Search s(8000);
    for (int i = 0; i < 5000; ++i)
        s.Enqueue(i, double(i % 97));
    EXPECT_EQ(s.pool.GetCapacity(), 5000);
    const int parentOfNext = s.queue.At(1).entry;
    _tAsNod child{0.5, 1.0, 5000, -1, parentOfNext};
    EXPECT_EQ(s.pool.Add(child), 5000);
    EXPECT_EQ(s.pool.GetCapacity(), 6000) << "the 5,001st entry grows the pool by 1,000";
    EXPECT_EQ(s.pool[5000].parent, parentOfNext);
    EXPECT_EQ(s.pool[s.queue.At(1).entry].index, s.pool[parentOfNext].index);
    // An entry with a slot overwrites it.
    child.f = 9.0;
    EXPECT_EQ(s.pool.Add(child), 5000);
    EXPECT_EQ(s.pool[5000].f, 9.0);
    s.pool.Reset();
    _tAsNod again{1.0, 0.0, 3, -1, -1};
    EXPECT_EQ(s.pool.Add(again), 0);
}

// Taking an item runs the hole to the bottom and lifts the last item back; with many equal keys
// every cell must hold what a sift-down that stops on the way would have put there.
TEST(PathQueue, TakingAnItemFillsTheCellsASiftDownWould)
{
    // The reference: cells 1 .. size, the last item moved down from the hole until no child goes
    // strictly before it.
    struct tReference
    {
        std::vector<tItem> cells{tItem{}};
        void Push(const tItem& item)
        {
            cells.push_back(item);
            for (size_t hole = cells.size() - 1; hole > 1 && item.key < cells[hole / 2].key; hole /= 2)
                std::swap(cells[hole], cells[hole / 2]);
        }
        void Take(size_t hole)
        {
            const tItem last = cells.back();
            cells.pop_back();
            if (hole == cells.size()) return;
            for (size_t child = 2 * hole; child < cells.size(); child = 2 * hole)
            {
                if (child + 1 < cells.size() && cells[child + 1].key < cells[child].key) ++child;
                if (!(cells[child].key < last.key)) break;
                cells[hole] = cells[child];
                hole = child;
            }
            cells[hole] = last;
        }
    } reference;

    cPQueue<tItem> queue(ByKey, 4, 16);
    std::mt19937 random(92);
    for (int step = 0; step < 3000; ++step)
    {
        if (queue.GetSize() == 0 || random() % 3 != 0)
        {
            tItem item{float(random() % 4), step};
            queue.EnQ(item);
            reference.Push(item);
            continue;
        }
        tItem out{};
        ASSERT_EQ(1, queue.DeQ(out));
        ASSERT_EQ(reference.cells[1].id, out.id) << step;
        reference.Take(1);
        for (int cell = 1; cell <= queue.GetSize(); ++cell)
            ASSERT_EQ(reference.cells[static_cast<size_t>(cell)].id, queue.At(cell).id) << step;
    }
}
