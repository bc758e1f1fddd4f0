// The test character's light bones and their light clip.
#include "light_bones.h"

#include "quorblet/bone_light.h"
#include "quorblet/bone_light_visual.h"

namespace testchar
{
namespace
{
// The bone joins the skeleton before it is named and linked to its parent, the order
// AddSkeletonNodes also keeps. A null parent leaves it a root. The position is relative to the
// parent, so nullVect puts a bone at its parent's origin.
cBoneStatic* AddLightBone(cBoneSkeleton& skeleton, cModelReplicator& kind, const char* name,
                          cBoneStatic* parent, const tVect3& position)
{
    auto* bone = CreateModelFromReplicator<cBoneStatic>(&kind);
    skeleton.AddBone(bone);
    bone->SetName(name);
    if (parent) parent->AddChild(bone);
    bone->SetPosRel(position);
    return bone;
}

// Fills the stream's keys with one value of each key.
template <class T, class tValue> bool FillLightKeys(cAnimLight& control, int stream, tValue value)
{
    if (!control.AllocKeys(stream, LIGHT_CLIP_KEYS)) return false;
    // The cast is unchecked, so T must match the stream's key type: tVect3 for the colour, float
    // for the other four.
    T* keys = static_cast<T*>(control.GetKeys(stream));
    // The callback picks one member of each key; for the intensity stream the keys become 0, 1,
    // 0.5.
    for (int k = 0; k < LIGHT_CLIP_KEYS; ++k)
        keys[k] = value(LIGHT_CLIP[k]);
    return true;
}
} // namespace

void AddLightBones(cBoneSkeleton& skeleton, const char* parent)
{
    const int parentIndex = skeleton.GetBoneIndex(parent);
    cBoneStatic* holder = parentIndex >= 0 ? skeleton.GetBone(parentIndex) : nullptr;
    // The lamp and the torch are kept because the bulb and the beam are added as their children
    // below.
    cBoneStatic* lamp = AddLightBone(skeleton, MODEL_REPLICATOR(cBoneLightOmni), LIGHT_OMNI_BONE, holder,
                                     tVect3(0, 0.125f, 0.125f));
    cBoneStatic* torch = AddLightBone(skeleton, MODEL_REPLICATOR(cBoneLightSpot), LIGHT_SPOT_BONE, holder,
                                      tVect3(0.25f, 0, 0.25f));
    torch->SetParam("shader", LIGHT_SPOT_SHADER);
    AddLightBone(skeleton, MODEL_REPLICATOR(cBoneLight), LIGHT_PLAIN_BONE, holder, tVect3(0, 0.25f, 0));
    cBoneStatic* bulb =
        AddLightBone(skeleton, MODEL_REPLICATOR(cBoneLightVisualBulb), VISUAL_BULB_BONE, lamp, nullVect);
    bulb->SetParam("light", VISUAL_BULB_LIGHT);
    // This text and the beam's must agree with VISUAL_FADE_SPEED, which is a separate constant.
    bulb->SetParam("fadespeed", "4");
    cBoneStatic* beam =
        AddLightBone(skeleton, MODEL_REPLICATOR(cBoneLightVisualSpot), VISUAL_SPOT_BONE, torch, nullVect);
    beam->SetParam("cone", VISUAL_SPOT_CONE);
    beam->SetParam("fadespeed", "4");
    // One rebuild, after all five bones are linked and placed; PostLoad is left to the caller.
    skeleton.Rebuild();
}

cAnimLight* BuildLightControl(cModelAnimBone* clip)
{
    auto* control = static_cast<cAnimLight*>(cAnimLight::CreateModel());
    control->SetParent(clip);
    // The chain stops at the first stream that gets no room. Three keys of seven floats need at
    // least 84 bytes of canvas in all.
    const bool filled =
        FillLightKeys<float>(*control, cAnimLight::STREAM_INTENSITY,
                             [](const tLightKey& k) { return k.intensity; }) &&
        FillLightKeys<tVect3>(*control, cAnimLight::STREAM_COLOR,
                              [](const tLightKey& k) { return k.color; }) &&
        FillLightKeys<float>(*control, cAnimLight::STREAM_PARAM1,
                             [](const tLightKey& k) { return k.cone; }) &&
        FillLightKeys<float>(*control, cAnimLight::STREAM_PARAM2,
                             [](const tLightKey& k) { return k.inner; }) &&
        FillLightKeys<float>(*control, cAnimLight::STREAM_PARAM3, [](const tLightKey& k) { return k.range; });
    // Only the parent is set here; putting the control into one of the clip's slots is up to the
    // caller, as PackClip does with SetControl.
    if (filled) return control;
    control->Destroy();
    return nullptr;
}
} // namespace testchar
