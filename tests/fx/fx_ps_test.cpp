// The particle system: emission by debit and burst, seeded motion against hand-computed positions
// (gravity, the drag cap, bounces off a level floor), removal in order, the keyed looks and their
// clamping, the states of a life, and drawing from the tank or from the kept copy.
#include "fx_ps_fixture.h"

#include "../../tools/map_builder/level_builder.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/fx_manager.h"

#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using test::Near;
using test::PsTest;

struct tEmission
{
    float debit;
    float dt;
    std::vector<int> perFrame;
};

TEST_F(PsTest, DebitEmitsWholeParticlesAndDropsTheRemainder)
{
    Start();
    const tEmission cases[] = {
        {8.0f, 0.0625f, {0, 1, 0, 1, 0, 1}}, // every second frame
        {8.0f, 0.1875f, {1, 1, 1, 1}},       // one a frame, the half particle lost
        {20.0f, 0.1f, {2, 2, 2}},
        {3.0f, 0.25f, {0, 1, 0, 1}}, // 0.75 waits, 1.5 gives 1 and drops the half
        {0.0f, 0.5f, {0, 0}},
        {-4.0f, 0.5f, {0, 0}},
    };
    for (const tEmission& row : cases)
    {
        cFXPS& fx = NewSystem();
        OneKey(fx.m_debit, {row.debit});
        fx.Init();
        int before = 0;
        for (size_t frame = 0; frame < row.perFrame.size(); ++frame)
        {
            ASSERT_EQ(fx.Update(row.dt), 0);
            EXPECT_EQ(fx.m_nParticles - before, row.perFrame[frame])
                << row.debit << "/s at " << row.dt << ", frame " << frame;
            before = fx.m_nParticles;
        }
    }
}

TEST_F(PsTest, BurstsCountFromMinimumToMaximumAndAMaximumBelowTheMinimumGivesTheMinimum)
{
    Start();
    struct tBurst
    {
        int minimum, maximum, lowest, highest;
    };
    for (const tBurst& row : {tBurst{3, 3, 3, 3}, tBurst{2, 5, 2, 5}, tBurst{5, 2, 5, 5}, tBurst{-3, 0, 0, 0},
                              tBurst{-3, 1, 0, 1}})
        for (int run = 0; run < 12; ++run)
        {
            cFXPS& fx = NewSystem();
            fx.m_nBurstMin = row.minimum;
            fx.m_nBurstMax = row.maximum;
            fx.Init();
            fx.Update(0.01f);
            EXPECT_GE(fx.m_nParticles, row.lowest) << row.minimum << ".." << row.maximum;
            EXPECT_LE(fx.m_nParticles, row.highest) << row.minimum << ".." << row.maximum;
            const int burst = fx.m_nParticles;
            fx.Update(0.01f);
            EXPECT_EQ(fx.m_nParticles, burst) << "a burst comes once a play";
        }
}

// One particle from the burst, at the effect's place with the box velocity.
cFXPS& OneMover(cFXPS& fx, const tVect3& velocity)
{
    fx.m_nBurstMin = fx.m_nBurstMax = 1;
    fx.m_vVelBox = velocity;
    return fx;
}

TEST_F(PsTest, GravityDragCapAndJumpsMoveParticlesAsComputedByHand)
{
    Start();
    // Gravity: explicit steps, the position moving by the velocity before the step.
    cFXPS& falling = OneMover(NewSystem(), {1.0f, 0.0f, 0.0f});
    falling.m_vGravity = {0.0f, -10.0f, 0.0f};
    falling.Init();
    for (int frame = 0; frame < 3; ++frame)
        falling.Update(0.1f);
    EXPECT_TRUE(Near(Position(falling, 0), {0.3f, -0.3f, 0.0f}, 1e-5f)) << "y: 0, -0.1, -0.3";
    EXPECT_TRUE(Near(*falling.GetPVel(0), {1.0f, -3.0f, 0.0f}, 1e-5f));

    // Drag 10 over 0.2 s is capped at 5: the particle stops in one step and never turns round.
    cFXPS& dragged = OneMover(NewSystem(), {3.0f, 0.0f, 0.0f});
    dragged.m_opt.friction = 1;
    dragged.m_fFriction = 10.0f;
    dragged.Init();
    dragged.Update(0.2f);
    EXPECT_TRUE(Near(Position(dragged, 0), {0.6f, 0.0f, 0.0f}, 1e-5f));
    EXPECT_TRUE(Near(*dragged.GetPVel(0), {0.0f, 0.0f, 0.0f}, 1e-5f));
    dragged.Update(0.2f);
    EXPECT_TRUE(Near(Position(dragged, 0), {0.6f, 0.0f, 0.0f}, 1e-5f));

    // Squared drag with wind: a = wind x scale - f^2 v.
    fxManager->SetWind({2.0f, 0.0f, 0.0f});
    cFXPS& windy = OneMover(NewSystem(), {1.0f, 0.0f, 0.0f});
    windy.m_opt.friction = 2;
    windy.m_fFriction = 0.5f;
    windy.m_fWindScale = 0.5f;
    windy.Init();
    windy.Update(0.5f);
    EXPECT_TRUE(Near(*windy.GetPVel(0), {1.0f + (1.0f - 0.25f) * 0.5f, 0.0f, 0.0f}, 1e-5f));
    fxManager->SetWind({0.0f, 0.0f, 0.0f});
}

