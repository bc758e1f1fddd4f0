// cFXPS: the frame (one lock of the tank, emission, motion, removal, the end of a life) and the
// motion and keyed looks of one particle, with its collision against the level.
#include "fx/fx_colour.h"
#include "fx/fx_ps.h"

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/fx_manager.h"
#include "quorblet/fx_modifier.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kParticleRayFlags = 0x12F737;
constexpr float kBoundsMargin = 0.01f;

// Ray results: reported without a hit kind, or a surface that could not be resolved.
constexpr int kRayNoKind = -1;
constexpr int kRayNoSurface = 2;
} // namespace

int cFXPS::Update(float dt)
{
    ++m_nUpdate;
    if (!m_bUpdate) return 0;
    if (m_bAutoPlay)
    {
        SendCmd(FX_CMD_RESET);
        SendCmd(FX_CMD_PLAY);
        m_bAutoPlay = 0;
    }
    if (m_nPlayState != FX_PLAYING)
    {
        SetAnchor();
        m_vOldPos = m_vPos;
        m_vOldRot = m_vRot;
    }
    if (m_nPlayState == FX_FROZEN) return 0;
    if (m_nPlayState == FX_REMOVED) return 1;
    if (!m_pParticles || !LockTank()) return -1;
    m_nHooks = ModHooks();
    const tVect3 margin{kBoundsMargin, kBoundsMargin, kBoundsMargin};
    const tVect3 centre = m_opt.space == 1 ? tVect3{0.0f, 0.0f, 0.0f} : m_vPos;
    m_bbox = tAABB(centre - margin, centre + margin);
    CallModHooks(FX_HOOK_UPDATE_BEFORE, dt);
    m_fLastStep = dt;
    if (m_nPlayState == FX_PLAYING)
    {
        if (m_opt.burstPending && m_nBurstMax > 0) EmitBurst();
        m_fAge += dt;
    }
    m_fAge = std::min(m_fAge, m_fLife);
    for (int i = 0; i < m_nParticles; ++i)
        UpdateParticle(i, dt);
    if (m_nPlayState == FX_PLAYING) Generate(dt);
    for (int i = 0; i < m_nParticles;)
    {
        if (m_pParticles[i].time >= m_pParticles[i].life)
            RemoveParticle(i);
        else
            ++i;
    }
    if (m_nPlayState == FX_STOPPED && !m_nParticles)
    {
        UnlockTank();
        m_nLineCopies = 0;
        m_nPlayState = FX_REMOVED;
        return 1;
    }
    if (m_opt.space == 1) FinishLocalBounds();
    CallModHooks(FX_HOOK_UPDATE_AFTER, dt);
    KeepLineCopy();
    UnlockTank();
    if (m_nPlayState == FX_PLAYING && m_fAge >= m_fLife)
    {
        SendCmd(FX_CMD_STOP);
        if (m_nLifeCycles > 0)
        {
            --m_nLifeCycles;
            SendCmd(FX_CMD_PLAY);
        }
    }
    m_vOldPos = m_vPos;
    return 0;
}

tVect3 cFXPS::ModForces(int i)
{
    tVect3 sum{0.0f, 0.0f, 0.0f};
    for (cModBase* mod : m_pMods)
    {
        if (!mod || !(mod->m_nHookMask & FX_HOOK_FORCE)) continue;
        mod->m_nParticle = i;
        mod->Apply();
        sum = sum + mod->m_vOut;
    }
    return sum;
}

int cFXPS::ModHooks() const
{
    int hooks = 0;
    for (const cModBase* mod : m_pMods)
        if (mod) hooks |= mod->m_nHookMask;
    return hooks;
}

void cFXPS::UpdateParticle(int i, float dt)
{
    tParticlePS& particle = m_pParticles[i];
    const float f = m_fFriction;
    const float drags[4] = {0.0f, f, f * f, f * f * f};
    float drag = m_opt.friction <= 3 ? drags[m_opt.friction] : 0.0f;
    // Drag never turns a velocity round within one step.
    if (drag * dt > 1.0f) drag = 1.0f / dt;
    tVect3 acceleration = m_vGravity;
    if (fxManager && fxManager->IsWindOn() && m_fWindScale != 0.0f)
        acceleration = acceleration + fxManager->GetWind() * m_fWindScale;
    acceleration = acceleration - particle.vel * drag;
    if (m_nHooks & FX_HOOK_FORCE) acceleration = acceleration + ModForces(i);
    particle.time += dt;
    tVect3& position = Pos(i);
    const tVect3 previous = position;
    position = position + particle.vel * dt;
    particle.vel = particle.vel + acceleration * dt;
    if (particle.time >= particle.life) return;
    Collide(i, previous);
    WriteKeyedLooks(i, dt);
}

