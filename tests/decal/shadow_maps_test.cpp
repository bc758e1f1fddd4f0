// Shadow maps: slots and shaders per frame, the light camera against its texture matrix, and the
// receivers of a projection against a brute-force box test.
#include "quorblet/decal_shadow_maps.h"

#include "quorblet/bsp_shadows.h"
#include "quorblet/render.h"
#include "quorblet/render_camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// Takes shadow maps through a frame and checks each stage against hand-worked numbers or a
// brute-force search. GetShadowsOnBound reserves a slot and shaders for a box, SetShadowDrawCamera
// aims the light camera, DrawShadowsOnBound lays the map on the level and its receivers, and
// ReleaseAllShadowShaders gives everything back. FloorShadowLevel answers the projection and
// receiver queries and records the draws, while BatchOnly takes the place of the global render to
// catch the level's batch. The later tests call the gathering, box and shader text functions
// directly.
const tShadowLight kSun{3, {0, 0, 0}, {0, -1, 0}, 0.0f};
// Kind 3, as in kSun, is projected along its direction; this kind is projected from its position
// and brings its own distance.
const tShadowLight kLamp{0, {3, 4, 0}, {0, 0, 0}, 12.0f};
const tAABB kCaster{{-1, 0, -1}, {1, 2, 1}};
const tVect3 kSlant{0.70710678f, -0.70710678f, 0.0f};

// The level's frame of a box lit along a direction.
tShadowFrame FrameOf(const tVect3& direction, const tAABB& box)
{
    cBspShadows shadows;
    tShadowData data{};
    // Asks for no geometry and no lift, as only the frame is read from the data.
    shadows.DirShadow(direction, 10.0f, box, data, 0, 0.5f, 0.0f);
    return ShadowFrameOfData(data);
}

class ShadowSlotsTest : public ::testing::Test
{
protected:
    ShadowSlotsTest()
    {
        for (int i = 0; i < cShadowMaps::SLOTS; ++i)
            maps.SetShader(i, 100 + i);
        maps.SetShadowType(2);
    }
    ~ShadowSlotsTest() override
    {
        // This body runs before the maps member is destroyed, so the made-up ids are gone by then.
        for (int i = 0; i < cShadowMaps::SLOTS; ++i)
            maps.SetShader(i, -1); // not the shader manager's
    }

    cShadowMaps maps;
};

TEST_F(ShadowSlotsTest, SlotsAndShadersAreHandedOutUntilTheFrameEnds)
{
    const tShadowLight lights[] = {kSun, kLamp};
    const int slot = maps.GetShadowsOnBound(kCaster, lights, 2);
    ASSERT_EQ(0, slot);
    EXPECT_EQ(2, maps.GetNumShadows(slot));
    EXPECT_EQ(101, maps.GetShadowShader(slot, 1));
    // The box is 2 x 2 x 2, so its diagonal is sqrt(12), about 3.46, and the distance about 13.86.
    // It replaces the 0 given in kSun.
    EXPECT_FLOAT_EQ(4.0f * std::sqrt(12.0f),
                    maps.GetSlot(slot).lights[0].distance); // directional: 4 diagonals
    EXPECT_FLOAT_EQ(12.0f, maps.GetSlot(slot).lights[1].distance);
    // These five take one shader each; with the two above, seven are in use.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(i + 1, maps.GetShadowsOnBound(kCaster, lights, 1));
    // One shader left for two lights: the slot gets one projection.
    const int short_ = maps.GetShadowsOnBound(kCaster, lights, 2);
    ASSERT_EQ(6, short_);
    EXPECT_EQ(1, maps.GetNumShadows(short_));
    // Shaders run out before slots here, because slot 0 took two of them.
    EXPECT_EQ(-1, maps.GetShadowsOnBound(kCaster, lights, 1)); // no shader left
    EXPECT_EQ(-1, maps.GetShadowShader());
    maps.ReleaseAllShadowShaders();
    EXPECT_EQ(100, maps.GetShadowShader());
    // The release also clears the slots, not just the shaders.
    EXPECT_EQ(0, maps.GetNumShadows(0));
}

