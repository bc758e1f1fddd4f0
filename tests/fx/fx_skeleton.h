// Skeletons made by hand for the effect tests, destroyed through their own Destroy.
#pragma once

#include "quorblet/bone_skeleton.h"

#include <memory>

namespace test
{
struct FxSkeletonDeleter
{
    void operator()(cBoneSkeleton* skeleton) const { skeleton->Destroy(); }
};
using FxSkeletonPtr = std::unique_ptr<cBoneSkeleton, FxSkeletonDeleter>;

inline FxSkeletonPtr NewFxSkeleton()
{
    return FxSkeletonPtr(static_cast<cBoneSkeleton*>(cBoneSkeleton::CreateModel()));
}
} // namespace test
