// Decal squares laid on a builder level by walking its leaves, checked against a brute-force clip
// of every surface of the level, and the capacities the caller gives.
#include "quorblet/bsp_tree.h"
#include "quorblet/decal_projection.h"

#include "../../tools/map_builder/level_builder.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
// Room A, a corridor east out of it and room B: their leaves are joined by portals.
const char* kRooms = R"(
open 0 0 0 10 4 10 0
open 10 0 4 20 4 6 1
open 20 0 0 30 4 10 2
)";

// Tests p against a convex polygon of either winding: it is inside when it lies on the same side
// of all edges. Points on an edge count as inside, and an empty polygon accepts everything.
bool InsideBspPolygon(const std::vector<tVect3>& polygon, const tVect3& n, const tVect3& p)
{
    int sign = 0;
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        // The cross product of the edge and the vector to p points along n or against it,
        // depending on the side p is on, so its dot product with n carries the side as a sign.
        const float side = Dot(Cross(polygon[(i + 1) % polygon.size()] - polygon[i], p - polygon[i]), n);
        const int s = side > 0.0f ? 1 : (side < 0.0f ? -1 : 0);
        // A zero means p is on the line through this edge, which says nothing about the side, so
        // the remaining edges decide.
        if (s == 0) continue;
        if (sign == 0) sign = s;
        if (s != sign) return false;
    }
    return true;
}

