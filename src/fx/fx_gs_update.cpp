// cFXGS: the frame (emission, motion, removal, the end of a life), emission by burst and debit,
// the spawn of one particle and the motion, bounce, looks and model pose of one particle.
#include "fx/fx_colour.h"
#include "fx/fx_geometric.h"
#include "fx/fx_gs.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/fx_manager.h"
#include "quorblet/fx_modifier.h"
#include "quorblet/model.h"
#include "quorblet/model_part.h"
#include "quorblet/random.h"

#include <algorithm>
#include <cmath>

namespace
{
// Advances an effect by one frame: a pending burst is emitted, the age moves on, live particles
// are updated, the debit is emitted, and particles past their life are removed. Burst and debit
// both go through Spawn, which fills the slot after the last live particle and at once runs
// UpdateParticle on it for a partial step. UpdateParticle gathers acceleration, lets Move
// integrate and bounce, then sets size, colour and model pose. The anchor links the frames: it
// holds the age and pose from which the next emission is counted and strewn.
constexpr uint32_t kGsRayFlags = 0x12F737;
// Moved this far since the last emission, the effect jumped: nothing is strewn along the jump.
constexpr float kJumpDistance = 5.0f;
constexpr float kGsTwoPi = 6.2831855f;

tVect3 GsJittered(const tVect3& base, const tVect3& jitter)
{
    return {RandInRange(base.x - jitter.x, base.x + jitter.x),
            RandInRange(base.y - jitter.y, base.y + jitter.y),
            RandInRange(base.z - jitter.z, base.z + jitter.z)};
}

tAABB GsBoxAround(const tVect3& centre)
{
    const tVect3 margin{kFxBoundsMargin, kFxBoundsMargin, kFxBoundsMargin};
    return tAABB(centre - margin, centre + margin);
}
} // namespace

int cFXGS::Update(float dt)
{
    const int early = StartUpdate();
    // Comes before the early return, so time and travel while not playing are not owed as
    // particles once the effect plays.
    if (m_bUpdate && m_nPlayState != FX_PLAYING) SetAnchor();
    if (early >= 0) return early;
    if (!m_pParticles) return -1;
    m_bbox = GsBoxAround(m_nSpace == 1 ? tVect3{0.0f, 0.0f, 0.0f} : m_vPos);
    CallModHooks(FX_HOOK_UPDATE_BEFORE, dt);
    // Set before any emission, since SpawnParticle divides the emitter's travel by it.
    m_fLastStep = dt;
    if (m_nPlayState == FX_PLAYING)
    {
        // Emitted before the age advances, so the anchor keeps the old age and the debit below
        // still counts this frame's dt.
        if ((m_nFlags & GS_BURST_PENDING) && m_nBurstMax > 0) EmitBurst();
        m_fAge += dt;
    }
    // Keeps the life fraction at or below 1 and stops the debit from counting time past the end.
    m_fAge = std::min(m_fAge, m_fLife);
    for (int i = 0; i < m_nParticles; ++i)
        UpdateParticle(i, dt);
    if (m_nPlayState == FX_PLAYING)
    {
        // A modifier with the spawn hook replaces Generate. It receives dt in m_vOut here, but the
        // batch fraction when Spawn calls it.
        if (cModBase* spawner = SpawnModifier())
        {
            spawner->m_nParticle = m_nParticles;
            spawner->m_vOut = {dt, 0.0f, 0.0f};
            spawner->Apply();
        }
        else
            Generate(dt);
    }
    // The index stays put after a removal, because the next particle has moved into it. Running
    // after emission also drops newborns that have already outlived their life.
    for (int i = 0; i < m_nParticles;)
        if (m_pParticles[i].time >= m_pParticles[i].life)
            RemoveParticle(i);
        else
            ++i;
    // A stopped effect lets its particles run out and counts as removed once none is left.
    if (m_nPlayState == FX_STOPPED && !m_nParticles)
    {
        m_nPlayState = FX_REMOVED;
        return 1;
    }
    if (m_nSpace == 1)
    {
        const m4x4 frame = FxPoseMatrix(m_vRot, m_vPos);
        const tVect3 a = m_bbox.min * frame, b = m_bbox.max * frame;
        m_bbox = tAABB({std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
                       {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)});
    }
    CallModHooks(FX_HOOK_UPDATE_AFTER, dt);
    EndLifeWhenDue();
    // Updated last, so that spawns in the next frame can measure the emitter's travel.
    m_vOldPos = m_vPos;
    return 0;
}

