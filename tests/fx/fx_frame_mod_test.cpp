// The once-a-frame modifiers on real particle systems and on a small stand-in: the input's
// rewrites by range, the fader by spawn time, spark tails, and the trail's nodes and quads.
#include "fx_ps_fixture.h"

#include "fx/fx_frame_modifiers.h"

#include "quorblet/fx_manager.h"

#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using test::Near;
using test::PsTest;

template <class T> T& Attach(cFXBase& fx)
{
    auto* mod = new T;
    EXPECT_EQ(fx.AttachMod(mod), 1);
    return *mod;
}

TEST_F(PsTest, InputRewritesOneKeyPropertiesByWhereItLiesInItsRange)
{
    Start();
    cFXPS& fx = NewSystem();
    OneKey(fx.m_debit, {5.0f});
    OneKey(fx.m_scale, {1.0f, 1.0f});
    OneKey(fx.m_velMul, {1.0f});
    auto& input = Attach<cModInput>(fx);
    input.m_nUse = cModInput::USE_DEBIT | cModInput::USE_SCALE | cModInput::USE_VELMUL | cModInput::USE_ALPHA;
    input.m_fRange[0] = 2.0f;
    input.m_fRange[1] = 4.0f;
    input.m_fDebit[0] = 10.0f;
    input.m_fDebit[1] = 30.0f;
    input.m_fScale[0] = 1.0f; // minimum at low
    input.m_fScale[1] = 2.0f; // maximum at low
    input.m_fScale[2] = 3.0f; // minimum at high
    input.m_fScale[3] = 6.0f; // maximum at high
    input.m_fColor[3] = 0.0f;
    input.m_fColor[7] = 1.0f;
    fx.Init();
    struct tRow
    {
        float input, debit, scaleMin, scaleMax, alpha;
    };
    // The first row is applied although the input starts at 0 (the last applied one starts at 1).
    for (const tRow& row : {tRow{0.0f, 10.0f, 1.0f, 2.0f, 0.0f}, tRow{3.0f, 20.0f, 2.0f, 4.0f, 0.5f},
                            tRow{9.0f, 30.0f, 3.0f, 6.0f, 1.0f}, tRow{2.5f, 15.0f, 1.5f, 3.0f, 0.25f}})
    {
        input.m_fInput = row.input;
        fx.Update(0.01f);
        EXPECT_FLOAT_EQ(fx.m_debit.GetValues(0)[0], row.debit) << row.input;
        EXPECT_FLOAT_EQ(fx.m_scale.GetValues(0)[0], row.scaleMin) << row.input;
        EXPECT_FLOAT_EQ(fx.m_scale.GetValues(0)[1], row.scaleMax) << row.input;
        EXPECT_FLOAT_EQ(fx.m_velMul.GetValues(0)[0], 1.0f) << "both ends 1";
        EXPECT_FLOAT_EQ(fx.m_fBaseColor[3], row.alpha) << row.input;
        EXPECT_FLOAT_EQ(fx.m_fBaseColor[0], 1.0f) << "colour not driven";
    }
    // An unchanged input rewrites nothing; arrays of other than one key are left alone.
    fx.m_debit.GetValues(0)[0] = 99.0f;
    fx.Update(0.01f);
    EXPECT_FLOAT_EQ(fx.m_debit.GetValues(0)[0], 99.0f);
    const float held = 99.0f;
    fx.m_debit.Init(2);
    fx.m_debit.Add(0.0f, &held);
    fx.m_debit.Add(1.0f, &held);
    input.m_fInput = 4.0f;
    fx.Update(0.01f);
    EXPECT_FLOAT_EQ(fx.m_debit.GetValues(0)[0], 99.0f);
    EXPECT_FLOAT_EQ(fx.m_scale.GetValues(0)[1], 6.0f);
}