TEST_F(PsTest, ABatchSpreadsAlongThePathUnlessTheEffectJumped)
{
    Start();
    cFXPS& fx = NewSystem();
    OneKey(fx.m_debit, {16.0f});
    fx.Init();
    fx.Update(0.0625f); // one particle at the origin; the anchor is here now
    ASSERT_EQ(fx.m_nParticles, 1);
    fx.m_vPos = {2.0f, 0.0f, 0.0f};
    fx.Update(0.125f);
    ASSERT_EQ(fx.m_nParticles, 3);
    EXPECT_TRUE(Near(Position(fx, 1), {2.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(Near(Position(fx, 2), {1.0f, 0.0f, 0.0f})) << "half way back to the anchor";
    EXPECT_NEAR(*fx.GetPTime(2), 0.0625f, 1e-6f) << "and aged by half the span";

    fx.m_vPos = {4.5f, 0.0f, 0.0f}; // 2.5 away: 6.25 >= 6.2
    fx.Update(0.125f);
    EXPECT_EQ(fx.m_nParticles, 3);
    fx.Update(0.125f);
    EXPECT_EQ(fx.m_nParticles, 5) << "the anchor restarted at the new place";
}

TEST_F(PsTest, ParticlesBounceOffTheLevelFloorWithOneRayEach)
{
    mapbuilder::tDescription description;
    std::string error;
    ASSERT_TRUE(mapbuilder::Parse("open 0 0 0 10 4 10\n", description, error)) << error;
    const std::string map = dir.File("room.bsp");
    ASSERT_EQ(1, mapbuilder::WriteLevel(description, map.c_str()));
    cBspTree level;
    ASSERT_EQ(1, level.Load(map.c_str(), LOAD_GEOMETRY));
    Start().SetBsp(&level);

    struct tBounce
    {
        float k;
        tVect3 after;
    };
    // Straight at the floor from (5, 1, 5) at (3, -10, 0): 2 units down in 0.2 s.
    for (const tBounce& row : {tBounce{1.0f, {3.0f, 10.0f, 0.0f}}, tBounce{0.5f, {3.0f, 5.0f, 0.0f}},
                               tBounce{0.0f, {3.0f, 0.0f, 0.0f}}})
    {
        cFXPS& fx = OneMover(NewSystem(), {3.0f, -10.0f, 0.0f});
        fx.m_vPos = {5.0f, 1.0f, 5.0f};
        fx.m_opt.collision = 1;
        fx.m_fColisionK = row.k;
        fx.Init();
        fx.Update(0.2f);
        EXPECT_TRUE(Near(Position(fx, 0), {5.0f, 1.0f, 5.0f}, 1e-4f)) << "back where it was, k " << row.k;
        EXPECT_TRUE(Near(*fx.GetPVel(0), row.after, 1e-4f)) << "k " << row.k;
    }

    // Without collision it falls through.
    cFXPS& ghost = OneMover(NewSystem(), {0.0f, -10.0f, 0.0f});
    ghost.m_vPos = {5.0f, 1.0f, 5.0f};
    ghost.Init();
    ghost.Update(0.2f);
    EXPECT_LT(Position(ghost, 0).y, 0.0f);

    // Entities the entity side lets through are passed (none here: the floor still counts).
    fxManager->SetEntityStopsParticles([](cObjEntity*) { return 0; });
    cFXPS& again = OneMover(NewSystem(), {0.0f, -10.0f, 0.0f});
    again.m_vPos = {5.0f, 1.0f, 5.0f};
    again.m_opt.collision = 1;
    again.Init();
    again.Update(0.2f);
    EXPECT_GT(again.GetPVel(0)->y, 0.0f);
    fxManager->SetEntityStopsParticles(nullptr);
    fxManager->SetBsp(nullptr);
}

TEST_F(PsTest, RemovalKeepsTheOrderOfTheRestAcrossEveryChannel)
{
    Start();
    cFXPS& fx = NewSystem();
    fx.m_nBurstMin = fx.m_nBurstMax = 5;
    fx.Init();
    fx.Update(0.01f);
    ASSERT_EQ(fx.m_nParticles, 5);
    test::cRecordingTank& tank = Tank(fx);
    auto* positions = reinterpret_cast<tVect3*>(tank.channel[RENDER_PTANK_POSITION].data());
    auto* colours = reinterpret_cast<uint32_t*>(tank.channel[RENDER_PTANK_COLOR].data());
    for (int i = 0; i < 5; ++i)
    {
        positions[i] = {static_cast<float>(i), 0.0f, 0.0f};
        colours[i] = 0xFF000000u | static_cast<uint32_t>(i);
        *fx.GetPLife(i) = (i % 2) ? 0.05f : 100.0f;
    }
    fx.Update(0.1f);
    ASSERT_EQ(fx.m_nParticles, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(Position(fx, i).x, static_cast<float>(2 * i));
        EXPECT_EQ(*fx.GetPLife(i), 100.0f);
    }
    // Colours are rewritten by the keys each frame, so the order shows in the positions and lives;
    // the generator's replacement of the oldest takes the greatest time, lowest index first.
    cFXPS& full = NewSystem(3);
    full.m_opt.generator = PS_GEN_OLDEST;
    OneKey(full.m_debit, {8.0f});
    full.Init();
    for (int frame = 0; frame < 3; ++frame)
        full.Update(0.125f);
    ASSERT_EQ(full.m_nParticles, 3);
    full.m_vPos = {1.0f, 0.0f, 0.0f};
    full.Update(0.125f);
    ASSERT_EQ(full.m_nParticles, 3);
    EXPECT_FLOAT_EQ(*full.GetPTime(0), 0.25f) << "the oldest (0.375 s) went";
    EXPECT_TRUE(Near(Position(full, 2), {1.0f, 0.0f, 0.0f})) << "the new one is last";

    cFXPS& waiting = NewSystem(2);
    OneKey(waiting.m_debit, {30.0f});
    waiting.Init();
    waiting.Update(0.1f);
    EXPECT_EQ(waiting.m_nParticles, 2) << "the rest of the batch waits";
}

TEST_F(PsTest, KeyedLooksAreClampedIntoTheirBytesAndRotationWraps)
{
    Start();
    cFXPS& fx = NewSystem();
    fx.m_nBurstMin = fx.m_nBurstMax = 1;
    OneKey(fx.m_color, {1.5f, 0.5f, -0.5f, 2.0f});
    OneKey(fx.m_size, {0.25f});
    // Flip bit 2 clear: the rotation loses the keyed turn, here +100 degrees a frame.
    OneKey(fx.m_rotAdd, {-1000.0f});
    fx.Init();
    for (int frame = 1; frame <= 10; ++frame)
    {
        fx.Update(0.1f);
        const float angle = Rotation(fx, 0), turned = static_cast<float>(frame) * 100.0f * kFxDegToRad;
        EXPECT_LE(angle, kFxPi) << "frame " << frame;
        EXPECT_NEAR(std::cos(angle), std::cos(turned), 1e-3f) << "whole turns only, frame " << frame;
        EXPECT_NEAR(std::sin(angle), std::sin(turned), 1e-3f) << "frame " << frame;
    }
    EXPECT_EQ(Colour(fx, 0), 0xFFFF7F00u) << "red 1.5 and alpha 2 stop at 255, blue -0.5 at 0";
    EXPECT_FLOAT_EQ(fx.GetPSize(0)[0], 0.25f);

    // Lit particles take the light factor; a base colour past 1 does not spill either.
    cFXPS& lit = NewSystem();
    lit.m_nBurstMin = lit.m_nBurstMax = 1;
    lit.m_fBaseColor[0] = 4.0f;
    lit.m_fBaseColor[2] = 0.5f;
    lit.Init();
    lit.Update(0.0f);
    lit.m_opt.lighting = 1;
    lit.m_fLightFactor = 0.5f;
    lit.Update(0.1f);
    EXPECT_EQ(Colour(lit, 0), 0xFFFF7F3Fu);
}

TEST_F(PsTest, SpawnColoursFollowTheirSwitches)
{
    Start();
    cFXPS& fx = NewSystem(400);
    fx.m_nBurstMin = fx.m_nBurstMax = 400;
    fx.m_nColorUse = PS_SPAWN_ALPHA_JITTER | PS_SPAWN_COLOR;
    OneKey(fx.m_color, {0.5f, 1.0f, 0.0f, 0.2f});
    fx.m_fBaseColor[0] = 1.0f;
    fx.Init();
    fx.Update(0.0f);
    uint32_t lowest = 255, highest = 0;
    for (int i = 0; i < 400; ++i)
    {
        const uint32_t colour = Colour(fx, i);
        lowest = std::min(lowest, colour >> 24);
        highest = std::max(highest, colour >> 24);
        EXPECT_EQ(colour & 0xFFFFFFu, 0x7FFF00u);
    }
    EXPECT_GE(lowest, 204u);
    EXPECT_LT(lowest, 215u);
    EXPECT_EQ(highest, 255u);
}

TEST_F(PsTest, ShapesPlaceParticlesOnTheirOutlinesAndInTheirBoxes)
{
    Start();
    cFXPS& ellipse = NewSystem(200);
    ellipse.m_nBurstMin = ellipse.m_nBurstMax = 200;
    ellipse.m_opt.shapeType = PS_SHAPE_ELLIPSE;
    ellipse.m_vShapeBox = {4.0f, 2.0f, 0.0f};
    ellipse.Init();
    ellipse.Update(0.0f);
    cFXPS& box = NewSystem(200);
    box.m_nBurstMin = box.m_nBurstMax = 200;
    box.m_vShapeBox = {2.0f, 4.0f, 6.0f};
    box.m_vPos = {10.0f, 0.0f, 0.0f};
    box.Init();
    box.Update(0.0f);
    cFXPS& sphere = NewSystem(200);
    sphere.m_nBurstMin = sphere.m_nBurstMax = 200;
    sphere.m_opt.shapeType = PS_SHAPE_SPHERE;
    sphere.m_fHotSpot = 1.0f;
    sphere.m_fFallOff = 0.5f;
    sphere.Init();
    sphere.Update(0.0f);
    for (int i = 0; i < 200; ++i)
    {
        const tVect3 e = Position(ellipse, i);
        EXPECT_NEAR(e.x * e.x / 4.0f + e.y * e.y, 1.0f, 1e-4f) << "on the outline, never inside";
        const tVect3 b = Position(box, i) - tVect3{10.0f, 0.0f, 0.0f};
        EXPECT_TRUE(std::fabs(b.x) <= 1.0f && std::fabs(b.y) <= 2.0f && std::fabs(b.z) <= 3.0f);
        const float r = VectLen(Position(sphere, i));
        EXPECT_TRUE(r >= 1.0f - 1e-5f && r <= 1.5f + 1e-5f) << r;
    }
}

TEST_F(PsTest, ConeVelocitiesStayInsideTheConeAtTheirSpeeds)
{
    Start();
    cFXPS& fx = NewSystem(100);
    fx.m_nBurstMin = fx.m_nBurstMax = 100;
    fx.m_opt.velType = PS_VEL_CONE;
    fx.m_fConeAngle = 60.0f;
    fx.m_fConeSpeedMin = 2.0f;
    fx.m_fConeSpeedMax = 3.0f;
    fx.m_vRot = {-90.0f, 0.0f, 0.0f}; // the effect's Z axis turned
    fx.Init();
    fx.Update(0.0f);
    m4x4 frame;
    frame.AnglesToMat4x4(fx.m_vRot.z, fx.m_vRot.x, fx.m_vRot.y);
    for (int i = 0; i < 100; ++i)
    {
        tVect3 v = *fx.GetPVel(i);
        const float speed = VectLen(v);
        EXPECT_TRUE(speed >= 2.0f - 1e-4f && speed <= 3.0f + 1e-4f) << speed;
        VectNor(v);
        EXPECT_GE(Dot(v, frame.Row(2)), std::cos(30.0f * kFxDegToRad) - 1e-4f);
    }

    // Outward: away from the effect, in world space and in the effect's own space alike.
    for (uint32_t space : {0u, 1u})
    {
        cFXPS& burst = NewSystem(50);
        burst.m_nBurstMin = burst.m_nBurstMax = 50;
        burst.m_opt.space = space;
        burst.m_opt.shapeType = PS_SHAPE_SPHERE;
        burst.m_fHotSpot = 1.0f;
        burst.m_opt.velType = PS_VEL_OUTWARD;
        burst.m_vVelBox.x = 2.0f;
        burst.m_vPos = {5.0f, 5.0f, 5.0f};
        burst.Init();
        burst.Update(0.0f);
        for (int i = 0; i < 50; ++i)
        {
            const tVect3 offset = Position(burst, i) - (space ? tVect3{0.0f, 0.0f, 0.0f} : burst.m_vPos);
            EXPECT_TRUE(Near(*burst.GetPVel(i), offset * 2.0f, 1e-4f))
                << "space " << space << ", particle " << i;
        }
    }
}

TEST_F(PsTest, LifeStatesStopFinishAndCountTheirCalls)
{
    Start();
    // No life keys: particles of life 0 go in the update that spawned them.
    cFXPS& brief = NewSystem();
    brief.m_life.Init(0);
    brief.m_nBurstMin = brief.m_nBurstMax = 4;
    brief.Init();
    EXPECT_EQ(brief.Update(0.1f), 0);
    EXPECT_EQ(brief.m_nParticles, 0);

    // Stopped, the last particle's death finishes the effect in that update.
    cFXPS& fx = NewSystem();
    OneKey(fx.m_life, {0.25f, 0.25f});
    fx.m_nBurstMin = fx.m_nBurstMax = 2;
    fx.Init();
    EXPECT_EQ(fx.Update(0.1f), 0);
    fx.SendCmd(FX_CMD_STOP);
    EXPECT_EQ(fx.Update(0.1f), 0);
    EXPECT_EQ(fx.m_nParticles, 2);
    EXPECT_EQ(fx.Update(0.1f), 1);
    EXPECT_EQ(fx.m_nPlayState, FX_REMOVED);
    EXPECT_EQ(fx.Draw(), -1) << "no shader";
    fx.m_nShader = 3;
    EXPECT_EQ(fx.Draw(), 1);

    // Pause and freeze resume without a new burst or life.
    cFXPS& paused = NewSystem();
    paused.m_nBurstMin = paused.m_nBurstMax = 1;
    paused.Init();
    paused.Update(0.1f);
    const float life = paused.m_fLife;
    for (int command : {FX_CMD_PAUSE, FX_CMD_FREEZE})
    {
        paused.SendCmd(command);
        paused.Update(0.1f);
        paused.SendCmd(FX_CMD_PLAY);
        paused.Update(0.1f);
    }
    EXPECT_EQ(paused.m_nParticles, 1);
    EXPECT_EQ(paused.m_fLife, life);

    const int updates = cFXBase::m_nUpdate;
    cFXBase::m_bUpdate = 0;
    const float age = paused.m_fAge;
    paused.Update(1.0f);
    cFXBase::m_bUpdate = 1;
    EXPECT_EQ(cFXBase::m_nUpdate, updates + 1);
    EXPECT_EQ(paused.m_fAge, age);

    cFXPS unready;
    EXPECT_EQ(unready.Update(0.1f), -1) << "no Init";
    EXPECT_EQ(unready.Draw(), -1);
}

TEST_F(PsTest, QuadsDrawThroughTheTankAndLineSpritesFromTheKeptCopy)
{
    Start();
    cFXPS& quads = NewSystem();
    quads.m_nBurstMin = quads.m_nBurstMax = 3;
    quads.Init();
    quads.m_nShader = 2;
    quads.Update(0.1f);
    EXPECT_EQ(Tank(quads).unlocks, 1) << "the five channels are locked for the frame and unlocked once";
    EXPECT_EQ(quads.Draw(), 0);
    EXPECT_EQ(Tank(quads).drawnWith, 2);
    EXPECT_EQ(Tank(quads).GetDrawingParticleCount(), 3);

    cFXPS& lines = NewSystem();
    lines.m_nDrawType = PS_DRAW_LINES;
    lines.m_nBurstMin = lines.m_nBurstMax = 3;
    lines.m_vVelBox = {1.0f, 0.0f, 0.0f};
    OneKey(lines.m_size, {0.5f});
    lines.m_fBaseColor[0] = 0.5f;
    lines.Init();
    lines.m_nShader = 2;
    lines.Update(0.1f);
    // The tank's arrays are scrawled over after the unlock: drawing must not read them.
    for (auto& channel : Tank(lines).channel)
        std::fill(channel.begin(), channel.end(), 0xFF);
    device.Flush();
    EXPECT_EQ(lines.Draw(), 0);
    ASSERT_EQ(device.GetBatchVertexCount(), 3 * 4) << "four vertices per particle";
    const auto* drawn = reinterpret_cast<const tVXColor*>(device.GetBatchVertices());
    for (int v = 0; v < 12; ++v)
    {
        EXPECT_TRUE(std::isfinite(drawn[v].pos.x) && std::isfinite(drawn[v].pos.y)) << "vertex " << v;
        EXPECT_NE(drawn[v].color, 0xFFFFFFFFu);
    }

    // A particle still at the effect's place draws no line.
    cFXPS& still = NewSystem();
    still.m_nDrawType = PS_DRAW_LINES;
    still.m_nBurstMin = still.m_nBurstMax = 2;
    still.Init();
    still.m_nShader = 2;
    still.Update(0.1f);
    const int before = device.GetBatchVertexCount();
    still.Draw();
    EXPECT_EQ(device.GetBatchVertexCount(), before);
}

TEST_F(PsTest, LocalSpaceBoundsAreTheBoxOfTheTwoTurnedCorners)
{
    Start();
    cFXPS& fx = NewSystem();
    fx.m_opt.space = 1;
    fx.m_nBurstMin = fx.m_nBurstMax = 1;
    fx.m_vVelBox = {1.0f, 0.0f, 0.0f};
    OneKey(fx.m_size, {0.0f});
    fx.m_vPos = {10.0f, 0.0f, 0.0f};
    fx.m_vRot = {0.0f, 90.0f, 0.0f};
    fx.Init();
    fx.Update(1.0f);
    // Local box (-0.01..1, -0.01..0.01, -0.01..0.01) turned a quarter about Y and moved by 10.
    const m4x4 frame = fx.Frame();
    const tVect3 a = tVect3{-0.01f, -0.01f, -0.01f} * frame;
    const tVect3 b = tVect3{1.0f, 0.01f, 0.01f} * frame;
    EXPECT_TRUE(Near(fx.m_bbox.min, {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}, 1e-5f));
    EXPECT_TRUE(Near(fx.m_bbox.max, {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}, 1e-5f));
}

struct tProjection
{
    int projection;
    int space;
    int facingPlanes;
    tVect3 normal;
    tVect3 up;
};

TEST_F(PsTest, QuadsFaceTheirProjectionsPlaneAndLocalSpaceDrawsInTheEffectsFrame)
{
    Start();
    cRenderCamera camera = render->GetCamera();
    camera.SetPosition({10.0f, 0.0f, 5.0f});
    render->SetCamera(camera);
    // Turned a quarter about Y and placed at (10, 0, 0): X axis (0, 0, -1), Z axis (1, 0, 0).
    // Projection 3: a = -Z = (-1, 0, 0), a x (position - camera) = a x (0, 0, -5) = (0, -5, 0).
    const tProjection cases[] = {
        {PS_PROJ_CAMERA, 0, 0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {PS_PROJ_WORLD_XZ, 0, 1, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}},
        {PS_PROJ_EFFECT_XZ, 0, 1, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
        {PS_PROJ_EFFECT_Z, 0, 1, {-1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
        {PS_PROJ_CAMERA, 1, 0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
    };
    m4x4 turned = i4x4;
    turned.SetRow(0, {0.0f, 0.0f, -1.0f});
    turned.SetRow(2, {1.0f, 0.0f, 0.0f});
    turned.SetRow(3, {10.0f, 0.0f, 0.0f});
    for (const tProjection& row : cases)
    {
        SCOPED_TRACE(testing::Message() << "projection " << row.projection << ", space " << row.space);
        cFXPS& fx = NewSystem();
        fx.m_opt.projection = static_cast<uint32_t>(row.projection);
        fx.m_opt.space = static_cast<uint32_t>(row.space);
        fx.m_nBurstMin = fx.m_nBurstMax = 1;
        fx.m_vPos = {10.0f, 0.0f, 0.0f};
        fx.m_vRot = {0.0f, 90.0f, 0.0f};
        fx.Init();
        fx.m_nShader = 2;
        fx.Update(0.1f);
        ASSERT_EQ(fx.Draw(), 0);
        const test::cRecordingTank& tank = Tank(fx);
        EXPECT_EQ(tank.facingPlanes, row.facingPlanes);
        if (row.facingPlanes)
        {
            EXPECT_TRUE(Near(tank.facingNormal, row.normal, 1e-5f));
            EXPECT_TRUE(Near(tank.facingUp, row.up, 1e-5f));
        }
        const m4x4& expected = row.space == 1 ? turned : i4x4;
        for (int r = 0; r < 4; ++r)
            EXPECT_TRUE(Near(tank.GetTransform().Row(r), expected.Row(r), 1e-5f)) << "row " << r;
    }
}

struct tLightmapProbe
{
    tVect3 pos;
    float factor;
    uint32_t colour;
};

TEST_F(PsTest, LightmapLightingTakesTheTexelUnderTheEffect)
{
    // One 256-texel page stretched over each surface: the floor's texel at (x, z) is
    // (red 0, green 25.6 x, blue 25.6 z), and the factor is their mean over 255.
    mapbuilder::tDescription description;
    std::string error;
    ASSERT_TRUE(mapbuilder::Parse("open 0 0 0 10 4 10\nlightmaps 1 256\n", description, error)) << error;
    const std::string map = dir.File("lit.bsp");
    ASSERT_EQ(1, mapbuilder::WriteLevel(description, map.c_str()));
    cBspTree level;
    ASSERT_EQ(1, level.Load(map.c_str(), LOAD_GEOMETRY | LOAD_LIGHTMAPS));
    cFXManager& manager = Start();
    manager.SetBsp(&level);
    // The builder leaves brush sides without surfaces; a compiled level links each side to the
    // surface on its plane, which is what the probe's surface lookup reads.
    tBspLevel& data = level.EditLevel();
    for (tBspBrushSide& side : data.brushSides)
        for (size_t surface = 0; surface < data.surfs.size(); ++surface)
            if (data.surfs[surface].plane == side.plane) side.surf = static_cast<int32_t>(surface);

    const tLightmapProbe cases[] = {
        // Texel (160, 192): (0 + 192 + 160) / 765 = 0.46013; 255 x that = 117.3.
        {{7.5f, 1.0f, 6.25f}, 352.0f / 765.0f, 0xFF757575u},
        // Texel (64, 64) is darker than the floor of 0.2: 51 a channel.
        {{2.5f, 3.0f, 2.5f}, 0.2f, 0xFF333333u},
    };
    for (const tLightmapProbe& row : cases)
    {
        SCOPED_TRACE(testing::Message() << "at " << row.pos.x << ", " << row.pos.z);
        cFXPS& fx = NewSystem();
        fx.m_opt.lighting = 2;
        fx.m_nBurstMin = fx.m_nBurstMax = 1;
        fx.m_vPos = row.pos;
        fx.Init();
        EXPECT_NEAR(fx.m_fLightFactor, row.factor, 1e-5f);
        fx.Update(0.1f);
        EXPECT_EQ(Colour(fx, 0), row.colour);
    }

    // Without a level the lightmap is skipped: no light engine here, so the factor stays 1.
    manager.SetBsp(nullptr);
    cFXPS& dark = NewSystem();
    dark.m_opt.lighting = 2;
    dark.m_vPos = cases[0].pos;
    dark.Init();
    EXPECT_FLOAT_EQ(dark.m_fLightFactor, 1.0f);
}
} // namespace
