// Data-item trees and definition pools: storing values, finding children, declarations and the
// items made from them, custom widths, and the definition-pool file.
#include "quorblet/data_item_file.h"
#include "quorblet/model_log.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Gives a node on the heap. Once it is added to a tree, the tree owns it and the caller must not
// delete it.
cDataItemNode* NamedNode(const char* key, const char* userName)
{
    auto* node = new cDataItemNode(key);
    node->SetUserName(userName);
    return node;
}

TEST(DataItemTree, StoringPastTheEndGrowsAndZeroFillsAndANegativeIndexAppends)
{
    cDataItemInt item("value");
    // The value comes first, then the index: storing 7 at index 5 of an empty item makes six
    // values, the five before it zero. An index of -1 means the end, so the 9 below goes to index
    // 6.
    ASSERT_EQ(item.Set(7, 5), 1);
    EXPECT_EQ(item.GetItemCount(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(item.Get(i), 0) << i;
    EXPECT_EQ(item.Get(5), 7);
    ASSERT_EQ(item.Set(9, -1), 1);
    EXPECT_EQ(item.GetItemCount(), 7);
    EXPECT_EQ(item.Get(6), 9);
    EXPECT_EQ(item.Get(7), 0); // outside: zero, not a read past the block
    EXPECT_EQ(item.Get(-1), 0);
}

TEST(DataItemTree, AnItemHoldsAtMost65535Values)
{
    cDataItemLiteral item("word");
    // Index 65534 is the last one possible. Index 65535 would need 65536 values, one more than the
    // limit, and so would appending to the full item; both are refused and leave the item as it
    // was.
    ASSERT_EQ(item.Set("last", 65534), 1);
    EXPECT_EQ(item.GetItemCount(), 65535);
    EXPECT_EQ(item.Set("wraps", 65535), 0);
    EXPECT_EQ(item.Set("wraps", -1), 0);
    EXPECT_EQ(item.GetItemCount(), 65535);
    EXPECT_STREQ(item.Get(65534), "last");
    EXPECT_EQ(item.SetItemCount(65536), 0);
    ASSERT_EQ(item.SetItemCount(2), 1); // shrinking releases the texts beyond
    EXPECT_EQ(item.GetItemCount(), 2);
}

TEST(DataItemTree, ChildrenAreFoundByKeyAndUserNameOneLevelDownAtMost)
{
    cDataItemNode root("root");
    cDataItemNode* first = NamedNode("bone", "Spine");
    cDataItemNode* second = NamedNode("bone", "Head");
    root.Add(first);
    root.Add(second);
    cDataItemNode* grandchild = NamedNode("shader", "");
    second->Add(grandchild);
    cDataItemNode* deep = NamedNode("deep", "");
    grandchild->Add(deep);

    EXPECT_EQ(root.Get("bone", "Head"), second);
    // Without a user name the first child with the key wins; a null key matches on the user name
    // alone.
    EXPECT_EQ(root.Get("bone"), first);
    EXPECT_EQ(root.Get(nullptr, "Head"), second);
    // The last argument is how many levels below the root's own children are searched: 0 misses
    // shader, 1 finds it, and deep, one level further down, stays out of reach.
    EXPECT_EQ(root.Get("shader", nullptr, 0), nullptr);
    EXPECT_EQ(root.Get("shader", nullptr, 1), grandchild);
    EXPECT_EQ(root.Get("deep", nullptr, 1), nullptr);
    EXPECT_EQ(root.Find(second), 1);
    EXPECT_EQ(root.Find(deep), -1);

    // Remove unhooks the child and hands it back, so the caller has to delete it. Delete destroys
    // the child itself, and the nodes below it go too, so second, grandchild and deep are not used
    // afterwards.
    cDataItem* taken = root.Remove(0);
    EXPECT_EQ(taken, first);
    EXPECT_EQ(root.GetItemCount(), 1);
    EXPECT_EQ(root.Get(0), second);
    delete taken;
    root.Delete(0);
    EXPECT_EQ(root.GetItemCount(), 0);
}

TEST(DataItemTree, TheNamesAreCutToTheirFields)
{
    const std::string longName(40, 'n');
    cDataItemFloat item(longName.c_str());
    EXPECT_EQ(std::strlen(item.GetName()), 31u);
    item.SetUserName(std::string(80, 'u').c_str());
    EXPECT_EQ(std::strlen(item.GetUserName()), 63u);
    item.SetUserName(nullptr);
    EXPECT_STREQ(item.GetUserName(), "");
}

TEST(DataItemTree, TypeNamesAndCodes)
{
    EXPECT_EQ(cDataItem::GetTypeCode("FLOAT"), cDataItem::FLOAT);
    EXPECT_EQ(cDataItem::GetTypeCode("float"), cDataItem::UNKNOWN);
    EXPECT_STREQ(cDataItem::GetTypeName(cDataItem::CUSTOM), "CUSTOM");
    // The code -1 belongs to UNKNOWN and counts as valid, while 7 lies past the last type: it has
    // no name, so a caller has to expect null for such a code.
    EXPECT_STREQ(cDataItem::GetTypeName(-1), "UNKNOWN");
    EXPECT_EQ(cDataItem::GetTypeName(7), nullptr);
    EXPECT_EQ(cDataItem::IsTypeValid(-1), 1);
    EXPECT_EQ(cDataItem::IsTypeValid(7), 0);
}

TEST(DataItemPool, AMultiTypeDeclarationMakesACustomItemWhoseWidthRepeatsTheRow)
{
    cDataItemDefPool pool;
    pool.AddItemDef("vertex_pos", cDataItem::FLOAT, cDataItem::FLOAT, cDataItem::FLOAT, cDataItem::UNKNOWN);
    cDataItem* item = pool.CreateItem("vertex_pos");
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->GetType(), cDataItem::CUSTOM);
    auto* custom = static_cast<cDataItemCustom*>(item);
    ASSERT_EQ(custom->GetSubItemCount(), 3);
    EXPECT_STREQ(custom->GetSubItem(2)->GetName(), "vertex_pos:2");
    custom->SetItemCount(4);
    // Two repeats of three types make six sub-items, and the new ones take over the count of four
    // rows. The names repeat with the row: sub-item 4 is field 4 - 3 = 1 of the second repeat.
    ASSERT_EQ(custom->SetWidth(2), 1);
    EXPECT_EQ(custom->GetSubItemCount(), 6);
    EXPECT_EQ(custom->GetSubItem(5)->GetItemCount(), 4);
    EXPECT_STREQ(custom->GetSubItem(4)->GetName(), "vertex_pos:1");
    ASSERT_EQ(custom->SetWidth(2), 1); // given again: the same row, not multiplied
    EXPECT_EQ(custom->GetSubItemCount(), 6);
    EXPECT_EQ(custom->SetWidth(0), 0);
    // This would make 90000 sub-items. A refused width leaves the item usable, with its four rows.
    EXPECT_EQ(custom->SetWidth(30000), 0);
    EXPECT_EQ(custom->GetItemCount(), 4);
    // Takes the pointer by reference and sets it to null. custom still holds the old address and
    // must not be used after this.
    cDataItemDefPool::DestroyItem(item);
    EXPECT_EQ(item, nullptr);
}

TEST(DataItemPool, DeclarationsAndWhatTheyCreate)
{
    cDataItemDefPool pool;
    pool.AddItemDef("count", cDataItem::INT, cDataItem::UNKNOWN);
    pool.AddItemDef("count", cDataItem::FLOAT, cDataItem::UNKNOWN); // the first declaration stays
    // A key declared by name alone has no type yet. The index given back is what types are added
    // through, and until then nothing can be created from the key.
    const int empty = pool.AddItemDef("empty");
    EXPECT_EQ(pool.GetDefCount(), 2);

    cDataItem* count = pool.CreateItem("count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetType(), cDataItem::INT);
    delete count;
    EXPECT_EQ(pool.CreateItem("empty"), nullptr); // no type yet
    EXPECT_EQ(pool.CreateItem("missing"), nullptr);
    EXPECT_EQ(cDataItemDefPool::CreateItem("x", cDataItem::UNKNOWN), nullptr);

    // A node stands alone and a row holds values only.
    test::LogCapture log;
    EXPECT_EQ(pool.AddItemDefCustomType(empty, cDataItem::NODE), 1);
    EXPECT_EQ(pool.AddItemDefCustomType(empty, cDataItem::INT), 0);
    const int row = pool.AddItemDef("row");
    EXPECT_EQ(pool.AddItemDefCustomType(row, cDataItem::INT), 1);
    EXPECT_EQ(pool.AddItemDefCustomType(row, cDataItem::CUSTOM), 0);
    EXPECT_EQ(pool.AddItemDefCustomType(99, cDataItem::INT), 0);

    // Fills the pool from its present count. The keys have to differ, since a name given twice
    // without types ends the program. A full pool only gives -1.
    for (int i = pool.GetDefCount(); i < cDataItemDefPool::MAX_DEFS; ++i)
        pool.AddItemDef(("key" + std::to_string(i)).c_str());
    EXPECT_EQ(pool.AddItemDef("one_too_many"), -1);
}

TEST(DataItemPool, DeclaringAKeyTwiceByNameAloneEndsTheProgram)
{
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            cDataItemDefPool pool;
            pool.AddItemDef("bone");
            pool.AddItemDef("bone");
        },
        ::testing::ExitedWithCode(255), "Item 'bone' already declared");
}

