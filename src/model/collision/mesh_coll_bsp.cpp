// cMeshCollBsp: building the tree (quantised vertices, leaves split at the middle of their
// triangles' centroids until they hold at most 16 triangles) and the grid and box arithmetic.
#include "quorblet/mesh_coll_bsp.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/data_item.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

// Builds a binary tree over a mesh's triangles and stores the vertices as 16-bit grid coordinates.
// Create reads the geometry, fixes the bound and the grid step, quantises the vertices, puts the
// triangles into one leaf under node 0 and lets Split divide it. Split takes positions from
// GetVertex, so the boxes fit the rounded vertices and not the source ones. A child's box is kept
// as six bytes relative to its parent's decoded box, so it can be recovered only by walking down
// from m_bound with ChildBox.
QB_REGISTER_MODEL_CLASS(cMeshCollBsp, "MeshCollBsp", &MODEL_REPLICATOR(cMeshColl), 32, 8);

namespace
{
// Very nearly 1/65535: the grid step per unit of bound extent.
constexpr float kBspGridStep = 1.5259022e-05f;
constexpr float kBspByteStep = 0.003921569f;
// Boxes of triangles are grown by this on every side.
constexpr float kBspBoxMargin = 0.001f;
// Centroid boxes thinner than this on two axes are not split.
constexpr float kBspThinCentroids = 0.0001f;

// value truncated into [0, top]; NaN gives 0.
int TruncateInto(float value, int top)
{
    // Written as a negation because NaN fails the comparison; a test for value <= 0 would let NaN
    // through to the cast.
    if (!(value > 0)) return 0;
    // The limit is tested before the cast, since converting a float beyond int's range is
    // undefined.
    return value >= float(top) ? top : int(value);
}

uint16_t QuantiseCoordinate(float value, float min, float step)
{
    // The added half rounds to the nearest grid line: with min -1 and step 0.5, the value 0.3
    // gives 2.6 + 0.5, is stored as 3 and decodes to 0.5.
    return uint16_t(TruncateInto((value - min) / step + 0.5f, 65535));
}

// One axis of a box against its parent's axis, widened so that the bytes contain the box.
void QuantiseBoxAxis(float min, float max, float parentMin, float parentMax, uint8_t& lo, uint8_t& hi)
{
    const float f = 1 / (parentMax - parentMin);
    // With a parent from 0 to 255, a box from 50.2 to 80.2 first gives 49 and 80; 80 decodes to
    // less than 80.2, so the check below raises it to 81.
    int low = TruncateInto((min - parentMin) * f * 255 - 0.5f, 255);
    int high = TruncateInto((max - parentMin) * f * 255 + 0.5f, 255);
    const float extent = parentMax - parentMin;
    // Both checks decode with ChildBox's own formula, so what is tested is the box the queries
    // will see.
    if (low > 0 && parentMin + extent * float(low) * kBspByteStep > min) --low;
    if (high < 255 && parentMin + extent * float(high) * kBspByteStep < max) ++high;
    lo = uint8_t(low);
    hi = uint8_t(high);
}

void QuantiseBox(const tAABB& box, const tAABB& parent, tCollBspNode& node)
{
    // Bytes 0 to 2 hold the minima and 3 to 5 the maxima, the layout ChildBox reads.
    for (int axis = 0; axis < 3; ++axis)
        QuantiseBoxAxis(box.min[axis], box.max[axis], parent.min[axis], parent.max[axis], node.box[axis],
                        node.box[axis + 3]);
}

int LargestAxis(const tVect3& extent)
{
    // Strict comparisons give a tie to the lower axis.
    int axis = extent.y > extent.x ? 1 : 0;
    if (extent.z > extent[axis]) axis = 2;
    return axis;
}

// A node still to be looked at. Its decoded box travels along because the node's bytes mean
// nothing without the parent's box.
struct tBspSplitWork
{
    int node;
    tAABB box;
};
} // namespace

