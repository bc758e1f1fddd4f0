/*
 * Fill tabulates the curve once, so that Respond needs only integer arithmetic and one look-up for
 * an axis value.
 */
#include "input/response_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr float kExponent = 1.2f;
constexpr float kUnit = 0.001f;
} // namespace

void cResponseCurve::Fill()
{
    for (int i = -RANGE; i <= RANGE; ++i)
    {
        const int shaped = static_cast<int>(std::pow(std::abs(i) * kUnit, kExponent) * RANGE);
        m_table[static_cast<size_t>(i + RANGE)] = i < 0 ? -shaped : shaped;
    }
}

int cResponseCurve::Respond(int raw, int deadZone) const
{
    // A dead zone covering the whole range leaves nothing to scale.
    if (deadZone >= RANGE) return 0;
    if (raw > -deadZone && raw < deadZone) return 0;
    int moved = raw > 0 ? std::max(raw - deadZone, 0) : std::min(raw + deadZone, 0);
    moved = std::clamp(moved, -RANGE, RANGE);
    // Raw 600 with dead zone 200 moves to 400, and 400 * 1000 / 800 = 500; entry 1500 then gives
    // 435.
    const int scaled = std::clamp(moved * RANGE / (RANGE - deadZone), -RANGE, RANGE);
    return m_table[static_cast<size_t>(scaled + RANGE)];
}
