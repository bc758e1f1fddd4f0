// cFXTrail: sampling the pose, ageing the nodes and the fading quads between them.
#include "fx/fx_trail.h"

#include "fx/fx_colour.h"
#include "fx/fx_geometric.h"

#include "quorblet/render.h"

#include <algorithm>
#include <cmath>

// Samples the effect's pose into an array of cross segments, ages them and draws the strip between
// them. Init sizes the array and starts play; Update appends, ages and compacts the nodes and
// grows the bounds around them, and Draw only reads them. The array stays ordered oldest first,
// because samples go on the end and expired nodes are squeezed out in order. Stop halts Update
// alone, so the remaining nodes keep their ages and are still drawn, while reset drops them.
int cFXTrail::Init()
{
    m_nMaxNodes = std::clamp(m_nMaxNodes, 0, MOST_NODES);
    m_pNodes = std::make_unique<tTrailNode[]>(size_t(m_nMaxNodes));
    m_nNodes = 0;
    m_fTimer = 0.0f;
    SendCmd(FX_CMD_PLAY);
    return 0;
}

void cFXTrail::Destroy()
{
    cFXBase::Destroy();
    m_pNodes.reset();
    m_nNodes = 0;
}

void cFXTrail::SendCmd(int command)
{
    switch (command)
    {
    case FX_CMD_PLAY:
        m_nPlayState = FX_PLAYING;
        break;
    case FX_CMD_STOP:
        m_fTimer = 0.0f;
        m_nPlayState = FX_STOPPED;
        break;
    case FX_CMD_RESET:
        SendCmd(FX_CMD_STOP);
        m_bbox = tAABB(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        m_nNodes = 0;
        SendCmd(FX_CMD_PLAY);
        break;
    default:
        BaseCommand(command);
        break;
    }
}

void cFXTrail::Sample()
{
    // A full list skips the sample instead of pushing out the oldest node, so new ones fit only
    // once old ones have expired.
    if (!m_pNodes || m_nNodes >= m_nMaxNodes) return;
    const m4x4 pose = FxPoseMatrix(m_vRot, m_vPos);
    const float half = m_fWidth * 0.5f;
    m_pNodes[m_nNodes++] = {tVect3{-half, 0.0f, 0.0f} * pose, tVect3{half, 0.0f, 0.0f} * pose, 0.0f};
}

int cFXTrail::Update(float dt)
{
    ++m_nUpdate;
    if (!m_bUpdate || m_nPlayState != FX_PLAYING) return 0;
    m_bbox = tAABB(m_vPos, kFxBoundsMargin);
    m_fTimer += dt;
    if (m_fTimer > m_fStep)
    {
        // The remainder carries over, but an update adds at most one node: with a step of 0.02 and
        // the timer at 0.05, one sample is taken and 0.01 is left.
        m_fTimer = std::fmod(m_fTimer, m_fStep);
        Sample();
    }
    int kept = 0;
    for (int i = 0; i < m_nNodes; ++i)
    {
        tTrailNode node = m_pNodes[i];
        node.age += dt;
        // Survivors move down in place; kept never passes i, so no unread node is overwritten.
        if (node.age < m_fNodeLife) m_pNodes[kept++] = node;
    }
    m_nNodes = kept;
    for (int i = 0; i < m_nNodes; ++i)
    {
        GrowBoxByBox(tAABB(m_pNodes[i].left, m_pNodes[i].left), m_bbox);
        GrowBoxByBox(tAABB(m_pNodes[i].right, m_pNodes[i].right), m_bbox);
    }
    return 0;
}

int cFXTrail::Draw()
{
    ++m_nDraw;
    if (!m_bDraw || !m_nNodes) return 0;
    if (m_nShader == -1) return -1;
    if (!render) return 0;
    render->SetShader(m_nShader);
    if (m_nNodes < 2) return 0;
    const uint32_t rgb =
        FxColourByte(m_fColor[0]) << 16 | FxColourByte(m_fColor[1]) << 8 | FxColourByte(m_fColor[2]);
    // The oldest pair starts with colour 0, fully transparent, so the ribbon fades in from nothing
    // at its tail end.
    tVXColor quad[4] = {{m_pNodes[0].left, 0u, 0.0f, 1.0f}, {m_pNodes[0].right, 0u, 0.0f, 0.0f}, {}, {}};
    unsigned short indices[6] = {2, 1, 0, 2, 3, 1};
    const float last = static_cast<float>(m_nNodes - 1);
    for (int i = 1; i < m_nNodes; ++i)
    {
        const tTrailNode& node = m_pNodes[i];
        // An age of 0.1 in a life of 0.5 gives 0.8; the test avoids dividing by a zero life.
        const float alpha = m_fNodeLife > 0.0f ? 1.0f - node.age / m_fNodeLife : 0.0f;
        const uint32_t colour = FxColourByte(alpha) << 24 | rgb;
        const float u = static_cast<float>(i) / last;
        quad[2] = {node.left, colour, u, 1.0f};
        quad[3] = {node.right, colour, u, 0.0f};
        render->PushDynamicElements(quad, 4, indices, 6, RENDER_VERTEX_COLOR, RENDER_PRIMITIVE_TRILIST, 2, 1);
        // The newer edge becomes the older edge of the next quad, colour included, so neighbouring
        // quads meet without a seam.
        quad[0] = quad[2];
        quad[1] = quad[3];
    }
    return 0;
}
