// Keyed and random sound values.
#include "sound/sound_value.h"

#include "sound/sound_engine.h"

#include <algorithm>

// Turns an input or the passing of time into a sound's number, as a curve of keys or as a random
// walk. The curve's xs and ys sit in two vectors that AddKey grows together, so one index serves
// both. Evaluate changes the caller's state and not the value object, so several voices can share
// one value.
float cSoundValueKey::Get(float x) const
{
    if (m_x.empty()) return 0.0f;
    // NaN holds the first key too: the search below relies on front < x < back.
    if (!(x > m_x.front())) return m_y.front();
    if (x >= m_x.back()) return m_y.back();
    size_t i = 1;
    while (x >= m_x[i])
        ++i;
    const float span = m_x[i] - m_x[i - 1];
    if (span <= 0.0f) return m_y[i];
    return m_y[i - 1] + (x - m_x[i - 1]) / span * (m_y[i] - m_y[i - 1]);
}

void cSoundValueKey::Alloc(int count)
{
    m_x.reserve(count);
    m_y.reserve(count);
}

void cSoundValueKey::AddKey(float x, float y)
{
    m_x.push_back(x);
    m_y.push_back(y);
}

void cSoundValueRandom::Init(float minimum, float maximum, float shortestHold, float longestHold,
                             float greatestSpeed)
{
    m_fMin = minimum;
    m_fMax = maximum;
    m_fHoldMin = shortestHold;
    m_fHoldMax = longestHold;
    m_fSpeedMax = greatestSpeed;
}

float cSoundValueRandom::Evaluate(tSoundRandomState& state, cSoundEngine& engine) const
{
    const float now = engine.GetTime();
    if (now >= state.nextChange)
    {
        state.nextChange = now + engine.RandomIn(m_fHoldMin, m_fHoldMax);
        if (engine.Random() % 5 == 0)
        {
            state.speed = 0.0f;
        }
        else
        {
            state.speed = engine.RandomIn(-m_fSpeedMax, m_fSpeedMax);
            const float next = state.value + state.speed;
            // Looks one second ahead: with bounds 0.5 and 1.5, value 1.4 and speed 0.3, next is
            // 1.7, so the speed becomes -0.3.
            if (next < m_fMin || next > m_fMax) state.speed = -state.speed;
        }
    }
    state.value += engine.GetStepLength() * state.speed;
    // std::clamp needs its bounds in order, hence min and max.
    state.value = std::clamp(state.value, std::min(m_fMin, m_fMax), std::max(m_fMin, m_fMax));
    return state.value;
}
