// Marking of a draw pass: the visible leaves front to back under a shrinking plane mask, the
// static models they list (with their distance classes and billboards) and the entities linked to
// them, each stamped with the pass frame.
#include "quorblet/bsp_tree.h"
#include "world/bsp/bsp_model_flags.h"

#include "quorblet/model_static.h"
#include "quorblet/render.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

namespace
{
// Whether the row has a bit set from leaf first to leaf last (both in the row).
bool RowHasLeafIn(const uint8_t* row, int first, int last)
{
    // A node with no leaves below it carries the span INT32_MAX to -1, which ends here before it
    // can index the row.
    if (first > last) return false;
    int byte = first >> 3;
    const int lastByte = last >> 3;
    // low keeps the bits from first upward in its byte, high those up to last. For leaves 3 to 12,
    // low is 0xF8 on byte 0 and high is 0x1F on byte 1. When both ends share a byte, the two masks
    // apply together.
    const auto low = uint8_t(0xFFu << (first & 7)), high = uint8_t(0xFFu >> (7 - (last & 7)));
    if (byte == lastByte) return (row[byte] & low & high) != 0;
    if (row[byte++] & low) return true;
    // Eight bytes are taken at a time while they end before lastByte, which needs its own mask.
    // memcpy allows an unaligned start, and byte order does not matter because the word is only
    // compared with zero.
    for (; byte + 8 <= lastByte; byte += 8)
    {
        uint64_t word;
        std::memcpy(&word, row + byte, sizeof(word));
        if (word) return true;
    }
    for (; byte < lastByte; ++byte)
        if (row[byte]) return true;
    return (row[lastByte] & high) != 0;
}
} // namespace

// Appends the kept leaves to pass.visLeafs, which MarkModels and MarkEnts then walk. The root's
// span is tested here because MarkLeafsRec tests only the spans of children before it descends.
void cBspTree::MarkLeafs(tBspFlush& pass, const tCFrustum& frustum, uint32_t mask)
{
    if (m_level.nodes.empty()) return;
    // The spans are built on first use and kept. The size comparison cannot notice a different
    // tree with the same number of nodes; ForgetNodeLeafSpans covers that case by emptying the
    // array.
    if (m_nodeLeafSpans.size() != m_level.nodes.size()) BuildNodeLeafSpans();
    const tNodeLeafSpan& all = m_nodeLeafSpans[0];
    if (RowHasLeafIn(pass.pvsLeafs, all.first, all.last)) MarkLeafsRec(0, pass, frustum, mask);
}

void cBspTree::ForgetNodeLeafSpans()
{
    m_nodeLeafSpans.clear();
}

// Children come after their node in a walk from the root, so the spans are summed in its
// reverse. Each node is walked once even in a tree load would refuse.
void cBspTree::BuildNodeLeafSpans()
{
    const size_t numNodes = m_level.nodes.size();
    const int numLeafs = GetNumLeafs();
    // The inverted span is neutral for the min and max below, so a child that adds nothing leaves
    // its parent's span unchanged.
    m_nodeLeafSpans.assign(numNodes, tNodeLeafSpan{INT32_MAX, -1});
    std::vector<int> order, pending{0};
    std::vector<bool> seen(numNodes, false);
    while (!pending.empty())
    {
        const int node = pending.back();
        pending.pop_back();
        // A node can be pushed by two parents before it is popped, so the test on pushing is not
        // enough.
        if (seen[size_t(node)]) continue;
        seen[size_t(node)] = true;
        order.push_back(node);
        // A negative child is a leaf, stored as its complement: leaf 5 is -6. Zero is the root,
        // which is not accepted as a child.
        for (const int child : m_level.nodes[size_t(node)].children)
            if (child > 0 && size_t(child) < numNodes && !seen[size_t(child)]) pending.push_back(child);
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it)
    {
        tNodeLeafSpan& span = m_nodeLeafSpans[size_t(*it)];
        for (const int child : m_level.nodes[size_t(*it)].children)
        {
            tNodeLeafSpan below{INT32_MAX, -1};
            // An out-of-range leaf or node falls through both tests and leaves below empty.
            if (child < 0 && ~child < numLeafs)
                below = {~child, ~child};
            else if (child > 0 && size_t(child) < numNodes)
                below = m_nodeLeafSpans[size_t(child)];
            span.first = std::min(span.first, below.first);
            span.last = std::max(span.last, below.last);
        }
    }
}