TEST_F(ShadowSlotsTest, ANinthBoxAndOtherShadowTypesGetNothing)
{
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(i, maps.GetShadowsOnBound(kCaster, &kLamp, 1)) << i;
    maps.ReleaseAllShadowShaders();
    // One missing shader is enough to refuse the box: the search does not move on to the next one.
    maps.SetShader(0, -1);
    EXPECT_EQ(-1, maps.GetShadowsOnBound(kCaster, &kLamp, 1)); // its shader is missing
    maps.ReleaseAllShadowShaders();
    maps.SetShadowType(1);
    EXPECT_EQ(-1, maps.GetShadowsOnBound(kCaster, &kLamp, 1));
    EXPECT_EQ(-1, maps.GetShadowShader());
    maps.SetShadowType(3);
    // Type 3 does cast shadows, but a box with no lights gets no slot.
    EXPECT_EQ(-1, maps.GetShadowsOnBound(kCaster, &kLamp, 0));
    cRenderCamera camera;
    // No slot is reserved at this point, so no camera is set.
    EXPECT_EQ(0, maps.SetShadowDrawCamera(0, 0, camera));
}

TEST(ShadowCameraTest, TheLightCameraMatchesAHandComputedMatrixAndTheTextureMatrix)
{
    const tShadowFrame frame = FrameOf(kSlant, kCaster);
    cRenderCamera camera;
    SetShadowCamera(camera, frame);
    // Lit from -x and above at 45 degrees: the camera stands on the box's upper -x edge, right is
    // -z, up is (1, 1, 0) / sqrt 2; the box is 2 across and 2 sqrt 2 high.
    const float r = 0.70710678f;
    // The first three columns are right, up and the view direction; the last row moves the camera
    // to the origin. For a camera at (-1, 2, 0) that gives -r along up and 3r along the view.
    const m4x4 view{0, r, r, 0, 0, r, -r, 0, -1, 0, 0, 0, 0, -r, 3 * r, 1};
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(view[row][c], camera.GetViewMatrix()[row][c], 1e-5f) << row << c;
    // A parallel projection scales by 2 / size: 2 / 2 = 1 across, and 2 / (2 sqrt 2) = r in height
    // below.
    EXPECT_NEAR(1.0f, camera.GetProjMatrix()[0][0], 1e-5f);
    EXPECT_NEAR(r, camera.GetProjMatrix()[1][1], 1e-5f);

    // Where the camera draws a point is where the texture matrix looks it up.
    const m4x4 texture = ShadowTextureMatrix(frame);
    // Points are row vectors multiplied from the left, so the view matrix comes first.
    const m4x4 clip = camera.GetViewMatrix() * camera.GetProjMatrix();
    for (const tVect3 p : {tVect3{0.3f, 0.5f, -0.7f}, tVect3{-1, 2, 1}, tVect3{1, 0, -1}})
    {
        const tVect3 c = p * clip;
        const tVect3 t = p * texture;
        // Clip space runs from -1 to 1 and texture space from 0 to 1, with y turned over. The
        // point (-1, 2, 1) has clip x = -1 and so t.x = 0.
        EXPECT_NEAR(c.x, 2.0f * (t.x - 0.5f), 1e-5f);
        EXPECT_NEAR(c.y, 2.0f * (0.5f - t.y), 1e-5f);
        // The third coordinate is the plain distance from the frame's origin along the light, not
        // scaled to 0..1.
        EXPECT_NEAR(Dot(p - frame.origin, frame.direction), t.z, 1e-5f);
    }
    const m4x4 fade = ShadowFadeMatrix(frame, 8.0f);
    // The point (0, 0, 0) lies 3r, about 2.12, down the light, so with a range of 8 the fade is
    // about 0.27.
    EXPECT_NEAR(3 * r / 8.0f, (tVect3{0, 0, 0} * fade).x, 1e-5f);
}

// A floor of 1 x 1 cells from -10 to 10 under the caster, shadowed by the level's own projection,
// with receivers to hand out and the shadowed draws they got.
class FloorShadowLevel : public cShadowLevel
{
public:
    struct tDrawn
    {
        const void* who;
        int shader;
        m4x4 projection;
        float strength;
    };

