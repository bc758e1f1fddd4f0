// cFXPS: emission by debit and burst, the spawn of one particle over its shape and velocity
// type, and removal that keeps the order.
#include "fx/fx_colour.h"
#include "fx/fx_ps.h"

#include "quorblet/fx_modifier.h"
#include "quorblet/random.h"

#include <cmath>
#include <cstring>

namespace
{
// Turns elapsed time or a pending burst into new particles and takes particles out again. Generate
// and EmitBurst work out a count and the time it covers; Spawn makes room, has a spawn modifier or
// SpawnParticle fill the slot after the last live particle, and ages it with UpdateParticle before
// counting it. The anchor marks where emission last left off, and new particles are spread between
// it and the present place. All this writes into the tank, so it belongs inside Update's lock.
constexpr float kJumpDistanceSq = 6.2f;

float Jitter(float j)
{
    return RandInRange(-j, j);
}
} // namespace

void cFXPS::Generate(float)
{
    // The distance is squared: a move of about 2.49 units or more since the anchor counts as a
    // jump.
    if (VectLenSquared(m_vPos - m_vAnchorPos) >= kJumpDistanceSq)
    {
        // The effect jumped: nothing is strewn along the jump.
        SetAnchor();
        return;
    }
    float debit = 0.0f;
    if (!m_debit.Get(EffectAge(), &debit) || !(debit > 0.0f)) return;
    const float due = (m_fAge - m_fAnchorAge) * debit;
    // Past the int range no frame could spawn them anyway: the container caps the batch.
    const int count = due < static_cast<float>(m_nMaxParticles) ? static_cast<int>(due) : m_nMaxParticles;
    // The anchor stays put here, so the time owed adds up over frames: at a debit of 20 and steps
    // of 0.02, due goes 0.4, 0.8, 1.2, and the third step spawns one.
    if (count <= 0) return;
    // The span is the time these particles cover: 3 at a debit of 30 cover 0.1, and Spawn gives
    // them ages of 0, 0.033 and 0.067.
    Spawn(count, static_cast<float>(count) / debit);
    SetAnchor();
}

void cFXPS::EmitBurst()
{
    // A maximum below the minimum emits the minimum.
    const int spread = m_nBurstMax - m_nBurstMin;
    // Both ends are included: 5 to 8 gives a spread of 3, and Rand() % 4 adds 0 to 3.
    const int count = m_nBurstMin + (spread > 0 ? Rand() % (spread + 1) : 0);
    // Renewed before the spawn, unlike in Generate, so a burst starts from the present place and
    // is not strewn back to the old anchor.
    SetAnchor();
    Spawn(count, m_fBurstTime);
    m_opt.burstPending = 0;
}

void cFXPS::Spawn(int count, float span)
{
    // Particles are written straight into the tank: only while Update holds it locked.
    if (!m_bLocked) return;
    cModBase* generator = nullptr;
    for (cModBase* mod : m_pMods)
        if (mod && (mod->m_nHookMask & FX_HOOK_SPAWN))
        {
            generator = mod;
            break;
        }
    for (int k = 0; k < count; ++k)
    {
        // A full container either drops the rest of the batch or gives up one particle for the
        // newcomer: the oldest, a random one or, for other settings, the first.
        if (m_nParticles >= m_nMaxParticles)
        {
            if (m_opt.generator == PS_GEN_WAIT) return;
            int victim = 0;
            if (m_opt.generator == PS_GEN_OLDEST)
            {
                for (int i = 1; i < m_nParticles; ++i)
                    if (m_pParticles[i].time > m_pParticles[victim].time) victim = i;
            }
            else if (m_opt.generator == PS_GEN_RANDOM)
                victim = Rand() % m_nParticles;
            RemoveParticle(victim);
        }
        const float fraction = static_cast<float>(k) / static_cast<float>(count);
        const int index = m_nParticles;
        if (generator)
        {
            // The modifier stands in for SpawnParticle and gets the slot and, in m_vOut.x, the
            // fraction of the batch. A result other than 0 leaves the slot uncounted, so the next
            // pass uses it again.
            generator->m_nParticle = index;
            generator->m_vOut = {fraction, 0.0f, 0.0f};
            if (generator->Apply() != 0) continue;
        }
        else
            SpawnParticle(index, fraction);
        // Moves the particle on by the time since it was due and writes its looks. If that uses up
        // its life, no looks are written and the removal loop in Update takes it out.
        UpdateParticle(index, fraction * span);
        ++m_nParticles;
    }
}

