// The frame draw: the optional water-reflection pass into the reflection target, then the main
// pass. Each pass finds its rows, marks what it sees and flushes it in the fixed order.
#include "quorblet/bsp_tree.h"
#include "quorblet/light_engine.h"
#include "quorblet/log_channels.h"
#include "quorblet/model_lod.h"
#include "quorblet/render.h"
#include "quorblet/render_camera.h"
#include "quorblet/render_pipeline_interfaces.h"
#include "quorblet/shader.h"
#include "quorblet/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Restores an int when the scope ends.
class cSavedInt
{
public:
    explicit cSavedInt(int& value) : m_value(value), m_saved(value) {}
    ~cSavedInt() { m_value = m_saved; }
    cSavedInt(const cSavedInt&) = delete;
    cSavedInt& operator=(const cSavedInt&) = delete;

private:
    int& m_value;
    int m_saved;
};

// Only the position is checked. A NaN would pass through the clamp that fills camCell in MarkPass,
// and casting it to int32_t there is undefined.
bool CameraUsable(const cRenderCamera& camera)
{
    const tVect3 p = camera.GetPosition();
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
} // namespace

// Sizes the pass buffers from the loaded level, the m_flush split, the projectives and the
// billboard kinds, so those must be in place first. It also forgets cached visibility leaves,
// whose numbers belong to one level.
void cBspTree::SizePass()
{
    tBspFlush& f = m_pass;
    // One bit per surface and at least one word even for none: 63 surfaces take 2 words, 64 take
    // 3.
    f.surfBits.assign((m_level.surfs.size() + 32) / 32, 0);
    f.visLeafs.assign(m_level.leafs.size(), tBspVisLeaf{0, 0});
    f.numVisLeafs = f.numVisEnts = 0;
    const size_t groups = m_projectives.models.size() + 1;
    const auto size = [groups](tBspModelList& list, int capacity)
    {
        list.entries.assign(size_t(std::max(capacity, 0)), tBspModelEntry{0, 0});
        list.sorted = list.entries;
        list.bucketEnds.assign(groups, 0);
        list.count = 0;
    };
    size(f.mainModels, m_flush.split[0]);
    size(f.waterModels, m_flush.split[1]);
    size(f.lateModels, m_flush.split[2]);
    for (int k = 0; k < tBspFlush::MAX_BILLBOARD_KINDS; ++k)
    {
        tBspBillboardList& list = f.billboards[k];
        const size_t instances =
            size_t(std::count_if(m_level.models.begin(), m_level.models.end(),
                                 [k](const tBspModel& m) { return int8_t(m.billboard) == k; }));
        list.entries.assign(k < int(m_billboards.kinds.size()) ? instances : 0, tBspBillboardEntry{});
        list.sorted = list.entries;
        list.bucketEnds.assign(groups, 0);
        list.count = 0;
    }
    f.ownLeafRow.assign(LeafRowBytes(), 0);
    f.ownModelRow.assign(ModelRowBytes(), 0);
    f.pvsLeafs = m_defaultPvs.leafs;
    f.pvsModels = m_defaultPvs.models;
    m_rvisLeafRow.assign(LeafRowBytes(), 0);
    m_rvisModelRow.assign(ModelRowBytes(), 0);
    m_cachedRvisLeaf = -1;
    // -2 rather than -1, because UpdateTerrain can receive -1 as a real argument. Starting from -1
    // would make that first call look unchanged and skip resetting the terrain's clip and row.
    m_terrainLeaf = -2;
}

void cBspTree::Draw()
{
    if (!render || m_level.nodes.empty() || !CameraUsable(render->GetCamera())) return;
    const float level = m_level.waterReflectionHeight;
    const int savedUse = cPipelineInterfacePertRR::m_bUseReflection;
    if (render->GetCameraPos().y < level && !drawUnderWaterReflection)
        cPipelineInterfacePertRR::m_bUseReflection = 0;
    if (ReflectionWanted(level) && cPipelineInterfacePertRR::m_pInstance->SetRenderTarget())
        DrawReflection(level);
    // Comes second because both passes share m_pass, and marking here replaces the reflection's
    // marks. Null leafs make MarkPass take visibility from the camera's own leaf.
    DrawPass(0, nullptr, nullptr, 0);
    cPipelineInterfacePertRR::m_bUseReflection = savedUse;
}

void cBspTree::DrawZones()
{
    const cSavedInt saved(usePortals);
    usePortals = 1;
    Draw();
}

