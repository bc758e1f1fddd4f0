// The set-up after load on builder-made levels: shaders with the default fallback and the surface
// draw order, brush, part and patch flags from the shaders, static-model classes, lists and
// colours, billboards, lightmap textures and shade bytes, under the load flags that ask for them.
#include "after_load_fixture.h"

#include "quorblet/model_skin.h"
#include "quorblet/model_static.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// The render set leaves out static models, and the models set leaves out LOAD_RENDER, so each test
// reaches only the part of the set-up it asks for.
constexpr int kRenderLoad = LOAD_RENDER | LOAD_GEOMETRY | LOAD_MODELS | LOAD_VIS;
constexpr int kModelsLoad = LOAD_GEOMETRY | LOAD_MODELS | LOAD_STATIC_MODELS;

// Two rooms side by side whose floors, ceilings and some walls take named shaders, and an arc.
const char* const kShadedRooms = R"(
open 0 0 0 10 4 10
open 10 0 0 20 4 10
model 12 1 4 13 2 5
shader 0 -0.1 0 10 0.1 10 skyTop
shader 0 3.9 0 10 4.1 10 SkySide
shader 10 -0.1 0 20 0.1 10 WaterPool
shader 10 3.9 0 20 4.1 10 waterFall
shader -0.1 0 0 0.1 4 10 glassPane
shader 19.9 0 0 20.1 4 10 flaggedDecal 4
shader 0 0 -0.1 10 4 0.1 flaggedPlain
arc 2 0 2 6 3 6
shader 1 -0.6 1 7 3.6 7 patchGlass
)";

using BspAfterLoad = test::AfterLoadTest;

// Gives each named shader its own mix of name, blend word and user flags, then checks the draw
// group each surface lands in. The shaders must be made before Load, because the set-up sorts by
// what it finds loaded.
TEST_F(BspAfterLoad, ShadersLoadWithTheirFallbackAndSortTheSurfacesIntoTheirGroups)
{
    Shader("skyTop", 0);
    Shader("SkySide", 0);
    Shader("WaterPool", 1);
    Shader("waterFall", 0);
    Shader("glassPane", 1);
    Shader("flaggedDecal", 0, 0x4);
    Shader("flaggedPlain", 0, 0x4);
    Shader("patchGlass", 1);
    test::LogCapture log;
    Load(kShadedRooms, kRenderLoad);
    // The builder's wall shader is the one name in the level that the test never defines, so it
    // must take the fallback and log it.
    EXPECT_NE(log.Text().find("failed loading shader textures/builder/wall; assigning null shader !"),
              std::string::npos);
    EXPECT_EQ(shaders->GetShaderIndex("DefaultBSPShader"), tree.Level().shaders[0].index);
    const size_t numSurfs = tree.Level().surfs.size();
    ASSERT_EQ(numSurfs, tree.GetSurfOrder().size());
    // The order list and the drawOrder fields are inverses: if entry 3 of the list is surface 7,
    // then surface 7 has drawOrder 3.
    for (size_t k = 0; k < numSurfs; ++k)
        EXPECT_EQ(int(k), tree.Level().surfs[size_t(tree.GetSurfOrder()[k])].drawOrder);
    // Pairs that differ in one respect show what decides. skyTop gets the sky flag while SkySide
    // does not, so that prefix depends on case, yet waterFall and WaterPool both count as water.
    // flaggedDecal and flaggedPlain share user flag 0x4, but only the first has the 4 in its level
    // line and reaches group 0. Blend 1 leads to group 3.
    const struct
    {
        const char* shader;
        int group;
        int32_t flags; // of 0x1 sky, 0x20 water
    } cases[] = {
        {"flaggedDecal", 0, 0}, {"skyTop", 1, 0x1},     {"SkySide", 2, 0},
        {"waterFall", 2, 0x20}, {"flaggedPlain", 2, 0}, {"glassPane", 3, 0},
        {"patchGlass", 3, 0},   {"WaterPool", 3, 0x20}, {"textures/builder/wall", 2, 0},
    };
    // Summed over the table and compared with the surface total below, so a surface whose shader
    // is not listed fails the test.
    size_t counted = 0;
    for (const auto& c : cases)
    {
        const std::vector<int> surfaces = SurfacesOf(c.shader);
        ASSERT_FALSE(surfaces.empty()) << c.shader;
        counted += surfaces.size();
        const tDrawGroup& group = tree.GetDrawGroup(c.group);
        for (int s : surfaces)
        {
            const tSurfaceBsp& surf = tree.Level().surfs[size_t(s)];
            EXPECT_TRUE(surf.drawOrder >= group.start && surf.drawOrder < group.start + group.count)
                << c.shader;
            EXPECT_EQ(c.flags, surf.flags & 0x21) << c.shader;
            // Of the names in the table only textures/builder/wall starts with a t, so the first
            // letter is enough to pick the one that expects the fallback.
            EXPECT_EQ(shaders->GetShaderIndex(c.shader[0] == 't' ? "DefaultBSPShader" : c.shader),
                      surf.shader);
        }
    }
    EXPECT_EQ(numSurfs, counted);
    // Group 3 has to end exactly where the order ends, so no surface is left behind the last
    // group.
    EXPECT_EQ(int(numSurfs), tree.GetDrawGroup(3).start + tree.GetDrawGroup(3).count);
    // Glass, patch and WaterPool surfaces share group 3. The last entry being a WaterPool surface
    // shows that water is put behind the other blended ones.
    EXPECT_EQ(SurfacesOf("WaterPool").back(), tree.GetSurfOrder().back()) << "water after the blended";
    EXPECT_EQ(shaders->GetShaderIndex("LightMapShader"), tree.GetLightMapShader());
    EXPECT_EQ(shaders->GetShaderIndex("InvBrushShader"), tree.GetInvBrushShader());
    // Free must drop just the references the level took. skyTop keeps the one the fixture holds,
    // while DefaultBSPShader was defined but not loaded by the fixture, so its count runs out and
    // its index is gone.
    tree.Free();
    EXPECT_EQ(1, shaders->GetShader(shaders->GetShaderIndex("skyTop"))->GetRef()) << "only the test's own";
    EXPECT_EQ(-1, shaders->GetShaderIndex("DefaultBSPShader")) << "the level gives its references back";
}

