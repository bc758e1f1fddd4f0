// The frame draw on builder levels through a device that records what reaches it: the flush
// order under the switches, marking against a brute-force view test, frame stamps across the
// wrap, the surface batches, the draw flags, zone-portal clipping, mirrors and the profiler file.
#include "after_load_fixture.h"

#include "quorblet/light_engine.h"
#include "quorblet/render_camera.h"
#include "quorblet/shader_manager.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
// Set to the fixture's log in SetUp and cleared in TearDown. It has to be a global because the
// stage callbacks in Populate are captureless lambdas and cannot carry a pointer to the fixture.
std::vector<std::string>* g_log = nullptr;

void Log(const std::string& what)
{
    // TearDown clears the pointer before it closes the recorder and runs the base class's
    // TearDown, so whatever is logged that late is dropped and not written to the fixture's log.
    if (g_log) g_log->push_back(what);
}

// Logs every flush that submits something: "world" for level vertices, "batch" otherwise.
class cRecordingRender : public cRenderNULL
{
public:
    // One submission to the device. For a draw from static buffers, vertices is three per
    // triangle, so shared vertices are counted again. In both cases pass is the lightmap number
    // the tests compare, and it is -1 when lightmaps are off.
    struct tBatch
    {
        int shader, pass, vertices;
    };
    // The batch is read before the base class's Flush submits it. An empty batch leaves no entry,
    // so extra flushes do not disturb the order the tests compare.
    void Flush() override
    {
        if (GetBatchPrimitiveCount())
        {
            Log(GetBatchVertexType() == RENDER_VERTEX_BSP ? "world" : "batch");
            batches.push_back({GetBatchShader(), GetBatchPass(), GetBatchVertexCount()});
            // CountColours casts the batch memory to tVXColor, which holds just for this vertex
            // type.
            if (GetBatchVertexType() == RENDER_VERTEX_COLOR) CountColours();
        }
        cRenderNULL::Flush();
    }
    // Level surfaces drawn from the level's static buffers count as world batches too.
    using cRenderNULL::DrawBuffer;
    void DrawBuffer(int vertexBuffer, int indexBuffer, const m4x4& world, int shader, int primitiveCount,
                    _tRenderPrimitive primitive) override
    {
        // Pushed geometry still waiting in the batch is logged first, so the log keeps the true
        // order of pushed and static draws.
        Flush();
        cRenderBuffer* vertices = GetBuffer(vertexBuffer);
        if (vertices && vertices->GetType() == RENDER_BUFFER_BSP && primitiveCount > 0)
        {
            Log("world");
            // A static draw has no batch pass, so the page comes from the lightmap number the
            // shader has at this moment. That makes the entry comparable with the one Flush
            // records.
            batches.push_back(
                {shader, shaderManager->GetShader(shader)->GetNumLightMap(), 3 * primitiveCount});
            // Counts triangles from level buffers alone. Surfaces that are pushed go through Flush
            // and are left out, which is how the static buffer test tells the two routes apart.
            staticTriangles += primitiveCount;
        }
        cRenderNULL::DrawBuffer(vertexBuffer, indexBuffer, world, shader, primitiveCount, primitive);
    }
    // Lines and triangles of coloured batches by the colour of their first vertex.
    void CountColours()
    {
        const auto* v = reinterpret_cast<const tVXColor*>(GetBatchVertices());
        // Reads vertices through the index list, one count per primitive: the 12 edges of a box
        // are 24 indices and add 12 to their colour. A primitive type other than a line list is
        // taken as triangles.
        const int per = GetBatchPrimitive() == RENDER_PRIMITIVE_LINELIST ? 2 : 3;
        for (int i = 0; i + per <= GetBatchIndexCount(); i += per)
            ++colours[v[GetBatchIndices()[i]].color];
    }
    // Grows over successive draws, as do the two counters below, so a test that measures one frame
    // clears it first.
    std::vector<tBatch> batches;
    int staticTriangles = 0;
    std::map<uint32_t, int> colours;
};

// Reports 1 from Init without reading the sky data, so the level needs no real sky content to get
// its "sky" entry.
class cLoggedSky : public cSky
{
public:
    int Init(const uint8_t*, size_t) override { return 1; }
    int GetSkyBoxShader(int) const override { return -1; }
    void Draw() override { Log("sky"); }
};

// Keeps the row pointers it is handed without reading them. The tests look at how many there are,
// that is, how often the tree passed a row on.
class cLoggedTerrain : public cTerrain
{
public:
    void Flush() override { Log("terrain"); }
    void SetPvsPk(const uint8_t* row, int) override { rows.push_back(row); }
    std::vector<const uint8_t*> rows;
};

class cLoggedGrass : public cTerrainGrass
{
public:
    int Init() override { return 1; }
    void Draw() override { Log("grass"); }
};

class cLoggedRain : public cBspRain
{
public:
    void Draw() override { Log("rain"); }
};

// Draw logs the bare name and the other passes add a suffix, so one entity can be followed through
// several stages of the same frame.
class cLoggedEntity : public cBspEntityDraw
{
public:
    explicit cLoggedEntity(std::string name) : m_name(std::move(name)) {}
    void Draw() override { Log(m_name); }
    void DrawShadow() override { Log(m_name + ".shadow"); }
    void DrawDynamicLight() override { Log(m_name + ".light"); }
    void PrecacheShadow() override { Log(m_name + ".precacheShadow"); }
    void PrecacheDynamicLight() override { Log(m_name + ".precacheLight"); }

private:
    std::string m_name;
};

// Portals are left out here; the test that draws hulls and invisible brushes adds LOAD_PORTALS
// itself.
constexpr int kDrawLoad =
    LOAD_RENDER | LOAD_GEOMETRY | LOAD_MODELS | LOAD_VIS | LOAD_LIGHTMAPS | LOAD_STATIC_MODELS;

