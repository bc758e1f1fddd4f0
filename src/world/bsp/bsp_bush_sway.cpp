// The wind over the level and the sway it gives bushes: the rotation a bush's model is drawn with,
// bent by the entity pushing it, swaying under water or gusting in the wind.
#include "quorblet/bsp_tree.h"
#include "world/bsp/bsp_segment.h"

#include <cmath>

namespace
{
constexpr float kWindMinStrength = 0.0001f;
// Length of the change between two unit directions; 0.05 is a turn of nearly three degrees.
constexpr float kWindMinTurn = 0.05f;
constexpr int32_t kModelBushReevaluate = 0x8000;
constexpr float kUnderWaterPeriodX = 8.0f;
// Differs from the x period so the two swings drift apart and the bush does not just rock along
// one line.
constexpr float kUnderWaterPeriodZ = 10.96f;
constexpr float kWindGustPeriod = 15.0f;
constexpr int kSwaySineSteps = 256;
constexpr int kWindGustSteps = 128;

// Gust strengths over one gust period.
constexpr uint8_t kWindGusts[kWindGustSteps] = {
    0xa7, 0x84, 0x60, 0x41, 0x2d, 0x25, 0x24, 0x27, 0x29, 0x2a, 0x2c, 0x33, 0x3f, 0x4f, 0x5f, 0x6c,
    0x77, 0x82, 0x8f, 0x9e, 0xab, 0xb3, 0xb2, 0xac, 0xa6, 0xa6, 0xae, 0xbb, 0xca, 0xd4, 0xd7, 0xd3,
    0xca, 0xbe, 0xad, 0x96, 0x79, 0x59, 0x3e, 0x2c, 0x28, 0x2f, 0x3d, 0x4c, 0x5a, 0x69, 0x7a, 0x90,
    0xa9, 0xc1, 0xd3, 0xdd, 0xe0, 0xde, 0xd8, 0xce, 0xbe, 0xa6, 0x88, 0x6a, 0x54, 0x4b, 0x4f, 0x5d,
    0x6d, 0x7c, 0x87, 0x90, 0x97, 0x9c, 0x9e, 0x9a, 0x91, 0x86, 0x7f, 0x7e, 0x85, 0x90, 0x9a, 0x9f,
    0xa0, 0xa0, 0xa4, 0xad, 0xb8, 0xc1, 0xc5, 0xc1, 0xb9, 0xaf, 0xa3, 0x94, 0x80, 0x68, 0x4e, 0x39,
    0x30, 0x34, 0x43, 0x57, 0x6a, 0x78, 0x81, 0x88, 0x8e, 0x92, 0x93, 0x8e, 0x86, 0x7d, 0x79, 0x7a,
    0x81, 0x88, 0x8c, 0x8c, 0x8b, 0x8e, 0x9a, 0xac, 0xc2, 0xd5, 0xe1, 0xe6, 0xe6, 0xe0, 0xd5, 0xc2};

// One sine period in bytes, 255 at a quarter period's end and 0 at three quarters'.
int SwaySine(int i)
{
    const float angle = 6.2831855f * static_cast<float>(i & (kSwaySineSteps - 1)) / kSwaySineSteps;
    // Step 0 gives 127, step 64 gives 0 and step 192 gives 255. The mask above wraps any index, so
    // phase plus step may run past the table.
    return static_cast<int>(std::floor(127.5f - 127.5f * std::sin(angle)));
}

// Where time falls in a period of `steps` table entries: whole step and fraction. A period of 0 or
// one that is not finite stands still at step 0.
void SwayPhase(float time, float period, int steps, int& step, float& fraction)
{
    step = 0;
    fraction = 0.0f;
    // Written as a negated comparison so that a NaN period is caught too.
    if (!(period > 0.0f) || !std::isfinite(period) || !std::isfinite(time)) return;
    // For time 20, period 15 and 128 steps, 5 seconds into the period give 42.67: step 42,
    // fraction 0.67.
    const float phase = std::fmod(time, period) * static_cast<float>(steps) / period;
    const float whole = std::floor(phase);
    step = static_cast<int>(whole);
    fraction = phase - whole;
}

template <class tTable> float SwayLerp(const tTable& table, int first, float fraction)
{
    // Reads one entry past first, so the table passed in has to wrap its index, as both callers'
    // tables do.
    return static_cast<float>(table(first)) * (1.0f - fraction) +
           static_cast<float>(table(first + 1)) * fraction;
}
} // namespace