TEST_F(BspAfterLoad, BrushPartAndPatchFlagsComeFromTheirShaders)
{
    Shader("glassPane", 1, 0x100);
    // Four user flags and one shader flag on an opaque shader, so the brush bits they cause can be
    // told apart from the blend bit 0x4.
    Shader("flaggedDecal", 0, 0x8 | 0x10 | 0x80 | 0x100, 0x2);
    Shader("patchGlass", 1, 0x100, 0x2);
    // The fallback for brush models is given a non-zero blend word here, which is what later marks
    // the model's parts as blended.
    Shader("DefaultMESHShader", 0x8);
    int glassBrush = -1, flaggedBrush = -1, staleBrush = -1;
    Load(kShadedRooms, kRenderLoad,
         [&](tBspLevel& level)
         {
             // Searches the level being built, before it is saved, and returns the first surface
             // whose record names the shader, or -1 if there is none.
             const auto surfaceOf = [&](const char* name)
             {
                 for (size_t s = 0; s < level.surfs.size(); ++s)
                     if (std::string(level.shaders[size_t(level.surfInfos[s].bspShader)].name) == name)
                         return int(s);
                 return -1;
             };
             glassBrush = 0;
             flaggedBrush = 1;
             staleBrush = 2;
             level.brushSides[size_t(level.brushes[0].firstSide)].surf = surfaceOf("glassPane");
             // The fourth side is used here and the first side on brush 0, so a set-up that looked
             // only at a brush's first side would fail.
             level.brushSides[size_t(level.brushes[1].firstSide) + 3].surf = surfaceOf("flaggedDecal");
             // These bits go into the saved file although no shader of brush 2 asks for them. The
             // load has to clear them, or a map could carry old flags on.
             level.brushes[2].flags |= 0x3900 | 0x4 | 0x10;
             level.beziers[0].flags |= 0x8;
         });
    const auto flags = [&](int brush) { return tree.GetBrush(brush).flags & (0x3900 | 0x4 | 0x10); };
    // Blend 1 gives 0x4 and user flag 0x100 gives 0x100. The shader has no flag 0x2, so 0x10 stays
    // clear.
    EXPECT_EQ(0x100 | 0x4, flags(glassBrush));
    // The shader is opaque, so 0x4 is missing. Its flag 0x2 gives 0x10, and the user flags give
    // the other four bits.
    EXPECT_EQ(0x800 | 0x1000 | 0x2000 | 0x100 | 0x10, flags(flaggedBrush));
    EXPECT_EQ(0, flags(staleBrush));
    // The mask 0x11C is 0x100, 0x10, 0x8 and 0x4. Three come from patchGlass, and 0x8 was set by
    // the edit and must survive, unlike the stale bits of brush 2.
    EXPECT_EQ(0x4 | 0x100 | 0x10 | 0x8, tree.Level().beziers[0].flags & 0x11C) << "0x8 is not the shaders'";
    ASSERT_EQ(1, tree.GetNumBrushModels());
    for (const tModelBrush& part : tree.Level().brushModels[0].parts)
        EXPECT_TRUE(part.flags & MODEL_BRUSH_BLENDED);
    EXPECT_EQ(shaders->GetShaderIndex("DefaultMESHShader"), tree.Level().brushModelShaders[0].index);
}