    // The shadows are given the address of a member, so a level must not be copied or moved once
    // built.
    FloorShadowLevel() : m_floor(FloorPoints(), FloorTriangles()) { shadows.SetReceivers(&m_floor, nullptr); }

    void ProjectShadow(const tShadowLight& light, const tAABB& box, tShadowData& data, int withGeometry,
                       float strength) override
    {
        // Counts the two uses apart: aiming the camera asks without geometry, drawing on the level
        // asks with it.
        ++projections[withGeometry ? 1 : 0];
        // Kind 3 goes by direction; every other kind is treated as a point light at its position.
        if (light.kind == 3)
            shadows.DirShadow(light.direction, light.distance, box, data, withGeometry, strength,
                              cShadowMaps::LIFT);
        else
            shadows.PointShadowFake(light.position, light.distance, box, data, withGeometry,
                                    cShadowMaps::LIFT);
    }
    int ReceiversInBound(const tAABB& region, int kind, tShadowReceiver* out, int max) override
    {
        int n = 0;
        // Boxes that merely touch the region count, and the list stops at max without an error.
        for (const tShadowReceiver& r : receivers)
            if (r.kind == kind && n < max && r.box.min.x <= region.max.x && r.box.max.x >= region.min.x &&
                r.box.min.y <= region.max.y && r.box.max.y >= region.min.y && r.box.min.z <= region.max.z &&
                r.box.max.z >= region.min.z)
                out[n++] = r;
        return n;
    }
    void DrawShadowed(const tShadowReceiver& receiver, int shader, m4x4& projection, float strength) override
    {
        // Stores the matrix by value, so a record stays valid after the call.
        drawn.push_back({receiver.who, shader, projection, strength});
    }

    cBspShadows shadows;
    std::vector<tShadowReceiver> receivers;
    std::vector<tDrawn> drawn;
    int projections[2] = {0, 0}; // without and with geometry

private:
    static std::vector<tVect3> FloorPoints()
    {
        std::vector<tVect3> points;
        // Row by row, so the point at cell corner (x, z) has index z * 21 + x.
        for (int z = -10; z <= 10; ++z)
            for (int x = -10; x <= 10; ++x)
                points.push_back({float(x), 0.0f, float(z)});
        return points;
    }
    static std::vector<uint32_t> FloorTriangles()
    {
        std::vector<uint32_t> triangles;
        for (uint32_t z = 0; z < 20; ++z)
            for (uint32_t x = 0; x < 20; ++x)
            {
                // a, b, c and d are the corners of one cell, b one step along x and c one along z.
                // The last cell has a = 418 and d = 440, the last of the 441 points.
                const uint32_t a = z * 21 + x, b = a + 1, c = a + 21, d = c + 1;
                // With this order the cross product of a triangle's first two edges points up.
                triangles.insert(triangles.end(), {a, c, b, b, c, d});
            }
        return triangles;
    }

    cTriangleShadowReceiver m_floor;
};

// A device that keeps the batch pushed to it.
struct BatchOnly : cRender
{
    // Read before the constructor body replaces the global, so the destructor can put the old
    // device back.
    cRender* previous = render;
    BatchOnly() { render = this; }
    ~BatchOnly() override { render = previous; }
};

class ShadowPassesTest : public ShadowSlotsTest
{
protected:
    ShadowPassesTest() { maps.SetLevel(&level); }

    // The level's own shadow of the caster, with its triangles.
    tShadowData LevelShadow(float strength)
    {
        tShadowData data{};
        // Geometry and lift are asked for as in the drawing pass, so the counts can be compared
        // with the batch.
        level.shadows.DirShadow(kSlant, 10.0f, kCaster, data, 1, strength, cShadowMaps::LIFT);
        return data;
    }

    FloorShadowLevel level;
    // Slanted towards +x, so the shadow falls beside the caster; the distance 0 is replaced when a
    // slot is reserved.
    const tShadowLight sun{3, {0, 0, 0}, kSlant, 0.0f};
    const tShadowView view{{0, 1, -3}, {0, 0, 1}};
    int caster = 0;
};

