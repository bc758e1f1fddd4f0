// Importing exporter text into data-item trees: skeletons, animations, sound tracks and meshes,
// and exporter text that is cut or broken.
#include "quorblet/data_item_file_model.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using eExport = cDataItemFile_Model::eExport;

class DataItemImport : public ::testing::Test
{
protected:
    const cDataItemNode* Import(eExport kind, const std::string& text)
    {
        // EXPECT is used because ASSERT cannot return from a function that gives a value. A failed
        // import then shows as a null root, which the callers check. The tree belongs to m_file.
        EXPECT_EQ(m_file.ImportText(kind, "export.txt", text.c_str(), static_cast<unsigned>(text.size())), 1);
        return m_file.GetDataRoot();
    }
    // The child of the key (and user name) of a node.
    static const cDataItemNode* Node(const cDataItemNode* node, const char* key, const char* userName)
    {
        const cDataItem* child = node ? node->Get(key, userName) : nullptr;
        // The type is checked before the cast, and a null node passes through as null, so a
        // missing parent is not dereferenced when lookups follow one another.
        return child && child->GetType() == cDataItem::NODE ? static_cast<const cDataItemNode*>(child)
                                                            : nullptr;
    }
    // The keys of a node's children that are not header items, in order.
    static std::string Keys(const cDataItemNode* node)
    {
        std::string keys;
        for (int i = 0; node && i < node->GetItemCount(); ++i)
        {
            const char* key = node->Get(i)->GetName();
            // strcmp gives zero on a match, so a key is added only if it differs from all three
            // header keys. A null node gives an empty string.
            if (std::strcmp(key, "author") && std::strcmp(key, "source") && std::strcmp(key, "generator"))
                keys += std::string(keys.empty() ? "" : " ") + key;
        }
        return keys;
    }

    test::LogCapture m_log;
    cDataItemFile_Model m_file;
};

TEST_F(DataItemImport, ASkeletonNestsBonesUnderTheirParentsAndLeavesOutNeutralTransforms)
{
    // After class, parent index and name come three position, four rotation and three scale
    // values; BoneBipBody has one more, the 0.25 that becomes pelvis. The neutral values are 0 0
    // 0, 0 0 0 1 and 1 1 1. The last bone, at index 3, names itself as its parent.
    const cDataItemNode* root =
        Import(cDataItemFile_Model::EXPORT_SKEL, "4\n"
                                                 "BoneBipBody -1 Bip01 0 0 1 0 0 0 1 1 1 1 0.25\n"
                                                 "Bone 0 Spine 0 0 0 0 0 0 1 1 1 1\n"
                                                 "BoneTarget 1 Hand 1 2 3 0 0.7071 0 0.7071 2 2 2\n"
                                                 "Bone 3 Loose 0 0 0 0 0 0 1 1 1 1\n");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "skeleton");
    EXPECT_EQ(Keys(root), "node node");
    const cDataItemNode* body = Node(root, "node", "Bip01");
    ASSERT_NE(body, nullptr);
    // The position is kept because its third value is 1, while rotation and scale are neutral and
    // leave no item. A plain Bone, such as Spine, leaves out its class too.
    EXPECT_EQ(Keys(body), "class position pelvis node");
    EXPECT_STREQ(DataItemText(body->Get("class"), 0, 0), "BoneBipBody");
    EXPECT_EQ(DataItemFloat(body->Get("position"), 2, 0), 1.0f);
    EXPECT_EQ(DataItemFloat(body->Get("pelvis"), 0, 0), 0.25f);
    const cDataItemNode* spine = Node(body, "node", "Spine");
    ASSERT_NE(spine, nullptr);
    EXPECT_EQ(Keys(spine), "node"); // only its user name and its child
    const cDataItemNode* hand = Node(spine, "node", "Hand");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(Keys(hand), "class position rotation scale");
    EXPECT_FLOAT_EQ(DataItemFloat(hand->Get("rotation"), 3, 0), 0.7071f);
    EXPECT_NE(Node(root, "node", "Loose"), nullptr); // a parent index not below its own: the root
}

