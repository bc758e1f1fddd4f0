// Rain: the RAIN chunk read whole or refused, saved back as read; streaks drawn only in the leaves
// the pass saw, once each; splashes on an injected clock; a long stall bounded in random draws.
#include "after_load_fixture.h"
#include "frame_fixture.h"

#include "quorblet/bsp_rain.h"
#include "quorblet/random.h"

#include <set>

namespace
{
// Three rooms joined by corridors, with 16 streaks of rain in each room and none in the corridors.
// That makes the 48 streaks the drawing tests count on, spread so that one view cannot take in all
// the rooms.
constexpr char kRainLevel[] = R"(
open 0 0 0 10 4 10 0
open 10 0 4 30 4 6 1
open 30 0 0 40 4 10 2
open 34 0 10 36 4 30 3
open 10 0 28 36 4 30 3
open 0 0 24 10 4 34 4
rain 1 0 1 9 4 9 16
rain 31 0 1 39 4 9 16
rain 1 0 25 9 4 33 16
)";

// The time in seconds that TestClock reports. It moves when a test assigns it, so splash ages are
// exact and do not depend on how fast the test runs.
double g_now = 0.0;
double TestClock()
{
    return g_now;
}

// The bytes of a rain chunk with n streaks over leafCount leaves, every streak in leaf 0.
std::vector<uint8_t> RainBody(int drops, int leafCount, float version = cBspRain::VERSION)
{
    // The order is version, count, streak records, width, then for each leaf a count with its
    // 16-bit streak indices, two names of fixed size, a zero and the draw distance. The tests
    // below patch bytes at offsets worked out from this order, so a change here must be followed
    // there.
    std::vector<uint8_t> out;
    auto put = [&out](const void* p, size_t n)
    { out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    const int32_t count = drops, none = 0;
    put(&version, 4);
    put(&count, 4);
    // A negative count is still written as given, but no records follow it. Without the clamp the
    // conversion to size_t would ask for a huge vector.
    std::vector<tRainDrop> records(size_t(std::max(drops, 0)));
    // Each streak's x equals its index, which lets a test recognise a streak by its position.
    for (int i = 0; i < drops; ++i)
        records[size_t(i)].top.pos = tVect3(float(i), 3, 0);
    put(records.data(), records.size() * sizeof(tRainDrop));
    const float width = 0.02f;
    put(&width, 4);
    for (int leaf = 0; leaf < leafCount; ++leaf)
    {
        const int32_t listed = leaf == 0 ? drops : 0;
        put(&listed, 4);
        for (uint16_t i = 0; i < listed; ++i)
            put(&i, 2);
    }
    char name[cBspRain::NAME_SIZE] = "MyRain";
    put(name, sizeof(name));
    put(name, sizeof(name));
    put(&none, 4);
    const float distance = 20.0f;
    put(&distance, 4);
    return out;
}

// Tests the chunk reader alone, on a two-room map built in memory. The chunk holds one list per
// leaf, so the bodies are made with the leaf count of this tree.
class BspRainChunk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mapbuilder::cLevelBuilder(test::Describe("open 0 0 0 4 4 4\nopen 4 0 0 8 4 4"))
            .Build(tree.EditLevel());
        rain.SetMap(&tree);
        leafs = tree.GetNumLeafs();
        // With more than one leaf the chunk has empty lists as well as the full one of leaf 0.
        ASSERT_GT(leafs, 1);
    }
    cBspTree tree;
    cBspRain rain;
    int leafs = 0;
};

TEST_F(BspRainChunk, ReadsWholeAndSavesBackAsRead)
{
    const std::vector<uint8_t> body = RainBody(5, leafs);
    // The last argument is 0, so no shaders are looked up and the body loads although there is no
    // shader manager.
    ASSERT_EQ(1, rain.Load(body.data(), body.size(), 0));
    EXPECT_EQ(5, rain.GetDropCount());
    EXPECT_EQ(5u, rain.GetLeafDrops(0).size());
    EXPECT_FLOAT_EQ(0.02f, rain.GetDropWidth());
    EXPECT_FLOAT_EQ(20.0f, rain.GetDrawDistance());
    std::vector<uint8_t> saved;
    rain.Save(saved);
    EXPECT_EQ(body, saved);
    // Streak 4 was written at x 4, so doubling moves it to x 8.
    rain.Scale(2.0f);
    EXPECT_FLOAT_EQ(8.0f, rain.GetDrop(4).top.pos.x);
    EXPECT_FLOAT_EQ(0.02f, rain.GetDropWidth()) << "the width stays";
}

