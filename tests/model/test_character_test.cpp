// The test character of tools/test_character: every file it writes reads and writes back
// byte-identical, its exporter text imports to the very trees it builds, and its keys follow the
// analytic curves.
#include "../../tools/test_character/character_items.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Every call writes the same saved.txt in dir and returns its text by value, so two results can be
// compared in one expression although the second call overwrites the first one's file.
std::string SavedText(cDataItemFile_Model& file, const test::TempDir& dir)
{
    const std::string path = dir.File("saved.txt");
    EXPECT_EQ(file.Save(path.c_str()), 1);
    return test::ReadWholeFile(path);
}

// Counts the nodes below the given one at any depth. The node itself and items of other types are
// left out, so a root holding one node with one child node gives 2, and an empty root gives 0.
int CountNodes(const cDataItemNode& node)
{
    int count = 0;
    for (int i = 0; i < node.GetItemCount(); ++i)
        if (node.Get(i)->GetType() == cDataItem::NODE)
            count += 1 + CountNodes(*static_cast<const cDataItemNode*>(node.Get(i)));
    return count;
}

TEST(TestCharacter, EveryGeneratedFileReadsAndWritesBackByteIdentical)
{
    test::TempDir dir;
    ASSERT_TRUE(testchar::WriteCharacter(dir.Path()));
    for (const testchar::tCharacterFile& character : testchar::CharacterFiles())
    {
        SCOPED_TRACE(character.name);
        cDataItemFile_Model file;
        file.Declare(character.kind);
        ASSERT_EQ(file.Load(dir.File(character.name).c_str()), 1);
        EXPECT_EQ(SavedText(file, dir), test::ReadWholeFile(dir.File(character.name)));
    }
}

TEST(TestCharacter, ExporterTextImportsToTheGeneratorsTrees)
{
    test::TempDir dir;
    test::LogCapture log; // the mesh importer reports each mesh
    for (const testchar::tCharacterFile& character : testchar::CharacterFiles())
    {
        SCOPED_TRACE(character.exportName);
        const std::string text = character.exportText();
        cDataItemFile_Model imported;
        ASSERT_EQ(imported.ImportText(character.kind, character.exportName.c_str(), text.c_str(),
                                      static_cast<unsigned>(text.size())),
                  1)
            << log.Text();
        cDataItemNode* root = imported.GetDataRoot();
        // The comparison below covers the whole saved text, so headers and a root name that the
        // generator's tree lacks would fail it. A header that is absent is skipped.
        for (const char* header : {"author", "source", "generator"})
            if (cDataItem* item = root->Get(header)) root->Delete(root->Find(item));
        root->SetUserName(nullptr);
        cDataItemFile_Model generated;
        character.build(generated);
        EXPECT_EQ(SavedText(imported, dir), SavedText(generated, dir));
    }
}

TEST(TestCharacter, ABipedOfAboutTwentyBonesWhoseKeysFollowTheCurves)
{
    cDataItemFile_Model skeleton;
    testchar::BuildSkeleton(skeleton, true);
    // The root is not part of the 21, because CountNodes counts only what lies below its argument.
    EXPECT_EQ(CountNodes(*skeleton.GetDataRoot()), 21);
    const cDataItem* target = skeleton.GetDataRoot()->Get("node", "Bip01", 0);
    ASSERT_NE(target, nullptr);
    const cDataItem* limb = static_cast<const cDataItemNode*>(target)->Get("node", "Bip01_L_HandTarget");
    ASSERT_NE(limb, nullptr);
    EXPECT_STREQ(DataItemText(static_cast<const cDataItemNode*>(limb)->Get("limb_info"), 1, 0),
                 "Bip01_L_Forearm");

    const testchar::tClip walk = testchar::Clips()[0];
    // The loop below tests controls[1] against the thigh's curve, so a reordered control list has
    // to stop the test here.
    ASSERT_EQ(walk.controls[1].bone, "Bip01_L_Thigh");
    for (size_t key = 0; key < walk.controls[1].rotations.size(); ++key)
    {
        const float time = testchar::KeyTime(walk, static_cast<int>(key), 11);
        // The swing is 30 degrees either way, and a quaternion holds half the angle, hence pi/360
        // instead of pi/180. At time 0.25 the half angle is 15 degrees, so element 0 should be
        // near 0.2588 and element 3 near 0.9659.
        const double half = 30.0 * std::sin(2 * M_PI * time) * M_PI / 360.0;
        EXPECT_NEAR(walk.controls[1].rotations[key][0], std::sin(half), 1.0 / 8192) << key;
        EXPECT_NEAR(walk.controls[1].rotations[key][3], std::cos(half), 1.0 / 8192) << key;
    }
    // Compared exactly, without the tolerance used above, so the last key has to repeat the first
    // value for value.
    EXPECT_EQ(walk.controls[1].rotations.front(), walk.controls[1].rotations.back()); // it loops

    // The cast to size_t turns a negative corner into a huge number, so this one comparison
    // catches indices below zero as well as those past the end.
    for (const testchar::tMesh& mesh : testchar::ModelMeshes())
        for (const std::array<int, 3>& triangle : mesh.triangles)
            for (int corner : triangle)
                EXPECT_LT(static_cast<size_t>(corner), mesh.vertices.size()) << mesh.shader;
}
} // namespace
