// The three kinds of level light: directional, point radial and point spot, each with its
// attenuation, its reduction to one directional light, its renderer slot, its debug drawing and
// the tail of its record.
#pragma once

#include "quorblet/light_base.h"

class cDirectionalLight : public cBaseStaticLight
{
public:
    cDirectionalLight() { m_nType = LIGHT_DIRECTIONAL; }
    void Draw(int frame) override;
    float GetDirectional(tVect3& point, tVect3& direction, tColor& colour) override;
    void GetLight(tRenderLight& out) const override;
    float GetAttenuationSq(const tVect3& point) const override;

    tVect3 m_vDirection{0.0f, 0.0f, 0.0f}; // the way the light travels

protected:
    int TailSize() const override { return 12; }
    void LoadTail(const unsigned char* tail) override;
    void SaveTail(unsigned char* tail) const override;
};

class cPointRadialLight : public cBaseStaticLight
{
public:
    cPointRadialLight() { m_nType = LIGHT_POINT_RADIAL; }
    void Draw(int frame) override;
    float GetDirectional(tVect3& point, tVect3& direction, tColor& colour) override;
    void GetLight(tRenderLight& out) const override;
    float GetAttenuationSq(const tVect3& point) const override;
};

class cPointSpotLight : public cPointRadialLight
{
public:
    cPointSpotLight();
    void Draw(int frame) override;
    float GetDirectional(tVect3& point, tVect3& direction, tColor& colour) override;
    void GetLight(tRenderLight& out) const override;
    float GetAttenuationSq(const tVect3& point) const override;

    // Hotspot and its soft edge's width in degrees.
    virtual void SetCone(float hotspot, float falloff);
    virtual void SetDir(const tVect3& direction) { m_vDirection = direction; }
    const tVect3& GetDir() const { return m_vDirection; }
    float GetHotSpot() const { return m_fHotSpot; }
    float GetFalloff() const { return m_fFalloff; }
    float GetInnerCos() const { return m_fCosInner; }
    float GetOuterCos() const { return m_fCosOuter; }

protected:
    int TailSize() const override { return 20; }
    void LoadTail(const unsigned char* tail) override;
    void SaveTail(unsigned char* tail) const override;

private:
    float m_fCosInner;
    float m_fCosOuter;
    float m_fHotSpot = 30.0f;
    float m_fFalloff = 15.0f;
    tVect3 m_vDirection{0.0f, 0.0f, 1.0f};
};