void cFXGS::EmitBurst()
{
    const int spread = m_nBurstMax - m_nBurstMin;
    // Both ends are included: 3 to 5 gives a spread of 2, and Rand() % 3 adds 0, 1 or 2. A maximum
    // not above the minimum yields the minimum.
    const int count = m_nBurstMin + (spread > 0 ? Rand() % (spread + 1) : 0);
    // Setting the anchor before Spawn makes the travel zero, so the burst leaves from the current
    // pose; Generate sets it afterwards to strew particles along the path.
    SetAnchor();
    Spawn(count, m_fBurstTime);
    m_nFlags &= ~uint32_t(GS_BURST_PENDING);
}

void cFXGS::Generate(float)
{
    if (VectLen(m_vPos - m_vAnchorPos) >= kJumpDistance)
    {
        // Moving the anchor also drops the time owed so far, so the jump is not followed by a
        // catch-up batch.
        SetAnchor();
        return;
    }
    float debit = 0.0f;
    if (!m_debit.Get(LifeFraction(), &debit) || !(debit > 0.0f)) return;
    const float due = debit * (m_fAge - m_fAnchorAge);
    // The container caps any batch: more is never due.
    const int count = due < static_cast<float>(m_nMaxParticles) ? static_cast<int>(due) : m_nMaxParticles;
    // The anchor stays while less than one particle is due, so the time adds up: at a debit of 10
    // and steps of 0.03 s the due count runs 0.3, 0.6, 0.9, 1.2, and the fourth frame emits one.
    if (count <= 0) return;
    // The span is the time the batch takes at this rate: 5 particles at 10 per second cover 0.5 s.
    Spawn(count, static_cast<float>(count) / debit);
    SetAnchor();
}

cModBase* cFXGS::SpawnModifier() const
{
    for (cModBase* mod : m_pMods)
        if (mod && (mod->m_nHookMask & FX_HOOK_SPAWN)) return mod;
    return nullptr;
}

void cFXGS::Spawn(int count, float span)
{
    if (!m_pParticles) return;
    cModBase* spawner = SpawnModifier();
    for (int k = 0; k < count; ++k)
    {
        if (m_nParticles >= m_nMaxParticles)
        {
            if (m_nGenerator != 1 && m_nGenerator != 2) return;
            int victim = 0;
            if (m_nGenerator == 1)
            {
                // The greatest elapsed time marks the oldest; on a tie the lower index goes.
                for (int i = 1; i < m_nParticles; ++i)
                    if (m_pParticles[i].time > m_pParticles[victim].time) victim = i;
            }
            else
                victim = Rand() % m_nParticles;
            RemoveParticle(victim);
        }
        // Runs from 0 to just under 1: four particles get 0, 0.25, 0.5 and 0.75. A larger fraction
        // means born earlier, so it places the particle nearer the anchor and gives it a longer
        // first step.
        const float fraction = static_cast<float>(k) / static_cast<float>(count);
        if (!m_nModelNames) continue;
        if (spawner)
        {
            spawner->m_nParticle = m_nParticles;
            spawner->m_vOut = {fraction, 0.0f, 0.0f};
            spawner->Apply();
        }
        else
            SpawnParticle(m_nParticles, fraction);
        // The slot is updated before it is counted as live, so this step brings a particle born
        // between frames up to the present.
        UpdateParticle(m_nParticles, fraction * span);
        ++m_nParticles;
    }
}

