/*
 * Checks the growable array cList: when its capacity changes, how removal and insertion move
 * elements, and which pointers and indexes come back. Most cases build a small list, apply one
 * operation and compare the contents together with the capacity, since an unexpected reallocation
 * would otherwise go unseen. Later cases cover arguments that refer into the list itself, rejected
 * indexes, and a derived list whose overrides are reached through a base pointer.
 */
#include "quorblet/list.h"
#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testing::ElementsAreArray;
using testing::HasSubstr;

namespace
{
// Reads through the raw item pointer, so it also checks that the elements lie next to each other
// in index order.
std::vector<int> Contents(const cList<int>& list)
{
    return std::vector<int>(list.GetItems(), list.GetItems() + list.Count());
}

// The caller owns the returned list. The default capacity of 8 leaves room, so tests with three
// items see no growth.
cList<int>* MakeList(std::initializer_list<int> items, int capacity = 8, int growStep = 4)
{
    auto* list = new cList<int>(capacity, growStep);
    for (int item : items)
        list->Add(item);
    return list;
}

TEST(List, GrowsByItsStepOnlyWhenFull)
{
    // With capacity 0 nothing is allocated until the first add. The step of 4 then applies when
    // the list is full: adding the fifth element gives 8 and the ninth gives 12.
    cList<int> list(0, 4);
    EXPECT_EQ(list.GetCapacity(), 0);
    EXPECT_EQ(list.GetItems(), nullptr);
    const int expectedCapacity[] = {4, 4, 4, 4, 8, 8, 8, 8, 12};
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(list.AddIndex(i * 10), i);
        EXPECT_EQ(list.GetCapacity(), expectedCapacity[i]) << "after adding element " << i;
    }
    EXPECT_THAT(Contents(list), ElementsAreArray({0, 10, 20, 30, 40, 50, 60, 70, 80}));

    // Filling the last free slot does not grow the list; the fourth add does, from 3 to 4.
    cList<int> preset(3, 1);
    preset.Add(1);
    preset.Add(2);
    const int* stored = preset.Add(3);
    EXPECT_EQ(preset.GetCapacity(), 3);
    EXPECT_EQ(*stored, 3);
    preset.Add(4);
    EXPECT_EQ(preset.GetCapacity(), 4);
}

TEST(List, ReserveMakesRoomForManyAddsInOneStep)
{
    // A step of 1 would change the capacity on nearly each add, so an unchanged value shows that
    // Reserve did the whole job.
    std::unique_ptr<cList<int>> list(MakeList({1, 2, 3}, 4, 1));
    list->Reserve(1000);
    const int reserved = list->GetCapacity();
    for (int i = 3; i < 1000; ++i)
        list->Add(i);
    EXPECT_EQ(list->GetCapacity(), reserved) << "no growth step while filling what was reserved";
    EXPECT_EQ(list->Count(), 1000);
    EXPECT_EQ((*list)[2], 3);
    list->Reserve(10);
    EXPECT_EQ(list->GetCapacity(), reserved) << "never shrinks";
}

TEST(List, RemovalKeepsOrOverwritesOrder)
{
    struct Case
    {
        const char* name;
        bool keepOrder;
        int index;
        std::vector<int> expected;
    } const cases[] = {
        {"fast first", false, 0, {3, 2}},  {"ordered first", true, 0, {2, 3}},
        {"fast middle", false, 1, {1, 3}}, {"ordered middle", true, 1, {1, 3}},
        {"fast last", false, 2, {1, 2}},   {"ordered last", true, 2, {1, 2}},
    };
    // RemoveFast fills the hole with the last element, so dropping index 0 of {1, 2, 3} gives {3,
    // 2}. Remove shifts the tail down and gives {2, 3}.
    for (const Case& c : cases)
    {
        std::unique_ptr<cList<int>> list(MakeList({1, 2, 3}));
        if (c.keepOrder)
            list->Remove(c.index);
        else
            list->RemoveFast(c.index);
        EXPECT_EQ(Contents(*list), c.expected) << c.name;
        EXPECT_EQ(list->GetCapacity(), 8) << c.name;
    }
}

