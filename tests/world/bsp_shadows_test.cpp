// Projected shadows on a bumpy ground with a ceiling above the object: every shadow polygon lies on
// a receiving triangle, covers what a brute-force clip of every triangle covers, and nothing lands
// on the ceiling; bad directions and ranges give no shadow; the level's surfaces receive them.
#include "after_load_fixture.h"
#include "frame_fixture.h"

#include "quorblet/bsp_shadows.h"
#include "quorblet/collision_shapes.h"

#include <cmath>

namespace
{
// The ground bumps stay within 0.3 of y = 0 and the object's top is at 2.6, so a height test
// against this value tells a ceiling hit from a ground hit.
constexpr float kCeiling = 6.0f;
// Passed to every shadow call here. The output comes back raised by this much, so checks must take
// it off again before comparing with the receiving triangles.
constexpr float kLift = 0.02f;

// An indexed triangle list with three entries of triangles per face. The ceiling shares the list
// with the bumps, so anything that walks it meets both.
struct tGround
{
    std::vector<tVect3> positions;
    std::vector<uint32_t> triangles;
};

// A 16 x 16 heightfield with bumps, and a ceiling quad over its middle.
tGround MakeGround()
{
    tGround g;
    for (int z = 0; z <= 16; ++z)
        for (int x = 0; x <= 16; ++x)
            g.positions.push_back(
                {float(x), 0.3f * std::sin(float(x)) * std::cos(float(z) * 0.7f), float(z)});
    for (uint32_t z = 0; z < 16; ++z)
        for (uint32_t x = 0; x < 16; ++x)
        {
            // A row holds 17 vertices, so the cell x = 2, z = 1 gives a = 19, b = 20, c = 36, d =
            // 37. Both triangles wind so that Cross of their edges points up.
            const uint32_t a = z * 17 + x, b = a + 1, c = a + 17, d = c + 1;
            g.triangles.insert(g.triangles.end(), {a, c, b, b, c, d});
        }
    // Taken before the corners are appended, so it is the index of the first one, 17 x 17 = 289.
    // The ceiling winds the same way as the ground, so facing alone could not tell them apart.
    const uint32_t top = uint32_t(g.positions.size());
    for (const tVect3& p :
         {tVect3(2, kCeiling, 2), tVect3(14, kCeiling, 2), tVect3(2, kCeiling, 14), tVect3(14, kCeiling, 14)})
        g.positions.push_back(p);
    g.triangles.insert(g.triangles.end(), {top, top + 2, top + 1, top + 1, top + 2, top + 3});
    return g;
}

float Area(const tVect3& a, const tVect3& b, const tVect3& c)
{
    // The length drops the sign, so winding does not matter.
    return 0.5f * VectLen(Cross(b - a, c - a));
}

// Keeps what lies behind the plane (normal . p <= d).
std::vector<tVect3> Clip(const std::vector<tVect3>& poly, const tVect3& n, float d)
{
    std::vector<tVect3> out;
    for (size_t i = 0; i < poly.size(); ++i)
    {
        // The modulo closes the polygon by pairing the last corner with the first. An empty
        // polygon never enters the loop and comes back empty.
        const tVect3 &a = poly[i], &b = poly[(i + 1) % poly.size()];
        const float da = Dot(n, a) - d, db = Dot(n, b) - d;
        if (da <= 0) out.push_back(a);
        // Strict signs on both sides mean a corner lying on the plane is kept once by the line
        // above and not added again as a crossing, and da - db is never zero. With da = -1 and db
        // = 3 the crossing lies at -1 / -4 = 0.25 of the edge.
        if ((da < 0 && db > 0) || (da > 0 && db < 0)) out.push_back(a + (b - a) * (da / (da - db)));
    }
    return out;
}

// Sums a fan around corner 0, which is right only for convex polygons. A triangle cut by planes
// stays convex. Fewer than three corners give 0.
float PolyArea(const std::vector<tVect3>& poly)
{
    float area = 0;
    for (size_t k = 2; k < poly.size(); ++k)
        area += Area(poly[0], poly[k - 1], poly[k]);
    return area;
}

class BspShadows : public test::FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ground = MakeGround();
        receiver = std::make_unique<cTriangleShadowReceiver>(ground.positions, ground.triangles);
        shadows.SetReceivers(nullptr, receiver.get());
        shader = Shader("BlobShadow");
    }
    // The brute-force cover: every ground triangle clipped by the planes (normal, d; keep behind).
    float BruteArea(const std::vector<std::pair<tVect3, float>>& planes) const
    {
        // The ceiling's triangles are clipped here too, so each plane set passed in needs an upper
        // height limit to keep them out of the sum.
        float area = 0;
        for (size_t t = 0; t < ground.triangles.size(); t += 3)
        {
            std::vector<tVect3> poly;
            for (int k = 0; k < 3; ++k)
                poly.push_back(ground.positions[ground.triangles[t + size_t(k)]]);
            for (const auto& [n, d] : planes)
                if (poly.size() >= 3) poly = Clip(poly, n, d);
            if (poly.size() >= 3) area += PolyArea(poly);
        }
        return area;
    }
    // Output triangles' area, each vertex checked to lie on a ground triangle below the ceiling.
    float CheckedArea(const tVXColor* verts, int numVerts, const uint16_t* indices, int numIndices) const
    {
        for (int i = 0; i < numVerts; ++i)
        {
            const tVect3 p = verts[i].pos - tVect3(0, kLift, 0);
            // OnGround would accept a point on the ceiling, since its triangles are in the same
            // list; this limit of y = 5 is what rejects it. EXPECT is used because ASSERT cannot
            // be used in a function that returns a value.
            EXPECT_LT(p.y, kCeiling - 1) << "a shadow on the ceiling above the object";
            EXPECT_TRUE(OnGround(p)) << p.x << " " << p.y << " " << p.z;
        }
        float area = 0;
        for (int i = 0; i + 2 < numIndices; i += 3)
            area += Area(verts[indices[i]].pos, verts[indices[i + 1]].pos, verts[indices[i + 2]].pos);
        return area;
    }
    // A point must lie within 0.001 of a triangle's plane and inside its outline. Inside, the
    // three triangles it forms with the edges add up to the whole; outside they add up to more.
    // For corners (0,0), (1,0), (0,1) the whole is 0.5, while the point (1,1) gives 1.5. The slack
    // absorbs float rounding.
    bool OnGround(const tVect3& p) const
    {
        for (size_t t = 0; t < ground.triangles.size(); t += 3)
        {
            const tVect3 &a = ground.positions[ground.triangles[t]],
                         &b = ground.positions[ground.triangles[t + 1]],
                         &c = ground.positions[ground.triangles[t + 2]];
            const tVect3 n = Unit(Cross(b - a, c - a));
            if (std::fabs(Dot(n, p - a)) > 1e-3f) continue;
            const float whole = Area(a, b, c), parts = Area(p, b, c) + Area(a, p, c) + Area(a, b, p);
            if (parts <= whole * 1.001f + 1e-5f) return true;
        }
        return false;
    }

    // Members are destroyed in reverse order, so shadows goes before the receiver it points to,
    // and the receiver before the ground it was built from. Keep this order.
    tGround ground;
    std::unique_ptr<cTriangleShadowReceiver> receiver;
    cBspShadows shadows;
    int shader = -1;
    // Minimum corner, then maximum corner. The box floats clear of the highest bump and below the
    // ceiling.
    const tAABB object{6.2f, 0.8f, 6.7f, 7.4f, 2.6f, 7.5f};
};