// The builder's two rooms and a corner with a static model in each room.
std::string DrawLevel()
{
    // The two lightmap pages matter to the batching tests, and the sky line is what gives the
    // level a sky to log.
    return std::string(test::kTwoRoomsAndCorner) + "static 1 0 1 2 2 2 ./hero.skin\nstatic 32 1 2 33 3 3 "
                                                   "./hero.skin\nstatic 2 0 26 3 2 27 ./hero.skin\n"
                                                   "lightmaps 2 4\nsky\n";
}

// The second argument is a point to look at, not a direction; callers with a direction add it to
// the eye first.
cRenderCamera Camera(const tVect3& from, const tVect3& to)
{
    cRenderCamera camera;
    camera.SetProjection(90.0f, 0.75f, 1.0f, 0.1f, 500.0f);
    camera.SetPosRot(from, to, 0.0f);
    return camera;
}

// Puts the recorder in place of the global device for the whole life of the loaded level, and
// restores the device, the draw flags and the draw mode afterwards.
class BspDraw : public test::AfterLoadTest
{
protected:
    void SetUp() override
    {
        AfterLoadTest::SetUp();
        tRenderParam params{};
        params.word[5] = 1;
        ASSERT_EQ(1, recorder.Init(nullptr, params));
        // The recorder must be the global device, and the sky maker must be set, before Load: the
        // level's buffers then belong to the recorder and its sky is a cLoggedSky.
        render = &recorder;
        savedFlags = cBspTree::GetDrawFlags();
        g_log = &log;
        cBspTree::SetSkyMaker([]() -> cSky* { return new cLoggedSky; });
        Load(DrawLevel(), kDrawLoad);
        // The start view is from room A along x towards the corridor. The entities of Populate lie
        // ahead of it, between x 5 and 9.
        render->SetCamera(Camera({2, 2, 5}, {20, 2, 5}));
    }
    void TearDown() override
    {
        // The tree links to these members, so they are unlinked before the level goes. Many tests
        // link none of them, so ClearEntity is also called on entities that were not linked.
        for (tBspEntityLinks* e : {&plain, &sorted, &late})
            tree.ClearEntity(e);
        // The level is freed while the recorder is still the global device, since its buffers were
        // made there. Only after that is the old device put back and the recorder closed.
        tree.Free();
        cBspTree::SetSkyMaker(nullptr);
        g_log = nullptr;
        cBspTree::SetDrawFlags(savedFlags);
        cBspTree::drawmode = 1;
        render = &device;
        recorder.Close();
        AfterLoadTest::TearDown();
    }
    // The fields are filled in before UpdateEntity places the entity by them. The position is the
    // middle of the bound: {5, 1, 4, 6, 2, 5} gives (5.5, 1.5, 4.5). The draw object is kept by
    // address and must outlive the link.
    void Link(tBspEntityLinks& e, cBspEntityDraw& draw, const tAABB& bound, uint16_t props,
              uint16_t rflags = 0)
    {
        e.bound = bound;
        e.position = (bound.min + bound.max) * 0.5f;
        e.props = props;
        e.rflags = rflags;
        e.draw = &draw;
        tree.UpdateEntity(&e);
    }
    // Everything the flush reaches, with entities in all three lists.
    void Populate()
    {
        tree.SetTerrain(std::make_unique<cLoggedTerrain>());
        tree.SetGrass(std::make_unique<cLoggedGrass>());
        tree.SetRain(std::make_unique<cLoggedRain>());
        // The three entities differ in their props so that each lands in another list: no props,
        // blended with depth sorting, and blended alone. This is the one with the shadow flag,
        // hence the single shadow entry in the expected order.
        Link(plain, plainDraw, {5, 1, 4, 6, 2, 5}, 0, tBspEntityLinks::RFLAG_SHADOW);
        Link(sorted, sortedDraw, {7, 1, 4, 8, 2, 5},
             tBspEntityLinks::PROP_BLENDED | tBspEntityLinks::PROP_DEPTH_SORTED);
        Link(late, lateDraw, {8, 1, 6, 9, 2, 7}, tBspEntityLinks::PROP_BLENDED);
        // The sun is handed over by pointer and does not go through UpdateEntity, so setting its
        // draw object afterwards still takes effect, and TearDown has no link of it to clear.
        tree.SetSun(&sun);
        sun.draw = &sunDraw;
        tree.SetDrawAfterSkyCallback([] { Log("afterSky"); });
        tree.SetDrawAfterTerrainCallback([] { Log("afterTerrain"); });
        tree.SetDrawAfterEntityCallback([] { Log("afterEntity"); });
        tree.SetDrawBeforeGrassCallback([] { Log("beforeGrass"); });
        tree.SetDrawAfterGrassCallback([] { Log("afterGrass"); });
    }
    // Leaves stamped with the tree's draw frame.
    std::vector<int> MarkedLeafs() const
    {
        std::vector<int> marked;
        // Leaves are gathered in rising order, as in BruteForceLeafs, so the two vectors can be
        // compared directly. The result is valid until the draw frame moves on.
        for (int l = 0; l < tree.GetNumLeafs(); ++l)
            if (int(tree.Level().leafs[size_t(l)].drawFrame) == tree.GetDrawFrame()) marked.push_back(l);
        return marked;
    }
    // Leaves in the camera leaf's row that the camera sees, by testing every leaf.
    std::vector<int> BruteForceLeafs(const cRenderCamera& camera, int cameraLeaf) const
    {
        // Uses the visibility row and the view test alone, without walking the tree, so it is an
        // independent answer to what the marking should reach.
        const tLeafPvs pvs = tree.GetLeafPvs(cameraLeaf, true);
        std::vector<int> seen;
        for (int l = 0; l < tree.GetNumLeafs(); ++l)
            if (pvs.TestLeaf(l) && camera.BoxInView(tree.Level().leafs[size_t(l)].bound, 63)) seen.push_back(l);
        return seen;
    }

