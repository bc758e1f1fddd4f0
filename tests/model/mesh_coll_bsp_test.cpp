// Tree collision meshes: rays against a brute-force test of every triangle, stored boxes that hold
// their contents, leaf splitting, collision data up to the record's limits and the hit cache
// answering as the direct test.
#include "mesh_coll_fixtures.h"

#include "quorblet/data_stream.h"
#include "quorblet/phys_level.h"
#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace test;

// Calls check(node, box) for every node with its dequantised box, parents first.
void ForEachNodeBox(const cMeshCollBsp& mesh, const std::function<void(int, const tAABB&)>& check)
{
    // Node 0 is the root and takes the mesh's own bound. A child's box is decoded relative to its
    // parent's decoded box, so each stack entry carries the box its children will need.
    std::vector<std::pair<int, tAABB>> stack{{0, mesh.GetBound()}};
    while (!stack.empty())
    {
        // Copies the entry, since pop_back on the next line destroys the original.
        const auto [node, box] = stack.back();
        stack.pop_back();
        check(node, box);
        const tCollBspNode& n = mesh.GetNode(node);
        // In a leaf, childB is a leaf number and not a node, so it must not be followed.
        if (n.childA == tCollBspNode::LEAF) continue;
        for (const int child : {n.childA, n.childB})
            stack.push_back({child, cMeshCollBsp::ChildBox(mesh.GetNode(child), box)});
    }
}

// The leaves below the node.
void LeavesBelow(const cMeshCollBsp& mesh, int node, std::vector<int>& leaves)
{
    // Recurses down both children and appends leaf numbers, childA's side first. Results are added
    // to the vector, so the caller passes an empty one to get only this node's leaves.
    const tCollBspNode& n = mesh.GetNode(node);
    if (n.childA == tCollBspNode::LEAF) return leaves.push_back(n.childB);
    LeavesBelow(mesh, n.childA, leaves);
    LeavesBelow(mesh, n.childB, leaves);
}

// The box's faces as planes whose normals point into it.
void BoxFacePlanes(const tAABB& box, _tPlane (&planes)[6])
{
    // Faces 0 to 2 are the minimum sides and 3 to 5 the maximum sides. For x from 1 to 3, face 0
    // has normal +1 and d = 1, face 3 normal -1 and d = -3; the point x = 2 gives 2 - 1 = 1 and -2
    // + 3 = 1, positive for both.
    for (int face = 0; face < 6; ++face)
    {
        const int axis = face % 3;
        planes[face] = {};
        planes[face].normal[axis] = face < 3 ? 1.0f : -1.0f;
        planes[face].d = face < 3 ? box.min[axis] : -box.max[axis];
    }
}

// Borders count as inside and there is no tolerance, so a stored box that is short by the smallest
// rounding step fails the check.
bool Contains(const tAABB& box, const tVect3& p)
{
    for (int axis = 0; axis < 3; ++axis)
        if (p[axis] < box.min[axis] || p[axis] > box.max[axis]) return false;
    return true;
}

