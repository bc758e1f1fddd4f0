// cMeshCollBsp queries: segments through the tree nearest child first, collision data and the hit
// cache of the leaves inside a query, the exact bound and debug drawing.
#include "quorblet/mesh_coll_bsp.h"

#include "mesh_coll_clip.h"

#include "quorblet/bone_static.h"
#include "quorblet/data_stream.h"
#include "quorblet/model_geometry.h"
#include "quorblet/phys_level.h"
#include "quorblet/render.h"

// The part of the segment still open (its end shrinks to each hit) and the last hit's normal.
struct cMeshCollBsp::tSegment
{
    // Queries pass the segment by reference, so a hit in one leaf shortens the search in those
    // after it.
    tVect3 end;
    tVect3 normal;
};

// A node waiting for its visit, with the box decoded on the way down.
struct cMeshCollBsp::tWalkEntry
{
    int node;
    tAABB box;
};

namespace
{
// Room the triangle takes in the collision data: one record and three vertices.
constexpr int kBspDataMaxTriangles = PHYSICS::cCollDataSet::MAX_POLYGONS;
// Three floats make one vertex.
constexpr int kBspDataMaxVertices = PHYSICS::cCollDataSet::MAX_VERTEX_FLOATS / 3;
} // namespace

// Start and end are in the bone's space, and so are the results. On 0, hit and normal keep the
// caller's values.
int cMeshCollBsp::RayHit(const tVect3& start, const tVect3& end, tVect3& hit, tVect3& normal)
{
    if (m_nodes.empty()) return 0;
    tSegment segment{end, normal};
    if (!RayHitNode(0, m_bound, start, segment)) return 0;
    hit = segment.end;
    normal = segment.normal;
    return 1;
}

int cMeshCollBsp::RayHitLeaf(const tCollBspLeaf& leaf, const tVect3& start, tSegment& segment)
{
    // Each hit moves segment.end closer, so the last triangle to report a hit is the nearest. The
    // results are joined with |= so that a hit does not end the loop.
    int found = 0;
    for (size_t i = 0; i + 2 < leaf.indices.size(); i += 3)
        found |=
            RayHitTriangle(start, segment.end, GetVertex(leaf.indices[i]), GetVertex(leaf.indices[i + 1]),
                           GetVertex(leaf.indices[i + 2]), &segment.end, &segment.normal);
    return found;
}

// Searches one subtree for the nearest hit. Start is the point where the segment enters this
// node's box, not the query's own start, and box must be the node's decoded box, as the children's
// bytes are relative to it.
int cMeshCollBsp::RayHitNode(int index, const tAABB& box, const tVect3& start, tSegment& segment)
{
    const tCollBspNode& node = m_nodes[size_t(index)];
    if (node.childA == tCollBspNode::LEAF) return RayHitLeaf(m_leaves[node.childB], start, segment);
    const int children[2] = {node.childA, node.childB};
    const tAABB boxes[2] = {ChildBox(m_nodes[node.childA], box), ChildBox(m_nodes[node.childB], box)};
    tVect3 entries[2];
    // Clipped against the current end, so a child lying wholly beyond an earlier hit is not
    // entered.
    const int entered[2] = {ClipSegmentAABB(start, segment.end, &boxes[0], &entries[0]),
                            ClipSegmentAABB(start, segment.end, &boxes[1], &entries[1])};
    if (!entered[0] && !entered[1]) return 0;
    if (!entered[0] || !entered[1])
    {
        const int only = entered[0] ? 0 : 1;
        // The entry point lies on the same line, so moving the start there shortens the work
        // without moving the hit.
        return RayHitNode(children[only], boxes[only], entries[only], segment);
    }
    // Nearer entry first; on a tie child B.
    const int first = VectLenSquared(entries[0] - start) < VectLenSquared(entries[1] - start) ? 0 : 1;
    const int second = 1 - first;
    // A miss leaves segment.end as it was, so the second child's entry point is still right.
    if (!RayHitNode(children[first], boxes[first], entries[first], segment))
        return RayHitNode(children[second], boxes[second], entries[second], segment);
    // Sibling boxes may overlap, so a hit in the first child does not rule out a nearer one in the
    // second. With boxes covering 0 to 6 and 4 to 10 along the segment, a hit at 5 leaves 4 to 5
    // to search, while a hit at 3 makes this clip fail.
    if (ClipSegmentAABB(start, segment.end, &boxes[second], &entries[second]))
        RayHitNode(children[second], boxes[second], entries[second], segment);
    // The second search's result is not needed: the first hit stands, and a nearer one has already
    // replaced it in segment.
    return 1;
}