    cRecordingRender recorder;
    std::vector<std::string> log;
    uint32_t savedFlags = 0;
    cLoggedEntity plainDraw{"plain"}, sortedDraw{"sorted"}, lateDraw{"late"}, sunDraw{"sun"};
    tBspEntityLinks plain, sorted, late, sun;
};

TEST_F(BspDraw, FlushRunsItsStagesInTheFixedOrderUnderEachSwitch)
{
    Populate();
    const std::vector<std::string> all = {"plain.precacheLight",
                                          "sorted.precacheLight",
                                          "late.precacheLight",
                                          "plain.precacheShadow",
                                          "sky",
                                          "afterSky",
                                          "terrain",
                                          "afterTerrain",
                                          "world",
                                          "plain",
                                          "sun",
                                          "plain.light",
                                          "sorted.light",
                                          "late.light",
                                          "plain.shadow",
                                          "afterEntity",
                                          "sorted",
                                          "late",
                                          "rain",
                                          "beforeGrass",
                                          "grass",
                                          "afterGrass"};
    // Names are matched whole, so leaving out "plain" keeps "plain.light" and "plain.shadow". The
    // order of what remains is unchanged.
    const auto without = [&](std::initializer_list<const char*> names)
    {
        std::vector<std::string> kept;
        for (const std::string& entry : all)
            if (std::none_of(names.begin(), names.end(), [&](const char* n) { return entry == n; }))
                kept.push_back(entry);
        return kept;
    };
    struct tCase
    {
        const char* name;
        uint32_t flagsOff; // switches cleared from the default word
        int drawmode;
        std::vector<std::string> expected;
    };
    // Turning off drawEnts removes the entity passes but not the sun or the stage callbacks.
    // Without useFlush the terrain entry alone is left, and with drawmode 0 nothing is logged.
    const std::vector<tCase> cases = {
        {"all on", 0, 1, all},
        {"drawTerrain", 0x200, 1, without({"terrain"})},
        {"drawRain", 0x40, 1, without({"rain"})},
        {"drawGrass", 0x100, 1, without({"grass"})},
        {"drawAfterEtity", 0x80, 1, without({"afterEntity"})},
        {"drawEnts", 0x100000, 1,
         without({"plain.precacheLight", "sorted.precacheLight", "late.precacheLight", "plain.precacheShadow",
                  "plain", "plain.light", "sorted.light", "late.light", "plain.shadow", "sorted", "late"})},
        {"useFlush", 0x2000000, 1, {"terrain"}},
        {"drawmode bit 0", 0, 0, {}},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both the flags and the mode are written anew for each case, so no case inherits a switch
        // from the one before.
        cBspTree::SetDrawFlags(cBspTree::DEFAULT_DRAW_FLAGS & ~c.flagsOff);
        cBspTree::drawmode = c.drawmode;
        log.clear();
        tree.Draw();
        // Merges neighbours only: a surface batch that turned up in a later stage would remain as
        // a second "world" entry and fail the comparison.
        log.erase(std::unique(log.begin(), log.end()), log.end()); // one entry for a run of surface batches
        EXPECT_EQ(c.expected, log);
    }
}

// Seen from x 2, the centres at x 6.5 and 9.25 are 4.5 and 7.25 away along the view. The nearer
// one is linked first, and the farther one must still be drawn before it.
TEST_F(BspDraw, DepthSortedEntitiesDrawFarthestFirst)
{
    cLoggedEntity nearDraw{"near"}, farDraw{"far"};
    tBspEntityLinks nearEntity, farEntity;
    const uint16_t props = tBspEntityLinks::PROP_BLENDED | tBspEntityLinks::PROP_DEPTH_SORTED;
    Link(nearEntity, nearDraw, {6, 1, 4, 7, 2, 5}, props);
    Link(farEntity, farDraw, {9, 1, 4, 9.5f, 2, 5}, props);
    tree.Draw();
    const auto at = [&](const char* n) { return std::find(log.begin(), log.end(), n) - log.begin(); };
    EXPECT_LT(at("far"), at("near"));
    EXPECT_EQ(2, tree.GetNumVisEnts());
    // These entities are locals that TearDown does not know about, so they are unlinked here
    // before they go out of scope.
    tree.ClearEntity(&nearEntity);
    tree.ClearEntity(&farEntity);
}

