// Collision data and decal polygons inside a box, against a brute-force clip of every surface.
#include "world_level.h"

#include "quorblet/bsp_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace
{
using PHYSICS::PHYS_LEVEL_QUERY_FLAGS;
using tTriangle = std::array<float, 9>;

// Invisible brushes in room A: content 0 (always gathered), 2 (never), 64 (broken: only when the
// flags permit it).
const std::string kCollisionLevel = std::string(test::kTwoRoomsAndCorner) + R"(
invisible 1 0 1 2 1 2 0
invisible 1 0 3 2 1 4 2
invisible 1 0 5 2 1 6 64
)";

// The polygon clipped to the box, slab by slab.
std::vector<tVect3> ClipToBox(std::vector<tVect3> polygon, const tAABB& box)
{
    // Cuts the polygon by the six box planes in turn, each pass working on what the last one kept.
    // Once nothing is left, the remaining passes have nothing to loop over.
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
        {
            // Signed distance outside the current box plane: positive is outside, zero or less is
            // kept. With a box maximum of 3, a point at 4 gives 1.
            const auto inside = [&](const tVect3& p)
            { return side ? p[axis] - box.max[axis] : box.min[axis] - p[axis]; };
            std::vector<tVect3> kept;
            for (size_t i = 0; i < polygon.size(); ++i)
            {
                const tVect3& a = polygon[i];
                const tVect3& b = polygon[(i + 1) % polygon.size()];
                const float da = inside(a), db = inside(b);
                if (da <= 0.0f) kept.push_back(a);
                // Adds the crossing point only when the two ends lie strictly on opposite sides.
                // An end exactly on the plane was already kept as a vertex and would otherwise
                // appear twice. With da = -1 and db = 3 the point lies a quarter of the way along.
                if ((da < 0.0f) != (db < 0.0f) && da != 0.0f && db != 0.0f)
                    kept.push_back(a + (b - a) * (da / (da - db)));
            }
            polygon = kept;
        }
    return polygon;
}

// Holds one loaded level, one reused collection and the slow reference answers. The collection is
// shared between queries within a test, so each query must drop what the last one left.
class BspCollData : public ::testing::Test
{
protected:
    // A test may call this again with another description; the file is overwritten and the tree
    // loaded anew, replacing the level from SetUp.
    void Load(const std::string& text)
    {
        map = dir.File("level.bsp");
        ASSERT_EQ(1, mapbuilder::WriteLevel(test::Describe(text), map.c_str()));
        ASSERT_EQ(1, tree.Load(map.c_str(), LOAD_GEOMETRY | LOAD_VIS));
    }
    void SetUp() override { Load(kCollisionLevel); }

