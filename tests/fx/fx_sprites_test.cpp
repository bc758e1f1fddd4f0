// Sparks, pools, trails and line sprites on the recording render device: tails kept in camera
// space and drawn with an identity view, pools laid on a builder level's floor and split by
// height, trails following a moving effect, and the bad input each refuses.
#include "fx_geometric_fixture.h"

#include "fx/fx_l.h"
#include "fx/fx_pool.h"
#include "fx/fx_sparks.h"
#include "fx/fx_trail.h"

#include "quorblet/render_camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
using test::GeometricTest;

// Eight such frames make 0.4, well inside the spark life of 2 set below, so the whole burst is
// still alive when it is counted.
constexpr float kFrame = 0.05f;

float Distance(const tVect3& a, const tVect3& b)
{
    return VectLen(a - b);
}

// All the colour vertices the device drew since the last clear.
std::vector<tVXColor> Drawn(const test::cRecordingRender& device)
{
    std::vector<tVXColor> vertices;
    // Flushes are joined in the order they happened, so an index into the result follows the
    // drawing order. Callers clear device.flushes first to leave out earlier drawing.
    for (const test::tFlushRecord& record : device.flushes)
        vertices.insert(vertices.end(), record.vertices.begin(), record.vertices.end());
    return vertices;
}

TEST_F(GeometricTest, SparkTailsLiveInCameraSpaceAndAreDrawnWithAnIdentityView)
{
    Start();
    cRenderCamera camera = render->GetCamera();
    m4x4 eye;
    // The camera is turned and moved off the origin so that world and camera space differ; with an
    // identity view, tails kept in the wrong space would pass unnoticed.
    eye.AnglesToMat4x4(0.0f, 20.0f, 30.0f);
    eye.SetRow(3, {3.0f, 1.0f, -10.0f});
    camera.SetViewMatrix(InvMat(eye));
    render->SetCamera(camera);
    const m4x4 view = render->GetCamera().GetViewMatrix();

    cFXSparks fx;
    fx.m_nBurst = 3;
    // With no steady debit the burst of 3 is the only source of sparks, which makes the count
    // below exact.
    fx.m_fDebit = 0.0f;
    fx.m_fSparkLife = 2.0f;
    fx.m_fSparkLifeJitter = 0.0f;
    fx.Init();
    fx.SendCmd(FX_CMD_PLAY);
    for (int frame = 0; frame < 8; ++frame)
        ASSERT_EQ(0, fx.Update(kFrame));
    ASSERT_EQ(3, *fx.GetNParticles());
    for (int i = 0; i < 3; ++i)
    {
        const tSparkParticle& spark = fx.Spark(i);
        ASSERT_GE(spark.nodes, 2);
        // The newest node is the spark itself, seen from the camera.
        EXPECT_LT(Distance(spark.pos * view, fx.Tail(i)[spark.nodes - 1]), 1e-3f);
        EXPECT_LT(Distance(fx.Tail(i)[spark.nodes - 1] * render->GetCamera().GetInvViewMatrix(), spark.pos),
                  1e-3f);
    }
    device.flushes.clear();
    device.calls.clear();
    ASSERT_EQ(0, fx.Draw());
    // Drawn between two changes of the view, at the nodes as they are.
    const auto flush = std::find(device.calls.begin(), device.calls.end(), "Flush");
    ASSERT_NE(device.calls.end(), flush);
    EXPECT_NE(device.calls.end(), std::find(flush, device.calls.end(), "SetView"));
    // Compared bit by bit, so the old matrix must come back unchanged and not merely close to it.
    EXPECT_EQ(0, std::memcmp(&view, &render->GetCamera().GetViewMatrix(), sizeof(m4x4)))
        << "the view comes back";
    const std::vector<tVXColor> drawn = Drawn(device);
    ASSERT_FALSE(drawn.empty());
    for (const tVXColor& vertex : drawn)
    {
        // A vertex does not tell which spark it belongs to, so it is measured against every node
        // of all three tails. The nodes are used in camera space without any transform, as the
        // view is the identity while drawing.
        float nearest = 1e9f;
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < fx.Spark(i).nodes; ++k)
                nearest = std::min(nearest, Distance(vertex.pos, fx.Tail(i)[k]));
        EXPECT_LE(nearest, fx.m_fSize * 0.5f + 1e-4f) << "a strip corner half the width off its node";
    }
}

