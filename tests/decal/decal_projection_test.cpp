// Decal squares cut into fragments on surface polygons, checked against a brute-force clip.
#include "quorblet/decal_projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Projects decal squares on small hand-made polygons and checks the fragments that come out,
// mostly against geometry worked out a second way. A test builds tPolygon values, turns them into
// candidates, projects a square into a tDecalProjection and reads back its fragments, which are
// ranges in one shared vertex array. The brute-force check samples a grid on the polygon's plane
// and compares membership point by point. It needs the fragments before welding, since it takes
// the lift off along a single wall's normal.
struct tPolygon
{
    std::vector<tVect3> points;
    tVect3 normal;
    int surface;
    // Hands out points.data() rather than a copy, so the polygon must outlive the candidate and
    // its points must not change in between.
    tProjSurf Candidate() const
    {
        return {points.data(), static_cast<int32_t>(points.size()), normal, surface};
    }
};

// The normal may have any non-zero length: {1, 0, 1} becomes about (0.707, 0, 0.707). halfSize is
// half a side, so 0.25 gives a square of area 0.25.
tDecalSquare Square(const tVect3& position, const tVect3& normal, float halfSize, float angle = 0.0f)
{
    return {position, Unit(normal), 0.0f, 0.0f, 1.0f, 1.0f, halfSize, angle, 0xFF808080u};
}

// Inside a convex polygon lying in the plane of normal n (either winding).
bool InsideConvex(const std::vector<tVect3>& polygon, const tVect3& n, const tVect3& p)
{
    // Holds the side of the first edge that p is clearly on; every later edge must agree, which is
    // why either winding works.
    int sign = 0;
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        const tVect3& a = polygon[i];
        const tVect3& b = polygon[(i + 1) % polygon.size()];
        const float side = Dot(Cross(b - a, p - a), n);
        const int s = side > 0.0f ? 1 : (side < 0.0f ? -1 : 0);
        // A point on an edge's line fits both sides, so the border counts as inside. With no
        // points at all the loop never runs and the answer is true.
        if (s == 0) continue;
        if (sign == 0) sign = s;
        if (s != sign) return false;
    }
    return true;
}

// Takes the lift back off along m, so the points lie on the polygon's plane again. m must be the
// normal of the surface that fragment f was cut on.
std::vector<tVect3> FragmentPoints(const tDecalProjection& out, int f, const tVect3& m)
{
    std::vector<tVect3> points;
    const tDecalFragment& fragment = out.fragments[f];
    for (int k = 0; k < fragment.vertexCount; ++k)
        points.push_back(out.vertices[fragment.firstVertex + k].pos - m * DECAL_LIFT);
    return points;
}

// The square's corners moved onto the polygon's plane and the polygon itself, sampled on a grid:
// a sample is in the fragment exactly when it is in both (samples next to an edge are skipped).
void ExpectFragmentMatchesBruteForce(const tDecalSquare& square, const tPolygon& polygon,
                                     const std::vector<tVect3>& fragment, const tVect3& u, const tVect3& v)
{
    tVXColor corners[4];
    DecalSquareCorners(square, corners);
    const float e = Dot(polygon.normal, polygon.points[0]);
    std::vector<tVect3> flat;
    // Dot(normal, c.pos) - e is the corner's height over the plane, and subtracting it along the
    // normal drops the corner straight down. This holds only for a unit normal.
    for (const tVXColor& c : corners)
        flat.push_back(c.pos - polygon.normal * (Dot(polygon.normal, c.pos) - e));
    const auto expected = [&](const tVect3& p)
    { return InsideConvex(flat, polygon.normal, p) && InsideConvex(polygon.points, polygon.normal, p); };
    // The grid starts from the square's centre, dropped the same way, and reaches 40 * 0.02 = 0.8
    // each way. A square of half size 0.5 has a half diagonal of about 0.707, so it fits.
    const tVect3 origin = square.position - polygon.normal * (Dot(polygon.normal, square.position) - e);
    int inside = 0;
    for (int i = -40; i <= 40; ++i)
        for (int j = -40; j <= 40; ++j)
        {
            const tVect3 p = origin + u * (i * 0.02f) + v * (j * 0.02f);
            const bool want = expected(p);
            bool nearEdge = false;
            // If a neighbour 0.015 away gives another answer, an edge runs close by and rounding
            // could decide the sample.
            for (const tVect3& step : {u, u * -1.0f, v, v * -1.0f})
                nearEdge = nearEdge || expected(p + step * 0.015f) != want;
            if (nearEdge) continue;
            EXPECT_EQ(want, InsideConvex(fragment, polygon.normal, p)) << i << " " << j;
            inside += want;
        }
    // Without this, an overlap of no area would pass with every sample outside.
    EXPECT_GT(inside, 50);
}

