// The bulb, fire, sun, sunset and moon light visuals: their shaders and sprites.
#include "quorblet/bone_light_visual.h"

#include "bone_light_visual_flares.h"

#include "quorblet/render.h"

// Draws the sprites of the light visuals. Each Draw first runs the base class step, which brings
// position, visibility and fade up to date, then takes a view from it and lays coronas over the
// light. The bulb and both suns add a row of lens-flare circles. The sprites use the shaders named
// in the kind's LoadShaders.
QB_REGISTER_MODEL_CLASS(cBoneLightVisualBulb, "BoneLightVisualBulb", &MODEL_REPLICATOR(cBoneLightVisual), 32,
                        8);
QB_REGISTER_MODEL_CLASS(cBoneLightVisualFire, "BoneLightVisualFire", &MODEL_REPLICATOR(cBoneLightVisual), 32,
                        8);
QB_REGISTER_MODEL_CLASS(cBoneLightVisualSun, "BoneLightVisualSun", &MODEL_REPLICATOR(cBoneLightVisual), 32,
                        8);
QB_REGISTER_MODEL_CLASS(cBoneLightVisualSunSet, "BoneLightVisualSunSet", &MODEL_REPLICATOR(cBoneLightVisual),
                        32, 8);
QB_REGISTER_MODEL_CLASS(cBoneLightVisualMoon, "BoneLightVisualMoon", &MODEL_REPLICATOR(cBoneLightVisual), 32,
                        8);

namespace
{
// Coronas turn with how squarely the camera faces them.
float CoronaSpin(float facing)
{
    // A facing of 0.25 gives 180 and one of 0.5 gives 360.
    return facing * 720.0f;
}

// How much of the halo of a faced sun shows.
float SunHalo(float facing)
{
    // Starts from 0 at the threshold, so the halo does not pop in: 0.7 gives 0, 0.85 gives 0.5 and
    // 1 gives 1.
    return facing > 0.7f ? (facing - 0.7f) * 3.3333333f : 0.0f;
}
} // namespace

// The sun and moon kinds pass this negated as the spin of their discs, to counter the roll of the
// camera. Without a renderer it is 0.
float cBoneLightVisual::CameraRoll()
{
    tVect3 angles = nullVect;
    if (render) render->GetCamera().GetRotation(angles);
    return angles.z;
}

// The part both suns share: a glow, a halo and the flares. The six factors scale the circles of
// SUN_FLARE in the order of that table.
void cBoneLightVisual::DrawSkyGlow(const tLightView& view, float glowScale,
                                   const float (&flareFactors)[6]) const
{
    // Growing with distance keeps the apparent size the same however far away the sky was found.
    const float disc = view.distance * view.glow, halo = SunHalo(view.facing);
    DrawCorona(disc * glowScale, CoronaSpin(view.facing), CORONA_UV_GLOW, view, 0.8f, m_shaders[0]);
    // The size goes with the square of the halo: 12 times the disc at a halo of 1, 3 times at 0.5
    // and nothing when the sun is not faced.
    DrawCorona(disc * 48.0f * (halo / 2) * (halo / 2), 0.0f, CORONA_UV_HALO, view, halo / 4, m_shaders[0]);
    const float strength = FlareStrength(view, false);
    const float s2 = strength * strength;
    // The last circle, by far the largest, follows the fourth power and so fades much sooner: at a
    // strength of 0.5 the others get 0.25 of their factor and it gets 0.0625.
    const float factors[SUN_FLARE_CIRCLES] = {s2 * flareFactors[0], s2 * flareFactors[1],
                                              s2 * flareFactors[2], s2 * flareFactors[3],
                                              s2 * flareFactors[4], s2 * s2 * flareFactors[5]};
    DrawFlareCircles(SUN_FLARE, factors, SUN_FLARE_CIRCLES, view, strength);
}

void cBoneLightVisualBulb::LoadShaders()
{
    LoadKindShaders("fx_light", nullptr);
}

