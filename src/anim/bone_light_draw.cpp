// The debug shapes of omni and spot light bones: the sphere an omni light reaches, the dart and
// cone of a spot light.
#include "quorblet/bone_light.h"
#include "quorblet/geometry.h"
#include "quorblet/render.h"

void cBoneLightOmni::Draw()
{
    if (GetIntensity() == 0.0f || !render) return;
    render->DrawSphere(_tSphere{GetTM().Row(3), GetRange()}, DebugColor());
}

void cBoneLightSpot::Draw()
{
    if (GetIntensity() == 0.0f || !render) return;
    const m4x4& world = GetTM();
    const tVect3 position = world.Row(3), axis = world.Row(2);
    const uint32_t colour = DebugColor();
    render->DrawDart(position, axis, colour, 1.0f);
    render->DrawCone3D(position, position + axis * GetRange(), 0.0f, GetInnerAngle(), colour);
}
