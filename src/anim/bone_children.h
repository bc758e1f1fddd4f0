// Visiting the children of a node: the bones of its skeleton whose parent it is, in index order.
#pragma once

#include "quorblet/bone_skeleton.h"

// visit(bone) returns false to stop.
template <class tVisit> void ForEachChild(const cBoneStatic& node, tVisit visit)
{
    const cBoneSkeleton* skeleton = node.GetBoneSkel();
    for (unsigned i = 0; skeleton && i < skeleton->GetBoneCount(); ++i)
    {
        cBoneStatic* bone = skeleton->GetBone(static_cast<int>(i));
        if (bone->GetParent() == &node && !visit(*bone)) return;
    }
}
