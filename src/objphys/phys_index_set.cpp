// The index sets of physics bodies: the mapped set, the list and their holder.
#include "quorblet/physics_object_index_set.h"

#include "quorblet/physics_object.h"

#include <algorithm>

namespace
{
constexpr int32_t kDefaultCapacity = 64;
constexpr int32_t kGrowStep = 64;

// The smallest multiple of the growth step above n.
int32_t StepAbove(int32_t n)
{
    return (n / kGrowStep + 1) * kGrowStep;
}

// A copy of old (oldSize entries) in a new array of newSize entries, the rest filled with fill.
int32_t* Regrown(const int32_t* old, int32_t oldSize, int32_t newSize, int32_t fill)
{
    // The caller owns the new array and must still free the old one; newSize may not be less than
    // oldSize.
    int32_t* grown = new int32_t[newSize];
    std::copy(old, old + oldSize, grown);
    std::fill(grown + oldSize, grown + newSize, fill);
    return grown;
}
} // namespace

cPhysIndexSet::cPhysIndexSet(int32_t size) : capacity(size)
{
    items = new int32_t[size];
    std::fill(items, items + size, -1);
}

cPhysIndexSet::~cPhysIndexSet()
{
    delete[] items;
}

void cPhysIndexSet::SetOwner(cPhysManager* newOwner)
{
    // A null owner is ignored and the former one kept.
    if (!newOwner) return;
    ownerTag = newOwner->GetTag();
    owner = newOwner;
}

// Gives -1 for a body the set must not take: null, of another manager's tag, or any body while the
// set has no owner tag (-1). Negative indices also become -1, so callers need one test.
int32_t cPhysIndexSet::AcceptedIndex(const cPhysicsObject* body) const
{
    if (!body || body->GetManagerTag() != ownerTag || ownerTag == -1) return -1;
    return std::max(body->GetIndex(), -1);
}

// Leaves capacity alone, since the callers still need the old value or set the new one themselves
// afterwards.
void cPhysIndexSet::GrowItems(int32_t newCapacity)
{
    int32_t* grown = Regrown(items, capacity, newCapacity, -1);
    delete[] items;
    items = grown;
}

cPhysIndexSetMapped::cPhysIndexSetMapped(int32_t size) : cPhysIndexSet(size)
{
    position = new int32_t[size];
    present = new int32_t[size];
    std::fill(position, position + size, -1);
    std::fill(present, present + size, 0);
}

cPhysIndexSetMapped::~cPhysIndexSetMapped()
{
    delete[] position;
    delete[] present;
}

// The items array is dense, position gives a body's place in it, and present tells membership. All
// three share one capacity that must exceed the largest body index; as no index enters twice,
// count cannot outgrow it.
void cPhysIndexSetMapped::Add(const cPhysicsObject* body)
{
    const int32_t i = AcceptedIndex(body);
    if (i < 0) return;
    if (i >= capacity)
    {
        // Sized by the index, not the count: index 130 in a set of 64 grows it to 192. Capacity
        // changes last because each copy uses it as the old size.
        const int32_t newCapacity = StepAbove(i);
        int32_t* grownPosition = Regrown(position, capacity, newCapacity, -1);
        int32_t* grownPresent = Regrown(present, capacity, newCapacity, 0);
        GrowItems(newCapacity);
        delete[] position;
        delete[] present;
        position = grownPosition;
        present = grownPresent;
        capacity = newCapacity;
    }
    if (present[i]) return;
    items[count] = i;
    position[i] = count;
    present[i] = 1;
    ++count;
}

void cPhysIndexSetMapped::Remove(const cPhysicsObject* body)
{
    const int32_t i = AcceptedIndex(body);
    if (i < 0 || i >= capacity || !present[i]) return;
    const int32_t p = position[i];
    const int32_t last = items[count - 1];
    // The last entry fills the gap, so order is not kept: removing 5 from [5, 9, 7] leaves [7, 9].
    items[p] = last;
    position[last] = p;
    items[count - 1] = -1;
    // Must follow the update of position[last]: when the removed body is itself last, both lines
    // write the same element and -1 has to stay.
    position[i] = -1;
    present[i] = 0;
    --count;
}

int cPhysIndexSetMapped::Contains(const cPhysicsObject* body) const
{
    const int32_t i = AcceptedIndex(body);
    return i >= 0 && i < capacity ? present[i] : 0;
}

void cPhysIndexSetMapped::Clear()
{
    for (int32_t k = 0; k < count; ++k)
    {
        // Walks the members only, so the cost follows count. The entry is used as an index here,
        // so it is wiped last.
        present[items[k]] = 0;
        position[items[k]] = -1;
        items[k] = -1;
    }
    count = 0;
}

cPhysIndexSetList::cPhysIndexSetList(int32_t size) : cPhysIndexSet(size) {}

// Membership is a linear search and capacity bounds the number of entries, not the body indices. A
// full list of 64 grows to 192, the step above 128.
void cPhysIndexSetList::Add(const cPhysicsObject* body)
{
    const int32_t i = AcceptedIndex(body);
    if (i < 0 || Contains(body)) return;
    if (count >= capacity)
    {
        const int32_t newCapacity = StepAbove(capacity + kGrowStep);
        GrowItems(newCapacity);
        capacity = newCapacity;
    }
    items[count++] = i;
}

void cPhysIndexSetList::Remove(const cPhysicsObject* body)
{
    const int32_t i = AcceptedIndex(body);
    if (i < 0) return;
    for (int32_t p = 0; p < count; ++p)
    {
        if (items[p] != i) continue;
        // Add lets no duplicates in, so the first match is the only one. Entries past count are
        // not reset and carry no meaning.
        items[p] = items[count - 1];
        --count;
        return;
    }
}

int cPhysIndexSetList::Contains(const cPhysicsObject* body) const
{
    const int32_t i = AcceptedIndex(body);
    if (i < 0) return 0;
    return std::find(items, items + count, i) != items + count;
}

cPhysIndexSetHolder::cPhysIndexSetHolder() : cPhysIndexSetHolder(kDefaultCapacity, 1) {}

cPhysIndexSetHolder::cPhysIndexSetHolder(int32_t size, int kind)
{
    if (size <= 0) size = kDefaultCapacity;
    // Kind 0 gives the list; any other value gives the mapped set.
    if (kind == 0)
        set = new cPhysIndexSetList(size);
    else
        set = new cPhysIndexSetMapped(size);
}

cPhysIndexSetHolder::~cPhysIndexSetHolder()
{
    Destroy();
}

void cPhysIndexSetHolder::Destroy()
{
    delete set;
    // Nulling the pointer lets the destructor run after an explicit Destroy without deleting
    // twice.
    set = nullptr;
}