bool cBspTree::ReflectionWanted(float) const
{
    if (m_waterRefModels.empty() || !cPipelineInterfacePertRR::m_pInstance ||
        !cPipelineInterfacePertRR::m_bUseReflection)
        return false;
    tLeafPvs pvs;
    GetLeafPvs(pvs, GetLeaf(render->GetCameraPos()), true);
    for (int16_t m : m_waterRefModels)
    {
        if (m < 0 || m >= m_level.numModels) continue;
        // The row is only tested for models below maxModel; a higher index counts as potentially
        // visible and the view test alone decides.
        if ((m >= tLeafPvs::maxModel || pvs.TestModel(m)) &&
            render->GetCamera().BoxInView(m_level.models[size_t(m)].bound, 63))
            return true;
    }
    return false;
}

// Draws a depth 0 pass from the camera mirrored in the water plane. The caller must have set the
// render target already, but it is restored here, with the camera, skip flags, terrain side and
// minimum LOD.
void cBspTree::DrawReflection(float level)
{
    const float savedLod = g_fMinLod;
    g_fMinLod = 1.0f;
    const cRenderCamera restore = render->GetCamera();
    cRenderCamera mirrored = restore;
    const tVect3 eye = restore.GetPosition();
    const bool below = eye.y < level;
    const bool reflectionRows = m_level.leafRVis.HasPacked();
    // Packed reflection rows are looked up by the real eye's leaf. Without them, the leaf just
    // under the surface at the eye's x and z supplies ordinary visibility instead.
    const int leaf = reflectionRows ? GetLeaf(eye) : GetLeaf({eye.x, level - 0.01f, eye.z});
    if (m_terrain)
    {
        size_t length = 0;
        if (leaf != -1 && m_level.terrainRVis.HasPacked() &&
            size_t(leaf) < m_level.terrainRVis.rowStarts.size())
        {
            const uint8_t* row = m_level.terrainRVis.PackedRow(leaf, &length);
            m_terrain->SetRefPvsPk(row, int(length));
        }
        // Must run before SetReflection, since UpdateTerrain returns at once while the terrain
        // reports a reflection side. The -1 is replaced by the eye's leaf.
        UpdateTerrain(-1, &eye);
        m_terrain->SetReflection(1, below ? 1 : 2);
    }
    m4x4 world = restore.GetInvViewMatrix();
    // Negates the entries where exactly one index is 1, which equals flipping y on both sides of
    // the matrix. The two flips cancel in the determinant, so a rotation stays a rotation and
    // culling need not be reversed.
    for (const auto& [row, column] : {std::pair{0, 1}, {1, 0}, {1, 2}, {2, 1}})
        world[row][column] = -world[row][column];
    // Puts the eye equally far across the plane: level 10 and eye height 13 give 7.
    world.SetRow(3, {eye.x, 2.0f * level - eye.y, eye.z});
    mirrored.SetPosRot(world);
    render->SetCamera(mirrored);
    const uint32_t savedLeafSkip = leafSkipFlags, savedModelSkip = modelSkipFlags;
    // Set before DrawPass, which copies both masks into m_pass. An eye at or above the water turns
    // on 0x10 and 0x800, one below it 0x20 and 0x1000.
    leafSkipFlags = (leafSkipFlags & ~0x30u) | (below ? 0x20u : 0x10u);
    modelSkipFlags = (modelSkipFlags & ~0x1800u) | 0x600u | (below ? 0x1000u : 0x800u);
    m_inReflection = 1;
    DrawPass(0, nullptr, &leaf, 1);
    m_inReflection = 0;
    leafSkipFlags = savedLeafSkip;
    modelSkipFlags = savedModelSkip;
    if (m_terrain) m_terrain->SetReflection(0, 0);
    render->SetCamera(restore);
    cPipelineInterfacePertRR::m_pInstance->RestoreRenderTarget();
    g_fMinLod = savedLod;
}