TEST_F(ShadowPassesTest, TheFirstPassAimsAtTheLevelsFrameAndTheSecondLaysTheMapOnItsTriangles)
{
    const int slot = maps.GetShadowsOnBound(kCaster, &sun, 1);
    ASSERT_EQ(0, slot);
    cRenderCamera camera, expected;
    ASSERT_EQ(1, maps.SetShadowDrawCamera(slot, 0, camera));
    // Aiming the camera takes one projection and no triangles.
    EXPECT_EQ(1, level.projections[0]);
    EXPECT_EQ(0, level.projections[1]);
    // This frame is made with distance 10 and no lift, unlike the one inside maps, so the view
    // must depend on neither.
    SetShadowCamera(expected, FrameOf(kSlant, kCaster));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected.GetViewMatrix()[r][c], camera.GetViewMatrix()[r][c], 1e-5f) << r << c;

    // The level's triangles look the map up where the light camera drew it.
    const tShadowData data = LevelShadow(0.5f);
    // Keeps the loop below from passing on an empty shadow.
    ASSERT_GT(data.numVerts, 3);
    const m4x4 texture = ShadowTextureMatrix(ShadowFrameOfData(data));
    for (int i = 0; i < data.numVerts; ++i)
    {
        const tVect3 t = data.vertices[i].pos * texture;
        EXPECT_NEAR(data.vertices[i].u, t.x, 0.01f) << i;
        EXPECT_NEAR(data.vertices[i].v, t.y, 0.01f) << i;
    }

    // From here until the end of the test, what is pushed to the global render lands in this
    // device.
    BatchOnly device;
    // Stands in the path of the shadow, so only the shadow type can keep it from being drawn.
    level.receivers.push_back({&caster, {{1.5f, 0, -0.5f}, {2.5f, 1, 0.5f}}, 1, SHADOW_RECEIVER_ENTITY});
    maps.DrawShadowsOnBound(slot, &caster, 0.5f, view);
    EXPECT_EQ(1, level.projections[1]);
    EXPECT_EQ(100, device.GetBatchShader());
    EXPECT_EQ(RENDER_BATCH_WORLD_SPACE, device.GetBatchFlags());
    EXPECT_EQ(data.numVerts, device.GetBatchVertexCount());
    EXPECT_EQ(data.numIndices, device.GetBatchIndexCount());
    EXPECT_TRUE(level.drawn.empty()); // shadow type 2: the level only
}

TEST_F(ShadowPassesTest, WithShadowType3TheReceiversUnderTheBoxGetTheMapButNeverTheCaster)
{
    maps.SetShadowType(3);
    // Only the addresses matter: they tell the receivers apart.
    int crate = 0, statue = 0, far = 0, unseen = 0;
    // The caster's top edge at (1, 2) throws its shadow to x = 3 on the floor, which puts the
    // crate in it and far well outside. The statue overlaps the shadow only in part, and unseen is
    // ruled out by its visible value of 0.
    level.receivers = {
        {&caster, kCaster, 1, SHADOW_RECEIVER_ENTITY},
        {&crate, {{1.5f, 0, -0.5f}, {2.5f, 1, 0.5f}}, 1, SHADOW_RECEIVER_ENTITY},
        {&statue, {{0.5f, 0, 0.5f}, {1.5f, 1.5f, 1.5f}}, 1, SHADOW_RECEIVER_MODEL},
        {&far, {{-9, 0, -9}, {-8, 1, -8}}, 1, SHADOW_RECEIVER_MODEL},
        {&unseen, {{1.5f, 0, -1.5f}, {2.5f, 1, -0.5f}}, 0, SHADOW_RECEIVER_ENTITY},
    };
    const int slot = maps.GetShadowsOnBound(kCaster, &sun, 1);
    BatchOnly device;
    maps.DrawShadowsOnBound(slot, &caster, 0.5f, view);
    std::vector<const void*> who;
    for (const FloorShadowLevel::tDrawn& d : level.drawn)
    {
        who.push_back(d.who);
        EXPECT_EQ(100, d.shader);
        EXPECT_FLOAT_EQ(0.5f, d.strength);
        const m4x4 expected = ShadowTextureMatrix(FrameOf(kSlant, kCaster));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(expected[r][c], d.projection[r][c], 1e-5f);
    }
    // The crate comes before the statue in the list, so this order is made by the drawing itself.
    EXPECT_EQ((std::vector<const void*>{&statue, &crate}), who); // models first
    // With type 3 the level still gets its shadow besides the receivers.
    EXPECT_GT(device.GetBatchVertexCount(), 0);
}

