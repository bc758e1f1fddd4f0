// Key-frame and table functions: (time, value) pairs read through a key cursor that never leaves
// the parameter array.
#include "quorblet/shader_function_kinds.h"

#include <cmath>

namespace
{
bool EnoughPairs(int n)
{
    return n >= 4 && n % 2 == 0;
}

// Where t falls in a loop of the given length starting at first: in [first, first + length).
float Wrap(float t, float first, float length)
{
    float x = std::fmod(t - first, length);
    if (x < 0.0f) x += length;
    return first + x;
}
} // namespace

bool cShaderFunctionKeyFrame::ValidKeys(const float* values, int n)
{
    return EnoughPairs(n) && values[n - 2] - values[0] > 0.0f;
}

void cShaderFunctionKeyFrame::Evaluate(float t)
{
    m_fInput = t;
    const float* P = m_pParams;
    const int n = m_nParams;
    const float s = Wrap(t, P[0], P[n - 2] - P[0]);
    int c = m_nKey;
    if (c != 0 && s < P[c - 2]) c = 0;
    while (c < n - 2 && s >= P[c])
        c += 2;
    if (c < 2) c = 2; // an input that passed no key (NaN) takes the first interval
    m_nKey = c;
    m_fValue = P[c - 1] + (s - P[c - 2]) / (P[c] - P[c - 2]) * (P[c + 1] - P[c - 1]);
}

bool cShaderFunctionTable::ValidKeys(const float* values, int n)
{
    return EnoughPairs(n) && values[n - 2] > 0.0f;
}

void cShaderFunctionTable::Evaluate(float t)
{
    m_fInput = t;
    const float* P = m_pParams;
    const int n = m_nParams;
    const float x = Wrap(t, 0.0f, P[n - 2]);
    int c = m_nKey;
    if (c >= n || x < P[c]) c = 0;
    while (c < n && x >= P[c])
        c += 2;
    m_nKey = c;
    m_fValue = c ? P[c - 1] : P[1]; // before the first pair's time: the first value
}
