// The cross-chunk checks of a loaded map: every index a record holds must name a record that
// exists, and the node tree must be a tree, so that no query can leave its arrays or loop.
#include "world/bsp/bsp_map_io.h"

#include "quorblet/bsp_vis.h"

#include <cmath>

namespace
{
// The text is never empty, which lets the checks use an empty string for a sound level.
std::string Fault(int chunk, const std::string& reason)
{
    return std::string(BspChunkName(chunk)) + ": " + reason;
}

// The sum is made in 64 bits, so large 32-bit values cannot wrap into range. An empty range at the
// very end passes: first 15, count 0, size 15.
bool InRange(int64_t first, int64_t count, size_t size)
{
    return first >= 0 && count >= 0 && first + count <= static_cast<int64_t>(size);
}

// Queries compare axial planes by one coordinate: the type must match the normal.
std::string CheckPlanes(const tBspLevel& level)
{
    for (const _tPlane& plane : level.planes)
    {
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(plane.normal[k])) return Fault(CHUNK_PLANES, "normal not finite");
        if (!std::isfinite(plane.d)) return Fault(CHUNK_PLANES, "distance not finite");
        // Types of 3 and above are general planes and may have any finite normal. For axis 1 the
        // test wants normal[1] exactly 1 and normal[2] and normal[0] exactly 0, so a normal of -1
        // on the axis is refused too.
        if (plane.axis < 3 &&
            (plane.normal[plane.axis] != 1.0f || plane.normal[(plane.axis + 1) % 3] != 0.0f ||
             plane.normal[(plane.axis + 2) % 3] != 0.0f))
            return Fault(CHUNK_PLANES, "axial type against a normal off that axis");
    }
    return {};
}

// The walks of the queries recurse one level per node.
constexpr int MAX_TREE_DEPTH = 2048;

// Walks the tree depth first from node 0 with a stack of its own, so a tree that is too deep is
// reported instead of exhausting the call stack here.
std::string CheckNodes(const tBspLevel& level)
{
    const size_t numNodes = level.nodes.size();
    std::vector<uint8_t> reached(numNodes, 0);
    std::vector<std::pair<int, int>> stack; // node, depth
    if (numNodes) stack.emplace_back(0, 1);
    while (!stack.empty())
    {
        const auto [n, depth] = stack.back();
        stack.pop_back();
        if (depth > MAX_TREE_DEPTH)
            return Fault(CHUNK_NODES, "tree deeper than " + std::to_string(MAX_TREE_DEPTH));
        // A second visit means either a loop or a node with two parents. Stopping at once also
        // bounds the walk, since no node pushes its children twice.
        if (reached[n]++) return Fault(CHUNK_NODES, "node " + std::to_string(n) + " reached twice");
        const tBspNode& node = level.nodes[n];
        if (node.plane >= level.planes.size()) return Fault(CHUNK_NODES, "plane index out of range");
        for (int16_t child : node.children)
        {
            // A positive child is a node, a negative one a leaf stored as its complement: -1 is
            // leaf 0 and -5 is leaf 4. A 0 passes without a test; it cannot mean a node, because
            // node 0 is the root.
            if (child > 0)
            {
                if (static_cast<size_t>(child) >= numNodes)
                    return Fault(CHUNK_NODES, "child node out of range");
                stack.emplace_back(child, depth + 1);
            }
            else if (child != 0 && static_cast<size_t>(~child) >= level.leafs.size())
                return Fault(CHUNK_NODES, "child leaf out of range");
        }
    }
    // The walk tests planes and children only of the nodes it visits, so a node left over would
    // hold unchecked indices.
    for (size_t n = 0; n < numNodes; ++n)
        if (!reached[n])
            return Fault(CHUNK_NODES, "node " + std::to_string(n) + " not reached from the root");
    return {};
}

