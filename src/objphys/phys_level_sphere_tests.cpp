// Spheres against the level: the wheels' stand-alone ground test. A sphere meets a brush when its
// centre, pulled onto the brush plane by plane, stays within its radius; it meets the terrain
// when its lowest point is at or below the ground under its centre.
#include "quorblet/physics_object_level.h"

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/terrain.h"

#include <algorithm>

namespace
{
constexpr uint32_t kSphereBrushMask = 0x107abd;
constexpr uint32_t kBrushLineColour = 0xff0000ff;
constexpr uint32_t kTerrainLineColour = 0xffff00ff;
// Leaves a sphere's bound may reach into; a wheel-sized sphere touches a handful.
constexpr int kSphereLeafs = 64;
// Brushes one sphere is tested against (each at most once).
constexpr int kSphereBrushes = 128;

void QueueContactLines(cBspTree& tree, const tVect3& centre, const tVect3& point, const tVect3& normal,
                       uint32_t colour)
{
    tree.AddDebugLine(point, point + normal, colour);
    tree.AddDebugLine(point, centre, colour);
}

bool BrushTested(const int* brushes, int count, int brush)
{
    return std::find(brushes, brushes + count, brush) != brushes + count;
}

// The permitted brushes of the leaves inside the bound, each once although a brush bounds
// several leaves.
int BrushesInBound(const cBspTree& tree, const tAABB& bound, int* brushes)
{
    int leafs[kSphereLeafs];
    int numLeafs = kSphereLeafs;
    tree.LeafsInBound(bound, leafs, numLeafs);
    const tBspLevel& level = tree.Level();
    int count = 0;
    for (int l = 0; l < numLeafs; ++l)
    {
        const tBspLeaf& leaf = level.leafs[leafs[l]];
        for (int g = leaf.firstBrushGroup; g < leaf.firstBrushGroup + leaf.numBrushGroups; ++g)
        {
            const tBspBrushGroup& group = level.brushGroups[g];
            if (!group.bound.Touch(bound)) continue;
            for (int b = group.firstBrush; b < group.firstBrush + group.numBrushes; ++b)
            {
                const tBspBrush& brush = level.brushes[b];
                const bool permitted =
                    (uint32_t(brush.flags) & RAY_BRUSH_PERMISSIONS & ~kSphereBrushMask) == 0;
                if (!permitted || !brush.bound.Touch(bound) || BrushTested(brushes, count, b)) continue;
                if (count == kSphereBrushes) return count;
                brushes[count++] = b;
            }
        }
    }
    return count;
}
} // namespace

int SphereOnBrush(const tVect3* centre, float radius, cBspTree* tree, int brush, float* depth, tVect3* normal,
                  tVect3* point)
{
    if (!centre || !tree || brush < 0 || brush >= tree->GetNumBrushes()) return 0;
    const tBspLevel& level = tree->Level();
    const tBspBrush& record = level.brushes[brush];
    tVect3 q = *centre;
    float rest = radius;
    bool found = false;
    tVect3 n{0.0f, 0.0f, 0.0f};
    for (int s = record.firstSide; s < record.firstSide + record.numSides; ++s)
    {
        const _tPlane& plane = level.planes[level.brushSides[s].plane];
        const float l = Dot(plane.normal, q) - plane.d;
        if (l < 0.0f || l >= rest) continue;
        n = plane.normal;
        q = q - n * l;
        rest -= l;
        found = true;
    }
    if (!found) return 0;
    const float d = radius - Dot(*centre - q, n);
    const tVect3 p = *centre - n * (radius - d);
    *depth = d;
    *normal = n;
    *point = p;
    QueueContactLines(*tree, *centre, p, n, kBrushLineColour);
    return 1;
}

int SphereOnBrushes(const tVect3* centre, float radius, cBspTree* tree, int* count, float* depths,
                    tVect3* normals, tVect3* points)
{
    if (!centre || !tree || !count) return 0;
    const tVect3 reach{radius, radius, radius};
    int brushes[kSphereBrushes];
    const int numBrushes = BrushesInBound(*tree, tAABB(*centre - reach, *centre + reach), brushes);
    int found = 0;
    for (int k = 0; k < numBrushes && found < *count; ++k)
        found +=
            SphereOnBrush(centre, radius, tree, brushes[k], &depths[found], &normals[found], &points[found]);
    if (found == 0) return 0;
    *count = found;
    return 1;
}

int SphereOnTerrain(const tVect3* centre, float radius, cBspTree* tree, int* /*count*/, float* /*depths*/,
                    tVect3* normal, tVect3* point)
{
    const cTerrain* terrain = tree ? tree->GetTerrain() : nullptr;
    if (!centre || !terrain) return 0;
    float height = 0.0f;
    tVect3 n{0.0f, 1.0f, 0.0f};
    if (!terrain->GetHeightAndNormal(centre->x, centre->z, height, n) || centre->y - radius > height)
        return 0;
    *normal = n;
    *point = tVect3{centre->x, height, centre->z};
    QueueContactLines(*tree, *centre, *point, n, kTerrainLineColour);
    return 1;
}
