// The invisible-brush debug view: the side polygons of every invisible brush and brush, built
// once, outlined (and filled when the level has its invisible-brush shader) for what lies in a
// view cut off at drawInvisibleDist.
#include "quorblet/bsp_tree.h"
#include "world/bsp/bsp_hull_polygon.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/model_static.h"
#include "quorblet/render.h"
#include "quorblet/render_camera.h"

#include <algorithm>

namespace
{
// Builds one flat list of side polygons on first use and draws from it afterwards. Hulls are
// stored with the invisible brushes first and the brushes after them, and m_sideFirst gives each
// hull's first polygon; the drawing code relies on that order to turn a brush number into a hull
// number. DrawInvisible shortens a copy of the camera's view, then draws the static physics
// shapes, the brushes in view, and the invisible brushes found through the pass's visible leaves.
// ClearInvBrushesSides makes the next draw build the list again.
constexpr int32_t kModelBush = 0x2;
constexpr int32_t kModelHasPhysShape = 0x40000;
constexpr uint32_t kInvPalette[4] = {0xFF00FF, 0x00FFFF, 0xFF0000, 0x00FF00};

// The chosen bit selects a pair of colours and bit 20 one of the pair. With bit 19 asked for and
// set, and bit 20 clear, the index is 2 * 1 + 0 = 2, giving 0xFF0000. Callers add the alpha.
uint32_t InvColour(int32_t flags, int bit)
{
    return kInvPalette[2 * ((flags >> bit) & 1) + ((flags >> 20) & 1)];
}

// A polygon's normal from its first two edges.
tVect3 PolygonNormal(const std::vector<tVect3>& points)
{
    // Reads three points, so an empty polygon must be ruled out first. The result is not of unit
    // length; its sign against the plane normal is all that is used.
    return Cross(points[1] - points[0], points[2] - points[1]);
}
} // namespace

void cBspTree::GenerateInvBrushesSides()
{
    ClearInvBrushesSides();
    cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "generating inv brushes sides...\n");
    const auto addHull = [this](const std::vector<_tPlane>& planes, const tAABB& bound)
    {
        m_sideFirst.push_back(int32_t(m_sidePolys.size()));
        for (size_t k = 0; k < planes.size(); ++k)
        {
            std::vector<tVect3> polygon = bsp::HullPolygon(planes[k], bound, planes, k);
            // Polygons wound against their plane's normal are reversed, so all sides of a hull
            // face the same way relative to their planes.
            if (!polygon.empty() && Dot(PolygonNormal(polygon), planes[k].normal) < 0.0f)
                std::reverse(polygon.begin(), polygon.end());
            // An empty polygon is stored too. Side k of a hull is looked up at its first index
            // plus k, and leaving one out would shift all that follow.
            m_sidePolys.push_back(std::move(polygon));
        }
    };
    std::vector<_tPlane> planes;
    for (size_t b = 0; b < m_level.invBrushes.size(); ++b)
    {
        planes.clear();
        const tBspInvBrush& brush = m_level.invBrushes[b];
        for (int k = 0; k < brush.numPlanes; ++k)
            planes.push_back(
                m_level.planes[size_t(m_level.invBrushPlanes[size_t(m_level.invBrushPlaneStarts[b] + k)])]);
        addHull(planes, brush.bound);
    }
    for (const tBspBrush& brush : m_level.brushes)
    {
        planes.clear();
        for (int k = brush.firstSide; k < brush.firstSide + brush.numSides; ++k)
            planes.push_back(m_level.planes[size_t(m_level.brushSides[size_t(k)].plane)]);
        addHull(planes, brush.bound);
    }
    m_sidesBuilt = true;
    cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "done\n");
}

void cBspTree::ClearInvBrushesSides()
{
    m_sidePolys.clear();
    m_sideFirst.clear();
    m_sidesBuilt = false;
}

// The outline is drawn even when the fill is skipped for lack of a shader or for a point count
// outside 3 to 256. An empty polygon draws nothing.
void cBspTree::DrawSidePolygons(int hull, int count, uint32_t outline, uint32_t fill)
{
    for (int k = 0; k < count; ++k)
    {
        const std::vector<tVect3>& polygon = m_sidePolys[size_t(m_sideFirst[size_t(hull)] + k)];
        for (size_t i = 0; i < polygon.size(); ++i)
            render->DrawLine3D(polygon[i], polygon[(i + 1) % polygon.size()], outline);
        if (m_invBrushShader < 0 || polygon.size() < 3 || polygon.size() > 256) continue;
        std::vector<tVXColor> fan(polygon.size());
        for (size_t i = 0; i < polygon.size(); ++i)
            fan[i] = {polygon[i], fill, 0.0f, 0.0f};
        render->SetShader(m_invBrushShader);
        // A fan of n points makes n - 2 triangles: five points give 3 triangles and 9 indexes.
        const int triangles = int(polygon.size()) - 2;
        render->PushDynamicElements(fan.data(), int(fan.size()), triFanIndexes, 3 * triangles,
                                    RENDER_VERTEX_COLOR, RENDER_PRIMITIVE_TRILIST, triangles,
                                    RENDER_BATCH_WORLD_SPACE);
    }
}

