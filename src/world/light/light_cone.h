// Helpers the static and dynamic light kinds share: the radial reduction to one directional
// light, the spot's cone factor, the point slot of the renderer and the cone's debug outline.
#pragma once

#include "quorblet/light_base.h"
#include "quorblet/render_light.h"

// Strength 1 - dist / range at point (0 out of range); direction and colour's r, g, b written
// only when it reaches.
float RadialDirectional(const tVect3& point, const tVect3& position, float range, const tColor& colour,
                        tVect3& direction, tColor& out);
// 1 inside the inner cone, 0 outside the outer one, linear between; toPoint and axis unit.
float ConeFactor(const tVect3& toPoint, const tVect3& axis, float cosInner, float cosOuter);
// A cleared slot of the type with the light's colour, position, range and radial attenuation.
void PointSlot(const cBaseLight& light, int type, tRenderLight& out);
// Ten rim segments at range along the direction, each rim point joined to the position.
void DrawConeOutline(const tVect3& position, const tVect3& direction, float range, float angle,
                     uint32_t colour);
