// cFXL: the strip's draw at Init, its colour over the life and its animated rectangle.
#include "fx/fx_l.h"

#include "fx/fx_colour.h"
#include "fx/fx_geometric.h"
#include "fx/fx_script_call.h"

#include "quorblet/render.h"

#include <algorithm>
#include <cstdio>

namespace
{

// Shows an effect as one textured line sprite from its position to a point along its own z axis.
// Init draws the length and widths once and resets the effect; Update then ages it, boxes both
// ends by their widths and reads the keyed colour. Draw works from those stored results, taking
// the end point and texture rectangle afresh.
void GrowLine(tAABB& box, const tVect3& centre, float r)
{
    GrowBoxByBox(tAABB(centre, r), box);
}
} // namespace

void cFXL::SetShaderName(const char* name)
{
    std::snprintf(m_szShader, sizeof(m_szShader), "%s", name ? name : "");
}

int cFXL::Init()
{
    m_color.m_nClamp = m_bColorLoop ? 0 : 1;
    m_nShader = LoadedShaderIndex(m_szShader);
    m_fLength = RandInRange(m_fLengthMin, m_fLengthMax);
    // One random factor scales both widths, keeping their ratio: a factor of 2 with sizes 1 and 3
    // gives 2 and 6.
    const float h = RandInRange(m_fScaleMin, m_fScaleMax);
    m_fStartWidth = h * m_fSize1;
    m_fEndWidth = h * m_fSize2;
    // This random colour lasts until an Update runs through and replaces it with the keyed one.
    float rgba[4] = {RandInRange(0.0f, 1.0f), RandInRange(0.0f, 1.0f), RandInRange(0.0f, 1.0f), 1.0f};
    m_nColour = PackFxColour(rgba);
    SendCmd(FX_CMD_RESET);
    return 0;
}

tVect3 cFXL::EndPoint() const
{
    // The matrix holds rotation alone; the position is added separately, so the length is measured
    // from it.
    return m_vPos + tVect3{0.0f, 0.0f, 1.0f} * FxPoseMatrix(m_vRot, {0.0f, 0.0f, 0.0f}) * m_fLength;
}

int cFXL::Update(float dt)
{
    if (const int early = StartUpdate(); early >= 0) return early;
    AdvanceLife(dt);
    if (FinishWhenStopped()) return 1;
    m_bbox = tAABB(m_vPos, kFxBoundsMargin);
    GrowLine(m_bbox, m_vPos, m_fStartWidth);
    GrowLine(m_bbox, EndPoint(), m_fEndWidth);
    float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    m_color.Get(LifeFraction(), rgba);
    m_nColour = PackFxColour(rgba);
    return 0;
}

tRenderRect<float> cFXL::Rectangle()
{
    m_rect.m_nClamp = m_bAnimLoop ? 0 : 1;
    // Stepped reads make the rectangle jump from frame to frame instead of sliding across the
    // texture.
    m_rect.m_nInterp = 0;
    float r[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    m_rect.Get(m_bAnimSeconds ? m_fAge : LifeFraction(), r);
    return {r[0], r[1], r[2], r[3]};
}

int cFXL::Draw()
{
    ++m_nDraw;
    if (!m_bDraw) return 0;
    if (m_nShader == -1) return -1;
    if (m_nPlayState != FX_PLAYING) return 0;
    if (render)
        render->DrawLineSprite(m_vPos, EndPoint(), m_fStartWidth, m_fEndWidth, m_nColour, Rectangle(),
                               m_nShader);
    return 0;
}
