// Effects whose particles are model instances: the geometric particle system, the breaking
// system and the single geometric particle, in seeded runs recorded on their model instances,
// falling onto a builder level's floor, and the bad input each refuses.
#include "fx_geometric_fixture.h"

#include "quorblet/fx_breaking.h"
#include "fx/fx_g.h"
#include "fx/fx_gs.h"

#include "quorblet/debug_system.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using test::EffectScript;
using test::GeometricTest;

// Seconds per Update. Twenty updates make one second, so the loops below read as times: 400 frames
// are 20 s, 140 are 7 s and 40 are 2 s.
constexpr float kFrame = 0.05f;

// A system of particles living 100 s that takes the models handed to its pool.
std::unique_ptr<cFXGS> PooledSystem(const std::vector<cModel*>& pool, int maxParticles)
{
    // Names, capacity and keys are set before Init, and the models are handed over with
    // ReturnModel after it. From then on the effect owns them, so callers may look at the pointers
    // but must not delete them.
    auto fx = std::make_unique<cFXGS>();
    const char* name = "crate";
    fx->SetModelNames(&name, 1);
    fx->m_nMaxParticles = maxParticles;
    // 100 s outlasts the longest run here, 400 frames or 20 s, so no particle dies of age while a
    // test still looks at it.
    const float life[2] = {100.0f, 100.0f};
    fx->m_life.Init(1);
    fx->m_life.Add(0.0f, life);
    const float size[3] = {1.0f, 2.0f, 3.0f};
    fx->m_size.Init(1);
    fx->m_size.Add(0.0f, size);
    fx->Init();
    for (cModel* model : pool)
        fx->ReturnModel(model);
    return fx;
}

TEST_F(GeometricTest, GeometricParticlesPoseTintAndDrawTheirModelsAndRestOnTheFloor)
{
    // Start comes before Level because Level passes the loaded level to fxManager.
    Start();
    Level();
    std::vector<cModel*> pool;
    for (int i = 0; i < 4; ++i)
        pool.push_back(Plain("crate"));
    // Four models for at most four particles, so every particle gets a model and the pool ends up
    // empty.
    auto fx = PooledSystem(pool, 4);
    fx->m_vPos = {0.0f, 3.0f, 0.0f};
    fx->m_nBurstMin = fx->m_nBurstMax = 6; // two more than fit: the batch stops
    fx->m_nShapeType = 1;
    fx->m_fHotSpot = 1.0f;
    fx->m_vGravity = {0.0f, -20.0f, 0.0f};
    fx->m_nColision = 1;
    fx->m_fColisionK = 0.3f;
    const float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    fx->m_color.Init(1);
    fx->m_color.Add(0.0f, colour);
    ASSERT_EQ(0, fx->Update(kFrame));
    ASSERT_EQ(4, *fx->GetNParticles());
    EXPECT_EQ(0, fx->GetPoolCount());
    // Forget what the models recorded so far, so that the single Draw call counted per model can
    // only come from the Draw below.
    calls.clear();
    ASSERT_EQ(0, fx->Draw());
    for (int i = 0; i < 4; ++i)
    {
        const tGSParticle& particle = fx->Particle(i);
        ASSERT_NE(nullptr, particle.model);
        ASSERT_EQ(1u, CallsOf(particle.model, "Draw").size());
        // The tint passes through 8 bits a channel and is cut, not rounded: 0.5 * 255 = 127.5
        // gives 127, and 0.25 * 255 = 63.75 gives 63.
        const tColor tint = CallsOf(particle.model, "SetColor").at(0).colour;
        EXPECT_FLOAT_EQ(1.0f, tint.r);
        EXPECT_FLOAT_EQ(127.0f / 255.0f, tint.g);
        EXPECT_FLOAT_EQ(63.0f / 255.0f, tint.b);
        // The size key (1, 2, 3) is multiplied by the particle's own scale, so the model keeps its
        // proportions whatever scale the particle drew.
        EXPECT_EQ(tVect3(1.0f, 2.0f, 3.0f) * particle.scale, particle.model->GetScaleRel());
        // Row 3 of the matrix holds the translation.
        EXPECT_EQ(particle.pos, particle.model->GetTM().Row(3));
    }
    // 20 s is ample: a fall from rest at height 3 under a gravity of 20 takes about sqrt(2 * 3 /
    // 20) = 0.55 s, which leaves the rest of the run for bounces to die down.
    for (int frame = 0; frame < 400; ++frame)
        ASSERT_EQ(0, fx->Update(kFrame));
    for (int i = 0; i < 4; ++i)
    {
        const tGSParticle& particle = fx->Particle(i);
        EXPECT_EQ(0, particle.moving) << i;
        EXPECT_GE(particle.pos.y, 0.0f) << "rests on the floor";
        // Resting particles stop slightly above the floor rather than on it; the pieces of the
        // breaking test settle at 0.02.
        EXPECT_LE(particle.pos.y, 0.021f);
    }
}