void cFXGS::SpawnParticle(int index, float f)
{
    // Interpolates back toward the anchor: position 10, anchor 6 and fraction 0.25 give 9. In the
    // effect's own frame it starts at the origin, because PlaceModel applies the effect's pose
    // later.
    tVect3 position = m_nSpace == 1 ? tVect3{0.0f, 0.0f, 0.0f} : m_vPos - (m_vPos - m_vAnchorPos) * f;
    const tVect3 angles = m_nSpace == 1 ? tVect3{0.0f, 0.0f, 0.0f} : m_vRot - (m_vRot - m_vAnchorRot) * f;
    // Rotation alone, so that box offsets and velocities turn with the emitter without being
    // shifted.
    const m4x4 turn = FxPoseMatrix(angles, {0.0f, 0.0f, 0.0f});
    if (m_nShapeType == 0)
        position = position + GsJittered({0.0f, 0.0f, 0.0f}, m_vShapeBox * 0.5f) * turn;
    else if (m_nShapeType == 1)
    {
        // The radius lies between the hot spot and hot spot plus falloff: 2 and 3 give 2 to 5. The
        // two angles form a unit direction, so the radius is the true distance.
        const float r = m_fHotSpot + FxUniform() * m_fFallOff;
        const float a1 = FxUniform() * kGsTwoPi, a2 = FxUniform() * kGsTwoPi;
        position =
            position + tVect3{std::cos(a1) * std::sin(a2), std::sin(a1), std::cos(a1) * std::cos(a2)} * r;
    }
    tVect3 velocity{0.0f, 0.0f, 0.0f};
    if (m_nVelType == 0)
        velocity = GsJittered(m_vVelBox, m_vVelJitter) * turn;
    else if (m_nVelType == 1)
    {
        // Half the cone angle, in radians, bounds the tilt from the z axis: a cone of 60 degrees
        // tilts by 0 to 30. The turn about z then spreads it round the axis.
        const float theta = FxUniform() * (m_fConeAngle * 0.5f) * 0.017453292f;
        m4x4 aroundZ;
        aroundZ.RotZToMat4x4(FxUniform() * 360.0f);
        const tVect3 direction = (tVect3{std::sin(theta), 0.0f, std::cos(theta)} * aroundZ) * turn;
        velocity = direction * RandInRange(m_fConeSpeedMin, m_fConeSpeedMax);
        if (m_fConeOffset > 0.0f) position = position + direction * m_fConeOffset;
    }
    float multiplier = 1.0f;
    // Applied before the inherited velocity is added, so the emitter's share is not scaled by
    // these keys.
    if (m_velMul.Get(LifeFraction(), &multiplier)) velocity = velocity * multiplier;
    if (m_fVelInherit > 0.0f && m_fLastStep > 0.0f)
    {
        const tVect3 emitter = (m_vPos - m_vOldPos) / m_fLastStep;
        if (VectLen(emitter) != 0.0f) velocity = velocity + emitter * m_fVelInherit;
    }
    const float a = RandInRange(-m_fAVelRange, m_fAVelRange);
    tVect3 avel;
    // One random rate is divided by 1, 2 or 3 per axis, so 90 becomes 90, 45 or 30 degrees per
    // second, plus a share of the velocity on that axis.
    for (int k = 0; k < 3; ++k)
        avel[k] = a / static_cast<float>(Rand() % 3 + 1) + velocity[k] * m_fAVelFactor;
    tVect3 start = angles;
    if (!(m_nRotation & GS_ROT_NO_INITIAL))
    {
        if (m_nRotation & GS_ROT_ALL)
            start = {RandInRange(-180, 180), RandInRange(-180, 180), RandInRange(-180, 180)};
        if (m_nRotation & GS_ROT_X) start.x = RandInRange(-180.0f, 180.0f);
        if (m_nRotation & GS_ROT_Y) start.y = RandInRange(-180.0f, 180.0f);
        if (m_nRotation & GS_ROT_Z) start.z = RandInRange(-180.0f, 180.0f);
    }
    float scale[2] = {1.0f, 1.0f};
    m_scale.Get(LifeFraction(), scale);
    float life[2] = {0.0f, 0.0f};
    m_life.Get(LifeFraction(), life);
    // Scale and life keys carry two values, the ends of the range from which this particle's own
    // value is drawn.
    const float particleScale = RandInRange(scale[0], scale[1]);
    const float particleLife = RandInRange(life[0], life[1]);
    cModel* model = nullptr;
    // The model may stay null, by the flag or a failed load; Draw and PlaceModel both test for
    // that.
    if (m_nModelNames && !(m_nFlags & GS_NO_DUPLICATES))
        model = TakeModel(m_modelNames[Rand() % m_nModelNames].c_str());
    if (model && !m_animation.empty() && model->GetPartCount() > 0)
        if (cModelPart* part = model->GetPart(0))
            part->SetAnim(part->GetAnimIndex(m_animation.c_str()), 0.0f, -1.0f, 0);
    m_pParticles[index] = {position, start,        velocity,      avel,  {1.0f, 1.0f, 1.0f},
                           0.0f,     particleLife, particleScale, model, kFxRestBounces,
                           0,        position};
}

tVect3 cFXGS::ForceOf(int index, tVect3& acceleration)
{
    tVect3 sum{0.0f, 0.0f, 0.0f};
    for (cModBase* mod : m_pMods)
    {
        if (!mod || !(mod->m_nHookMask & FX_HOOK_FORCE)) continue;
        mod->m_nParticle = index;
        // The modifier can see the acceleration gathered so far through this pointer; its own
        // force is read from m_vOut after Apply.
        mod->m_pAux = &acceleration;
        mod->Apply();
        sum = sum + mod->m_vOut;
    }
    return sum;
}