// Particles with spawn times and colours, for the modifiers that only read and write those.
class cStandIn : public cFXBase
{
public:
    explicit cStandIn(int count)
        : times(static_cast<size_t>(count)), colours(static_cast<size_t>(count)),
          positions(static_cast<size_t>(count)), velocities(static_cast<size_t>(count)), n(count)
    {
        m_nClassId = CLASSID_CFXGS;
    }
    float* GetPTime(int i) override { return &times[static_cast<size_t>(i)]; }
    uint32_t* GetPColor(int i) override { return &colours[static_cast<size_t>(i)]; }
    tVect3* GetPPos(int i) override { return &positions[static_cast<size_t>(i)]; }
    tVect3* GetPVel(int i) override { return &velocities[static_cast<size_t>(i)]; }
    int* GetNParticles() override { return &n; }
    int* GetMaxParticles() override { return &n; }

    std::vector<float> times;
    std::vector<uint32_t> colours;
    std::vector<tVect3> positions;
    std::vector<tVect3> velocities;
    int n;
};

TEST(FxFader, FadesByTheEffectAgeAtWhichEachParticleWasSpawned)
{
    cStandIn fx(3);
    fx.m_fLife = 2.0f;
    fx.m_fAge = 2.0f;
    fx.times = {2.0f, 1.0f, 0.0f}; // spawned at ages 0, 1 and 2
    struct tRow
    {
        int options;
        float start, end;
        uint32_t expected[3];
    };
    const tRow rows[] = {
        {cModFader::FADE_COLOR, 0.0f, 1.0f, {0x80FF8040u, 0x807F4020u, 0x80000000u}},
        {cModFader::FADE_ALPHA, 0.0f, 1.0f, {0x80FF8040u, 0x40FF8040u, 0x00FF8040u}},
        {cModFader::FADE_COLOR | cModFader::FADE_ALPHA, 0.5f, 1.0f, {0x80FF8040u, 0x80FF8040u, 0x00000000u}},
        {cModFader::FADE_COLOR, 1.0f, 0.5f, {0x80FF8040u, 0x80FF8040u, 0x80FF8040u}},  // start after end
        {cModFader::FADE_COLOR, -0.5f, 1.0f, {0x80FF8040u, 0x80FF8040u, 0x80FF8040u}}, // outside [0, 1]
    };
    for (const tRow& row : rows)
    {
        cModFader fader;
        fader.m_pOwner = &fx;
        fader.m_nOptions = row.options;
        fader.m_fStart = row.start;
        fader.m_fEnd = row.end;
        fx.colours.assign(3, 0x80FF8040u);
        fader.Update(0.1f);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(fx.colours[static_cast<size_t>(i)], row.expected[i])
                << "options " << row.options << ", particle " << i;
    }
    // A life of 0 leaves no span to divide by: nothing changes.
    fx.m_fLife = 0.0f;
    cModFader fader;
    fader.m_pOwner = &fx;
    fx.colours.assign(3, 0x80FF8040u);
    fader.Update(0.1f);
    EXPECT_EQ(fx.colours[2], 0x80FF8040u);
}

TEST_F(PsTest, SparkTailsAreNeverLongerThanTheParticlesHaveTravelled)
{
    Start();
    cStandIn fx(3);
    auto& spark = Attach<cModSpark>(fx);
    spark.m_fLength = 0.2f;
    spark.Init();
    fx.times = {0.05f, 0.2f, 1.0f};
    fx.positions = {{1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f}};
    fx.velocities.assign(3, {0.0f, 10.0f, 0.0f});
    spark.Update(0.1f);
    ASSERT_EQ(spark.GetCopiedCount(), 3);
    fx.positions.assign(3, {9.0f, 9.0f, 9.0f}); // moved after the copy: the copy is drawn
    const float lengths[3] = {0.5f, 2.0f, 2.0f};
    for (int i = 0; i < 3; ++i)
    {
        tVect3 head, tail;
        spark.Segment(i, nullptr, head, tail);
        EXPECT_TRUE(Near(head, {static_cast<float>(i + 1), 0.0f, 0.0f}));
        EXPECT_TRUE(Near(tail, head - tVect3{0.0f, lengths[i], 0.0f}, 1e-5f)) << "particle " << i;
    }
    spark.m_nShader = 1;
    device.Flush();
    EXPECT_EQ(spark.Draw(), 0);
    EXPECT_EQ(device.GetBatchVertexCount(), 12);
    EXPECT_EQ(reinterpret_cast<const tVXColor*>(device.GetBatchVertices())[0].color, 0xFFFFFFFFu)
        << "own colour";

    // A local-space particle system's tails are placed by its frame.
    cFXPS& system = NewSystem();
    system.m_opt.space = 1;
    system.m_nBurstMin = system.m_nBurstMax = 1;
    system.m_vVelBox = {1.0f, 0.0f, 0.0f};
    system.m_vPos = {0.0f, 5.0f, 0.0f};
    auto& local = Attach<cModSpark>(system);
    system.Init();
    system.Update(0.5f);
    m4x4 storage;
    const m4x4* frame = local.LocalFrame(storage);
    ASSERT_NE(frame, nullptr);
    tVect3 head, tail;
    local.Segment(0, frame, head, tail);
    EXPECT_TRUE(Near(head, {0.5f, 5.0f, 0.0f}, 1e-5f));
    EXPECT_TRUE(Near(tail, {0.3f, 5.0f, 0.0f}, 1e-5f));
}