TEST_F(DataItemImport, AnAnimationHoldsKeyframeAndLightControls)
{
    std::string text = "2.5  1 0 0  30\n"
                       "AnimKeyframe Bip01 3 10 4\n";
    // The first value of each position is its key number, so the check of row 9 shows that the
    // order was kept.
    for (int key = 0; key < 10; ++key)
        text += std::to_string(key) + " 0 0\n";
    for (int key = 0; key < 4; ++key)
        text += "0 0 0 1\n";
    text += "AnimKeyframe Spine 8 2 65535 0\n"
            "AnimLight Lamp 4 Color 1 1 0.5 0 Radius 2 10 20 Unknown Vis 1 32768\n";
    const cDataItemNode* root = Import(cDataItemFile_Model::EXPORT_ANIM, text);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "animation");
    EXPECT_EQ(Keys(root), "duration position_speed control control control");
    const cDataItemNode* bip = Node(root, "control", "Bip01");
    ASSERT_NE(bip, nullptr);
    EXPECT_EQ(Keys(bip), "position rotation");
    EXPECT_EQ(bip->Get("position")->GetItemCount(), 10);
    EXPECT_EQ(DataItemFloat(bip->Get("position"), 0, 9), 9.0f);
    EXPECT_EQ(bip->Get("rotation")->GetItemCount(), 4);
    const cDataItemNode* spine = Node(root, "control", "Spine");
    ASSERT_NE(spine, nullptr);
    // Visibility keys are scaled by 65535: the key 65535 becomes 1 and 0 stays 0.
    EXPECT_FLOAT_EQ(DataItemFloat(spine->Get("visibility"), 0, 0), 1.0f);
    EXPECT_EQ(DataItemFloat(spine->Get("visibility"), 0, 1), 0.0f);
    const cDataItemNode* lamp = Node(root, "control", "Lamp");
    ASSERT_NE(lamp, nullptr);
    // The tracks are renamed on import: Color becomes color_rgb, Radius atten_end and Vis
    // visibility.
    EXPECT_EQ(Keys(lamp), "color_rgb atten_end visibility");
    EXPECT_EQ(DataItemFloat(lamp->Get("atten_end"), 0, 1), 20.0f);
}

TEST_F(DataItemImport, ASoundTrackStoresItsSwitchesAsRows)
{
    // Each control gives a name, a rate, the number of switches and then that many pairs of a time
    // and a state. On is stored as 1 and off as 0, so "30 off" becomes the row 30, 0. Bell has no
    // switches and still gets its control.
    const cDataItemNode* root =
        Import(cDataItemFile_Model::EXPORT_SOUND, "2\nStep 30 2 0 on 30 off\nBell 25 0\n");
    ASSERT_NE(root, nullptr);
    const cDataItemNode* step = Node(root, "control", "Step");
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(DataItemFloat(step->Get("kfps"), 0, 0), 30.0f);
    const cDataItem* onoff = step->Get("onoff");
    ASSERT_EQ(onoff->GetItemCount(), 2);
    EXPECT_EQ(DataItemInt(onoff, 0, 0), 0);
    EXPECT_EQ(DataItemInt(onoff, 1, 0), 1);
    EXPECT_EQ(DataItemInt(onoff, 0, 1), 30);
    EXPECT_EQ(DataItemInt(onoff, 1, 1), 0);
    EXPECT_NE(Node(root, "control", "Bell"), nullptr);
    // A count beyond the controls given ends with the text.
    EXPECT_EQ(Keys(Import(cDataItemFile_Model::EXPORT_SOUND, "3 Step 30 0 \n")), "control");
}

