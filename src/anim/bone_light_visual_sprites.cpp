// cBoneLightVisual: what the kinds draw with: the view of the light from the camera, coronas,
// and lens flares behind the flare gate.
#include "quorblet/bone_light_visual.h"

#include "bone_light_color.h"

#include "quorblet/render.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int LIGHT_VISUAL_MAX_FLARE_CIRCLES = 8;

float LightVisualChannel(uint32_t colour, int shift)
{
    return static_cast<float>((colour >> shift) & 0xFF) / 255.0f;
}
} // namespace

cBoneLightVisual::tLightView cBoneLightVisual::GetView() const
{
    tLightView view{};
    view.camera = render ? render->GetCameraPos() : nullVect;
    const tVect3 forward = render ? Unit(render->GetCameraZAxis()) : zAxis;
    const tVect3 offset = m_vPosition - view.camera;
    view.distance = VectLen(offset);
    view.toVisual = Unit(offset);
    view.facing = Dot(forward, view.toVisual);
    view.glow = m_fLightSize * m_fRadiusScale;
    view.alpha = LightVisualChannel(m_nLightColor, 24);
    view.red = LightVisualChannel(m_nLightColor, 16);
    view.green = LightVisualChannel(m_nLightColor, 8);
    view.blue = LightVisualChannel(m_nLightColor, 0);
    return view;
}

float cBoneLightVisual::GlowSize(const tLightView& view)
{
    const float size = view.distance * view.glow;
    const float beyond = view.distance - view.glow;
    return beyond > 10.0f ? size / (beyond * beyond * 0.01f) : size;
}

float cBoneLightVisual::CloseGlow(const tLightView& view)
{
    const float squareness = view.facing > 0.98f ? (view.facing - 0.98f) * 50.0f : 0.0f;
    return view.distance <= 10.0f ? (10.0f - view.distance) * squareness * 0.5f * 0.1f : 0.0f;
}

void cBoneLightVisual::DrawCorona(float size, float rotation, const tRenderRect<float>& uv, float red,
                                  float green, float blue, float alpha, int shader) const
{
    if (!render || shader == -1 || size == 0.0f || m_fFade == 0.0f) return;
    if (red == 0.0f && green == 0.0f && blue == 0.0f) return;
    render->DrawPointSprite(m_vPosition, m_fFade * size * m_fFade, rotation,
                            LightColorWord(alpha, red, green, blue), uv, shader);
}

void cBoneLightVisual::DrawCorona(float size, float rotation, const tRenderRect<float>& uv,
                                  const tLightView& view, float factor, int shader) const
{
    DrawCorona(size, rotation, uv, view.red * factor, view.green * factor, view.blue * factor, view.alpha,
               shader);
}

bool cBoneLightVisual::ProjectToScreen(float& x, float& y) const
{
    return render && render->Transform3dTo2dWorldSpace(m_vPosition, x, y) != 0;
}

float cBoneLightVisual::FlareStrength(const tLightView& view, bool distanceFade) const
{
    float x = 0.0f, y = 0.0f;
    if (!ProjectToScreen(x, y)) return 0.0f;
    const float cx = render->GetWidth() * 0.5f, cy = render->GetHeight() * 0.5f;
    const float offCentre = std::hypot(x - cx, y - cy);
    const float reach = std::min(cx, cy) * 0.5f;
    if (reach <= 0.0f || offCentre > reach || view.facing < -0.5f) return 0.0f;
    const float strength = 1.0f - offCentre / reach;
    if (!distanceFade) return strength;
    const float fov = render->GetCamera().GetFov();
    const float lens =
        fov <= 90.0f ? 4.0f - (fov - 10.0f) * 0.0125f * 3.0f : 1.0f - (fov - 90.0f) * 0.009375f;
    const float far = view.distance / lens - view.glow;
    const float nearness = far <= 1.0f ? 1.0f : far > 20.0f ? 0.0f : 1.0f - (far - 1.0f) * 0.05263158f;
    return nearness * strength;
}

void cBoneLightVisual::DrawLensFlare(const tLensFlareCircle* circles, int count) const
{
    float x = 0.0f, y = 0.0f;
    if (m_fFade == 0.0f || !ProjectToScreen(x, y)) return;
    const float width = render->GetWidth(), height = render->GetHeight();
    const float cx = width * 0.5f, cy = height * 0.5f;
    for (int i = 0; i < count; ++i)
    {
        const tLensFlareCircle& circle = circles[i];
        if (circle.shader == -1 || (circle.red == 0.0f && circle.green == 0.0f && circle.blue == 0.0f))
            continue;
        const float centreX = cx - (x - cx) * circle.position, centreY = cy - (y - cy) * circle.position;
        const float halfWidth = width * circle.width * 0.5f;
        const float halfHeight = height * (width / height * circle.height) * 0.5f;
        const tRenderRect<float> screen{centreX - halfWidth, centreY - halfHeight, centreX + halfWidth,
                                        centreY + halfHeight};
        render->DrawSprite(screen, circle.uv, circle.shader,
                           LightColorWord(circle.alpha, circle.red * m_fFade, circle.green * m_fFade,
                                          circle.blue * m_fFade));
    }
}

void cBoneLightVisual::DrawFlareCircles(const tLensFlareCircle* pattern, const float* factors, int count,
                                        const tLightView& view, float strength) const
{
    if (strength <= 0.0f) return;
    tLensFlareCircle circles[LIGHT_VISUAL_MAX_FLARE_CIRCLES];
    count = std::min(count, LIGHT_VISUAL_MAX_FLARE_CIRCLES);
    for (int i = 0; i < count; ++i)
    {
        circles[i] = pattern[i];
        circles[i].shader = m_shaders[0];
        circles[i].red = view.red * factors[i];
        circles[i].green = view.green * factors[i];
        circles[i].blue = view.blue * factors[i];
        circles[i].alpha = view.alpha;
    }
    DrawLensFlare(circles, count);
}