// Loads the same rooms without LOAD_RENDER: shader indices and draw orders stay at -1, the groups
// stay empty, and each surface carries flag 0x400.
TEST_F(BspAfterLoad, WithoutTheRenderFlagNoShaderIsLoadedNorOrdered)
{
    Load(kShadedRooms, LOAD_GEOMETRY | LOAD_MODELS);
    EXPECT_TRUE(tree.GetSurfOrder().empty());
    EXPECT_EQ(-1, tree.Level().shaders[0].index);
    for (const tSurfaceBsp& surf : tree.Level().surfs)
    {
        EXPECT_EQ(-1, surf.drawOrder);
        EXPECT_TRUE(surf.flags & 0x400);
    }
    EXPECT_EQ(0, tree.GetDrawGroup(2).count);
}

// Lightmap pages of 8 x 8 texels, surface s on page s % 3 and stretched over it.
const char* const kLitRoom = R"(
open 0 0 0 8 4 6
lightmaps 3 8
)";

TEST_F(BspAfterLoad, LightmapPagesBecomeTexturesAndAnswerSurfaceColours)
{
    // Surface 1 loses its lightmap by a placement of -1, which gives the test one unlit surface
    // among five lit ones.
    Load(kLitRoom, LOAD_GEOMETRY | LOAD_LIGHTMAPS,
         [](tBspLevel& level) { level.surfInfos[1].lightmap.placement = -1; });
    const tBspLevel& level = tree.Level();
    ASSERT_EQ(6u, level.surfs.size());
    for (int page = 0; page < 3; ++page)
    {
        EXPECT_NE(-1, tree.GetLightmapTexture(page));
        // Comparing 0 with 1, 1 with 2 and 2 with 0 covers each pair, so the three pages must have
        // three different textures.
        EXPECT_NE(tree.GetLightmapTexture(page), tree.GetLightmapTexture((page + 1) % 3));
    }
    EXPECT_EQ(-1, level.surfs[1].lightmapTexture);
    for (int s : {0, 2, 3, 4, 5})
        EXPECT_EQ(tree.GetLightmapTexture(s % 3), level.surfs[size_t(s)].lightmapTexture) << s;
    // Points across each surface's two widest axes, the fraction giving the texel.
    const struct
    {
        float fu, fv;
        bool onPage;
    } points[] = {{0.0f, 0.0f, true},
                  {0.3f, 0.7f, true},
                  {0.99f, 0.51f, true},
                  {-0.2f, 0.5f, false},
                  {0.5f, 1.2f, false}};
    for (int s : {0, 2, 3, 4, 5})
    {
        // A wall is flat, so the smallest extent of its bound is its normal axis. The other two
        // follow in cyclic order: a floor is thin in y (1), so u is z (2) and v is x (0).
        const tAABB& b = level.surfs[size_t(s)].bound;
        int thin = 0;
        for (int a = 1; a < 3; ++a)
            if (b.max[a] - b.min[a] < b.max[thin] - b.min[thin]) thin = a;
        const int u = (thin + 1) % 3, v = (thin + 2) % 3;
        for (const auto& p : points)
        {
            // Starting from the bound's minimum keeps the point on the surface, since only the two
            // wide axes are moved.
            tVect3 at = b.min;
            at[u] += p.fu * (b.max[u] - b.min[u]);
            at[v] += p.fv * (b.max[v] - b.min[v]);
            uint32_t colour = 0;
            tree.GetSurfaceColor(s, at, colour);
            // On 8 x 8 pages the fractions 0.3 and 0.7 fall in texel 2, 5, because 2.4 and 5.6 are
            // cut down. The answer there has a zero top byte, while a point off the page gives all
            // bits set.
            const uint32_t expected =
                p.onPage ? mapbuilder::LightmapTexel(s % 3, int(p.fu * 8), int(p.fv * 8)) & 0xFFFFFF
                         : 0xFFFFFFFFu;
            EXPECT_EQ(expected, colour) << s << " " << p.fu << " " << p.fv;
        }
    }
    uint32_t colour = 0;
    tree.GetSurfaceColor(1, level.surfs[1].bound.min, colour);
    EXPECT_EQ(0xFFFFFFFFu, colour) << "no lightmap";
}