tVect3 cFXPS::ShapeOffset(const m3x3& rotation) const
{
    switch (m_opt.shapeType)
    {
    case PS_SHAPE_BOX:
    {
        const tVect3 offset{Jitter(m_vShapeBox.x), Jitter(m_vShapeBox.y), Jitter(m_vShapeBox.z)};
        // The box holds whole side lengths: a side of 4 gives offsets from -2 to 2.
        return (offset * 0.5f) * rotation;
    }
    case PS_SHAPE_SPHERE:
    {
        const float radius = m_fHotSpot + RandInRange(0.0f, 1.0f) * m_fFallOff;
        const float a = RandInRange(0.0f, kFxTwoPi);
        const float b = RandInRange(0.0f, kFxTwoPi);
        return tVect3{std::cos(a) * std::sin(b), std::sin(a), std::cos(a) * std::cos(b)} * radius;
    }
    case PS_SHAPE_ELLIPSE:
    {
        const float c = RandInRange(0.0f, kFxTwoPi);
        return tVect3{std::cos(c) * m_vShapeBox.x * 0.5f, std::sin(c) * m_vShapeBox.y * 0.5f, 0.0f} *
               rotation;
    }
    default:
        return {0.0f, 0.0f, 0.0f};
    }
}

tVect3 cFXPS::SpawnVelocity(const m3x3& rotation, tVect3& position) const
{
    switch (m_opt.velType)
    {
    case PS_VEL_BOX:
    {
        const tVect3 velocity{m_vVelBox.x + Jitter(m_vVelJitter.x), m_vVelBox.y + Jitter(m_vVelJitter.y),
                              m_vVelBox.z + Jitter(m_vVelJitter.z)};
        return velocity * rotation;
    }
    case PS_VEL_CONE:
    {
        // The cone angle is the full opening in degrees: 60 tilts the direction 0 to 30 away from
        // the z axis. The spin must come before the effect's rotation, while that axis is still z.
        const float a = RandInRange(0.0f, m_fConeAngle * 0.5f) * kFxDegToRad;
        m3x3 spin;
        spin.RotZToMat3x3(RandInRange(0.0f, 360.0f));
        const tVect3 direction = (tVect3{std::sin(a), 0.0f, std::cos(a)} * spin) * rotation;
        if (m_fConeOffset > 0.0f) position = position + direction * m_fConeOffset;
        return direction * RandInRange(m_fConeSpeedMin, m_fConeSpeedMax);
    }
    case PS_VEL_OUTWARD:
    {
        // In local space the spawn point is already relative to the effect.
        tVect3 direction = m_opt.space == 0 ? position - m_vPos : position;
        VectNor(direction);
        return direction * (m_vVelBox.x + Jitter(m_vVelJitter.x));
    }
    default:
        return {0.0f, 0.0f, 0.0f};
    }
}