TEST_F(GeometricTest, SparksHoldTheirTailCountsAndArraysWithinBoundsAndReleaseTheirShader)
{
    Start();
    {
        cFXSparks fx;
        EXPECT_GE(shaders.GetShaderIndex("fx_mytrail"), 0);
        fx.m_nMaxNodes = 1000;
        fx.m_nMaxSparks = INT_MAX;
        EXPECT_EQ(-1, fx.Update(kFrame)) << "before Init";
        fx.Init();
        EXPECT_EQ(cFXSparks::MOST_TAIL_NODES, fx.m_nMaxNodes);
        // Widened before multiplying, because the product of two int limits could overflow and
        // then seem to be within bounds.
        EXPECT_LE(int64_t(fx.m_nMaxSparks) * fx.m_nMaxNodes, cFXSparks::MOST_TAIL_POINTS);
        fx.m_fSparkLife = 100.0f;
        fx.SendCmd(FX_CMD_PLAY);
        // 300 frames of 0.05 make 15, far less than the life of 100, so the spark survives while
        // the frames outnumber the nodes its tail can hold.
        for (int frame = 0; frame < 300; ++frame)
            fx.Update(kFrame);
        EXPECT_EQ(255, fx.Spark(0).nodes) << "the byte count stops at the maximum";
    }
    EXPECT_EQ(-1, shaders.GetShaderIndex("fx_mytrail")) << "the default shader goes with the effect";
    cFXSparks single;
    single.m_nMaxNodes = 0;
    single.m_nMaxSparks = -4;
    single.Init();
    EXPECT_EQ(1, single.m_nMaxNodes);
    EXPECT_EQ(1, single.m_nMaxSparks);
}

// A pool of full size 1 laid from above (-0.3, 3, 0) on the floor beside a block of the given
// height at x >= 0, a quarter of its life of 4 s on.
class PoolTest : public GeometricTest
{
protected:
    cFXPool& Laid(float blockHeight, int splitMode, float grow = 1.0f)
    {
        // Laid can be called more than once in a test, and the fixture is started only the first
        // time. Each call replaces the pool, so a reference returned earlier is no longer valid.
        if (!fxManager) Start();
        Level(("open -10 0 -10 10 6 10\nsolid 0 0 -10 10 " + std::to_string(blockHeight) + " 10\n").c_str(),
              true);
        pool = std::make_unique<cFXPool>();
        pool->SetShaderName("pool");
        shaders.LoadShader("pool");
        // Equal minimum and maximum values here and for the life take the chance out of size and
        // age, so the results can be compared with fixed numbers.
        pool->m_fSizeMin = pool->m_fSizeMax = 1.0f;
        pool->m_bRandomRotation = 0;
        pool->m_fLifeMin = pool->m_fLifeMax = 4.0f;
        pool->m_nSplitMode = splitMode;
        pool->m_fGrow = grow;
        pool->m_vPos = {-0.3f, 3.0f, 0.0f};
        EXPECT_EQ(0, pool->Init());
        // One step of 1 in a life of 4 gives an age of 0.25, whose root is 0.5. At that size the
        // pool spans x from -0.8 to 0.2 and so overlaps the block, which starts at 0.
        EXPECT_EQ(0, pool->Update(1.0f));
        return *pool;
    }
    std::vector<tVXColor> DrawnPool()
    {
        // Cleared before drawing and flushed after it, so that only this pool's vertices are
        // returned, including any still queued in the renderer.
        device.flushes.clear();
        pool->Draw();
        render->Flush();
        return Drawn(device);
    }
    std::unique_ptr<cFXPool> pool;
};

TEST_F(PoolTest, APoolLiesOnTheFloorGrowsWithTheRootOfItsAgeAndFades)
{
    cFXPool& fx = Laid(0.1f, 0);
    EXPECT_NEAR(0.0f, fx.GetGroundHit().point.y, 1e-4f);
    EXPECT_NEAR(0.5f, fx.GetSize(), 1e-4f) << "a quarter of the life: half the size";
    ASSERT_GT(fx.GetFragmentCount(), 0);
    float reach = 0.0f;
    for (int f = 0; f < fx.GetFragmentCount(); ++f)
        for (int k = 0; k < fx.Fragment(f).vertexCount; ++k)
        {
            // The fragments share one vertex array, and each covers a run of vertexCount entries
            // from its firstVertex.
            const tVXColor& v = fx.Vertices()[fx.Fragment(f).firstVertex + k];
            reach = std::max(reach, std::fabs(v.pos.x + 0.3f));
            // The top byte is the alpha: 0.75 * 255 = 191.25, cut to 191, which is 0xBF.
            EXPECT_EQ(0xBFu, v.color >> 24) << "three quarters of the life left";
        }
    EXPECT_NEAR(0.5f, reach, 1e-3f);
    const std::vector<tVXColor> drawn = DrawnPool();
    EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const tVXColor& v) { return v.pos.y > 0.1f; }))
        << "the low block is drawn in the normal mode";
}

TEST_F(PoolTest, TheWaterModeKeepsOnlyFragmentsLevelWithTheHitAndTheNormalModeLeavesOutHighOnes)
{
    const struct
    {
        float block;
        int mode;
        float highestDrawn;
    } cases[] = {{0.1f, 1, 0.016f}, {0.5f, 0, 0.2f}};
    for (const auto& c : cases)
    {
        cFXPool& fx = Laid(c.block, c.mode, 0.0f);
        bool raised = false;
        for (int f = 0; f < fx.GetFragmentCount(); ++f)
            raised = raised || fx.Vertices()[fx.Fragment(f).firstVertex].pos.y > c.block;
        // This looks at the laid fragments, not the drawn ones. Without it, a pool that never
        // reached the block would pass the height limit for the wrong reason.
        EXPECT_TRUE(raised) << "the block has a fragment of its own";
        const std::vector<tVXColor> drawn = DrawnPool();
        ASSERT_FALSE(drawn.empty());
        for (const tVXColor& v : drawn)
            EXPECT_LT(v.pos.y, c.highestDrawn) << c.block;
    }
}

