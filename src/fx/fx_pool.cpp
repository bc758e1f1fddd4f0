// cFXPool: the ground ray, the decal laid while the pool grows, the fade and the split drawing.
#include "fx/fx_pool.h"

#include "fx/fx_geometric.h"
#include "fx/fx_script_call.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/fx_manager.h"
#include "quorblet/light_engine.h"
#include "quorblet/render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr uint32_t kGroundRayFlags = 0x147E3F;
constexpr float kGroundRayLength = 300.0f;
constexpr float kFirstSize = 0.01f;
// Least change of size that lays the decal again. Smaller steps add up against the last laid size,
// so slow growth does not cost a projection at each step.
constexpr float kRelayStep = 0.001f;
// Water keeps the fragments within this of the hit height; other modes leave out those this far
// above it.
constexpr float kWaterLevelBand = 0.016f;
constexpr float kWallHeight = 0.2f;
// A fan of n corners has n - 2 triangles of three indices, so 6 corners need 12. Draw caps its
// corner count to the same limit.
constexpr int kMostFanIndices = 3 * (DECAL_MAX_CLIPPED - 2);

// Multiplies each of the four bytes by k, alpha included, and drops the fraction: 0xFFFFFFFF at
// 0.5 gives 0x7F7F7F7F. k must stay within 0 to 1, or one byte would spill into the next.
uint32_t Scaled(uint32_t colour, float k)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= static_cast<uint32_t>(static_cast<float>(colour >> shift & 0xFF) * k) << shift;
    return out;
}
} // namespace

// Only stores the name. Init looks the shader up, so a name set later has no effect on drawing
// until the next Init.
void cFXPool::SetShaderName(const char* name)
{
    std::snprintf(m_szShader, sizeof(m_szShader), "%s", name ? name : "");
}

int cFXPool::Init()
{
    if (!fxManager || !fxManager->GetBsp()) return -1;
    m_nShader = LoadedShaderIndex(m_szShader);
    m_pFragments = std::make_unique<tDecalFragment[]>(MAX_FRAGMENTS);
    m_pVertices = std::make_unique<tVXColor[]>(MAX_VERTICES);
    // The reset lays the first decal into the two buffers, so it has to follow their allocation.
    SendCmd(FX_CMD_RESET);
    return 0;
}

void cFXPool::Destroy()
{
    cFXBase::Destroy();
    m_pFragments.reset();
    m_pVertices.reset();
    // Fade and Draw go by this count, so zero keeps them away from the released buffers.
    m_nFragments = 0;
}

void cFXPool::SendCmd(int command)
{
    BaseCommand(command);
    if (command == FX_CMD_RESET) Reset();
}

void cFXPool::Reset()
{
    m_fFullSize = RandInRange(m_fSizeMin, m_fSizeMax);
    m_fAngle = m_bRandomRotation ? RandInRange(0.0f, 360.0f) : 0.0f;
    m_nFragments = 0;
    cBspTree* level = fxManager ? fxManager->GetBsp() : nullptr;
    m_nGroundResult = 0;
    // The ground result is already 0 here, so later calls of Lay do nothing until a reset finds
    // ground.
    if (!level || !m_pFragments) return;
    m_ground = tRayHitInfo{};
    m_nGroundResult = level->RayHit(m_vPos, {0.0f, -1.0f, 0.0f}, kGroundRayLength, m_ground, kGroundRayFlags);
    if (m_nGroundResult != 1) return;
    m_fLightFactor = 1.0f;
    m_nColour = 0xFFFFFFFFu;
    const bool onSurface = m_ground.surface >= 0 && m_ground.surface < level->GetNumSurfaces();
    // The light engine keeps no ambient of its own yet: the device's is the level's ambient.
    if (m_nLighting != FX_LIGHTING_NONE && lightEngine && render) m_nColour = render->GetAmbient();
    // Lightmap colours carry no alpha: the pool stays opaque.
    if (m_nLighting == FX_LIGHTING_LIGHTMAP && onSurface)
        m_nColour = 0xFF000000u | fxManager->GetSurfaceColor(m_ground.surface, m_ground.point);
    if (!onSurface || m_ground.leaf < 0 || m_ground.leaf >= level->GetNumLeafs()) return;
    // Both sizes start equal and tiny, so Update lays the decal again as soon as growth has moved
    // the size by the relay step.
    m_fSize = m_fLaidSize = kFirstSize;
    Lay();
}