TEST_F(BspDraw, MarkingAgreesWithABruteForceViewTestFromRandomCameras)
{
    Populate();
    // A fixed seed makes a failure repeatable with the same standard library. The distributions
    // may give other cameras with another library, because the standard leaves their algorithm
    // open.
    std::mt19937 random(74);
    std::uniform_real_distribution<float> x(0.5f, 39.5f), y(0.5f, 3.5f), z(0.5f, 33.5f), turn(-1.0f, 1.0f);
    int cameras = 0;
    // A random point may fall outside the rooms and is then skipped, so up to 200 tries are made
    // to find 40 cameras.
    for (int i = 0; i < 200 && cameras < 40; ++i)
    {
        const tVect3 eye{x(random), y(random), z(random)};
        const int leaf = tree.GetLeaf(eye);
        if (leaf < 0) continue;
        ++cameras;
        const cRenderCamera camera =
            Camera(eye, eye + tVect3{turn(random), turn(random) * 0.3f, turn(random)});
        render->SetCamera(camera);
        tree.Draw();
        const tLeafPvs pvs = tree.GetLeafPvs(leaf, true);
        const std::vector<int> expected = BruteForceLeafs(camera, leaf);
        ASSERT_EQ(expected, MarkedLeafs()) << "camera " << eye.x << " " << eye.y << " " << eye.z;
        for (int m = 0; m < tree.GetNumStaticModels(); ++m)
        {
            const tBspModel& record = tree.GetStaticModel(m);
            bool listed = false;
            for (int l : expected)
            {
                const uint16_t* models = tree.LeafModels(l);
                for (int k = 0; k < tree.Level().leafs[size_t(l)].numModels; ++k)
                    listed = listed || models[k] == m;
            }
            // A model needs three things to be stamped: a marked leaf that lists it, its own bit
            // in the camera leaf's row, and a bound in view. Being listed in a seen leaf is not
            // enough.
            const bool seen = listed && pvs.TestModel(m) && camera.BoxInView(record.bound, 63);
            EXPECT_EQ(seen, record.drawFrame == tree.GetDrawFrame()) << "model " << m;
        }
        for (const tBspEntityLinks* e : {&plain, &sorted, &late})
        {
            bool inSeenLeaf = false;
            // Overlap is strict, so an entity that just touches a leaf does not count as inside
            // it. Only x and z are compared.
            for (int l : expected)
                inSeenLeaf = inSeenLeaf || (e->bound.min.x < tree.Level().leafs[size_t(l)].bound.max.x &&
                                            e->bound.max.x > tree.Level().leafs[size_t(l)].bound.min.x &&
                                            e->bound.min.z < tree.Level().leafs[size_t(l)].bound.max.z &&
                                            e->bound.max.z > tree.Level().leafs[size_t(l)].bound.min.z);
            EXPECT_EQ(inSeenLeaf && camera.BoxInView(e->bound, 63), e->drawFrame == tree.GetDrawFrame());
        }
    }
    // Guards against a test that passes because nearly every point was skipped.
    EXPECT_GE(cameras, 20);
}

// The walk enters a node only when the row has a leaf in the node's span of leaves; frames that
// move within a room, leave it, come back and cross the frame wrap must still mark what a
// brute-force test sees.
TEST_F(BspDraw, MarkingFollowsABruteForceTestAsTheCameraComesAndGoes)
{
    struct tShot
    {
        tVect3 eye, target;
        int frameBefore; // set before the shot's draw, 0 to leave the counter
    };
    // Off the grid of the rooms' walls, so that no leaf bound just touches a view plane.
    const tShot shots[] = {
        {{2.3f, 2.1f, 5.2f}, {20.1f, 1.7f, 4.6f}, 0},   {{3.1f, 2.2f, 6.3f}, {19.7f, 2.3f, 3.4f}, 0},
        {{3.1f, 2.2f, 6.3f}, {3.6f, 1.9f, 29.3f}, 0},   {{2.2f, 2.1f, 30.3f}, {2.7f, 2.3f, 5.1f}, 0},
        {{2.3f, 2.1f, 5.2f}, {20.1f, 1.7f, 4.6f}, 0},   {{2.3f, 2.1f, 5.2f}, {20.1f, 1.7f, 4.6f}, INT_MAX - 1},
        {{2.3f, 2.1f, 5.2f}, {20.1f, 1.7f, 4.6f}, 0},   {{3.1f, 2.2f, 6.3f}, {3.6f, 1.9f, 29.3f}, 0},
        {{-50.3f, 2.1f, 5.2f}, {20.1f, 1.7f, 4.6f}, 0}, {{2.3f, 2.1f, 5.2f}, {20.1f, 1.7f, 4.6f}, 0},
    };
    // The sixth shot sets INT_MAX - 1, so its draw is frame INT_MAX and the seventh, from the same
    // eye, is frame 1. Stamps left from before the wrap must not show up there.
    for (const tShot& shot : shots)
    {
        if (shot.frameBefore) tree.SetDrawFrame(shot.frameBefore);
        const cRenderCamera camera = Camera(shot.eye, shot.target);
        render->SetCamera(camera);
        // The draw comes before the check for an outside camera, so the shot from x -50.3 still
        // changes what the tree carries between frames, and the shot after it tests the return
        // into the room.
        tree.Draw();
        const int leaf = tree.GetLeaf(shot.eye);
        if (leaf < 0) continue; // outside: covered by the far-room test
        EXPECT_EQ(BruteForceLeafs(camera, leaf), MarkedLeafs())
            << "camera " << shot.eye.x << " " << shot.eye.y << " " << shot.eye.z << " frame " << tree.GetDrawFrame();
    }
}

// The first camera faces room A squarely, so the view test alone would keep its leaf; the
// visibility row has to remove it.
TEST_F(BspDraw, TheFarRoomIsHiddenByVisibilityAndTheCameraOutsideSeesEverything)
{
    render->SetCamera(Camera({2, 2, 30}, {2, 2, 5})); // room C looking towards room A through the wall
    tree.Draw();
    const int roomA = tree.GetLeaf({2, 2, 2});
    const std::vector<int> marked = MarkedLeafs();
    EXPECT_EQ(marked.end(), std::find(marked.begin(), marked.end(), roomA));
    render->SetCamera(Camera({-50, 2, 5}, {20, 2, 5}));
    tree.Draw();
    EXPECT_NE(MarkedLeafs().end(), std::find(MarkedLeafs().begin(), MarkedLeafs().end(), roomA))
        << "outside the level the default rows show everything in view";
}

