// The billboard stage: far static models as two crossed quads each, written into the billboard
// stream in batches of at most 2,048 vertices and drawn with the billboard shader's pipeline.
#include "quorblet/bsp_tree.h"

#include "quorblet/model_static.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "render/dx/pipelines/billboard_rsd_dx.h"

#include <algorithm>

namespace
{
constexpr int kVertsPerInstance = 8;
// An instance may start only where all eight of its vertices still fit: with 2,048 vertices the
// last start is 2,040, which fills the buffer exactly.
constexpr int kLastInstanceStart = cBillboardRSDDX::MAX_VERTICES - kVertsPerInstance;
// Indexed by the values in sets: 0 and 1 are the two sides of the first quad, 2 and 3 those of the
// second. The centres lie 2 apart, so columns stay apart while w is at most 1.
constexpr float kColumnCentres[4] = {3.0f, 7.0f, 1.0f, 5.0f};

struct tBillboardVertex
{
    tVect3 pos;
    uint32_t colour;
    float u, v;
    float pu, pv;
};
// The locked stream memory is written through this struct, so its size has to equal the stream's
// vertex stride.
static_assert(sizeof(tBillboardVertex) == cBillboardRSDDX::VERTEX_SIZE);
} // namespace

void cBspTree::BillboardQuads(int kind, int model, tVect3 (&corners)[8]) const
{
    const tBspModelXform& t = m_level.modelXforms[size_t(model)];
    // The quads rise from c to c + row1, so c is the middle of their lower edge. Each spans one
    // horizontal row to either side, which makes rows half widths and row1 the full height.
    const tVect3 c = t.pos + t.row1 * m_billboards.kinds[size_t(kind)].centreHeight;
    const tVect3 rows[2] = {t.row0, t.row2};
    for (int q = 0; q < 2; ++q)
    {
        corners[q * 4 + 0] = c - rows[q];
        corners[q * 4 + 1] = c - rows[q] + t.row1;
        corners[q * 4 + 2] = c + rows[q] + t.row1;
        corners[q * 4 + 3] = c + rows[q];
    }
}

void cBspTree::FlushBillboards(tBspFlush& pass)
{
    // The map may hold more kinds than a pass has lists for; those past the limit are not drawn
    // here.
    const int kinds = std::min<int>(int(m_billboards.kinds.size()), tBspFlush::MAX_BILLBOARD_KINDS);
    cShader* shader = kinds && m_billboardShader >= 0 && shaderManager
                          ? shaderManager->GetShader(m_billboardShader)
                          : nullptr;
    if (!shader || !shader->GetRenderPipeline() || !dynamic_cast<cBillboardRSDDX*>(m_billboardStream)) return;
    const size_t projectives = m_projectives.models.size();
    // With fewer than two projectives the lists are not split into buckets, so each is drawn whole
    // with the single custom texture or with -1.
    if (projectives < 2)
    {
        const int custom = projectives ? m_projectives.models[0].customTexture : -1;
        for (int k = 0; k < kinds; ++k)
            if (pass.billboards[k].count) FlushBillboards(pass, k, 0, pass.billboards[k].count, custom);
        return;
    }
    // Bucket 0 holds the models without a projective, and bucket g belongs to projective g - 1.
    // With bucketEnds 3, 5, 9, entries 3 and 4 are drawn with the texture of projective 0.
    for (size_t g = 0; g <= projectives; ++g)
        for (int k = 0; k < kinds; ++k)
        {
            const tBspBillboardList& list = pass.billboards[k];
            const int first = g ? list.bucketEnds[g - 1] : 0;
            const int end = std::min(list.bucketEnds[g], list.count);
            if (end > first)
                FlushBillboards(pass, k, first, end - first,
                                g ? m_projectives.models[g - 1].customTexture : -1);
        }
}

