// The sky's pass selection.
#include "render/dx/pipelines/asky_passes.h"

namespace asky_passes
{
// Chooses a frame's passes as a bit mask: SelectSkyPasses starts from the full set of the detail
// and strikes out layers too faint to see or covered by a full storm.
constexpr float kHidden = 0.001f;

constexpr unsigned Bit(eSkyPass pass)
{
    return 1u << pass;
}

bool FullStorm(float phase)
{
    return phase > 0.999f && phase < 1.001f;
}
} // namespace asky_passes

float FoldStormPhase(float stormPhase)
{
    return stormPhase > 1.0f ? 2.0f - stormPhase : stormPhase;
}

unsigned SelectSkyPasses(int detail, float stormPhase, float starsAlpha, float clouds2Alpha)
{
    using namespace asky_passes;
    if (detail == 0) return Bit(SKY_PASS_BASE) | Bit(SKY_PASS_HAZE);
    if (detail == 1)
    {
        unsigned passes = Bit(SKY_PASS_BASE) | Bit(SKY_PASS_STARS) | Bit(SKY_PASS_STORM) | Bit(SKY_PASS_HAZE);
        const float s = FoldStormPhase(stormPhase);
        // Tested after folding: phase 1.2 becomes 0.8 and keeps the base.
        if (FullStorm(s)) passes &= ~(Bit(SKY_PASS_BASE) | Bit(SKY_PASS_STARS));
        if (s < kHidden) passes &= ~Bit(SKY_PASS_STORM);
        if (starsAlpha < kHidden) passes &= ~Bit(SKY_PASS_STARS);
        return passes;
    }
    if (detail != 2) return 0;
    unsigned passes = Bit(SKY_PASS_GRADIENT) | Bit(SKY_PASS_STARS) | Bit(SKY_PASS_CLOUDS1) |
                      Bit(SKY_PASS_CLOUDS2) | Bit(SKY_PASS_CLOUDS3) | Bit(SKY_PASS_STORM1) |
                      Bit(SKY_PASS_STORM2) | Bit(SKY_PASS_HAZE);
    // At full storm the storm layers stand alone under the haze, so what lies behind them is
    // skipped.
    if (FullStorm(stormPhase))
        passes &= ~(Bit(SKY_PASS_GRADIENT) | Bit(SKY_PASS_STARS) | Bit(SKY_PASS_CLOUDS1) |
                    Bit(SKY_PASS_CLOUDS2) | Bit(SKY_PASS_CLOUDS3));
    // The phase is not folded here, so both calm ends need a test: 0.0005 and 1.9995 each drop
    // both storm passes.
    if (stormPhase < kHidden || stormPhase > 1.999f) passes &= ~(Bit(SKY_PASS_STORM1) | Bit(SKY_PASS_STORM2));
    if (starsAlpha < kHidden) passes &= ~Bit(SKY_PASS_STARS);
    if (clouds2Alpha < kHidden) passes &= ~Bit(SKY_PASS_CLOUDS2);
    return passes;
}
