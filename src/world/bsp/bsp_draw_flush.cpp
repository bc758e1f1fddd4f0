// The flush of a pass in its fixed order: sky, terrain, opaque world surfaces, entities, static
// models, billboards, lights and shadows, blended surfaces, water and late models, sorted
// entities, rain, grass and the debug views, with the game's callbacks between them.
#include "quorblet/bsp_tree.h"
#include "world/bsp/bsp_model_flags.h"

#include "quorblet/model_manager.h"
#include "quorblet/model_static.h"
#include "quorblet/render.h"
#include "quorblet/render_interface.h"
#include "quorblet/terrain.h"

#include <algorithm>

namespace
{
// Draws a prepared pass. FlushPass sets up the model projectives, regroups the model and billboard
// lists by projective when there are at least two, then runs the stages and the debug views. Model
// lists go through DrawModelList, which draws a list whole or bucket by bucket, using the bucket
// ends that the regrouping left behind. The regrouping therefore has to come first, and both
// places must keep the same threshold of two. The enumerators below serve as indexes into
// m_callbacks.
enum eCallback
{
    AFTER_ENTITY,
    BEFORE_GRASS,
    AFTER_GRASS,
    AFTER_SKY,
    AFTER_TERRAIN
};
constexpr int kPostProcessValue = 12;

void FlushRender()
{
    render->Flush();
}
} // namespace

// With useFlush off, the terrain is still flushed, provided it is switched on and the pass is at
// depth 0; nothing else is drawn. Bit 0 of drawmode gates the normal stages, while the debug views
// run regardless of it.
void cBspTree::FlushPass(tBspFlush& pass)
{
    if (!useFlush)
    {
        if (m_terrain && drawTerrain && m_passDepth == 0) m_terrain->Flush();
        return;
    }
    BeginModelProjectives();
    if (m_projectives.models.size() >= 2) SortByProjectiveGroup(pass);
    if (drawmode & 1) FlushStages(pass);
    FlushDebug(pass);
}

// Callbacks don't depend on the stage beside them: AFTER_SKY runs with drawSky at 0 and
// BEFORE_GRASS with drawGrass at 0. AFTER_ENTITY is the exception, gated by drawAfterEtity. An
// empty callback slot is skipped.
void cBspTree::FlushStages(tBspFlush& pass)
{
    const auto callback = [this](eCallback which)
    {
        if (m_callbacks[which]) m_callbacks[which]();
    };
    // Lights and shadows are precached here, ahead of all drawing, and drawn further down once the
    // opaque surfaces, plain entities and main models are done.
    if (drawEnts)
    {
        ForEachVisEnt(pass, &cBspEntityDraw::PrecacheDynamicLight, false);
        ForEachVisEnt(pass, &cBspEntityDraw::PrecacheShadow, true);
    }
    if (drawSky && m_sky) m_sky->Draw();
    FlushRender();
    callback(AFTER_SKY);
    FlushRender();
    if (m_terrain && drawTerrain && m_passDepth == 0) m_terrain->Flush();
    callback(AFTER_TERRAIN);
    const tDrawGroup& opaque = m_drawGroups[2];
    if (opaque.count > 0) FlushSurfs(pass, opaque.start, opaque.start + opaque.count);
    FlushRender();
    if (drawEnts)
        for (int i = 0; i < pass.entLists[tBspFlush::ENTS_PLAIN].Count(); ++i)
            if (tBspEntityLinks* e = pass.entLists[tBspFlush::ENTS_PLAIN].At(i).entity; e->draw)
                e->draw->Draw();
    // The main list is drawn in two passes with the billboards between them; entries flagged
    // MODEL_ENTRY_SECOND_PASS wait for the second.
    const bool mainModels = drawModels && pass.mainModels.count > 0;
    if (mainModels) DrawModelList(pass.mainModels, 1);
    if (drawBillboards) FlushBillboards(pass);
    if (mainModels) DrawModelList(pass.mainModels, 2);
    if (m_sun && m_sun->draw) m_sun->draw->Draw();
    FlushRender();
    if (drawEnts)
    {
        ForEachVisEnt(pass, &cBspEntityDraw::DrawDynamicLight, false);
        ForEachVisEnt(pass, &cBspEntityDraw::DrawShadow, true);
    }
    FlushRender();
    const tDrawGroup& blended = m_drawGroups[3];
    if (blended.count > 0) FlushSurfs(pass, blended.start, blended.start + blended.count);
    FlushRender();
    if (drawAfterEtity) callback(AFTER_ENTITY);
    // The camera counts as in water when GetContent gives 1 at its position, but not while a
    // reflection is drawn.
    if (drawModels) DrawLateLists(!m_inReflection && GetContent(pass.camPos) == 1);
    if (drawEnts) DrawEntityLists(pass);
    if (m_rain && drawRain && !m_inReflection && m_passDepth == 0) m_rain->Draw();
    callback(BEFORE_GRASS);
    if (m_grass && drawGrass && !m_inReflection && m_passDepth == 0) m_grass->Draw();
    callback(AFTER_GRASS);
}

