// The string store: blocks with a capacity that assignment reuses, reserves, cut writes, appends,
// read-only constants and the kept length of each text.
#include "quorblet/script_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The bytes of the block after the text, which must all be zero.
bool TailIsClear(tScrHandle handle)
{
    // The scan starts at the terminating zero and ends at Capacity - 1. The handle must be live,
    // since a released one gives a null text and strlen cannot take that.
    const char* text = cScrStrings::Get(handle);
    for (int i = static_cast<int>(std::strlen(text)); i < cScrStrings::Capacity(handle); ++i)
    {
        if (text[i] != 0) return false;
    }
    return true;
}

TEST(ScriptStrings, AssignmentKeepsTheHandleAndReusesABlockThatFits)
{
    tScrHandle text = cScrStrings::Store("a longer text");
    const int capacity = cScrStrings::Capacity(text);
    // The capacity counts the terminating zero: 13 characters give 14, and the 28 characters
    // assigned below give 29.
    EXPECT_EQ(capacity, 14);
    EXPECT_EQ(cScrStrings::Assign(text, "short"), text);
    EXPECT_STREQ(cScrStrings::Get(text), "short");
    EXPECT_EQ(cScrStrings::Capacity(text), capacity);
    EXPECT_TRUE(TailIsClear(text));

    EXPECT_EQ(cScrStrings::Assign(text, "a text longer than the block"), text) << "the block moves";
    EXPECT_EQ(cScrStrings::Capacity(text), 29);
    // The source starts two bytes into the block being written, so source and destination overlap
    // and the copy must allow for it.
    EXPECT_EQ(cScrStrings::Assign(text, cScrStrings::Get(text) + 2), text) << "a text from its own block";
    EXPECT_STREQ(cScrStrings::Get(text), "text longer than the block");
    // Twice 26 characters and a zero need 53 bytes, more than the 29 there are. The block has to
    // grow while the source still points into the old one, whose bytes must stay readable until
    // they are copied.
    EXPECT_EQ(cScrStrings::Append(text, cScrStrings::Get(text)), text);
    EXPECT_STREQ(cScrStrings::Get(text), "text longer than the blocktext longer than the block");

    // Assigning null releases the text and returns the null handle, whereas appending null further
    // down leaves the text and its handle alone.
    EXPECT_EQ(cScrStrings::Assign(text, nullptr), kNullHandle);
    EXPECT_EQ(cScrStrings::Get(text), nullptr);
    text = cScrStrings::Append(kNullHandle, "abc");
    EXPECT_STREQ(cScrStrings::Get(text), "abc");
    EXPECT_EQ(cScrStrings::Append(text, nullptr), text);
    cScrStrings::Release(text);
}

TEST(ScriptStrings, ReserveAndCutWritesStayInsideTheBlock)
{
    tScrHandle text = cScrStrings::Store("xyz");
    // Reserve returns a new handle with an empty text, so a caller must replace the handle it
    // passed in. Room for 4 characters means a capacity of 5.
    const tScrHandle reserved = cScrStrings::Reserve(text, 4);
    EXPECT_EQ(cScrStrings::Get(text), nullptr) << "the old block is released";
    EXPECT_EQ(cScrStrings::Capacity(reserved), 5);
    EXPECT_STREQ(cScrStrings::Get(reserved), "");
    // The result is the number of characters that fit, without the zero. The later write of "ab"
    // over "form" must also wipe the "rm" left behind it.
    EXPECT_EQ(cScrStrings::WriteCut(reserved, "formatted text"), 4);
    EXPECT_STREQ(cScrStrings::Get(reserved), "form");
    EXPECT_EQ(cScrStrings::WriteCut(reserved, "ab"), 2);
    EXPECT_TRUE(TailIsClear(reserved));
    EXPECT_EQ(cScrStrings::WriteCut(kNullHandle, "ab"), 0);
    // A negative size counts as 0, which still leaves one byte for the zero.
    const tScrHandle empty = cScrStrings::Reserve(kNullHandle, -3);
    EXPECT_EQ(cScrStrings::Capacity(empty), 1);
    cScrStrings::Release(empty);
    cScrStrings::Release(reserved);
}

TEST(ScriptStrings, ConstantsAreNeverChangedInPlace)
{
    const tScrHandle constant = cScrStrings::StoreConstant("hello");
    EXPECT_TRUE(cScrStrings::IsConstant(constant));
    EXPECT_EQ(cScrStrings::GetMutable(constant), nullptr);
    EXPECT_EQ(cScrStrings::WriteCut(constant, "HELLO"), 0);
    // Changing a constant produces a separate variable text, so copy and longer each need a
    // release of their own.
    const tScrHandle copy = cScrStrings::Assign(constant, "changed");
    EXPECT_NE(copy, constant);
    const tScrHandle longer = cScrStrings::Append(constant, " world");
    EXPECT_STREQ(cScrStrings::Get(longer), "hello world");
    cScrStrings::Release(constant);
    EXPECT_STREQ(cScrStrings::Get(constant), "hello") << "a constant outlives a plain release";

    ASSERT_NE(cScrStrings::GetMutable(copy), nullptr);
    cScrStrings::GetMutable(copy)[0] = 'C';
    EXPECT_STREQ(cScrStrings::Get(copy), "Changed");
    for (tScrHandle handle : {copy, longer})
        cScrStrings::Release(handle);
    cScrStrings::ReleaseConstant(constant);
    EXPECT_EQ(cScrStrings::Get(constant), nullptr);
}