    std::vector<tVect3> SurfPolygon(int s) const
    {
        const tBspLevel& level = tree.Level();
        std::vector<tVect3> points;
        for (int i = 0; i < level.surfs[s].numVerts; ++i)
            points.push_back(level.surfVerts[level.surfVertStarts[s] + i].pos);
        return points;
    }
    // The surfaces a box reaches into: a clip of each polygon leaves some of it.
    std::vector<int> BruteSurfs(const tAABB& box) const
    {
        // A box that only touches a surface at a point or along an edge leaves one or two points,
        // which does not count as reaching into it.
        std::vector<int> found;
        for (int s = 0; s < static_cast<int>(tree.Level().surfs.size()); ++s)
            if (ClipToBox(SurfPolygon(s), box).size() >= 3) found.push_back(s);
        return found;
    }
    std::vector<tTriangle> SurfTriangles(int s) const
    {
        const tBspLevel& level = tree.Level();
        std::vector<tTriangle> triangles;
        // The indices count from the surface's own first vertex, so the vertex start has to be
        // added to each one below.
        const uint16_t* indices = level.surfIndices.data() + level.surfIndexStarts[s];
        for (int i = 0; i + 2 < level.surfs[s].numIndices; i += 3)
        {
            tTriangle t;
            for (int k = 0; k < 3; ++k)
                for (int a = 0; a < 3; ++a)
                    t[3 * k + a] = level.surfVerts[level.surfVertStarts[s] + indices[i + k]].pos[a];
            triangles.push_back(t);
        }
        return triangles;
    }
    // Returns the gathered triangles sorted, so comparisons ignore the order of gathering but
    // still notice a triangle that appears twice.
    static std::vector<tTriangle> Gathered(const cCollDatas& datas)
    {
        std::vector<tTriangle> triangles;
        for (const PHYSICS::tCollPolygon& polygon : datas.Polygons())
        {
            EXPECT_EQ(3, polygon.vertexCount);
            tTriangle t;
            for (int k = 0; k < 3; ++k)
                std::copy_n(datas.PolygonVertex(polygon, k), 3, t.begin() + 3 * k);
            triangles.push_back(t);
        }
        std::sort(triangles.begin(), triangles.end());
        return triangles;
    }
    // The invisible brushes gathered, told apart by their far z plane (the fifth).
    std::vector<int> GatheredInvBrushes(const cCollDatas& datas) const
    {
        // The identification relies on the brushes having different far z values. In this level
        // they end at z = 2, 4 and 6, and planes[4] is the side facing +z.
        std::vector<int> found;
        for (const PHYSICS::tCollBrush& brush : datas.Brushes())
        {
            const _tPlane* planes = datas.BrushPlanes(brush);
            EXPECT_EQ(6, brush.planeCount);
            for (int b = 0; b < static_cast<int>(tree.Level().invBrushes.size()); ++b)
                if (tree.Level().invBrushes[b].bound.max.z == planes[4].d) found.push_back(b);
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    // The centre lies within the level's bounds while the box itself may reach past them, so
    // partly outside boxes are covered too.
    tAABB RandomBox()
    {
        const tAABB& bound = tree.GetBound();
        tVect3 c;
        for (int a = 0; a < 3; ++a)
            c[a] = std::uniform_real_distribution<float>(bound.min[a], bound.max[a])(random);
        return tAABB(c, std::uniform_real_distribution<float>(0.1f, 3.0f)(random));
    }

    test::TempDir dir;
    std::string map;
    cBspTree tree;
    cCollDatas datas;
    std::mt19937 random{148};
};

TEST_F(BspCollData, TrianglesAreThoseOfTheSurfacesABruteForceClipFinds)
{
    int nonEmpty = 0;
    for (int i = 0; i < 400; ++i)
    {
        const tAABB box = RandomBox();
        // A result of 1 says that everything fitted. A collection cut short could not be compared
        // with the full reference list.
        ASSERT_EQ(1, tree.CollDataInBound(box, datas, PHYS_LEVEL_QUERY_FLAGS)) << i;
        std::vector<tTriangle> expected;
        for (int s : BruteSurfs(box))
            for (const tTriangle& t : SurfTriangles(s))
                expected.push_back(t);
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(expected, Gathered(datas)) << i;
        nonEmpty += !expected.empty();
        // Normals face the open side: a step along one from the triangle's centre stays out of solid.
        for (const PHYSICS::tCollPolygon& polygon : datas.Polygons())
        {
            tVect3 centre = nullVect;
            for (int k = 0; k < 3; ++k)
            {
                const float* v = datas.PolygonVertex(polygon, k);
                centre = centre + tVect3{v[0], v[1], v[2]} * (1.0f / 3.0f);
            }
            EXPECT_NEAR(1.0f, VectLen(polygon.normal), 1e-6f);
            // If the normal pointed into the wall, a step of 0.05 along it would land in solid.
            EXPECT_EQ(0, tree.PointInSolid(centre + polygon.normal * 0.05f, 0)) << i;
        }
    }
    // Guards against a run in which nearly all boxes are empty and the comparisons prove nothing.
    EXPECT_GT(nonEmpty, 100);
}

TEST_F(BspCollData, InvisibleBrushesFollowTheFlagsThatRaysFollow)
{
    // Large enough to reach all three invisible brushes, so the flags alone decide which are
    // gathered.
    const tAABB room(tVect3{0.5f, -0.5f, 0.5f}, tVect3{2.5f, 1.5f, 6.5f});
    struct tCase
    {
        uint32_t flags;
        std::vector<int> brushes;
    };
    // Brush 0 needs only RAY_PHYS_SHAPES, brush 2 also needs 0x40 in the flags, and brush 1 is
    // left out even when its own bit is set.
    const tCase cases[] = {
        {PHYS_LEVEL_QUERY_FLAGS, {0}},
        {PHYS_LEVEL_QUERY_FLAGS | 0x40, {0, 2}},
        {PHYS_LEVEL_QUERY_FLAGS | 0x2, {0}}, // bit 0x2 is never a permission here
        {PHYS_LEVEL_QUERY_FLAGS & ~RAY_PHYS_SHAPES, {}},
    };
    for (const tCase& c : cases)
    {
        tree.CollDataInBound(room, datas, c.flags);
        EXPECT_EQ(c.brushes, GatheredInvBrushes(datas)) << std::hex << c.flags;
    }
    // Planes face out of the brush: its centre is behind all of them, a point beside it is not.
    tree.CollDataInBound(room, datas, PHYS_LEVEL_QUERY_FLAGS);
    ASSERT_EQ(1u, datas.Brushes().size());
    const _tPlane* planes = datas.BrushPlanes(datas.Brushes()[0]);
    for (int p = 0; p < 6; ++p)
        EXPECT_LT(Dot(planes[p].normal, tVect3{1.5f, 0.5f, 1.5f}) - planes[p].d, 0.0f);
    // Brush 0 ends at z = 2 and this point is at z = 2.5, so it stands 0.5 in front of the +z
    // plane.
    EXPECT_GT(Dot(planes[4].normal, tVect3{1.5f, 0.5f, 2.5f}) - planes[4].d, 0.0f);
}

TEST_F(BspCollData, BrushSideSurfacesOnceAndNotFromBrokenBrushes)
{
    // A wall surface of a leaf moved onto a brush that two leaves list; the leaf pass skips 0x20
    // surfaces.
    tBspLevel& level = tree.EditLevel();
    // Finds the first leaf that has surfaces and a brush listed there, then a second leaf that
    // lists the same brush, so a query over both leaves meets the brush twice.
    int brush = -1, first = -1, second = -1;
    for (int l = 0; l < tree.GetNumLeafs() && second < 0; ++l)
        for (int g = level.leafs[l].firstBrushGroup;
             g < level.leafs[l].firstBrushGroup + level.leafs[l].numBrushGroups; ++g)
        {
            const int b = level.brushGroups[g].firstBrush;
            if (first < 0 && level.leafs[l].numSurfs)
                brush = b, first = l;
            else if (b == brush && l != first && second < 0)
                second = l;
        }
    ASSERT_GE(second, 0);
    const int surface = level.leafs[first].firstSurf;
    // With this flag the leaf pass leaves the surface out, so its triangles can only arrive
    // through the brush side set on the next line.
    level.surfs[surface].flags |= 0x20;
    level.brushSides[level.brushes[brush].firstSide].surf = surface;
    // The box covers both leaves, with a little to spare, so that the brush is reached by way of
    // each.
    tAABB box = level.leafs[first].bound;
    box.Add(level.leafs[second].bound.min);
    box.Add(level.leafs[second].bound.max);
    box.Inflate(0.25f);

    const auto count = [&](uint32_t flags)
    {
        tree.CollDataInBound(box, datas, flags);
        const std::vector<tTriangle> all = Gathered(datas);
        const std::vector<tTriangle> mine = SurfTriangles(surface);
        return std::count_if(all.begin(), all.end(),
                             [&](const tTriangle& t)
                             { return std::find(mine.begin(), mine.end(), t) != mine.end(); });
    };
    // Two triangles are one quad gathered once; gathering it for each leaf would give four.
    EXPECT_EQ(2, count(PHYS_LEVEL_QUERY_FLAGS));
    // Without RAY_BRUSHES the brush sides are not visited, and the leaf pass already skips the
    // surface.
    EXPECT_EQ(0, count(PHYS_LEVEL_QUERY_FLAGS & ~RAY_BRUSHES));
    // Marks the brush itself as broken. Its surface then disappears unless the query's flags carry
    // the same bit.
    level.brushes[brush].flags |= 0x40;
    EXPECT_EQ(0, count(PHYS_LEVEL_QUERY_FLAGS));
    EXPECT_EQ(2, count(PHYS_LEVEL_QUERY_FLAGS | 0x40));
}

TEST_F(BspCollData, EmptyWhereThereIsNothing)
{
    const tAABB outside(tVect3{500.0f, 500.0f, 500.0f}, 2.0f);
    // A leftover triangle is planted first, so the empty list below proves that the query clears
    // the collection even when it finds nothing.
    datas.AddTriangle(nullVect, nullVect, nullVect, nullVect);
    EXPECT_EQ(1, tree.CollDataInBound(outside, datas, PHYS_LEVEL_QUERY_FLAGS));
    EXPECT_TRUE(datas.Polygons().empty());
    tProjSurf list[4];
    // Starting from -1 shows that the count is written and not merely left at zero.
    int count = -1;
    EXPECT_EQ(1, tree.ProjSurfsInBound(outside, list, count, 4, 0));
    EXPECT_EQ(0, count);
    cBspTree empty;
    // A tree without a loaded level answers like an empty place: success with nothing gathered.
    EXPECT_EQ(1, empty.CollDataInBound(outside, datas, PHYS_LEVEL_QUERY_FLAGS));
}

TEST_F(BspCollData, DecalPolygonsAreTheSurfacesABruteForceClipFinds)
{
    for (int i = 0; i < 300; ++i)
    {
        const tAABB box = RandomBox();
        tProjSurf list[64];
        int count = 0;
        ASSERT_EQ(1, tree.ProjSurfsInBound(box, list, count, 64, 0)) << i;
        std::vector<int> found;
        for (int k = 0; k < count; ++k)
        {
            found.push_back(list[k].surface);
            const std::vector<tVect3> points = SurfPolygon(list[k].surface);
            ASSERT_EQ(static_cast<int>(points.size()), list[k].vertexCount);
            // The vertices are compared with zero tolerance because the decal list is expected to
            // hold the whole surface polygon, not the part clipped to the box.
            for (int v = 0; v < list[k].vertexCount; ++v)
                EXPECT_EQ(0.0f, VectLen(points[v] - list[k].vertices[v]));
            EXPECT_EQ(0.0f, VectLen(tree.GetSurfPlane(list[k].surface).normal - list[k].normal));
        }
        std::sort(found.begin(), found.end());
        // The reference list holds each surface once in rising order, so equality also rules out
        // duplicates.
        ASSERT_EQ(BruteSurfs(box), found) << i;
    }
}

TEST_F(BspCollData, DecalPolygonsStopAtTheCapacityAndSayIt)
{
    const tAABB box = tree.GetBound();
    tProjSurf all[256];
    int total = 0;
    ASSERT_EQ(1, tree.ProjSurfsInBound(box, all, total, 256, 0));
    ASSERT_GT(total, 3);
    // Capacity 3 still leaves list[3] as a marker behind the usable entries, which is why the
    // array has four.
    for (int capacity : {0, 1, 3})
    {
        tProjSurf list[4];
        // The marker just past the capacity must survive, which shows that nothing was written
        // beyond it.
        list[capacity].surface = -7;
        int count = -1;
        EXPECT_EQ(0, tree.ProjSurfsInBound(box, list, count, capacity, 0));
        EXPECT_EQ(capacity, count);
        EXPECT_EQ(-7, list[capacity].surface);
    }
    int count = -1;
    // An exact fit counts as complete: only a surface that finds no room makes the result 0.
    EXPECT_EQ(1, tree.ProjSurfsInBound(box, all, count, total, 0));
    EXPECT_EQ(total, count);
}

// Seventy cells in a row: more wall triangles than the collection holds, more decal vertices
// than the store holds.
TEST_F(BspCollData, FullCollectionsSayTheyWereCutShort)
{
    // Replaces the level from SetUp with the long row.
    Load(test::CellRow(70));
    const tAABB box = tree.GetBound();
    EXPECT_EQ(0, tree.CollDataInBound(box, datas, PHYS_LEVEL_QUERY_FLAGS));
    EXPECT_TRUE(datas.IsCutShort());
    EXPECT_EQ(170u, datas.Polygons().size()); // 510 vertices; a 171st would pass 512

    // A small query into the same collection must clear the cut-short state left by the one
    // before.
    const tAABB firstCells(tVect3{0.1f, 0.1f, 0.1f}, tVect3{5.5f, 0.9f, 0.9f});
    EXPECT_EQ(1, tree.CollDataInBound(firstCells, datas, PHYS_LEVEL_QUERY_FLAGS));
    EXPECT_FALSE(datas.IsCutShort());

    // The list has far more room than the 256 surfaces that fit, so the vertex store is the limit
    // reached here and not the caller's capacity.
    std::vector<tProjSurf> list(1000);
    int count = 0;
    EXPECT_EQ(0, tree.ProjSurfsInBound(box, list.data(), count, 1000, 0));
    EXPECT_EQ(256, count); // four-vertex quads filling the 1024-vertex store
}
} // namespace
