// cFXSparks: emission, flight, tails sampled in camera space and their strips.
#include "fx/fx_sparks.h"

#include "fx/fx_colour.h"
#include "fx/fx_geometric.h"
#include "fx/fx_script_call.h"

#include "quorblet/debug_system.h"
#include "quorblet/font.h"
#include "quorblet/log_channels.h"
#include "quorblet/random.h"
#include "quorblet/render.h"
#include "quorblet/render_camera.h"
#include "quorblet/shader_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr const char* kDefaultShader = "fx_mytrail";

// Spreads j to both sides, so the whole range is 2j wide; callers that mean a full width halve it
// first.
float TwoSided(float j)
{
    return RandInRange(-j, j);
}
} // namespace

cFXSparks::cFXSparks()
{
    m_nClassId = CLASSID_CFXSPARKS;
    if (shaderManager) m_nDefaultShader = shaderManager->LoadShader(kDefaultShader);
}

cFXSparks::~cFXSparks()
{
    // Destroy frees the arrays but not the default shader, which belongs to the constructor and
    // destructor. An effect can thus be destroyed and initialised again.
    cFXSparks::Destroy();
    if (shaderManager && m_nDefaultShader >= 0) shaderManager->DeleteShader(m_nDefaultShader);
}

void cFXSparks::SetShaderName(const char* name)
{
    std::snprintf(m_szShader, sizeof(m_szShader), "%s", name ? name : "");
}

int cFXSparks::Init()
{
    // The tail length is settled first because the next line divides by it; the lower bound of 1
    // keeps that division valid.
    m_nMaxNodes = std::clamp(m_nMaxNodes, 1, MOST_TAIL_NODES);
    m_nMaxSparks = std::clamp(m_nMaxSparks, 1, MOST_TAIL_POINTS / m_nMaxNodes);
    m_pSparks = std::make_unique<tSparkParticle[]>(size_t(m_nMaxSparks));
    // One block holds all tails, m_nMaxNodes places per spark: with 8 nodes, the tail of spark 3
    // starts at place 24.
    m_pTails = std::make_unique<tVect3[]>(size_t(m_nMaxSparks) * size_t(m_nMaxNodes));
    m_nSparks = 0;
    m_nShader = LoadedShaderIndex(m_szShader);
    SendCmd(FX_CMD_RESET);
    return 0;
}

void cFXSparks::Destroy()
{
    cFXBase::Destroy();
    m_pSparks.reset();
    m_pTails.reset();
    m_nSparks = 0;
}

// The anchor is the age and pose of the last emission. Generate measures the time since then, and
// SpawnParticle spreads new sparks between it and the current pose.
void cFXSparks::SetAnchor()
{
    m_fAnchorAge = m_fAge;
    m_vAnchorPos = m_vPos;
    m_vAnchorRot = m_vRot;
}

void cFXSparks::SendCmd(int command)
{
    switch (command)
    {
    case FX_CMD_PLAY:
        // Playing on from a freeze keeps the anchor and starts no second burst.
        if (m_nPlayState == FX_STOPPED || m_nPlayState == FX_REMOVED)
        {
            SetAnchor();
            m_vOldPos = m_vPos;
            m_vOldRot = m_vRot;
            m_bBurstPending = 1;
        }
        m_nPlayState = FX_PLAYING;
        break;
    // Living sparks stay; only emission ends. Update reports the effect as removed once the last
    // of them has died.
    case FX_CMD_STOP:
        m_fAge = 0.0f;
        SetAnchor();
        m_nPlayState = FX_STOPPED;
        break;
    case FX_CMD_RESET:
        SendCmd(FX_CMD_STOP);
        BaseCommand(FX_CMD_RESET);
        m_fTailTimer = 0.0f;
        m_nSparks = 0;
        break;
    default:
        BaseCommand(command);
        break;
    }
}

tVect3 cFXSparks::ToCamera(const tVect3& p) const
{
    return render ? p * render->GetCamera().GetViewMatrix() : p;
}