// Entities place their dynamic lights anew every frame: the frame's marking hands the slots back.
TEST_F(BspDraw, EachFrameStartsWithNoDynamicLights)
{
    cLightEngine engine;
    // Puts the global engine back when the scope ends, also when an ASSERT returns early. It is
    // declared after the engine and so destroyed first, which means the global does not point at a
    // dead engine.
    struct tGlobalEngine
    {
        cLightEngine* saved = lightEngine;
        ~tGlobalEngine() { lightEngine = saved; }
    } restore;
    lightEngine = &engine;
    ASSERT_NE(-1, engine.AddDynamicLight(cLightEngine::DYNAMIC_LIGHT_POINT));
    ASSERT_EQ(engine.GetDynamicLights(), 1);
    tree.Draw();
    EXPECT_EQ(engine.GetDynamicLights(), 0);
}

// There is no expected picture: the test passes when the draws return. The eyes are not a number,
// far below the level, and so far away that a squared distance (1e60) overflows a float to
// infinity.
TEST_F(BspDraw, HostileCamerasDrawWhatTheyCan)
{
    for (const tVect3& eye : {tVect3{NAN, 2, 5}, tVect3{2, -100, 5}, tVect3{1e30f, 1e30f, 1e30f}})
    {
        render->SetCamera(Camera({2, 2, 5}, {20, 2, 5}));
        cRenderCamera camera = render->GetCamera();
        // Only the position row is replaced, so the projection and the rotation stay valid and the
        // odd eye is the one thing under test.
        m4x4 world = camera.GetInvViewMatrix();
        world.SetRow(3, eye);
        camera.SetPosRot(world);
        render->SetCamera(camera);
        tree.Draw();
    }
    SUCCEED();
}

TEST_F(BspDraw, StampsStayDistinctAcrossTheFrameWrap)
{
    tree.Draw();
    const int leaf = tree.GetLeaf({2, 2, 5});
    ASSERT_EQ(1, tree.GetDrawFrame());
    // Run the counter up to the last positive frame, then draw across the wrap.
    for (int i = 0; i < 3; ++i)
        tree.IncDrawFrame();
    tree.Draw();
    // The first draw was frame 1, three increments make 4, and the draw adds one more.
    ASSERT_EQ(5, int(tree.Level().leafs[size_t(leaf)].drawFrame));
    tree.SetDrawFrame(INT_MAX - 1);
    tree.Draw(); // frame INT_MAX
    EXPECT_EQ(uint32_t(INT_MAX), tree.Level().leafs[size_t(leaf)].drawFrame);
    render->SetCamera(Camera({2, 2, 30}, {2, 2, 31})); // room C, room A not seen
    tree.Draw();
    EXPECT_EQ(1, tree.GetDrawFrame());
    // The camera now sees room C, so nothing stamps this leaf again. Without the clearing, a leaf
    // stamped in the very first frame 1 could pass for drawn in the new frame 1.
    EXPECT_EQ(0u, tree.Level().leafs[size_t(leaf)].drawFrame) << "the wrap cleared the old stamp";
    EXPECT_EQ(1, tree.GetFlush().frame);
}

TEST_F(BspDraw, SurfacesBatchByShaderAndLightmapAndALightmapSwitchMovesCoordinatesOnce)
{
    // A surface of the camera's own leaf. Its first vertex stands for the whole surface when the
    // lightmap coordinates are compared.
    const int wall = tree.Level().leafs[size_t(tree.GetLeaf({2, 2, 5}))].firstSurf;
    const float u2 = tree.Level().surfVerts[size_t(tree.Level().surfVertStarts[size_t(wall)])].u2;
    tree.Draw();
    ASSERT_FALSE(recorder.batches.empty());
    // Two lightmap pages: every batch changes its page, and no two neighbours share one.
    for (size_t i = 1; i < recorder.batches.size(); ++i)
        EXPECT_NE(recorder.batches[i - 1].pass, recorder.batches[i].pass);
    // Without lightmaps the page no longer separates surfaces, so the whole level collapses into a
    // single batch with pass -1.
    cBspTree::useLightmap = 0;
    recorder.batches.clear();
    tree.Draw();
    ASSERT_EQ(1u, recorder.batches.size()) << "one shader, no lightmaps: one batch";
    EXPECT_EQ(-1, recorder.batches[0].pass);
    cBspTree::useLightmap = 1;
    tree.SetSurfLightmap(wall, 1);
    tree.Draw();
    const float moved = tree.Level().surfVerts[size_t(tree.Level().surfVertStarts[size_t(wall)])].u2;
    EXPECT_NE(u2, moved);
    tree.Draw();
    // The comparison is exact because a second draw must leave the coordinates untouched; moving
    // them again each frame would shift the lightmap steadily.
    EXPECT_EQ(moved, tree.Level().surfVerts[size_t(tree.Level().surfVertStarts[size_t(wall)])].u2);
}