// Tests the ranges a leaf holds directly, then the entries of its packed list. leafListStarts must
// have an entry per leaf, and the list lengths must already fit leafLists, because neither is
// tested here.
std::string CheckLeafs(const tBspLevel& level)
{
    for (size_t i = 0; i < level.leafs.size(); ++i)
    {
        const tBspLeaf& leaf = level.leafs[i];
        if (!InRange(leaf.firstSurf, leaf.numSurfs, level.surfs.size()))
            return Fault(CHUNK_LEAFS, "surface range of leaf " + std::to_string(i));
        if (!InRange(leaf.firstBrushGroup, leaf.numBrushGroups, level.brushGroups.size()))
            return Fault(CHUNK_LEAFS, "brush group range of leaf " + std::to_string(i));
        // A level without zones leaves the zone field of its leaves unchecked.
        if (!level.zones.empty() && leaf.zone >= level.zones.size())
            return Fault(CHUNK_LEAFS, "zone of leaf " + std::to_string(i));
        // Four lists lie back to back from this start: portals, beziers, static models, invisible
        // brushes. The pointer moves on by each length, so the order of the loops must match that
        // layout.
        const uint16_t* list = level.leafLists.data() + level.leafListStarts[i];
        for (int k = 0; k < leaf.numPortals; ++k)
            if (list[k] >= level.portalLeaves.size()) return Fault(CHUNK_LEAFS, "portal index out of range");
        list += leaf.numPortals;
        for (int k = 0; k < leaf.numBeziers; ++k)
            if (list[k] >= level.beziers.size()) return Fault(CHUNK_LEAFS, "bezier index out of range");
        list += leaf.numBeziers;
        for (int k = 0; k < leaf.numModels; ++k)
            if (list[k] >= level.numModels) return Fault(CHUNK_LEAFS, "static model index out of range");
        list += leaf.numModels;
        for (int k = 0; k < leaf.numInvBrushes; ++k)
            if (list[k] >= level.invBrushes.size())
                return Fault(CHUNK_LEAFS, "invisible brush index out of range");
    }
    return {};
}

// Vertex indices count from the surface's own first vertex, so they are held against numVerts and
// not against the size of the whole vertex array.
std::string CheckSurfs(const tBspLevel& level)
{
    for (size_t i = 0; i < level.surfs.size(); ++i)
    {
        const tSurfaceBsp& surf = level.surfs[i];
        if (surf.plane < 0 || static_cast<size_t>(surf.plane) >= level.planes.size())
            return Fault(CHUNK_SURFS, "plane index of surface " + std::to_string(i));
        const uint16_t* indices = level.surfIndices.data() + level.surfIndexStarts[i];
        for (int k = 0; k < surf.numIndices; ++k)
            if (indices[k] >= surf.numVerts)
                return Fault(CHUNK_SURFS, "vertex index of surface " + std::to_string(i));
        const int shader = level.surfInfos[i].bspShader;
        // -1 is accepted as a surface without a shader.
        if (shader < -1 || shader >= static_cast<int>(level.shaders.size()))
            return Fault(CHUNK_SURFS, "shader index of surface " + std::to_string(i));
    }
    return {};
}

std::string CheckBrushes(const tBspLevel& level)
{
    for (const tBspBrush& brush : level.brushes)
    {
        if (!InRange(brush.firstSide, brush.numSides, level.brushSides.size()))
            return Fault(CHUNK_BRUSHES, "side range of a brush");
        // Without sides every ray would start inside it; a face brush has one or two.
        if (brush.numSides < 1 || ((brush.flags & 0x1) && brush.numSides > 2))
            return Fault(CHUNK_BRUSHES, "side count of a brush");
    }
    // A side may have surf -1, meaning no surface; the geometry queries skip such sides.
    for (const tBspBrushSide& side : level.brushSides)
        if (side.plane < 0 || static_cast<size_t>(side.plane) >= level.planes.size() || side.surf < -1 ||
            side.surf >= static_cast<int>(level.surfs.size()))
            return Fault(CHUNK_BRUSHES, "plane or surface of a brush side");
    for (const tBspBrushGroup& group : level.brushGroups)
        if (!InRange(group.firstBrush, group.numBrushes, level.brushes.size()))
            return Fault(CHUNK_BRUSHES, "brush range of a brush group");
    // The planes of invisible brushes are checked here too, but a fault is reported under their
    // own chunk.
    for (int32_t plane : level.invBrushPlanes)
        if (plane < 0 || static_cast<size_t>(plane) >= level.planes.size())
            return Fault(CHUNK_INV_BRUSHES, "plane index out of range");
    return {};
}

