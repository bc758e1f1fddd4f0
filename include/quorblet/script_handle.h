// Checked handles: how the script system's 32-bit words refer to things that live in memory.
//
// A script slot is 32 bits and never holds a pointer. Engine objects (cBaseClass) and script
// strings are named by a handle instead:
//
//     bits 0-19   slot index in the owning table
//     bits 20-31  generation of that slot (1 .. 4095, never 0)
//
// Handle 0 is null. Freeing a slot raises its generation, so every handle issued for the old
// occupant stops matching: Get() answers null for it, even after the slot is reused. A slot whose
// last generation is spent is retired: it is not reused while any word could still hold one of
// its handles. Freed slots are reused oldest first, which spreads the churn over all free slots
// (a slot retires after 4,095 reuses). When the table has no free slot left but retired ones, it
// reads every word of script memory (the scan it was made with) and brings back, at generation
// 1, each retired slot that no word names; so a long-running game never runs out, and a stale
// handle kept in script memory never names a later object. The limit: a handle kept only in
// native memory (a C++ variable of the game) across such a scan is not seen. Each use of a
// handle goes through Get(), so a stale reference reads as null instead of freed memory.
//
// Owners: cClassManager keeps the table of engine objects (every cBaseClass takes a handle when it
// is constructed and gives it back when it is destroyed); cScrStrings keeps the table of strings.
// Script objects (the class manager's object records) are named in engine code by the wider
// tScrRecordHandle: low 32 bits the slot index, high 32 bits its generation (never 0), so a slot
// is reused for as long as a game runs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

using tScrHandle = uint32_t;
using tScrRecordHandle = uint64_t;

constexpr tScrHandle kNullHandle = 0;
constexpr int kHandleIndexBits = 20;
constexpr uint32_t kHandleIndexMask = (1u << kHandleIndexBits) - 1;
constexpr uint32_t kHandleMaxGeneration = (1u << (32 - kHandleIndexBits)) - 1;
constexpr uint32_t kHandleMaxSlots = kHandleIndexMask; // indices 0 .. 2^20 - 2

constexpr tScrHandle MakeHandle(uint32_t index, uint32_t generation)
{
    return (generation << kHandleIndexBits) | index;
}
constexpr uint32_t HandleIndex(tScrHandle handle)
{
    return handle & kHandleIndexMask;
}
constexpr uint32_t HandleGeneration(tScrHandle handle)
{
    return handle >> kHandleIndexBits;
}

// Calls its argument for every word that may hold a handle (see above).
using tHandleWordScan = void (*)(const std::function<void(uint32_t)>& visit);

// A table of pointers named by checked handles. It never owns what it points at; the owner
// removes an entry before the object goes away. Freed slots are reused oldest first; a slot whose
// generations are spent is retired until a scan finds no word naming it.
template <class T> class cHandleTable
{
public:
    // At most `maxSlots` slots (at most kHandleMaxSlots); without a scan, retired slots stay so.
    explicit cHandleTable(tHandleWordScan scan = nullptr, uint32_t maxSlots = kHandleMaxSlots)
        : m_scan(scan), m_maxSlots(maxSlots < kHandleMaxSlots ? maxSlots : kHandleMaxSlots)
    {
    }

    // A handle for the object; null (0) when the table is full or the object is null.
    tScrHandle Add(T* object)
    {
        if (!object) return kNullHandle;
        if (m_free.empty() && m_slots.size() >= m_maxSlots) ReviveRetired();
        uint32_t index;
        if (!m_free.empty())
        {
            index = m_free.front();
            m_free.pop_front();
        }
        else
        {
            if (m_slots.size() >= m_maxSlots) return kNullHandle;
            index = static_cast<uint32_t>(m_slots.size());
            m_slots.push_back(tSlot{nullptr, 1});
        }
        m_slots[index].object = object;
        return MakeHandle(index, m_slots[index].generation);
    }

    // Ends the handle: the slot is freed and every copy of the handle reads as null from now on.
    void Remove(tScrHandle handle)
    {
        if (!Get(handle)) return;
        tSlot& slot = m_slots[HandleIndex(handle)];
        slot.object = nullptr;
        if (slot.generation == kHandleMaxGeneration)
        {
            ++m_retired;
            return;
        }
        ++slot.generation;
        m_free.push_back(HandleIndex(handle));
    }

    // Points a live handle at another object (a string block that moved); false for a dead handle.
    bool Replace(tScrHandle handle, T* object)
    {
        if (!object || !Get(handle)) return false;
        m_slots[HandleIndex(handle)].object = object;
        return true;
    }

    // The object, or null for the null handle and for any handle whose object has gone.
    T* Get(tScrHandle handle) const
    {
        const uint32_t index = HandleIndex(handle);
        if (handle == kNullHandle || index >= m_slots.size()) return nullptr;
        const tSlot& slot = m_slots[index];
        return slot.generation == HandleGeneration(handle) ? slot.object : nullptr;
    }

    int GetLiveCount() const { return static_cast<int>(m_slots.size() - m_free.size()) - m_retired; }

    // Every live handle, oldest slot first.
    std::vector<tScrHandle> GetLiveHandles() const
    {
        std::vector<tScrHandle> live;
        for (uint32_t index = 0; index < m_slots.size(); ++index)
            if (m_slots[index].object) live.push_back(MakeHandle(index, m_slots[index].generation));
        return live;
    }

private:
    struct tSlot
    {
        T* object;
        uint32_t generation;
    };

    bool IsRetired(const tSlot& slot) const
    {
        return !slot.object && slot.generation == kHandleMaxGeneration;
    }

    // Retired slots that no word of script memory names start again at generation 1.
    void ReviveRetired()
    {
        if (!m_scan || m_retired == 0) return;
        std::vector<bool> named(m_slots.size(), false);
        m_scan(
            [&](uint32_t word)
            {
                const uint32_t index = HandleIndex(word);
                if (HandleGeneration(word) != 0 && index < m_slots.size()) named[index] = true;
            });
        for (uint32_t index = 0; index < m_slots.size(); ++index)
        {
            if (!IsRetired(m_slots[index]) || named[index]) continue;
            m_slots[index].generation = 1;
            m_free.push_back(index);
            --m_retired;
        }
    }

    tHandleWordScan m_scan;
    uint32_t m_maxSlots;
    std::vector<tSlot> m_slots;
    std::deque<uint32_t> m_free;
    int m_retired = 0;
};