// Builds the rooms into a map file and loads it for each test, so the projection runs on real
// leaves, portals and surfaces. BruteForce works out the expected answer without walking leaves.
class DecalOnBsp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mapbuilder::tDescription description;
        std::string error;
        ASSERT_TRUE(mapbuilder::Parse(kRooms, description, error)) << error;
        const std::string map = dir.File("rooms.bsp");
        ASSERT_EQ(1, mapbuilder::WriteLevel(description, map.c_str()));
        // Failed assertions here are fatal, and GoogleTest then skips the test body, so the tests
        // can rely on a loaded tree.
        ASSERT_EQ(1, tree.Load(map.c_str(), LOAD_GEOMETRY | LOAD_VIS));
    }

    // The vertices of all surfaces share one array; surfVertStarts gives the place where those of
    // surface s begin.
    std::vector<tVect3> Polygon(int s) const
    {
        const tBspLevel& level = tree.Level();
        std::vector<tVect3> points;
        for (int i = 0; i < level.surfs[s].numVerts; ++i)
            points.push_back(level.surfVerts[level.surfVertStarts[s] + i].pos);
        return points;
    }
    tVect3 Normal(int s) const { return tree.Level().planes[tree.Level().surfs[s].plane].normal; }

    // Per surface facing the square whose box reaches into the decal's, the samples of its plane inside both
    // the flattened square and the surface (samples next to an edge left out), true or false.
    std::map<int, std::vector<std::pair<tVect3, bool>>> BruteForce(const tDecalSquare& square) const
    {
        std::map<int, std::vector<std::pair<tVect3, bool>>> samples;
        tVXColor corners[4];
        DecalSquareCorners(square, corners);
        for (int s = 0; s < tree.GetNumSurfaces(); ++s)
        {
            const tVect3 m = Normal(s);
            // Applies the facing limit and the box test before the costly sampling. Surfaces
            // turned away from the square would otherwise be expected although the projection
            // leaves them out.
            if (Dot(m, square.normal) < DECAL_MIN_FACING ||
                !tree.Level().surfs[s].bound.Touch(DecalBox(square.position, square.halfSize)))
                continue;
            const std::vector<tVect3> polygon = Polygon(s);
            // The plane's distance from the origin along m. Subtracting m * (Dot(m, c) - e) drops
            // a point onto the plane: on a floor at y = 0, a corner at y = 0.3 moves down by 0.3.
            const float e = Dot(m, polygon[0]);
            std::vector<tVect3> flat;
            for (const tVXColor& c : corners)
                flat.push_back(c.pos - m * (Dot(m, c.pos) - e));
            const auto inside = [&](const tVect3& p)
            { return InsideBspPolygon(flat, m, p) && InsideBspPolygon(polygon, m, p); };
            // u and v span the plane. The helper axis switches to x when the normal is nearly
            // vertical, because the cross product with y would then be close to zero and could not
            // be normalised.
            const tVect3 u = Unit(Cross(m, std::fabs(m.y) < 0.9f ? tVect3{0, 1, 0} : tVect3{1, 0, 0}));
            const tVect3 v = Cross(m, u);
            const tVect3 origin = square.position - m * (Dot(m, square.position) - e);
            std::vector<std::pair<tVect3, bool>> kept;
            int in = 0;
            // 61 by 61 samples, 0.04 apart, reach 1.2 to either side of the centre. The largest
            // square tested has a half side of 0.7 and a half diagonal of about 0.99, so it fits.
            for (int i = -30; i <= 30; ++i)
                for (int j = -30; j <= 30; ++j)
                {
                    const tVect3 p = origin + u * (i * 0.04f) + v * (j * 0.04f);
                    const bool want = inside(p);
                    // A sample is dropped when a step of 0.03 along u or v changes the answer. So
                    // close to an edge, rounding in the clip could decide either way and fail the
                    // comparison for no good reason.
                    bool nearEdge = false;
                    for (const tVect3& step : {u, u * -1.0f, v, v * -1.0f})
                        nearEdge = nearEdge || inside(p + step * 0.03f) != want;
                    if (nearEdge) continue;
                    // Outside samples are kept too, so a fragment that is too large fails just
                    // like one that is too small.
                    kept.push_back({p, want});
                    in += want;
                }
            // A surface is expected once at least one clear sample is inside it. One that the
            // square's box merely touches gets no entry.
            if (in > 0) samples[s] = kept;
        }
        return samples;
    }

    // Lays the square from the leaf under its centre and checks it against the brute force.
    void ExpectMatchesBruteForce(const tDecalSquare& square, int startLeaf)
    {
        // Starts at a value that no projection returns, so a count that was never written cannot
        // pass.
        int count = -1;
        std::vector<tDecalFragment> fragments(DECAL_MAX_FRAGMENTS);
        std::vector<tVXColor> vertices(DECAL_VERTEX_POOL);
        ProjectDecalOnBsp(&tree, startLeaf, 0, 3, square, count, fragments.data(), DECAL_MAX_FRAGMENTS,
                          vertices.data(), DECAL_VERTEX_POOL);
        const auto expected = BruteForce(square);
        // The number of fragments must match the number of surfaces found by sampling. This is
        // fatal because the loop below looks the surfaces up in the map.
        ASSERT_EQ(static_cast<int>(expected.size()), count);
        for (int f = 0; f < count; ++f)
        {
            const tDecalFragment& fragment = fragments[f];
            ASSERT_EQ(1u, expected.count(fragment.surface)) << fragment.surface;
            EXPECT_GE(fragment.vertexCount, 3);
            const tVect3 m = Normal(fragment.surface);
            std::vector<tVect3> points;
            // Fragments float DECAL_LIFT above their surface along its normal. Taking the lift off
            // puts them back in the plane where the samples lie.
            for (int k = 0; k < fragment.vertexCount; ++k)
                points.push_back(vertices[fragment.firstVertex + k].pos - m * DECAL_LIFT);
            for (const auto& [p, want] : expected.at(fragment.surface))
                EXPECT_EQ(want, InsideBspPolygon(points, m, p)) << p.x << " " << p.y << " " << p.z;
            EXPECT_GE(fragment.leaf, 0);
            EXPECT_LT(fragment.leaf, tree.GetNumLeafs());
        }
    }

    int LeafAt(const tVect3& p) const { return tree.GetLeaf(p); }

    // Normalises the direction, so the cases can give plain ones such as {1, 0, 1}, and maps the
    // whole texture from 0 to 1 onto the square.
    static tDecalSquare Square(const tVect3& position, const tVect3& normal, float halfSize, float angle)
    {
        return {position, Unit(normal), 0.0f, 0.0f, 1.0f, 1.0f, halfSize, angle, 0xFF808080u};
    }

    // Members are destroyed in reverse order, so the tree goes before the directory that holds its
    // map.
    test::TempDir dir;
    cBspTree tree;
};

TEST_F(DecalOnBsp, FragmentsMatchABruteForceClipOfEveryLevelSurface)
{
    const struct
    {
        tVect3 position, normal;
        float halfSize, angle;
        // Lies inside a room, off the surfaces, so the start leaf is well defined; the position
        // itself is on a wall or floor. It may be in another room, which makes the walk pass
        // through portals.
        tVect3 leafPoint;
    } cases[] = {
        {{5, 0, 5}, {0, 1, 0}, 0.5f, 20.0f, {5, 1, 5}},     // the middle of room A's floor
        {{0, 2, 0}, {1, 0, 1}, 0.6f, 30.0f, {1, 2, 1}},     // a wall corner: two walls
        {{9.8f, 0, 5}, {0, 1, 0}, 0.5f, 45.0f, {15, 1, 5}}, // across the corridor's mouth, from the corridor
        {{25, 0, 5}, {0.2f, 1, 0.1f}, 0.7f, 0.0f, {2, 1, 2}}, // room B's floor, walking from room A
        {{0.2f, 0.2f, 5}, {1, 1, 0}, 0.5f, 10.0f, {1, 1, 5}}, // floor and wall at 45 degrees
    };
    for (const auto& c : cases)
    {
        // Names the failing case by its position, since the checks inside the helper are shared by
        // all rows.
        SCOPED_TRACE(testing::Message() << c.position.x << " " << c.position.y << " " << c.position.z);
        ExpectMatchesBruteForce(Square(c.position, c.normal, c.halfSize, c.angle), LeafAt(c.leafPoint));
    }
}