void cFXGS::Move(tGSParticle& particle, const tVect3& acceleration, float dt)
{
    // Velocity changes first and the position uses the new value: from rest, -10 over 0.1 s gives
    // a velocity of -1 and a move of -0.1.
    particle.vel = particle.vel + acceleration * dt;
    if (!(particle.pos == particle.oldPos)) particle.oldPos = particle.pos;
    particle.pos = particle.pos + particle.vel * dt;
    particle.avel = FxApproach(particle.avel, {0.0f, 0.0f, 0.0f}, m_fAVelFriction * dt);
    const tVect3 turn = particle.avel * dt;
    if (m_nRotation & GS_ROT_ALL)
        particle.angles = particle.angles + turn;
    else
    {
        if (m_nRotation & GS_ROT_X) particle.angles.x += turn.x;
        if (m_nRotation & GS_ROT_Y) particle.angles.y += turn.y;
        if (m_nRotation & GS_ROT_Z) particle.angles.z += turn.z;
    }
    // Comes last because the ray needs both ends of the step. The body holds references, so a
    // bounce writes straight into the particle.
    if (m_nColision && fxManager && fxManager->GetBsp())
        FxBounce(*fxManager->GetBsp(), kGsRayFlags, particle.oldPos,
                 {particle.pos, particle.vel, particle.avel, particle.moving}, m_fColisionK,
                 m_fColisionJitter, FX_BOUNCE_RAY_FAILS | FX_BOUNCE_NO_SURFACE | FX_BOUNCE_PASS_ENTITIES);
}

void cFXGS::UpdateParticle(int index, float dt)
{
    tGSParticle& particle = m_pParticles[index];
    float drag = FxDrag(m_nFrictionType, m_fFriction);
    // Limits drag to stopping the particle within the step instead of reversing it: 20 at 0.1 s
    // would remove twice the velocity, so it becomes 10. A zero dt fails the test and is not
    // divided by.
    if (drag * dt > 1.0f) drag = 1.0f / dt;
    tVect3 acceleration = m_vGravity;
    if (fxManager && fxManager->IsWindOn() && m_fWindScale != 0.0f)
        acceleration = acceleration + fxManager->GetWind() * m_fWindScale;
    acceleration = acceleration - particle.vel * drag;
    acceleration = acceleration + ForceOf(index, acceleration);
    // Time runs for resting particles too, so they still expire.
    particle.time += dt;
    if (particle.moving) Move(particle, acceleration, dt);
    const float t = particle.life > 0.0f ? particle.time / particle.life : 0.0f;
    float size[3] = {0.0f, 0.0f, 0.0f};
    m_size.Get(t, size);
    particle.scaleVec = tVect3{size[0], size[1], size[2]} * particle.scale;
    float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    m_color.Get(t, rgba);
    const float light = m_nLighting ? m_fLightFactor : 1.0f;
    for (int k = 0; k < 4; ++k)
        rgba[k] *= m_fBaseColor[k] * (k < 3 ? light : 1.0f);
    particle.colour = PackFxColour(rgba);
    PlaceModel(particle, dt);
}

void cFXGS::PlaceModel(tGSParticle& particle, float dt)
{
    if (!particle.model)
    {
        GrowBoxByBox(GsBoxAround(m_vPos), m_bbox);
        return;
    }
    m4x4 tm = FxPoseMatrix(particle.angles, {0.0f, 0.0f, 0.0f});
    const tVect3 travel = particle.pos - particle.oldPos;
    // Without travel there is no direction to normalise, so the pose keeps its angles.
    if ((m_nRotation & GS_ROT_TANGENT) && VectLen(travel) > 0.0f)
    {
        const tVect3 z = tVect3{0.0f, 0.0f, 1.0f} * tm;
        m4x4 toZ, along;
        DirToInvMat4x4(z, toZ);
        Dir2Mat(Unit(travel), along);
        tm = tm * toZ * along;
        // Written back so the next frame's spin continues from the aligned pose.
        Mat2Angles(tm, particle.angles.z, particle.angles.x, particle.angles.y);
    }
    // The translation goes in after the turns, which would otherwise rotate the position about the
    // origin.
    tm.SetRow(3, particle.pos);
    if (m_nSpace == 1) tm = tm * FxPoseMatrix(m_vRot, m_vPos);
    particle.model->SetScaleRel(particle.scaleVec);
    particle.model->SetTM(tm);
    // Scale and matrix are set before the model updates, and its box is read afterwards to match
    // the new pose.
    particle.model->Update(dt);
    tAABB box;
    particle.model->GetAABB(box);
    GrowBoxByBox(box, m_bbox);
}