TEST_F(DataItemImport, MeshesOfEveryTypeAndTheirVertexLinks)
{
    const cDataItemNode* root = Import(cDataItemFile_Model::EXPORT_MESH,
                                       "3\n"
                                       "MeshBlended Skin 2 2 1 Spine Head\n"
                                       "0.7 3 5\n"
                                       "0.2 3 5\n"
                                       "0 0 0  0 0 1  0 0\n"
                                       "1 0 0  0 0 1  1 0\n"
                                       "0 1 1\n"
                                       "MeshRigidPrelit Prop 1 0 Root 1 2 3 0 1 0 0.5 0.5 255 0 51\n"
                                       "MeshBlendedPS2 0 1 Tail 1 1 1 0 Tip 0 0 0 0 1 0 0 0 0 0 0 9\n");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "lod");
    EXPECT_EQ(Keys(root), "mesh mesh mesh");
    const cDataItemNode* skin = static_cast<const cDataItemNode*>(root->Get("mesh"));
    EXPECT_EQ(Keys(skin),
              "shader bone vertex_weight_indexed vertex_pos vertex_nor vertex_uv triangle_indexed");
    const cDataItem* links = skin->Get("vertex_weight_indexed");
    EXPECT_EQ(links->GetWidth(), 2);
    // A link line holds one weight and two indices, and the second weight is the rest up to 1. So
    // 0.7 3 5 becomes 0.7 for 3 and 0.3 for 5. With 0.2 3 5 the rest is 0.8 and belongs to 5, so
    // that pair moves to the front.
    EXPECT_FLOAT_EQ(DataItemFloat(links, 0, 0), 0.7f);
    EXPECT_EQ(DataItemInt(links, 1, 0), 3);
    EXPECT_FLOAT_EQ(DataItemFloat(links, 2, 0), 0.3f);
    EXPECT_EQ(DataItemInt(links, 3, 0), 5);
    EXPECT_FLOAT_EQ(DataItemFloat(links, 0, 1), 0.8f); // heaviest first
    EXPECT_EQ(DataItemInt(links, 1, 1), 5);
    EXPECT_EQ(DataItemInt(links, 3, 1), 3);
    EXPECT_EQ(DataItemInt(skin->Get("triangle_indexed"), 2, 0), 1);

    // Get by index counts every child: the three header items take 0 to 2, so the second mesh is
    // child 4.
    const cDataItemNode* prop = static_cast<const cDataItemNode*>(root->Get(1 + 3)); // after the header
    ASSERT_EQ(prop->GetType(), cDataItem::NODE);
    EXPECT_EQ(Keys(prop), "shader bone vertex_pos vertex_nor vertex_uv color_rgb triangle_indexed");
    // Colour bytes are divided by 255, so 51 gives 0.2.
    EXPECT_FLOAT_EQ(DataItemFloat(prop->Get("color_rgb"), 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(DataItemFloat(prop->Get("color_rgb"), 2, 0), 0.2f);
    // A mesh without triangles still gets the item, with no rows in it.
    EXPECT_EQ(prop->Get("triangle_indexed")->GetItemCount(), 0);

    const cDataItemNode* tail = static_cast<const cDataItemNode*>(root->Get(2 + 3));
    // The one link of the vertex has the full weight on the single bone, so vertex_weight_indexed
    // is left out.
    EXPECT_EQ(Keys(tail), "shader bone vertex_pos vertex_nor vertex_uv triangle_indexed"); // one rigid link
    EXPECT_EQ(DataItemInt(tail->Get("triangle_indexed"), 0, 0), 0);
}

TEST_F(DataItemImport, BrokenExporterTextGivesOneErrorAndNoTree)
{
    struct tCase
    {
        eExport kind;
        const char* text;
        const char* message;
    };
    // Counts are held against the text: 99 positions with three numbers left, or a million bones,
    // are refused at once, and the message names the count. A smaller gap, such as a rigid vertex
    // with seven of its eight numbers, shows only when the text runs out.
    const tCase cases[] = {
        {cDataItemFile_Model::EXPORT_SKEL, "1 Bone -1 Root 0 0", "premature EOF while reading a number"},
        {cDataItemFile_Model::EXPORT_SKEL, "1000000 Bone", "invalid bone count 1000000"},
        {cDataItemFile_Model::EXPORT_SKEL, "1 Bone -1 \"Root 0 0 0 0 0 0 1 1 1 1", "invalid string"},
        {cDataItemFile_Model::EXPORT_ANIM, "0 0 0 0 0 Walk", "invalid anim control : 'Walk'"},
        {cDataItemFile_Model::EXPORT_ANIM, "0 0 0 0 0 AnimKeyframe B 1 -2", "invalid position count -2"},
        {cDataItemFile_Model::EXPORT_ANIM, "0 0 0 0 0 AnimKeyframe B 1 99 1 2 3",
         "invalid position count 99"},
        {cDataItemFile_Model::EXPORT_SOUND, "1 Step 30 1 0 maybe",
         "expected 'on' or 'off' but found 'maybe'"},
        {cDataItemFile_Model::EXPORT_MESH, "1 MeshWobbly", "invalid mesh type : 'MeshWobbly'"},
        {cDataItemFile_Model::EXPORT_MESH, "1 MeshRigidPS2 0 2 A B", "invalid shader count 2"},
        {cDataItemFile_Model::EXPORT_MESH, "1 MeshBlendedPS2 0 1 S 0 1 1 0 B", "invalid links per vertex 0"},
        {cDataItemFile_Model::EXPORT_MESH, "1 MeshRigid S 1 0 B 0 0 0 1 0 0 0",
         "premature EOF while reading"},
        {cDataItemFile_Model::EXPORT_MESH, "1 MeshBlendedPS2 0 1 S 1 1 1 0 B 2 0 0 0 0 0 0 0 0",
         "invalid single bone mesh link: 1.000000 2"},
        {cDataItemFile_Model::EXPORT_MESH, "1 MeshBlended S 1 1 0 B 7", "invalid vertex link count 1"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        m_log.Clear();
        cDataItemFile_Model file;
        EXPECT_EQ(file.ImportText(c.kind, "export.txt", c.text, static_cast<unsigned>(std::strlen(c.text))),
                  0);
        EXPECT_EQ(file.GetDataRoot(), nullptr);
        EXPECT_NE(m_log.Text().find(c.message), std::string::npos) << m_log.Text();
    }
}

TEST_F(DataItemImport, ImportingFromAFileConvertsItAndABrokenOneEndsTheProgram)
{
    test::TempDir dir;
    const std::string path = dir.File("prop.txt");
    EXPECT_EQ(m_file.LoadMesh(path.c_str()), 0); // missing
    test::WriteWholeFile(path, "1 MeshRigid Prop 0 0 Root\n");
    EXPECT_EQ(m_file.Convert(path.c_str(), &cDataItemFile_Model::LoadMesh), 1);
    // A second object reads the file back, so the saved text has to stand on its own. DeclareMesh
    // comes first, as a key that is not declared would make Load end the program.
    cDataItemFile_Model reread;
    reread.DeclareMesh();
    ASSERT_EQ(reread.Load(path.c_str()), 1);
    // The user name comes from the file name prop.txt and not from the shader Prop, hence the
    // small letter.
    EXPECT_STREQ(reread.GetDataRoot()->GetUserName(), "prop");
    EXPECT_EQ(Keys(reread.GetDataRoot()), "mesh");

    // The path holds converted text by now, so exporter text is written over it. Two vertices
    // cannot fit in the two numbers after the bone name.
    test::WriteWholeFile(path, "1 MeshRigid Prop 2 0 Root 0 0");
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            m_file.LoadMesh(path.c_str());
        },
        ::testing::ExitedWithCode(255), "invalid vertex count 2(.|\n)*cannot continue");
}
} // namespace