tVect3 cMeshCollBsp::GetVertex(int index) const
{
    // The index is not checked here; the record's reader refuses indices at or above the vertex
    // count.
    const uint16_t* grid = &m_verts[size_t(index) * 3];
    return {m_bound.min.x + float(grid[0]) * m_scale.x, m_bound.min.y + float(grid[1]) * m_scale.y,
            m_bound.min.z + float(grid[2]) * m_scale.z};
}

tAABB cMeshCollBsp::ChildBox(const tCollBspNode& child, const tAABB& parent)
{
    tAABB box;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float extent = parent.max[axis] - parent.min[axis];
        // The bytes are 255ths of the parent's extent: a parent from 0 to 10 with bytes 51 and 204
        // gives about 2 to 8.
        box.min[axis] = parent.min[axis] + extent * float(child.box[axis]) * kBspByteStep;
        box.max[axis] = parent.min[axis] + extent * float(child.box[axis + 3]) * kBspByteStep;
    }
    return box;
}

int cMeshCollBsp::Create(const cDataItemNode& node, const cBoneSkeleton& skeleton)
{
    // Cleared first, so a failed build leaves no nodes and the queries find an empty tree.
    m_verts.clear();
    m_nodes.clear();
    m_leaves.clear();
    m_nBoneIndex = FindItemBone(node, skeleton,
                                "(cMeshCollBsp::Create): Collision mesh is linked to more than one bone, no "
                                "collision mesh generated!\n",
                                "(cMeshCollBsp::Create): Bone(%s) not found in skeleton!\n");
    std::vector<tVect3> positions;
    std::vector<uint16_t> indices;
    if (m_nBoneIndex < 0 || !ReadItemGeometry(node, MAX_VERTICES, MAX_TRIANGLES, positions, indices))
        return 0;

    m_bound.Init();
    for (const tVect3& p : positions)
        m_bound.Add(p);
    // The margin also gives a flat mesh some thickness, which matters because the quantising
    // divides by the extent.
    m_bound.Inflate(kBspBoxMargin);
    m_scale = (m_bound.max - m_bound.min) * kBspGridStep;

    float worstError = 0;
    m_verts.resize(positions.size() * 3);
    for (size_t v = 0; v < positions.size(); ++v)
    {
        for (int axis = 0; axis < 3; ++axis)
            m_verts[v * 3 + size_t(axis)] =
                QuantiseCoordinate(positions[v][axis], m_bound.min[axis], m_scale[axis]);
        worstError = std::max(worstError, VectLenSquared(GetVertex(int(v)) - positions[v]));
    }
    // The error is a squared distance, so the limit corresponds to about 0.032 units.
    if (worstError > 0.001f)
        cDebugSystem::SendToLog(
            0, "Mesh bound is to large, some vertices have been altered due to collision space "
               "discretization.\n");

    // A split leaves neither side empty, so n triangles give at most n leaves and 2n - 1 nodes.
    m_nodes.reserve(indices.size() / 3 * 2);
    // LEAF in childA marks a leaf, and childB is then an index into m_leaves instead of m_nodes.
    m_nodes.push_back({{}, tCollBspNode::LEAF, 0});
    QuantiseBox(m_bound, m_bound, m_nodes[0]);
    m_leaves.push_back({std::move(indices)});
    Split(0, m_bound);

    LogSummary();
    return 1;
}

// Needs at least one leaf, because the average divides by the leaf count; Create has added one by
// then.
void cMeshCollBsp::LogSummary() const
{
    size_t bytes = sizeof(*this) + m_verts.size() * 2 + m_nodes.size() * sizeof(tCollBspNode);
    size_t fewest = SIZE_MAX, most = 0, triangles = 0;
    for (const tCollBspLeaf& leaf : m_leaves)
    {
        bytes += sizeof(leaf) + leaf.indices.size() * 2;
        fewest = std::min(fewest, leaf.indices.size() / 3);
        most = std::max(most, leaf.indices.size() / 3);
        triangles += leaf.indices.size() / 3;
    }
    cDebugSystem::SendToLog(
        MESHMAN_CHANNEL,
        "MeshBspInfo: \n\t%d bytes used\n\t%d\tnodes\n\t%d\tleafs\n\t%d\tavg. leaf tris\n\t%d\tmin "
        "leaf tris\n\t%d\tmax leaf tris\n",
        int(bytes), int(m_nodes.size()), int(m_leaves.size()), int(triangles / m_leaves.size()), int(fewest),
        int(most));
}

