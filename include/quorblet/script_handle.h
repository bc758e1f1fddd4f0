// Checked handles: how the script system's 32-bit words refer to things that live in memory.
//
// A script slot is 32 bits and never holds a pointer. Engine objects (cBaseClass), script objects
// (the class manager's object records) and script strings are named by a handle instead:
//
//     bits 0-19   slot index in the owning table
//     bits 20-31  generation of that slot (1 .. 4095, never 0)
//
// Handle 0 is null. Freeing a slot raises its generation, so every handle issued for the old
// occupant stops matching: Get() answers null for it, even after the slot is reused. Each use of a
// handle goes through Get(), so a stale reference reads as null instead of freed memory.
//
// Owners: cClassManager keeps the table of engine objects (every cBaseClass takes a handle when it
// is constructed and gives it back when it is destroyed) and issues record handles from its object
// table; cScrStrings keeps the table of strings.
#pragma once

#include <cstdint>
#include <vector>

using tScrHandle = uint32_t;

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

// The generation that follows g; wraps to 1 so that no live handle is ever 0.
constexpr uint32_t NextGeneration(uint32_t generation)
{
    return generation >= kHandleMaxGeneration ? 1 : generation + 1;
}

// A table of pointers named by checked handles. It never owns what it points at; the owner
// removes an entry before the object goes away. Freed slots are reused newest first.
template <class T> class cHandleTable
{
public:
    // A handle for the object; null (0) when the table is full or the object is null.
    tScrHandle Add(T* object)
    {
        if (!object) return kNullHandle;
        uint32_t index;
        if (!m_free.empty())
        {
            index = m_free.back();
            m_free.pop_back();
        }
        else
        {
            if (m_slots.size() >= kHandleMaxSlots) return kNullHandle;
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
        slot.generation = NextGeneration(slot.generation);
        m_free.push_back(HandleIndex(handle));
    }

    // The object, or null for the null handle and for any handle whose object has gone.
    T* Get(tScrHandle handle) const
    {
        const uint32_t index = HandleIndex(handle);
        if (handle == kNullHandle || index >= m_slots.size()) return nullptr;
        const tSlot& slot = m_slots[index];
        return slot.generation == HandleGeneration(handle) ? slot.object : nullptr;
    }

    int GetLiveCount() const { return static_cast<int>(m_slots.size() - m_free.size()); }

private:
    struct tSlot
    {
        T* object;
        uint32_t generation;
    };
    std::vector<tSlot> m_slots;
    std::vector<uint32_t> m_free;
};
