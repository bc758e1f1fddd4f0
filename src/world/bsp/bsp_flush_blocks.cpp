// The heap blocks of the per-pass draw record, sized once after load from the level's counts:
// visibility bit rows, the static-model lists split by class, billboard instance ranges and the
// surface bit row.
#include "quorblet/bsp_tree.h"
#include "world/bsp/bsp_model_flags.h"

#include <algorithm>

namespace
{
constexpr int kPlainModelsDrawn = 1024;
constexpr int kPlainModelsDrawnInViewer = 65536;
} // namespace

void cBspTree::MakeFlushBlocks()
{
    tBspFlushBlocks& f = m_flush;
    f = tBspFlushBlocks{};
    const size_t numLeafs = m_level.leafs.size();
    f.zoneBits.assign((m_level.drawZones.size() + 31) / 32, 0);
    f.leafBits.assign((numLeafs + 7) / 8, 0);
    f.modelBits.assign((size_t(tLeafPvs::maxModel) + 7) / 8, 0);
    f.leafPairs.assign(numLeafs * 2, 0);
    const size_t numProjectives = m_projectives.models.size();
    if (m_level.numModels > 0)
    {
        int water = 0, own = 0;
        for (const tBspModel& record : m_level.models)
        {
            if (record.flags & bspflags::MODEL_WATER_SURFACE)
                ++water;
            else if (record.flags & bspflags::MODEL_OWN_LIST)
                ++own;
        }
        const int plain = std::min(m_level.numModels - water - own,
                                   inViewer ? kPlainModelsDrawnInViewer : kPlainModelsDrawn);
        f.split[0] = plain;
        f.split[1] = water;
        f.split[2] = own;
        f.models.assign(size_t(plain + water + own), 0);
        if (numProjectives > 1)
        {
            f.projectiveModels.assign(f.models.size(), 0);
            f.projectiveCounts.assign((numProjectives + 1) * 3, 0);
        }
    }
    // Ranges for every billboard kind the map holds, however many there are.
    size_t instances = 0;
    for (const tBspBillboard& kind : m_billboards.kinds)
    {
        f.billboardStarts.push_back(int32_t(instances));
        instances += size_t(std::max<int16_t>(kind.numInstances, 0));
    }
    if (instances)
    {
        f.billboardInstances.assign(instances * (numProjectives > 1 ? 2 : 1), 0);
        if (numProjectives > 1)
            f.billboardProjective.assign((numProjectives + 1) * m_billboards.kinds.size(), 0);
    }
    else
        f.billboardStarts.clear();
    f.surfBits.assign((m_level.surfs.size() + 32) / 32, 0);
    SizePass();
}
