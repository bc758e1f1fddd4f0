/*
 * Checks the lookup structures behind script names and objects: the string hash, the indexed
 * string table, the class, state and function records, and the handle table. The cases concentrate
 * on borders where a lookup could go wrong, such as bytes above 127, equal names, null input,
 * indexes past the end and slots used again. Hashes and records are made with Create and ended
 * with Destroy or Release, and the tests follow who holds a reference.
 */
#include "quorblet/script_class.h"
#include "quorblet/script_handle.h"
#include "quorblet/script_strings.h"
#include "quorblet/str_hash.h"
#include "quorblet/str_table.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(StrHash, KeysStayInRangeForEveryByteAndStopAtTheFirstBlank)
{
    // The expected key is the sum of the bytes taken as signed chars, up to the first blank,
    // brought into 0 to buckets - 1. A C++ remainder keeps the sign of the sum, hence the added
    // bucket count: -128 % 39 is -11, which becomes 28.
    struct
    {
        const char* name;
        int buckets;
        int key;
    } cases[] = {
        {"ab", 16, (97 + 98) % 16},
        {"ab tail", 16, (97 + 98) % 16},
        {"\xE9t\xE9", 39, ((-23 + 116 - 23) % 39 + 39) % 39}, // sum -> 70: positive
        {"\xFF\xFF", 7, ((-2 % 7) + 7) % 7},                  // negative sum
        {"\x80", 39, ((-128 % 39) + 39) % 39},
        {nullptr, 39, 0},
        {"", 4, 0},
    };
    for (const auto& c : cases)
    {
        const int key = cStrHash::GetKey(c.name, c.buckets);
        EXPECT_EQ(key, c.key) << (c.name ? c.name : "(null)");
        EXPECT_GE(key, 0);
        EXPECT_LT(key, c.buckets);
    }
}

TEST(StrHash, EqualNamesKeepTheirOrderAndNamesMatchUpToABlank)
{
    cStrHash* hash = cStrHash::Create(4);
    EXPECT_TRUE(hash->UsesInlineBuckets());
    hash->Add("lamp", 1);
    // The hex escape ends at 'l' because that is not a hex digit; a letter from a to f there would
    // be read as part of the escape.
    hash->Add("\xC3\xA9lan", 5);
    hash->Add("lamp", 2);
    const cHNod* first = hash->Get("lamp");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value, 1);
    EXPECT_EQ(hash->Get("lamp post")->value, 1);
    EXPECT_EQ(hash->GetNext("lamp", const_cast<cHNod*>(first))->value, 2);
    EXPECT_EQ(hash->Get("\xC3\xA9lan")->value, 5);
    // "lam" sums to 314 and "lamp" to 426, both 2 modulo 4. The names share a bucket, so the
    // comparison of the full name must tell them apart.
    EXPECT_EQ(hash->Get("lam"), nullptr);
    EXPECT_EQ(hash->Get(nullptr), nullptr);

    const int bucket = hash->Key("lamp");
    cHNod* head = hash->GetTableEntry(bucket);
    // The cast is needed because Get returns a const node. After this call the pointer first must
    // not be used to read value 1 again; the lookup now finds 2.
    hash->Delete(const_cast<cHNod*>(first));
    EXPECT_EQ(hash->GetTableEntry(bucket), head) << "the head node stays";
    EXPECT_EQ(hash->Get("lamp")->value, 2);
    EXPECT_EQ(hash->Get(bucket, 2)->value, 2);
    cStrHash::Destroy(hash);
    EXPECT_EQ(hash, nullptr);

    hash = cStrHash::Create(39);
    EXPECT_FALSE(hash->UsesInlineBuckets());
    EXPECT_EQ(hash->Zero(), 39);
    cStrHash::Destroy(hash);
}