TEST_F(BspRainChunk, RefusesBadBodiesWholeWithoutKeepingAnything)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> bad = {
        {"version 3.14", RainBody(2, leafs, 3.14f)},
        {"version 3.16", RainBody(2, leafs, 3.16f)},
        {"no streaks", RainBody(0, leafs)},
    };
    // A count whose records would overflow 32 bits, and a negative one.
    for (int32_t count : {0x7FFFFFFF, 0x02AAAAAB, -1})
    {
        std::vector<uint8_t> body = RainBody(2, leafs);
        // The count sits right behind the four version bytes. The rest of the body stays that of
        // two streaks.
        std::memcpy(body.data() + 4, &count, 4);
        bad.emplace_back("count " + std::to_string(count), body);
    }
    // A leaf list naming a streak past the count.
    std::vector<uint8_t> past = RainBody(2, leafs);
    // Two streaks have indices 0 and 1, so 2 is the first one out of range. The offset passes the
    // 8 header bytes, both records, the width, the count of leaf 0 and its first index, and so
    // lands on the second index.
    const uint16_t beyond = 2;
    std::memcpy(past.data() + 8 + 2 * sizeof(tRainDrop) + 4 + 4 + 2, &beyond, 2);
    bad.emplace_back("streak index past the count", past);
    const std::vector<uint8_t> good = RainBody(3, leafs);
    // The first two cuts fall inside the version and inside the count, the last one takes a single
    // byte off the draw distance.
    for (size_t cut : {size_t(3), size_t(7), size_t(100), good.size() - 300, good.size() - 1})
        bad.emplace_back("cut at " + std::to_string(cut),
                         std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
    for (const auto& [what, body] : bad)
    {
        // A good chunk goes in before each bad one. A refused load must therefore also drop the
        // streaks that were there, and an empty result cannot come from a rain that was never
        // filled.
        ASSERT_EQ(1, rain.Load(good.data(), good.size(), 0));
        EXPECT_EQ(0, rain.Load(body.data(), body.size(), 0)) << what;
        EXPECT_EQ(0, rain.GetDropCount()) << what;
    }
}

TEST_F(BspRainChunk, NamesWithoutTerminatorAreCut)
{
    std::vector<uint8_t> body = RainBody(1, leafs);
    // Counted from the end: the last 8 bytes are the zero and the draw distance, and the two names
    // lie directly before them.
    const size_t names = body.size() - 8 - 2 * cBspRain::NAME_SIZE;
    std::memset(body.data() + names, 'R', 2 * cBspRain::NAME_SIZE);
    ASSERT_EQ(1, rain.Load(body.data(), body.size(), 0));
    std::vector<uint8_t> saved;
    rain.Save(saved);
    // The last byte of the first name comes back as zero although the body had an 'R' there, so
    // the stored name always ends inside its field.
    EXPECT_EQ(0, saved[names + cBspRain::NAME_SIZE - 1]);
}

TEST_F(BspRainChunk, ShadersFallBackAndWithoutAShaderManagerTheRainIsDropped)
{
    const std::vector<uint8_t> body = RainBody(2, leafs);
    // The refusal below depends on there being no manager, so a pointer left behind by another
    // test is caught here first.
    ASSERT_EQ(nullptr, shaderManager);
    EXPECT_EQ(0, rain.Load(body.data(), body.size(), 1)) << "dropped with a log line, not fatal";
    EXPECT_EQ(0, rain.GetDropCount());
    cShaderManager shaders;
    shaderManager = &shaders;
    // "MyRain" names no shader: the streaks fall back to the level's default, the splashes to
    // the effects' default.
    ASSERT_EQ(1, rain.Load(body.data(), body.size(), 1));
    EXPECT_EQ(shaders.GetShaderIndex("DefaultBSPShader"), rain.GetRainShader());
    EXPECT_EQ(shaders.GetShaderIndex("DefaultFXShader"), rain.GetSplashShader());
    // Rules out that the comparisons above agree merely because both look-ups failed with -1.
    EXPECT_NE(-1, rain.GetRainShader());
    // The rain belongs to the fixture and outlives the local manager, so it is freed while the
    // manager still exists, and the global is cleared before the manager goes.
    rain.Free();
    shaderManager = nullptr;
}