// Works from an explicit stack instead of recursion. A divided node keeps its number and turns
// from leaf into parent.
void cMeshCollBsp::Split(int root, const tAABB& rootBox)
{
    std::vector<tBspSplitWork> work{{root, rootBox}};
    while (!work.empty())
    {
        const tBspSplitWork item = work.back();
        work.pop_back();
        const int leafIndex = m_nodes[size_t(item.node)].childB;
        // This reference dies when m_leaves changes below, so the triangles are sorted into sides
        // before that.
        const std::vector<uint16_t>& indices = m_leaves[size_t(leafIndex)].indices;
        if (indices.size() <= size_t(LEAF_INDICES)) continue;

        tAABB centroids;
        centroids.Init();
        std::vector<tVect3> centres(indices.size() / 3);
        for (size_t t = 0; t < centres.size(); ++t)
        {
            centres[t] =
                (GetVertex(indices[t * 3]) + GetVertex(indices[t * 3 + 1]) + GetVertex(indices[t * 3 + 2])) *
                (1.0f / 3.0f);
            centroids.Add(centres[t]);
        }
        const tVect3 extent = centroids.max - centroids.min;
        // A leaf given up here, or at the empty-side test below, can stay larger than
        // LEAF_INDICES.
        if ((extent.x < kBspThinCentroids) + (extent.y < kBspThinCentroids) +
                (extent.z < kBspThinCentroids) >=
            2)
            continue;
        const int axis = LargestAxis(extent);
        // The middle of the range, not the average: centroids at 0, 1 and 10 are split at 5, two
        // against one.
        const float middle = (centroids.min[axis] + centroids.max[axis]) * 0.5f;

        tCollBspLeaf sides[2];
        tAABB boxes[2];
        boxes[0].Init();
        boxes[1].Init();
        for (size_t t = 0; t < centres.size(); ++t)
        {
            const int side = centres[t][axis] < middle ? 0 : 1;
            for (size_t c = 0; c < 3; ++c)
            {
                sides[side].indices.push_back(indices[t * 3 + c]);
                // Boxes take in whole triangles, so sibling boxes can overlap where a triangle
                // crosses the middle.
                boxes[side].Add(GetVertex(indices[t * 3 + c]));
            }
        }
        // Rounding can put the middle on the lowest centroid; going on would then repeat the same
        // split without end.
        if (sides[0].indices.empty() || sides[1].indices.empty()) continue;

        const uint16_t first = uint16_t(m_nodes.size());
        const uint16_t newLeaf = uint16_t(m_leaves.size());
        for (int side = 0; side < 2; ++side)
        {
            boxes[side].Inflate(kBspBoxMargin);
            // Side 0 takes over the parent's leaf slot and side 1 gets the new one, so no slot is
            // left unused.
            tCollBspNode child{{}, tCollBspNode::LEAF, side ? newLeaf : uint16_t(leafIndex)};
            QuantiseBox(boxes[side], item.box, child);
            m_nodes.push_back(child);
        }
        m_leaves[size_t(leafIndex)] = std::move(sides[0]);
        m_leaves.push_back(std::move(sides[1]));
        m_nodes[size_t(item.node)].childA = first;
        m_nodes[size_t(item.node)].childB = uint16_t(first + 1);
        // Child A is split before child B, as the node numbers of a depth-first build.
        for (int side = 1; side >= 0; --side)
            work.push_back({first + side, ChildBox(m_nodes[size_t(first) + size_t(side)], item.box)});
    }
}