TEST_F(GeometricTest, APoolWithoutLevelOrGroundLaysNothing)
{
    Start();
    cFXPool withoutLevel;
    EXPECT_EQ(-1, withoutLevel.Init());
    EXPECT_EQ(-1, withoutLevel.Draw());
    Level("open -10 0 -10 10 6 10\n", true);
    cFXPool high;
    high.m_vPos = {0.0f, 400.0f, 0.0f};
    // Init succeeds high above the level, unlike the case without a level; the lack of ground
    // shows only as zero fragments and a refused Draw.
    EXPECT_EQ(0, high.Init());
    high.Update(kFrame);
    EXPECT_EQ(0, high.GetFragmentCount());
    EXPECT_EQ(-1, high.Draw());
}

TEST_F(GeometricTest, ATrailFollowsItsMovingEffectAndFadesFromItsOldestNode)
{
    Start();
    cFXTrail fx;
    fx.m_nShader = shaders.LoadShader("sprite");
    fx.m_fWidth = 0.4f;
    fx.m_nMaxNodes = 5;
    fx.m_fNodeLife = 0.2f;
    fx.Init();
    for (int frame = 0; frame < 20; ++frame)
    {
        fx.m_vPos = {0.1f * static_cast<float>(frame), 1.0f, 0.0f};
        fx.Update(0.03f);
        // Checked in every frame, since the limit has to hold while nodes are being added and
        // dropped, not just at the end.
        ASSERT_LE(fx.GetNodeCount(), 5);
    }
    ASSERT_GE(fx.GetNodeCount(), 2);
    const tTrailNode& newest = fx.Node(fx.GetNodeCount() - 1);
    // The effect moves 0.1 a frame, so the limit lets the newest node lag by one step and a little
    // rounding.
    EXPECT_LT(Distance((newest.left + newest.right) * 0.5f, fx.m_vPos), 0.11f)
        << "the ribbon ends at the effect";
    EXPECT_NEAR(0.4f, Distance(newest.left, newest.right), 1e-4f);
    for (int i = 1; i < fx.GetNodeCount(); ++i)
        EXPECT_LT(fx.Node(i - 1).left.x, fx.Node(i).left.x) << "oldest first";
    device.flushes.clear();
    ASSERT_EQ(0, fx.Draw());
    render->Flush();
    const std::vector<tVXColor> drawn = Drawn(device);
    // Each pair of neighbouring nodes gives a quad of four vertices, so five nodes would give 16.
    ASSERT_EQ(size_t(4 * (fx.GetNodeCount() - 1)), drawn.size());
    EXPECT_EQ(0u, drawn[0].color) << "the oldest pair is clear";
    EXPECT_GT(drawn.back().color >> 24, drawn[2].color >> 24) << "the newest pairs are the most opaque";
    fx.SendCmd(FX_CMD_STOP);
    const int kept = fx.GetNodeCount();
    // One step of five times the node life would empty a ribbon that still aged.
    fx.Update(1.0f);
    EXPECT_EQ(kept, fx.GetNodeCount()) << "a stopped trail keeps its ribbon";
    fx.m_nShader = -1;
    EXPECT_EQ(-1, fx.Draw());
}

TEST_F(GeometricTest, ALineSpriteNarrowsAlongItsZAxisAndIsNotDrawnPaused)
{
    Start();
    cFXL fx;
    fx.SetShaderName("sprite");
    shaders.LoadShader("sprite");
    fx.m_fSize1 = 0.2f;
    fx.m_fSize2 = 0.0f;
    fx.m_fLengthMin = fx.m_fLengthMax = 3.0f;
    fx.m_vPos = {1.0f, 2.0f, 3.0f};
    fx.Init();
    ASSERT_GE(fx.m_nShader, 0);
    EXPECT_EQ(0, fx.Update(kFrame));
    // The length is fixed at 3 and runs along z from the effect's position, so the end lies at 3 +
    // 3 = 6.
    EXPECT_LT(Distance({1.0f, 2.0f, 6.0f}, fx.EndPoint()), 1e-4f);
    EXPECT_FLOAT_EQ(0.0f, fx.m_fEndWidth);
    device.flushes.clear();
    fx.Draw();
    render->Flush();
    EXPECT_FALSE(Drawn(device).empty());
    fx.SendCmd(FX_CMD_PAUSE);
    // Cleared again, or the vertices of the first Draw would still be found in the paused check.
    device.flushes.clear();
    fx.Draw();
    render->Flush();
    EXPECT_TRUE(Drawn(device).empty());
    cFXL unshaded;
    unshaded.SetShaderName("a shader name of forty characters, more");
    EXPECT_EQ(31u, std::string(unshaded.GetShaderName()).size());
    unshaded.Init();
    // No shader of this name was loaded, so Init finds none and Draw refuses.
    EXPECT_EQ(-1, unshaded.Draw());
}
} // namespace