class DecalProjectionTest : public ::testing::Test
{
protected:
    // Each test gets its own fixture and so a fresh projection.
    std::unique_ptr<tDecalProjection> out = std::make_unique<tDecalProjection>();
};

TEST_F(DecalProjectionTest, ACornerGivesTwoWeldedFragmentsMatchingABruteForceClip)
{
    // The walls lie in the planes x = 0 and z = 0 and meet along the y axis.
    const tPolygon wallX{{{0, 0, 0}, {0, 0, 4}, {0, 4, 4}, {0, 4, 0}}, {1, 0, 0}, 5};
    const tPolygon wallZ{{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, {0, 0, 1}, 9};
    const tProjSurf candidates[] = {wallX.Candidate(), wallZ.Candidate()};
    // The square is centred on the corner edge and its normal leans 45 degrees from both walls, so
    // each wall takes one side of it.
    const tDecalSquare square = Square({0.0f, 2.0f, 0.0f}, {1, 0, 1}, 0.5f, 30.0f);
    ProjectDecalOnPolys(square, candidates, 2, 3, *out);
    ASSERT_EQ(2, out->count);
    EXPECT_EQ(5, out->fragments[0].surface);
    EXPECT_EQ(9, out->fragments[1].surface);
    EXPECT_EQ(3, out->fragments[0].leaf);
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < out->fragments[f].vertexCount; ++k)
        {
            const tVect3& p = out->vertices[out->fragments[f].firstVertex + k].pos;
            EXPECT_NEAR(DECAL_LIFT, f == 0 ? p.x : p.z, 1e-5f); // on its wall, lifted off it
        }
    ExpectFragmentMatchesBruteForce(square, wallX, FragmentPoints(*out, 0, wallX.normal), {0, 0, 1},
                                    {0, 1, 0});
    ExpectFragmentMatchesBruteForce(square, wallZ, FragmentPoints(*out, 1, wallZ.normal), {1, 0, 0},
                                    {0, 1, 0});

    // Before this, the ends of the corner edge differ: one fragment is lifted along x, the other
    // along z. The comparison below is exact, so even a tiny remaining gap would lower the count.
    WeldDecalFragments(*out);
    int shared = 0;
    for (int a = 0; a < out->fragments[0].vertexCount; ++a)
        for (int b = 0; b < out->fragments[1].vertexCount; ++b)
            shared += out->vertices[out->fragments[0].firstVertex + a].pos ==
                      out->vertices[out->fragments[1].firstVertex + b].pos;
    EXPECT_EQ(2, shared); // the two ends of the corner edge
}

TEST_F(DecalProjectionTest, AFloorMiddleGivesOneLiftedSquareWithItsTextureCorners)
{
    const tPolygon floor{{{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}}, {0, 1, 0}, 0};
    const tProjSurf candidate = floor.Candidate();
    ProjectDecalOnPolys(Square({1, 0, 2}, {0, 1, 0}, 0.25f), &candidate, 1, 0, *out);
    ASSERT_EQ(1, out->count);
    ASSERT_EQ(4, out->fragments[0].vertexCount);
    float area = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        const tVXColor& a = out->vertices[k];
        const tVXColor& b = out->vertices[(k + 1) % 4];
        EXPECT_FLOAT_EQ(DECAL_LIFT, a.pos.y);
        EXPECT_EQ(0xFF808080u, a.color);
        // Shoelace sum over x and z: twice the area, with a sign that depends on the winding,
        // hence the fabs and the half below.
        area += a.pos.x * b.pos.z - b.pos.x * a.pos.z;
    }
    EXPECT_NEAR(0.25f, std::fabs(area) * 0.5f, 1e-5f);
    // Vertices 0 and 2 are opposite corners, so u must run from 0 to 1 between them.
    EXPECT_FLOAT_EQ(0.0f, out->vertices[0].u);
    EXPECT_FLOAT_EQ(1.0f, out->vertices[2].u);
}