TEST(DataItemPool, APoolFileGivesBackTheSameDeclarationsInOrder)
{
    test::TempDir dir;
    cDataItemDefPool saved;
    saved.AddItemDef("vertex_pos", cDataItem::FLOAT, cDataItem::FLOAT, cDataItem::FLOAT, cDataItem::UNKNOWN);
    saved.AddItemDef("mesh", cDataItem::NODE, cDataItem::UNKNOWN);
    saved.AddItemDef("onoff", cDataItem::INT, cDataItem::INT, cDataItem::UNKNOWN);
    saved.AddItemDef("untyped");
    ASSERT_EQ(saved.Save(dir.File("keys.pool").c_str()), 1);
    const std::string text = test::ReadWholeFile(dir.File("keys.pool"));
    EXPECT_NE(text.find("type (name:\"vertex_pos\", count:3)\t{\tFLOAT FLOAT FLOAT }"), std::string::npos)
        << text;

    cDataItemDefPool loaded;
    ASSERT_EQ(loaded.Load(dir.File("keys.pool").c_str()), 1);
    ASSERT_EQ(loaded.GetDefCount(), saved.GetDefCount());
    for (int i = 0; i < saved.GetDefCount(); ++i)
    {
        const tDataItemDef& a = *saved.GetDef(i);
        const tDataItemDef& b = *loaded.GetDef(i);
        EXPECT_STREQ(a.szName, b.szName);
        // The counts have to match before the types are compared, or the loop could look at
        // entries that the loaded declaration does not have.
        ASSERT_EQ(a.nTypes, b.nTypes) << a.szName;
        for (int t = 0; t < a.nTypes; ++t)
            EXPECT_EQ(a.types[t], b.types[t]);
    }
    EXPECT_EQ(loaded.Load(dir.File("missing.pool").c_str()), 0);
}