uint32_t cFXPS::SpawnColour() const
{
    // The bytes start random, and a channel that no spawn flag sets keeps its random value.
    uint32_t colour = 0;
    for (int byte = 0; byte < 4; ++byte)
        colour |= static_cast<uint32_t>(Rand() & 0xFF) << (8 * byte);
    const uint32_t spawnUse =
        m_nColorUse & (PS_SPAWN_COLOR | PS_SPAWN_ALPHA | PS_SPAWN_COLOR_JITTER | PS_SPAWN_ALPHA_JITTER);
    if (!spawnUse) return colour;
    float key[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (m_color.GetCount() > 0) m_color.Get(RandInRange(0.0f, 1.0f), key);
    const auto setByte = [&colour](int byte, float value)
    { colour = (colour & ~(0xFFu << (8 * byte))) | FxColourByte(value) << (8 * byte); };
    // Bytes: 0 blue, 1 green, 2 red; key and base colour: red, green, blue.
    for (int c = 0; c < 3; ++c)
    {
        // Plain colour wins over jitter. With jitter the key is a range around the base colour:
        // base 0.5 and key 0.2 give 0.3 to 0.7.
        if (m_nColorUse & PS_SPAWN_COLOR)
            setByte(2 - c, key[c] * m_fBaseColor[c]);
        else if (m_nColorUse & PS_SPAWN_COLOR_JITTER)
            setByte(2 - c, FxClamp01(m_fBaseColor[c] + Jitter(key[c])));
    }
    if (m_nColorUse & PS_SPAWN_ALPHA)
        setByte(3, key[3] * m_fBaseColor[3]);
    else if (m_nColorUse & PS_SPAWN_ALPHA_JITTER)
        setByte(3, FxClamp01(m_fBaseColor[3] + Jitter(key[3])));
    return colour;
}

void cFXPS::SpawnParticle(int index, float fraction)
{
    tVect3 origin{0.0f, 0.0f, 0.0f};
    tVect3 angles{0.0f, 0.0f, 0.0f};
    if (m_opt.space == 0)
    {
        // Fraction 0 is the effect's present place and 0.5 is halfway back to the anchor, in step
        // with the age Spawn gives the particle. In local space the origin stays zero, because
        // drawing applies the effect's frame.
        origin = m_vPos - (m_vPos - m_vAnchorPos) * fraction;
        angles = m_vRot - (m_vRot - m_vAnchorRot) * fraction;
    }
    m3x3 rotation;
    rotation.AnglesToMat3x3(angles.z, angles.x, angles.y);
    tVect3 position = origin + ShapeOffset(rotation);
    tVect3 velocity = SpawnVelocity(rotation, position);
    const float u = EffectAge();
    float multiplier = 1.0f;
    m_velMul.Get(u, &multiplier);
    velocity = velocity * multiplier;
    if (m_fVelInherit > 0.0f && m_fLastStep > 0.0f)
    {
        // Update sets m_fLastStep before emission and m_vOldPos at its end, so this is the
        // effect's velocity over the current step.
        const tVect3 effectVelocity = (m_vPos - m_vOldPos) / m_fLastStep;
        velocity = velocity + effectVelocity * m_fVelInherit;
    }
    const float rotationDeg = m_opt.rotation ? RandInRange(m_fRotMin, m_fRotMax) : 0.0f;
    uint8_t flip = 0;
    if (m_opt.flip & PS_FLIP_U) flip |= static_cast<uint8_t>(Rand() & 1);
    if (m_opt.flip & PS_FLIP_V) flip |= static_cast<uint8_t>((Rand() & 1) << 1);
    // LooksOf tests the stored bit with PS_FLIP_ROTATION, so this shift has to agree with that
    // flag.
    if (m_opt.flip & PS_FLIP_ROTATION) flip |= static_cast<uint8_t>((Rand() & 1) << 2);
    float scale[2] = {1.0f, 1.0f};
    m_scale.Get(u, scale);
    float life[2] = {0.0f, 0.0f};
    m_life.Get(u, life);
    tParticlePS& particle = m_pParticles[index];
    particle.vel = velocity;
    particle.time = 0.0f;
    particle.scale = RandInRange(scale[0], scale[1]);
    particle.life = RandInRange(life[0], life[1]);
    particle.flip = flip;
    Colour(index) = SpawnColour();
    Pos(index) = position;
    float* size = Size(index);
    // Holds only until WriteLook puts in the keyed size times the scale drawn above.
    size[0] = size[1] = 1.0f;
    Rot(index) = rotationDeg * kFxDegToRad;
}

// Shifts the later particles down by one: removing index 1 of 4 moves 2 and 3 to 1 and 2. A loop
// that removes must therefore test the same index again. OnParticleRemoved comes first, while the
// index still names the leaving particle.
void cFXPS::RemoveParticle(int index)
{
    if (index < 0 || index >= m_nParticles) return;
    OnParticleRemoved(index);
    const int later = m_nParticles - index - 1;
    if (later > 0)
    {
        std::memmove(&m_pParticles[index], &m_pParticles[index + 1],
                     static_cast<size_t>(later) * sizeof(tParticlePS));
        for (int channel = 0; channel < RENDER_PTANK_CHANNELS; ++channel)
        {
            auto* data = static_cast<unsigned char*>(m_lock[channel].data);
            const int stride = m_lock[channel].stride;
            const auto size = static_cast<size_t>(g_RenderParticleTankChannelSize[channel]);
            // A device may interleave its channels: only each element's own bytes move.
            for (int i = index; data && m_bLocked && i < m_nParticles - 1; ++i)
                std::memmove(data + i * stride, data + (i + 1) * stride, size);
        }
    }
    --m_nParticles;
}