void cBspTree::FlushBillboards(tBspFlush& pass, int kind, int first, int count, int customTexture)
{
    auto* stream = dynamic_cast<cBillboardRSDDX*>(m_billboardStream);
    cShader* shader = shaderManager->GetShader(m_billboardShader);
    void* locked = nullptr;
    if (!stream || !shader || !stream->Lock(&locked)) return;
    const tBspBillboard& k = m_billboards.kinds[size_t(kind)];
    shader->SetRenderPipelineValue(0, int(k.texture));
    shader->SetRenderPipelineValue(
        4, customTexture == -1 ? -1 : shaderManager->GetCustomTextureIndex(customTexture));
    // Unlocks before drawing, so the stream must be locked again before more vertices are written.
    const auto drawBatch = [&](int vertices)
    {
        stream->Unlock(vertices);
        shader->GetRenderPipeline()->Process(stream, nullptr, shader->GetRenderPipelineScriptParam(),
                                             shader->GetRenderPipelineParam());
    };
    const float w = k.halfWidth / 255.0f, h = k.height / 255.0f;
    const float v0 = k.vOffset, v1 = k.vOffset + h * k.vScale;
    float uA[4], uB[4];
    for (int j = 0; j < 4; ++j)
    {
        // A halfWidth of 255 gives w = 1, so column 0 covers 2 to 4 before scale and offset.
        uA[j] = (kColumnCentres[j] - w) * k.uScale + k.uOffset;
        uB[j] = (kColumnCentres[j] + w) * k.uScale + k.uOffset;
    }
    auto* out = static_cast<tBillboardVertex*>(locked);
    int written = 0;
    const tBspBillboardList& list = pass.billboards[kind];
    for (int i = first; i < first + count; ++i)
    {
        const tBspBillboardEntry& entry = list.entries[size_t(i)];
        cModelStatic* model = GetModelStatic(entry.model);
        if (!model) continue;
        if (written > kLastInstanceStart)
        {
            drawBatch(written);
            written = 0;
            // The full batch is already drawn and nothing is locked here, so a failed lock just
            // drops the remaining instances.
            if (!stream->Lock(&locked)) return;
            out = static_cast<tBillboardVertex*>(locked);
        }
        const tBspModelXform& t = m_level.modelXforms[entry.model];
        tVect3 corners[8];
        BillboardQuads(kind, entry.model, corners);
        const tVect3 d = pass.camPos - (t.pos + t.row1 * k.centreHeight);
        // The first quad lies along row0, so the camera's side of it shows in the sign along row2,
        // and the reverse for the second. A camera towards +row2 and -row0 picks sets 0 and 3,
        // centres 3 and 5.
        const int sets[2] = {Dot(d, t.row2) >= 0 ? 0 : 1, Dot(d, t.row0) >= 0 ? 2 : 3};
        const uint32_t colour = uint32_t(entry.alpha) << 24 | (model->GetColor() & 0x00FFFFFFu);
        float pu = 0.0f, pv = 0.0f;
        if (customTexture != -1 && entry.model < m_projectives.perModel.size())
        {
            const tBspModelProjective& p = m_projectives.perModel[entry.model];
            const int a = p.axisSwap ? 1 : 0;
            // Taken from the model's position, so all eight vertices share one projective
            // coordinate.
            pu = Dot(t.pos, m_projectives.axes[a]) * p.uScale + p.uOffset;
            pv = Dot(t.pos, m_projectives.axes[1 - a]) * p.vScale + p.vOffset;
        }
        for (int q = 0; q < 2; ++q)
        {
            const int j = sets[q];
            // Follows the corner order of BillboardQuads: lower, upper, upper, lower, so v0 is at
            // the bottom edge.
            const float us[4] = {uA[j], uA[j], uB[j], uB[j]}, vs[4] = {v0, v1, v1, v0};
            for (int c = 0; c < 4; ++c)
                out[written++] = {corners[q * 4 + c], colour, us[c], vs[c], pu, pv};
        }
    }
    if (written)
        drawBatch(written);
    else
        stream->Unlock(0);
}