TEST_F(BspAfterLoad, EverySurfaceOfALeafGetsItsShadeByte)
{
    Load(kLitRoom, LOAD_GEOMETRY);
    // Unit vector along (1, 2, 3), so the three axes give different shades.
    const tVect3 light{0.26726124f, 0.5345225f, 0.8017837f};
    for (size_t s = 0; s < tree.Level().surfs.size(); ++s)
    {
        // The cosine is moved from -1..1 to 0..1 and kept at 0.5 or more. A normal of +y gives
        // 0.767, stored as 195, and one of -y gives 0.233, raised to 0.5 and stored as 127.
        const float shade = std::max((Dot(tree.GetSurfPlane(int(s)).normal, light) + 1.0f) * 0.5f, 0.5f);
        EXPECT_EQ(int(uint8_t(shade * 255.0f)), tree.GetSurfShade(int(s))) << s;
        EXPECT_GE(tree.GetSurfShade(int(s)), 127);
    }
}

// Four character models: plain, in a list of their own, a billboard kind, a global colour.
const char* const kModelRoom = R"(
open 0 0 0 20 4 10
static 1 0 1 3 2 3 ./hero.skin
static 4 0 1 6 2 3 ./hero.skin flags=0x2000
static 7 0 1 9 2 3 ./hero.skin$Red flags=0x10000 billboard=0
static 10 0 1 12 2 3 ./hero.skin$Red flags=0x200000
billboard ./hero.skin$Red 5
)";

// Loads the same four models twice, with the skin's water property off and then on, and checks the
// flags and the split of the flush list.
TEST_F(BspAfterLoad, StaticModelsAreClassedListedAndColoured)
{
    // The model with 0x2000 is the one in the third count both times and takes no water bit. The
    // other three, the billboard among them, move together from the first count to the second and
    // gain 0x40.
    struct
    {
        bool water;
        int split[3]; // L, W, X
        int32_t modelFlags[4];
    } const cases[] = {
        {false, {3, 0, 1}, {0, 0x2000, 0x10000 | 0x4000, 0x200000}},
        {true, {0, 3, 1}, {0x40, 0x2000, 0x10000 | 0x4000 | 0x40, 0x200000 | 0x40}},
    };
    for (const auto& c : cases)
    {
        // The property sits on the definition shared by all the models and must be set before
        // Load, which classes them. It is written on both passes so that no value is left over.
        cModelDef* def = manager->PrecacheSkin("./hero.skin")->GetModelDef();
        def->SetCustomProp("Water Surface", c.water ? "1" : "0");
        test::LogCapture log;
        Load(kModelRoom, kModelsLoad);
        ASSERT_EQ(4, tree.GetNumStaticModels());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.modelFlags[i], tree.GetStaticModel(i).flags & 0x21FFFF) << i;
        const tBspFlushBlocks& flush = tree.GetFlushBlocks();
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(c.split[k], flush.split[k]) << k;
        EXPECT_EQ(size_t(4), flush.models.size());
        EXPECT_EQ(std::vector<int32_t>{0}, flush.billboardStarts);
        // Five is the number in the level's billboard line, not the number of billboard models,
        // which is one.
        EXPECT_EQ(size_t(5), flush.billboardInstances.size());
        EXPECT_EQ(size_t(1), flush.leafBits.size());
        // One bit a surface in 32-bit words, with a spare word when the count is a multiple of 32:
        // 31 surfaces take 1 word, 32 take 2.
        EXPECT_EQ((tree.Level().surfs.size() + 32) / 32, flush.surfBits.size());
        EXPECT_EQ(0xFFFF0000u, tree.GetModelStatic(3)->GetColor()) << "global colour from the record";
        // The three models without a global colour keep full white in their own colour fields.
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(255, tree.GetStaticModel(i).colourHigh);
            EXPECT_EQ(0xFFFF, tree.GetStaticModel(i).colourLow);
        }
        EXPECT_NE(log.Text().find("4 models; 0 using projective; 1 using global color"), std::string::npos);
        EXPECT_TRUE(tree.GetWaterRefModels().empty()) << "no reflection pipeline";
        tree.Free();
    }
}

