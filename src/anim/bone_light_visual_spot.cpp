// The spot light visual: a corona that shows when the light points at the camera, a lens flare,
// and the translucent cone of light along the bone's z axis, pushed through the dynamic batch.
#include "quorblet/bone_light_visual.h"

#include "bone_light_color.h"
#include "bone_light_visual_flares.h"

#include "quorblet/render.h"

#include <algorithm>
#include <cmath>

QB_REGISTER_MODEL_CLASS(cBoneLightVisualSpot, "BoneLightVisualSpot", &MODEL_REPLICATOR(cBoneLightVisual), 32,
                        8);

namespace
{
constexpr float SPOT_TWO_PI = 6.2831855f;
// Vertices of one segment of the cone, from the bone outwards, and the indices of its two quads.
constexpr int SPOT_RING_VERTICES = 3;
constexpr int SPOT_SEGMENT_INDICES = 12;
constexpr int SPOT_MAX_SEGMENTS = cBoneLightVisualSpot::MAX_CONE_SEGMENTS;

struct tSpotCone
{
    tVXColor vertices[SPOT_MAX_SEGMENTS * SPOT_RING_VERTICES];
    unsigned short indices[SPOT_MAX_SEGMENTS * SPOT_SEGMENT_INDICES];
};

int SpotNear(int segment)
{
    return segment * SPOT_RING_VERTICES;
}

// How bright each segment is: all of it when the camera stands inside the cone or every far
// edge is equally far, else brightest at the nearest and farthest edges (the cone's outline).
void SpotSegmentBrightness(const tVXColor* vertices, int segments, const tVect3& camera, float* brightness)
{
    float nearest = 0.0f, farthest = 0.0f;
    bool inside = true;
    for (int i = 0; i < segments; ++i)
    {
        const int j = (i + 1) % segments;
        const tVect3 farI = vertices[SpotNear(i) + 2].pos, farJ = vertices[SpotNear(j) + 2].pos;
        const float distance = VectLen(camera - (farI + farJ) * 0.5f);
        nearest = i ? std::min(nearest, distance) : distance;
        farthest = i ? std::max(farthest, distance) : distance;
        brightness[i] = distance;
        tVect3 normal = Cross(farJ - farI, vertices[SpotNear(i)].pos - farI);
        VectNor(normal);
        tVect3 toCamera = camera - farI;
        VectNor(toCamera);
        if (Dot(normal, toCamera) < 0.0f) inside = false;
    }
    // Differences within rounding count as none.
    const float spread = farthest - nearest;
    const bool even = !(spread > farthest * 1e-6f);
    for (int i = 0; i < segments; ++i)
    {
        if (inside || even)
        {
            brightness[i] = 1.0f;
            continue;
        }
        const float edge = std::fabs((1.0f - (brightness[i] - nearest) / spread) - 0.5f) * 2.0f;
        brightness[i] = edge * edge * edge;
    }
}
} // namespace

void cBoneLightVisualSpot::LoadShaders()
{
    LoadKindShaders("fx_light", "notexture");
}

void cBoneLightVisualSpot::Draw()
{
    cBoneLightVisual::Draw();
    const tLightView view = GetView();
    const float along = std::fabs(Dot(view.toVisual, -Unit(m_vDirection)) + view.facing) * 0.5f;
    const float coneShare = along >= 0.5f ? (1.0f - along) * 2.0f : 1.0f;
    const float glowShare =
        view.distance <= 20.0f ? (20.0f - view.distance) * (1.0f - coneShare) * 0.05f : 0.0f;
    DrawCorona(GlowSize(view) * 6.0f, 0.0f, CORONA_UV_HALO, view, glowShare, m_shaders[0]);
    if (m_bLightOn && m_shaders[1] != -1) DrawCone3D(view, coneShare);
    const float s = FlareStrength(view, true);
    const float factors[BULB_FLARE_CIRCLES] = {s * s / 2, s * s / 2, s * s / 2, s * s * s / 2};
    DrawFlareCircles(BULB_FLARE, factors, BULB_FLARE_CIRCLES, view, s);
}

void cBoneLightVisualSpot::DrawCone3D(const tLightView& view, float brightness)
{
    if (!render) return;
    const int segments = std::clamp(m_nConeSegments, MIN_CONE_SEGMENTS, MAX_CONE_SEGMENTS);
    const m4x4& world = GetTM();
    tSpotCone cone;
    const float radii[SPOT_RING_VERTICES] = {m_fConeNearRadius, (m_fConeNearRadius + m_fConeFarRadius) * 0.5f,
                                             m_fConeFarRadius};
    const float depths[SPOT_RING_VERTICES] = {
        m_fConeNearDistance, (m_fConeNearDistance + m_fConeFarDistance) * 0.5f, m_fConeFarDistance};
    for (int i = 0; i < segments; ++i)
    {
        const float angle = static_cast<float>(i) * SPOT_TWO_PI / static_cast<float>(segments);
        const float c = std::cos(angle), s = std::sin(angle);
        for (int ring = 0; ring < SPOT_RING_VERTICES; ++ring)
        {
            tVXColor& vertex = cone.vertices[SpotNear(i) + ring];
            vertex.pos = tVect3(c * radii[ring], s * radii[ring], depths[ring]) * world;
            vertex.u = 2.0f * static_cast<float>(i) / static_cast<float>(segments);
            vertex.v = static_cast<float>(ring);
        }
        const int n0 = SpotNear(i), n1 = SpotNear((i + 1) % segments);
        const int quads[SPOT_SEGMENT_INDICES] = {n0,     n1,     n1 + 1, n0,     n1 + 1, n0 + 1,
                                                 n0 + 1, n1 + 1, n1 + 2, n0 + 1, n1 + 2, n0 + 2};
        for (int k = 0; k < SPOT_SEGMENT_INDICES; ++k)
            cone.indices[i * SPOT_SEGMENT_INDICES + k] = static_cast<unsigned short>(quads[k]);
    }
    float shade[SPOT_MAX_SEGMENTS];
    SpotSegmentBrightness(cone.vertices, segments, view.camera, shade);
    const float along = Dot(view.toVisual, m_vDirection);
    const float red = view.red * brightness, green = view.green * brightness, blue = view.blue * brightness;
    for (int i = 0; i < segments; ++i)
    {
        const float h = std::min(shade[i] + (along > 0.5f ? (along - 0.5f) * 2.0f : 0.0f), 1.0f);
        tVXColor* ring = cone.vertices + SpotNear(i);
        ring[0].color = LightColorWord(view.alpha, red * h * 0.5f, green * h * 0.5f, blue * h * 0.5f);
        ring[1].color = LightColorWord(view.alpha, red * h * 0.25f, green * h * 0.25f, blue * h * 0.25f);
        ring[2].color = 0;
    }
    render->SetShader(m_shaders[1]);
    render->PushDynamicElements(cone.vertices, segments * SPOT_RING_VERTICES, cone.indices,
                                segments * SPOT_SEGMENT_INDICES, RENDER_VERTEX_COLOR,
                                RENDER_PRIMITIVE_TRILIST, segments * 4, RENDER_BATCH_WORLD_SPACE);
}