// Portals, zones and links are tested against the leaf array, and zone portals against the link
// array, so going from a zone portal through its links ends at an existing leaf.
std::string CheckZonesAndPortals(const tBspLevel& level)
{
    for (const tBspPortalLeaves& portal : level.portalLeaves)
        if (portal.leafs[0] >= level.leafs.size() || portal.leafs[1] >= level.leafs.size())
            return Fault(CHUNK_PORTALS, "leaf index out of range");
    for (const tBspZone& zone : level.zones)
        if (!InRange(zone.firstLeaf, zone.numLeafs, level.leafs.size()))
            return Fault(CHUNK_ZONES, "leaf range of a zone");
    for (const tBspZoneLink& link : level.zoneLinks)
        if (link.leaf >= level.leafs.size()) return Fault(CHUNK_ZONES, "leaf of a zone link");
    for (const tBspZonerGroup& portal : level.zonePortals)
        if (portal.plane < 0 || static_cast<size_t>(portal.plane) >= level.planes.size() ||
            !InRange(portal.firstZoneLink, portal.numZoneLinks, level.zoneLinks.size()))
            return Fault(CHUNK_ZONES, "plane or zone links of a zone portal");
    return {};
}

// Every packed row must expand to exactly one row, so later unpacking cannot fail.
std::string CheckPackedRows(const tBspVis& vis, size_t rowBytes, int chunk)
{
    // A set without rows passes, so a level need not carry each kind of visibility data.
    for (size_t i = 0; i < vis.rowStarts.size(); ++i)
    {
        size_t length = 0;
        const uint8_t* packed = vis.PackedRow(static_cast<int>(i), &length);
        if (!CheckVisRLE(rowBytes, packed, length))
            return Fault(chunk, "packed row " + std::to_string(i) + " does not expand to one row");
    }
    return {};
}
} // namespace

std::string CheckLevelRecords(const tBspLevel& level)
{
    // A row holds one bit per leaf, rounded up to whole bytes: 9 leaves take (9 + 7) / 8 = 2
    // bytes.
    const size_t leafRow = (level.leafs.size() + 7) / 8;
    // Models outside the visibility data have no bit: 20 models of which 3 are non-PVS leave 17
    // bits, or 3 bytes.
    const size_t modelRow = size_t(level.numModels - level.numNonPvsModels + 7) / 8;
    // The braced list runs all the checks before the loop looks at the first result, so none of
    // them may rely on an earlier one having passed. Their order decides which fault is reported
    // when there are several.
    for (const std::string& fault :
         {CheckPlanes(level), CheckNodes(level), CheckLeafs(level), CheckSurfs(level), CheckBrushes(level),
          CheckZonesAndPortals(level), CheckPackedRows(level.vis, leafRow, CHUNK_VIS_PACKED),
          CheckPackedRows(level.leafRVis, leafRow, CHUNK_RVIS_PACKED),
          CheckPackedRows(level.modelVis, modelRow, CHUNK_MODELS_VIS_PACKED),
          CheckPackedRows(level.modelRVis, modelRow, CHUNK_MODELS_RVIS_PACKED), CheckKeptChunks(level)})
        if (!fault.empty()) return fault;
    return {};
}