// Calls visit with the index and decoded box of the leaves whose box touches the query's. A return
// inside visit ends that leaf only, not the walk. The root is not tested, so a tree of a single
// leaf is visited wherever the query lies.
template <class VISIT> void cMeshCollBsp::WalkLeaves(const tAABB& box, VISIT&& visit) const
{
    if (m_nodes.empty()) return;
    std::vector<tWalkEntry> stack{{0, m_bound}};
    while (!stack.empty())
    {
        // Copied, because popping and pushing would leave a reference into the stack dangling.
        const tWalkEntry entry = stack.back();
        stack.pop_back();
        const tCollBspNode& node = m_nodes[size_t(entry.node)];
        if (node.childA == tCollBspNode::LEAF)
        {
            visit(int(node.childB), entry.box);
            continue;
        }
        // B pushed first so that A is visited first.
        for (const int child : {node.childB, node.childA})
        {
            const tAABB childBox = ChildBox(m_nodes[size_t(child)], entry.box);
            if (childBox.Touch(box)) stack.push_back({child, childBox});
        }
    }
}

// Offset is the position of the triangle's first index in the leaf. The clipping works on a copy
// of the corners, and the triangle counts as inside when at least three points are left.
int cMeshCollBsp::TriangleInPlanes(const tCollBspLeaf& leaf, int offset, const _tPlane* planes,
                                   int count) const
{
    tMeshCollPoly triangle;
    triangle.count = 3;
    for (int c = 0; c < 3; ++c)
        triangle.points[c] = GetVertex(leaf.indices[size_t(offset + c)]);
    return MeshCollClipPoly(triangle, planes, count, -1) != 0;
}

// Planes and box are in the bone's space; boneTM takes the triangles found back to the world.
void cMeshCollBsp::GetCollDataInBound(const _tPlane* planes, int count, const tAABB& box, cCollDatas& data,
                                      const m4x4& boneTM)
{
    WalkLeaves(box,
               [&](int leafIndex, const tAABB&)
               {
                   const tCollBspLeaf& leaf = m_leaves[size_t(leafIndex)];
                   for (int offset = 0; offset + 2 < int(leaf.indices.size()); offset += 3)
                   {
                       if (!TriangleInPlanes(leaf, offset, planes, count)) continue;
                       // The room is tested before adding, so a triangle goes in whole or not at
                       // all. Later leaves still get their visit, but with the data full they add
                       // nothing either.
                       if (int(data.Polygons().size()) >= kBspDataMaxTriangles ||
                           int(data.Vertices().size() / 3) + 3 >= kBspDataMaxVertices)
                       {
                           data.MarkCutShort();
                           return;
                       }
                       const tVect3 a = GetVertex(leaf.indices[size_t(offset)]);
                       const tVect3 b = GetVertex(leaf.indices[size_t(offset + 1)]);
                       const tVect3 c = GetVertex(leaf.indices[size_t(offset + 2)]);
                       tVect3 normal;
                       // Made from the bone-space corners and then turned. The cross product's
                       // length depends on the triangle's size, so it is brought to unit length
                       // afterwards.
                       VectRot4x4(Cross(a - b, a - c), boneTM, normal);
                       VectNor(normal);
                       data.AddTriangle(a * boneTM, b * boneTM, c * boneTM, normal);
                   }
               });
}

