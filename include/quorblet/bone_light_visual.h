// cBoneLightVisual: a bone that draws what a light looks like to the eye: glow sprites (coronas)
// at the bone, a lens flare across the screen, and for a spot a translucent 3D cone. It fades in
// and out in real milliseconds as the light comes into sight or goes behind the level, testing
// the line of sight at most five times a second. Six kinds derive from it: bulb, fire, sun,
// sunset, moon and spot; the sun kinds sit in the sky in the bone's backward direction.
#pragma once

#include "quorblet/bone.h"
#include "quorblet/box.h"
#include "quorblet/render_rect.h"
#include "quorblet/vector.h"

#include <cstdint>

class cObjEntity;
struct tRayHitInfo;

// Flag of a light visual: ignore its size in bounds (a 0.02-wide box).
constexpr uint16_t BONE_LIGHT_VISUAL_IGNORE_BOUND = 0x8000;

// One circle of a lens flare: its place along the line through the screen centre, its size as
// parts of the viewport, its texture rectangle, shader and colour.
struct tLensFlareCircle
{
    float position;
    float width;
    float height;
    tRenderRect<float> uv;
    int shader;
    float red, green, blue, alpha;
};

// What light visuals ask of the level. The stand-in installed by default asks g_bsp; tests
// install their own with cBoneLightVisual::SetLevel.
class cLightVisualLevel
{
public:
    virtual ~cLightVisualLevel() = default;
    virtual bool HasLevel() const;
    // As cBspTree::RayHit and cBspTree::Point2Point.
    virtual int RayHit(const tVect3& start, const tVect3& dir, float length, tRayHitInfo& hit,
                       uint32_t flags);
    virtual int Point2Point(const tVect3& from, const tVect3& to, uint32_t flags);
    // The entity that is the level's sun; the level keeps none yet.
    virtual cObjEntity* GetSun() { return nullptr; }
};

class cBoneLightVisual : public cBone
{
    QB_MODEL_CLASS(cBoneLightVisual)

public:
    static constexpr int SHADERS = 4;
    // Milliseconds of a monotonic clock; the visuals read it through a replaceable source.
    using tTickSource = unsigned (*)();

    cBoneLightVisual();
    ~cBoneLightVisual() override;

    // The bone record, then ten 32-bit values (fade speed to fade); the kind's shaders are loaded
    // when a shader manager exists.
    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    unsigned GetRequestMask() const override { return BONE_REQUEST_UPDATE | BONE_REQUEST_DRAW; }
    // Decides visibility and fades; the kinds draw after it.
    void Draw() override;
    void Update(float frameTime) override { m_fFrameTime = frameTime; }
    // Shares the source's shaders and starts faded out.
    cBoneStatic* Clone(cBoneSkeleton* skeleton, int copyName) override;
    // "ignorebound", "fadespeed", "radiusscale", "cone" and "light"; others go to the base.
    // Values missing from "cone" keep what they were (logged); "light" colours are clamped to 0-1.
    int SetParam(const char* name, const char* value) override;

    virtual void LoadShaders() {}
    // The box of the glow around the visual's position, and its corners.
    virtual void GetBound(tVect3 (&corners)[8]);
    virtual void GetBound(tAABB& box);

    float GetFade() const { return m_fFade; }
    float GetFadeTarget() const { return m_fFadeTarget; }
    int IsVisible() const { return m_bVisible; }
    int IsLightOn() const { return m_bLightOn; }
    int IsSunKind() const { return m_bSunKind; }
    const tVect3& GetPosition() const { return m_vPosition; }
    const tVect3& GetDirection() const { return m_vDirection; }
    float GetFadeSpeed() const { return m_fFadeSpeed; }
    float GetRadiusScale() const { return m_fRadiusScale; }
    float GetLightSize() const { return m_fLightSize; }
    uint32_t GetLightColor() const { return m_nLightColor; }
    int GetConeSegments() const { return m_nConeSegments; }
    int GetShader(int which) const { return m_shaders[which]; }
    float GetFrameTime() const { return m_fFrameTime; }

    // Each returns what was installed before; null puts the default back.
    static tTickSource SetTickSource(tTickSource source);
    static cLightVisualLevel* SetLevel(cLightVisualLevel* level);
    static cLightVisualLevel& GetLevel();

protected:
    // What the kinds compute their sprites from: the camera, the distance d to the visual, the
    // unit vector towards it and how squarely the camera faces it.
    struct tLightView
    {
        tVect3 camera;
        float distance;
        tVect3 toVisual;
        float facing;
        float glow; // light size x radius scale
        float red, green, blue, alpha;
    };
    tLightView GetView() const;
    // The visual's position on the screen; false when it lies behind the camera.
    bool ProjectToScreen(float& x, float& y) const;
    // The glow size g of the bulb, fire and spot: d x e, thinned beyond ten units past the glow.
    static float GlowSize(const tLightView& view);
    // Extra brightness I close to the light when facing it squarely.
    static float CloseGlow(const tLightView& view);