// Draws the whole level into a recorder in place of the render device. The tests compare the
// recorded batches with the leaves the tree's last pass lists as visible.
class BspRainDraw : public test::AfterLoadTest
{
protected:
    void SetUp() override
    {
        AfterLoadTest::SetUp();
        tRenderParam params{};
        params.word[5] = 1;
        ASSERT_EQ(1, recorder.Init(nullptr, params));
        render = &recorder;
        // Both shaders are made before the level loads, so the rain can find them by name. The
        // index of the first is kept to tell streak batches from the others.
        rainShader = Shader("DefaultRainShader", 0);
        Shader("DefaultFXShader", 0);
        // The clock is in place, at 50 seconds, before the level loads and the first frame is
        // drawn.
        cBspRain::SetClock(TestClock);
        g_now = 50.0;
        Load(kRainLevel, LOAD_RENDER | LOAD_GEOMETRY | LOAD_VIS);
        rain = tree.GetRain();
        ASSERT_NE(nullptr, rain);
    }
    void TearDown() override
    {
        cBspRain::SetClock(nullptr);
        // The level is freed while the recorder it was loaded with is still the active renderer.
        // Only then is the device put back and the recorder closed.
        tree.Free();
        render = &device;
        recorder.Close();
        AfterLoadTest::TearDown();
    }
    void Frame(const tVect3& from, const tVect3& to)
    {
        cRenderCamera camera;
        camera.SetProjection(90.0f, 0.75f, 1.0f, 0.1f, 500.0f);
        camera.SetPosRot(from, to, 0.0f);
        render->SetCamera(camera);
        // Emptied before each draw, so the counts taken afterwards belong to this frame alone.
        recorder.batches.clear();
        tree.Draw();
        render->Flush();
    }
    int DrawnStreakVertices() const
    {
        int vertices = 0;
        for (const auto& batch : recorder.batches)
            if (batch.shader == rainShader && batch.type == RENDER_VERTEX_BSP) vertices += batch.vertices;
        return vertices;
    }
    // The streaks of the leaves the pass saw, each once.
    std::set<int> SeenStreaks() const
    {
        // A streak may be listed by several leaves, and the set counts it once. The pass read here
        // is that of the last frame, so call this before drawing another.
        std::set<int> seen;
        const tBspFlush& pass = tree.GetFlush();
        for (int i = 0; i < pass.numVisLeafs; ++i)
            for (uint16_t s : rain->GetLeafDrops(pass.visLeafs[size_t(i)].leaf))
                seen.insert(s);
        return seen;
    }
    test::cFrameRecorder recorder;
    cBspRain* rain = nullptr;
    int rainShader = -1;
};

TEST_F(BspRainDraw, StreaksOfTheVisibleLeavesOnlyEachOnce)
{
    // Three rooms with 16 streaks each.
    ASSERT_EQ(48, rain->GetDropCount());
    Frame({2, 2, 5}, {8, 2, 5});
    const std::set<int> seen = SeenStreaks();
    ASSERT_FALSE(seen.empty());
    EXPECT_LT(seen.size(), 48u) << "rooms out of sight keep their rain";
    // A streak is a quad of four vertices. One drawn twice because two leaves list it would push
    // the count above this.
    EXPECT_EQ(int(seen.size()) * 4, DrawnStreakVertices());
    // Drawing stamps a streak with the tree's frame number, so the stamp must match for exactly
    // the streaks seen.
    for (int s = 0; s < rain->GetDropCount(); ++s)
        EXPECT_EQ(seen.count(s) == 1, rain->GetDrop(s).drawFrame == tree.GetDrawFrame()) << "streak " << s;
    // A draw distance keeps the leaves whose nearest corner along the view lies closer than it,
    // those behind the camera included.
    const tVect3 eye(2, 2, 5), view(1, 0, 0);
    rain->SetDrawDistance(4.0f);
    Frame(eye, eye + view);
    std::set<int> near;
    const tBspFlush& pass = tree.GetFlush();
    for (int i = 0; i < pass.numVisLeafs; ++i)
    {
        const tAABB& bound = tree.Level().leafs[size_t(pass.visLeafs[size_t(i)].leaf)].bound;
        // The view runs along +x, so a box's nearest corner is its minimum. From x 2 a leaf
        // starting at x 10 is 8 away and dropped, while one starting at x 0 gives -2 and is kept.
        if (Dot(view, bound.min) - Dot(view, eye) < 4.0f)
            for (uint16_t s : rain->GetLeafDrops(pass.visLeafs[size_t(i)].leaf))
                near.insert(s);
    }
    EXPECT_LT(near.size(), seen.size());
    EXPECT_EQ(int(near.size()) * 4, DrawnStreakVertices());
    rain->SetDrawDistance(0.0f);
    cBspTree::drawRain = 0;
    Frame({2, 2, 5}, {8, 2, 5});
    EXPECT_EQ(0, DrawnStreakVertices());
    // The switch is static and shared by all trees, so it is turned on again for the tests that
    // follow.
    cBspTree::drawRain = 1;
}