// Vector and strength follow each finite call, while direction and side change only after a clear
// turn. The new direction is compared with the stored one, so slow turning adds up until it passes
// the limit.
void cBspTree::SetWind(const tVect3& wind)
{
    if (!Finite(wind)) return;
    m_wind.vector = wind;
    m_wind.strength = std::sqrt(Dot(wind, wind));
    m_wind.on = m_wind.strength > kWindMinStrength;
    if (!m_wind.on) return;
    tVect3 dir(wind.x, 0.0f, wind.z);
    const float length = std::sqrt(Dot(dir, dir));
    // A wind blowing straight up or down has no horizontal direction and gets a zero vector
    // instead of a division by zero.
    dir = length > 0.0f ? dir * (1.0f / length) : tVect3(0.0f, 0.0f, 0.0f);
    const tVect3 turn = dir - m_wind.dir;
    if (std::sqrt(Dot(turn, turn)) <= kWindMinTurn) return;
    m_wind.dir = dir;
    // Marked only on a real turn, which spares the bushes a new evaluation for each small change
    // of wind.
    for (const tBspBush& bush : m_bushes)
        m_level.models[bush.model].flags |= kModelBushReevaluate;
    const tVect3 side = Cross(yAxis, dir);
    const float sideLength = std::sqrt(Dot(side, side));
    m_wind.side = sideLength > 0.0f ? side * (1.0f / sideLength) : tVect3(0.0f, 0.0f, 0.0f);
}

void cBspTree::SetBushSwingSpeedMul(float mul)
{
    // Kept as an inverse, with 0 standing for no movement. GetBushSway inverts it back and
    // multiplies the period, so a mul of 2 makes gusts take twice as long.
    m_bushSwingInv = mul != 0.0f ? 1.0f / mul : 0.0f;
}

void cBspTree::SetUnderWaterBushSwingSpeedMul(float mul)
{
    m_underWaterBushSwingInv = mul != 0.0f ? 1.0f / mul : 0.0f;
}

// Returns 0 and leaves rotation untouched when the index is out of range or nothing moves the
// bush. Water takes precedence over wind; an active bush with neither gets just the row from
// BushUp.
int cBspTree::GetBushSway(int index, m3x3& rotation) const
{
    if (index < 0 || index >= GetNumBushes()) return 0;
    const tBspBush& bush = m_bushes[index];
    if (!(bush.flags & (BUSH_ACTIVE | BUSH_UNDER_WATER)) && !m_wind.on) return 0;
    tVect3 row = BushUp(bush);
    const float maxSwing = m_level.modelDefs[m_level.models[bush.model].def].maxSwing;
    const auto sine = [](int i) { return SwaySine(i); };
    int step;
    float fraction;
    if (bush.flags & BUSH_UNDER_WATER)
    {
        const float period = m_underWaterBushSwingInv != 0.0f ? 1.0f / m_underWaterBushSwingInv : 0.0f;
        SwayPhase(m_levelTime, kUnderWaterPeriodX * period, kSwaySineSteps, step, fraction);
        // The sine bytes are centred by 128, so the row moves between -128 and 127 times maxSwing.
        // The bush's phase keeps bushes with different phases out of step.
        row.x += (SwayLerp(sine, bush.phase + step, fraction) - 128.0f) * maxSwing;
        SwayPhase(m_levelTime, kUnderWaterPeriodZ * period, kSwaySineSteps, step, fraction);
        row.z += (SwayLerp(sine, bush.phase + step, fraction) - 128.0f) * maxSwing;
    }
    else if (m_wind.on)
    {
        const float period = m_bushSwingInv != 0.0f ? 1.0f / m_bushSwingInv : 0.0f;
        SwayPhase(m_levelTime, kWindGustPeriod * period, kWindGustSteps, step, fraction);
        const auto gust = [](int i) { return kWindGusts[i & (kWindGustSteps - 1)]; };
        const float g = SwayLerp(gust, bush.phase + step, fraction) * maxSwing;
        // One gust value scales both parts of the wind vector, so the bush leans along the wind
        // and further in a stronger one.
        row.x += g * m_wind.vector.x;
        row.z += g * m_wind.vector.z;
    }
    rotation = bush.rest;
    // Only the up row is replaced and it is not normalised, so the model is sheared sideways while
    // its other two rows stay at rest.
    rotation.SetRow(1, row);
    return 1;
}