TEST(ScriptStrings, ReleasingAllVariablesKeepsTheConstants)
{
    const tScrHandle constant = cScrStrings::StoreConstant("kept");
    const tScrHandle first = cScrStrings::Store("one"), second = cScrStrings::Store("two");
    cScrStrings::Release(first);
    const tScrHandle third = cScrStrings::Store("three");
    cScrStrings::ReleaseAllVariables();
    for (tScrHandle handle : {first, second, third})
        EXPECT_EQ(cScrStrings::Get(handle), nullptr);
    EXPECT_STREQ(cScrStrings::Get(constant), "kept");
    // Constants count as live. The expected 1 also requires that no other text is alive in the
    // whole store, so a text leaked by an earlier test in the same run would fail here.
    EXPECT_EQ(cScrStrings::GetLiveCount(), 1);
    cScrStrings::ReleaseConstant(constant);
}

TEST(ScriptStrings, AppendsInPlaceKeepTheHandleAndAClearTail)
{
    const tScrHandle text = cScrStrings::Store("ab");
    std::string expected = "ab";
    for (const char* piece : {"c", "defgh", "", "ijklmnopqrstuvwxyz", "0123456789"})
    {
        EXPECT_EQ(cScrStrings::Append(text, piece), text);
        expected += piece;
        EXPECT_EQ(cScrStrings::Get(text), expected);
        EXPECT_TRUE(TailIsClear(text));
    }
    // A shorter text, then appends into the room the longer one left.
    EXPECT_EQ(cScrStrings::Assign(text, "xy"), text);
    EXPECT_EQ(cScrStrings::Append(text, cScrStrings::Get(text)), text) << "its own text, in place";
    EXPECT_STREQ(cScrStrings::Get(text), "xyxy");
    // The source "yxy" ends at the very zero that the first copied character overwrites. A copy
    // that ran until it met a zero would not stop there, so the length must be known beforehand.
    EXPECT_EQ(cScrStrings::Append(text, cScrStrings::Get(text) + 1), text);
    EXPECT_STREQ(cScrStrings::Get(text), "xyxyyxy");
    EXPECT_TRUE(TailIsClear(text));
    cScrStrings::Release(text);
}

// The kept length must follow every way a text changes, a change in place through the mutable
// text included (a zero written into the middle shortens it, and an append then lands there).
TEST(ScriptStrings, TheLengthFollowsEveryChangeOfTheText)
{
    const tScrHandle constant = cScrStrings::StoreConstant("const");
    tScrHandle text = cScrStrings::Store("abc");
    // Captures text by reference, so it follows the handles assigned to it later on.
    const auto expectLength = [&](const char* step)
    {
        EXPECT_EQ(cScrStrings::Length(text), static_cast<int>(std::strlen(cScrStrings::Get(text)))) << step;
    };
    expectLength("stored");
    cScrStrings::Append(text, "defgh");
    expectLength("appended in place");
    cScrStrings::Append(text, "a piece longer than the block's room");
    expectLength("appended into a grown block");
    cScrStrings::Assign(text, "xy");
    expectLength("a shorter assignment");
    // A write through the mutable text passes the store by: "xy" becomes "x" with no call that
    // could update the kept length. Length and Append have to measure again, and "z" then lands at
    // index 1.
    cScrStrings::GetMutable(text)[1] = 0;
    expectLength("cut in place");
    cScrStrings::Append(text, "z");
    EXPECT_STREQ(cScrStrings::Get(text), "xz");
    expectLength("appended after a change in place");
    cScrStrings::Append(text, "a text that moves the block once more, far past its room");
    expectLength("a grown block after a change in place");
    // Index 3 cuts the grown text to "xza", so the length must drop to 3.
    cScrStrings::GetMutable(text)[3] = 0;
    expectLength("cut in the grown block");
    text = cScrStrings::Reserve(text, 8);
    expectLength("reserved");
    cScrStrings::WriteCut(text, "formatted text");
    expectLength("a cut write");
    // Released before the variable takes the handle of the joined text, or the old handle would be
    // lost.
    cScrStrings::Release(text);
    text = cScrStrings::Append(constant, "ant");
    expectLength("a constant joined");
    EXPECT_EQ(cScrStrings::Length(constant), 5);
    cScrStrings::Release(text);
    // Compared with 0 directly, because expectLength would hand strlen the null text of a released
    // handle.
    EXPECT_EQ(cScrStrings::Length(text), 0) << "a released handle";
    EXPECT_EQ(cScrStrings::Length(kNullHandle), 0);
    cScrStrings::ReleaseConstant(constant);
}
} // namespace