TEST_F(BspRainDraw, SplashesFollowTheInjectedClock)
{
    Frame({5, 2, 5}, {5, 0.5f, 5.5f});
    EXPECT_EQ(0, rain->GetSplashCount()) << "the first frame only starts the clock";
    g_now = 52.0; // two seconds: one start per streak on average
    Frame({5, 2, 5}, {5, 0.5f, 5.5f});
    int splashing = 0;
    // Exact comparison is fine here, since 52 has an exact float value and a splash is stamped
    // with the clock's time.
    for (int s = 0; s < rain->GetDropCount(); ++s)
        splashing += rain->GetDrop(s).splashTime == 52.0f;
    EXPECT_GT(splashing, 0);
    const std::set<int> seen = SeenStreaks();
    int seenSplashing = 0;
    for (int s : seen)
        seenSplashing += rain->GetDrop(s).splashTime == 52.0f;
    EXPECT_EQ(seenSplashing, rain->GetSplashCount()) << "splashes of the streaks drawn";
    // The starts are random and may all have fallen on streaks out of view, which leaves no splash
    // to follow.
    if (seenSplashing)
    {
        g_now = 52.05;
        Frame({5, 2, 5}, {5, 0.5f, 5.5f});
        // More splashes may have started in the 0.05 seconds since, so the count may grow.
        ASSERT_GE(rain->GetSplashCount(), seenSplashing);
        const auto splashes = recorder.Vertices<tVXColor>(RENDER_VERTEX_COLOR);
        ASSERT_FALSE(splashes.empty());
        // The top byte is the alpha. At 0.05 of 0.1 seconds half of 255 is left, cut to 127 or
        // 0x7F.
        EXPECT_EQ(0x7Fu, splashes.front().color >> 24) << "half faded half way through its life";
        g_now = 52.15;
        Frame({5, 2, 5}, {5, 0.5f, 5.5f});
        for (int i = 0; i < rain->GetSplashCount(); ++i)
            EXPECT_NE(52.0f, rain->GetSplash(i).start) << "a splash lasts a tenth of a second";
    }
}

TEST_F(BspRainDraw, AnHourLongStallRunsOnePassOfRandomDraws)
{
    Frame({5, 2, 5}, {5, 0.5f, 5.5f});
    const uint32_t seed = 12345;
    // Seeded after the first frame, so the generator's state afterwards reflects the stalled frame
    // alone.
    SetSrand(seed);
    // At one start per streak every two seconds, an hour made up in full would mean 1800 starts
    // for each of 48 streaks, 86400 in all.
    g_now += 3600.0;
    Frame({5, 2, 5}, {5, 0.5f, 5.5f});
    const uint32_t after = GetSrand();
    uint32_t s = seed;
    int draws = 0;
    // Replays the generator's own step from the seed until it meets the state the frame left
    // behind; the steps taken are the numbers drawn. The cap ends the loop if that state is never
    // met.
    while (s != after && draws < 10000000)
    {
        s = s * 214013u + 2531011u;
        ++draws;
    }
    // One draw per streak at most, however long the stall. The check below makes sure that the
    // stalled frame drew any at all.
    EXPECT_LE(draws, rain->GetDropCount());
    EXPECT_GT(draws, 0);
}

} // namespace
