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
// Carries a particle system through one frame while its tank is locked. Update ages the effect,
// moves the live particles, emits new ones, removes the expired and keeps a copy for line drawing
// before it unlocks. A particle goes through Move, then collision, then LooksOf, which reads the
// keys, and WriteLook, which stores the result and grows the bounds. UpdateParticles does this in
// blocks, or through UpdateParticle one at a time when force or collision modifiers are present;
// Spawn uses UpdateParticle too.
constexpr uint32_t kParticleRayFlags = 0x12F737;
constexpr float kBoundsMargin = 0.01f;

// Ray results: reported without a hit kind, or a surface that could not be resolved.
constexpr int kRayNoKind = -1;
constexpr int kRayNoSurface = 2;
} // namespace

int cFXPS::Update(float dt)
{
    const int early = StartUpdate();
    // While the effect is not playing the anchor follows it, so playing again does not emit for
    // the pause or along the way moved meanwhile.
    if (m_bUpdate && m_nPlayState != FX_PLAYING) SetAnchor();
    if (early >= 0) return early;
    if (!m_pParticles || !LockTank()) return -1;
    m_nHooks = ModHooks();
    const tVect3 margin{kBoundsMargin, kBoundsMargin, kBoundsMargin};
    const tVect3 centre = m_opt.space == 1 ? tVect3{0.0f, 0.0f, 0.0f} : m_vPos;
    // The bounds start as a small box around the effect, so they are valid even without particles.
    // In local space they start at the origin and FinishLocalBounds takes them through the frame.
    m_bbox = tAABB(centre - margin, centre + margin);
    CallModHooks(FX_HOOK_UPDATE_BEFORE, dt);
    m_fLastStep = dt;
    if (m_nPlayState == FX_PLAYING)
    {
        // Burst particles are added before UpdateParticles and so also move by this whole step.
        // Generate runs after it, so its particles get only the part of the step since each was
        // due.
        if (m_opt.burstPending && m_nBurstMax > 0) EmitBurst();
        m_fAge += dt;
    }
    // Nothing is owed past the end of life: with a life of 2, a step of 0.05 from 1.99 leaves only
    // 0.01 to emit for.
    m_fAge = std::min(m_fAge, m_fLife);
    UpdateParticles(dt);
    if (m_nPlayState == FX_PLAYING) Generate(dt);
    for (int i = 0; i < m_nParticles;)
    {
        if (m_pParticles[i].time >= m_pParticles[i].life)
            RemoveParticle(i);
        else
            ++i;
    }
    // A stopped effect lives on until its last particle is gone. This way out must unlock the tank
    // itself, and it drops the line copies so that none outlive their particles.
    if (m_nPlayState == FX_STOPPED && !m_nParticles)
    {
        UnlockTank();
        m_nLineCopies = 0;
        m_nPlayState = FX_REMOVED;
        return 1;
    }
    if (m_opt.space == 1) FinishLocalBounds();
    CallModHooks(FX_HOOK_UPDATE_AFTER, dt);
    // Reads positions, sizes and colours from the tank's channels, so it has to come after the
    // removals and before the unlock.
    KeepLineCopy();
    UnlockTank();
    EndLifeWhenDue();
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

// The friction option is the power the friction is raised to, up to 3: a friction of 0.5 with
// option 2 gives a drag of 0.25, and options above 3 give none. The cap cuts a drag of 20 over a
// step of 0.1 to 10, which just uses up the velocity. A step of 0, as the first particle of a
// batch gets, never reaches the division.
cFXPS::tStep cFXPS::StepFor(float dt) const
{
    const float f = m_fFriction;
    const float drags[4] = {0.0f, f, f * f, f * f * f};
    float drag = m_opt.friction <= 3 ? drags[m_opt.friction] : 0.0f;
    // Drag never turns a velocity round within one step.
    if (drag * dt > 1.0f) drag = 1.0f / dt;
    tVect3 acceleration = m_vGravity;
    if (fxManager && fxManager->IsWindOn() && m_fWindScale != 0.0f)
        acceleration = acceleration + fxManager->GetWind() * m_fWindScale;
    return {dt, drag, acceleration};
}

cBspTree* cFXPS::CollisionLevel() const
{
    return m_opt.collision && fxManager ? fxManager->GetBsp() : nullptr;
}

// The position moves by the velocity from before the step, and only then does the velocity change:
// at speed 10 with an acceleration of -10, a step of 0.1 moves 1 and leaves speed 9. The old
// position is returned because collision traces from it.
tVect3 cFXPS::Move(int i, const tStep& step)
{
    tParticlePS& particle = m_pParticles[i];
    tVect3 acceleration = step.acceleration - particle.vel * step.drag;
    if (m_nHooks & FX_HOOK_FORCE) acceleration = acceleration + ModForces(i);
    particle.time += step.dt;
    tVect3& position = Pos(i);
    const tVect3 previous = position;
    position = position + particle.vel * step.dt;
    particle.vel = particle.vel + acceleration * step.dt;
    return previous;
}

// Count must not exceed kLookBlock, the size of the local arrays. Expired particles in a block are
// worked out as well; UpdateParticles drops their looks instead of writing them.
void cFXPS::LooksOf(int first, int count, float dt, tLook* looks) const
{
    // Each key array is read over the whole block at once.
    float t[kLookBlock], turn[kLookBlock][1], size[kLookBlock][1], key[kLookBlock][4];
    for (int k = 0; k < count; ++k)
    {
        const tParticlePS& particle = m_pParticles[first + k];
        t[k] = particle.time / particle.life;
        turn[k][0] = size[k][0] = 0.0f;
        key[k][0] = key[k][1] = key[k][2] = key[k][3] = 1.0f;
    }
    const uint32_t use = m_nColorUse;
    m_rotAdd.GetBlock(t, count, turn);
    m_size.GetBlock(t, count, size);
    if (use & (PS_USE_COLOR | PS_USE_ALPHA)) m_color.GetBlock(t, count, key);
    tRenderRect<float> rects[kLookBlock];
    for (int k = 0; k < count; ++k)
        rects[k] = Rectangle(m_pParticles[first + k]);
    // Members copied to locals: the stores through looks could otherwise alias them.
    const float light = m_opt.lighting ? m_fLightFactor : 1.0f;
    const float base[4] = {m_fBaseColor[0], m_fBaseColor[1], m_fBaseColor[2], m_fBaseColor[3]};
    // Turn keys are degrees per second: a key of 90 over a step of 0.1 turns 9 degrees, about
    // 0.157 radians.
    const float turnScale = kFxDegToRad * dt;
    // The bits of the colour channel this system keys.
    const uint32_t keep = (use & PS_USE_COLOR ? 0u : 0x00FFFFFFu) | (use & PS_USE_ALPHA ? 0u : 0xFF000000u);
    const uint32_t keyed = ~keep;
    for (int k = 0; k < count; ++k)
    {
        const tParticlePS& particle = m_pParticles[first + k];
        const float angle = turn[k][0] * turnScale;
        const float* rgba = key[k];
        const uint32_t colour =
            FxColourByte(rgba[3] * base[3]) << 24 | FxColourByte(rgba[0] * base[0] * light) << 16 |
            FxColourByte(rgba[1] * base[1] * light) << 8 | FxColourByte(rgba[2] * base[2] * light);
        looks[k] = {size[k][0] * particle.scale, (particle.flip & PS_FLIP_ROTATION) ? angle : -angle, keep,
                    colour & keyed, rects[k]};
    }
}

// The box grows by the whole width on each side of the particle. The bounds are passed in so that
// the block loop can grow a local copy, while UpdateParticle grows m_bbox directly.
void cFXPS::WriteLook(int i, const tLook& look, tAABB& bounds)
{
    const tVect3& position = Pos(i);
    const float width = look.width;
    bounds.min = {std::min(bounds.min.x, position.x - width), std::min(bounds.min.y, position.y - width),
                  std::min(bounds.min.z, position.z - width)};
    bounds.max = {std::max(bounds.max.x, position.x + width), std::max(bounds.max.y, position.y + width),
                  std::max(bounds.max.z, position.z + width)};
    uint32_t& colour = Colour(i);
    colour = (colour & look.keep) | look.colour;
    *reinterpret_cast<tRenderRect<float>*>(Channel<float>(RENDER_PTANK_UVRECT, i)) = look.rect;
    float* extent = Size(i);
    extent[0] = extent[1] = look.width;
    float& rotation = Rot(i);
    rotation += look.turn;
    // Whole turns go; the angle stays within (-pi, pi].
    if (rotation > kFxPi) rotation = std::fmod(rotation, kFxTwoPi) - kFxTwoPi;
}

void cFXPS::UpdateParticle(int i, float dt)
{
    const tVect3 previous = Move(i, StepFor(dt));
    if (m_pParticles[i].time >= m_pParticles[i].life) return;
    Collide(i, previous);
    tLook look;
    LooksOf(i, 1, dt, &look);
    WriteLook(i, look, m_bbox);
}

void cFXPS::UpdateParticles(float dt)
{
    // Modifiers that push or catch particles see them one at a time.
    if (m_nHooks & (FX_HOOK_FORCE | FX_HOOK_COLLIDE))
    {
        for (int i = 0; i < m_nParticles; ++i)
            UpdateParticle(i, dt);
        return;
    }
    // Step and level are the same for all particles of the frame, so they are worked out once
    // here.
    const tStep step = StepFor(dt);
    cBspTree* level = CollisionLevel();
    // A block at a time, so its records are still in the cache for its looks; looks are worked
    // out before any channel is written, so the key arrays and members stay in registers rather
    // than being read again after every store, and the bounds grow in a local for the same reason.
    tLook looks[kLookBlock];
    tAABB bounds = m_bbox;
    for (int first = 0; first < m_nParticles; first += kLookBlock)
    {
        const int end = std::min(first + kLookBlock, m_nParticles);
        for (int i = first; i < end; ++i)
        {
            const tVect3 previous = Move(i, step);
            if (level && m_pParticles[i].time < m_pParticles[i].life) CollideWithLevel(*level, i, previous);
        }
        LooksOf(first, end - first, dt, looks);
        for (int i = first; i < end; ++i)
            if (m_pParticles[i].time < m_pParticles[i].life) WriteLook(i, looks[i - first], bounds);
    }
    m_bbox = bounds;
}

// The first collision modifier takes the place of the level test. It gets the position before the
// move in m_vOut, and its result is not looked at.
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
    if (cBspTree* level = CollisionLevel()) CollideWithLevel(*level, i, previous);
}

