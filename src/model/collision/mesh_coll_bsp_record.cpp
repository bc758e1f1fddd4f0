// cMeshCollBsp record: grid, vertices, nodes and leaves, every count checked against what is left
// of the record and every index against what it names.
#include "quorblet/mesh_coll_bsp.h"

#include "quorblet/model_file.h"

#include <cmath>

namespace
{
// Returns 0 so that a reader can log and fail in one statement.
int RefuseBspRecord(const char* what, unsigned value)
{
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Collision tree record refused: %s (%u)\n", what, value);
    return 0;
}

// A count followed by that many items of itemBytes each, checked against the record.
int ReadBspCount(cModelFileLoad* file, unsigned itemBytes, uint16_t& count)
{
    // Testing the size before the caller resizes means space is made only for items the record can
    // still hold: 100 nodes of 10 bytes need 1000 bytes left.
    return file->Read(&count, 1) == 1 && unsigned(count) * itemBytes <= file->GetRemaining();
}
} // namespace

// Returns 0 at the first thing refused. The vectors may be partly filled by then, so the mesh must
// not be queried after a failure; cModelColl::Load releases it.
int cMeshCollBsp::Load(cModelFileLoad* file)
{
    m_verts.clear();
    m_nodes.clear();
    m_leaves.clear();
    if (!cMeshColl::Load(file)) return 0;
    if (file->Read(&m_scale, 1) != 1) return RefuseBspRecord("grid step cut short", 0);
    // A step that is not finite would spoil each position decoded on that axis.
    for (int axis = 0; axis < 3; ++axis)
        if (!std::isfinite(m_scale[axis])) return RefuseBspRecord("grid step", unsigned(axis));
    uint16_t vertices = 0;
    // Six bytes are three 16-bit coordinates.
    if (!ReadBspCount(file, 6, vertices)) return RefuseBspRecord("vertex count", vertices);
    m_verts.resize(size_t(vertices) * 3);
    if (vertices && file->Read(m_verts.data(), int(m_verts.size())) != int(m_verts.size()))
        return RefuseBspRecord("vertices cut short", vertices);
    // The check comes last because it needs both the nodes and the leaves.
    return ReadTree(file) && CheckTree();
}

int cMeshCollBsp::ReadTree(cModelFileLoad* file)
{
    uint16_t nodes = 0;
    // Ten bytes are six for the box and two for each child field. A tree without nodes is refused;
    // even the smallest one Create builds has its root.
    if (!ReadBspCount(file, 10, nodes) || nodes == 0) return RefuseBspRecord("node count", nodes);
    m_nodes.resize(nodes);
    for (tCollBspNode& node : m_nodes)
        if (file->Read(node.box, 6) != 6 || file->Read(&node.childA, 1) != 1 ||
            file->Read(&node.childB, 1) != 1)
            return RefuseBspRecord("nodes cut short", nodes);
    uint16_t leaves = 0;
    // Two bytes is the least a leaf takes, its own index count; the indices are checked leaf by
    // leaf below.
    if (!ReadBspCount(file, 2, leaves)) return RefuseBspRecord("leaf count", leaves);
    m_leaves.resize(leaves);
    for (tCollBspLeaf& leaf : m_leaves)
    {
        uint16_t indices = 0;
        if (!ReadBspCount(file, 2, indices) || indices % 3)
            return RefuseBspRecord("leaf index count", indices);
        leaf.indices.resize(indices);
        if (indices && file->Read(leaf.indices.data(), indices) != indices)
            return RefuseBspRecord("leaf indices cut short", indices);
        // Checked once here, so GetVertex can decode during queries without testing.
        for (const uint16_t index : leaf.indices)
            if (index >= GetVertCount()) return RefuseBspRecord("vertex index", index);
    }
    return 1;
}

int cMeshCollBsp::CheckTree() const
{
    // Children come after their parent and have one parent each, so the nodes form a tree; its
    // depth is bounded so that the walks stay shallow.
    std::vector<uint8_t> parents(m_nodes.size(), 0);
    // One pass in index order is enough: a child's number is above its parent's, so its depth is
    // set before its own turn comes.
    std::vector<uint16_t> depth(m_nodes.size(), 0);
    for (size_t i = 0; i < m_nodes.size(); ++i)
    {
        const tCollBspNode& node = m_nodes[i];
        if (node.childA == tCollBspNode::LEAF)
        {
            if (node.childB >= m_leaves.size()) return RefuseBspRecord("leaf index", node.childB);
            continue;
        }
        for (const uint16_t child : {node.childA, node.childB})
        {
            // The range tests come first, so parents is not indexed out of bounds. The increment
            // yields the old value: the first parent passes and a second is refused, as with a
            // node naming child 3 twice.
            if (child <= i || child >= m_nodes.size() || parents[child]++)
                return RefuseBspRecord("child index", child);
            depth[child] = uint16_t(depth[i] + 1);
            // RayHitNode calls itself once per level, so this limit also bounds its use of the
            // call stack.
            if (depth[child] > MAX_DEPTH) return RefuseBspRecord("tree depth", depth[child]);
        }
    }
    return 1;
}

// Writes the fields in the order Load reads them.
void cMeshCollBsp::Save(cModelFileSave* file) const
{
    cMeshColl::Save(file);
    file->Write(m_scale);
    file->Write(uint16_t(GetVertCount()));
    for (const uint16_t coordinate : m_verts)
        file->Write(coordinate);
    file->Write(uint16_t(m_nodes.size()));
    // Written field by field, which keeps a node at the ten bytes ReadTree counts on, whatever the
    // struct's padding.
    for (const tCollBspNode& node : m_nodes)
    {
        for (const uint8_t byte : node.box)
            file->Write(static_cast<unsigned char>(byte));
        file->Write(node.childA);
        file->Write(node.childB);
    }
    file->Write(uint16_t(m_leaves.size()));
    for (const tCollBspLeaf& leaf : m_leaves)
    {
        file->Write(uint16_t(leaf.indices.size()));
        for (const uint16_t index : leaf.indices)
            file->Write(index);
    }
}