// The opaque surfaces come from the level's static buffers: each marked triangle once, each
// (shader, lightmap) pair in one draw; a lightmap switch pushes that surface for one frame and
// the buffers are built again from the moved coordinates.
TEST_F(BspDraw, StaticBuffersDrawEveryMarkedOpaqueTriangleOnce)
{
    // The expected count comes from the frame stamps: the group is a range of positions in the
    // surface order, each position gives a surface index, and a surface of 6 indices adds 2
    // triangles.
    const auto markedTriangles = [this]
    {
        int triangles = 0;
        const tDrawGroup& opaque = tree.GetDrawGroup(2);
        for (int p = opaque.start; p < opaque.start + opaque.count; ++p)
        {
            const tSurfaceBsp& surf = tree.Level().surfs[size_t(tree.GetSurfOrder()[size_t(p)])];
            if (int(surf.drawFrame) == tree.GetDrawFrame()) triangles += surf.numIndices / 3;
        }
        return triangles;
    };
    tree.Draw();
    const int marked = markedTriangles();
    ASSERT_GT(marked, 0);
    EXPECT_EQ(marked, recorder.staticTriangles);
    std::set<std::pair<int, int>> pairs;
    // insert reports false for a pair that is already in the set, so one shader and page split
    // over two draws fails here.
    for (const auto& batch : recorder.batches)
        EXPECT_TRUE(pairs.insert({batch.shader, batch.pass}).second) << "pair drawn twice in one pass";
    const int wall = tree.Level().leafs[size_t(tree.GetLeaf({2, 2, 5}))].firstSurf;
    // The wall must be marked in this view, or subtracting its triangles from the marked count
    // below would be wrong.
    ASSERT_EQ(tree.GetDrawFrame(), int(tree.Level().surfs[size_t(wall)].drawFrame));
    tree.SetSurfLightmap(wall, 1);
    recorder.staticTriangles = 0;
    tree.Draw();
    EXPECT_EQ(marked - tree.Level().surfs[size_t(wall)].numIndices / 3, recorder.staticTriangles)
        << "the switched wall is pushed while its buffer is stale";
    recorder.staticTriangles = 0;
    tree.Draw();
    EXPECT_EQ(marked, recorder.staticTriangles) << "built again";
}

TEST_F(BspDraw, DrawFlagsRoundTripThroughTheSwitches)
{
    EXPECT_EQ(cBspTree::DEFAULT_DRAW_FLAGS, savedFlags);
    cBspTree::SetDrawFlags(0x2);
    // The switch holds its bit in place, so it reads 2 and not 1; code that tests it should
    // compare with zero.
    EXPECT_EQ(2, cBspTree::useTextures);
    EXPECT_EQ(0x2u, cBspTree::GetDrawFlags());
    cBspTree::SetDrawFlags(0xA5A5A5A5u);
    EXPECT_EQ(0xA5A5A5A5u, cBspTree::GetDrawFlags());
}

TEST_F(BspDraw, CompiledFrustumKeepsOnlyThePlanesThatCutABox)
{
    tCFrustum frustum;
    // A point is outside when its dot product with the normal exceeds the distance. For the second
    // plane that is -y > 0, hence y < 0.
    frustum.planes[0].Compile({1, 0, 0}, 2.0f);  // outside x > 2
    frustum.planes[1].Compile({0, -1, 0}, 0.0f); // outside y < 0
    uint32_t mask = 0x02000010u;                 // planes 0 then 1
    const tAABB touching{0, 0, 0, 2, 1, 1};
    // The mask is passed by reference and rewritten. The box reaches x 2 and y 0, which are on the
    // planes and not beyond them, so neither plane has anything left to cut.
    ASSERT_EQ(1, ClipBoxCFrustum(touching, frustum, mask));
    EXPECT_EQ(0u, mask) << "touching from inside drops the plane";
    mask = 0x02000010u;
    // This box runs from x 1 to 3 and from y -1 to 1, across both planes, so both stay in the mask
    // for later tests.
    ASSERT_EQ(1, ClipBoxCFrustum({1, -1, 0, 3, 1, 1}, frustum, mask));
    EXPECT_EQ(0x02000010u, mask);
    EXPECT_EQ(1, BoxInCFrustum({2, 0, 0, 3, 1, 1}, frustum, 0x01000000u)) << "near corner on the plane";
    EXPECT_EQ(0, BoxInCFrustum({2.5f, 0, 0, 3, 1, 1}, frustum, 0x01000000u));
}

TEST_F(BspDraw, SortListPutsTheLargestKeyFirstAndDropsPastItsCapacity)
{
    cSortList list;
    tBspEntityLinks e[3];
    list.Add(&e[0], 5.0f);
    list.Add(&e[1], 9.0f);
    list.Add(&e[2], 7.0f);
    list.Sort();
    EXPECT_EQ(&e[1], list.At(0).entity);
    EXPECT_EQ(&e[2], list.At(1).entity);
    // Three entries are already in, so filling starts at 3. The next Add must return false and
    // leave the count at the capacity.
    for (int i = 3; i < cSortList::CAPACITY; ++i)
        list.Add(&e[0], float(i));
    EXPECT_FALSE(list.Add(&e[0], 0.0f));
    EXPECT_EQ(cSortList::CAPACITY, list.Count());
}

TEST_F(BspDraw, ZonePortalClipNarrowsTheViewToThePortal)
{
    tBspZonerGroup portal{};
    portal.corners[0] = {10, 1, 4.5f};
    portal.corners[1] = {10, 3, 4.5f};
    portal.corners[2] = {10, 3, 5.5f};
    portal.corners[3] = {10, 1, 5.5f};
    portal.bound = {10, 1, 4.5f, 10, 3, 5.5f};
    const tVect3 eye{2, 2, 5};
    tFrustum wide;
    wide.numPlanes = 6;
    for (int i = 0; i < 6; ++i)
        wide.planes[i] = Camera(eye, {20, 2, 5}).GetPlanes()[i];
    tFrustum out, flipped;
    ASSERT_EQ(1, tree.ClipZoner(eye, wide, portal, 0, out));
    EXPECT_EQ(4, out.numPlanes) << "wholly in view: its four corners";
    // The fourth argument reverses the side the planes face, which turns each normal round.
    ASSERT_EQ(1, tree.ClipZoner(eye, wide, portal, 1, flipped));
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(-out.planes[i].normal.y, flipped.planes[i].normal.y);
    // In one orientation the portal's centre lies inside the narrowed view and a point beside the
    // portal does not.
    const auto inside = [](const tFrustum& f, const tVect3& p)
    {
        for (int i = 0; i < f.numPlanes; ++i)
            if (Dot(f.planes[i].normal, p) > f.planes[i].d) return false;
        return true;
    };
    // The test does not fix which of the two orientations faces the portal; it takes the one that
    // contains a point straight behind it.
    const tFrustum& facing = inside(out, {12, 2, 5}) ? out : flipped;
    EXPECT_TRUE(inside(facing, {12, 2, 5}));
    // The portal is 8 away and half a unit to each side in z. At x 12, 10 away, the view has
    // widened to 0.625, so z 9 is far outside 4.375 to 5.625.
    EXPECT_FALSE(inside(facing, {12, 2, 9}));
    tFrustum behind;
    behind.numPlanes = 6;
    for (int i = 0; i < 6; ++i)
        behind.planes[i] = Camera(eye, {-20, 2, 5}).GetPlanes()[i];
    EXPECT_EQ(0, tree.ClipZoner(eye, behind, portal, 0, out));
}

