// The input and fader modifiers: per-frame rewrites of a particle system's properties and of its
// particles' colours.
#include "fx/fx_colour.h"
#include "fx/fx_frame_modifiers.h"
#include "fx/fx_particle_keys.h"

#include "quorblet/fx_key_array.h"

namespace
{
// Rewrites particle system properties from one input value, and scales particle colours down over
// a span of the effect's life. The input modifier turns its input into a position from 0 to 1 and
// blends each enabled property between two configured ends, writing straight into the system's
// single-key arrays and base colour. The fader works on the packed colours of the live particles
// instead.
float Lerp(float low, float high, float t)
{
    return low + t * (high - low);
}

// The value of a one-key array; others are left alone.
float* OnlyKey(cKeyArrayEx& keys)
{
    return keys.GetCount() == 1 ? keys.GetValues(0) : nullptr;
}
} // namespace

float cModInput::Position() const
{
    // These two tests also cover a range whose ends are equal, so the division below never sees a
    // zero width. A range of 10 to 30 puts an input of 15 at 0.25.
    if (m_fInput <= m_fRange[0]) return 0.0f;
    if (m_fInput >= m_fRange[1]) return 1.0f;
    return FxClamp01((m_fInput - m_fRange[0]) / (m_fRange[1] - m_fRange[0]));
}

int cModInput::Update(float)
{
    // Properties are written only when the input changes; a value set elsewhere in between stays
    // until then.
    if (m_fInput == m_fApplied) return 0;
    const float t = Position();
    if (cFXParticleKeys* system = KeysOf(m_pOwner))
    {
        float* value = nullptr;
        if ((m_nUse & USE_DEBIT) && (value = OnlyKey(system->GetDebitKeys())))
            value[0] = Lerp(m_fDebit[0], m_fDebit[1], t);
        if ((m_nUse & USE_VELMUL) && (value = OnlyKey(system->GetVelMulKeys())))
            value[0] = Lerp(m_fVelMul[0], m_fVelMul[1], t);
        if ((m_nUse & USE_SCALE) && (value = OnlyKey(system->GetScaleKeys())))
        {
            // Scale and life keys hold two numbers each. Entries 0 and 1 are the pair for position
            // 0, entries 2 and 3 the pair for position 1.
            value[0] = Lerp(m_fScale[0], m_fScale[2], t);
            value[1] = Lerp(m_fScale[1], m_fScale[3], t);
        }
        if ((m_nUse & USE_LIFE) && (value = OnlyKey(system->GetLifeKeys())))
        {
            value[0] = Lerp(m_fLife[0], m_fLife[2], t);
            value[1] = Lerp(m_fLife[1], m_fLife[3], t);
        }
        float* colour = system->GetBaseColour();
        for (int c = 0; c < 3 && (m_nUse & USE_COLOR); ++c)
            colour[c] = Lerp(m_fColor[c], m_fColor[4 + c], t);
        if (m_nUse & USE_ALPHA) colour[3] = Lerp(m_fColor[3], m_fColor[7], t);
    }
    m_fApplied = m_fInput;
    return 0;
}

int cModFader::Update(float)
{
    if (!m_pOwner || !(m_fStart < m_fEnd) || m_fStart < 0.0f || m_fEnd > 1.0f) return 0;
    const float a = m_fStart * m_pOwner->m_fLife;
    const float b = m_fEnd * m_pOwner->m_fLife;
    // A life of 0 leaves no span to fade over.
    if (!(b > a)) return 0;
    const int count = *m_pOwner->GetNParticles();
    for (int i = 0; i < count; ++i)
    {
        float s = m_pOwner->m_fAge - *m_pOwner->GetPTime(i);
        s = s < a ? a : (s > b ? b : s);
        // With a life of 10, start 0.2 and end 0.6, the span is 2 to 6, and s = 4 gives a factor
        // of 0.5.
        const float k = 1.0f - (s - a) / (b - a);
        uint32_t& colour = *m_pOwner->GetPColor(i);
        // Channels 0 to 2 are colour and 3 is alpha. With neither option set, first is 3 and last
        // is 2, so the loop does nothing.
        const int first = (m_nOptions & FADE_COLOR) ? 0 : 3;
        const int last = (m_nOptions & FADE_ALPHA) ? 3 : 2;
        for (int channel = first; channel <= last; ++channel)
        {
            // Scaled as a byte: a factor of 1 gives the byte back exactly.
            const auto byte = static_cast<uint32_t>(static_cast<float>(colour >> (8 * channel) & 0xFF) * k);
            colour = (colour & ~(0xFFu << (8 * channel))) | byte << (8 * channel);
        }
    }
    return 0;
}
