// Brush collision meshes: building brushes from triangles (welding, coplanar faces, refused
// input), segments and points against a brute-force reference, collision data for the solvers.
#include "mesh_coll_fixtures.h"

#include "quorblet/phys_level.h"
#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace test;

// One row of the creation test: created is the return value expected from Create, and
// planesPerBrush holds the expected plane count of each brush in brush order. It stays empty for
// refused shapes, whose brushes are not looked at.
struct tBrushCase
{
    const char* name;
    tCollShape shape;
    int created;
    std::vector<int> planesPerBrush;
};

// AddBox gives each triangle three vertices of its own, so this cube has 36 vertices for its 8
// corners. Its faces are connected only once Create welds equal positions.
tCollShape Cube(const tVect3& centre = nullVect, float half = 1)
{
    tCollShape shape;
    shape.AddBox(centre, {half, half, half});
    return shape;
}

// Takes the first shape by value, so the caller's shape stays as it was while b is appended to the
// copy.
tCollShape Join(tCollShape a, const tCollShape& b)
{
    // Must be read before the insert, while it still counts only a's vertices. For two cubes it is
    // 36, so b's first triangle {0, 1, 2} becomes {36, 37, 38}.
    const int offset = int(a.verts.size());
    a.verts.insert(a.verts.end(), b.verts.begin(), b.verts.end());
    for (auto t : b.tris)
        a.tris.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
    return a;
}

// The cube with its top face (+y) cut into four triangles around its centre.
tCollShape CubeWithSplitTop()
{
    tCollShape shape = Cube();
    // AddBox emits two triangles per face in the order -x, +x, -y, +y, -z, +z, so entries 6 and 7
    // are the +y face. Their vertices stay in the list with no triangle using them.
    shape.tris.erase(shape.tris.begin() + 6, shape.tris.begin() + 8);
    // This corner order makes the four triangles face +y: from (-1, 1, 1) the edges (2, 0, 0) and
    // (1, 0, -1) have the cross product (0, 2, 0). Reversed, the top would face into the cube.
    const tVect3 top[4] = {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}};
    for (int i = 0; i < 4; ++i)
        shape.AddTriangle(top[i], top[(i + 1) % 4], {0, 1, 0});
    return shape;
}

// A prism over the polygon (counter-clockwise in x, y) from z = -1 to z = 1.
tCollShape Prism(const std::vector<tVect2>& polygon)
{
    tCollShape shape;
    const size_t n = polygon.size();
    // Each cap is a fan from polygon[0] with n - 2 triangles, so the pentagon gets three per cap.
    for (size_t i = 1; i + 1 < n; ++i)
    {
        const tVect2 a = polygon[0], b = polygon[i], c = polygon[i + 1];
        shape.AddTriangle({a.x, a.y, 1}, {b.x, b.y, 1}, {c.x, c.y, 1});
        // The last two corners are swapped against the z = 1 cap so that this one faces -z.
        shape.AddTriangle({a.x, a.y, -1}, {c.x, c.y, -1}, {b.x, b.y, -1});
    }
    for (size_t i = 0; i < n; ++i)
    {
        // The modulo closes the outline with the edge from the last corner back to the first. Each
        // edge gives one flat side of two triangles, so the pentagon has 5 sides and 2 caps, the 7
        // planes its case expects.
        const tVect2 a = polygon[i], b = polygon[(i + 1) % n];
        shape.AddTriangle({a.x, a.y, -1}, {b.x, b.y, -1}, {b.x, b.y, 1});
        shape.AddTriangle({a.x, a.y, -1}, {b.x, b.y, 1}, {a.x, a.y, 1});
    }
    return shape;
}

tCollShape CubeWithoutFace()
{
    tCollShape shape = Cube();
    // Entries 2 and 3 are the +x face in AddBox's order. The five faces left do not bound the
    // shape towards +x.
    shape.tris.erase(shape.tris.begin() + 2, shape.tris.begin() + 4);
    return shape;
}