TEST(List, InsertShiftsTheTailOrPlacesBeyondTheEnd)
{
    struct Case
    {
        int index;
        std::vector<int> expected;
    } const cases[] = {{0, {9, 1, 2, 3}}, {1, {1, 9, 2, 3}}, {3, {1, 2, 3, 9}}};
    for (const Case& c : cases)
    {
        // Capacity 3 is already full, so each insert also has to grow the list, to 3 + 2 = 5.
        // Index 3 equals the count and appends.
        std::unique_ptr<cList<int>> list(MakeList({1, 2, 3}, 3, 2));
        EXPECT_EQ(*list->Insert(c.index, 9), 9);
        EXPECT_EQ(Contents(*list), c.expected) << "insert at " << c.index;
        EXPECT_EQ(list->GetCapacity(), 5);
    }

    cList<int> sparse(4, 4);
    sparse.Add(1);
    sparse.Insert(5, 7); // beyond the capacity by less than one step: grows once
    // GetLast is the index of the last element, so the list now counts six. The values in the gap,
    // 1 to 4, are not checked.
    EXPECT_EQ(sparse.GetLast(), 5);
    EXPECT_EQ(sparse.GetCapacity(), 8);
    EXPECT_EQ(sparse[0], 1);
    EXPECT_EQ(sparse[5], 7);
}

TEST(List, AddingAnElementOfTheListItselfSurvivesTheGrowth)
{
    cList<int> list(2, 1);
    list.Add(5);
    list.Add(6);
    // The argument refers into the array that growth replaces, so its value has to outlive the
    // move. {5, 6} becomes {5, 6, 5}, then the insert, full again, gives {5, 5, 6, 5}.
    list.Add(list[0]);
    list.Insert(0, list[2]);
    EXPECT_THAT(Contents(list), ElementsAreArray({5, 5, 6, 5}));
}

// The address returned is that of the element now in the list, also when adding grew the array.
TEST(List, AddReturnsTheStoredElementAfterGrowing)
{
    const struct
    {
        int capacity, growStep, before;
    } cases[] = {{2, 2, 2}, {0, 4, 0}, {3, 1, 3}, {8, 4, 1}};
    // The first and third lists are full, the second has no storage yet, and the last has room and
    // does not grow.
    for (const auto& c : cases)
    {
        cList<int> list(c.capacity, c.growStep);
        for (int i = 0; i < c.before; ++i)
            list.Add(i);
        const int* stored = list.Add(99);
        EXPECT_EQ(stored, &list[c.before]) << c.capacity << " " << c.growStep;
        EXPECT_EQ(list[c.before], 99);
    }
}

TEST(List, AnIndexOutOfRangeIsAnAssertionAndChangesNothing)
{
    std::unique_ptr<cList<int>> list(MakeList({1, 2, 3}, 4, 2));
    test::LogCapture log;
    list->Remove(3);
    list->RemoveFast(-1);
    // Index 6 is capacity 4 plus step 2, the first slot that one growth step cannot provide. It is
    // refused before growing, so the capacity stays 4.
    EXPECT_EQ(list->Insert(6, 0), nullptr);
    EXPECT_THAT(log.Text(), HasSubstr("inRange"));
    EXPECT_THAT(Contents(*list), ElementsAreArray({1, 2, 3}));
    EXPECT_EQ(list->GetCapacity(), 4);
}

// A derived list, as the script tables make them, sees every size change through the base.
class JournalList : public cList<int>
{
public:
    JournalList() : cList<int>(0, 2) {}
    int* Add(const int& item) override { return Log("Add", cList<int>::Add(item)); }
    int* Insert(int index, const int& item) override
    {
        return Log("Insert", cList<int>::Insert(index, item));
    }
    int AddIndex(const int& item) override
    {
        journal += "AddIndex ";
        return cList<int>::AddIndex(item);
    }
    void RemoveFast(int index) override { journal += "RemoveFast ", cList<int>::RemoveFast(index); }
    void Remove(int index) override { journal += "Remove ", cList<int>::Remove(index); }

    std::string journal;

private:
    // Passes the stored pointer through, so an override can write its journal entry and return the
    // base result in one expression.
    int* Log(const char* operation, int* stored)
    {
        journal += operation + std::string(" ");
        return stored;
    }
};

TEST(List, SizeChangingOperationsAreVirtual)
{
    auto* journal = new JournalList;
    cList<int>* list = journal;
    list->Add(1);
    list->AddIndex(2);
    list->Insert(0, 3);
    list->RemoveFast(0);
    list->Remove(0);
    // The exact text also shows that no base operation calls another overridden one: an AddIndex
    // built on the virtual Add would leave an extra entry.
    EXPECT_EQ(journal->journal, "Add AddIndex Insert RemoveFast Remove ");
    // The steps give {1}, {1, 2}, {3, 1, 2}, {2, 1} after the fast removal, and {1}.
    EXPECT_THAT(Contents(*list), ElementsAreArray({1}));
    // Deleting a JournalList through the base pointer requires a virtual destructor in cList.
    delete list;
}
} // namespace