void cFXPS::CollideWithLevel(cBspTree& level, int i, const tVect3& previous)
{
    tVect3& position = Pos(i);
    tVect3& velocity = m_pParticles[i].vel;
    const tVect3 travel = position - previous;
    const float length = VectLen(travel);
    // A particle that did not move has no direction to trace, and the division below needs a
    // length above 0.
    if (!(length > 0.0f)) return;
    tRayHitInfo hit;
    const int result = level.RayHit(previous, travel / length, length, hit, kParticleRayFlags);
    // Without a usable surface there is no normal to bounce off, so the particle just turns back,
    // and its new position stands.
    if (result == kRayNoKind || result == kRayNoSurface)
    {
        velocity = -velocity;
        return;
    }
    if (result != 1) return;
    if (hit.kind == RAY_HIT_ENTITY && !fxManager->EntityStopsParticles(hit.entity)) return;
    // Takes away the velocity into the surface and gives back m_fColisionK of it: with normal (0,
    // 1, 0), velocity (3, -4, 0) and a factor of 0.5, the result is (3, 2, 0).
    velocity = velocity - hit.normal * ((1.0f + m_fColisionK) * Dot(hit.normal, velocity));
    // Back to the start of the step, so the particle does not end up behind the surface.
    position = previous;
    const float speed = VectLen(velocity);
    tVect3 direction = velocity;
    VectNor(direction);
    direction = direction + tVect3{RandInRange(-m_fColisionJitter, m_fColisionJitter),
                                   RandInRange(-m_fColisionJitter, m_fColisionJitter),
                                   RandInRange(-m_fColisionJitter, m_fColisionJitter)};
    // Made unit length again, so the jitter changes the direction but not the speed.
    VectNor(direction);
    velocity = direction * speed;
}

void cFXPS::FinishLocalBounds()
{
    const m4x4 frame = Frame();
    const tVect3 a = m_bbox.min * frame;
    const tVect3 b = m_bbox.max * frame;
    m_bbox = tAABB({std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
                   {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)});
}

// Copy i belongs to particle i: DrawLines takes the texture rectangle from m_pParticles at the
// same index, so nothing may reorder the particles between here and drawing.
void cFXPS::KeepLineCopy()
{
    m_nLineCopies = 0;
    if (!m_pLineCopy) return;
    for (int i = 0; i < m_nParticles; ++i)
        m_pLineCopy[i] = {Pos(i), Size(i)[0], Colour(i)};
    m_nLineCopies = m_nParticles;
}