// The member pointer lets one loop serve both precaching and drawing. Entities without a draw
// object are skipped, and with shadowsOnly so are those lacking RFLAG_SHADOW.
void cBspTree::ForEachVisEnt(tBspFlush& pass, void (cBspEntityDraw::*call)(), bool shadowsOnly)
{
    for (int i = 0; i < pass.numVisEnts; ++i)
    {
        tBspEntityLinks* e = pass.visEnts[i];
        if (e->draw && (!shadowsOnly || (e->rflags & tBspEntityLinks::RFLAG_SHADOW))) (e->draw->*call)();
    }
}

// The camera's side of the water decides the order: from inside, late models come before the water
// models; from outside, after them.
void cBspTree::DrawLateLists(bool inWater)
{
    if (inWater && m_pass.lateModels.count > 0) DrawModelList(m_pass.lateModels, 0);
    if (m_pass.waterModels.count > 0)
    {
        // With the post-process setting at 1 the water models are drawn twice, first with the
        // pipeline value at 1. It is put back to 0 before the second, ordinary draw.
        const bool post = renderInterface && renderInterface->GetConfig().word[RCFG_POSTPROCESS] == 1;
        if (post)
        {
            render->SetPipelineValue(kPostProcessValue, 1);
            DrawModelList(m_pass.waterModels, 0);
            render->SetPipelineValue(kPostProcessValue, 0);
        }
        DrawModelList(m_pass.waterModels, 0);
    }
    if (!inWater && m_pass.lateModels.count > 0) DrawModelList(m_pass.lateModels, 0);
}

void cBspTree::DrawEntityLists(tBspFlush& pass)
{
    cSortList& sorted = pass.entLists[tBspFlush::ENTS_SORTED];
    // Sorted entities must be in order before the loop, and the whole sorted list is drawn before
    // the first late one. The late list keeps the order in which it was filled.
    if (sorted.Count() >= 2) sorted.Sort();
    for (cSortList* list : {&sorted, &pass.entLists[tBspFlush::ENTS_LATE]})
        for (int i = 0; i < list->Count(); ++i)
            if (tBspEntityLinks* e = list->At(i).entity; e->draw) e->draw->Draw();
}

void cBspTree::DrawModelEntry(const tBspModelEntry& entry)
{
    cModelStatic* model = GetModelStatic(entry.model);
    if (!model) return;
    // Of the record's flags, just bits 0 and 22 are passed on.
    model->Draw(m_level.models[entry.model].flags & 0x400001);
}