// The physics shapes of the static models that have one, bushes bent as they are drawn.
void cBspTree::DrawStaticPhysColl(const _tPlane (&view)[6])
{
    for (size_t m = 0; m < m_level.models.size(); ++m)
    {
        const tBspModel& record = m_level.models[m];
        cModelStatic* model = GetModelStatic(int(m));
        if (!model || !(record.flags & kModelHasPhysShape) ||
            !cRenderCamera::BoxInView(view, record.bound, 0x3F))
            continue;
        m3x3 sway;
        if ((record.flags & kModelBush) && GetBushSway(record.bush, sway))
        {
            // A model without a transform record is drawn at scale 1.
            const float s = m < m_level.modelXforms.size() ? m_level.modelXforms[m].scale : 1.0f;
            model->SetRot(sway);
            model->SetScale({s, s, s}, 0);
        }
        const uint32_t colour = InvColour(record.flags, 19);
        model->DrawPhysColl(colour | 0xFF000000u, m_invBrushShader, colour | 0x7F000000u);
    }
}

void cBspTree::DrawInvisible(tBspFlush& pass)
{
    if (!render) return;
    if (!m_sidesBuilt) GenerateInvBrushesSides();
    const cRenderCamera& camera = render->GetCamera();
    _tPlane view[6];
    // The planes are copied so that the nearer far plane affects this view alone and leaves the
    // camera as it was.
    std::copy(camera.GetPlanes(), camera.GetPlanes() + 6, view);
    const tVect3 forward = Unit(camera.GetZAxis());
    // The far plane faces along the view at the smaller of drawInvisibleDist and the camera's own
    // far distance. For a camera at the origin looking along +z, with limits 10000 and 20000, it
    // is the plane z = 10000.
    view[CAMERA_PLANE_FAR].normal = forward;
    view[CAMERA_PLANE_FAR].d =
        Dot(forward, camera.GetPosition()) + std::min(drawInvisibleDist, camera.GetZFar());
    DrawStaticPhysColl(view);
    const int inv = int(m_level.invBrushes.size());
    for (size_t b = 0; b < m_level.brushes.size(); ++b)
    {
        const tBspBrush& brush = m_level.brushes[b];
        if (!cRenderCamera::BoxInView(view, brush.bound, 0x3F)) continue;
        // Brush hulls follow the invisible ones: with three invisible brushes, brush 0 is hull 3.
        DrawSidePolygons(inv + int(b), brush.numSides, 0xFFFFFF00u, 0x3FFFFF00u);
        if (!(brush.flags & 0x8)) continue;
        for (int k = brush.firstSide; k < brush.firstSide + brush.numSides; ++k)
            DrawSurfWire(m_level.brushSides[size_t(k)].surf, 0xFFFF00FFu);
    }
    // An invisible brush may be listed in several visible leaves. Stamping it with a fresh select
    // frame keeps it from being drawn twice.
    const int frame = IncSelectFrame();
    for (int i = 0; i < pass.numVisLeafs; ++i)
    {
        const int leaf = pass.visLeafs[size_t(i)].leaf;
        const uint16_t* list = LeafInvBrushes(leaf);
        // The list can be null for a leaf, which the loop condition checks before reading an
        // entry.
        for (int k = 0; list && k < m_level.leafs[size_t(leaf)].numInvBrushes; ++k)
        {
            tBspInvBrush& brush = m_level.invBrushes[list[k]];
            if (brush.selectFrame == frame || !cRenderCamera::BoxInView(view, brush.bound, 0x3F)) continue;
            brush.selectFrame = frame;
            const uint32_t colour = InvColour(brush.flags, 9);
            // Flag 0x400 overrides the palette colour for both outline and fill.
            const uint32_t outline = brush.flags & 0x400 ? 0xFF0000FFu : colour | 0xFF000000u;
            DrawSidePolygons(list[k], brush.numPlanes, outline,
                             brush.flags & 0x400 ? 0x7F0000FFu : colour | 0x7F000000u);
        }
    }
}