// mask holds the frustum planes still to be tested and is passed by value, so what is dropped for
// one subtree does not affect its siblings. Once it is zero, the box tests below are skipped.
void cBspTree::MarkLeafsRec(int node, tBspFlush& pass, const tCFrustum& frustum, uint32_t mask)
{
    if (node < 0)
    {
        const int leafIndex = ~node;
        if (leafIndex < 0 || leafIndex >= GetNumLeafs()) return;
        tBspLeaf& leaf = m_level.leafs[size_t(leafIndex)];
        // The visibility bit is tested again here because a call may come straight for a leaf;
        // leafSkip then drops leaves by their flags.
        if (!(pass.pvsLeafs[leafIndex >> 3] & (1 << (leafIndex & 7))) || (leaf.flags & pass.leafSkip)) return;
        if (mask && !ClipBoxCFrustum(leaf.bound, frustum, mask)) return;
        leaf.drawFrame = uint32_t(pass.frame);
        // The mask is stored with the leaf so that its models and entities are tested only against
        // the planes still open there.
        pass.visLeafs[size_t(pass.numVisLeafs++)] = {leafIndex, mask};
        MarkLeafSurfaces(pass, leafIndex);
        return;
    }
    const tBspNode& n = m_level.nodes[size_t(node)];
    if (mask && !ClipBoxCFrustum(n.bound, frustum, mask)) return;
    const _tPlane& plane = m_level.planes[n.plane];
    const tVect3& p = pass.camPos;
    // For an axis below 3 the dot product reduces to one coordinate of the camera.
    const float distance =
        plane.axis < 3 ? p[plane.axis] : plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z;
    // The camera's own side goes first, which gives the front-to-back order. A camera exactly on
    // the plane counts as being on the side of child 1.
    const int first = distance > plane.d ? 0 : 1;
    for (int k : {first, 1 - first})
    {
        // Leaves outside the row and nodes without row leaves are passed over without a call.
        const int child = n.children[k];
        const bool wanted = child < 0 ? uint32_t(~child) < uint32_t(GetNumLeafs()) &&
                                            (pass.pvsLeafs[~child >> 3] & (1 << (~child & 7)))
                                      : child > 0 && size_t(child) < m_nodeLeafSpans.size() &&
                                            RowHasLeafIn(pass.pvsLeafs, m_nodeLeafSpans[size_t(child)].first,
                                                         m_nodeLeafSpans[size_t(child)].last);
        if (wanted) MarkLeafsRec(child, pass, frustum, mask);
    }
}

// The surfaces of a kept leaf join the pass's surface bits, so that the world-surface stages draw
// the level's walls.
void cBspTree::MarkLeafSurfaces(tBspFlush& pass, int leafIndex)
{
    const tBspLeaf& leaf = m_level.leafs[size_t(leafIndex)];
    // The surface range is clamped to the records at both ends, so a leaf with a bad range marks
    // only surfaces that exist.
    const int end = std::min<int>(leaf.firstSurf + leaf.numSurfs, int(m_level.surfs.size()));
    for (int s = std::max(leaf.firstSurf, 0); s < end; ++s)
    {
        tSurfaceBsp& surf = m_level.surfs[size_t(s)];
        surf.drawFrame = pass.frame;
        // drawOrder is the surface's bit position: 37 sets bit 5 of word 1. A negative or too
        // large one gets the frame stamp but no bit.
        const int p = surf.drawOrder;
        if (p >= 0 && size_t(p >> 5) < pass.surfBits.size()) pass.surfBits[size_t(p >> 5)] |= 1u << (p & 31);
    }
}