TEST(StrTable, FindsStringsWithAndWithoutAHash)
{
    cStrTable table;
    EXPECT_EQ(table.Add("alpha"), 0);
    // A null string still takes an index and reads back as "", so later indexes are not shifted.
    EXPECT_EQ(table.Add(nullptr), 1);
    EXPECT_EQ(table.Add("beta"), 2);
    EXPECT_STREQ(table.Get(1), "");
    EXPECT_EQ(table.Find("beta"), 2);
    EXPECT_EQ(table.FindFrom("alpha", 1), -1);
    // The hash is made after three strings were added, so it must take those in as well as later
    // ones. Clear empties it but keeps it in use.
    table.CreateHash();
    EXPECT_EQ(table.Find("beta"), 2);
    EXPECT_EQ(table.Add("gamma"), 3);
    EXPECT_EQ(table.Find("gamma"), 3);
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Find("alpha"), -1);
    EXPECT_TRUE(table.HasHash());
}

TEST(ScriptClassRecords, FunctionsDeclaredAlikeAreSharedByReference)
{
    const uint32_t params[] = {0x7FFFFFEA};
    cScrClass* scrClass = cScrClass::Create("Door", "cBaseClass", 2, 9);
    cFncClass* open = cFncClass::Create("Open", 0x7FFFFFD8, 1, 1, 0, 16, params);
    scrClass->functions->Add(open);
    cStaClass* locked = cStaClass::Create("Locked", nullptr, 1, 9);
    cFncClass* same = cFncClass::Create("Open", 0x7FFFFFD8, 1, 1, 0, 16, params);
    ASSERT_TRUE(same->IsSame(*open));
    // This copy served the comparison alone and is released. The state shares open instead, and
    // AddRef pays for that second holder, so the count is 2 before the class is destroyed.
    cFncClass::Release(same);
    open->AddRef();
    locked->AddFunction(open);
    scrClass->AddState(locked);
    EXPECT_EQ(open->GetRefCount(), 2);
    EXPECT_TRUE(open->IsLatent());
    EXPECT_EQ(open->GetParamCount(), 1);

    EXPECT_EQ(scrClass->FindFunction("Open"), 0);
    // -1 selects the class's own table, 0 the first state's; 1 is past the single state and gives
    // null.
    EXPECT_EQ(scrClass->GetCoreTable(-1), scrClass->coreTable);
    EXPECT_EQ(scrClass->GetCoreTable(0), locked->coreTable);
    EXPECT_EQ(scrClass->GetCoreTable(1), nullptr);
    EXPECT_EQ(scrClass->GetCoreEntry(0, 9), nullptr);
    EXPECT_LT(scrClass->GetCoreEntry(0, 0)->start, 0);
    cScrClass::Destroy(scrClass);
    EXPECT_EQ(scrClass, nullptr);
}

TEST(Handles, AStaleHandleReadsAsNullEvenAfterItsSlotIsReused)
{
    int a = 1, b = 2;
    cHandleTable<int> table;
    const tScrHandle first = table.Add(&a);
    EXPECT_NE(first, kNullHandle);
    EXPECT_EQ(table.Get(first), &a);
    table.Remove(first);
    EXPECT_EQ(table.Get(first), nullptr);
    const tScrHandle second = table.Add(&b);
    // The slot is the same but the handles differ, so a handle must carry more than its index.
    // That is what keeps the first one from reading b.
    EXPECT_EQ(HandleIndex(second), HandleIndex(first));
    EXPECT_EQ(table.Get(first), nullptr);
    EXPECT_EQ(table.Get(second), &b);
    EXPECT_EQ(table.Get(kNullHandle), nullptr);
    // Index 500 was never handed out, so the lookup must check the range before it reads a slot.
    EXPECT_EQ(table.Get(MakeHandle(500, 1)), nullptr);

    const tScrHandle text = cScrStrings::Store("hello");
    EXPECT_STREQ(cScrStrings::Get(text), "hello");
    cScrStrings::Release(text);
    EXPECT_EQ(cScrStrings::Get(text), nullptr);
    EXPECT_EQ(cScrStrings::Store(nullptr), kNullHandle);
}
} // namespace