TEST_F(BspAfterLoad, BillboardKindsTakeTheSkinsSizesAndScaleTheirModelsRows)
{
    // The sizes are bytes out of 255, so 51 is 0.2 and 102 is 0.4. The last two floats are copied
    // into the words bit for bit, not converted.
    tBillboardInfo info{};
    info.bytes[0] = 51;  // half width
    info.bytes[1] = 102; // height
    const float values[6] = {0.5f, 0.25f, 2.0f, 3.0f, 4.0f, 8.0f};
    std::memcpy(info.values, values, sizeof(info.values));
    std::memcpy(info.words, values + 4, sizeof(info.words));
    manager->PrecacheSkin("./hero.skin")->SetBillboardInfo(info);
    // A scale and a turn on the billboard's model, so the rows checked below must combine
    // rotation, model scale and billboard factors.
    Load(kModelRoom, kModelsLoad,
         [](tBspLevel& level)
         {
             level.modelXforms[2].scale = 2.0f;
             level.modelXforms[2].angleY = 90.0f;
         });
    const tBspBillboard& kind = tree.GetBillboards().kinds[0];
    EXPECT_EQ(51, kind.halfWidth);
    EXPECT_EQ(102, kind.height);
    EXPECT_FLOAT_EQ(0.25f, kind.uScale) << "halved";
    EXPECT_FLOAT_EQ(0.25f, kind.vScale);
    // 8 divided by the row 1 factor of 4 gives 2.
    EXPECT_FLOAT_EQ(2.0f, kind.centreHeight) << "over the row 1 factor";
    const tBspModelXform& xform = tree.Level().modelXforms[2];
    m3x3 rotation;
    rotation.AnglesToMat3x3(0.0f, 0.0f, 90.0f);
    // The factors come to 0.4, 1.6 and 0.6. With the model scale of 2, the rows of the rotation
    // are stretched by 0.8, 3.2 and 1.2.
    const float factors[3] = {51 * 2.0f / 255.0f, 102 * 4.0f / 255.0f, 51 * 3.0f / 255.0f};
    const tVect3* rows[3] = {&xform.row0, &xform.row1, &xform.row2};
    for (int r = 0; r < 3; ++r)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(rotation.m[r][a] * 2.0f * factors[r], (*rows[r])[a], 1e-5f) << r << a;
    // The leaf holds one billboard model, so the leaf's billboard bound must be that model's
    // bound.
    const tAABB& bound = tree.Level().leafs[0].billboardModelBound;
    EXPECT_EQ(tree.GetStaticModel(2).bound.min.x, bound.min.x);
    EXPECT_EQ(tree.GetStaticModel(2).bound.max.z, bound.max.z);
}

TEST_F(BspAfterLoad, WithoutStaticModelsNothingIsInstancedAndTheListsStayEmpty)
{
    Load(kModelRoom, LOAD_GEOMETRY | LOAD_MODELS);
    EXPECT_EQ(nullptr, tree.GetModelStatic(0));
    EXPECT_TRUE(tree.GetStaticModel(2).flags & 0x10000) << "billboards are left alone";
    EXPECT_FALSE(tree.GetStaticModel(2).flags & 0x4000);
    // A level with no models at all, loaded over the previous one, must reset the shared maxModel
    // to 0 and leave no lists behind.
    Load("open 0 0 0 4 4 4\n", kModelsLoad);
    EXPECT_EQ(0, tLeafPvs::maxModel);
    EXPECT_TRUE(tree.GetFlushBlocks().models.empty());
    EXPECT_TRUE(tree.GetFlushBlocks().billboardStarts.empty());
}

TEST_F(BspAfterLoad, PlainModelsDrawnAtOnceStopAt1024)
{
    // 1030 models, six over the limit, stand in rows of 38 one unit apart. The last has i = 1029,
    // so x is 3 and z is 27, well inside the 40 x 40 room.
    std::string text = "open 0 0 0 40 4 40\n";
    for (int i = 0; i < 1030; ++i)
        text += "static " + std::to_string(i % 38) + " 1 " + std::to_string(i / 38) + " " +
                std::to_string(i % 38 + 1) + " 2 " + std::to_string(i / 38 + 1) + " m\n";
    // Without LOAD_STATIC_MODELS nothing is instanced, so the name m needs no skin file.
    Load(text, LOAD_GEOMETRY | LOAD_MODELS);
    EXPECT_EQ(1024, tree.GetFlushBlocks().split[0]);
    EXPECT_EQ(size_t(1024), tree.GetFlushBlocks().models.size());
}
} // namespace