TEST_F(BspDraw, ZonePortalClipBoundsItsPlanesToTheFrustum)
{
    // A portal clipped by many planes into a polygon of more than 32 points keeps 32 planes.
    tBspZonerGroup portal{};
    portal.corners[0] = {-1, -1, 5};
    portal.corners[1] = {1, -1, 5};
    portal.corners[2] = {1, 1, 5};
    portal.corners[3] = {-1, 1, 5};
    portal.bound = {-1, -1, 5, 1, 1, 5};
    tFrustum round;
    round.numPlanes = 32;
    for (int i = 0; i < 32; ++i)
    {
        // The normals turn round the z axis in steps of 11.25 degrees. At 0.99 from the axis, each
        // plane lies just inside the portal's sides at 1 and so cuts the square.
        const float a = float(i) * 6.2831853f / 32.0f;
        round.planes[i].normal = {std::cos(a), std::sin(a), 0.0f};
        round.planes[i].d = 0.99f;
        round.planes[i].SetOct();
    }
    tFrustum out;
    ASSERT_EQ(1, tree.ClipZoner({0, 0, 0}, round, portal, 0, out));
    EXPECT_EQ(tFrustum::MAX_PLANES, out.numPlanes);
}

TEST_F(BspDraw, MirrorDrawsOnePassFromItsLinkedLeaves)
{
    // A mirror across the corridor's mouth at x = 10, seen from room A, drawn from the corridor.
    _tPlane mirror{{1, 0, 0}, 10.0f, 0, 0};
    // The portal refers to its plane and its zone link by index, so both are appended to the level
    // first and the indices are taken from the new sizes.
    tree.EditLevel().planes.push_back(mirror);
    tBspZonerGroup portal{};
    portal.plane = int32_t(tree.Level().planes.size() - 1);
    tBspZoneLink link{};
    link.leaf = uint16_t(tree.GetLeaf({15, 2, 5}));
    tree.EditLevel().zoneLinks.push_back(link);
    portal.numZoneLinks = 1;
    portal.firstZoneLink = uint16_t(tree.Level().zoneLinks.size() - 1);
    tFrustum frustum;
    frustum.numPlanes = 6;
    for (int i = 0; i < 6; ++i)
        frustum.planes[i] = render->GetCamera().GetPlanes()[i];
    const tVect3 before = render->GetCameraPos();
    // With -1 as the fourth argument the mirror is refused and nothing is drawn; 0 still allows
    // this one pass.
    EXPECT_EQ(0, tree.DrawMirror(frustum, portal, 0, -1, 0.0f));
    const int frame = tree.GetDrawFrame();
    recorder.batches.clear();
    ASSERT_EQ(1, tree.DrawMirror(frustum, portal, 0, 0, 0.0f));
    // The mirrored view takes a draw frame of its own, so its stamps do not mix with those of the
    // main view.
    EXPECT_EQ(frame + 1, tree.GetDrawFrame());
    EXPECT_FALSE(recorder.batches.empty()) << "the mirrored pass draws world surfaces";
    // Mirrored in the plane x = 10, a camera at x 2 would stand at 18, so comparing x alone shows
    // whether it was put back.
    EXPECT_EQ(before.x, render->GetCameraPos().x) << "the camera is restored";
    EXPECT_EQ(0, cShader::m_bReverseCulling);
}

