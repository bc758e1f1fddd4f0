// Which passes of the layered sky a frame draws: by detail, storm phase and the alphas that hide
// the stars and the second cloud layer. Passes in drawing order, one bit each.
#pragma once

enum eSkyPass
{
    SKY_PASS_BASE,
    SKY_PASS_GRADIENT,
    SKY_PASS_STARS,
    SKY_PASS_CLOUDS1,
    SKY_PASS_CLOUDS2,
    SKY_PASS_CLOUDS3,
    SKY_PASS_STORM,  // detail 1: one storm layer faded by the folded phase
    SKY_PASS_STORM1, // detail 2: two storm layers under the sliding mask
    SKY_PASS_STORM2,
    SKY_PASS_HAZE,
    SKY_PASS_COUNT
};

// The bits (1 << eSkyPass) of the passes drawn; 0 for a detail outside 0 ... 2.
unsigned SelectSkyPasses(int detail, float stormPhase, float starsAlpha, float clouds2Alpha);
// The storm phase as detail 1 uses it: 1.5 is as stormy as 0.5.
float FoldStormPhase(float stormPhase);