TEST_F(BspShadows, DirectionalShadowLiesOnTheGroundAndCoversTheBruteForceClip)
{
    // A steep light, a slanted one whose reach exceeds the limit of 10, a horizontal one, and one
    // just off vertical.
    struct tCase
    {
        tVect3 dir;
        float reach;
    } cases[] = {{{0.3f, -1, 0.2f}, 6}, {{-0.5f, -0.6f, 0.1f}, 25}, {{1, 0, 0}, 8}, {{0, -1, -0.05f}, 4}};
    for (const tCase& c : cases)
    {
        tShadowData data{};
        shadows.DirShadow(c.dir, c.reach, object, data, 1, 0.5f, kLift);
        SCOPED_TRACE(testing::Message() << c.dir.x << " " << c.dir.y << " " << c.dir.z);
        // Even the horizontal direction must come back tilted down, by at least about 1 down for 2
        // across.
        EXPECT_LE(data.dir.y, -0.447f);
        ASSERT_GT(data.numIndices, 0);
        // The expected volume ends at 10 however far the caller asks; only the case with reach 25
        // is cut.
        const float reach = std::min(c.reach, 10.0f);
        const tVect3 n = -data.dir;
        const float nearD = Dot(n, data.centre), eU = data.width / 2, eV = data.height / 2;
        // The first plane limits the distance from data.centre along the light to reach. The two
        // pairs bound the width and height around the centre, and the last keeps receivers no
        // higher than the object's top, which also drops the ceiling.
        std::vector<std::pair<tVect3, float>> planes = {
            {data.dir, reach - nearD},
            {data.axisU, Dot(data.axisU, data.centre) + eU},
            {-data.axisU, -Dot(data.axisU, data.centre) + eU},
            {data.axisV, Dot(data.axisV, data.centre) + eV},
            {-data.axisV, -Dot(data.axisV, data.centre) + eV},
            {{0, 1, 0}, object.max.y},
        };
        // A shadow cannot fall on the side of the object that faces the light. For dir.x = 0.3
        // this keeps x >= 6.2, the object's minimum; for a negative dir.x it keeps x <= 7.4, its
        // maximum.
        for (int axis : {0, 2})
        {
            tVect3 a(0, 0, 0);
            a[axis] = data.dir[axis] < 0 ? 1.0f : -1.0f;
            planes.push_back({a, data.dir[axis] < 0 ? object.max[axis] : -object.min[axis]});
        }
        const float expected = BruteArea(planes);
        const float got = CheckedArea(data.vertices, data.numVerts, data.indices, data.numIndices);
        EXPECT_NEAR(expected, got, 0.01f * expected + 1e-3f);
        for (int i = 0; i < data.numVerts; ++i)
            EXPECT_LE(data.vertices[i].color >> 24, 96u) << "192 x 0.5 at most";
    }
}

