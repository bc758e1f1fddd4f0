// Fixtures of the multi-channel part tests: the small body of the part tests with one
// multi-channel part "body" based at the pelvis (bones Pelvis, LegL, Spine, Head), clips whose
// controls hand out fixed poses, and instances of it owned by test entities.
#pragma once

#include "model_part_fixtures.h"

#include "quorblet/mixed_anim_control.h"
#include "quorblet/model_anim_channel.h"
#include "quorblet/model_part_ma.h"

#include <memory>
#include <vector>

namespace test
{
constexpr int MA_BONES = 4;

inline DefPtr NewMADef(int channels)
{
    DefPtr def(cModelDef::Create());
    SkeletonPtr skeleton = NewBodySkeleton();
    skeleton->Rebuild();
    def->SetBoneSkel(skeleton.release());
    auto* part = static_cast<cModelPartMA*>(cModelPartMA::CreateModel());
    part->SetName("body");
    part->SetBase("Pelvis");
    part->SetChannelsNumber(channels);
    part->CreateAnimChannels();
    part->CreateMixedAnimCtrl();
    def->AddPart(part);
    part->GatherBones(def.get(), 0);
    return def;
}

// A definition with a multi-channel body and the clips added to it; the clips borrow their
// controls from here, so the controls outlive every definition made.
class cMAClips
{
public:
    // A clip with one control per part bone, each writing the pose (position x grows by bone).
    cModelAnimBone* Add(cModelDef& def, const char* name, float length, int loop, const tVect3& position,
                        const tQuat& rotation = nullQuat, float blendIn = 0, float blendOut = 0,
                        const tVect3& scale = tVect3(1, 1, 1))
    {
        cModelAnimBone* clip = NewClip(name, length, loop, MA_BONES);
        clip->SetBlendIn(blendIn);
        clip->SetBlendOut(blendOut);
        for (int i = 0; i < MA_BONES; ++i)
        {
            m_controls.push_back(std::make_unique<cTestControl>());
            m_controls.back()->m_vPosition = position + tVect3(static_cast<float>(i), 0, 0);
            m_controls.back()->m_qRotation = rotation;
            m_controls.back()->m_vScale = scale;
            clip->SetControl(i, m_controls.back().get());
        }
        def.GetPart(0)->AddAnim(clip);
        return clip;
    }
    cTestControl& Control(int clip, int bone)
    {
        return *m_controls[static_cast<size_t>(clip * MA_BONES + bone)];
    }

private:
    std::vector<std::unique_ptr<cTestControl>> m_controls;
};

inline cModelPartMA& BodyOf(cTestInstance& instance)
{
    return *static_cast<cModelPartMA*>(instance.GetPart(0));
}
} // namespace test
