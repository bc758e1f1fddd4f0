// The spark and trail modifiers: a line-sprite tail behind each particle, and a ribbon of nodes
// left behind a single geometric particle.
#include "fx/fx_colour.h"
#include "fx/fx_frame_modifiers.h"
#include "fx/fx_ps.h"

#include "quorblet/fx_base.h"
#include "quorblet/render.h"

#include <algorithm>
#include <cmath>

// Draws tails behind moving effects in two ways. The spark modifier copies particle positions and
// colours in Update, and Draw stretches a line sprite from each copied position back along the
// particle's velocity. The trail modifier lays pairs of edge points at the owner's place, ages
// them and joins neighbours into a fading ribbon. Both allocate their arrays in Init, and their
// counts never pass that capacity, so Init has to run before Update has anything to store.
int cModSpark::Init()
{
    m_nCapacity = m_pOwner ? std::max(*m_pOwner->GetMaxParticles(), 0) : 0;
    m_pPos = std::make_unique<tVect3[]>(static_cast<size_t>(m_nCapacity));
    m_pColor = std::make_unique<uint32_t[]>(static_cast<size_t>(m_nCapacity));
    m_nCopied = 0;
    return 0;
}

void cModSpark::Release()
{
    m_pPos.reset();
    m_pColor.reset();
    m_nCapacity = m_nCopied = 0;
}

int cModSpark::Update(float)
{
    if (!m_pOwner) return -1;
    // Particles beyond the capacity fixed at Init get no tail.
    m_nCopied = std::min(*m_pOwner->GetNParticles(), m_nCapacity);
    for (int i = 0; i < m_nCopied; ++i)
    {
        m_pPos[i] = *m_pOwner->GetPPos(i);
        m_pColor[i] = *m_pOwner->GetPColor(i);
    }
    return 0;
}

const m4x4* cModSpark::LocalFrame(m4x4& frame) const
{
    // The class id is what makes the cast below valid.
    if (!m_pOwner || m_pOwner->m_nClassId != CLASSID_CFXPS) return nullptr;
    const auto* system = static_cast<const cFXPS*>(m_pOwner);
    if (system->m_opt.space != 1) return nullptr;
    // The frame goes into the caller's storage, which must live as long as the returned pointer;
    // null means the points need no transform.
    frame = system->Frame();
    return &frame;
}

void cModSpark::Segment(int i, const m4x4* frame, tVect3& head, tVect3& tail) const
{
    // The tail cannot reach back further than the particle's own time: length 0.5 but time 0.1 at
    // speed 10 gives a tail 1 unit long.
    const float t = std::min(m_fLength, *m_pOwner->GetPTime(i));
    head = m_pPos[i];
    tail = head - *m_pOwner->GetPVel(i) * t;
    if (!frame) return;
    head *= *frame;
    tail *= *frame;
}

int cModSpark::Draw()
{
    if (!m_pOwner || !render) return -1;
    m4x4 storage;
    const m4x4* frame = LocalFrame(storage);
    const uint32_t own = PackFxColour(m_fColor);
    // Records may have gone since the copy (the owner reset): only those still there are read.
    const int count = std::min(m_nCopied, *m_pOwner->GetNParticles());
    for (int i = 0; i < count; ++i)
    {
        tVect3 head, tail;
        Segment(i, frame, head, tail);
        render->DrawLineSprite(head, tail, m_fSize, m_fSize, m_bOwnColor ? own : m_pColor[i], m_mapping,
                               m_nShader);
    }
    return 0;
}

int cModTrail::Init()
{
    m_nCapacity = std::max(m_nMaxNodes, 0);
    m_pNodes = std::make_unique<tNode[]>(static_cast<size_t>(m_nCapacity));
    m_nNodes = 0;
    m_fTime = 0.0f;
    return 0;
}

void cModTrail::Release()
{
    m_pNodes.reset();
    m_nCapacity = m_nNodes = 0;
}

