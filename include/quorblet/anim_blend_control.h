// cAnimBlendControl: the control of one bone of a blended clip. It mixes the controls of the
// same bone in the clip's weighted sub-clips, each sampled at the same clip phase.
#pragma once

#include "quorblet/anim_control.h"

class cAnimBlendControl : public cAnimControl
{
    QB_MODEL_CLASS(cAnimBlendControl)

public:
    static constexpr uint16_t NO_INDEX = 0xFFFF;

    cAnimBlendControl() = default;

    // Weighted means of what the sub-clips' controls wrote; rotations on the side of the
    // incoming rotation. The OR of their masks.
    uint16_t Transform(float phase, tVect3& position, tQuat& rotation, tVect3& scale, cBone* bone,
                       int channel) override;

    void SetIndex(uint16_t index) { m_nIndex = index; }
    uint16_t GetIndex() const { return m_nIndex; }

    // When set, the blended clip every blend control mixes in place of its own parent; nested
    // blenders set it for the time they are mixed and restore it.
    static cModelAnimBone* m_pAnimCanvas;

private:
    uint16_t m_nIndex = NO_INDEX;
};