void cBspTree::AddBillboardInstance(tBspFlush& pass, int model, int alpha)
{
    // The kind is the record's signed byte: a negative or unknown one is left out.
    const int kind = int8_t(m_level.models[size_t(model)].billboard);
    if (kind < 0 || kind >= int(m_billboards.kinds.size()) || kind >= tBspFlush::MAX_BILLBOARD_KINDS) return;
    tBspBillboardList& list = pass.billboards[kind];
    // A full list drops further instances silently.
    if (list.count >= int(list.entries.size())) return;
    list.entries[size_t(list.count++)] = {uint16_t(model), uint8_t(alpha), 0};
}

void cBspTree::MarkModel(tBspFlush& pass, int m, uint32_t mask, const tCFrustum& frustum, uint32_t modeMask)
{
    tBspModel& record = m_level.models[size_t(m)];
    // Only models below maxModel have a visibility bit; higher indices skip this test.
    if (m < tLeafPvs::maxModel && !((pass.pvsModels[m >> 3] >> (m & 7)) & 1)) return;
    if (uint32_t(record.flags) & pass.modelSkip) return;
    // A model listed by several leaves is handled once per select frame. The stamp is set before
    // the frustum test, so a model rejected through one leaf is not tried again through another.
    if (record.selectFrame == m_selectFrame) return;
    record.selectFrame = m_selectFrame;
    if (mask && !BoxInCFrustum(record.bound, frustum, mask)) return;
    int fade = 255;
    const bool billboard = (record.flags & bspflags::MODEL_BILLBOARD) != 0;
    // In a reflection modeMask is 0x4010, so a model that also has 0x4000 set skips the distance
    // fading. With 0x10 alone that bit is ignored.
    if ((uint32_t(record.flags) & modeMask) == 0x10)
    {
        const int64_t d2 = CtbDistanceSq(m, pass.camPos);
        // Limits and distances are squared, so the fades run linearly in squared distance. When
        // both limits are equal, none of the three divisions below is reached.
        const int64_t farSq = m_ctbLimits[record.distClass][0], nearSq = m_ctbLimits[record.distClass][1];
        if (billboard)
        {
            if (d2 >= farSq)
            {
                AddBillboardInstance(pass, m, 255);
                return;
            }
            if (d2 > nearSq)
            {
                // Between the limits, model and billboard are drawn together. With limits 100 and
                // 400 and d2 at 250, c is 0.5: the model gets 127 and the billboard 170. The
                // billboard starts near 85 at the near limit and reaches 255 at the far one.
                const float c = 1.0f - float(d2 - nearSq) / float(farSq - nearSq);
                fade = int(255.0f * c);
                AddBillboardInstance(pass, m, 255 - int(170.0f * c));
            }
        }
        else if (record.flags & bspflags::MODEL_INVERSE_CLASS)
        {
            // The inverse class is hidden up close and fades in with distance: 0 at the near
            // limit, 127 halfway, 255 from the far limit on.
            if (d2 < nearSq) return;
            fade = d2 >= farSq ? 255 : int(255.0f * (1.0f - float(d2 - farSq) / float(nearSq - farSq)));
        }
        else
        {
            if (d2 > farSq) return;
            fade = d2 <= nearSq ? 255 : int(255.0f * (1.0f - float(d2 - nearSq) / float(farSq - nearSq)));
        }
    }
    else if (billboard)
    {
        AddBillboardInstance(pass, m, 255);
        return;
    }
    record.drawFrame = pass.frame;
    cModelStatic* model = GetModelStatic(m);
    if (!model) return;
    // Only the top byte, the alpha, is replaced; the colour in the lower 24 bits is kept. It is
    // written at full fade too, so an earlier pass's alpha does not linger.
    model->SetColor((model->GetColor() & 0x00FFFFFFu) | uint32_t(fade) << 24);
    // The water flag wins when both flags are set, so a model joins exactly one list.
    if (record.flags & bspflags::MODEL_WATER_SURFACE)
        pass.waterModels.Add(m, uint32_t(record.flags));
    else if (record.flags & bspflags::MODEL_OWN_LIST)
        pass.lateModels.Add(m, uint32_t(record.flags));
    else
        pass.mainModels.Add(m, uint32_t(record.flags));
}

