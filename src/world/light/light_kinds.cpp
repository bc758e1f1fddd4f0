// Directional, point radial and point spot lights: attenuation, one-directional reduction,
// renderer slots, debug drawing and record tails.
#include "quorblet/light_kinds.h"

#include "quorblet/geometry.h"
#include "quorblet/math_util.h"
#include "quorblet/render.h"
#include "quorblet/render_light.h"

#include "world/light/light_cone.h"
#include "world/light/light_record.h"

#include <cmath>

using namespace light_record;

namespace
{
constexpr uint32_t kDebugWhite = 0xFFFFFFFF;

// The result grows from 0 at the light to 1 at the edge of its reach, and stays 1 beyond. Working
// with squared lengths avoids a square root: at distance 5 with range 10 it is 25 / 100 = 0.25. A
// range of 0 takes the 1.0 branch, so nothing divides by zero.
float RadialAttenuation(const tVect3& point, const tVect3& position, float range)
{
    const float d2 = VectLenSquared(point - position);
    const float r2 = range * range;
    return d2 >= r2 ? 1.0f : d2 / r2;
}
} // namespace

// Returns a weight that falls linearly from the light to its range, and scales the colour by it:
// distance 4 with range 10 gives 0.6. A result of 0 means that direction and out were not written;
// otherwise direction is the unit vector from the light to the point. The alpha of out is left
// alone in both cases.
float RadialDirectional(const tVect3& point, const tVect3& position, float range, const tColor& colour,
                        tVect3& direction, tColor& out)
{
    const tVect3 v = point - position;
    const float dist = VectLen(v);
    // The negated test also turns away a NaN distance. A point exactly at the light has no
    // direction, and dividing by its distance would fail.
    if (!(dist < range) || dist <= 0.0f) return 0.0f;
    const float w = 1.0f - dist / range;
    direction = v / dist;
    out.r = w * colour.r;
    out.g = w * colour.g;
    out.b = w * colour.b;
    return w;
}

float ConeFactor(const tVect3& toPoint, const tVect3& axis, float cosInner, float cosOuter)
{
    const float c = Dot(toPoint, axis);
    if (c < cosOuter) return 0.0f;
    // When the inner edge does not lie inside the outer one, the cone gets a hard edge, which also
    // keeps the division below from a zero or negative width.
    if (c >= cosInner || cosInner <= cosOuter) return 1.0f;
    return (c - cosOuter) / (cosInner - cosOuter);
}

void PointSlot(const cBaseLight& light, int type, tRenderLight& out)
{
    out = {};
    out.type = type;
    out.diffuse = {light.m_color.r, light.m_color.g, light.m_color.b, 1.0f};
    out.specular = out.diffuse;
    out.position = light.m_vPosition;
    out.range = light.m_fRange;
    out.attenuation0 = 1.0f;
    out.attenuation1 = 0.71428585f / (2.0f * light.m_fRange);
    out.attenuation2 = 0.28571415f / (2.0f * light.m_fRange);
}

void DrawConeOutline(const tVect3& position, const tVect3& direction, float range, float angle,
                     uint32_t colour)
{
    if (!render) return;
    tVect3 axis = direction;
    if (!VectNor(axis)) return;
    // Two axes across the cone's direction.
    tVect3 side = Cross(axis, std::fabs(axis.y) < 0.9f ? tVect3{0, 1, 0} : tVect3{1, 0, 0});
    // The cross product of two unit vectors that are not at right angles is shorter than 1. The
    // next cross product needs no such step, as its operands are perpendicular unit vectors.
    VectNor(side);
    const tVect3 up = Cross(side, axis);
    const float radius = FastSin(angle * DEG2RAD) * range;
    const tVect3 centre = position + range * axis;
    constexpr int kRimPoints = 10;
    tVect3 rim[kRimPoints];
    for (int k = 0; k < kRimPoints; ++k)
    {
        // Ten steps of 0.628 radians, 36 degrees each, go once around the rim.
        const float a = k * 0.31415927f * 2.0f;
        rim[k] = centre + (radius * FastCos(a)) * side + (radius * FastSin(a)) * up;
    }
    for (int k = 0; k < kRimPoints; ++k)
    {
        render->DrawLine3D(rim[k], rim[(k + 1) % kRimPoints], colour);
        render->DrawLine3D(rim[k], position, colour);
    }
}

// --- directional ---

void cDirectionalLight::Draw(int frame)
{
    // NewFrame is asked before the renderer is tested, so it gets the frame number even when there
    // is nothing to draw with.
    if (!NewFrame(frame) || !render) return;
    render->DrawSphere(_tSphere{m_vPosition, 0.25f}, kDebugWhite);
    render->DrawDart(m_vPosition, m_vDirection, kDebugWhite, 1.0f);
}

float cDirectionalLight::GetDirectional(tVect3&, tVect3& direction, tColor& colour)
{
    direction = m_vDirection;
    colour = m_color;
    // The light is equally strong everywhere, so its brightest channel stands for the weight:
    // (0.2, 0.9, 0.5) returns 0.9.
    return std::fmax(m_color.r, std::fmax(m_color.g, m_color.b));
}