TEST_F(DecalProjectionTest, SteepSurfacesAndDegeneratePolygonsGetNothing)
{
    const float c = std::cos(0.8f), s = std::sin(0.8f); // about 46 degrees away from the normal
    // The dot product of this normal and the decal's is cos 0.8, about 0.697. The corner test
    // above accepts walls at about 0.707, so the limit lies between the two.
    const tPolygon tilted{{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}}, {0, s, c}, 1};
    // Two points enclose no area, though the normal faces the decal exactly.
    const tPolygon line{{{-1, 0, 0}, {1, 0, 0}}, {0, 0, 1}, 2};
    const tProjSurf candidates[] = {tilted.Candidate(), line.Candidate()};
    ProjectDecalOnPolys(Square({0, 0, 0}, {0, 0, 1}, 0.5f), candidates, 2, 0, *out);
    EXPECT_EQ(0, out->count);
    ProjectDecalOnSurfs(nullptr, 0, 0, 1, Square({0, 0, 0}, {0, 0, 1}, 0.5f), *out);
    EXPECT_EQ(0, out->count);
}

// Thirty-three 32-sided surfaces each cutting the square at every edge: 32 fragments at most,
// and the pool holds them all.
TEST_F(DecalProjectionTest, ManyManySidedSurfacesStopAt32FragmentsWithinThePool)
{
    std::vector<tPolygon> polygons(33);
    std::vector<tProjSurf> candidates;
    for (int i = 0; i < 33; ++i)
    {
        // k % 32 makes points 32 to 39 repeat points 0 to 7.
        for (int k = 0; k < 40; ++k) // more than 32 points: only the first 32 count
        {
            const float a = 6.2831853f * static_cast<float>(k % 32) / 32.0f;
            // The radius 0.62 lies between the half side 0.5 and the half diagonal 0.707, so each
            // polygon cuts off all four corners of the square yet reaches past its sides.
            polygons[i].points.push_back({0.62f * std::cos(a), 0.62f * std::sin(a), 0.0f});
        }
        polygons[i].normal = {0, 0, 1};
        polygons[i].surface = i;
        // Taken only after the points are filled in, since growing the vector could move the
        // storage the candidate points to.
        candidates.push_back(polygons[i].Candidate());
    }
    ProjectDecalOnPolys(Square({0, 0, 0}, {0, 0, 1}, 0.5f), candidates.data(), 33, 0, *out);
    ASSERT_EQ(DECAL_MAX_FRAGMENTS, out->count);
    EXPECT_GT(out->fragments[0].vertexCount, 4);
    EXPECT_LE(out->VertexCount(), DECAL_VERTEX_POOL);
}

TEST(DecalClipTest, ClipToATriangleKeepsTheOverlapWithInterpolatedTexture)
{
    const tVect3 triangle[] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    const tVXColor square[] = {
        {{-1, -1, 0}, 1u, 0, 0}, {{1, -1, 0}, 2u, 1, 0}, {{1, 1, 0}, 3u, 1, 1}, {{-1, 1, 0}, 4u, 0, 1}};
    tVXColor out[DECAL_MAX_CLIPPED];
    const int kept = ClipDecalPolygon(triangle, 3, square, 4, out);
    ASSERT_EQ(4, kept); // the quarter square: its corner (1, 1) lies on the long edge
    for (int k = 0; k < kept; ++k)
    {
        EXPECT_GE(out[k].pos.x, -1e-6f);
        EXPECT_GE(out[k].pos.y, -1e-6f);
        // The square runs from -1 to 1 while its texture runs from 0 to 1, so the new corner at x
        // = 0 must get u = 0.5.
        EXPECT_NEAR((out[k].pos.x + 1) / 2, out[k].u, 1e-6f);
        EXPECT_NEAR((out[k].pos.y + 1) / 2, out[k].v, 1e-6f);
    }
    const tVect3 far[] = {{5, 5, 0}, {6, 5, 0}, {5, 6, 0}};
    // Fewer than three corners make no polygon, so any such count means no overlap.
    EXPECT_LT(ClipDecalPolygon(far, 3, square, 4, out), 3);
}
} // namespace
