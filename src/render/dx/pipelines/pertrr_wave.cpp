// The water wave on the processor.
#include "render/dx/pipelines/pertrr_wave.h"

#include "render/dx/stream/rsd_pertrr_dx.h"

#include <cmath>

namespace
{
constexpr float kTwoPi = 6.2831855f;
}

bool PertRRWaveMoves(const tPertRRWave& wave)
{
    // One non-zero amplitude is enough, but both must be finite.
    const bool amplitudes =
        (wave.posAmp != 0 || wave.norAmp != 0) && std::isfinite(wave.posAmp) && std::isfinite(wave.norAmp);
    return amplitudes && wave.period != 0 && std::isfinite(wave.period);
}

void AnimatePertRRWave(const tPertRRVertex* rest, tPertRRVertex* animated, int count, const tPertRRWave& wave,
                       float time)
{
    // Call only after PertRRWaveMoves has returned true: a period of 0 makes this infinite and the
    // sine NaN.
    const float frequency = kTwoPi / wave.period;
    for (int i = 0; i < count; ++i)
    {
        const tPertRRVertex& from = rest[i];
        tPertRRVertex& to = animated[i];
        // With period 2, no u or v delay and time 0.5 this is sin(pi / 2) = 1, the full push.
        const float s = std::sin(frequency * (time - wave.oosu * from.u - wave.oosv * from.v));
        const float push = wave.posAmp * s;
        to.position = {from.position.x + push * from.normal.x, from.position.y + push * from.normal.y,
                       from.position.z + push * from.normal.z};
        // Only x changes and nothing is renormalised, so the normal's length varies with the sine.
        to.normal = {from.normal.x + wave.norAmp * s, from.normal.y, from.normal.z};
    }
}