void cDirectionalLight::GetLight(tRenderLight& out) const
{
    // The slot's other fields keep what they held.
    out.type = RENDER_LIGHT_DIRECTIONAL;
    out.diffuse = m_color;
    out.specular = m_color;
    out.ambient = {0.0f, 0.0f, 0.0f, 0.0f};
    out.direction = m_vDirection;
    out.range = 100000.0f;
}

float cDirectionalLight::GetAttenuationSq(const tVect3& point) const
{
    const tVect3 v = point - m_vPosition;
    const float a = Dot(v, m_vDirection);
    // This also catches a point at the light's own position, where the squared length below would
    // be zero.
    if (a <= 0.0f) return 1.0f;
    return a / VectLenSquared(v);
}

void cDirectionalLight::LoadTail(const unsigned char* tail)
{
    m_vDirection = GetVect(tail);
}

void cDirectionalLight::SaveTail(unsigned char* tail) const
{
    PutVect(tail, m_vDirection);
}

// --- point radial ---

void cPointRadialLight::Draw(int frame)
{
    if (NewFrame(frame) && render)
        render->DrawSphere(_tSphere{m_vPosition, m_fRange}, PackLightColor(m_color));
}

float cPointRadialLight::GetDirectional(tVect3& point, tVect3& direction, tColor& colour)
{
    return RadialDirectional(point, m_vPosition, m_fRange, m_color, direction, colour);
}

void cPointRadialLight::GetLight(tRenderLight& out) const
{
    PointSlot(*this, RENDER_LIGHT_POINT, out);
}

float cPointRadialLight::GetAttenuationSq(const tVect3& point) const
{
    return RadialAttenuation(point, m_vPosition, m_fRange);
}

// --- point spot ---

cPointSpotLight::cPointSpotLight()
    : m_fCosInner(FastCos(30.0f * DEG2RAD)), m_fCosOuter(FastCos(45.0f * DEG2RAD))
{
    m_nType = LIGHT_POINT_SPOT;
}

void cPointSpotLight::SetCone(float hotspot, float falloff)
{
    // Unchanged angles skip the cosines, so those must already match the stored angles, from the
    // constructor on.
    if (hotspot == m_fHotSpot && falloff == m_fFalloff) return;
    m_fHotSpot = hotspot;
    m_fFalloff = falloff;
    m_fCosInner = FastCos(hotspot * DEG2RAD);
    // The falloff is added to the hotspot: 30 and 15 degrees put the outer edge 45 degrees from
    // the axis.
    m_fCosOuter = FastCos((hotspot + falloff) * DEG2RAD);
}

void cPointSpotLight::Draw(int frame)
{
    if (NewFrame(frame))
        DrawConeOutline(m_vPosition, m_vDirection, m_fRange, m_fHotSpot + m_fFalloff,
                        PackLightColor(m_color));
}

float cPointSpotLight::GetDirectional(tVect3& point, tVect3& direction, tColor& colour)
{
    tVect3 toPoint;
    // Takes the colour weighted by distance alone, so that the caller's colour stays untouched if
    // the cone then rejects the point.
    tColor unused;
    if (RadialDirectional(point, m_vPosition, m_fRange, m_color, toPoint, unused) <= 0.0f) return 0.0f;
    const float cone = ConeFactor(toPoint, m_vDirection, m_fCosInner, m_fCosOuter);
    if (cone <= 0.0f) return 0.0f;
    // The distance weight times the cone factor: 0.6 and 0.5 give 0.3.
    const float w = (1.0f - VectLen(point - m_vPosition) / m_fRange) * cone;
    direction = toPoint;
    colour.r = w * m_color.r;
    colour.g = w * m_color.g;
    colour.b = w * m_color.b;
    return w;
}

void cPointSpotLight::GetLight(tRenderLight& out) const
{
    // This must come first, as it clears the whole slot and would wipe the cone fields set below.
    PointSlot(*this, RENDER_LIGHT_SPOT, out);
    out.direction = m_vDirection;
    out.falloff = 1.0f;
    out.theta = m_fHotSpot * DEG2RAD;
    out.phi = (m_fHotSpot + m_fFalloff) * DEG2RAD;
}

float cPointSpotLight::GetAttenuationSq(const tVect3& point) const
{
    // Points level with or behind the light count as out of reach. In front of it only the
    // distance matters, not the cone's edges.
    if (Dot(point - m_vPosition, m_vDirection) <= 0.0f) return 1.0f;
    return RadialAttenuation(point, m_vPosition, m_fRange);
}

void cPointSpotLight::LoadTail(const unsigned char* tail)
{
    const float hotspot = Get<float>(tail), falloff = Get<float>(tail + 4);
    m_vDirection = GetVect(tail + 8);
    // Going through SetCone keeps the cosines in step with the loaded angles; SaveTail stores only
    // the angles and the direction, 20 bytes in all.
    SetCone(hotspot, falloff);
}

void cPointSpotLight::SaveTail(unsigned char* tail) const
{
    Put(tail, m_fHotSpot);
    Put(tail + 4, m_fFalloff);
    PutVect(tail + 8, m_vDirection);
}