TEST(MeshCollBsp, RaysMatchBruteForceOverEveryTriangle)
{
    SkeletonPtr skeleton = CollSkeleton();
    std::mt19937 random(116);
    // The list is built left to right, so the soup draws from the generator before the boxes do.
    for (const tCollShape& shape : {RandomSoup(random, 700, 5), RandomBoxes(random, 40, 6)})
    {
        auto mesh = BuildCollMesh<cMeshCollBsp>(shape, *skeleton);
        ASSERT_TRUE(mesh);
        // Ensures the rays pass through a real tree and not a handful of leaves tested directly.
        EXPECT_GT(mesh->GetLeafCount(), 8);
        // The reference uses the triangles as the leaves hold them. The count check that follows
        // catches triangles dropped or stored twice, which the reference would otherwise share
        // with the tree.
        const auto triangles = TreeTriangles(*mesh);
        ASSERT_EQ(triangles.size(), shape.tris.size());
        int hits = 0;
        for (int i = 0; i < 800; ++i)
        {
            // The points range to 8 on each axis, beyond the shapes' spreads of 5 and 6, so
            // segments may start outside, end inside or miss the mesh entirely.
            const tVect3 start = RandomPoint(random, 8), end = RandomPoint(random, 8);
            tVect3 expected{0, 0, 0}, hit{0, 0, 0}, normal{0, 0, 0};
            const int reference = BruteForceTriangles(triangles, start, end, expected);
            const int result = mesh->RayHit(start, end, hit, normal);
            // Relies on RayHit returning 0 or 1 for this mesh kind, with no -1 for a start inside.
            hits += result;
            ASSERT_EQ(result, reference) << i;
            if (result)
            {
                EXPECT_TRUE(Near(hit, expected, 1e-3f)) << i;
            }
        }
        EXPECT_GT(hits, 100);
    }
}

TEST(MeshCollBsp, EveryStoredBoxHoldsItsTrianglesAndLeavesStaySmall)
{
    SkeletonPtr skeleton = CollSkeleton();
    std::mt19937 random(117);
    auto mesh = BuildCollMesh<cMeshCollBsp>(RandomSoup(random, 500, 20), *skeleton);
    ASSERT_TRUE(mesh);
    int nodes = 0;
    ForEachNodeBox(*mesh,
                   [&](int node, const tAABB& box)
                   {
                       ++nodes;
                       std::vector<int> leaves;
                       LeavesBelow(*mesh, node, leaves);
                       // Each node is checked against the vertices of all leaves beneath it, not
                       // just its direct children. Quantised boxes must therefore round outward at
                       // each level, or a vertex near a border would fall out further down.
                       for (const int leaf : leaves)
                           for (const uint16_t index : mesh->GetLeaf(leaf).indices)
                               ASSERT_TRUE(Contains(box, mesh->GetVertex(index)))
                                   << "node " << node << " leaf " << leaf;
                   });
    EXPECT_EQ(nodes, mesh->GetNodeCount());
    // A binary tree whose inner nodes have exactly two children has one inner node fewer than
    // leaves: 8 leaves make 15 nodes.
    EXPECT_EQ(mesh->GetNodeCount(), 2 * mesh->GetLeafCount() - 1);
    for (int l = 0; l < mesh->GetLeafCount(); ++l)
        EXPECT_LE(mesh->GetLeaf(l).indices.size(), size_t(cMeshCollBsp::LEAF_INDICES));
}

TEST(MeshCollBsp, LeavesSplitPastSixteenTrianglesUnlessTheCentroidsCoincide)
{
    SkeletonPtr skeleton = CollSkeleton();
    // Each triangle lies in a plane of constant x with its centroid at (x, y, 0), because the
    // offsets -1, +2, -1 in y and -1, -1, +2 in z cancel. The caller can thus place centroids
    // exactly.
    const auto row = [](int count, bool sameCentroidLine)
    {
        tCollShape shape;
        for (int t = 0; t < count; ++t)
        {
            // The spread layout fills a grid five wide, so triangle 16 has its centroid at (1, 3,
            // 0). The other layout varies x alone: its centroids are distinct, yet the forty
            // triangles are expected to stay in one leaf.
            const float x = sameCentroidLine ? float(t) : float(t % 5);
            const float y = sameCentroidLine ? 0 : float(t / 5);
            shape.AddTriangle({x, y - 1, -1}, {x, y + 2, -1}, {x, y - 1, 2});
        }
        return shape;
    };
    struct
    {
        const char* name;
        tCollShape shape;
        int leaves;
    } cases[] = {
        {"sixteen triangles", row(16, false), 1},
        {"seventeen spread triangles", row(17, false), 2},
        {"forty triangles whose centroids share y and z", row(40, true), 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto mesh = BuildCollMesh<cMeshCollBsp>(c.shape, *skeleton);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->GetLeafCount(), c.leaves);
    }
}

