// Scaling a loaded level in place: every stored length the tree holds in records of its own.
#include "quorblet/bsp_rain.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/model_static.h"
#include "quorblet/path_finder.h"
#include "quorblet/terrain.h"

#include <cstring>

namespace
{
// Multiplies the lengths of a loaded level by one factor, in place. cBspTree::Scale is the entry
// and walks the level's records, using the small helpers for boxes, raw point blocks, brush models
// and debug lists. Positions, bounds and plane distances grow with the factor, plane normals stay,
// and texture and lightmap axes shrink by it so that the same texels stay on the same spots. Data
// derived from the geometry is then set again, dropped or marked for an update, which has to
// follow the scaling of its sources.
void ScaleBox(tAABB& box, float s)
{
    box.min = box.min * s;
    box.max = box.max * s;
}

template <class T> void ScaleBounds(std::vector<T>& records, float s)
{
    for (T& record : records)
        ScaleBox(record.bound, s);
}

// A block of bytes that holds nothing but points.
void ScalePoints(uint8_t* bytes, size_t size, float s)
{
    for (size_t at = 0; at + sizeof(float) <= size; at += sizeof(float))
    {
        // Goes through memcpy because the bytes need not be aligned for a float. A remainder
        // shorter than one float is left alone.
        float value;
        std::memcpy(&value, bytes + at, sizeof(float));
        value *= s;
        std::memcpy(bytes + at, &value, sizeof(float));
    }
}
void ScaleBrushModel(tBspBrushModel& model, float s)
{
    model.origin = model.origin * s;
    ScaleBox(model.bound, s);
    for (tVect3& axis : model.boxAxes)
        axis = axis * s;
    for (tModelBrush& part : model.parts)
    {
        part.centre = part.centre * s;
        for (float& extent : part.extents)
            extent *= s;
        ScaleBox(part.bound, s);
        for (tModelSide& side : part.sides)
        {
            side.plane.d *= s;
            side.worldDist *= s;
            for (tVect3& point : side.points)
                point = point * s;
        }
    }
    for (tBrushModelMesh& mesh : model.meshes)
    {
        // The position is taken to be the first three floats of a vertex; the rest of the stride
        // is not touched. A stride of 0 skips the mesh, since the loop would otherwise never
        // advance.
        const size_t stride = size_t(BrushMeshVertexBytes(mesh.kind));
        for (size_t at = 0; stride && at + stride <= mesh.vertices.size(); at += stride)
            ScalePoints(mesh.vertices.data() + at, sizeof(tVect3), s);
    }
}

// Lines (two points), triangles (three) and boxes (two corners), each followed by a colour word.
void ScaleDebugLists(std::vector<uint8_t>& body, float s)
{
    // Too short to hold the three list counts.
    if (body.size() < 12) return;
    int32_t counts[3];
    std::memcpy(counts, body.data(), sizeof(counts));
    constexpr size_t kPoints[3] = {2, 3, 2};
    size_t at = 12;
    for (int list = 0; list < 3; ++list)
        for (int32_t k = 0; k < counts[list]; ++k)
        {
            // A line or box takes 24 + 4 bytes and a triangle 36 + 4, so after two lines the first
            // triangle starts at 12 + 2 * 28 = 68.
            const size_t bytes = kPoints[list] * sizeof(tVect3);
            if (at + bytes + 4 > body.size()) return;
            ScalePoints(body.data() + at, bytes, s);
            at += bytes + 4;
        }
}
} // namespace

