// The cheap first step of a leaf's evaluation, inline so that mixing nodes pass over the leaves
// that do not key a bone without a call.
#pragma once

#include "quorblet/bone.h"
#include "quorblet/model_anim_channel.h"
#include "quorblet/model_anim_node.h"

inline cAnimControl* cModelAnimNode::ChannelControl(const cBone* bone) const
{
    return bone && m_pChannel ? m_pChannel->GetControl(bone->GetIndexInPart()) : nullptr;
}

inline cAnimControl* cModelAnimNode::LeafControl(const cBone* bone) const
{
    return m_bEnabled && m_fWeight != 0.0f ? ChannelControl(bone) : nullptr;
}