// A leaf's hull, the invisible-brush view cut at its distance, and the map's stored debug lists.
TEST_F(BspDraw, HullsInvisibleBrushesAndStoredDebugGeometryAreDrawn)
{
    tree.Free();
    // A static model with a physics shape in view, its palette colour from flag 0x100000.
    Load(DrawLevel() + "invisible 6 0 4 7 1 6 1024\nstatic 8 0 4 9 2 6 ./hero.skin flags=0x100000\n",
         kDrawLoad | LOAD_PORTALS,
         [](tBspLevel& level)
         {
             // The body starts with three counts, followed by the records: one line, none of the
             // second kind, one box. A record is six floats and a colour, which makes 12 + 28 + 28
             // = 68 bytes.
             const int32_t counts[3] = {1, 0, 1};
             const float line[6] = {0, 0, 0, 1, 1, 1}, box[6] = {0, 0, 0, 1, 1, 1};
             const uint32_t lineColour = 0xFF123456u, boxColour = 0xFF654321u;
             std::vector<uint8_t>& body = level.debugBody;
             const auto put = [&body](const void* p, size_t n)
             { body.insert(body.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
             body.clear();
             put(counts, 12);
             put(line, 24);
             put(&lineColour, 4);
             put(box, 24);
             put(&boxColour, 4);
         });
    render->SetCamera(Camera({2, 2, 5}, {20, 2, 5}));
    cRender::SetLineShader(held.empty() ? Shader("DebugLines", 0) : held[0]);
    const int leaf = tree.GetLeaf({2, 2, 5});
    for (int bad : {-1, tree.GetNumLeafs()})
        tree.DrawLeafHull(bad);
    // Lines wait in the batch until a flush, so without this the recorder would not have seen them
    // when the colours are checked.
    render->Flush();
    EXPECT_TRUE(recorder.colours.empty()) << "no leaf, no hull";
    tree.DrawLeafHull(leaf);
    render->Flush();
    // Each edge of the box belongs to two faces and is drawn once for each, so 24 lines appear
    // where a plain box outline has 12.
    EXPECT_EQ(24, recorder.colours[0xFFFFFFFFu]) << "a box leaf: six faces of four edges";

    recorder.colours.clear();
    tree.Draw();
    render->Flush();
    EXPECT_EQ(1, recorder.colours[0xFF123456u]) << "the stored line";
    EXPECT_EQ(12, recorder.colours[0xFF654321u]) << "the stored box";
    EXPECT_EQ(0, recorder.colours[0xFF0000FFu]) << "invisible view off";
    EXPECT_EQ(0, recorder.colours[0xFF00FFFFu]);

    cBspTree::drawInvisible = 1;
    recorder.colours.clear();
    tree.Draw();
    render->Flush();
    EXPECT_EQ(24, recorder.colours[0xFF0000FFu]) << "the flagged invisible brush outlined";
    // The fill depends on a shader that may not be present. Six faces of two triangles give 12.
    if (tree.GetInvBrushShader() >= 0) EXPECT_EQ(12, recorder.colours[0x7F0000FFu]) << "and filled";
    EXPECT_GT(recorder.colours[0xFFFFFF00u], 0) << "brush sides in view";
    ASSERT_TRUE(tree.GetStaticModel(tree.GetNumStaticModels() - 1).flags & 0x40000);
    EXPECT_GT(recorder.colours[0xFF00FFFFu], 0) << "the static model's physics shape outlined";
    const float dist = cBspTree::drawInvisibleDist;
    // The brush starts at x 6 and the model at x 8, so from the eye at x 2 even their nearest
    // points are 4 and 6 away, past the limit of 3.
    cBspTree::drawInvisibleDist = 3.0f;
    recorder.colours.clear();
    tree.Draw();
    render->Flush();
    EXPECT_EQ(0, recorder.colours[0xFF0000FFu]) << "beyond the view's distance";
    EXPECT_EQ(0, recorder.colours[0xFF00FFFFu]);
    // The distance is static and TearDown does not restore it, so it is put back here for the
    // tests that follow.
    cBspTree::drawInvisibleDist = dist;
    cBspTree::drawInvisible = 0;
    cRender::SetLineShader(-1);
}

TEST_F(BspDraw, DebugQueueHoldsAtMost2048ItemsAFrame)
{
    cRender::SetLineShader(held.empty() ? Shader("DebugLines", 0) : held[0]);
    for (int i = 0; i < cBspTree::MAX_DEBUG_ITEMS + 1; ++i)
        tree.AddDebugLine({0, 0, 0}, {1, 1, 1}, 0xFFFFFFFFu);
    // With the draw mode at 0 the level adds nothing, so the vertices recorded are those of the
    // debug lines alone, two for each line.
    cBspTree::drawmode = 0;
    tree.Draw();
    render->Flush();
    int lines = 0;
    for (const auto& batch : recorder.batches)
        lines += batch.vertices / 2;
    EXPECT_EQ(cBspTree::MAX_DEBUG_ITEMS, lines);
    recorder.batches.clear();
    tree.Draw();
    render->Flush();
    EXPECT_TRUE(recorder.batches.empty()) << "the next frame starts empty";
    cRender::SetLineShader(-1);
}

TEST_F(BspDraw, VisCountColoursRunFromGreenToRed)
{
    EXPECT_EQ(0x00FF00u, cBspTree::VisCountColour(5000));
    // 6250 is a quarter of the way from 5000 to 10000. Red has already reached half of 255, cut to
    // 127 (0x7F), while green is still full, so red rises before green falls.
    EXPECT_EQ(0x7FFF00u, cBspTree::VisCountColour(6250));
    EXPECT_EQ(0xFF0000u, cBspTree::VisCountColour(10000));
}

TEST_F(BspDraw, ProfileFileHoldsAHeaderAndSixteenTimesALeaf)
{
    const std::string path = dir.File("profile.bin");
    tree.DrawProfile(path.c_str(), 1.5f, 1);
    const std::string bytes = test::ReadWholeFile(path);
    // A header of 12 bytes, then 16 values of 4 bytes for each leaf.
    ASSERT_EQ(size_t(12 + 64 * tree.GetNumLeafs()), bytes.size());
    EXPECT_EQ(std::string("\xE1\xEE\xEE\xEE", 4), bytes.substr(0, 4));
    EXPECT_EQ(16, int(uint8_t(bytes[8])));
    // The profile changes the draw switches while it measures, so it must leave them as it found
    // them.
    EXPECT_EQ(cBspTree::DEFAULT_DRAW_FLAGS, cBspTree::GetDrawFlags()) << "the switches come back";
}

TEST_F(BspDraw, TerrainRowsFollowTheCameraLeafAndResetClearsTheCache)
{
    auto terrain = std::make_unique<cLoggedTerrain>();
    // The tree takes ownership in the next line, so this pointer is good only while the tree keeps
    // that terrain.
    cLoggedTerrain* seen = terrain.get();
    tree.SetTerrain(std::move(terrain));
    tree.Draw();
    tree.Draw();
    EXPECT_EQ(1u, seen->rows.size()) << "the same leaf is not handed over twice";
    tree.Reset();
    tree.Draw();
    EXPECT_EQ(2u, seen->rows.size()) << "after Reset the leaf is handed over again";
}
} // namespace
