// The per-vertex kinds: waves and distances over a vertex position or a texture coordinate, with
// the input stored by Evaluate (float).
#include "quorblet/shader_function_kinds.h"

#include "quorblet/math_util.h"

#include <cmath>

namespace
{
constexpr float kRadiansPerCycle = 6.2831855f;
} // namespace

// The phase is summed in cycles and turned into radians last. P[1] is a divisor and must not be 0.
// With P[1] = 2, input 0.5, the position at the origin and P[5] = 0, theta is a quarter cycle, so
// the value is about P[0].
void cShaderFunctionWave::Evaluate(const tVect3& p)
{
    const float* P = m_pParams;
    const float theta = ((m_fInput - P[2] * p.x - P[3] * p.y - P[4] * p.z) / P[1] + P[5]) * kRadiansPerCycle;
    m_fValue = P[0] * FastSin(theta);
}

// Measures along one axis only, the lowest bit set winning: P[0] = 3 gives the x distance and
// ignores y; no known bit gives 0.
void cShaderFunctionDist::Evaluate(const tVect3& p)
{
    const float* P = m_pParams;
    const int axes = TruncToInt(P[0]);
    if (axes & 1)
        m_fValue = std::fabs(p.x - P[1]) * P[4];
    else if (axes & 2)
        m_fValue = std::fabs(p.y - P[2]) * P[5];
    else if (axes & 4)
        m_fValue = std::fabs(p.z - P[3]) * P[6];
    else
        m_fValue = 0.0f;
}

void cShaderFunctionWaveUV::Evaluate(const tVect2& uv)
{
    const float* P = m_pParams;
    const float theta = ((m_fInput - P[2] * uv.x - P[3] * uv.y) / P[1] + P[4]) * kRadiansPerCycle;
    m_fValue = P[0] * FastSin(theta);
}

// Same bit priority as the position form, but with two axes the scales start at P[3].
void cShaderFunctionDistUV::Evaluate(const tVect2& uv)
{
    const float* P = m_pParams;
    const int axes = TruncToInt(P[0]);
    if (axes & 1)
        m_fValue = std::fabs(uv.x - P[1]) * P[3];
    else if (axes & 2)
        m_fValue = std::fabs(uv.y - P[2]) * P[4];
    else
        m_fValue = 0.0f;
}