void cBspTree::DrawPass(int depth, const tFrustum* frustum, const int* leafs, int numLeafs)
{
    Count(BSP_QUERY_DRAW);
    if (m_terrain) m_terrain->SetUseFlush(useFlush);
    // Deeper passes add to these totals, while each depth 0 pass starts them again. After Draw
    // they therefore hold the main pass without the reflection.
    if (depth == 0) m_numVisModels = m_numVisEnts = 0;
    m_pass.modelSkip = modelSkipFlags;
    m_pass.leafSkip = leafSkipFlags;
    if (m_terrain) m_terrain->SetDrawMode(drawmode);
    // With useMark off, the marks of the last marked pass are flushed again, so the visible set
    // stays still while the camera moves.
    if (useMark) MarkPass(depth, frustum, leafs, numLeafs);
    const bool reversed = depth & 1;
    if (reversed) cShader::m_bReverseCulling = !cShader::m_bReverseCulling;
    const int savedDepth = m_passDepth;
    m_passDepth = depth;
    // Tested after MarkPass, which sets camPos. The old fog is read before being replaced, so it
    // can be put back.
    const bool waterFogged =
        forceWaterFog && !m_inReflection && waterFog.on && GetContent(m_pass.camPos) == 1;
    const int fogWas = render->GetFog();
    const unsigned fogColour = render->GetFogColor();
    const float fogStart = render->GetFogStart(), fogEnd = render->GetFogEnd();
    if (waterFogged) render->EnableFog(waterFog.color, waterFog.start, waterFog.end);
    FlushPass(m_pass);
    for (const tBspModelList* list : {&m_pass.mainModels, &m_pass.waterModels, &m_pass.lateModels})
        m_numVisModels += list->count;
    for (const cSortList& list : m_pass.entLists)
        m_numVisEnts += list.Count();
    if (waterFogged)
    {
        if (fogWas)
            render->EnableFog(fogColour, fogStart, fogEnd);
        else
            render->DisableFog();
    }
    m_passDepth = savedDepth;
    if (reversed) cShader::m_bReverseCulling = !cShader::m_bReverseCulling;
    if (drawCache)
    {
        DrawHitCache();
        render->DrawAABB(m_hitCache.box, 0xFFFFFFFFu);
    }
}

// Fills m_pass for one view. Old lists are emptied, visibility rows chosen, the frame stamped and
// the planes compiled before any marking starts.
void cBspTree::MarkPass(int depth, const tFrustum* frustum, const int* leafs, int numLeafs)
{
    tBspFlush& pass = m_pass;
    const cRenderCamera& camera = render->GetCamera();
    pass.camPos = camera.GetPosition();
    const int cameraLeaf = GetLeaf(pass.camPos);
    for (cSortList& list : pass.entLists)
        list.Clear();
    for (tBspModelList* list : {&pass.mainModels, &pass.waterModels, &pass.lateModels})
        list->count = 0;
    for (tBspBillboardList& list : pass.billboards)
        list.count = 0;
    pass.numVisLeafs = pass.numVisEnts = 0;
    if (lightEngine) lightEngine->ReleaseAllDynamicLights();
    if (lightEngine) lightEngine->ReleaseAllShadowShaders();
    if (!leafs)
    {
        UpdateVis(pass, cameraLeaf);
        if (depth == 0) UpdateTerrain(cameraLeaf, nullptr);
    }
    else if (m_inReflection && m_level.leafRVis.HasPacked() && m_level.modelRVis.HasPacked())
    {
        const int first = leafs[0];
        // Rows are decoded only when the leaf changes; an invalid leaf keeps the last decoded
        // rows. A row that fails to decode becomes all ones, so nothing is wrongly hidden.
        if (first >= 0 && first < GetNumLeafs() && first != m_cachedRvisLeaf)
        {
            m_cachedRvisLeaf = first;
            size_t length = 0;
            const uint8_t* row = m_level.leafRVis.PackedRow(first, &length);
            if (!UnpackVisRLE(m_rvisLeafRow.data(), m_rvisLeafRow.size(), row, length))
                std::memset(m_rvisLeafRow.data(), 0xFF, m_rvisLeafRow.size());
            row = m_level.modelRVis.PackedRow(first, &length);
            if (!UnpackVisRLE(m_rvisModelRow.data(), m_rvisModelRow.size(), row, length))
                std::memset(m_rvisModelRow.data(), 0xFF, m_rvisModelRow.size());
        }
        if (m_cachedRvisLeaf >= 0)
        {
            pass.pvsLeafs = m_rvisLeafRow.data();
            pass.pvsModels = m_rvisModelRow.data();
        }
        else
            UpdateVis(pass, -1);
    }
    else
        UpdateVis(pass, leafs, numLeafs);
    // Marks are compared by frame number, so a new number retires the marks of earlier passes
    // without clearing each record.
    IncDrawFrame();
    pass.frame = m_drawFrame;
    // Tenths of a unit, cut toward zero: 1.25 becomes 12. The clamp works in double because float
    // cannot hold 2147483647 exactly, and an out of range cast is undefined.
    for (int a = 0; a < 3; ++a)
        pass.camCell[a] = int32_t(std::clamp(double(pass.camPos[a]) * 10.0, -2147483648.0, 2147483647.0));
    std::fill(pass.surfBits.begin(), pass.surfBits.end(), 0u);
    tCFrustum compiled;
    const _tPlane* planes = frustum ? frustum->planes : camera.GetPlanes();
    const int numPlanes = frustum ? std::min(frustum->numPlanes, 6) : 6;
    uint32_t mask = 0;
    for (int i = 0; i < numPlanes; ++i)
    {
        compiled.planes[i].Compile(planes[i].normal, planes[i].d);
        // Packs each plane number into its own 4 bits, with the count from bit 24: six planes give
        // 0x06543210, four give 0x04003210. A seventh would run into the count.
        mask |= uint32_t(i) << (4 * i);
    }
    mask |= uint32_t(numPlanes) << 24;
    UpdateTables();
    IncSelectFrame();
    MarkLeafs(pass, compiled, mask);
    if (drawModels) MarkModels(pass, compiled, m_inReflection ? 0x4010 : 0x10);
    if (drawEnts) MarkEnts(pass, compiled);
    if (m_terrain && drawTerrain && depth == 0) m_terrain->Mark(pass.camPos);
}

