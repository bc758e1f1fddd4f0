// Static-model distance classes and projective textures on builder-made rooms: centres, radii
// and classes from the cull sizes, the squared limits from the field of view, culling and fading
// by the cell distance in 64 bits, and the draw callback applying each model's projective.
#include "after_load_fixture.h"

#include "quorblet/model_static.h"
#include "support/test_support.h"
#include "support/tga_bytes.h"
#include "support/vfs_tree.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Three models of one definition, 1, 2 and 4 units wide; a fourth of another definition.
const char* const kClassRoom = R"(
open -10 0 -10 10 6 10
static 0 0 0 1 1 1 crate
static 2 0 2 4 2 4 crate
static -6 0 -6 -2 4 -2 crate
static 5 0 5 6 1 6 barrel
)";
constexpr float kSize = 0.001f; // class sizes 50, 100 and 200
constexpr float kFov = 90.0f;

class BspDistanceClasses : public test::AfterLoadTest
{
protected:
    void SetUp() override
    {
        AfterLoadTest::SetUp();
        Load(kClassRoom, LOAD_GEOMETRY | LOAD_MODELS);
    }
    void TearDown() override
    {
        cBspTree::SetCtbCullSizeMul(1.0f);
        AfterLoadTest::TearDown();
    }
    void Classify(float size)
    {
        tree.SetCtbCullSize("CRATE", size);
        tree.UpdateCtbInfo();
        tree.UpdateCtb(kFov);
    }
    const tBspModel& Model(int i) const { return tree.GetStaticModel(i); }
};

TEST_F(BspDistanceClasses, ClassesFollowTheModelSizesOnACubicRamp)
{
    Classify(kSize);
    EXPECT_EQ(0, cBspTree::updateCtbInfo);
    const float* classes = tree.GetCtbClasses();
    EXPECT_FLOAT_EQ(50.0f, classes[0]);
    EXPECT_FLOAT_EQ(200.0f, classes[255]);
    EXPECT_FLOAT_EQ(50.0f + 150.0f * std::pow(128.0f / 255.0f, 3.0f), classes[128]);
    EXPECT_EQ(0, Model(0).distClass);
    EXPECT_EQ(cBspTree::BinarySearchFloat(classes, 100.0f, 0, 255), Model(1).distClass);
    EXPECT_EQ(255, Model(2).distClass);
    // Centres in fixed point (x 0.1, rounded down), radius rounded up from half the class size x 0.1.
    const struct
    {
        int model;
        int32_t x, z;
        int16_t y;
        int32_t negRadiusSq;
    } cases[] = {{0, 0, 0, 0, -9}, {1, 0, 0, 0, -25}, {2, -1, -1, 0, -100}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.x, Model(c.model).cullX) << c.model;
        EXPECT_EQ(c.z, Model(c.model).cullZ) << c.model;
        EXPECT_EQ(c.y, Model(c.model).cullY) << c.model;
        EXPECT_EQ(c.negRadiusSq, Model(c.model).negCullRadiusSq) << c.model;
        EXPECT_EQ(0x10, Model(c.model).flags & 0x110);
    }
    EXPECT_EQ(0, Model(3).flags & 0x10) << "its definition has no cull size";
}