void cModTrail::AddNode()
{
    // A full ribbon takes no new node until AgeNodes has dropped an old one.
    if (m_nNodes >= m_nCapacity) return;
    m4x4 frame;
    frame.AnglesToMat4x4(m_pOwner->m_vRot.z, m_pOwner->m_vRot.x, m_pOwner->m_vRot.y);
    frame.SetRow(3, m_pOwner->m_vPos);
    const float half = m_fWidth * 0.5f;
    // Both edge points are transformed when laid, so later movement of the owner leaves them where
    // they are.
    m_pNodes[m_nNodes++] = {tVect3{-half, 0.0f, 0.0f} * frame, tVect3{half, 0.0f, 0.0f} * frame, 0.0f};
}

// Compacts the array in place. The order is kept, oldest first, and Draw depends on that.
void cModTrail::AgeNodes(float dt)
{
    int kept = 0;
    for (int i = 0; i < m_nNodes; ++i)
    {
        m_pNodes[i].age += dt;
        if (m_pNodes[i].age < m_fLife) m_pNodes[kept++] = m_pNodes[i];
    }
    m_nNodes = kept;
}

int cModTrail::Update(float dt)
{
    if (!m_pOwner || m_pOwner->m_nClassId != CLASSID_CFXG) return -1;
    m_fTime += dt;
    // At most one node is laid per update, however long the frame. With a step of 0.1, a time of
    // 0.35 lays one and keeps about 0.05 for the next.
    if (m_fTime > m_fStep)
    {
        // A step of 0 (or less) lays a node every frame.
        m_fTime = m_fStep > 0.0f ? std::fmod(m_fTime, m_fStep) : 0.0f;
        AddNode();
    }
    // A node laid just now is aged by the same dt, so one frame as long as the life drops it at
    // once.
    AgeNodes(dt);
    for (int i = 0; i < m_nNodes; ++i)
    {
        // Each edge point is added as a box of zero size, so the owner's bounds take in the ribbon
        // it left behind.
        GrowBoxByBox(tAABB(m_pNodes[i].left, m_pNodes[i].left), m_pOwner->m_bbox);
        GrowBoxByBox(tAABB(m_pNodes[i].right, m_pNodes[i].right), m_pOwner->m_bbox);
    }
    return 0;
}

int cModTrail::Draw()
{
    if (!m_nNodes || m_nShader == -1 || !render) return 0;
    if (render->GetBatchShader() != m_nShader)
    {
        // Elements already queued must be drawn with their own shader before it changes.
        render->Flush();
        render->SetShader(m_nShader);
    }
    const auto rgb = PackFxColour(m_fColor) & 0x00FFFFFFu;
    // With a single node this is 0, but the loop then does not run and nothing is divided by it.
    const float last = static_cast<float>(m_nNodes - 1);
    unsigned short indices[6] = {2, 1, 0, 2, 3, 1};
    for (int i = 1; i < m_nNodes; ++i)
    {
        const tNode& from = m_pNodes[i - 1];
        const tNode& to = m_pNodes[i];
        // Alpha follows age: with a life of 2, a node aged 0.5 gets 0.75. The configured alpha was
        // masked off above.
        const auto fade = [this, rgb](const tNode& node)
        { return FxColourByte(m_fLife > 0.0f ? 1.0f - node.age / m_fLife : 0.0f) << 24 | rgb; };
        const float u0 = i > 1 ? static_cast<float>(i - 1) / last : 0.0f;
        // The oldest end starts fully transparent, which hides the jump when its node is dropped.
        const uint32_t c0 = i > 1 ? fade(from) : 0u;
        // The texture is spread over the whole ribbon: five nodes get 0, 0.25, 0.5, 0.75 and 1.
        const float u1 = static_cast<float>(i) / last;
        tVXColor quad[4] = {{from.left, c0, u0, 1.0f},
                            {from.right, c0, u0, 0.0f},
                            {to.left, fade(to), u1, 1.0f},
                            {to.right, fade(to), u1, 0.0f}};
        render->PushDynamicElements(quad, 4, indices, 6, RENDER_VERTEX_COLOR, RENDER_PRIMITIVE_TRILIST, 2, 1);
    }
    render->Flush();
    return 0;
}
