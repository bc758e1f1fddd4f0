// Property trees: number texts tidied, groups inserted only at group boundaries, groups deleted
// with their commands, and the item limit.
#include "quorblet/fx_property_tree.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Checks the text and list operations of property trees. A tree is a flat list in which a group
// owns the commands that follow it, up to the next group or the end, so inserting or deleting a
// group moves a whole run of items. Small helpers build trees and flatten the item names into one
// string, which makes the order easy to compare. Indices that point at the wrong kind of item are
// expected to change nothing.
TEST(FxPropertyTree, FormatStringFloatsStripsTrailingZerosOfDecimalNumbersOnly)
{
    // A number is trimmed when it has digits on both sides of its point, so "10.", "a.5" and
    // ".500" stay. If nothing but zeros follows the point, the point goes too.
    const std::pair<const char*, const char*> cases[] = {
        {"36000.000000, 1.500000, 1", "36000, 1.5, 1"},
        {"0.020000", "0.02"},
        {"2.050", "2.05"},
        {"a.5 and 10.", "a.5 and 10."},
        {"12, \"name\"", "12, \"name\""},
        {".500", ".500"},
        {"1.0", "1"},
        {"1.000000, 2.000000, 3.250000, 0.000000", "1, 2, 3.25, 0"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases)
    {
        // The function edits its argument in place, so each literal is first copied into a
        // writable buffer.
        char text[64];
        std::snprintf(text, sizeof(text), "%s", input);
        FormatStringFloats(text);
        EXPECT_STREQ(text, expected) << input;
    }
    FormatStringFloats(nullptr);
}

void InsertGroup(cPT& tree, int index, const char* name, int classId)
{
    cPTPropGrp group;
    group.SetName(name);
    group.m_nClassId = classId;
    // The local group dies on return, so the tree must keep its own copy.
    tree.InsertGrp(index, group);
}

void InsertCommand(cPT& tree, int index, const char* name, const char* values)
{
    cPTPropCmd command;
    command.SetName(name);
    command.SetValues(values);
    tree.InsertCmd(index, command);
}

std::string Names(const cPT& tree)
{
    std::string names;
    for (int i = 0; i < tree.GetCount(); ++i)
        names += std::string(i ? " " : "") + tree.GetItem(i)->m_szName;
    return names;
}

TEST(FxPropertyTree, GroupsMoveWithTheirCommandsAndOnlyAtGroupBoundaries)
{
    cPT source;
    InsertGroup(source, 0, "A", 1);
    InsertCommand(source, 1, "a1", "1");
    InsertCommand(source, 2, "a2", "2");
    InsertGroup(source, 3, "B", 2);
    InsertCommand(source, 4, "b1", "3");

    cPT tree;
    // Source index 3 is the group B, which brings b1 along.
    tree.InsertPTGrp(0, &source, 3);
    EXPECT_EQ(Names(tree), "B b1");
    tree.InsertPTGrp(1, &source, 0); // index 1 holds a command
    EXPECT_EQ(Names(tree), "B b1");
    tree.InsertPTGrp(0, &source, 0);
    EXPECT_EQ(Names(tree), "A a1 a2 B b1");
    tree.InsertPTGrp(tree.GetCount(), &source, 1); // the source item is a command
    // Copies the commands of the source's group 0 without its header, so a1 and a2 end up under B.
    tree.InsertPTCmd(5, &source, 0);
    EXPECT_EQ(Names(tree), "A a1 a2 B b1 a1 a2");
    EXPECT_STREQ(static_cast<cPTPropCmd*>(tree.GetItem(6))->m_szValues, "2");
    EXPECT_EQ(static_cast<cPTPropGrp*>(tree.GetItem(3))->m_nClassId, 2);

    tree.DeleteGrp(1); // a command
    EXPECT_EQ(tree.GetCount(), 7);
    // Removes A with a1 and a2, taking the count from 7 to 4.
    tree.DeleteGrp(0);
    EXPECT_EQ(Names(tree), "B b1 a1 a2");
    tree.DeleteCmd(1);
    EXPECT_EQ(Names(tree), "B a1 a2");
    tree.Clear();
    EXPECT_EQ(tree.GetCount(), 0);
}

TEST(FxPropertyTree, InsertionsStopAtTheItemLimitAndCopyKeepsTheKind)
{
    cPT tree;
    // Tries five insertions past the limit, which must be dropped.
    for (int i = 0; i < cPT::MAX_ITEMS + 5; ++i)
        InsertCommand(tree, tree.GetCount(), "c", "0");
    EXPECT_EQ(tree.GetCount(), cPT::MAX_ITEMS);
    // A full tree refuses an insertion at the front too, so item 0 remains a command.
    InsertGroup(tree, 0, "G", 1);
    EXPECT_EQ(tree.GetCount(), cPT::MAX_ITEMS);
    EXPECT_FALSE(tree.IsGroup(0));

    cPTPropCmd command;
    command.SetName("keep");
    cPTPropGrp other;
    other.SetName("other");
    // Copying from the other kind of item leaves the target unchanged.
    command.Copy(other);
    EXPECT_STREQ(command.m_szName, "keep");
    std::string longName(300, 'x');
    command.SetName(longName.c_str());
    // A name keeps 31 characters, leaving room for the terminator in 32.
    EXPECT_EQ(std::string(command.m_szName), std::string(31, 'x'));
}
} // namespace