namespace
{
TEST_F(BspAfterLoad, IndicesTheSetUpFollowsAreCheckedAtLoad)
{
    // 130 billboard kinds: byte 129 names kind -127 taken as the signed byte it is.
    std::string billboards = "open 0 0 0 10 4 10\nstatic 1 0 1 3 2 3 m flags=0x10000 billboard=129\n";
    // With 130 kinds, index 129 would be in range if read as unsigned, so the refusal can only
    // come from its sign.
    for (int k = 0; k < 130; ++k)
        billboards += "billboard m 1\n";
    const struct
    {
        std::string description;
        const char* chunk;
    } cases[] = {
        {"open 0 0 0 10 4 10\narc 2 0 2 6 3 6 0 18\n", "CHUNK_BEZIER"},
        {billboards, "CHUNK_MODELS"},
    };
    for (const auto& c : cases)
    {
        // Saved here and not through the fixture's Load, which asserts that loading succeeds.
        cBspTree built;
        mapbuilder::cLevelBuilder(test::Describe(c.description)).Build(built.EditLevel());
        const std::string map = dir.File("bad.bsp");
        cBspTree::inCompiler = 1;
        ASSERT_EQ(1, built.Save(map.c_str(), SAVE_LEVEL | SAVE_PORTALS));
        cBspTree::inCompiler = 0;
        test::LogCapture log;
        EXPECT_EQ(0, tree.Load(map.c_str(), kModelsLoad)) << c.chunk;
        EXPECT_NE(log.Text().find(std::string("damaged map: ") + c.chunk), std::string::npos) << log.Text();
        // A refused map must leave no partly filled level in the tree.
        EXPECT_EQ(0, tree.GetNumLeafs());
    }
}

// Both models name the same absent skin. The message must appear once, the model pointers stay
// null, and the fixture's Load still asserts success.
TEST_F(BspAfterLoad, AModelThatCannotBeMadeIsReportedOnceAndTheLevelLoads)
{
    test::LogCapture log;
    Load("open 0 0 0 10 4 10\nstatic 1 0 1 3 2 3 ./missing.skin\nstatic 4 0 1 6 2 3 ./missing.skin\n",
         kModelsLoad);
    const std::string text = log.Text();
    const size_t first = text.find("failed instancing model ./missing.skin");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("failed instancing model ./missing.skin", first + 1), std::string::npos);
    EXPECT_EQ(nullptr, tree.GetModelStatic(1));
    EXPECT_EQ(1, tree.GetNumLeafs());
}
} // namespace

namespace
{
// The sky until its class exists: records what the level hands it.
class cSkyDouble : public cSky
{
public:
    int Init(const uint8_t*, size_t size) override
    {
        // Static, so the test can read the size without reaching into the sky object. The test
        // clears it before loading.
        recordSize = size;
        return 1;
    }
    // Only face 2 has a shader, so the test sees whether the level passes the face number on.
    int GetSkyBoxShader(int face) const override { return face == 2 ? 17 : -1; }
    static inline size_t recordSize = 0;
};

TEST_F(BspAfterLoad, RenderLoadsMakeTheSkyFromItsRecordThroughTheInstalledMaker)
{
    cBspTree::SetSkyMaker([]() -> cSky* { return new cSkyDouble; });
    cSkyDouble::recordSize = 0;
    Load("open 0 0 0 4 4 4\nsky\n", LOAD_GEOMETRY);
    EXPECT_EQ(nullptr, tree.GetSky()) << "no render flag, no sky";
    Load("open 0 0 0 4 4 4\nsky\n", LOAD_GEOMETRY | LOAD_RENDER);
    ASSERT_NE(nullptr, tree.GetSky());
    EXPECT_EQ(SKY_RECORD_SIZE, cSkyDouble::recordSize);
    EXPECT_EQ(17, tree.GetSkyBoxShader(2));
    EXPECT_EQ(-1, tree.GetSkyBoxShader(0));
    // The maker is shared by all trees, so it is taken out again. The last load then covers a
    // level that has a sky record but no maker.
    cBspTree::SetSkyMaker(nullptr);
    Load("open 0 0 0 4 4 4\nsky\n", LOAD_GEOMETRY | LOAD_RENDER);
    EXPECT_EQ(nullptr, tree.GetSky()) << "without a maker the level runs without its sky";
    EXPECT_EQ(-1, tree.GetSkyBoxShader(2));
}
} // namespace
