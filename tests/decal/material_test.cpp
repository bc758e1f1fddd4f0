// Surface materials from their script.
#include "quorblet/decal_materials.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Runs short Lua scripts through a cMaterialManager and checks the materials they leave behind.
// DefineMaterial appends a material and the Set calls after it change that newest one, so order in
// the script matters. The fixture gives each test its own manager, while the factory test uses the
// global one between InitMaterials and CloseMaterials.
class MaterialScriptTest : public ::testing::Test
{
protected:
    cMaterialManager materials;
};

TEST_F(MaterialScriptTest, ScriptDefinesMaterialsInOrderWithTheirKeys)
{
    // Any number but 0 need not be 1: "2" still gives the property value 1 below. The unknown key
    // does not make the load fail.
    ASSERT_EQ(1, materials.LoadBuffer(
                     "DefineMaterial(\"stone\")\nSet(\"ray_hit\", \"0\")\n"
                     "DefineMaterial(\"metal\")\nSet(\"ray_hit\", \"2\")\nSet(\"unknown\", \"x\")\n"
                     "DefineMaterial(\"stone\")\n"));
    ASSERT_EQ(3, materials.GetCount());
    EXPECT_EQ(0u, materials.Get(0)->GetProperties());
    EXPECT_EQ(1u, materials.Get(1)->GetProperties());
    EXPECT_EQ(1u, materials.Get(2)->GetProperties()); // a new material is hit by rays
    // Both materials named "stone" are kept, and a lookup by name finds the first.
    EXPECT_EQ(materials.Get(0), materials.Get("stone"));
    EXPECT_EQ(1, materials.GetMatIndex("metal"));
    EXPECT_EQ(-1, materials.GetMatIndex("Metal")); // case counts
    EXPECT_EQ(nullptr, materials.Get(-1));
    EXPECT_EQ(nullptr, materials.Get(3));
    // The base material hands the decal number back unchanged.
    EXPECT_EQ(7, materials.Get(0)->GetDecal(7));
}

TEST_F(MaterialScriptTest, BadScriptsFailWithoutWritingPastTheName)
{
    const std::string longName(100, 'n');
    ASSERT_EQ(1, materials.LoadBuffer(("DefineMaterial(\"" + longName + "\")\nSet(\"ray_hit\", 0)").c_str()));
    // The 100 letters are cut to 31 and the load still succeeds.
    EXPECT_EQ(std::string(31, 'n'), materials.Get(0)->GetName());
    EXPECT_EQ(0u, materials.Get(0)->GetProperties()); // a number reads as its text
    for (const char* bad :
         std::initializer_list<const char*>{"DefineMaterial()", "DefineMaterial(nil)", "DefineMaterial({})",
                                            "Set(\"name\")", "Set(nil, \"x\")", "DefineMaterial(", nullptr})
        EXPECT_EQ(0, materials.LoadBuffer(bad)) << (bad ? bad : "null");
    // The one material is the long-named one; none of the failed scripts added another.
    EXPECT_EQ(1, materials.GetCount());
    EXPECT_EQ(0, materials.Init(nullptr));
    EXPECT_EQ(0, materials.Init(""));
    EXPECT_EQ(0, materials.Init("no/such/materials.lua"));
}

TEST_F(MaterialScriptTest, SetBeforeAnyMaterialIsIgnored)
{
    // The load itself still reports success.
    EXPECT_EQ(1, materials.LoadBuffer("Set(\"name\", \"x\")"));
    EXPECT_EQ(0, materials.GetCount());
}

// A game's own material that maps every decal to its style 3, or a factory that makes nothing.
class GameMaterial : public cMaterialBase
{
public:
    int GetDecal(int) override { return 3; }
};

TEST(MaterialFactoryTest, TheFactoryMakesTheMaterialsAndNullAddsNothing)
{
    // The null script makes the result 0, yet the manager exists afterwards and keeps the factory.
    ASSERT_EQ(0, InitMaterials(nullptr, [] { return static_cast<cMaterialBase*>(new GameMaterial); }));
    ASSERT_NE(nullptr, materialManager);
    ASSERT_EQ(1, materialManager->LoadBuffer("DefineMaterial(\"wood\")"));
    EXPECT_EQ(3, materialManager->Get("wood")->GetDecal(0));
    materialManager->SetCreateMaterialCallback([]() -> cMaterialBase* { return nullptr; });
    ASSERT_EQ(1, materialManager->LoadBuffer("DefineMaterial(\"glass\")"));
    // Only "wood" is counted: the load succeeds but a null material is not added.
    EXPECT_EQ(1, materialManager->GetCount());
    CloseMaterials();
    EXPECT_EQ(nullptr, materialManager);
}
} // namespace
