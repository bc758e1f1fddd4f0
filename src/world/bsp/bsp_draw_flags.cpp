// The draw switches packed into one word, the draw statics, and the draw frame stamps.
#include "quorblet/bsp_tree.h"

#include <climits>

// Keeps the draw switches as separate ints and turns them into one 32-bit word and back through a
// table of pointers, whose order alone fixes which bit belongs to which switch. Since getter and
// setter walk the same table, a saved word restores the same on/off pattern. Values such as
// drawmode, the skip flags and drawInvisibleDist lie outside the word and must be saved
// separately. The second half advances the draw frame counter and, when it has to restart, zeroes
// the stamps on the level's records with it, so that an old stamp cannot equal a number handed out
// again.
int cBspTree::useLightmap = 1, cBspTree::useTextures = 1, cBspTree::showSky = 1, cBspTree::drawSky = 1;
int cBspTree::drawBound = 0, cBspTree::drawCache = 0, cBspTree::drawRain = 1, cBspTree::drawAfterEtity = 1;
int cBspTree::drawGrass = 1, cBspTree::drawTerrain = 1, cBspTree::drawDetail = 1, cBspTree::drawPortals = 0;
int cBspTree::drawZonePortals = 0, cBspTree::drawBrushGroups = 0, cBspTree::drawInvisible = 0;
int cBspTree::drawLeafs = 0, cBspTree::drawOccluders = 0, cBspTree::drawNonCollide = 1;
int cBspTree::drawMirrors = 1, cBspTree::drawModels = 1, cBspTree::drawEnts = 1, cBspTree::drawNormals = 0;
int cBspTree::useMark = 1, cBspTree::useVis = 1, cBspTree::usePortals = 1, cBspTree::useFlush = 1;
int cBspTree::useOccluders = 1, cBspTree::drawBezier = 1, cBspTree::lockSurfs = 0, cBspTree::lockSky = 0;
int cBspTree::drawUnderWaterReflection = 0, cBspTree::drawBillboards = 1;
int cBspTree::drawmode = 1;
uint32_t cBspTree::modelSkipFlags = 0, cBspTree::leafSkipFlags = 0;
int cBspTree::forceWaterFog = 0;
int cBspTree::drawInvisibleEnts = 0;
float cBspTree::drawInvisibleDist = 10000.0f;
int cBspTree::triCount[3] = {5000, 7500, 10000};

namespace
{
// These two live at file scope, so all cBspTree objects share one setting.
int underWaterCull = 0;
float underWaterCullDistance = 0.0f;

// The switches in bit order, bit 0 first.
int* const kSwitches[32] = {&cBspTree::useLightmap,
                            &cBspTree::useTextures,
                            &cBspTree::showSky,
                            &cBspTree::drawSky,
                            &cBspTree::drawBound,
                            &cBspTree::drawCache,
                            &cBspTree::drawRain,
                            &cBspTree::drawAfterEtity,
                            &cBspTree::drawGrass,
                            &cBspTree::drawTerrain,
                            &cBspTree::drawDetail,
                            &cBspTree::drawPortals,
                            &cBspTree::drawZonePortals,
                            &cBspTree::drawBrushGroups,
                            &cBspTree::drawInvisible,
                            &cBspTree::drawLeafs,
                            &cBspTree::drawOccluders,
                            &cBspTree::drawNonCollide,
                            &cBspTree::drawMirrors,
                            &cBspTree::drawModels,
                            &cBspTree::drawEnts,
                            &cBspTree::drawNormals,
                            &cBspTree::useMark,
                            &cBspTree::useVis,
                            &cBspTree::usePortals,
                            &cBspTree::useFlush,
                            &cBspTree::useOccluders,
                            &cBspTree::drawBezier,
                            &cBspTree::lockSurfs,
                            &cBspTree::lockSky,
                            &cBspTree::drawUnderWaterReflection,
                            &cBspTree::drawBillboards};
} // namespace

// Any nonzero value counts as on. With useLightmap and showSky as the sole switches set, bits 0
// and 2 give 1 | 4 = 5.
uint32_t cBspTree::GetDrawFlags()
{
    uint32_t flags = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (*kSwitches[bit]) flags |= 1u << bit;
    return flags;
}

// Overwrites all 32 switches, so a clear bit turns its switch off. A switch receives the masked
// bit itself and not 1: bit 3 stores 8 in drawSky. Test switches for nonzero, not for equality
// with 1.
void cBspTree::SetDrawFlags(uint32_t flags)
{
    for (int bit = 0; bit < 32; ++bit)
        *kSwitches[bit] = int(flags & (1u << bit));
}

void cBspTree::SetUnderWaterCullDistance(int on, float distance)
{
    underWaterCull = on;
    underWaterCullDistance = distance;
}

void cBspTree::GetUnderWaterCullDistance(int& on, float& distance)
{
    on = underWaterCull;
    distance = underWaterCullDistance;
}

void cBspTree::IncDrawFrame()
{
    // Incrementing INT_MAX would overflow a signed int, so the count restarts. It resumes at 1
    // because the reset leaves the stamps at 0, and a counter of 0 would match them all.
    if (m_drawFrame == INT_MAX)
    {
        ResetDrawFrame();
        m_drawFrame = 1;
        return;
    }
    ++m_drawFrame;
}

// A record type that gains a drawFrame stamp needs its own loop here, or its old stamps survive
// the restart.
void cBspTree::ResetDrawFrame()
{
    m_drawFrame = 0;
    m_pass.frame = 0;
    ForgetNodeLeafSpans();
    for (tBspLeaf& leaf : m_level.leafs)
        leaf.drawFrame = 0;
    for (tSurfaceBsp& surf : m_level.surfs)
        surf.drawFrame = 0;
    for (tBspModel& model : m_level.models)
        model.drawFrame = 0;
    for (tBspBrush& brush : m_level.brushes)
        brush.drawFrame = 0;
    for (tBspBrushGroup& group : m_level.brushGroups)
        group.drawFrame = 0;
    for (tBezierPath& patch : m_level.beziers)
        patch.drawFrame = 0;
    for (tBspZone& zone : m_level.zones)
        zone.drawFrame = 0;
    for (tBspDrawZone& zone : m_level.drawZones)
        zone.drawFrame = 0;
    for (tBspZonerGroup& portal : m_level.zonePortals)
        portal.drawFrame = 0;
    // Entities are reached through the leaf links of each pool set. One linked to several leaves
    // is zeroed several times, which does no harm.
    for (const tBspLinkPools& pools : m_links)
        for (const tBspLinkPools::tLeafLink& link : pools.leafLinks)
            if (link.entity) link.entity->drawFrame = 0;
}
