// The index sets of bodies against a std::set model, and their edge cases.
#include "quorblet/physics_object_index_set.h"

#include "objphys_fixtures.h"

#include <algorithm>
#include <random>
#include <set>

namespace
{
// The members as a sorted list, and every entry beyond the members.
std::vector<int32_t> Members(const cPhysIndexSet& set)
{
    // Only the first count entries are members, and removals shuffle them, so they are sorted
    // before being compared.
    std::vector<int32_t> members(set.items, set.items + set.count);
    std::sort(members.begin(), members.end());
    return members;
}

// Body i sits in slot i, so the tests can use the loop number as the index they expect in a set.
std::vector<std::unique_ptr<cPhysicsObject>> Bodies(cPhysManager& manager, int n)
{
    std::vector<std::unique_ptr<cPhysicsObject>> bodies;
    for (int i = 0; i < n; ++i)
        bodies.push_back(test::BodyAt(manager, i));
    return bodies;
}
} // namespace

TEST(PhysIndexSet, BothKindsMatchASetUnderChurn)
{
    cPhysManager manager;
    // Far more bodies than the 32 entries the sets start with, so both kinds must grow while
    // members are coming and going.
    const auto bodies = Bodies(manager, 300);
    for (int kind : {0, 1})
    {
        cPhysIndexSetHolder holder(32, kind);
        holder.SetOwner(&manager);
        cPhysIndexSet& set = *holder.set;
        std::set<int32_t> model;
        // A fixed seed makes a failure repeat, with a different sequence for each kind.
        std::mt19937 random(1234 + kind);
        for (int step = 0; step < 5000; ++step)
        {
            const int i = static_cast<int>(random() % 300);
            // Two adds for each removal on average. Repeated adds and removals of absent bodies
            // come up as well, and must match the model's no-ops.
            if (random() % 3)
            {
                set.Add(bodies[i].get());
                model.insert(i);
            }
            else
            {
                set.Remove(bodies[i].get());
                model.erase(i);
            }
            // Sorting and comparing the whole set is costly, so it happens now and then; the body
            // just touched is checked at every step.
            if (step % 97 == 0)
                ASSERT_EQ(Members(set), std::vector<int32_t>(model.begin(), model.end())) << kind;
            ASSERT_EQ(set.Contains(bodies[i].get()), model.count(i) ? 1 : 0) << kind;
        }
        ASSERT_EQ(Members(set), std::vector<int32_t>(model.begin(), model.end())) << kind;
        if (kind == 1)
        {
            const auto& mapped = static_cast<const cPhysIndexSetMapped&>(set);
            // The mapped kind resets the entries past its members to -1.
            for (int32_t k = set.count; k < set.capacity; ++k)
                EXPECT_EQ(set.items[k], -1);
            // The two arrays must mirror each other: a present index i is found at
            // items[position[i]], an absent one has position -1. If they drift apart, a removal
            // takes out the wrong body.
            for (int32_t i = 0; i < set.capacity; ++i)
                EXPECT_EQ(mapped.present[i] ? set.items[mapped.position[i]] : mapped.position[i],
                          mapped.present[i] ? i : -1);
        }
        holder.Clear();
        EXPECT_EQ(set.count, 0);
        // The model still holds the old members, so this asks for a body that was in the set until
        // the clear.
        EXPECT_EQ(set.Contains(bodies[model.empty() ? 0 : *model.begin()].get()), 0);
    }
}

TEST(PhysIndexSet, GrowthInStepsOf64)
{
    cPhysManager manager;
    auto far = test::BodyAt(manager, 130);
    cPhysIndexSetHolder mapped(64, 1);
    mapped.SetOwner(&manager);
    mapped.set->Add(far.get());
    // The mapped kind indexes by body as well, so one member with index 130 needs 131 entries: 192
    // is the first multiple of 64 that holds them.
    EXPECT_EQ(mapped.set->capacity, 192);
    EXPECT_EQ(mapped.set->items[0], 130);

    const auto bodies = Bodies(manager, 33);
    cPhysIndexSetHolder list(32, 0);
    list.SetOwner(&manager);
    for (const auto& body : bodies)
        list.set->Add(body.get());
    EXPECT_EQ(list.set->capacity, 128);
    EXPECT_EQ(list.set->count, 33);
    list.Clear();
    EXPECT_EQ(list.set->capacity, 128);
    EXPECT_EQ(list.set->items[5], 5) << "a cleared list keeps its entries";
    // Entry 5 still reads 5 after the clear, so the search has to stop at count and not at the
    // capacity.
    EXPECT_EQ(list.set->Contains(bodies[5].get()), 0);
}

TEST(PhysIndexSet, RemovalMovesTheLastMemberAndDuplicatesAreIgnored)
{
    cPhysManager manager;
    const auto bodies = Bodies(manager, 3);
    cPhysIndexSetHolder holder;
    holder.SetOwner(&manager);
    auto& set = static_cast<cPhysIndexSetMapped&>(*holder.set);
    for (const auto& body : bodies)
        set.Add(body.get());
    set.Add(bodies[1].get());
    EXPECT_EQ(set.count, 3);
    // The hole at entry 0 is filled with the last member, 2, and both arrays follow: position[2]
    // becomes 0 and position[0] becomes -1. Order is not kept, so nobody may hold on to an entry's
    // place.
    set.Remove(bodies[0].get());
    EXPECT_EQ(set.items[0], 2);
    EXPECT_EQ(set.position[2], 0);
    EXPECT_EQ(set.position[0], -1);
    // Removing an absent body must not touch count, or a remaining member would drop off the end.
    set.Remove(bodies[0].get());
    EXPECT_EQ(set.count, 2);
}

TEST(PhysIndexSet, OnlyBodiesOfTheOwnerAreAccepted)
{
    cPhysManager mine, other;
    auto body = test::BodyAt(other, 3);
    auto unplaced = std::make_unique<cPhysicsObject>();
    for (int kind : {0, 1})
    {
        // A size of 0 still gives a first block of 64 entries.
        cPhysIndexSetHolder holder(0, kind);
        EXPECT_EQ(holder.set->capacity, 64);
        holder.set->Add(body.get());
        EXPECT_EQ(holder.set->count, 0) << "no owner yet";
        holder.SetOwner(nullptr);
        EXPECT_EQ(holder.set->ownerTag, -1);
        holder.SetOwner(&mine);
        // Index 3 would be a valid slot in this manager too. Only the owner check keeps another
        // manager's body from passing for one of its own.
        holder.set->Add(body.get());
        holder.set->Add(unplaced.get());
        holder.set->Add(nullptr);
        EXPECT_EQ(holder.set->count, 0);
        EXPECT_EQ(holder.set->Contains(body.get()), 0);
        holder.SetOwner(&other);
        holder.set->Add(body.get());
        EXPECT_EQ(holder.set->Contains(body.get()), 1);
        holder.Destroy();
        EXPECT_EQ(holder.set, nullptr);
    }
}
