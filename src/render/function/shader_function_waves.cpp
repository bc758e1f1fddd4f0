// The time-driven waveforms (time, sine, triangle, square, saw tooth, double sine); their
// parameter forms share these formulas.
#include "quorblet/shader_function_kinds.h"

#include "quorblet/math_util.h"

#include <cmath>

namespace
{
constexpr float kTwoPi = 6.2831855f;

// Position within the period: fmod(t + phase, period), keeping the sign of t + phase.
float Cycle(float t, float phase, float period)
{
    // The phase is added to t before the wrap, so it is in units of time here, while the sine
    // kinds take theirs in cycles.
    return std::fmod(t + phase, period);
}
} // namespace

void cShaderFunctionTime::Evaluate(float t)
{
    m_fInput = t;
    m_fValue = t * m_pParams[0] + m_pParams[1];
}

// The period in m_pParams[2] must not be 0. With period 4, phase 0 and t = 1, theta is a quarter
// turn and the value is about base plus amplitude.
void cShaderFunctionSin::Evaluate(float t)
{
    m_fInput = t;
    const float theta = (kTwoPi / m_pParams[2]) * t + m_pParams[3] * kTwoPi;
    m_fValue = m_pParams[0] + m_pParams[1] * FastSin(theta);
}

void cShaderFunctionTriangle::Evaluate(float t)
{
    m_fInput = t;
    const float period = m_pParams[2];
    const float x = Cycle(t, m_pParams[3], period);
    // Rises from -1 to 1 over the first half and falls back over the second: with period 4, x = 1
    // gives 0, x = 2 gives 1 and x = 3 gives 0.
    const float w = x < period * 0.5f ? 4.0f * x / period - 1.0f : 3.0f - 4.0f * x / period;
    m_fValue = m_pParams[0] + m_pParams[1] * w;
}

void cShaderFunctionSquare::Evaluate(float t)
{
    m_fInput = t;
    const float period = m_pParams[2];
    const float w = Cycle(t, m_pParams[3], period) < period * 0.5f ? 1.0f : -1.0f;
    m_fValue = m_pParams[0] + m_pParams[1] * w;
}

void cShaderFunctionSawTooth::Evaluate(float t)
{
    m_fInput = t;
    const float period = m_pParams[2];
    // The ramp restarts each period: with period 4 and phase 0, t = 3 gives 0.75 of the amplitude
    // and t = 4 gives 0.
    m_fValue = m_pParams[0] + m_pParams[1] * (Cycle(t, m_pParams[3], period) / period);
}

// Multiplies two sines with separate periods and phases, so the value passes through the base
// whenever either sine is 0.
void cShaderFunctionDoubleSin::Evaluate(float t)
{
    m_fInput = t;
    const float theta1 = (kTwoPi / m_pParams[2]) * t + m_pParams[4] * kTwoPi;
    const float theta2 = (kTwoPi / m_pParams[3]) * t + m_pParams[5] * kTwoPi;
    m_fValue = m_pParams[0] + m_pParams[1] * FastSin(theta1) * FastSin(theta2);
}