TEST_F(BspDistanceClasses, LimitsCullAndFadeByTheCellDistanceInSixtyFourBits)
{
    Classify(kSize);
    const float k = 1.0f / std::tan(kFov * 0.375f * 0.017453292f);
    const int32_t* limits = tree.GetCtbLimits(255);
    const float farLimit = 200.0f * 10.0f * k, nearLimit = farLimit - 2000.0f;
    // Squared in floats: within their rounding.
    EXPECT_NEAR(double(10.0f * farLimit) * (10.0f * farLimit), limits[0], 256.0);
    EXPECT_NEAR(double(10.0f * nearLimit) * (10.0f * nearLimit), limits[1], 256.0);
    EXPECT_EQ(0, tree.GetCtbLimits(0)[1]) << "a near limit below 0 is 0";
    // The camera along x from model 2 (cells x 10, its centre x 0.1): alpha from the limits.
    const struct
    {
        float x;
        int alpha; // -2: work it out from the fade band
    } cases[] = {{-100.0f, 255}, {-2000.0f, -2}, {-2990.0f, -2},
                 {-3100.0f, -1}, {-5000.0f, -1}, {-300000.0f, -1}};
    for (const auto& c : cases)
    {
        const tVect3 camera{c.x, 0.0f, -0.4f};
        const int64_t cx = int64_t(c.x * 10.0f) - Model(2).cullX, cz = -4 - Model(2).cullZ;
        const int64_t d2 = cx * cx + cz * cz + Model(2).negCullRadiusSq;
        EXPECT_EQ(d2, tree.CtbDistanceSq(2, camera)) << c.x;
        int expected = c.alpha;
        if (expected == -2)
            expected = int(255.0f * (1.0f - float(d2 - limits[1]) / float(limits[0] - limits[1])));
        EXPECT_EQ(expected, tree.CtbFadeAlpha(2, camera)) << c.x;
    }
    EXPECT_EQ(255, tree.CtbFadeAlpha(3, {5000.0f, 0.0f, 0.0f})) << "unclassed models always show";
}

TEST_F(BspDistanceClasses, InverseClassesShowOnlyFarAwayAndStayInverse)
{
    Classify(-kSize);
    Classify(kSize);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0x110, Model(i).flags & 0x110) << "a later positive size leaves the definition inverse";
    const int32_t* limits = tree.GetCtbLimits(Model(2).distClass);
    EXPECT_EQ(-1, tree.CtbFadeAlpha(2, {-100.0f, 0.0f, 0.0f}));
    EXPECT_EQ(255, tree.CtbFadeAlpha(2, {-5000.0f, 0.0f, 0.0f}));
    const int64_t d2 = tree.CtbDistanceSq(2, {-2000.0f, 0.0f, 0.0f});
    EXPECT_EQ(int(255.0f * (1.0f - float(d2 - limits[0]) / float(limits[1] - limits[0]))),
              tree.CtbFadeAlpha(2, {-2000.0f, 0.0f, 0.0f}));
}

TEST_F(BspDistanceClasses, EqualSizesShareOneClassAndUnknownNamesChangeNothing)
{
    // Every class then has the models' size, and the search stops at the first entry it meets
    // equal to it: the middle of the table.
    tree.SetCtbCullSize("barrel", kSize);
    tree.UpdateCtbInfo();
    EXPECT_EQ(127, Model(3).distClass);
    EXPECT_EQ(1, cBspTree::updateCtb);
    tree.UpdateCtb(kFov);
    test::LogCapture log;
    tree.SetCtbCullSize("nosuch", 1.0f);
    EXPECT_NE(log.Text().find("could not set ctb size for nosuch !"), std::string::npos);
    EXPECT_EQ(0, cBspTree::updateCtbInfo);
    // Clearing the size keeps the models classed; with no classed definition the table stays.
    tree.SetCtbCullSize("barrel", 0.0f);
    const float before = tree.GetCtbClasses()[7];
    tree.UpdateCtbInfo();
    EXPECT_EQ(0x10, Model(3).flags & 0x10);
    EXPECT_EQ(before, tree.GetCtbClasses()[7]);
    EXPECT_EQ(0, cBspTree::updateCtb);
}

TEST_F(BspDistanceClasses, LoadMovesCullMarksToDefinitionsAndReadsTheirProperty)
{
    manager->PrecacheSkin("./hero.skin")->GetModelDef()->SetCustomProp("CTB", "-0.5");
    Load("open 0 0 0 10 4 10\nstatic 1 0 1 3 2 3 ./hero.skin flags=0x10\nstatic 4 0 1 6 2 3 m flags=0x10\n",
         LOAD_GEOMETRY | LOAD_MODELS | LOAD_STATIC_MODELS);
    const tBspModelDef& hero = tree.Level().modelDefs[0];
    EXPECT_FLOAT_EQ(0.5f, hero.ctbCullSize);
    EXPECT_EQ(0x90, hero.flags & 0x90);
    const tBspModelDef& other = tree.Level().modelDefs[1];
    EXPECT_FLOAT_EQ(0.05f, other.ctbCullSize) << "the compiler's mark";
    EXPECT_EQ(0x10, other.flags & 0x90);
    EXPECT_EQ(0, tree.GetStaticModel(1).flags & 0x10) << "moved to the definition";
    manager->PrecacheSkin("./hero.skin")->GetModelDef()->SetCustomProp("CTB", "");
}