int cFXSparks::Update(float dt)
{
    ++m_nUpdate;
    if (!m_bUpdate) return 0;
    // While nothing is emitted the anchor follows the emitter, so a later start has no backlog to
    // make up.
    if (m_nPlayState != FX_PLAYING)
    {
        SetAnchor();
        m_vOldPos = m_vPos;
        m_vOldRot = m_vRot;
    }
    if (m_nPlayState == FX_FROZEN) return 0;
    if (m_nPlayState == FX_REMOVED) return 1;
    if (!m_pSparks) return -1;
    m_fLastStep = dt;
    if (m_nPlayState == FX_PLAYING) m_fAge += dt;
    m_fAge = std::min(m_fAge, m_fLife);
    m_fTailTimer += dt;
    // Old sparks move before new ones are added, because Spawn already advances each new spark by
    // its own share of the time.
    for (int i = 0; i < m_nSparks; ++i)
        UpdateParticle(i, dt);
    if (m_nPlayState == FX_PLAYING)
    {
        if (m_bBurstPending && m_nBurst + m_nBurstJitter > 0)
        {
            const int count = m_nBurst + (m_nBurstJitter > 0 ? Rand() % m_nBurstJitter : 0);
            if (count > 0)
            {
                // With the anchor at the current pose and a span of 0, the whole burst starts here
                // and now. It also leaves Generate nothing due in this update.
                SetAnchor();
                Spawn(count, 0.0f);
            }
        }
        m_bBurstPending = 0;
        Generate(dt);
    }
    // The index stays after a removal, since the next spark has slid into its place.
    for (int i = 0; i < m_nSparks;)
        if (m_pSparks[i].time >= m_pSparks[i].life)
            RemoveParticle(i);
        else
            ++i;
    if (m_nPlayState == FX_STOPPED && !m_nSparks)
    {
        m_nPlayState = FX_REMOVED;
        return 1;
    }
    m_bbox = tAABB(m_vPos, kFxBoundsMargin);
    const m4x4 toWorld = render ? render->GetCamera().GetInvViewMatrix() : i4x4;
    for (int i = 0; i < m_nSparks; ++i)
        for (int k = 0; k < m_pSparks[i].nodes; ++k)
        {
            const tVect3 p = Tail(i)[k] * toWorld;
            GrowBoxByBox(tAABB(p, p), m_bbox);
        }
    if (m_nPlayState == FX_PLAYING && m_fAge >= m_fLife) SendCmd(FX_CMD_STOP);
    // The timer is shared by all sparks, so it is wound back only after all have seen it. The
    // remainder is kept: 0.07 with a step of 0.05 leaves 0.02.
    if (m_fTailTimer > m_fTailStep) m_fTailTimer = std::fmod(m_fTailTimer, m_fTailStep);
    m_vOldPos = m_vPos;
    return 0;
}

void cFXSparks::Generate(float)
{
    // Written as a negation so that a rate that is not a number is refused too.
    const float rate = m_fDebit + FxUniform() * m_fDebitJitter;
    if (!(rate > 0.0f)) return;
    // At 20 per second and steps of 0.02 the amount due grows 0.4, 0.8, 1.2 and one spark appears
    // on the third update. This works because the anchor stands until something is emitted.
    const float due = (m_fAge - m_fAnchorAge) * rate;
    // Compared as floats first, so a huge amount is never cast to int.
    const int count = due < static_cast<float>(m_nMaxSparks) ? static_cast<int>(due) : m_nMaxSparks;
    if (count <= 0) return;
    Spawn(count, static_cast<float>(count) / rate);
    SetAnchor();
}

void cFXSparks::Spawn(int count, float span)
{
    for (int k = 0; k < count && m_nSparks < m_nMaxSparks; ++k)
    {
        // Fraction 0 is the newest spark at the current pose; higher ones lie nearer the anchor
        // and are older. Four sparks over 0.2 seconds start with ages 0, 0.05, 0.1 and 0.15.
        const float fraction = static_cast<float>(k) / static_cast<float>(count);
        SpawnParticle(m_nSparks, fraction);
        UpdateParticle(m_nSparks, fraction * span);
        ++m_nSparks;
    }
}

void cFXSparks::SpawnParticle(int index, float f)
{
    const tVect3 origin = m_vPos - (m_vPos - m_vAnchorPos) * f;
    const tVect3 angles = m_vRot - (m_vRot - m_vAnchorRot) * f;
    const m4x4 turn = FxPoseMatrix(angles, {0.0f, 0.0f, 0.0f});
    tSparkParticle& spark = m_pSparks[index];
    const tVect3 offset{TwoSided(m_vPosJitter.x * 0.5f), TwoSided(m_vPosJitter.y * 0.5f),
                        TwoSided(m_vPosJitter.z * 0.5f)};
    spark.pos = origin + offset * turn;
    spark.vel =
        (m_vVel + tVect3{TwoSided(m_vVelJitter.x), TwoSided(m_vVelJitter.y), TwoSided(m_vVelJitter.z)}) *
        turn;
    float rgba[4];
    for (int c = 0; c < 4; ++c)
        rgba[c] = m_fColor[c] + TwoSided(m_fColorJitter[c]);
    spark.colour = PackFxColour(rgba);
    spark.time = 0.0f;
    spark.life = m_fSparkLife + FxUniform() * m_fSparkLifeJitter;
    spark.size = m_fSize + FxUniform() * m_fSizeJitter;
    // The UpdateParticle call that follows in Spawn adds the second node, the least DrawTail can
    // draw.
    spark.nodes = 1;
    m_pTails[size_t(index) * size_t(m_nMaxNodes)] = ToCamera(spark.pos);
}