TEST_F(ShadowPassesTest, NoFrameNoLevelOrNoSlotDrawsNothing)
{
    const tShadowLight overhead{3, {0, 0, 0}, {0, -1, 0}, 0.0f};
    // A slot is still reserved; it is the projection that fails later.
    const int slot = maps.GetShadowsOnBound(kCaster, &overhead, 1);
    cRenderCamera camera;
    EXPECT_EQ(0, maps.SetShadowDrawCamera(slot, 0, camera)); // straight down: no frame
    BatchOnly device;
    maps.DrawShadowsOnBound(slot, &caster, 0.5f, view);
    // Slot 5 was never reserved, and asking for it must be harmless to the batch.
    maps.DrawShadowsOnBound(5, &caster, 0.5f, view);
    EXPECT_EQ(0, device.GetBatchVertexCount());
    maps.SetLevel(nullptr);
    // Slots can be reserved without a level, but there is nothing to project with.
    const int lit = maps.GetShadowsOnBound(kCaster, &sun, 1);
    EXPECT_EQ(0, maps.SetShadowDrawCamera(lit, 0, camera));
    maps.DrawShadowsOnBound(lit, &caster, 0.5f, view);
    EXPECT_EQ(0, device.GetBatchVertexCount());
}

TEST(ShadowFadeTest, ShadowsFadeOverTheLastFiveUnits)
{
    const tAABB box{{-1, 0, 7.5f}, {1, 2, 9.5f}};
    // The nearest face is 7.5 ahead, so 2.5 of the last 5 units remain and 0.5 is halved. From z =
    // 5 the face is 2.5 away and the strength is full; from z = -9 it is 16.5 away, past the limit
    // of 10.
    EXPECT_FLOAT_EQ(0.25f, cShadowMaps::FadeWithDistance(0.5f, box, {0, 1, 0}, {0, 0, 1}, 10.0f));
    EXPECT_FLOAT_EQ(0.5f, cShadowMaps::FadeWithDistance(0.5f, box, {0, 1, 5}, {0, 0, 1}, 10.0f));
    EXPECT_FLOAT_EQ(0.0f, cShadowMaps::FadeWithDistance(0.5f, box, {0, 1, -9}, {0, 0, 1}, 10.0f));
}

tAABB RandomBox(std::mt19937& random)
{
    std::uniform_real_distribution<float> at(-8.0f, 8.0f), size(0.1f, 3.0f);
    // Values in braces are evaluated left to right, so the random draws happen in a fixed order:
    // the low corner, then the sizes.
    const tVect3 lo{at(random), at(random), at(random)};
    return {lo, lo + tVect3{size(random), size(random), size(random)}};
}

float MinOverCorners(const tAABB& box, const tVect3& from, const tVect3& axis)
{
    float least = 1e30f;
    for (int c = 0; c < 8; ++c)
        least = std::min(least, Dot(BoxCorner(box, c) - from, axis));
    // The distance is signed: a box that reaches behind the starting point gives a negative value.
    return least;
}

