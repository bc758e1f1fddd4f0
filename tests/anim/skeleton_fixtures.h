// Fixtures of the bone tests: the test character's skeleton built from its exporter text, small
// hand-made skeletons, and skeleton blocks written to bytes and read back in either byte order.
#pragma once

#include "../../tools/test_character/character_export.h"

#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/data_item_file_model.h"
#include "quorblet/model_file.h"

#include "support/fuzz_model_stream.h"
#include "support/model_file_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test
{
struct SkeletonDeleter
{
    void operator()(cBoneSkeleton* skeleton) const { skeleton->Destroy(); }
};
using SkeletonPtr = std::unique_ptr<cBoneSkeleton, SkeletonDeleter>;

inline SkeletonPtr NewSkeleton()
{
    return SkeletonPtr(static_cast<cBoneSkeleton*>(cBoneSkeleton::CreateModel()));
}

// A bone of the registered class; classes not registered here become plain bones, as in files.
inline cBoneStatic* NewBone(const char* className)
{
    cBoneStatic* bone = CreateModelFromReplicator<cBoneStatic>(cModelReplicator::Find(className));
    return bone ? bone : static_cast<cBoneStatic*>(cBone::CreateModel());
}

// Appends a bone of the class under the parent (or as a root) with a relative position.
inline cBoneStatic* AddBone(cBoneSkeleton& skeleton, const char* className, const char* name, int parent,
                            const tVect3& position = nullVect)
{
    cBoneStatic* bone = NewBone(className);
    skeleton.AddBone(bone);
    bone->SetName(name);
    if (parent >= 0) skeleton.GetBone(parent)->AddChild(bone);
    bone->SetPosRel(position);
    return bone;
}

// Adds the bone of each "node" below the item and its sub-tree, parents first.
inline void AddNodeBones(cBoneSkeleton& skeleton, cDataItemNode& node, cBoneStatic* parent)
{
    for (int i = 0; i < node.GetItemCount(); ++i)
    {
        cDataItem* item = node.Get(i);
        if (!item || item->GetType() != cDataItem::NODE) continue;
        auto* child = static_cast<cDataItemNode*>(item);
        const char* className = DataItemText(child->Get("class"), 0, 0);
        cBoneStatic* bone = NewBone(className ? className : "Bone");
        skeleton.AddBone(bone);
        bone->SetName(child->GetUserName());
        if (parent) parent->AddChild(bone);
        bone->Create(child);
        AddNodeBones(skeleton, *child, bone);
    }
}

// The test character's skeleton from the exporter text of tools/test_character.
inline SkeletonPtr BuildTestCharacterSkeleton()
{
    const std::string text = testchar::SkeletonExport();
    cDataItemFile_Model file;
    EXPECT_EQ(file.ImportText(cDataItemFile_Model::EXPORT_SKEL, "hero_skeleton.txt", text.c_str(),
                              static_cast<unsigned>(text.size())),
              1);
    SkeletonPtr skeleton = NewSkeleton();
    AddNodeBones(*skeleton, *file.GetDataRoot(), nullptr);
    skeleton->Rebuild();
    EXPECT_EQ(skeleton->PostLoad(), 1);
    return skeleton;
}

inline std::string SkeletonBlockBytes(const cBoneSkeleton& skeleton, int bigEndian)
{
    return WriteModelBytes(bigEndian, [&](cModelFileSave* stream) { skeleton.Save(stream); });
}

// Reads the bytes (order byte first) through the skeleton block's load entry point.
inline SkeletonPtr ReadSkeletonBlock(const std::string& bytes)
{
    const cFuzzModelStream input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    SkeletonPtr skeleton(LoadSkeletonBlock(input.Stream()));
    cModelFileSave::SetBigEndian(0);
    return skeleton;
}
} // namespace test