void cBoneLightVisualBulb::Draw()
{
    cBoneLightVisual::Draw();
    const tLightView view = GetView();
    const float glow = GlowSize(view), spin = CoronaSpin(view.facing);
    DrawCorona(glow, spin, CORONA_UV_GLOW, view, 1.0f, m_shaders[0]);
    DrawCorona(glow * 4.0f, spin, CORONA_UV_HALO, view, CloseGlow(view), m_shaders[0]);
    const float s = FlareStrength(view, true);
    // The last circle uses the cube: at a strength of 1 it gets 0.5 against 0.25 for the others,
    // while at 0.5 all four get 0.0625.
    const float factors[BULB_FLARE_CIRCLES] = {s * s / 4, s * s / 4, s * s / 4, s * s * s / 2};
    DrawFlareCircles(BULB_FLARE, factors, BULB_FLARE_CIRCLES, view, s);
}

void cBoneLightVisualFire::LoadShaders()
{
    LoadKindShaders("fx_light2", nullptr);
}

void cBoneLightVisualFire::Draw()
{
    cBoneLightVisual::Draw();
    const tLightView view = GetView();
    const float glow = GlowSize(view), spin = CoronaSpin(view.facing);
    DrawCorona(glow * 4.0f, spin, CORONA_UV_HALO, view, 0.5f, m_shaders[0]);
    // The wider halo, 3.6 times the size of the first, is scaled by CloseGlow, while the first has
    // a fixed factor.
    DrawCorona(glow * 14.4f, spin, CORONA_UV_HALO, view, CloseGlow(view) * 0.5f, m_shaders[0]);
}

void cBoneLightVisualSun::LoadShaders()
{
    LoadKindShaders("fx_lightnf", "fx_sun");
}

void cBoneLightVisualSun::Draw()
{
    cBoneLightVisual::Draw();
    const tLightView view = GetView();
    DrawCorona(view.distance * view.glow * 0.55f, -CameraRoll(), CORONA_UV_GLOW, view, 1.0f, m_shaders[1]);
    DrawSkyGlow(view, 0.825f, {1.0f, 0.25f, 0.25f, 0.25f, 0.25f, 1.0f});
}

void cBoneLightVisualSunSet::LoadShaders()
{
    LoadKindShaders("fx_lightnf", "fx_sun");
}

void cBoneLightVisualSunSet::Draw()
{
    cBoneLightVisual::Draw();
    const tLightView view = GetView();
    // The red disc of the setting sun shows at full strength whatever the fade.
    const float fade = m_fFade;
    // Only the disc is drawn with this value. The real fade is put back before the glow and
    // flares, and the next base Draw has to step on from it; left at 1, the fade would start from
    // full on every frame.
    m_fFade = 1.0f;
    DrawCorona(view.distance * view.glow, -CameraRoll(), CORONA_UV_GLOW, 1.0f, 0.2f, 0.1f, 0.1f,
               m_shaders[1]);
    m_fFade = fade;
    DrawSkyGlow(view, 2.0f, {1.0f, 0.125f, 0.25f, 0.125f, 0.25f, 0.5f});
}

void cBoneLightVisualMoon::LoadShaders()
{
    LoadKindShaders("fx_lightznf", "fx_moon");
}

void cBoneLightVisualMoon::Draw()
{
    cBoneLightVisual::Draw();
    const tLightView view = GetView();
    // Overrides the fade the base step has just worked out, so both moon sprites are drawn at full
    // strength.
    m_fFade = 1.0f;
    const float disc = view.distance * view.glow * 2.0f, roll = -CameraRoll();
    DrawCorona(disc, roll, CORONA_UV_HALO, 0.5f, 0.5f, 0.5f, 0.5f, m_shaders[0]);
    // The moon itself is a third of its halo: with distance times glow at 30, the halo is 60 and
    // the moon 20.
    DrawCorona(disc * 0.33333334f, roll, CORONA_UV_WHOLE, 1.0f, 1.0f, 1.0f, 1.0f, m_shaders[1]);
}