// The factor must be positive: zero makes the 1/s terms infinite, and a negative one swaps the min
// and max of every box.
void cBspTree::Scale(float s)
{
    tBspLevel& level = m_level;
    level.waterReflectionHeight *= s;
    level.fog.start *= s;
    level.fog.end *= s;
    level.origin = level.origin * s;
    // Only the distance changes. With s = 2 the plane x = 10 becomes x = 20, and a point at 10
    // moves to 20 with it.
    for (_tPlane& plane : level.planes)
        plane.d *= s;
    ScaleBounds(level.nodes, s);
    for (tBspLeaf& leaf : level.leafs)
    {
        ScaleBox(leaf.bound, s);
        ScaleBox(leaf.billboardModelBound, s);
    }
    ScaleBounds(level.surfs, s);
    for (tVXBsp& vertex : level.surfVerts)
        vertex.pos = vertex.pos * s;
    ScaleBounds(level.invBrushes, s);
    ScaleBounds(level.brushes, s);
    ScaleBounds(level.brushGroups, s);
    ScaleBounds(level.zones, s);
    for (tBspZonerGroup& portal : level.zonePortals)
    {
        ScaleBox(portal.bound, s);
        for (tVect3& corner : portal.corners)
            corner = corner * s;
    }
    for (tBspPortal& portal : level.portals)
        for (tVect3& vector : portal.vectors)
            vector = vector * s;
    for (tVect3& point : level.portalPoints)
        point = point * s;
    for (tBezierPath& patch : level.beziers)
    {
        ScaleBox(patch.bound, s);
        for (tVect3& centre : patch.capCentres)
            centre = centre * s;
    }
    // Only the grids are points: the attribute blocks before them hold normals and coordinates.
    for (tVect3& point : level.bezierGrid)
        point = point * s;
    // The grid exists twice, as points and as the last bytes of the raw tail that is saved. Both
    // have to be scaled or the saved map would differ from the loaded one.
    const size_t gridBytes = level.bezierGrid.size() * sizeof(tVect3);
    if (level.bezierTail.size() >= gridBytes)
        ScalePoints(level.bezierTail.data() + level.bezierTail.size() - gridBytes, gridBytes, s);
    for (_tPlane& plane : m_bezierPlanes)
        plane.d *= s;
    for (size_t p = 0; p < level.beziers.size(); ++p)
    {
        // Storing the inverse first makes every bit differ from the value passed in, so the call
        // sees a change in each of them. It runs after the grids and bezier planes have been
        // scaled.
        const int bits = level.beziers[p].enableBits;
        level.beziers[p].enableBits = ~bits;
        BezierSetEnableBits(int(p), bits);
    }
    ScaleBounds(level.models, s);
    for (size_t i = 0; i < level.modelXforms.size(); ++i)
    {
        level.modelXforms[i].pos = level.modelXforms[i].pos * s;
        if (cModelStatic* model = GetModelStatic(int(i))) model->SetPos(level.modelXforms[i].pos);
    }
    for (tBspBush& bush : m_bushes)
        ScaleBox(bush.collBox, s);
    for (tBspBrushModel& model : level.brushModels)
        ScaleBrushModel(model, s);
    ScaleDebugLists(level.debugBody, s);
    // With s = 2, an offset of 10 along an axis of 0.5 per unit gave 5; now it is 20 along 0.25,
    // which is 5 again.
    for (tBspLightmapRect& rect : m_lightmaps.rects)
    {
        rect.origin = rect.origin * s;
        rect.sAxis = rect.sAxis * (1.0f / s);
        rect.tAxis = rect.tAxis * (1.0f / s);
    }
    // A texture vector is 8 floats: the s and t axes (texels per unit, so divided) and two offsets.
    for (size_t at = 0; at + 32 <= level.texVecs.size(); at += 32)
        ScalePoints(level.texVecs.data() + at, 6 * sizeof(float), 1.0f / s);
    // These grow with the square of the factor, as areas do: s = 2 gives four times the value.
    for (float& size : m_ctbClasses)
        size *= s * s;
    // Accumulates over calls: scaling by 2 and then by 3 leaves 6 times the starting value.
    m_treeScale *= s;
    if (m_terrain) m_terrain->Scale(s);
    if (m_pathFinder) m_pathFinder->Scale(s);
    m_levelShadowTris.reset();
    if (m_rain)
    {
        // The rain is scaled before KeepRainBody runs, so that call works from the new values.
        m_rain->Scale(s);
        KeepRainBody();
    }
    updateBezierLodError = 1;
    updateCtb = 1;
}
