// cMeshCollBsp: a collision mesh of triangles under a tree of boxes. Vertices are stored on a
// 16-bit grid over the bound, node boxes as bytes relative to their parent's box; leaves hold up
// to 16 triangles unless their centroids cannot be told apart. Triangles are hit from the side
// their normal (a - b) x (b - c) points to (RayHitTriangle). Load checks every count and index and
// refuses a record whose nodes do not form a tree (each child after its parent, one parent each).
#pragma once

#include "quorblet/mesh_coll.h"

#include <vector>

struct tCollBspNode
{
    uint8_t box[6];  // min x, y, z, max x, y, z in 1/255 of the parent's box
    uint16_t childA; // LEAF for a leaf
    uint16_t childB; // the leaf index for a leaf
    static constexpr uint16_t LEAF = 0xFFFF;
};

struct tCollBspLeaf
{
    std::vector<uint16_t> indices; // three per triangle
};

class cMeshCollBsp : public cMeshColl
{
    QB_MODEL_CLASS(cMeshCollBsp)

public:
    static constexpr int MAX_VERTICES = 65535;
    static constexpr int MAX_TRIANGLES = 21845;
    // Leaves above this many indices are split.
    static constexpr int LEAF_INDICES = 48;
    // Deeper trees are refused at load; built ones stay far below.
    static constexpr int MAX_DEPTH = 128;

    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    int RayHit(const tVect3& start, const tVect3& end, tVect3& hit, tVect3& normal) override;
    void GetCollDataInBound(const _tPlane* planes, int count, const tAABB& box, cCollDatas& data,
                            const m4x4& boneTM) override;
    // Per leaf reached: its box, its index and the offsets of its triangles inside the planes.
    int SetHitCache(const tAABB& box, const _tPlane* planes, int count, cDataStream& stream) override;
    int HitCache(const tVect3& start, const tVect3& end, tVect3& hit, tVect3& normal,
                 cDataStream& stream) override;
    void GetExactBound(const m4x4& transform, tAABB& out) override;
    void DrawDebug(tMeshCollBones bones, uint32_t line, int shader, uint32_t fill) override;
    int Create(const cDataItemNode& node, const cBoneSkeleton& skeleton) override;

    int GetVertCount() const { return int(m_verts.size() / 3); }
    int GetNodeCount() const { return int(m_nodes.size()); }
    int GetLeafCount() const { return int(m_leaves.size()); }
    const tCollBspNode& GetNode(int index) const { return m_nodes[size_t(index)]; }
    const tCollBspLeaf& GetLeaf(int index) const { return m_leaves[size_t(index)]; }
    const tVect3& GetScale() const { return m_scale; }
    // The grid point of the vertex in bone space.
    tVect3 GetVertex(int index) const;
    // The box of a child (its bytes) inside its parent's box.
    static tAABB ChildBox(const tCollBspNode& child, const tAABB& parent);

private:
    struct tSegment;
    struct tWalkEntry;
    int RayHitNode(int node, const tAABB& box, const tVect3& start, tSegment& segment);
    int RayHitLeaf(const tCollBspLeaf& leaf, const tVect3& start, tSegment& segment);
    // Calls visit(leaf, leaf box) for every leaf whose box meets the query box.
    template <class VISIT> void WalkLeaves(const tAABB& box, VISIT&& visit) const;
    // 1 when the triangle at the offset of the leaf keeps some area inside the planes.
    int TriangleInPlanes(const tCollBspLeaf& leaf, int offset, const _tPlane* planes, int count) const;
    // Splits the leaf node when it holds more than LEAF_INDICES indices, and its new leaves in turn.
    void Split(int node, const tAABB& parent);
    void LogSummary() const;
    int ReadTree(cModelFileLoad* file);
    int CheckTree() const;

    std::vector<uint16_t> m_verts; // three grid coordinates per vertex
    std::vector<tCollBspNode> m_nodes;
    std::vector<tCollBspLeaf> m_leaves;
    tVect3 m_scale{0, 0, 0};
};