// which: 0 every entry; 1 the first pass of the main list (entries drawn front to back); 2 its
// second pass, back to front.
void cBspTree::DrawModelList(tBspModelList& list, int which)
{
    const auto wanted = [which](const tBspModelEntry& e)
    { return which == 0 || ((e.flags & MODEL_ENTRY_SECOND_PASS) != 0) == (which == 2); };
    const auto drawRange = [&](int first, int end)
    {
        if (which == 2)
        {
            // Back to front holds within the given range. When the list is split into buckets, the
            // buckets themselves still run forward.
            for (int i = end - 1; i >= first; --i)
                if (wanted(list.entries[size_t(i)])) DrawModelEntry(list.entries[size_t(i)]);
            return;
        }
        for (int i = first; i < end; ++i)
        {
            const tBspModelEntry& e = list.entries[size_t(i)];
            if (!wanted(e)) continue;
            m3x3 sway;
            const int bush = m_level.models[e.model].bush;
            cModelStatic* model = (e.flags & MODEL_ENTRY_BUSH) ? GetModelStatic(e.model) : nullptr;
            // The sway has to be set before the entry is drawn. It is applied in the first pass
            // alone; the other modes set no rotation here.
            if (which == 1 && model && GetBushSway(bush, sway))
            {
                const float s =
                    e.model < m_level.modelXforms.size() ? m_level.modelXforms[e.model].scale : 1.0f;
                model->SetRot(sway);
                model->SetScale({s, s, s}, 0);
            }
            DrawModelEntry(e);
        }
    };
    if (m_projectives.models.size() < 2)
    {
        drawRange(0, list.count);
        if (modelManager) modelManager->FlushMeshes();
        return;
    }
    int first = 0;
    // Each bucket is flushed before the next begins, so meshes of different projective groups are
    // not flushed together. Ends of {2, 2, 5} draw entries 0 to 1, then an empty bucket, then 2 to
    // 4.
    for (int32_t end : list.bucketEnds)
    {
        drawRange(first, std::min(end, list.count));
        if (modelManager) modelManager->FlushMeshes();
        first = end;
    }
}

namespace
{
// Stable counting sort of entries into groups; ends[g] becomes the end of group g.
template <class tEntry, class tGroupOf>
void SortIntoGroups(std::vector<tEntry>& entries, std::vector<tEntry>& buffer, int count,
                    std::vector<int32_t>& ends, const tGroupOf& groupOf)
{
    // The caller must size ends for every group and buffer for at least count entries. With group
    // sizes {2, 0, 3}, ends holds those counts first, then the starts {0, 2, 2}, and after placing
    // has advanced each start, the ends {2, 2, 5}.
    std::fill(ends.begin(), ends.end(), 0);
    for (int i = 0; i < count; ++i)
        ++ends[size_t(groupOf(entries[size_t(i)]))];
    int32_t start = 0;
    for (int32_t& end : ends)
    {
        const int32_t n = end;
        end = start;
        start += n;
    }
    for (int i = 0; i < count; ++i)
        buffer[size_t(ends[size_t(groupOf(entries[size_t(i)]))]++)] = entries[size_t(i)];
    // Swapping avoids a copy back, but the two vectors trade storage, so both need room for the
    // list on later sorts.
    entries.swap(buffer);
}
} // namespace

void cBspTree::SortByProjectiveGroup(tBspFlush& pass)
{
    const int groups = int(m_projectives.models.size()) + 1;
    // Group 0 takes models without a usable projective: an index of -1 gives 1 + -1 = 0, and a
    // model beyond perModel or a number out of range also lands there. Projective 0 becomes group
    // 1, hence one group more than there are projectives.
    const auto groupOf = [this, groups](int model)
    {
        if (size_t(model) >= m_projectives.perModel.size()) return 0;
        const int g = 1 + m_projectives.perModel[size_t(model)].projective;
        return g >= 0 && g < groups ? g : 0;
    };
    for (tBspModelList* list : {&pass.mainModels, &pass.waterModels, &pass.lateModels})
        SortIntoGroups(list->entries, list->sorted, list->count, list->bucketEnds,
                       [&](const tBspModelEntry& e) { return groupOf(e.model); });
    for (tBspBillboardList& list : pass.billboards)
        SortIntoGroups(list.entries, list.sorted, list.count, list.bucketEnds,
                       [&](const tBspBillboardEntry& e) { return groupOf(e.model); });
}
