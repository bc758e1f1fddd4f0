// cDynamicLight: a light an entity places anew every frame (a muzzle flash, a torch), point,
// spot or directional by the kind the light engine gave its slot. The engine fills its reach and
// the spot it lights on the world when the light is placed.
#pragma once

#include "quorblet/box.h"
#include "quorblet/light_base.h"

class cDynamicLight : public cBaseLight
{
public:
    cDynamicLight();
    void Draw(int frame) override;
    float GetDirectional(tVect3& point, tVect3& direction, tColor& colour) override;
    void GetLight(tRenderLight& out) const override;

    float m_fInner = 30.0f;   // degrees
    float m_fFalloff = 15.0f; // degrees
    tVect3 m_vDirection{0.0f, 0.0f, 1.0f};
    tAABB m_reach;
    float m_fLitRadius = 0.0f;
    tVect3 m_vLitCentre{0.0f, 0.0f, 0.0f};
    tAABB m_lit;
    int m_nDecalShader = -1; // kept for the game
};