TEST(MeshCollBsp, FlatMeshBuildsWithABoundTwoThousandthsThick)
{
    SkeletonPtr skeleton = CollSkeleton();
    std::mt19937 random(118);
    tCollShape shape = RandomSoup(random, 60, 3);
    // Flattens the soup onto y = 1.5. The bound must still have a thickness of 0.002, although the
    // vertices themselves have none.
    for (tVect3& v : shape.verts)
        v.y = 1.5f;
    auto mesh = BuildCollMesh<cMeshCollBsp>(shape, *skeleton);
    ASSERT_TRUE(mesh);
    EXPECT_NEAR(mesh->GetBound().max.y - mesh->GetBound().min.y, 0.002f, 1e-6f);
    tVect3 hit, normal;
    // The weights 2/3, 1/6 and 1/6 are positive and add up to 1, so the point lies inside the
    // first triangle and away from its edges.
    const tVect3 on = shape.verts[0] * (2.0f / 3) + shape.verts[1] * (1.0f / 6) + shape.verts[2] * (1.0f / 6);
    // Hits count only on the front side, so the ray has to start on the side the triangle faces.
    // This cross product has the same direction as (b - a) x (c - a): upward starts the ray at y =
    // 5, otherwise at -5.
    const int front = Dot(Cross(shape.verts[0] - shape.verts[1], shape.verts[1] - shape.verts[2]), yAxis) > 0;
    const float from = front ? 5.0f : -5.0f;
    ASSERT_EQ(mesh->RayHit({on.x, from, on.z}, {on.x, -from, on.z}, hit, normal), 1);
    // Other flat triangles may overlap this one, but they share its height, so y is right
    // whichever is hit.
    EXPECT_NEAR(hit.y, 1.5f, 1e-3f);
}

TEST(MeshCollBsp, CollisionDataFillsUpToTheVertexLimitAndStops)
{
    SkeletonPtr skeleton = CollSkeleton();
    std::mt19937 random(119);
    auto mesh = BuildCollMesh<cMeshCollBsp>(RandomSoup(random, 300, 2), *skeleton);
    ASSERT_TRUE(mesh);
    const tAABB everywhere(nullVect, 100.0f);
    // The single plane admits anything with y above -1000, so only the record's capacity limits
    // what is added.
    const _tPlane none[1] = {{{0, 1, 0}, -1000, 0, 0}};
    m4x4 move = i4x4;
    move.m[3][2] = 7;
    // The three fills leave room for 170, 70 and 0 more triangles. The mesh has 300, so it must
    // stop early in each case, and in the last it may add none.
    for (const int prefilled : {0, 100, 170})
    {
        SCOPED_TRACE(prefilled);
        cCollDatas data;
        for (int t = 0; t < prefilled; ++t)
            ASSERT_EQ(data.AddTriangle(nullVect, xAxis, yAxis, zAxis), 1);
        mesh->GetCollDataInBound(none, 1, everywhere, data, move);
        // 170 triangles bring the vertices to 510; a 171st would pass 512.
        EXPECT_EQ(data.Polygons().size(), 170u);
        EXPECT_TRUE(data.IsCutShort());
    }

    cCollDatas data;
    mesh->GetCollDataInBound(none, 1, everywhere, data, move);
    const PHYSICS::tCollPolygon& first = data.Polygons()[0];
    EXPECT_EQ(first.vertexCount, 3);
    EXPECT_EQ(first.extraBytes, 0);
    EXPECT_NEAR(VectLen(first.normal), 1.0f, 1e-5f);
    const float* corner = data.PolygonVertex(first, 0);
    ASSERT_NE(corner, nullptr);
    bool found = false;
    // The order in which the tree hands out triangles is not assumed: the first polygon's first
    // corner only has to match the first corner of some tree triangle after the move by 7 along z.
    for (const auto& t : TreeTriangles(*mesh))
        found = found || Near(t[0] * move, {corner[0], corner[1], corner[2]}, 1e-5f);
    EXPECT_TRUE(found);
}