std::vector<tBrushCase> BrushCases()
{
    // The two welding cases differ only in the gap between the cubes' nearest corners: a centre at
    // x = 2.0005 puts a corner at 1.0005 against 1, and 2.002 puts it at 1.002. The first pair is
    // expected as one brush, the second as two, so the weld distance must lie between those gaps.
    return {
        {"cube of twelve triangles", Cube(), 1, {6}},
        {"two separate cubes", Join(Cube({-3, 0, 0}), Cube({3, 0, 0})), 1, {6, 6}},
        {"cubes sharing a corner within the weld distance", Join(Cube(), Cube({2.0005f, 2, 2})), 1, {6}},
        {"cubes whose nearest corners lie just beyond it", Join(Cube(), Cube({2.002f, 2, 2})), 1, {6, 6}},
        {"coplanar triangles make one plane", CubeWithSplitTop(), 1, {6}},
        {"a prism over a pentagon", Prism({{0, 0}, {4, 0}, {5, 2}, {2, 4}, {-1, 2}}), 1, {7}},
        {"a prism over a chevron is not convex", Prism({{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}), 0, {}},
        {"an open box is an infinite brush", CubeWithoutFace(), 0, {}},
        {"a single triangle has too few planes",
         []
         {
             tCollShape s;
             s.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
             return s;
         }(),
         0,
         {}},
    };
}

TEST(MeshCollBrush, CreateWeldsGroupsAndTestsEveryBrush)
{
    SkeletonPtr skeleton = CollSkeleton();
    for (const tBrushCase& c : BrushCases())
    {
        SCOPED_TRACE(c.name);
        cCollItems items;
        auto mesh = NewColl<cMeshCollBrush>();
        ASSERT_EQ(mesh->Create(items.AddMesh(c.shape, {"arm"}), *skeleton), c.created);
        if (!c.created) continue;
        // CollSkeleton adds root, arm and hand in that order, so "arm" has index 1.
        EXPECT_EQ(mesh->GetBoneIndex(), 1);
        // Stops the test on a mismatch, because the loop below indexes planesPerBrush by brush
        // number.
        ASSERT_EQ(mesh->GetBrushCount(), int(c.planesPerBrush.size()));
        for (int b = 0; b < mesh->GetBrushCount(); ++b)
            EXPECT_EQ(int(mesh->GetBrush(b).planes.size()), c.planesPerBrush[size_t(b)]);
    }
}

TEST(MeshCollBrush, CreateRefusesBadBonesIndicesAndVertices)
{
    SkeletonPtr skeleton = CollSkeleton();
    struct
    {
        const char* name;
        std::vector<std::string> bones;
        int damage; // 1: an index past the vertices, 2: a vertex that is not a number
    } cases[] = {
        {"two bones", {"root", "arm"}, 0},
        {"no bone", {}, 0},
        {"a bone the skeleton lacks", {"tail"}, 0},
        {"a vertex index past the vertices", {"root"}, 1},
        {"a vertex that is not a number", {"root"}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        tCollShape shape = Cube();
        // The cube has 36 vertices with valid indices 0 to 35, so 36 is the first one out of
        // range.
        if (c.damage == 1) shape.tris[3][1] = int(shape.verts.size());
        if (c.damage == 2) shape.verts[5].y = std::numeric_limits<float>::quiet_NaN();
        // Both mesh kinds get the same bad input through their common base, so a refusal rule
        // changed in one must hold in the other. Each kind gets a fresh item file, which must
        // outlive the Create call reading it.
        for (int kind = 0; kind < 2; ++kind)
        {
            cCollItems items;
            CollPtr<cMeshColl> mesh(kind ? static_cast<cMeshColl*>(cMeshCollBsp::CreateModel())
                                         : static_cast<cMeshColl*>(cMeshCollBrush::CreateModel()));
            EXPECT_EQ(mesh->Create(items.AddMesh(shape, c.bones), *skeleton), 0) << mesh->GetClassType();
        }
    }
}

// The reference: each brush's entry and exit along the segment from every plane at once.
struct tBrushReference
{
    int result = 0;
    tVect3 hit{0, 0, 0};
    tVect3 normal{0, 0, 0};
};

// Clips the segment against each brush's planes, whose normals point into the brush. The latest
// entry and the earliest exit bound the part inside, and the brush with the smallest entry
// fraction wins. The result is 1 for a hit, 0 for a miss and -1 for a start inside a brush.
tBrushReference BruteForceBrushes(const cMeshCollBrush& mesh, const tVect3& start, const tVect3& end)
{
    tBrushReference best;
    // Larger than any fraction of the segment, so the first brush hit is always taken.
    double bestT = 2;
    for (int b = 0; b < mesh.GetBrushCount(); ++b)
    {
        double enter = 0, leave = 1;
        const _tPlane* entry = nullptr;
        bool inside = true;
        for (const _tPlane& plane : mesh.GetBrush(b).planes)
        {
            // Signed distances of start and end, positive on the inner side. With o = -1 and t = 3
            // the segment enters at -1 / -4 = 0.25; with o = 3 and t = -1 it leaves at 3 / 4 =
            // 0.75.
            const double o = double(Dot(plane.normal, start)) - plane.d;
            const double t = double(Dot(plane.normal, end)) - plane.d;
            inside = inside && o > 0;
            // Both ends outside one plane means the segment cannot reach the brush. A leave of -1
            // is below any enter, so the test after the loop rejects it.
            if (o <= 0 && t <= 0) leave = -1;
            // The >= lets a start lying exactly on a plane, where the fraction is 0, still record
            // that plane as the entry. Otherwise entry would stay null and the hit would be lost.
            if (o <= 0 && t > 0 && o / (o - t) >= enter) enter = o / (o - t), entry = &plane;
            if (o > 0 && t <= 0) leave = std::min(leave, o / (o - t));
        }
        // Starting inside overrides hits already found on earlier brushes, so the loop returns at
        // once.
        if (inside) return {-1, start, nullVect};
        if (entry && enter <= leave && enter < bestT)
        {
            bestT = enter;
            // The normal is negated because the stored one points into the brush and the caller
            // expects the outward one.
            best = {1, start + (end - start) * float(enter), -entry->normal};
        }
    }
    return best;
}

TEST(MeshCollBrush, SegmentsAndPointsMatchBruteForce)
{
    SkeletonPtr skeleton = CollSkeleton();
    // The shape, the segments and the points all draw from this one generator, so an added or
    // reordered draw changes everything after it.
    std::mt19937 random(115);
    auto mesh = BuildCollMesh<cMeshCollBrush>(RandomBoxes(random, 16, 3), *skeleton);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->GetBrushCount(), 16);
    int hits = 0, inside = 0;
    for (int i = 0; i < 1000; ++i)
    {
        const tVect3 start = RandomPoint(random, 4), end = RandomPoint(random, 4);
        const tBrushReference expected = BruteForceBrushes(*mesh, start, end);
        tVect3 hit{0, 0, 0}, normal{0, 0, 0};
        const int result = mesh->RayHit(start, end, hit, normal);
        ASSERT_EQ(result, expected.result) << i;
        EXPECT_EQ(mesh->Point2Point(start, end), result);
        if (result == 1)
        {
            ++hits;
            EXPECT_TRUE(Near(hit, expected.hit, 2e-4f)) << i;
            EXPECT_TRUE(Near(normal, expected.normal, 1e-5f)) << i;
        }
        inside += result < 0;
        const tVect3 point = RandomPoint(random, 4);
        int reference = 0;
        for (int b = 0; b < mesh->GetBrushCount(); ++b)
        {
            bool in = true;
            // A point exactly on a plane counts as solid here, whereas the segment reference needs
            // a start strictly inside for -1.
            for (const _tPlane& plane : mesh->GetBrush(b).planes)
                in = in && Dot(plane.normal, point) - plane.d >= 0;
            reference |= in;
        }
        EXPECT_EQ(mesh->PointInSolid(point), reference) << i;
    }
    // Without these floors the test could pass on misses alone, where both sides agree trivially.
    EXPECT_GT(hits, 100);
    EXPECT_GT(inside, 5);
}

TEST(MeshCollBrush, NearerOfTwoBrushesWithTheOutwardNormal)
{
    SkeletonPtr skeleton = CollSkeleton();
    auto mesh = BuildCollMesh<cMeshCollBrush>(Join(Cube({4, 0, 0}), Cube({-4, 0, 0})), *skeleton);
    ASSERT_TRUE(mesh);
    tVect3 hit, normal;
    // The cubes span x = 3 to 5 and x = -5 to -3, so this segment crosses both and must report the
    // entry at x = 5, not the one at x = -3. The next segment starts between them and can reach
    // only the second cube.
    ASSERT_EQ(mesh->RayHit({10, 0.5f, 0}, {-10, 0.5f, 0}, hit, normal), 1);
    EXPECT_TRUE(Near(hit, {5, 0.5f, 0}, 1e-5f));
    EXPECT_TRUE(Near(normal, xAxis, 1e-6f));
    ASSERT_EQ(mesh->RayHit({0, 0.5f, 0}, {-10, 0.5f, 0}, hit, normal), 1);
    EXPECT_TRUE(Near(hit, {-3, 0.5f, 0}, 1e-5f));
    // A start inside a brush gives -1 and returns the start itself as the hit point.
    EXPECT_EQ(mesh->RayHit({4, 0, 0}, {10, 0, 0}, hit, normal), -1);
    EXPECT_TRUE(Near(hit, {4, 0, 0}));
    EXPECT_EQ(mesh->RayHit({0, 5, 0}, {0, -5, 0}, hit, normal), 0);
}

TEST(MeshCollBrush, InsideAnyBrushIsSolidAndNoBrushesIsNot)
{
    SkeletonPtr skeleton = CollSkeleton();
    auto mesh = BuildCollMesh<cMeshCollBrush>(Join(Cube({4, 0, 0}), Cube({-4, 0, 0})), *skeleton);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->PointInSolid({4, 0, 0}), 1);
    EXPECT_EQ(mesh->PointInSolid({-4, 0.5f, 0}), 1);
    EXPECT_EQ(mesh->PointInSolid({0, 0, 0}), 0);
    // A mesh on which Create was never called must answer 0, not count as solid for lack of a
    // plane that excludes the point.
    EXPECT_EQ(NewColl<cMeshCollBrush>()->PointInSolid({0, 0, 0}), 0);
}

