// Fuzzes the skeleton block reader over an exact copy of the input: the class name, the block
// read by cBoneSkeleton::Load (every bone kind's record, limb targets included), PostLoad, then what an
// instance does with a loaded skeleton: world transforms, a clone under a model, saving. The first byte picks
// the byte order (bit 0 set: written big-endian); the block is the rest.
#include "quorblet/bone_kinds.h"
#include "quorblet/bone_limb_target.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/data_item.h"
#include "quorblet/model.h"
#include "quorblet/model_file.h"

#include "support/fuzz_model_stream.h"
#include "support/model_file_bytes.h"
#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
cBoneStatic* AddSeedBone(cBoneSkeleton& skeleton, cModelReplicator& kind, const char* name, int parent,
                         const tVect3& position)
{
    auto* bone = static_cast<cBoneStatic*>(kind.CreateInstance());
    skeleton.AddBone(bone);
    bone->SetName(name);
    if (parent >= 0) skeleton.GetBone(parent)->AddChild(bone);
    bone->SetPosRel(position);
    bone->SetRotRel(tVect3(10.0f * parent, 20, 0));
    return bone;
}

std::string SeedBlock(int bigEndian)
{
    cBoneSkeleton skeleton;
    static_cast<cBoneBipBody*>(AddSeedBone(skeleton, MODEL_REPLICATOR(cBoneBipBody), "Bip01", -1, {0, 1, 0}))
        ->SetPelvisHeight(0.5f);
    AddSeedBone(skeleton, MODEL_REPLICATOR(cBoneSpine), "Bip01_Spine", 0, {0, 0.25f, 0});
    AddSeedBone(skeleton, MODEL_REPLICATOR(cBone), "Bip01_Head", 1, {0, 0.5f, 0});
    cBoneStatic* target = AddSeedBone(skeleton, MODEL_REPLICATOR(cBoneRefTarget), "Target", 0, {1, 0, 0});
    AddSeedBone(skeleton, MODEL_REPLICATOR(cBoneStatic), "Static", 3, {0, 0, 1});
    cDataItemNode node("node");
    auto* makers = new cDataItemString("ref_makers");
    makers->Set("Bip01_Head", 0);
    makers->Set("Static", 1);
    node.Add(makers);
    target->Create(&node);
    cBoneStatic* limb =
        AddSeedBone(skeleton, MODEL_REPLICATOR(cBoneLimbTarget), "HandTarget", 0, {0.5f, 1, 0});
    cDataItemNode limbNode("node");
    auto* limbInfo = new cDataItemCustom("limb_info");
    const char* limbNames[] = {"Bip01_Spine", "Bip01_Head", "Target"};
    for (int i = 0; i < 3; ++i)
        limbInfo->SetSubItem(new cDataItemString("name"), i);
    for (int i = 3; i < 7; ++i)
        limbInfo->SetSubItem(new cDataItemFloat("value"), i);
    for (int i = 0; i < 3; ++i)
        static_cast<cDataItemString*>(limbInfo->GetSubItem(i))->Set(limbNames[i], 0);
    for (int i = 3; i < 7; ++i)
        static_cast<cDataItemFloat*>(limbInfo->GetSubItem(i))->Set(0.25f * static_cast<float>(i), 0);
    limbNode.Add(limbInfo);
    limb->Create(&limbNode);
    skeleton.Rebuild();

    return test::WriteModelBytes(bigEndian, [&](cModelFileSave* stream) { skeleton.Save(stream); });
}

// What a model instance does with a skeleton it was given.
void UseSkeleton(cBoneSkeleton& skeleton)
{
    for (unsigned i = 0; i < skeleton.GetBoneCount(); ++i)
        skeleton.GetBone(static_cast<int>(i))->GetTM();
    cModel model;
    cBoneSkeleton* clone = skeleton.Clone(&model);
    for (unsigned i = 0; clone && i < clone->GetBoneCount(); ++i)
        clone->GetBone(static_cast<int>(i))->GetTM();
    // Limb targets switch their IK off again.
    if (clone) clone->ActivateCompensators(0);
    if (clone) clone->Destroy();
    cModelFileSave* sink = cModelFileSave::Create();
    skeleton.Save(sink);
    sink->Destroy();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::FuzzInitialize({SeedBlock(0), SeedBlock(1)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const test::cFuzzModelStream input(data, size);
    char className[MODEL_STRING_MAX + 2];
    if (input.Stream()->ReadStaticString(className))
    {
        cBoneSkeleton* skeleton = CreateModelFromReplicator<cBoneSkeleton>(cModelReplicator::Find(className));
        if (skeleton && skeleton->Load(input.Stream()) == SKELETON_LOAD_OK && skeleton->PostLoad())
            UseSkeleton(*skeleton);
        if (skeleton) skeleton->Destroy();
    }
    cModelFileSave::SetBigEndian(0);
    return 0;
}