void cFXPool::Lay()
{
    cBspTree* level = fxManager ? fxManager->GetBsp() : nullptr;
    if (!level || !m_pFragments || m_nGroundResult != 1) return;
    const tDecalSquare square{m_ground.point, m_ground.normal, 0.0f,     0.0f,     1.0f,
                              1.0f,           m_fSize,         m_fAngle, m_nColour};
    ProjectDecalOnBsp(level, m_ground.leaf, m_ground.surface, m_nShader, square, m_nFragments,
                      m_pFragments.get(), MAX_FRAGMENTS, m_pVertices.get(), MAX_VERTICES);
    // When nothing was laid the box keeps its former extent.
    if (!m_nFragments) return;
    // The box starts around the effect itself and then takes in every laid vertex, so it covers
    // both the position and the decal.
    m_bbox = tAABB(m_vPos, kFxBoundsMargin);
    for (int f = 0; f < m_nFragments; ++f)
        for (int k = 0; k < m_pFragments[f].vertexCount; ++k)
        {
            const tVect3& p = m_pVertices[m_pFragments[f].firstVertex + k].pos;
            GrowBoxByBox(tAABB(p, p), m_bbox);
        }
}

int cFXPool::Update(float dt)
{
    if (const int early = StartUpdate(); early >= 0) return early;
    if (m_nPlayState == FX_PLAYING) m_fAge += dt;
    if (m_fAge > m_fLife)
    {
        // The stop comes first, and a remaining cycle plays again before FinishWhenStopped looks
        // at the state. With no cycle left the stop stands.
        SendCmd(FX_CMD_STOP);
        if (m_nLifeCycles > 0)
        {
            --m_nLifeCycles;
            SendCmd(FX_CMD_PLAY);
        }
    }
    if (FinishWhenStopped()) return 1;
    // The square root makes the area, not the side, grow evenly. With a life of 10 and a grow
    // share of 0.4 growth takes 4 seconds: at age 1 the side is half the full size and the area a
    // quarter. A zero grow time goes straight to the full size, which also avoids dividing by
    // zero.
    const float growTime = m_fLife * m_fGrow;
    m_fSize = m_fGrow <= 0.0f || m_fAge > growTime || !(growTime > 0.0f)
                  ? m_fFullSize
                  : m_fFullSize * std::sqrt(m_fAge / growTime);
    if (std::fabs(m_fSize - m_fLaidSize) >= kRelayStep)
    {
        m_fLaidSize = m_fSize;
        Lay();
    }
    // Fading follows the laying because Lay projects with the unfaded colour; the other order
    // would show full strength on each frame that lays again.
    Fade();
    return 0;
}

// Works from the stored colour, not from the vertices, so the fading does not compound from frame
// to frame. With a life of 10 and a fade share of 0.25 it covers the last 2.5 seconds: at age 9
// the factor is 1 / 2.5 = 0.4, and a byte of 255 becomes 102.
void cFXPool::Fade()
{
    const float fadeTime = m_fLife * m_fFade;
    const float remaining = m_fLife - m_fAge;
    if (!(m_fFade > 0.0f) || !(remaining < fadeTime) || !m_nFragments) return;
    const uint32_t colour = Scaled(m_nColour, remaining / fadeTime);
    for (int f = 0; f < m_nFragments; ++f)
        for (int k = 0; k < m_pFragments[f].vertexCount; ++k)
            m_pVertices[m_pFragments[f].firstVertex + k].color = colour;
}

// Water needs every corner near the hit height, while the other modes need just one corner below
// the wall height. With the hit at 2.0, a slope from 2.0 to 2.5 shows in the other modes but not
// as water, and a piece wholly at 2.3 shows in neither.
bool cFXPool::FragmentShows(const tDecalFragment& fragment) const
{
    const float h = m_ground.point.y;
    const tVXColor* first = m_pVertices.get() + fragment.firstVertex;
    const tVXColor* last = first + fragment.vertexCount;
    if (m_nSplitMode == 1)
        return std::all_of(first, last,
                           [h](const tVXColor& v) { return std::fabs(v.pos.y - h) <= kWaterLevelBand; });
    return !std::all_of(first, last, [h](const tVXColor& v) { return v.pos.y - h >= kWallHeight; });
}

int cFXPool::Draw()
{
    ++m_nDraw;
    if (!m_bDraw) return 0;
    if (m_nPlayState == FX_REMOVED) return 1;
    if (m_nShader == -1 || m_fAge >= m_fLife || !m_nFragments) return -1;
    if (!render) return 0;
    render->SetShader(m_nShader);
    unsigned short indices[kMostFanIndices];
    for (int f = 0; f < m_nFragments; ++f)
    {
        const tDecalFragment& fragment = m_pFragments[f];
        const int n = std::min(fragment.vertexCount, DECAL_MAX_CLIPPED);
        if (n < 3 || !FragmentShows(fragment)) continue;
        // Fans out from corner 0: four corners give 0 1 2 and 0 2 3. The indices count from the
        // fragment's own first vertex, because the vertex pointer passed below is already moved
        // there.
        for (int k = 0; k < n - 2; ++k)
        {
            indices[3 * k] = 0;
            indices[3 * k + 1] = static_cast<unsigned short>(k + 1);
            indices[3 * k + 2] = static_cast<unsigned short>(k + 2);
        }
        render->PushDynamicElements(m_pVertices.get() + fragment.firstVertex, n, indices, 3 * (n - 2),
                                    RENDER_VERTEX_COLOR, RENDER_PRIMITIVE_TRILIST, n - 2, 1);
    }
    return 0;
}
