// Dynamic lights: point, spot or directional by their slot's kind.
#include "quorblet/light_dynamic.h"

#include "quorblet/geometry.h"
#include "quorblet/math_util.h"
#include "quorblet/render.h"
#include "quorblet/render_light.h"

#include "world/light/light_cone.h"

#include <algorithm>

namespace
{
// Lets one dynamic light act as a point, spot or directional light, depending on its type. The
// same position, direction, range and cone angles feed three uses: a debug outline, a reduction to
// one directional light at a point, and a filled slot for the renderer. The angles are kept in
// degrees and converted to radians on use.
constexpr float kQuarterTurn = 1.5707964f;

float CappedRadians(float degrees)
{
    return std::min(degrees * DEG2RAD, kQuarterTurn);
}
} // namespace

cDynamicLight::cDynamicLight()
{
    m_nStyle = 3;
    m_reach.Init();
    m_lit.Init();
}

void cDynamicLight::Draw(int frame)
{
    // NewFrame is asked first, so the frame counts as drawn even when there is no renderer.
    if (!NewFrame(frame) || !render) return;
    if (m_nType == LIGHT_POINT_RADIAL)
        render->DrawSphere(_tSphere{m_vPosition, m_fRange}, PackLightColor(m_color));
    else
        DrawConeOutline(m_vPosition, m_vDirection, m_fRange, m_fInner + m_fFalloff, PackLightColor(m_color));
}

float cDynamicLight::GetDirectional(tVect3& point, tVect3& direction, tColor& colour)
{
    if (m_nType == LIGHT_DIRECTIONAL)
    {
        // The caller's point is overwritten with the light's position, and the strength is 1 at
        // any distance.
        point = m_vPosition;
        direction = m_vDirection;
        colour = m_color;
        return 1.0f;
    }
    tVect3 toPoint;
    tColor unused;
    const float w = RadialDirectional(point, m_vPosition, m_fRange, m_color, toPoint, unused);
    // Out of range, the caller's direction and colour are left unwritten, so the return value must
    // be checked first.
    if (w <= 0.0f) return 0.0f;
    float cone = 1.0f;
    if (m_nType == LIGHT_POINT_SPOT)
    {
        // Inner 30 and falloff 20 give an outer angle of 70 degrees; 50 and 40 would give 110 and
        // are held at 90.
        const float outer = std::min(m_fFalloff + m_fInner + 20.0f, 90.0f);
        cone = ConeFactor(toPoint, m_vDirection, FastCos(m_fInner * DEG2RAD), FastCos(outer * DEG2RAD));
        if (cone <= 0.0f) return 0.0f;
    }
    direction = toPoint;
    // Only r, g and b are scaled and written; the caller's alpha stays.
    colour.r = w * cone * m_color.r;
    colour.g = w * cone * m_color.g;
    colour.b = w * cone * m_color.b;
    return w * cone;
}

void cDynamicLight::GetLight(tRenderLight& out) const
{
    if (m_nType == LIGHT_POINT_RADIAL)
    {
        PointSlot(*this, RENDER_LIGHT_POINT, out);
        return;
    }
    if (m_nType == LIGHT_DIRECTIONAL)
    {
        PointSlot(*this, RENDER_LIGHT_DIRECTIONAL, out);
        out.direction = m_vDirection;
        return;
    }
    PointSlot(*this, RENDER_LIGHT_SPOT, out);
    out.direction = m_vDirection;
    out.falloff = 1.0f;
    // Inner 30 and falloff 20 give 40 degrees here and 70 for phi, each capped at a quarter turn.
    out.theta = CappedRadians(m_fInner + 10.0f);
    out.phi = CappedRadians(m_fInner + m_fFalloff + 20.0f);
}