TEST_F(GeometricTest, GeometricParticlesWithoutLoadableModelsMoveAndAreNotDrawn)
{
    Start();
    cFXGS fx;
    // The empty name is dropped, which leaves a count of 1. The other name is kept although no
    // such model can be loaded.
    const char* names[] = {"", "missing.model"};
    fx.SetModelNames(names, 2);
    ASSERT_EQ(1, fx.GetModelNameCount());
    fx.m_nBurstMin = fx.m_nBurstMax = 3;
    fx.m_vGravity = {0.0f, -1.0f, 0.0f};
    const float life[2] = {5.0f, 5.0f};
    fx.m_life.Init(1);
    fx.m_life.Add(0.0f, life);
    // Without Init both Update and Draw answer -1 instead of running on an unprepared system.
    cFXGS uninitialised;
    EXPECT_EQ(-1, uninitialised.Update(kFrame));
    EXPECT_EQ(-1, uninitialised.Draw());
    fx.Init();
    EXPECT_EQ(0, fx.Update(kFrame));
    // No level is set here, so nothing stops the particles and a second step takes them below
    // their start at y = 0.
    fx.Update(kFrame);
    ASSERT_EQ(3, *fx.GetNParticles());
    EXPECT_EQ(nullptr, fx.Particle(0).model);
    EXPECT_LT(fx.Particle(0).pos.y, 0.0f);
    // Particles without a model are passed over: Draw still reports success and no model records a
    // call.
    EXPECT_EQ(0, fx.Draw());
    EXPECT_TRUE(calls.empty());
    EXPECT_NE(std::string::npos, log.Text().find("missing.model"));
}

TEST_F(GeometricTest, AFullSystemRecyclesItsOldestParticleAndItsModelGoesBackToThePool)
{
    Start();
    // Two models and room for two particles: the burst of two takes both, so a further particle
    // can only get a model that another one gives up.
    auto fx = PooledSystem({Plain("crate"), Plain("crate")}, 2);
    fx->m_nGenerator = 1;
    fx->m_nBurstMin = fx->m_nBurstMax = 2;
    fx->Update(kFrame);
    const cModel* first = fx->Particle(0).model;
    // The system is full, so the oldest particle goes first. Its model is then the only free one,
    // and the new particle, added at the end as index 1, must receive it.
    fx->Spawn(1, 0.0f);
    EXPECT_EQ(2, *fx->GetNParticles());
    EXPECT_EQ(first, fx->Particle(1).model) << "the oldest particle's model serves the new one";
    // Both models are held by live particles at this point, so the effect has to destroy those as
    // well as any lying in the pool.
    fx.reset();
    EXPECT_EQ(2, destroyed) << "the pool's models go with the effect";
}