TEST_F(BspShadows, BlobAndBoxShadowsLieInsideTheirVolumes)
{
    shadows.CircleShadow({7, 2.5f, 7}, 1.5f, 9.0f, 0.8f, shader, kLift);
    // Read before BoxShadow is called, because the getters answer for the latest shadow only.
    const float circle = CheckedArea(shadows.GetVertices(), shadows.GetVertexCount(), shadows.GetIndices(),
                                     shadows.GetIndexCount());
    // The cover is the square around the circle, 7 - 1.5 = 5.5 to 8.5 on x and z, not a disc. All
    // ground lies between the two height planes, so of these only the upper one cuts anything: the
    // ceiling.
    EXPECT_NEAR(BruteArea({{{1, 0, 0}, 8.5f},
                           {{-1, 0, 0}, -5.5f},
                           {{0, 0, 1}, 8.5f},
                           {{0, 0, -1}, -5.5f},
                           {{0, -1, 0}, -(2.5f - 5.0f)},
                           {{0, 1, 0}, 2.8f}}),
                circle, 0.02f);
    ASSERT_FALSE(device.batches.empty() && shadows.GetIndexCount() == 0);

    _tBox box;
    MakeBox(0.6f, 0.9f, 0.4f, box);
    box.center = tVect3(7, 1.7f, 7);
    TransformBox(box);
    shadows.BoxShadow(box, 0.0f, 0.0f, 3.0f, 1.0f, shader, kLift);
    const float boxArea = CheckedArea(shadows.GetVertices(), shadows.GetVertexCount(), shadows.GetIndices(),
                                      shadows.GetIndexCount());
    // The half sizes 0.6 and 0.4 around 7 give 6.4 to 7.6 on x and 6.6 to 7.4 on z. The box's
    // underside is at 1.7 - 0.9 = 0.8.
    EXPECT_NEAR(BruteArea({{{1, 0, 0}, 7.6f},
                           {{-1, 0, 0}, -6.4f},
                           {{0, 0, 1}, 7.4f},
                           {{0, 0, -1}, -6.6f},
                           {{0, -1, 0}, -(0.8f - 3.0f)},
                           {{0, 1, 0}, 1.8f}}),
                boxArea, 0.02f);
    for (int i = 0; i < shadows.GetVertexCount(); ++i)
    {
        const tVXColor& v = shadows.GetVertices()[i];
        EXPECT_GE(v.u, -1e-4f);
        EXPECT_LE(v.u, 1.0001f);
        EXPECT_GE(v.v, -1e-4f);
        EXPECT_LE(v.v, 1.0001f);
    }
}

