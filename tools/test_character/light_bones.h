// The test character's light bones: a head lamp (omni), a torch (spot) with a decal shader and a
// plain light bone, each lit by one light clip, and a bulb and a spot light visual, their
// parameters set as a model's text would set them.
#pragma once

#include "quorblet/anim_light.h"
#include "quorblet/bone_skeleton.h"

namespace testchar
{
constexpr const char* LIGHT_OMNI_BONE = "Hero_HeadLamp";
constexpr const char* LIGHT_SPOT_BONE = "Hero_Torch";
constexpr const char* LIGHT_PLAIN_BONE = "Hero_Glow";
constexpr const char* VISUAL_BULB_BONE = "Hero_HeadLamp_Bulb";
constexpr const char* VISUAL_SPOT_BONE = "Hero_Torch_Beam";
constexpr const char* LIGHT_SPOT_SHADER = "hero_torch_light";

// The bulb's "light" and the spot visual's "cone" (40 segments: more than a cone draws).
constexpr const char* VISUAL_BULB_LIGHT = "0.5,1,0.75,0.25";
constexpr const char* VISUAL_SPOT_CONE = "0.1,3,0.05,1,40";
// Both visuals fade at this speed ("fadespeed" "4").
constexpr float VISUAL_FADE_SPEED = 4.0f;

// The light clip's keys, evenly spaced over the clip: intensity, colour, spot cone, inner angle
// and range.
struct tLightKey
{
    float intensity;
    tVect3 color;
    float cone;
    float inner;
    float range;
};
constexpr int LIGHT_CLIP_KEYS = 3;
constexpr tLightKey LIGHT_CLIP[LIGHT_CLIP_KEYS] = {
    {0.0f, {1.0f, 0.5f, 0.25f}, 40.0f, 20.0f, 2.0f},
    {1.0f, {0.5f, 1.0f, 0.0f}, 60.0f, 30.0f, 6.0f},
    {0.5f, {0.0f, 0.25f, 1.0f}, 20.0f, 10.0f, 4.0f},
};

// Adds the five bones under the named bone (a root when null or not found) and rebuilds the
// skeleton. The skeleton's PostLoad loads the spot's shader when a shader manager exists.
void AddLightBones(cBoneSkeleton& skeleton, const char* parent);

// A light control with the clip's keys taken from the animation canvas (which must be set);
// clip is its parent, giving the length. Null when the canvas has no room.
cAnimLight* BuildLightControl(cModelAnimBone* clip);
} // namespace testchar