// Needs the leaves MarkLeafs has stored. Each model is tested under the mask of the first visible
// leaf that lists it, and the lists are filled in leaf order.
void cBspTree::MarkModels(tBspFlush& pass, const tCFrustum& frustum, uint32_t modeMask)
{
    for (int i = 0; i < pass.numVisLeafs; ++i)
    {
        const tBspVisLeaf& visible = pass.visLeafs[size_t(i)];
        const uint16_t* models = LeafModels(visible.leaf);
        const int count = m_level.leafs[size_t(visible.leaf)].numModels;
        for (int k = 0; k < count; ++k)
            if (models[k] < m_level.models.size())
                MarkModel(pass, models[k], visible.mask, frustum, modeMask);
    }
}

void cBspTree::MarkEnts(tBspFlush& pass, const tCFrustum& frustum)
{
    // useServer picks both the pool and the list head in the leaf. They must match, because the
    // head is an index into that pool.
    const tBspLinkPools& pools = m_links[useServer ? 1 : 0];
    const tVect3 forward = render ? render->GetCameraZAxis() : tVect3{0, 0, 1};
    for (int i = 0; i < pass.numVisLeafs; ++i)
    {
        const tBspVisLeaf& visible = pass.visLeafs[size_t(i)];
        for (int32_t link = m_level.leafs[size_t(visible.leaf)].entityLinkHeads[useServer ? 1 : 0];
             link >= 0 && size_t(link) < pools.leafLinks.size(); link = pools.leafLinks[size_t(link)].next)
        {
            tBspEntityLinks* e = pools.leafLinks[size_t(link)].entity;
            // An entity linked to several leaves is taken once per pass frame.
            if (!e || e->drawFrame == pass.frame) continue;
            if ((e->props & tBspEntityLinks::PROP_INVISIBLE) && !drawInvisibleEnts) continue;
            if (!(e->rflags & tBspEntityLinks::RFLAG_NO_FRUSTUM))
            {
                // As with models, an entity that failed the box test is not tested again from
                // another leaf in this select frame.
                if (e->selectFrame == m_selectFrame) continue;
                e->selectFrame = m_selectFrame;
                if (visible.mask && !BoxInCFrustum(e->bound, frustum, visible.mask)) continue;
            }
            e->drawFrame = pass.frame;
            // When visEnts is full the entity is left out of it, but can still join a draw list
            // below.
            if (pass.numVisEnts < tBspFlush::MAX_ENTITIES) pass.visEnts[pass.numVisEnts++] = e;
            // Entities exempt from the frustum test appear in visEnts only, not in the draw lists.
            if (e->rflags & tBspEntityLinks::RFLAG_NO_FRUSTUM) continue;
            if (!(e->props & tBspEntityLinks::PROP_BLENDED))
                pass.entLists[tBspFlush::ENTS_PLAIN].Add(e, 0.0f);
            else if (e->props & tBspEntityLinks::PROP_DEPTH_SORTED)
            {
                // The sort key is the depth along the camera's forward axis, not the straight
                // distance to the entity.
                const tVect3 d = e->position - pass.camPos;
                pass.entLists[tBspFlush::ENTS_SORTED].Add(e, d.x * forward.x + d.y * forward.y +
                                                                 d.z * forward.z);
            }
            else
                pass.entLists[tBspFlush::ENTS_LATE].Add(e, 0.0f);
        }
    }
}

// The select frame must advance first, or stamps from the previous marking would hide models and
// entities. The leaves come next because both later steps walk them. The pass's counts are added
// to, not reset here.
void cBspTree::MarkSimple(tBspFlush& pass, const tCFrustum& frustum)
{
    IncSelectFrame();
    MarkLeafs(pass, frustum, CFRUSTUM_SIX_PLANES);
    if (drawModels) MarkModels(pass, frustum, m_inReflection ? 0x4010 : 0x10);
    if (drawEnts) MarkEnts(pass, frustum);
}
