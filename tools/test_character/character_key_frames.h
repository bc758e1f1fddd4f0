// One bone's keys of the test character as a key-frame control, for packs and test clips alike.
#pragma once

#include "character_description.h"

#include "quorblet/anim_key_frame.h"
#include "quorblet/anim_keys.h"

namespace testchar
{
// The keys of one bone as a key-frame control; the animation canvas must be set.
inline cAnimKeyFrame* KeyFrameControl(const tControl& keys)
{
    auto* control = static_cast<cAnimKeyFrame*>(cAnimKeyFrame::CreateModel());
    if (!control->Create(0xF, static_cast<int>(keys.positions.size()),
                         static_cast<int>(keys.rotations.size()), static_cast<int>(keys.scales.size()),
                         static_cast<int>(keys.visibility.size())))
    {
        control->Destroy();
        return nullptr;
    }
    for (size_t k = 0; k < keys.positions.size(); ++k)
        control->GetPosChannel()[k] = {keys.positions[k][0], keys.positions[k][1], keys.positions[k][2]};
    for (size_t k = 0; k < keys.rotations.size(); ++k)
    {
        const auto& r = keys.rotations[k];
        tQuat q(r[0], r[1], r[2], r[3]);
        QuatNor(q);
        control->GetRotChannel()[k] = PackKeyRotation(q);
    }
    for (size_t k = 0; k < keys.scales.size(); ++k)
        control->GetScaleChannel()[k] = {keys.scales[k][0], keys.scales[k][1], keys.scales[k][2]};
    for (size_t k = 0; k < keys.visibility.size(); ++k)
        control->SetVisKey(static_cast<unsigned>(k), keys.visibility[k] > 32767);
    return control;
}
} // namespace testchar
