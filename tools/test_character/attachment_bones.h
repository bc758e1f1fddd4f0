// The bones the test character carries things on: a torch effect in the right hand, a voice that
// picks between two sounds on the head and footsteps under both feet, each made by its class's
// data-item parameters as the text model importer hands them over.
#pragma once

#include "quorblet/bone_skeleton.h"
#include "quorblet/bone_static.h"

#include <array>
#include <vector>

namespace testchar
{
struct tAttachmentParam
{
    const char* name;
    const char* value;
};

struct tAttachmentBone
{
    const char* boneClass;
    const char* parent;
    const char* name;
    std::array<float, 3> position;
    std::vector<tAttachmentParam> params;
};

inline std::vector<tAttachmentBone> AttachmentBones()
{
    const std::vector<tAttachmentParam> steps = {
        {"1,3", "step_stone"}, {"5-6", "step_wood"}, {"128", "step_grass"}, {"65535", "step_any"}};
    return {
        {"BoneFx",
         "Bip01_R_Hand",
         "Fx_Torch",
         {0.125f, 0, 0},
         {{"fxname", "torch_fire"},
          {"playonce", "1"},
          {"fxgenerator", "Bip01_R_Hand"},
          {"fxcolider", "Bip01_Head"},
          {"fxcolider", "Bip01_Spine"},
          {"fxmagnetic", "Bip01"}}},
        {"BoneSoundRandom",
         "Bip01_Head",
         "Snd_Voice",
         {0, 0.125f, 0},
         {{"sound", "grunt_a"}, {"sound", "grunt_b"}}},
        {"BoneSoundStep", "Bip01_L_Foot", "Snd_StepL", {0, -0.0625f, 0}, steps},
        {"BoneSoundStep", "Bip01_R_Foot", "Snd_StepR", {0, -0.0625f, 0}, steps},
    };
}

// Adds the attachment bones under their parents of the skeleton (which holds the character's
// bones) and rebuilds it.
inline void AddAttachmentBones(cBoneSkeleton& skeleton)
{
    for (const tAttachmentBone& description : AttachmentBones())
    {
        auto* bone = CreateModelFromReplicator<cBoneStatic>(cModelReplicator::Find(description.boneClass));
        skeleton.AddBone(bone);
        bone->SetName(description.name);
        skeleton.GetBone(description.parent)->AddChild(bone);
        const auto& p = description.position;
        bone->SetPosRel(tVect3(p[0], p[1], p[2]));
        for (const tAttachmentParam& param : description.params)
            bone->SetParam(param.name, param.value);
    }
    skeleton.Rebuild();
}
} // namespace testchar
