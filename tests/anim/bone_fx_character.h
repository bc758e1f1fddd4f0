// The test character with its attachment bones: the definition skeleton as a model definition
// holds it, and an instance skeleton cloned from it under a model.
#pragma once

#include "../../tools/test_character/attachment_bones.h"
#include "skeleton_fixtures.h"

#include "quorblet/model.h"

namespace test
{
// The character's definition skeleton with the attachment bones, after PostLoad.
inline SkeletonPtr BuildAttachedSkeleton()
{
    SkeletonPtr skeleton = BuildTestCharacterSkeleton();
    testchar::AddAttachmentBones(*skeleton);
    EXPECT_EQ(skeleton->PostLoad(), 1);
    return skeleton;
}

// A model instance of the character: its clones borrow from the definition, which outlives them.
struct cAttachedCharacter
{
    cAttachedCharacter() : definition(BuildAttachedSkeleton()), instance(definition->Clone(&model)) {}

    template <class T> T& Bone(const char* name) const { return *static_cast<T*>(instance->GetBone(name)); }
    template <class T> T& DefinitionBone(const char* name) const
    {
        return *static_cast<T*>(definition->GetBone(name));
    }

    SkeletonPtr definition;
    cModel model;
    SkeletonPtr instance;
};
} // namespace test
