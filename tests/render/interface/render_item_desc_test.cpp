// The settings tree: building with the values Add gives, the search order of FindChild (direct
// children before deeper nodes), and the ownership of the whole tree by its root.
#include "quorblet/debug_system.h"
#include "quorblet/render_item_desc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Root "Velquarin Render" > "DirectX" > adapter > "FullScreen" / "Windowed" > "16 bit" / "32 bit",
// each depth holding "Resolutions" with 640 x 480 at 60 Hz and 800 x 600 at 85 Hz.
std::unique_ptr<cRenderItemDesc> BuildTree()
{
    auto root = std::make_unique<cRenderItemDesc>();
    root->Set("Velquarin Render");
    cRenderItemDesc* adapter = root->Add(1, "DirectX")->Add("Test Adapter");
    for (const char* mode : {"FullScreen", "Windowed"})
    {
        cRenderItemDesc* window = adapter->Add(mode);
        for (int bits : {16, 32})
        {
            // The string is a temporary that ends with this statement, so the node has to copy the
            // text; a later test still reads "32 bit" from it.
            cRenderItemDesc* depth = window->Add(bits, (std::to_string(bits) + " bit").c_str());
            cRenderItemDesc* resolutions = depth->Add("Resolutions");
            resolutions->Add(tRenderItemValue{{640, 480, 60}}, "640 x 480");
            resolutions->Add(tRenderItemValue{{800, 600, 85}}, "800 x 600");
        }
    }
    return root;
}

// A value left out becomes the child's position: Gamma, the fourth child, gets 3. Set with text
// alone replaces the text and leaves the value 5.
TEST(RenderItemDesc, AddGivesDescribedChildrenTheirPosition)
{
    cRenderItemDesc node;
    EXPECT_EQ(node.GetDesc(), nullptr);
    EXPECT_EQ(node.GetInt(), 0);
    node.Add(7);
    node.Add(8, "eight");
    node.Add();
    cRenderItemDesc* fourth = node.Add("Gamma");
    EXPECT_EQ(fourth->GetInt(), 3);
    EXPECT_STREQ(node.GetDesc(3), "Gamma");
    EXPECT_EQ(node.Get(0)->GetInt(), 7);
    EXPECT_EQ(node.GetDesc(0), nullptr);
    EXPECT_EQ(node.GetSize(), 4);
    EXPECT_EQ(node.Get(4), nullptr);
    EXPECT_EQ(node.Get(-1), nullptr);

    node.Set("first", 5);
    node.Set("second");
    EXPECT_STREQ(node.GetDesc(), "second");
    EXPECT_EQ(node.GetInt(), 5);
}

// The second argument of FindChild decides how far it looks: 0 stops at the direct children, 1
// goes on into the levels below.
TEST(RenderItemDesc, DirectChildrenWinOverDeeperNodes)
{
    auto root = BuildTree();
    cRenderItemDesc* adapter = root->FindChild("Adapter", 1);
    ASSERT_NE(adapter, nullptr);
    cRenderItemDesc* fullScreen = adapter->Get(0);

    EXPECT_EQ(fullScreen->FindChild("bit", 0), fullScreen->Get(0)); // substring match
    EXPECT_EQ(adapter->FindChild("bit", 0), nullptr);
    // FullScreen comes before Windowed, so its first depth, 16 bit, is the one found.
    EXPECT_EQ(adapter->FindChild("bit", 1), fullScreen->Get(0));
    EXPECT_EQ(adapter->FindChild("Windowed", 1), adapter->Get(1));
    EXPECT_EQ(root->FindChild("bit", 1)->GetInt(), 16);
    EXPECT_EQ(root->FindChild("BIT", 1), nullptr);       // case-sensitive
    EXPECT_EQ(root->FindChild("Velquarin", 1), nullptr); // a node does not match itself
}

TEST(RenderItemDesc, ValueSearches)
{
    auto root = BuildTree();
    cRenderItemDesc* depth32 = root->FindChild(32, 1);
    ASSERT_NE(depth32, nullptr);
    EXPECT_STREQ(depth32->GetDesc(), "32 bit");

    // A tRenderRes matches on width and height alone, so the 0 finds the node with 85. A
    // tRenderItemValue matches on all three words, so 60 finds nothing and 85 does.
    cRenderItemDesc* found = depth32->FindChild(tRenderRes{800, 600, 0}, 1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetValue().word[2], 85); // whatever its refresh rate
    // Resolutions is the only child of the depth, and 800 x 600 is its second.
    EXPECT_EQ(found, depth32->Get(0)->Get(1));

    EXPECT_EQ(depth32->FindChild(tRenderItemValue{{800, 600, 60}}, 1), nullptr);
    EXPECT_EQ(depth32->FindChild(tRenderItemValue{{800, 600, 85}}, 1), found);
    EXPECT_EQ(depth32->FindChild(tRenderRes{800, 601, 85}, 1), nullptr);
}

TEST(RenderItemDesc, DeletingTheRootFreesTheWholeTree)
{
    // The flag and the counters are static and shared with other tests, so the flag is put back at
    // the end and the counters are compared by their growth.
    const int counting = cDebugSystem::m_bInited;
    cDebugSystem::m_bInited = 1;
    const int mallocs = cDebugSystem::m_nMallocCount;
    const int frees = cDebugSystem::m_nFreeCount;
    auto root = BuildTree();
    root->WriteDesc("");
    // Without this check the next comparison would also hold at 0 = 0, with nothing counted.
    EXPECT_GT(cDebugSystem::m_nMallocCount, mallocs);
    root.reset();
    EXPECT_EQ(cDebugSystem::m_nMallocCount - mallocs, cDebugSystem::m_nFreeCount - frees);
    cDebugSystem::m_bInited = counting;
}
} // namespace