TEST(MeshCollBsp, CollisionDataTakesOnlyTrianglesInsideThePlanes)
{
    SkeletonPtr skeleton = CollSkeleton();
    std::mt19937 random(120);
    auto mesh = BuildCollMesh<cMeshCollBsp>(RandomSoup(random, 150, 6), *skeleton);
    ASSERT_TRUE(mesh);
    const tAABB box({1, 1, 1}, 1.5f);
    _tPlane planes[6];
    BoxFacePlanes(box, planes);
    cCollDatas data;
    mesh->GetCollDataInBound(planes, 6, box, data, i4x4);
    // With an empty record the loop below would check nothing and pass.
    ASSERT_GT(data.Polygons().size(), 0u);
    for (const PHYSICS::tCollPolygon& polygon : data.Polygons())
    {
        tAABB triangle;
        // Empties the box before the corners are added, so it ends up spanning just this triangle.
        triangle.Init();
        for (int c = 0; c < 3; ++c)
        {
            const float* p = data.PolygonVertex(polygon, c);
            triangle.Add({p[0], p[1], p[2]});
        }
        // Compares the triangle's own box with the query box, so a triangle that passes close to a
        // corner without entering the query box is accepted too.
        EXPECT_TRUE(triangle.Touch(box));
    }
}

TEST(MeshCollBsp, HitCacheAnswersAsTheDirectTest)
{
    SkeletonPtr skeleton = CollSkeleton();
    std::mt19937 random(121);
    auto mesh = BuildCollMesh<cMeshCollBsp>(RandomSoup(random, 600, 5), *skeleton);
    ASSERT_TRUE(mesh);
    cDataStream stream(1024, 1024);
    // Makes the first cache start after other data, so reading from the beginning of the stream
    // would not work.
    stream.Write(uint8_t(7)); // what other users wrote before
    for (int round = 0; round < 20; ++round)
    {
        const tAABB box(RandomPoint(random, 3), 1.0f + float(round % 3));
        _tPlane planes[6];
        BoxFacePlanes(box, planes);
        // Each round appends its cache to the same stream, so the position where this one begins
        // has to be noted before SetHitCache writes it.
        const int mark = stream.GetWritePos();
        ASSERT_EQ(mesh->SetHitCache(box, planes, 6, stream), 1);
        std::uniform_real_distribution<float> inside(0, 1);
        const auto pointIn = [&] {
            // Both ends are drawn from the box the cache was built for. A box is convex, so the
            // whole segment stays inside it and the cached triangles are enough to give the direct
            // answer.
            return box.min + tVect3{inside(random), inside(random), inside(random)} * (box.max - box.min);
        };
        for (int i = 0; i < 40; ++i)
        {
            const tVect3 start = pointIn(), end = pointIn();
            tVect3 directHit{0, 0, 0}, cachedHit{0, 0, 0}, directNormal, cachedNormal;
            const int direct = mesh->RayHit(start, end, directHit, directNormal);
            // HitCache reads from the stream's current read position, so it is set back to the
            // start of this round's cache before each query.
            stream.SetReadPos(mark);
            ASSERT_EQ(mesh->HitCache(start, end, cachedHit, cachedNormal, stream), direct)
                << round << " " << i;
            if (direct)
            {
                EXPECT_TRUE(Near(cachedHit, directHit, 1e-3f));
            }
        }
    }
    const int length = stream.GetWritePos();
    // The soup reaches at most 5.6 from the origin on an axis, so this box is far from it.
    // SetHitCache must then return 0 and leave the stream's length unchanged.
    const tAABB empty({40, 40, 40}, 1.0f);
    EXPECT_EQ(mesh->SetHitCache(empty, nullptr, 0, stream), 0);
    EXPECT_EQ(stream.GetWritePos(), length);
}
} // namespace