void cFXPS::Collide(int i, const tVect3& previous)
{
    if (m_nHooks & FX_HOOK_COLLIDE)
        for (cModBase* mod : m_pMods)
        {
            if (!mod || !(mod->m_nHookMask & FX_HOOK_COLLIDE)) continue;
            mod->m_nParticle = i;
            mod->m_vOut = previous;
            mod->Apply();
            return;
        }
    cBspTree* level = fxManager ? fxManager->GetBsp() : nullptr;
    if (!m_opt.collision || !level) return;
    tVect3& position = Pos(i);
    tVect3& velocity = m_pParticles[i].vel;
    const tVect3 travel = position - previous;
    const float length = VectLen(travel);
    if (!(length > 0.0f)) return;
    tRayHitInfo hit;
    const int result = level->RayHit(previous, travel / length, length, hit, kParticleRayFlags);
    if (result == kRayNoKind || result == kRayNoSurface)
    {
        velocity = -velocity;
        return;
    }
    if (result != 1) return;
    if (hit.kind == RAY_HIT_ENTITY && !fxManager->EntityStopsParticles(hit.entity)) return;
    velocity = velocity - hit.normal * ((1.0f + m_fColisionK) * Dot(hit.normal, velocity));
    position = previous;
    const float speed = VectLen(velocity);
    tVect3 direction = velocity;
    VectNor(direction);
    direction = direction + tVect3{RandInRange(-m_fColisionJitter, m_fColisionJitter),
                                   RandInRange(-m_fColisionJitter, m_fColisionJitter),
                                   RandInRange(-m_fColisionJitter, m_fColisionJitter)};
    VectNor(direction);
    velocity = direction * speed;
}

void cFXPS::WriteKeyedLooks(int i, float dt)
{
    // Read before the channel writes, which the compiler must assume may change the members.
    const tParticlePS particle = m_pParticles[i];
    const uint32_t use = m_nColorUse;
    const float light = m_opt.lighting ? m_fLightFactor : 1.0f;
    const float t = particle.time / particle.life;
    float turn = 0.0f;
    m_rotAdd.Get(t, &turn);
    turn *= kFxDegToRad * dt;
    float size = 0.0f;
    m_size.Get(t, &size);
    const float width = size * particle.scale;
    GrowBounds(Pos(i), width);
    float key[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (use & (PS_USE_COLOR | PS_USE_ALPHA)) m_color.Get(t, key);
    const uint32_t rgb = FxColourByte(key[0] * m_fBaseColor[0] * light) << 16 |
                         FxColourByte(key[1] * m_fBaseColor[1] * light) << 8 |
                         FxColourByte(key[2] * m_fBaseColor[2] * light);
    const uint32_t alpha = FxColourByte(key[3] * m_fBaseColor[3]) << 24;
    const tRenderRect<float> rect = Rectangle(particle);
    uint32_t& colour = Colour(i);
    if (use & PS_USE_COLOR) colour = (colour & 0xFF000000u) | rgb;
    if (use & PS_USE_ALPHA) colour = (colour & 0x00FFFFFFu) | alpha;
    *reinterpret_cast<tRenderRect<float>*>(Channel<float>(RENDER_PTANK_UVRECT, i)) = rect;
    float* extent = Size(i);
    extent[0] = extent[1] = width;
    float& rotation = Rot(i);
    rotation += (particle.flip & PS_FLIP_ROTATION) ? turn : -turn;
    // Whole turns go; the angle stays within (-pi, pi].
    if (rotation > kFxPi) rotation = std::fmod(rotation, kFxTwoPi) - kFxTwoPi;
}

void cFXPS::GrowBounds(const tVect3& position, float width)
{
    m_bbox.min = {std::min(m_bbox.min.x, position.x - width), std::min(m_bbox.min.y, position.y - width),
                  std::min(m_bbox.min.z, position.z - width)};
    m_bbox.max = {std::max(m_bbox.max.x, position.x + width), std::max(m_bbox.max.y, position.y + width),
                  std::max(m_bbox.max.z, position.z + width)};
}

void cFXPS::FinishLocalBounds()
{
    const m4x4 frame = Frame();
    const tVect3 a = m_bbox.min * frame;
    const tVect3 b = m_bbox.max * frame;
    m_bbox = tAABB({std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
                   {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)});
}

void cFXPS::KeepLineCopy()
{
    m_nLineCopies = 0;
    if (!m_pLineCopy) return;
    for (int i = 0; i < m_nParticles; ++i)
        m_pLineCopy[i] = {Pos(i), Size(i)[0], Colour(i)};
    m_nLineCopies = m_nParticles;
}