TEST(ShadowReceiversTest, GatheredReceiversEqualABruteForceBoxTest)
{
    std::mt19937 random(7);
    const tShadowFrame frame = FrameOf(Unit(tVect3{0.3f, -1.0f, 0.2f}), kCaster);
    tShadowGather gather{{{-4, -6, -4}, {5, 3, 5}}, frame.origin, frame.direction, 6.0f, {0, 2, -6},
                         Unit(tVect3{0, -0.2f, 1}), 10.0f,        nullptr};
    std::vector<int> ids(40);
    std::vector<tShadowReceiver> candidates;
    // Every fifth candidate, starting with 0, is invisible.
    for (int i = 0; i < 40; ++i)
        candidates.push_back({&ids[i], RandomBox(random), i % 5 != 0});
    // Candidate 1 is visible, so only being the caster can rule it out on that score.
    gather.caster = candidates[1].who;
    // The loop for the expected list stops at 40, so this repeat must not be gathered twice.
    candidates.push_back(candidates[2]); // reached through a second leaf
    const void* stash[cShadowMaps::STASH];
    const int stashed =
        cShadowMaps::GatherReceivers(gather, candidates.data(), int(candidates.size()), stash);

    std::vector<const void*> expected;
    for (int i = 0; i < 40; ++i)
    {
        const tShadowReceiver& r = candidates[size_t(i)];
        const tAABB& b = r.box;
        const bool overlaps = b.min.x < gather.region.max.x && b.max.x > gather.region.min.x &&
                              b.min.y < gather.region.max.y && b.max.y > gather.region.min.y &&
                              b.min.z < gather.region.max.z && b.max.z > gather.region.min.z;
        if (i == 1 || !r.visible || !overlaps) continue;
        // Goes by the nearest corner: a box stays in as long as some part of it is within the
        // distance. The same holds along the light below.
        if (MinOverCorners(b, gather.cameraPosition, gather.cameraDirection) > gather.shadowDistance)
            continue;
        if (MinOverCorners(b, gather.origin, gather.direction) > gather.distance) continue;
        expected.push_back(r.who);
    }
    // Makes sure the random boxes leave something to compare.
    ASSERT_GT(expected.size(), 2u);
    // The stash has room for STASH entries, and the first ones in candidate order are the ones
    // kept.
    if (expected.size() > size_t(cShadowMaps::STASH)) expected.resize(cShadowMaps::STASH);
    EXPECT_EQ(expected, std::vector<const void*>(stash, stash + stashed));
}

TEST(ShadowReceiversTest, TheProjectedBoxTestEqualsOneOverAllCorners)
{
    std::mt19937 random(11);
    const tShadowFrame frame = FrameOf(Unit(tVect3{-0.4f, -1.0f, 0.3f}), kCaster);
    const m4x4 m = ShadowTextureMatrix(frame);
    int inside = 0;
    for (int i = 0; i < 300; ++i)
    {
        const tAABB box = RandomBox(random);
        float minU = 1e30f, maxU = -1e30f, minV = 1e30f, maxV = -1e30f;
        for (int c = 0; c < 8; ++c)
        {
            // Projects all eight corners and keeps their bounds in the map, a slower way to the
            // same answer.
            const tVect3 p = BoxCorner(box, c) * m;
            minU = std::min(minU, p.x), maxU = std::max(maxU, p.x);
            minV = std::min(minV, p.y), maxV = std::max(maxV, p.y);
        }
        // The map covers 0 to 1 both ways, and a box that only touches its border is outside.
        // Depth along the light plays no part.
        const int expected = maxU > 0.0f && minU < 1.0f && maxV > 0.0f && minV < 1.0f;
        EXPECT_EQ(expected, ShadowBoxInSquare(box, m, frame.direction)) << i;
        inside += expected;
    }
    // Guards against a run in which nearly every box misses and the comparison says little.
    EXPECT_GT(inside, 10);
}

TEST(ShadowShaderTextTest, TheTextDrawsFromItsOwnTargetAndTheFadeTexture)
{
    const std::string text = ShadowMapShaderText(3, 128);
    // Position 0 means the text starts with this, with the shader's number in the function name.
    EXPECT_EQ(0u, text.find("function RenderIn2Shader3()BeginShader();"));
    EXPECT_NE(std::string::npos, text.find("Texture(\"* Type: TargetTexture Format: Texture Name: "
                                           "RenderIn2Texture3 Width: 128 Height: 128\")"));
    EXPECT_NE(std::string::npos, text.find("Texture(\"textures/ShdBackPrj_X5.tga\")"));
    // "end;" is four letters long, so this position means that it closes the text.
    EXPECT_EQ(text.size() - 4, text.rfind("end;"));
}
} // namespace
