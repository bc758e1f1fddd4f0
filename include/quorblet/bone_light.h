// cBoneLight: a bone that carries a dynamic light (a lamp, a muzzle flash, a torch). Its colour,
// intensity, range and cone come from the bone's light control (cAnimLight), written each time the
// bone is animated; a bone without one stays dark. The owner of the model hands the lit bones to
// the light engine each frame (AddDynamicLight). Omni and spot bones differ only in their kind and
// their debug shapes.
#pragma once

#include "quorblet/anim_light.h"
#include "quorblet/bone.h"

#include <cstdint>

class cLightEngine;

// Flag of a light bone: it has a shader name (saved with the record).
constexpr uint16_t BONE_LIGHT_HAS_SHADER = 0x8000;

class cBoneLight : public cBone
{
    QB_MODEL_CLASS(cBoneLight)

public:
    enum eLightType
    {
        LIGHT_PLAIN = -1,
        LIGHT_OMNI = 1,
        LIGHT_SPOT = 2,
    };

    cBoneLight() = default;
    ~cBoneLight() override;

    // The bone record, then the shader name when BONE_LIGHT_HAS_SHADER is set.
    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    unsigned GetRequestMask() const override { return 0; }
    // A clone with names of its own loads its own shader; one without shares the source's.
    cBoneStatic* Clone(cBoneSkeleton* skeleton, int copyName) override;
    // Loads the named shader (when there is a shader manager).
    int PostLoad() override;
    // "shader": the name of the light's decal shader; anything else goes to the base.
    int SetParam(const char* name, const char* value) override;

    virtual int GetLightType() const { return LIGHT_PLAIN; }

    // What the light control writes.
    tAnimLightParams& GetLightParams() { return m_light; }
    const tAnimLightParams& GetLightParams() const { return m_light; }
    float GetIntensity() const { return m_light.intensity; }
    // Spot cone angle and inner angle in degrees, and the distance the light reaches.
    float GetConeAngle() const { return m_light.params[0]; }
    float GetInnerAngle() const { return m_light.params[1]; }
    float GetRange() const { return m_light.params[2]; }
    const char* GetShaderName() const { return m_szShader; }
    int GetShader() const { return m_nShader; }

    // Hands the lit bone to the engine: an omni as a point light, every other kind as a spot
    // along the bone's z axis, with the bone's shader as the light's decal shader. The light's
    // index, or -1 when the bone is dark or the engine has no room.
    int AddDynamicLight(cLightEngine& engine);

protected:
    // The colour as a debug-drawing word (no alpha); 0 while the light is off.
    uint32_t DebugColor() const;

private:
    void ReleaseShader();
    void SetShaderName(const char* name);

    tAnimLightParams m_light{0.0f, nullVect, {-1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
    char* m_szShader = nullptr;
    int m_nShader = -1;
    // A clone made without names of its own uses the source's shader name and index.
    bool m_bSharedShader = false;
};

// Draws a debug sphere of the light's range.
class cBoneLightOmni : public cBoneLight
{
    QB_MODEL_CLASS(cBoneLightOmni)

public:
    void Draw() override;
    int GetLightType() const override { return LIGHT_OMNI; }
};

// Draws a debug dart along the light and the cone it lights.
class cBoneLightSpot : public cBoneLight
{
    QB_MODEL_CLASS(cBoneLightSpot)

public:
    void Draw() override;
    int GetLightType() const override { return LIGHT_SPOT; }
};