TEST_F(DecalOnBsp, FragmentsRecordTheLeafTheyWereFoundInAndTheCountsStayWithinTheCapacities)
{
    // Reaches from x = 9.3 to 10.3 and so crosses x = 10, where room A's floor ends and the
    // corridor's begins. That gives two fragments in two leaves.
    const tDecalSquare square = Square({9.8f, 0, 5}, {0, 1, 0}, 0.5f, 0.0f);
    int count = 0;
    tDecalFragment fragments[DECAL_MAX_FRAGMENTS];
    tVXColor vertices[DECAL_VERTEX_POOL];
    ProjectDecalOnBsp(&tree, LeafAt({15, 1, 5}), 0, 1, square, count, fragments, DECAL_MAX_FRAGMENTS,
                      vertices, DECAL_VERTEX_POOL);
    ASSERT_EQ(2, count);
    EXPECT_NE(fragments[0].leaf, fragments[1].leaf);
    EXPECT_EQ(LeafAt({15, 1, 5}), fragments[0].leaf); // the start leaf comes first
    // The exact room the first fragment needs, used below as a vertex capacity that leaves nothing
    // for the second.
    const int firstSize = fragments[0].vertexCount;

    // One fragment of room: the second is left out.
    tVXColor guard[DECAL_VERTEX_POOL + 1];
    // A mark in the first slot behind the first fragment. It is set before the limited calls and
    // checked after two of them, so neither may write the second fragment's vertices there.
    guard[firstSize].u = 77.0f;
    ProjectDecalOnBsp(&tree, LeafAt({15, 1, 5}), 0, 1, square, count, fragments, 1, guard, DECAL_VERTEX_POOL);
    EXPECT_EQ(1, count);
    ProjectDecalOnBsp(&tree, LeafAt({15, 1, 5}), 0, 1, square, count, fragments, DECAL_MAX_FRAGMENTS, guard,
                      firstSize);
    EXPECT_EQ(1, count);
    EXPECT_EQ(77.0f, guard[firstSize].u); // nothing written past the vertex capacity
    // A fragment has at least three vertices, so with room for two even the first is dropped whole
    // rather than cut short.
    ProjectDecalOnBsp(&tree, LeafAt({15, 1, 5}), 0, 1, square, count, fragments, DECAL_MAX_FRAGMENTS, guard,
                      2);
    EXPECT_EQ(0, count); // no fragment fits two vertices
}

// The leaf and the square are valid, so each row spoils a single argument. Both ends of the index
// ranges are covered: -1 and the number of leaves or surfaces, one past the last.
TEST_F(DecalOnBsp, BadLeavesSurfacesShadersAndBuffersGiveNothing)
{
    const tDecalSquare square = Square({5, 0, 5}, {0, 1, 0}, 0.5f, 0.0f);
    tDecalFragment fragments[DECAL_MAX_FRAGMENTS];
    tVXColor vertices[DECAL_VERTEX_POOL];
    const int leaf = LeafAt({5, 1, 5});
    const struct
    {
        cBspTree* world;
        int leaf, surface, shader;
    } cases[] = {{nullptr, leaf, 0, 1},
                 {&tree, -1, 0, 1},
                 {&tree, tree.GetNumLeafs(), 0, 1},
                 {&tree, leaf, -1, 1},
                 {&tree, leaf, tree.GetNumSurfaces(), 1},
                 {&tree, leaf, 0, -1}};
    for (const auto& c : cases)
    {
        // Begins nonzero, so the call has to write the 0 itself even when it gives up early.
        int count = 5;
        ProjectDecalOnBsp(c.world, c.leaf, c.surface, c.shader, square, count, fragments, DECAL_MAX_FRAGMENTS,
                          vertices, DECAL_VERTEX_POOL);
        EXPECT_EQ(0, count);
    }
    int count = 5;
    ProjectDecalOnBsp(&tree, leaf, 0, 1, square, count, nullptr, DECAL_MAX_FRAGMENTS, vertices,
                      DECAL_VERTEX_POOL);
    EXPECT_EQ(0, count);
    // Negative capacities have to count as no room, although the buffers themselves are valid.
    ProjectDecalOnBsp(&tree, leaf, 0, 1, square, count, fragments, -3, vertices, -3);
    EXPECT_EQ(0, count);
}
} // namespace