TEST_F(BspShadows, DegenerateLightsAndShadersGiveNoShadow)
{
    tShadowData data{};
    // The direction (0, -1, -0.05) in the directional test does give a shadow, so only the exact
    // vertical is refused here.
    shadows.DirShadow({0, -1, 0}, 5, object, data, 1, 0.5f, kLift);
    EXPECT_EQ(0, data.numIndices) << "straight down";
    shadows.DirShadow({0, 0, 0}, 5, object, data, 1, 0.5f, kLift);
    EXPECT_EQ(0, data.numIndices) << "no direction";
    shadows.PointShadowFake({7, 9, 7.1f}, 0.0f, object, data, 1, kLift);
    EXPECT_EQ(0, data.numIndices) << "zero range";
    // The object's nearest point to the light is about 7.9 away, well past a range of 3. The same
    // light with range 30 must give a shadow, which shows that the range alone made the
    // difference.
    shadows.PointShadowFake({12, 9, 7.1f}, 3.0f, object, data, 1, kLift);
    EXPECT_EQ(0, data.numIndices) << "light farther from the near plane than its range";
    shadows.PointShadowFake({12, 9, 7.1f}, 30.0f, object, data, 1, kLift);
    EXPECT_GT(data.numIndices, 0);
    // The returned area is not needed; the call is made for the vertex checks inside it.
    CheckedArea(data.vertices, data.numVerts, data.indices, data.numIndices);
    shadows.CircleShadow({7, 2.5f, 7}, 1.5f, 2.0f, 0.8f, -1, kLift);
    EXPECT_EQ(0, shadows.GetIndexCount()) << "no shader";
    _tBox lying;
    MakeBox(0.6f, 0.9f, 0.4f, lying);
    lying.center = tVect3(7, 1.7f, 7);
    // A quarter turn about x: the box's middle axis ends up along z with no vertical part.
    TransformBoxAbs(lying, m3x3{1, 0, 0, 0, 0, 1, 0, -1, 0});
    shadows.BoxShadow(lying, 0.0f, 0.0f, 3.0f, 1.0f, shader, kLift);
    EXPECT_EQ(0, shadows.GetIndexCount()) << "axis 1 lying flat";
    // A full output buffer stops with what fitted.
    shadows.DirShadow({0.3f, -1, 0.2f}, 10, tAABB(0, 0.5f, 0, 16, 1, 16), data, 1, 0.5f, kLift);
    // The caster spans the whole ground, so up to 512 bump triangles are candidates. Only the
    // limits are checked, not how much of the shadow fitted.
    EXPECT_LE(data.numVerts, cBspShadows::MAX_VERTS);
    EXPECT_LE(data.numIndices, cBspShadows::MAX_INDICES);
}

class BspLevelShadows : public test::AfterLoadTest
{
};

TEST_F(BspLevelShadows, TheLevelFloorReceivesAndEachCallCounts)
{
    Load("open 0 0 0 10 4 10\n", LOAD_GEOMETRY);
    // The counter keeps running across queries, so the test compares it with its value before the
    // call instead of with 1.
    const int before = cBspUsers::users[cBspUsers::user].count[BSP_QUERY_DIR_SHADOW];
    tShadowData data{};
    tree.DirShadow({0.2f, -1, 0.1f}, 5, tAABB(4, 0.5f, 4, 5, 2, 5), data, 1, 0.5f, kLift);
    EXPECT_EQ(before + 1, cBspUsers::users[cBspUsers::user].count[BSP_QUERY_DIR_SHADOW]);
    ASSERT_GT(data.numIndices, 0);
    // The floor is at y = 0, so each vertex must sit exactly the lift above it.
    for (int i = 0; i < data.numVerts; ++i)
        EXPECT_NEAR(kLift, data.vertices[i].pos.y, 1e-4f) << "on the floor, none on the ceiling";
}
} // namespace