// Writes a leaf count and then, for each leaf kept, its box aligned to 4, its index, a triangle
// count and the triangles' offsets. HitCache reads the same order, so the two must change
// together. Returns 0 with the write position back where it began when no triangle is inside.
int cMeshCollBsp::SetHitCache(const tAABB& box, const _tPlane* planes, int count, cDataStream& stream)
{
    const int handle = stream.GetWritePos();
    // Holds the place of the leaf count, which is known only after the walk.
    stream.Write(uint16_t(0));
    uint16_t leaves = 0;
    WalkLeaves(box,
               [&](int leafIndex, const tAABB& leafBox)
               {
                   const tCollBspLeaf& leaf = m_leaves[size_t(leafIndex)];
                   // Taken before the alignment, so that dropping the leaf drops its padding too.
                   const int mark = stream.GetWritePos();
                   stream.WriteAlign(4);
                   stream.Write(leafBox);
                   stream.Write(uint16_t(leafIndex));
                   const int countPos = stream.GetWritePos();
                   stream.Write(uint16_t(0));
                   uint16_t triangles = 0;
                   for (int offset = 0; offset + 2 < int(leaf.indices.size()); offset += 3)
                       if (TriangleInPlanes(leaf, offset, planes, count))
                       {
                           stream.Write(uint16_t(offset));
                           ++triangles;
                       }
                   // A leaf's box can touch the query while none of its triangles do; such a leaf
                   // is taken out again.
                   if (!triangles)
                   {
                       stream.SetWritePos(mark);
                       return;
                   }
                   const int endPos = stream.GetWritePos();
                   // Goes back to fill in the count, then returns to the end so the next leaf
                   // follows the offsets.
                   stream.SetWritePos(countPos);
                   stream.Write(triangles);
                   stream.SetWritePos(endPos);
                   ++leaves;
               });
    const int endPos = stream.GetWritePos();
    // Rewound before the test, so a result of 0 gives the space back.
    stream.SetWritePos(handle);
    if (!leaves) return 0;
    stream.Write(leaves);
    stream.SetWritePos(endPos);
    return 1;
}

// The stream must stand at the leaf count written by SetHitCache. A miss still reads past this
// mesh's part, because the model's replay goes on with the next mesh from there.
int cMeshCollBsp::HitCache(const tVect3& start, const tVect3& end, tVect3& hit, tVect3& normal,
                           cDataStream& stream)
{
    tSegment segment{end, normal};
    int found = 0;
    const int leaves = stream.ReadWord();
    for (int i = 0; i < leaves; ++i)
    {
        stream.ReadAlign(4);
        tAABB box;
        stream.Read(box);
        const int leafIndex = stream.ReadWord();
        const int triangles = stream.ReadWord();
        // The cache is this mesh's own writing; anything else ends the replay.
        if (!stream.IsValid() || leafIndex >= int(m_leaves.size())) break;
        const tCollBspLeaf& leaf = m_leaves[size_t(leafIndex)];
        tVect3 entry;
        // Tested against the shortened end, so leaves beyond the best hit are passed over.
        if (!ClipSegmentAABB(start, segment.end, &box, &entry))
        {
            // Offsets take two bytes each: skipping 5 triangles moves 10 bytes, to the next leaf's
            // padding.
            stream.SetReadPos(stream.GetReadPos() + 2 * triangles);
            continue;
        }
        for (int t = 0; t < triangles; ++t)
        {
            const size_t offset = stream.ReadWord();
            if (offset + 2 >= leaf.indices.size()) continue;
            found |= RayHitTriangle(entry, segment.end, GetVertex(leaf.indices[offset]),
                                    GetVertex(leaf.indices[offset + 1]), GetVertex(leaf.indices[offset + 2]),
                                    &segment.end, &segment.normal);
        }
    }
    if (!found) return 0;
    hit = segment.end;
    normal = segment.normal;
    return 1;
}

// Transforms the vertices themselves instead of the box, which is tighter for a turned bone but
// costs a pass over the whole mesh.
void cMeshCollBsp::GetExactBound(const m4x4& transform, tAABB& out)
{
    out.Init();
    for (int v = 0; v < GetVertCount(); ++v)
        out.Add(GetVertex(v) * transform);
}

void cMeshCollBsp::DrawDebug(tMeshCollBones bones, uint32_t line, int shader, uint32_t fill)
{
    if (!render || !bones || m_nBoneIndex < 0) return;
    const m4x4& boneTM = bones[m_nBoneIndex]->GetTM();
    for (const tCollBspLeaf& leaf : m_leaves)
        for (size_t i = 0; i + 2 < leaf.indices.size(); i += 3)
        {
            const tVect3 corner[3] = {GetVertex(leaf.indices[i]) * boneTM,
                                      GetVertex(leaf.indices[i + 1]) * boneTM,
                                      GetVertex(leaf.indices[i + 2]) * boneTM};
            // The remainder closes the outline: edges 0-1, 1-2 and 2-0.
            for (int e = 0; e < 3; ++e)
                render->DrawLine3D(corner[e], corner[(e + 1) % 3], line);
            // A shader of -1 draws outlines without filling.
            if (shader != -1)
                render->DrawTriangle3D(corner[0], {0, 0}, corner[1], {0, 0}, corner[2], {0, 0}, shader, fill);
        }
}