    // A glow sprite at the visual's position, scaled by the fade squared; nothing when dark.
    void DrawCorona(float size, float rotation, const tRenderRect<float>& uv, float red, float green,
                    float blue, float alpha, int shader) const;
    // The same in the light's colour times factor, with the light's alpha.
    void DrawCorona(float size, float rotation, const tRenderRect<float>& uv, const tLightView& view,
                    float factor, int shader) const;
    void DrawLensFlare(const tLensFlareCircle* circles, int count) const;
    // The visual's position on the screen and the strength S of a flare there; 0 when no flare
    // is drawn. With distanceFade, the bulb's and spot's fading with distance and field of view.
    float FlareStrength(const tLightView& view, bool distanceFade) const;
    // The flare circles of a kind with its colour factors, drawn with shader 1.
    void DrawFlareCircles(const tLensFlareCircle* pattern, const float* factors, int count,
                          const tLightView& view, float strength) const;
    // The sun's and sunset's sprites after their disc: the glow around it (glowScale x d x e),
    // the halo that grows when faced and the flare with the kind's six colour factors of S.
    void DrawSkyGlow(const tLightView& view, float glowScale, const float (&flareFactors)[6]) const;
    // The z angle of the camera's rotation.
    static float CameraRoll();
    // The kind's shaders by name (null for none) as shaders 1 and 2.
    void LoadKindShaders(const char* first, const char* second);

    int m_bSunKind = 0;
    int m_bOcclusionTest = 1;
    float m_fFadeSpeed = 8.0f;
    float m_fRadiusScale = 0.14f;
    float m_fConeNearDistance = 0.0f;
    float m_fConeFarDistance = 4.0f;
    float m_fConeNearRadius = 0.1f;
    float m_fConeFarRadius = 0.8f;
    int m_nConeSegments = 8;
    int m_bLightOn = 1;
    float m_fLightSize = 1.0f;
    uint32_t m_nLightColor = 0xFFFFFFFF;
    tVect3 m_vPosition = nullVect;
    tVect3 m_vDirection = zAxis;
    float m_fFade = 0.0f;
    float m_fFadeTarget = 1.0f;
    float m_fTestTimer = 0.0f;
    int m_bVisible = 0;
    int m_shaders[SHADERS] = {-1, -1, -1, -1};
    float m_fFrameTime = 0.0f;
    unsigned m_nLastTick;

private:
    // Whether the visual is in sight now; false also when a sun kind cannot place itself.
    bool TestVisible(float dt);
    bool PlaceInSky();
    // Whether this visual is drawn by the level's sun entity (always true for the server).
    bool IsLevelSun() const;
    void ReleaseShaders();
    void SetCone(const char* value);
    void SetLight(const char* value);

    // Clones use the shaders of the bone they were made from and never release them.
    bool m_bSharedShaders = false;
};

class cBoneLightVisualBulb : public cBoneLightVisual
{
    QB_MODEL_CLASS(cBoneLightVisualBulb)

public:
    void Draw() override;
    void LoadShaders() override;
};

class cBoneLightVisualFire : public cBoneLightVisual
{
    QB_MODEL_CLASS(cBoneLightVisualFire)

public:
    void Draw() override;
    void LoadShaders() override;
};

class cBoneLightVisualSun : public cBoneLightVisual
{
    QB_MODEL_CLASS(cBoneLightVisualSun)

public:
    cBoneLightVisualSun() { m_bSunKind = 1; }
    void Draw() override;
    void LoadShaders() override;
};

class cBoneLightVisualSunSet : public cBoneLightVisual
{
    QB_MODEL_CLASS(cBoneLightVisualSunSet)

public:
    cBoneLightVisualSunSet() { m_bSunKind = 1; }
    void Draw() override;
    void LoadShaders() override;
};

class cBoneLightVisualMoon : public cBoneLightVisual
{
    QB_MODEL_CLASS(cBoneLightVisualMoon)

public:
    cBoneLightVisualMoon()
    {
        m_bSunKind = 1;
        m_bOcclusionTest = 0;
    }
    void Draw() override;
    void LoadShaders() override;
};

class cBoneLightVisualSpot : public cBoneLightVisual
{
    QB_MODEL_CLASS(cBoneLightVisualSpot)

public:
    static constexpr int MIN_CONE_SEGMENTS = 3;
    static constexpr int MAX_CONE_SEGMENTS = 32;

    void Draw() override;
    void LoadShaders() override;
    // The box around the visual that holds its glow and its cone.
    virtual void GetConeBound(tAABB& box);

private:
    // The translucent cone along the bone's z axis, dimmed where its far edge is far from the
    // camera unless the camera stands inside it.
    void DrawCone3D(const tLightView& view, float brightness);
};