// Three character models under two model projectives and none.
const char* const kProjectedRoom = R"(
open 0 0 0 20 4 10
static 1 0 1 3 2 3 ./hero.skin projective=0
static 4 0 1 6 2 3 ./hero.skin projective=1
static 7 0 1 9 2 3 ./hero.skin$Red projective=-1
projective textures/proj0.tga
projective textures/proj1.tga
)";

using BspProjectives = test::AfterLoadTest;

TEST_F(BspProjectives, ModelProjectivesRegisterAndTheCallbackSwapsOnlyOnChange)
{
    const std::string tga = test::EncodeTga({0xFF808080u}, 1, 1, {2, 32, 0x20});
    test::WriteTree(dir.Path(), {{"textures/proj0.tga", tga}, {"textures/proj1.tga", tga}});
    test::LogCapture log;
    Load(kProjectedRoom, LOAD_RENDER | LOAD_GEOMETRY | LOAD_MODELS | LOAD_STATIC_MODELS | LOAD_PROJECTIVES);
    const tBspProjectives& projectives = tree.GetProjectives();
    ASSERT_EQ(2u, projectives.models.size());
    for (const tBspProjective& projective : projectives.models)
        EXPECT_NE(-1, projective.customTexture);
    EXPECT_NE(log.Text().find("3 models; 2 using projective; 0 using global color"), std::string::npos)
        << log.Text();
    // Without a custom-texture shader and without the callback flag, the makeup shaders fill the
    // table once each.
    const std::vector<int>& slots = tree.GetDefShaderSlots(0);
    ASSERT_FALSE(slots.empty());
    EXPECT_EQ(tree.GetStaticShaders().size(), slots.size());
    cModelStatic* first = tree.GetModelStatic(0);
    cModelStatic* second = tree.GetModelStatic(1);
    tree.BeginModelProjectives();
    cBspTree::DrawModelCallback(first, tree.GetStaticShaders()[0].shader);
    cBspTree::DrawModelCallback(first, tree.GetStaticShaders()[0].shader);
    EXPECT_EQ(2, tree.GetProjectiveStat(0));
    EXPECT_EQ(1, tree.GetProjectiveStat(1)) << "the same definition and projective change nothing";
    EXPECT_EQ(int(slots.size()), tree.GetProjectiveStat(2));
    cBspTree::DrawModelCallback(second, tree.GetStaticShaders()[0].shader);
    EXPECT_EQ(2, tree.GetProjectiveStat(1));
    EXPECT_EQ(2 * int(slots.size()), tree.GetProjectiveStat(2));
    for (const tBspStaticShader& entry : tree.GetStaticShaders())
        EXPECT_EQ(1, entry.projective);
    tree.BeginModelProjectives();
    EXPECT_EQ(0, tree.GetProjectiveStat(0));
}

TEST_F(BspProjectives, ACallbackDefinitionWithoutCustomTexturesDrawsWithoutGlobalColour)
{
    Load(kProjectedRoom, LOAD_GEOMETRY | LOAD_MODELS | LOAD_STATIC_MODELS | LOAD_PROJECTIVES,
         [](tBspLevel& level) { level.modelDefs[0].flags |= 0x800; });
    EXPECT_TRUE(tree.GetDefShaderSlots(0).empty());
    EXPECT_EQ(0, tree.Level().modelDefs[0].numShaders);
    EXPECT_EQ(0xFFFF00FFu, tree.GetModelStatic(0)->GetColor());
    EXPECT_EQ(0xFFFF00FFu, tree.GetModelStatic(1)->GetColor());
    EXPECT_FALSE(tree.GetDefShaderSlots(1).empty());
}
} // namespace