TEST_F(GeometricTest, TheScriptFunctionsBuildAGeometricSystem)
{
    WriteEffectFile("debris", EffectScript("debris", 3, "CLASSID_CFXGS", R"(
  GSParticles(0)
  GSModels("a", "", "b", "c", "d", "e", "f", "g", "h", "i")
  GSBurst(2, 4, 0.5)
  GSLife(0, 1, 2,  1, 3)
  GSRotation(17)
  GSColision(1, 0.5, 0.1)
)"));
    cFXManager& manager = Start();
    ASSERT_EQ(1, manager.LoadFX("debris"));
    // The base pointer is kept beside the cast one because DestroyFX takes a cFXBase pointer by
    // reference and clears it.
    cFXBase* created = manager.CreateFX("debris");
    auto* fx = dynamic_cast<cFXGS*>(created);
    ASSERT_NE(nullptr, fx);
    // The script asks for 0 particles and the system raises that to 1.
    EXPECT_EQ(1, fx->m_nMaxParticles);
    // The empty string is skipped without using up a place, so b sits at index 1 and h at index 7.
    EXPECT_EQ(cFXGS::MAX_MODELS, fx->GetModelNameCount());
    EXPECT_STREQ("b", fx->GetModelName(1));
    EXPECT_STREQ("h", fx->GetModelName(7));
    EXPECT_EQ(4, fx->m_nBurstMax);
    // A life key takes three numbers, a time and two values. The first three of the five make one
    // key, and the two left over make none.
    EXPECT_EQ(1, fx->m_life.GetCount());
    EXPECT_EQ(17, fx->m_nRotation);
    EXPECT_FLOAT_EQ(0.5f, fx->m_fColisionK);
    manager.DestroyFX(created);
}

// Two pieces 0.25 apart around the effect, a plain model and a brush model.
struct tBreaking
{
    std::unique_ptr<cFXBS> fx = std::make_unique<cFXBS>();
    // Three places for two models: the last stays null, to show how SetParticles treats a missing
    // piece.
    cModel* pieces[3] = {};
};

TEST_F(GeometricTest, BrokenPiecesFlyApartFallAndSettleOnTheFloor)
{
    Start();
    Level();
    tBreaking breaking;
    cFXBS& fx = *breaking.fx;
    breaking.pieces[0] = Plain("piece", 0.1f);
    breaking.pieces[1] = Brush("pane", 0.1f);
    // The pieces start at x = -0.25 and x = 0.25, so 0.5 apart, with the effect midway between
    // them. A push from there drives them in opposite directions along x.
    breaking.pieces[0]->SetPos({-0.25f, 2.0f, 0.0f});
    breaking.pieces[1]->SetPos({0.25f, 2.0f, 0.0f});
    fx.SetParticles(3, breaking.pieces);
    ASSERT_EQ(3, fx.GetCount());
    // For a half size of 0.1 the mass equals 0.1 * 0.1 * 0.1 = 0.001.
    EXPECT_FLOAT_EQ(0.001f, fx.Piece(0).mass);
    EXPECT_EQ(nullptr, fx.Piece(2).model) << "a null model leaves an empty record";
    fx.m_vPos = {0.0f, 2.0f, 0.0f};
    fx.m_nColision = 1;
    fx.m_fColisionK = 0.2f;
    fx.m_fFadeTime = 2.0f;
    // With a life of 10 s and a fade of 2 s, fading starts at 8 s. The 7 s run below therefore
    // ends before any piece has begun to fade.
    fx.m_fLifeMin = fx.m_fLifeMax = 10.0f;
    fx.Init();
    // A step of no length runs the first Update ahead of the push without using up any of the
    // life.
    fx.Update(0.0f);
    fx.Push(0, 6.0f, 1.0f);
    EXPECT_LT(fx.Piece(0).vel.x, 0.0f);
    EXPECT_GT(fx.Piece(1).vel.x, 0.0f);
    for (int frame = 0; frame < 140; ++frame)
        ASSERT_EQ(0, fx.Update(kFrame));
    // The pieces began 0.5 apart, so the gap must have grown by more than 0.1.
    EXPECT_GT(fx.Piece(1).pos.x - fx.Piece(0).pos.x, 0.6f) << "pushed apart";
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(0, fx.Piece(i).rest) << i;
        EXPECT_NEAR(0.02f, fx.Piece(i).pos.y, 1e-3f) << i;
    }
    // At 9 s of 10, halfway through the fade.
    for (int frame = 0; frame < 40; ++frame)
        fx.Update(kFrame);
    // Alpha is the top byte of the packed colour. Half of 255 is about 0x7F, and the tolerance of
    // 2 covers the rounding gathered over 180 steps.
    EXPECT_NEAR(0x7F, fx.Piece(0).colour >> 24, 2);
    calls.clear();
    fx.Draw();
    // The recording SetColor does not pass the colour on to the base class, so this alpha was set
    // on the brush model separately. The cast is valid only for piece 1, which Brush made.
    EXPECT_NEAR(0.5f, static_cast<cBspModel*>(breaking.pieces[1])->GetAlpha(), 0.01f);
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ(1u, CallsOf(breaking.pieces[i], "Draw").size());
        // The last SetTM counts, as it is the pose the model ends up with.
        EXPECT_EQ(fx.Piece(i).pos, CallsOf(breaking.pieces[i], "SetTM").back().tm.Row(3));
        EXPECT_NEAR(0.5f, CallsOf(breaking.pieces[i], "SetColor").at(0).colour.a, 0.01f);
    }
    // From 9 s about 20 more frames reach the end of the life. The limit of 30 leaves room for
    // rounding and keeps the loop finite if the effect never ends.
    int result = 0;
    for (int frame = 0; frame < 30 && result == 0; ++frame)
        result = fx.Update(kFrame);
    EXPECT_EQ(1, result) << "the effect ends with its life";
}

