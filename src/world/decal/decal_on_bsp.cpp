// Decal squares laid on the surfaces found by walking the level's leaves through their portals
// from the leaf that was hit, the way effects lay pools.
#include "quorblet/bsp_tree.h"
#include "quorblet/decal_projection.h"

#include <algorithm>
#include <memory>

namespace
{
// Brushes with these flags take no decal.
constexpr int32_t kNoDecalBrush = 0x08 | 0x40;

// Breadth first from the start leaf through the portals; returns the count listed.
int GatherDecalLeafs(const tBspLevel& level, int start, int* leafs)
{
    const int numLeafs = static_cast<int>(level.leafs.size());
    const int numPortals = static_cast<int>(level.portalLeaves.size());
    // Marks a leaf as soon as it is queued, so loops of portals cannot list it twice.
    std::vector<bool> listed(size_t(numLeafs), false);
    int count = 0;
    leafs[count++] = start;
    listed[size_t(start)] = true;
    // The output array doubles as the queue: i reads leaves while count grows behind it, which
    // gives the breadth-first order. A full array ends the walk, so the leaves fewest portals away
    // are the ones kept.
    for (int i = 0; i < count && count < DECAL_BSP_MAX_LEAFS; ++i)
    {
        const tBspLeaf& leaf = level.leafs[size_t(leafs[i])];
        // Without portal lists the walk ends at once and only the start leaf is returned.
        const int first = level.leafListStarts.empty() ? -1 : level.leafListStarts[size_t(leafs[i])];
        if (first < 0 || first + leaf.numPortals > static_cast<int>(level.leafLists.size())) continue;
        for (int k = 0; k < leaf.numPortals && count < DECAL_BSP_MAX_LEAFS; ++k)
        {
            const int portal = level.leafLists[size_t(first + k)];
            if (portal >= numPortals) continue;
            // Both sides of the portal are tried; the side we came from is already listed and
            // drops out.
            for (const uint16_t other : level.portalLeaves[size_t(portal)].leafs)
                if (other < numLeafs && !listed[other] && count < DECAL_BSP_MAX_LEAFS)
                {
                    listed[other] = true;
                    leafs[count++] = other;
                }
        }
    }
    return count;
}

// Collects the fragments of one decal square, leaf by leaf. Leaf feeds the leaf's own surfaces and
// those of its brushes to Surface, which filters them and has the square projected onto each;
// results pile up in m_out across calls. The level and square are held by reference and must
// outlive the object.
class cDecalOnBsp
{
public:
    cDecalOnBsp(const tBspLevel& level, const tDecalSquare& square)
        : m_level(level), m_square(square), m_box(DecalBox(square.position, square.halfSize))
    {
    }

    void Leaf(int leaf)
    {
        const tBspLeaf& record = m_level.leafs[size_t(leaf)];
        // Surface checks the index range, so the leaf's span is passed on unchecked.
        for (int s = record.firstSurf; s < record.firstSurf + record.numSurfs; ++s)
            Surface(s, leaf);
        const int numGroups = static_cast<int>(m_level.brushGroups.size());
        for (int g = record.firstBrushGroup;
             g < record.firstBrushGroup + record.numBrushGroups && g < numGroups; ++g)
        {
            const tBspBrushGroup& group = m_level.brushGroups[size_t(g)];
            for (int b = group.firstBrush; b < group.firstBrush + group.numBrushes; ++b)
                Brush(b, leaf);
        }
    }

    tDecalProjection& Result() { return *m_out; }

private:
    void Brush(int b, int leaf)
    {
        if (b >= static_cast<int>(m_level.brushes.size())) return;
        const tBspBrush& brush = m_level.brushes[size_t(b)];
        // Testing the whole brush against the decal's box saves looking at its sides one by one.
        if ((brush.flags & kNoDecalBrush) || !brush.bound.Touch(m_box)) return;
        const int numSides = static_cast<int>(m_level.brushSides.size());
        // A side with a negative surf has no surface to take a decal.
        for (int k = brush.firstSide; k < brush.firstSide + brush.numSides && k < numSides; ++k)
            if (m_level.brushSides[size_t(k)].surf >= 0) Surface(m_level.brushSides[size_t(k)].surf, leaf);
    }

    void Surface(int s, int leaf)
    {
        // Once the fragment pool is full, the remaining surfaces are passed over cheaply.
        if (m_out->count >= DECAL_MAX_FRAGMENTS || s < 0 || s >= static_cast<int>(m_level.surfs.size()))
            return;
        const tSurfaceBsp& surf = m_level.surfs[size_t(s)];
        if (!surf.bound.Touch(m_box) || surf.plane < 0 ||
            surf.plane >= static_cast<int>(m_level.planes.size()))
            return;
        const int first = m_level.surfVertStarts[size_t(s)];
        // Cut to the size of the points array below; a surface with more vertices is represented
        // by its first ones.
        const int numVerts = std::min(surf.numVerts, DECAL_MAX_SURFACE_POINTS);
        if (numVerts < 3 || first < 0 || first + numVerts > static_cast<int>(m_level.surfVerts.size()))
            return;
        tVect3 points[DECAL_MAX_SURFACE_POINTS];
        for (int i = 0; i < numVerts; ++i)
            points[i] = m_level.surfVerts[size_t(first + i)].pos;
        // The plane's normal serves both for the facing test and as the direction in which the
        // square is flattened.
        const tProjSurf candidate{points, numVerts, m_level.planes[size_t(surf.plane)].normal, s};
        ProjectDecalOnPolys(m_square, &candidate, 1, leaf, *m_out);
    }

    const tBspLevel& m_level;
    const tDecalSquare& m_square;
    const tAABB m_box;
    std::unique_ptr<tDecalProjection> m_out = std::make_unique<tDecalProjection>();
};
} // namespace

void ProjectDecalOnBsp(cBspTree* world, int leaf, int surface, int shader, const tDecalSquare& square,
                       int& fragmentCount, tDecalFragment* fragments, int fragmentCapacity,
                       tVXColor* vertices, int vertexCapacity)
{
    // Set before the checks, so a refused call reports no fragments.
    fragmentCount = 0;
    // The surface and shader numbers only decide whether the call goes ahead; the surfaces
    // themselves come from the leaf walk.
    if (!world || shader < 0 || leaf < 0 || leaf >= world->GetNumLeafs() || surface < 0 ||
        surface >= world->GetNumSurfaces() || !fragments || !vertices)
        return;
    int leafs[DECAL_BSP_MAX_LEAFS];
    const int numLeafs = GatherDecalLeafs(world->Level(), leaf, leafs);
    cDecalOnBsp projection(world->Level(), square);
    for (int i = 0; i < numLeafs; ++i)
        projection.Leaf(leafs[i]);
    const tDecalProjection& found = projection.Result();
    int used = 0;
    for (int f = 0; f < found.count && fragmentCount < std::min(fragmentCapacity, DECAL_MAX_FRAGMENTS); ++f)
    {
        const tDecalFragment& fragment = found.fragments[f];
        // A fragment is copied whole or skipped. With room for 10 vertices and 6 used, one of 5 is
        // skipped, yet a later one of 4 still fits.
        if (fragment.vertexCount < 3 || fragment.vertexCount > vertexCapacity - used) continue;
        std::copy_n(found.vertices + fragment.firstVertex, fragment.vertexCount, vertices + used);
        // The first vertex is renumbered to the caller's array, since skipped fragments leave no
        // gap there.
        fragments[fragmentCount++] = {fragment.leaf, fragment.surface, used, fragment.vertexCount};
        used += fragment.vertexCount;
    }
}
