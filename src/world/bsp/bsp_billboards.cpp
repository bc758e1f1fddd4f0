// Billboard kinds of the level: read from the map's billboard chunk (checked at load), given the
// sizes their definitions' skins carry, and the static models' rotation rows scaled for drawing.
#include "world/bsp/bsp_chunk_reader.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_skin.h"
#include "quorblet/model_static.h"
#include "quorblet/rsd_manager.h"
#include "world/bsp/bsp_model_flags.h"

#include <cstring>

namespace
{

// Gathers the skin's numbers into a billboard kind. The words are copied bit for bit as the last
// two floats, not converted, and the row factors are not in row order: row 1's comes from the
// words, after row 2's.
void CopyBillboardInfo(const tBillboardInfo& info, tBspBillboard& kind)
{
    kind.halfWidth = info.bytes[0];
    kind.height = info.bytes[1];
    float values[6];
    std::memcpy(values, info.values, sizeof(info.values));
    std::memcpy(values + 4, info.words, sizeof(info.words));
    kind.uScale = values[0];
    kind.vScale = values[1];
    kind.row0Factor = values[2];
    kind.row2Factor = values[3];
    kind.row1Factor = values[4];
    kind.centreHeight = values[5];
}
} // namespace

// Starts from an empty set and moves the result in only when both parts have been read, so an
// absent or broken chunk leaves no billboards instead of half of them.
void cBspTree::TakeBillboards()
{
    m_billboards = tBspBillboards{};
    const std::vector<uint8_t>* body = KeptChunk(CHUNK_BILLBOARDS);
    if (!body) return;
    cChunkReader in(body->data(), body->size());
    tBspBillboards billboards;
    if (in.ReadCounted(billboards.kinds, "billboards") && in.Read(billboards.header, "billboard header"))
    {
        // Ends the header with a zero byte whatever the map holds, so it can be read as a string.
        billboards.header[sizeof(billboards.header) - 1] = 0;
        m_billboards = std::move(billboards);
    }
}

// Fills the kinds from their skins first, since the model loop multiplies by those sizes. Leaf
// bounds depend on MODEL_BILLBOARD, so this has to run before ClearBillboardFlags.
void cBspTree::SetUpBillboards()
{
    for (tBspBillboard& kind : m_billboards.kinds)
    {
        const cModelStatic* model = m_defModels[size_t(kind.def)];
        // Without a model the kind keeps the values read from the chunk.
        if (!model) continue;
        const tBillboardInfo* info = model->GetSkin() ? model->GetSkin()->GetBillboardInfo() : nullptr;
        QB_ASSERT(info);
        if (info) CopyBillboardInfo(*info, kind);
    }
    for (size_t i = 0; i < m_level.models.size(); ++i)
    {
        tBspModel& record = m_level.models[i];
        tBspModelXform& xform = m_level.modelXforms[i];
        m3x3 rotation;
        rotation.AnglesToMat3x3(xform.angleZ, xform.angleX, xform.angleY);
        tVect3* rows[3] = {&xform.row0, &xform.row1, &xform.row2};
        // Done for every static model, billboard or not: the rows hold rotation and scale
        // together.
        for (int r = 0; r < 3; ++r)
            *rows[r] = tVect3(rotation.m[r][0], rotation.m[r][1], rotation.m[r][2]) * xform.scale;
        if (!(record.flags & bspflags::MODEL_BILLBOARD)) continue;
        record.flags |= bspflags::MODEL_BILLBOARD_ROWS;
        // The kind was checked at load as the signed byte it is.
        const tBspBillboard& kind = m_billboards.kinds[size_t(static_cast<int8_t>(record.billboard))];
        // Sizes are fractions of 255 of the factor: a halfWidth of 51 with factor 10 scales the
        // row by 51 * 10 / 255 = 2. Width acts on rows 0 and 2, height on row 1.
        xform.row0 = xform.row0 * (kind.halfWidth * kind.row0Factor / 255.0f);
        xform.row1 = xform.row1 * (kind.height * kind.row1Factor / 255.0f);
        xform.row2 = xform.row2 * (kind.halfWidth * kind.row2Factor / 255.0f);
    }
    for (tBspBillboard& kind : m_billboards.kinds)
    {
        // Changes the kinds in place. A kind that is not refilled from a skin would be divided and
        // halved again by a second run.
        kind.centreHeight /= kind.row1Factor;
        kind.uScale *= 0.5f;
    }
    for (size_t leaf = 0; leaf < m_level.leafs.size(); ++leaf)
    {
        // Encloses only the leaf's billboard models; a leaf with none keeps the bound as Init
        // leaves it.
        tAABB& bound = m_level.leafs[leaf].billboardModelBound;
        bound.Init();
        const uint16_t* models = LeafModels(int(leaf));
        for (int k = 0; k < m_level.leafs[leaf].numModels; ++k)
            if (m_level.models[models[k]].flags & bspflags::MODEL_BILLBOARD)
            {
                bound.Add(m_level.models[models[k]].bound.min);
                bound.Add(m_level.models[models[k]].bound.max);
            }
    }
}

// After this, tests of MODEL_BILLBOARD find no model, including the one that builds the leaf
// bounds.
void cBspTree::ClearBillboardFlags()
{
    for (tBspModel& record : m_level.models)
        record.flags &= ~bspflags::MODEL_BILLBOARD;
}

void cBspTree::CreateBillboardStream()
{
    if (rsdManager) m_billboardStream = rsdManager->InstanceStreamData("BillboardRSDDX");
}

void cBspTree::ReleaseBillboards()
{
    if (m_billboardStream && rsdManager) rsdManager->DeleteStreamData(m_billboardStream);
    // Cleared even when there is no manager left, so a second call does not delete the stream
    // again.
    m_billboardStream = nullptr;
    m_billboards = tBspBillboards{};
}