TEST_F(PsTest, TrailsHoldAtMostTheirNodesAndFadeThemAlongTheQuads)
{
    cFXBase owner;
    owner.m_nClassId = CLASSID_CFXG;
    auto& trail = Attach<cModTrail>(owner);
    trail.Init();
    // Frames far shorter than the step: never more than the maximum.
    int most = 0;
    for (int frame = 0; frame < 2000; ++frame)
    {
        owner.m_vPos.x = static_cast<float>(frame) * 0.001f;
        ASSERT_EQ(trail.Update(0.001f), 0);
        most = std::max(most, trail.GetNodeCount());
    }
    EXPECT_EQ(most, 10);
    // Long frames: at 10 nodes a new one comes only after an old one expired.
    for (int frame = 0; frame < 30; ++frame)
    {
        trail.Update(0.03f);
        EXPECT_LE(trail.GetNodeCount(), 10);
    }
    const cModTrail::tNode& node = trail.GetNode(0);
    EXPECT_NEAR(VectLen(node.right - node.left), 0.2f, 1e-5f);

    // Drawing: one quad per pair of nodes, the first node's vertices clear.
    trail.m_nShader = 4;
    device.Flush();
    device.flushes.clear();
    const int nodes = trail.GetNodeCount();
    ASSERT_GE(nodes, 2);
    EXPECT_EQ(trail.Draw(), 0);
    ASSERT_FALSE(device.flushes.empty());
    const test::tFlushRecord& drawn = device.flushes.back();
    EXPECT_EQ(drawn.shader, 4);
    ASSERT_EQ(static_cast<int>(drawn.vertices.size()), 4 * (nodes - 1));
    EXPECT_EQ(drawn.vertices[0].color, 0u);
    EXPECT_EQ(drawn.vertices[0].v, 1.0f);
    EXPECT_EQ(drawn.vertices[1].v, 0.0f);
    EXPECT_FLOAT_EQ(drawn.vertices.back().u, 1.0f);
    const float age = trail.GetNode(nodes - 1).age;
    EXPECT_EQ(drawn.vertices.back().color >> 24,
              static_cast<uint32_t>((1.0f - age / trail.m_fLife) * 255.0f));

    // A step of 0 lays a node a frame without dividing by it; a life of 0 keeps none.
    cModTrail fast;
    fast.m_pOwner = &owner;
    fast.m_fStep = 0.0f;
    fast.Init();
    fast.Update(0.01f);
    fast.Update(0.01f);
    EXPECT_EQ(fast.GetNodeCount(), 2);
    fast.m_fLife = 0.0f;
    fast.Update(0.01f);
    EXPECT_EQ(fast.GetNodeCount(), 0);

    // Other owners, or no shader, draw nothing.
    cFXBase other;
    cModTrail wrong;
    wrong.m_pOwner = &other;
    wrong.Init();
    EXPECT_EQ(wrong.Update(0.1f), -1);
    EXPECT_EQ(wrong.GetNodeCount(), 0);
    trail.m_nShader = -1;
    device.flushes.clear();
    trail.Draw();
    EXPECT_TRUE(device.flushes.empty());
}
} // namespace