TEST_F(GeometricTest, BreakingRefusesBadCountsAndReleasesEarlierPieces)
{
    Start();
    cFXBS fx;
    EXPECT_EQ(-1, fx.Update(kFrame)) << "no pieces";
    EXPECT_EQ(-1, fx.Draw());
    cModel* first[] = {Plain("a"), Plain("b")};
    fx.SetParticles(2, first);
    // The refusal comes before anything is released: both earlier pieces stay in place.
    fx.SetParticles(-1, first);
    EXPECT_EQ(2, fx.GetCount()) << "a negative count changes nothing";
    EXPECT_NE(std::string::npos, log.Text().find("-1 breaking pieces refused"));
    cModel* second[] = {Plain("c")};
    fx.SetParticles(1, second);
    EXPECT_EQ(2, destroyed) << "the first pieces are released";
    EXPECT_EQ(1, fx.GetCount());
    // A count of 0 is valid even with a null array and simply releases what is held, here the
    // third model.
    fx.SetParticles(0, nullptr);
    EXPECT_EQ(3, destroyed);
}

TEST_F(GeometricTest, ASingleGeometricParticleFliesAlongItsZAxisAndDrawsItsScaledModel)
{
    Start();
    cFXG fx;
    fx.m_fSpeedMin = fx.m_fSpeedMax = 4.0f;
    fx.m_vRot = {0.0f, 90.0f, 0.0f}; // Z turned onto X
    fx.m_fLifeMin = fx.m_fLifeMax = 2.0f;
    const float size[3] = {2.0f, 2.0f, 2.0f};
    fx.m_size.Init(1);
    fx.m_size.Add(0.0f, size);
    fx.Init();
    EXPECT_EQ(-1, fx.Draw()) << "no model";
    // Only the size of the speed along X is checked, as its sign depends on which way a positive
    // angle turns.
    EXPECT_NEAR(4.0f, std::fabs(fx.m_vVel.x), 1e-4f);
    EXPECT_NEAR(0.0f, fx.m_vVel.z, 1e-4f);
    // 4 units a second for 0.5 s makes 2 units, well within the life of 2 s.
    fx.Update(0.5f);
    EXPECT_NEAR(2.0f, std::fabs(fx.m_vPos.x), 1e-3f);

    cFXG withModel;
    withModel.SetModelName("first.model");
    withModel.SetModelName("missing.model");
    EXPECT_EQ("missing.model", withModel.GetModelName()) << "a later name replaces the earlier";
    withModel.m_fLifeMin = withModel.m_fLifeMax = 0.0f; // a life of 0 reads the keys at their start
    withModel.Init();
    EXPECT_EQ(nullptr, withModel.GetModel());
    // One of the two updates returns 0 and the other 1. The language does not fix which operand of
    // + runs first, and the sum does not depend on it.
    EXPECT_EQ(1, withModel.Update(kFrame) + withModel.Update(kFrame)) << "ends without a division by 0";
}
} // namespace