void cBspTree::UpdateTables()
{
    const float fov = render->GetCamera().GetFov();
    // m_lastFov moves only when the threshold is passed, so slow drift adds up: with steps of
    // 0.004 the third one triggers.
    m_fovChanged = std::fabs(fov - m_lastFov) > 0.01f;
    if (m_fovChanged) m_lastFov = fov;
    if (!m_level.beziers.empty())
    {
        if (updateBezierLodError || m_fovChanged)
        {
            updateBezierLodError = 1;
            UpdateBezierLodError(fov);
        }
    }
    else if (updateBezierLodError)
        UpdateBezierLodError(fov);
    if (m_level.numModels > 0)
    {
        if (updateCtbInfo) UpdateCtbInfo();
        if (updateCtb || m_fovChanged)
        {
            updateCtb = 1;
            UpdateCtb(fov);
        }
    }
}

// The default rows stand when visibility is off or the leaf is -1. Row pointers are kept, so the
// rows must outlive the pass.
void cBspTree::UpdateVis(tBspFlush& pass, int leaf)
{
    tLeafPvs pvs = m_defaultPvs;
    if (useVis && leaf != -1) GetLeafPvs(pvs, leaf, true);
    pass.pvsLeafs = pvs.leafs;
    pass.pvsModels = pvs.models;
}

void cBspTree::UpdateVis(tBspFlush& pass, const int* leafs, int count)
{
    if (!useVis || count <= 0)
    {
        UpdateVis(pass, -1);
        return;
    }
    UpdateVis(pass, leafs[0]);
    // One leaf can use its row directly. Merging writes to the rows, so it works on the pass's own
    // copies.
    if (count < 2) return;
    tLeafPvs merged = GetDefaultPvs();
    merged.leafs = pass.pvsLeafs;
    merged.models = pass.pvsModels;
    CopyPvs(pass.ownLeafRow.data(), pass.ownModelRow.data(), merged);
    for (int i = 1; i < count; ++i)
        if (leafs[i] != -1)
            MergePvs(pass.ownLeafRow.data(), pass.ownModelRow.data(), GetLeafPvs(leafs[i], true));
    pass.pvsLeafs = pass.ownLeafRow.data();
    pass.pvsModels = pass.ownModelRow.data();
}

void cBspTree::UpdateTerrain(int leaf, const tVect3* pos)
{
    if (!m_terrain || m_terrain->GetReflectionSide() != 0) return;
    if (pos) leaf = GetLeaf(*pos);
    // The clip and row are handed over only on a change of leaf. With visibility off or no valid
    // leaf, both become null.
    if (leaf != m_terrainLeaf)
    {
        m_terrainLeaf = leaf;
        if (useVis && leaf >= 0 && leaf < GetNumLeafs())
        {
            m_terrain->SetUpdateBoundClip(&m_level.leafs[size_t(leaf)].bound);
            size_t length = 0;
            const uint8_t* row =
                m_level.terrainVis.HasPacked() && size_t(leaf) < m_level.terrainVis.rowStarts.size()
                    ? m_level.terrainVis.PackedRow(leaf, &length)
                    : nullptr;
            m_terrain->SetPvsPk(row, int(length));
        }
        else
        {
            m_terrain->SetUpdateBoundClip(nullptr);
            m_terrain->SetPvsPk(nullptr, 0);
        }
    }
    if (drawTerrain && pos) m_terrain->Mark(*pos);
}