void cFXSparks::UpdateParticle(int index, float dt)
{
    tSparkParticle& spark = m_pSparks[index];
    spark.time += dt;
    // Near the end of its life the spark stands while its tail catches up with it.
    if (spark.time < spark.life - static_cast<float>(m_nMaxNodes) * m_fTailStep)
    {
        spark.pos = spark.pos + spark.vel * dt;
        // The velocity closes in on m_vGravity: from 0 towards -10 with steps of 0.1 it becomes
        // -1, then -1.9.
        spark.vel = spark.vel + (m_vGravity - spark.vel) * dt;
    }
    tVect3* tail = m_pTails.get() + size_t(index) * size_t(m_nMaxNodes);
    // Between tail steps only the last node is rewritten, so the head stays on the spark. On a
    // step a node is added, or, when the tail is full, the oldest is dropped.
    if (spark.nodes < 2 || m_fTailTimer >= m_fTailStep)
    {
        if (spark.nodes < m_nMaxNodes)
            ++spark.nodes;
        else
            std::copy(tail + 1, tail + spark.nodes, tail);
    }
    tail[spark.nodes - 1] = ToCamera(spark.pos);
}

// Both arrays close up together and keep their order; moving only one would give sparks the tails
// of others.
void cFXSparks::RemoveParticle(int index)
{
    const size_t n = size_t(m_nMaxNodes);
    std::copy(m_pSparks.get() + index + 1, m_pSparks.get() + m_nSparks, m_pSparks.get() + index);
    std::copy(m_pTails.get() + (size_t(index) + 1) * n, m_pTails.get() + size_t(m_nSparks) * n,
              m_pTails.get() + size_t(index) * n);
    --m_nSparks;
}

int cFXSparks::Draw()
{
    ++m_nDraw;
    if (!m_bDraw) return 0;
    if (!m_pSparks || m_nShader == -1) return -1;
    if (m_nPlayState == FX_REMOVED) return 1;
    if (!render) return 0;
    // The tails are in camera space: drawn as they are, with the eye at the origin. The batch
    // keeps no view of its own, so it is drawn before each change of the view.
    cRenderCamera camera = render->GetCamera();
    const m4x4 view = camera.GetViewMatrix();
    camera.SetViewMatrix(i4x4);
    render->Flush();
    render->SetCamera(camera);
    for (int i = 0; i < m_nSparks; ++i)
        DrawTail(i);
    // Draws the strips while the identity view is still set; only then may the old view return.
    render->Flush();
    camera.SetViewMatrix(view);
    render->SetCamera(camera);
    return 0;
}

void cFXSparks::DrawTail(int i) const
{
    const tSparkParticle& spark = m_pSparks[i];
    const int count = spark.nodes;
    if (count < 2) return;
    const tVect3* tail = Tail(i);
    const float h = spark.size * 0.5f;
    const float step = 1.0f / static_cast<float>(count - 1);
    // The side at a is across the segment a to b, seen from the eye at the origin.
    const auto side = [](const tVect3& a, const tVect3& b) {
        return Unit(Cross(tVect3{0, 0, 0} - a, b - a));
    };
    for (int k = 0; k + 1 < count; ++k)
    {
        const tVect3& a = tail[k];
        const tVect3& b = tail[k + 1];
        const tVect3 sa = side(a, b);
        // The far edge takes the side of the next segment, which is the near edge of the next
        // strip piece, so bends leave no gap. The last piece has no successor and reuses its own
        // side.
        const tVect3 sb = k + 2 < count ? side(b, tail[k + 2]) : sa;
        const float v = static_cast<float>(k) * step;
        render->DrawTriangle3D(a - sa * h, {0.0f, v}, a + sa * h, {1.0f, v}, b - sb * h, {0.0f, v + step},
                               m_nShader, spark.colour);
        render->DrawTriangle3D(b - sb * h, {0.0f, v + step}, b + sb * h, {1.0f, v + step}, a + sa * h,
                               {1.0f, v}, m_nShader, spark.colour);
    }
}

void cFXSparks::DrawDebugInfo(float x, float y, cFont* font)
{
    if (!font) return;
    cFXBase::DrawDebugInfo(x, y, font);
    font->SetColor(m_nSparks == m_nMaxSparks ? 0xFFFF0000 : 0xFFFFFFFF);
    font->Printf(x, y + 36.0f, "container: %i / %i ", m_nSparks, m_nMaxSparks);
    font->SetColor(0xFFFFFFFF);
    font->Printf(x, y + 48.0f, "debit: %g", static_cast<double>(m_fDebit));
    // The same product as in UpdateParticle: the time a spark stands at the end. The colour
    // changes when the base life exceeds it by 0.2 or less.
    const float minLife = static_cast<float>(m_nMaxNodes) * m_fTailStep;
    font->SetColor(minLife + 0.2f >= m_fSparkLife ? 0xFFFF0000 : 0xFFFFFFFF);
    font->Printf(x, y + 60.0f, "minlife: %g", static_cast<double>(minLife));
    font->SetColor(0xFFFFFFFF);
    font->Printf(x, y + 72.0f, "tailtime: %g", static_cast<double>(m_fTailTimer));
}