TEST(MeshCollBrush, CollisionDataHoldsWorldPlanesFacingOutUpToTheLimit)
{
    SkeletonPtr skeleton = CollSkeleton();
    auto mesh =
        BuildCollMesh<cMeshCollBrush>(Join(Cube({4, 0, 0}), Cube({-4, 0, 0}, 0.5f)), *skeleton, "hand");
    ASSERT_TRUE(mesh);
    const m4x4 boneTM = skeleton->GetBone(2)->GetTM();
    cCollDatas data;
    mesh->GetCollDataInBound(nullptr, 0, tAABB{}, data, boneTM);
    ASSERT_EQ(data.Brushes().size(), 2u);
    // For each brush, a point inside it and one just past a face, in bone space: the first cube
    // ends at x = 5 and its outer probe is at 5.1; the second ends at z = 0.5 and its outer probe
    // is at 0.6.
    const tVect3 probes[2][2] = {{{4, 0.9f, 0.9f}, {5.1f, 0, 0}}, {{-4, 0.4f, -0.4f}, {-4, 0, 0.6f}}};
    for (int b = 0; b < 2; ++b)
    {
        const _tPlane* planes = data.BrushPlanes(data.Brushes()[size_t(b)]);
        ASSERT_NE(planes, nullptr);
        const tVect3 in = probes[b][0] * boneTM, out = probes[b][1] * boneTM;
        float worstIn = -1, worstOut = -1;
        for (int p = 0; p < data.Brushes()[size_t(b)].planeCount; ++p)
        {
            // The record's planes face outward, opposite to the mesh's own, so an inner point must
            // be negative against all of them and an outer point positive against at least one.
            // The largest distance decides both.
            worstIn = std::max(worstIn, Dot(planes[p].normal, in) - planes[p].d);
            worstOut = std::max(worstOut, Dot(planes[p].normal, out) - planes[p].d);
        }
        EXPECT_LT(worstIn, 0) << b;
        EXPECT_GT(worstOut, 0) << b;
    }

    // A record already holding MAX_BRUSHES must keep its count and report being cut short when the
    // mesh offers two more.
    cCollDatas full;
    const _tPlane plane{{1, 0, 0}, 0, 0, 0};
    for (int b = 0; b < cCollDatas::MAX_BRUSHES; ++b)
        ASSERT_EQ(full.AddBrush(&plane, 1), 1);
    mesh->GetCollDataInBound(nullptr, 0, tAABB{}, full, boneTM);
    EXPECT_EQ(int(full.Brushes().size()), cCollDatas::MAX_BRUSHES);
    EXPECT_TRUE(full.IsCutShort());
}

TEST(MeshCollBrush, ExactBoundIsTheBoxOfTheFaces)
{
    SkeletonPtr skeleton = CollSkeleton();
    auto mesh = BuildCollMesh<cMeshCollBrush>(Join(Cube({4, 0, 0}), Cube({-4, 1, 0}, 0.5f)), *skeleton);
    ASSERT_TRUE(mesh);
    m4x4 move = i4x4;
    // Row 3 of the matrix is the translation, so this lifts the mesh by 10. The boxes together
    // span y from -1 to 1.5, which becomes 9 to 11.5.
    move.m[3][1] = 10;
    tAABB bound;
    mesh->GetExactBound(move, bound);
    EXPECT_TRUE(Near(bound.min, {-4.5f, 9, -1}, 1e-4f));
    EXPECT_TRUE(Near(bound.max, {5, 11.5f, 1}, 1e-4f));
}
} // namespace
