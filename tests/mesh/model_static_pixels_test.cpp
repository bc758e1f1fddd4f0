// Static models drawn headless on the Direct3D device through the model manager's batched queue:
// models of one skin queued in any order land at their transforms in their colours, makeups
// switch shaders, opaque meshes draw before blending ones, a nearly opaque colour draws an
// alpha-tested blend unblended for that draw only, and the camera's distance picks the LOD.
#include "model_static_pixels_fixture.h"

#include "mesh_fixtures.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/bone_static.h"
#include "quorblet/mesh.h"
#include "quorblet/model_def.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_manager.h"
#include "quorblet/model_skin.h"
#include "quorblet/model_static.h"
#include "quorblet/shader.h"
#include "quorblet/shader_blend.h"
#include "quorblet/shader_manager.h"
#include "quorblet/shader_pass.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace
{
using namespace test::static_pixels;

// Where to look at the character in its own space: the centres of its head box, its body and the
// prop in its right hand.
struct tHeroPoints
{
    tVect3 head;
    tVect3 body;
    tVect3 prop;
};

// The character's spine bones keep their orientation against a model that static models do not
// have, so its static models here are only moved; the board shows turns and scales.
class StaticPixelsHeroTest : public StaticPixelsTest
{
protected:
    cModelStatic* PlaceHero(const char* name, const tVect3& position, uint32_t colour)
    {
        cModelStatic* model = Place(name, position);
        if (model) model->SetColor(colour);
        return model;
    }

    // The character's points at rest: its definition's skeleton posed at the identity, the
    // blended body's middle ring by the skinning formula.
    static tHeroPoints RestPoints(cModelStatic& model)
    {
        const m4x4 placed = model.GetTM();
        model.SetTM(i4x4);
        model.Pose();
        cBoneSkeleton& skeleton = *model.GetSkin()->GetModelDef()->GetBoneSkel();
        cMesh& body = *model.GetSkin()->GetLOD(0)->GetMesh(1);
        tVect3 middle(0, 0, 0);
        for (uint16_t v = 4; v < 8; ++v)
            middle = middle + test::PosedByFormula(body, skeleton, v);
        const tHeroPoints points{tVect3(0, 0.125f, 0) * skeleton.GetBone("Bip01_Head")->GetTM(),
                                 middle * 0.25f,
                                 tVect3(0, 0.25f, 0) * skeleton.GetBone("Bip01_R_Hand")->GetTM()};
        model.SetTM(placed);
        return points;
    }

    // One frame of the queue seen around the model: its head, body and prop in those colours.
    void ExpectHeroDrawn(const std::function<void()>& queue, const cModelStatic& model,
                         const tHeroPoints& rest, uint32_t head, uint32_t body, uint32_t prop)
    {
        const tVect3 at = model.GetPos();
        LookFrom(at + tVect3(0, 0, 3), 2.6f);
        const std::vector<uint32_t> frame = Frame(queue);
        EXPECT_TRUE(ColourNear(PixelAt(frame, at + rest.head), head)) << "head";
        EXPECT_TRUE(ColourNear(PixelAt(frame, at + rest.body), body)) << "body";
        EXPECT_TRUE(ColourNear(PixelAt(frame, at + rest.prop), prop)) << "prop";
        EXPECT_TRUE(ColourNear(PixelAt(frame, at + tVect3(0.5f, 0.3f, 0)), CLEAR)) << "between head and arm";
    }
};

TEST_F(StaticPixelsHeroTest, ModelsOfOneSkinQueuedInMixedOrderDrawAtTheirPlacesInTheirColours)
{
    if (IsSkipped()) return;
    cModelStatic* a = PlaceHero("./hero.skin", tVect3(-5, 0, 0), 0xFFE03030u);
    cModelStatic* b = PlaceHero("./hero.skin", tVect3(0, 1.5f, 0), 0xFF30E030u);
    cModelStatic* c = PlaceHero("./hero.skin", tVect3(5, -1, 0.5f), 0xFF3030E0u);
    ASSERT_TRUE(a && b && c);
    const tHeroPoints rest = RestPoints(*a);
    const cModelLOD* lod = a->GetSkin()->GetLOD(0);
    ASSERT_EQ(lod->GetMeshCount(), 3);
    cMesh* head = lod->GetMesh(0);
    cMesh* body = lod->GetMesh(1);
    cMesh* prop = lod->GetMesh(2);
    const std::vector<std::pair<cMesh*, cModelStatic*>> entries = {
        {body, c}, {head, a}, {prop, b}, {body, a}, {head, c}, {head, b}, {prop, a}, {body, b}, {prop, c}};
    const auto queue = [&]
    {
        for (const auto& [mesh, model] : entries)
            m_manager->AddMeshEntry(mesh, model);
    };
    // Room for the whole queue, and a queue that draws itself every three entries.
    for (int capacity : {32, 4})
    {
        SCOPED_TRACE(capacity);
        m_manager->SetVisibleStaticModelCount(capacity);
        for (cModelStatic* model : {a, b, c})
            ExpectHeroDrawn(queue, *model, rest, model->GetColor(), model->GetColor(), model->GetColor());
        EXPECT_EQ(m_manager->GetQueuedMeshCount(), 0);
        EXPECT_EQ(m_manager->GetCurrentModelStatic(), nullptr);
    }
}

TEST_F(StaticPixelsHeroTest, EachMakeupDrawsWithItsOwnShadersAndEachModelWithItsOwnColour)
{
    if (IsSkipped()) return;
    const uint32_t white = 0xFFFFFFFFu, tint = 0xFF80FF40u;
    cModelStatic* plain = PlaceHero("./hero.skin", tVect3(-5, 0, 0), white);
    cModelStatic* red = PlaceHero("./hero.skin$Red", tVect3(0, 0, 0), white);
    cModelStatic* tinted = PlaceHero("./hero.skin$Red", tVect3(5, 0, 0), tint);
    ASSERT_TRUE(plain && red && tinted);
    const tHeroPoints rest = RestPoints(*plain);
    // The three share every mesh: each use draws with its own model's makeup and colour.
    const auto drawAll = [&]
    {
        for (cModelStatic* model : {red, plain, tinted})
            model->Draw(1);
    };
    const auto expectRed = [&](cModelStatic& model, uint32_t colour)
    {
        ExpectHeroDrawn(drawAll, model, rest, Modulated(HeroRedColour(0), colour),
                        Modulated(HeroRedColour(1), colour), Modulated(HeroRedColour(2), colour));
    };
    ExpectHeroDrawn(drawAll, *plain, rest, white, white, white);
    expectRed(*red, white);
    expectRed(*tinted, tint);

    // Binding the other makeup switches the shaders of that model alone.
    ASSERT_EQ(plain->SetSkin("./hero.skin$Red", MODEL_STATIC_KEEP_RENDERERS), 1);
    ASSERT_EQ(red->SetSkin("./hero.skin$Default", MODEL_STATIC_KEEP_RENDERERS), 1);
    expectRed(*plain, white);
    ExpectHeroDrawn(drawAll, *red, rest, white, white, white);
    expectRed(*tinted, tint);
}

TEST_F(StaticPixelsTest, TurnedAndScaledBoardsCoverTheirOwnPixels)
{
    if (IsSkipped()) return;
    LookFrom(tVect3(0, 0, 3), 3.4f);
    const uint32_t tint = 0xFFFFFF80u;
    cModelStatic* turned = Place(BOARD_SKIN, tVect3(-0.8f, 0, 0));
    cModelStatic* scaled = Place(BOARD_SKIN, tVect3(0.8f, 0, 0));
    ASSERT_TRUE(turned && scaled);
    turned->SetRot(tVect3(0, 0, 45));
    scaled->SetScale(tVect3(1.5f, 0.5f, 1), 0);
    scaled->SetColor(tint);
    const std::vector<uint32_t> frame = Frame(
        [&]
        {
            scaled->Draw(0);
            turned->Draw(0);
        });
    // Points of each board's own square, and points beyond it that the square unturned and
    // unscaled would cover.
    const struct
    {
        cModelStatic* board;
        uint32_t colour;
        std::vector<std::pair<float, float>> inside;
        std::vector<std::pair<float, float>> outside;
    } cases[] = {
        {turned,
         BoardLODColour(0),
         {{0, 0}, {0.3f, 0.3f}, {-0.3f, 0.3f}, {0.3f, -0.3f}, {-0.3f, -0.3f}},
         {{0.6f, 0}, {-0.6f, 0}, {0, 0.6f}, {0, -0.6f}}},
        {scaled,
         Modulated(BoardLODColour(0), tint),
         {{0, 0}, {0.4f, 0.25f}, {-0.4f, 0.25f}, {0.4f, -0.25f}, {-0.4f, -0.25f}},
         {{0, 0.8f}, {0, -0.8f}}},
    };
    for (const auto& c : cases)
    {
        for (const auto& [u, v] : c.inside)
            EXPECT_TRUE(ColourNear(PixelAt(frame, tVect3(u, v, 0) * c.board->GetTM()), c.colour))
                << "inside at " << u << ", " << v;
        for (const auto& [u, v] : c.outside)
            EXPECT_TRUE(ColourNear(PixelAt(frame, tVect3(u, v, 0) * c.board->GetTM()), CLEAR))
                << "outside at " << u << ", " << v;
    }
}

TEST_F(StaticPixelsTest, OpaqueMeshesDrawBeforeBlendingOnesWhateverTheQueueOrder)
{
    if (IsSkipped()) return;
    LookFrom(tVect3(0, 0, 3), 2.5f);
    // Glass in front of an opaque board, overlapping a corner; the glass writes depth, so the
    // board would vanish behind it if it were drawn second. With the board's own skin the glass
    // and the board are uses of one mesh, which must still go to different lists.
    for (const char* glassSkin : {"./board_steps.skin$Glass", "./board.skin$Glass"})
    {
        SCOPED_TRACE(glassSkin);
        const uint32_t glassColour = 0x802040F0u;
        cModelStatic* glass = Place(glassSkin, tVect3(0.3f, 0.3f, 0.5f));
        cModelStatic* board = Place(BOARD_SKIN, tVect3(-0.2f, -0.2f, 0));
        ASSERT_TRUE(glass && board);
        glass->SetColor(glassColour);
        const std::vector<uint32_t> frame = Frame(
            [&]
            {
                glass->Draw(0);
                board->Draw(0);
            });
        EXPECT_TRUE(ColourNear(PixelAt(frame, tVect3(0.05f, 0.05f, 0.5f)),
                               Blended(glassColour, 0x80, BoardLODColour(0))))
            << "glass over the board";
        EXPECT_TRUE(ColourNear(PixelAt(frame, tVect3(0.55f, 0.55f, 0.5f)), Blended(glassColour, 0x80, CLEAR)))
            << "glass alone";
        EXPECT_TRUE(ColourNear(PixelAt(frame, tVect3(-0.45f, -0.45f, 0)), BoardLODColour(0))) << "board alone";
    }
}

TEST_F(StaticPixelsTest, AColourAboveAlpha250DrawsABlendOfType3UnblendedForThatDrawOnly)
{
    if (IsSkipped()) return;
    LookFrom(tVect3(0, 0, 3), 3.6f);
    // Blue over white: a blending draw at alpha 250 lets 5 steps of the white through, an
    // unblended one none; the draws share the mesh and so run one after another.
    const uint32_t white = 0xFFFFFFFFu;
    const unsigned alphas[] = {0xFB, 0xFA, 0xFB, 0x80};
    std::vector<cModelStatic*> boards;
    for (int i = 0; i < 4; ++i)
    {
        boards.push_back(Place("./board.skin$Glass", tVect3(-1.2f + 0.8f * float(i), 0, 0)));
        ASSERT_NE(boards.back(), nullptr);
        boards.back()->SetColor(alphas[i] << 24 | 0x0000FFu);
    }
    const std::vector<uint32_t> frame = Frame(
        [&]
        {
            for (cModelStatic* board : boards)
                board->Draw(0);
        },
        white);
    const uint32_t expected[] = {0xFF0000FFu, Blended(0x0000FFu, 0xFA, white), 0xFF0000FFu,
                                 Blended(0x0000FFu, 0x80, white)};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(ColourNear(PixelAt(frame, boards[i]->GetPos()), expected[i], 1)) << "alpha " << alphas[i];
    const cShader* glass = shaderManager->GetShader("board_glass");
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(glass->GetPass(0)->GetBlend()->GetType(), unsigned(SHADER_BLEND | SHADER_ALPHATEST));
}

// The LOD range the level narrows for reflections, put back when a case ends.
class StaticPixelsLODRange
{
public:
    StaticPixelsLODRange(float minimum, float maximum) : m_min(g_fMinLod), m_max(g_fMaxLod)
    {
        g_fMinLod = minimum;
        g_fMaxLod = maximum;
    }
    ~StaticPixelsLODRange()
    {
        g_fMinLod = m_min;
        g_fMaxLod = m_max;
    }
    StaticPixelsLODRange(const StaticPixelsLODRange&) = delete;
    StaticPixelsLODRange& operator=(const StaticPixelsLODRange&) = delete;

private:
    float m_min;
    float m_max;
};

TEST_F(StaticPixelsTest, MovingTheCameraAwayDrawsTheLevelOfDetailTheDistancePicks)
{
    if (IsSkipped()) return;
    cModelStatic* automatic = Place(BOARD_SKIN, tVect3(0, 0, 0));
    cModelStatic* steps = Place(BOARD_STEPS_SKIN, tVect3(0, 0, 0));
    ASSERT_TRUE(automatic && steps);
    const struct
    {
        cModelStatic* model;
        float distance;
        float minLod;
        float maxLod;
        int lod;
    } cases[] = {
        // Automatic: the finest within 5 units, then one step per 20 square units.
        {automatic, 1.0f, 0, 1, 0},
        {automatic, 4.9f, 0, 1, 0},
        {automatic, 5.1f, 0, 1, 1},
        {automatic, 6.6f, 0, 1, 1},
        {automatic, 6.8f, 0, 1, 2},
        {automatic, 40.0f, 0, 1, 2},
        {automatic, 300000.0f, 0, 1, 2}, // steps beyond what an int holds
        {automatic, 40.0f, 0, 2, 2},     // a maximum above 1 still ends at the last LOD
        {automatic, 1.0f, 1, 1, 2},      // the level's reflections: always the coarsest
        // Switch distances 10, 30 and 60.
        {steps, 5.0f, 0, 1, 0},
        {steps, 9.9f, 0, 1, 0},
        {steps, 10.1f, 0, 1, 1},
        {steps, 29.9f, 0, 1, 1},
        {steps, 30.1f, 0, 1, 2},
        {steps, 100.0f, 0, 1, 2},
        {steps, 5.0f, 1, 1, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.model->GetName() << " at " << c.distance << ", range "
                                          << c.minLod << " .. " << c.maxLod);
        const StaticPixelsLODRange range(c.minLod, c.maxLod);
        LookFrom(tVect3(0, 0, c.distance), 2.0f);
        const std::vector<uint32_t> frame = Frame([&] { c.model->Draw(0); });
        cModelSkin* skin = c.model->GetSkin();
        const tAABB at(c.model->GetPos(), c.model->GetPos());
        EXPECT_EQ(DefaultGetCurrentModelLOD(skin, at), skin->GetLOD(c.lod));
        EXPECT_EQ(c.model->GetCurrentLOD(), skin->GetLOD(c.lod));
        EXPECT_TRUE(ColourNear(PixelAt(frame, c.model->GetPos()), BoardLODColour(c.lod)));
    }
}
} // namespace
