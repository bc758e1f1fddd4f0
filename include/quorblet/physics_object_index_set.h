// Sets of physics bodies kept by their index in one manager. A set accepts only bodies whose
// manager tag is its owner's (none before SetOwner) and whose index is not negative; a null
// body, a foreign body, a duplicate Add and a Remove of a non-member are ignored. Members are
// items[0 .. count-1], densely packed, in no kept order. Capacity grows in steps of 64.
#pragma once

#include <cstdint>

class cPhysicsObject;
class cPhysManager;

class cPhysIndexSet
{
public:
    virtual ~cPhysIndexSet();
    cPhysIndexSet(const cPhysIndexSet&) = delete;
    cPhysIndexSet& operator=(const cPhysIndexSet&) = delete;

    // Takes the owner's tag; a null owner is ignored.
    void SetOwner(cPhysManager* owner);
    virtual void Clear() = 0;
    virtual void Add(const cPhysicsObject* body) = 0;
    virtual void Remove(const cPhysicsObject* body) = 0;
    virtual int Contains(const cPhysicsObject* body) const = 0;

    int32_t* items = nullptr; // entries beyond count hold -1
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t ownerTag = -1;
    cPhysManager* owner = nullptr;

protected:
    explicit cPhysIndexSet(int32_t size);
    // The body's index when the set may hold it, else -1.
    int32_t AcceptedIndex(const cPhysicsObject* body) const;
    // Grows items to newCapacity entries, the new ones -1.
    void GrowItems(int32_t newCapacity);
};

// Constant-time Add, Remove and Contains through two lookup arrays as long as the highest index.
class cPhysIndexSetMapped : public cPhysIndexSet
{
public:
    explicit cPhysIndexSetMapped(int32_t size = 64);
    ~cPhysIndexSetMapped() override;

    void Clear() override;
    void Add(const cPhysicsObject* body) override;
    void Remove(const cPhysicsObject* body) override;
    int Contains(const cPhysicsObject* body) const override;

    int32_t* position = nullptr; // where each index stands in items, or -1
    int32_t* present = nullptr;  // 1 for each member index
};

// A plain list with linear search, for a few members.
class cPhysIndexSetList : public cPhysIndexSet
{
public:
    explicit cPhysIndexSetList(int32_t size = 64);

    // Keeps the entries; only the count drops to 0.
    void Clear() override { count = 0; }
    void Add(const cPhysicsObject* body) override;
    void Remove(const cPhysicsObject* body) override;
    int Contains(const cPhysicsObject* body) const override;
};

// Owns one set of either kind: capacity 0 or less means 64; kind 0 a list, any other a mapped set.
class cPhysIndexSetHolder
{
public:
    cPhysIndexSetHolder();
    cPhysIndexSetHolder(int32_t size, int kind);
    virtual ~cPhysIndexSetHolder();
    cPhysIndexSetHolder(const cPhysIndexSetHolder&) = delete;
    cPhysIndexSetHolder& operator=(const cPhysIndexSetHolder&) = delete;

    void SetOwner(cPhysManager* owner)
    {
        if (set) set->SetOwner(owner);
    }
    void Clear()
    {
        if (set) set->Clear();
    }
    // Deletes the set; the holder is then empty.
    void Destroy();

    cPhysIndexSet* set = nullptr;
};