TEST(DataItemPool, ABrokenPoolFileAddsNothing)
{
    struct tCase
    {
        const char* text;
        const char* message;
    };
    // The first text opens with a valid declaration of a, so a loader that added entries as it
    // went would leave it behind. Since pre is declared before each load, a count of 1 afterwards
    // shows that nothing was kept.
    const tCase cases[] = {
        {"defpool { type (name:\"a\") { INT } type (name:\"b\") { FLOT } }", "invalid type 'FLOT' of 'b'"},
        {"defpool { type (name:\"a\") { INT } type (name:\"a\") { INT } }", "item 'a' already declared"},
        {"defpool { type (name:\"pre\") { INT } }", "item 'pre' already declared"},
        {"defpool { type (name:\"n\") { NODE INT } }", "invalid type 'INT' of 'n'"},
        {"defpool { type { INT } }", "invalid declaration name ''"},
        {"defpool { type (name:\"a\") { INT ", "premature EOF in item 'type'"},
    };
    test::LogCapture log;
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        cDataItemDefPool pool;
        pool.AddItemDef("pre", cDataItem::INT, cDataItem::UNKNOWN);
        log.Clear();
        EXPECT_EQ(pool.LoadText("keys.pool", c.text, static_cast<unsigned>(std::strlen(c.text))), 0);
        EXPECT_EQ(pool.GetDefCount(), 1);
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
    }
}

TEST(DataItemPool, CheckedReadsGiveZeroForAValueThatIsNotThere)
{
    cDataItemDefPool pool;
    pool.AddItemDef("vertex_weight_indexed", cDataItem::FLOAT, cDataItem::INT, cDataItem::UNKNOWN);
    cDataItem* weights = pool.CreateItem("vertex_weight_indexed");
    auto* custom = static_cast<cDataItemCustom*>(weights);
    static_cast<cDataItemFloat*>(custom->GetSubItem(0))->Set(0.5f, 0);
    static_cast<cDataItemInt*>(custom->GetSubItem(1))->Set(3, 0);
    // The arguments after the item are the field and then the row. A wrong type, field or row and
    // a null item all give zero, or null for a text, so a zero alone does not tell a stored value
    // from a missing one.
    EXPECT_EQ(DataItemFloat(weights, 0, 0), 0.5f);
    EXPECT_EQ(DataItemInt(weights, 1, 0), 3);
    EXPECT_EQ(DataItemInt(weights, 0, 0), 0);   // a float field
    EXPECT_EQ(DataItemFloat(weights, 2, 0), 0); // no such field
    EXPECT_EQ(DataItemFloat(weights, 0, 1), 0); // no such row
    EXPECT_EQ(DataItemText(weights, 0, 0), nullptr);
    EXPECT_EQ(DataItemFloat(nullptr, 0, 0), 0);
    delete weights;
}
} // namespace
