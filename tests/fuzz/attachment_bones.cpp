// Fuzzes skeleton blocks holding the bones that carry effects and sounds, next to one bone of
// every other registered bone class: the block read by the skeleton's load entry point, PostLoad
// with a sound manager, then what an instance does: a clone under a model that makes its effects,
// updates and draws of every bone, saving. The first byte picks the byte order (bit 0 set: written
// big-endian); the block is the rest.
#include "quorblet/bone_fx.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/bone_sound.h"
#include "quorblet/model.h"
#include "quorblet/model_file.h"
#include "quorblet/model_mesh.h"

#include "anim/bone_fx_character.h"
#include "anim/bone_fx_doubles.h"
#include "support/fuzz_model_stream.h"
#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
// One bone of every registered bone class (models aside), each under the one before.
test::SkeletonPtr EveryBoneClass()
{
    test::SkeletonPtr skeleton = test::NewSkeleton();
    int parent = -1;
    for (int i = 0; i < cModelReplicator::GetCount(); ++i)
    {
        const cModelReplicator& kind = *cModelReplicator::GetAt(i);
        if (!kind.IsKindOf(MODEL_REPLICATOR(cBoneStatic)) || kind.IsKindOf(MODEL_REPLICATOR(cModelMesh)))
            continue;
        cBoneStatic* bone =
            test::AddBone(*skeleton, kind.GetName(), ("b" + std::to_string(i)).c_str(), parent);
        if (kind.IsKindOf(MODEL_REPLICATOR(cBoneFx))) bone->SetParam("fxname", "torch_fire");
        if (kind.IsKindOf(MODEL_REPLICATOR(cBoneSoundStep)))
            bone->SetParam("1,2-3", "step");
        else if (kind.IsKindOf(MODEL_REPLICATOR(cBoneSound)))
            bone->SetParam("sound", "voice");
        parent = static_cast<int>(skeleton->GetBoneCount()) - 1;
    }
    skeleton->Rebuild();
    return skeleton;
}

// What a model instance does with the skeleton it was given.
void UseAttachedSkeleton(cBoneSkeleton& skeleton)
{
    cModel model;
    cBoneSkeleton* clone = skeleton.Clone(&model);
    for (int frame = 0; clone && frame < 2; ++frame)
        for (unsigned i = 0; i < clone->GetBoneCount(); ++i)
        {
            cBoneStatic* bone = clone->GetBone(static_cast<int>(i));
            bone->Update(0.05f);
            bone->Draw();
            bone->GetTM();
        }
    if (clone) clone->Destroy();
    cModelFileSave* sink = cModelFileSave::Create();
    skeleton.Save(sink);
    sink->Destroy();
}

struct AttachmentServices
{
    test::cTestFxManager effects;
    test::cTestSound sounds;
    test::ScopedGlobal<cFXManager*> fx{fxManager, &effects};
    test::ScopedGlobal<cSoundManager*> snd{sound, &sounds};
    test::ScopedModelManager options{0};
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const test::SkeletonPtr character = test::BuildAttachedSkeleton();
    const test::SkeletonPtr every = EveryBoneClass();
    test::FuzzInitialize({test::SkeletonBlockBytes(*character, 0), test::SkeletonBlockBytes(*character, 1),
                          test::SkeletonBlockBytes(*every, 0), test::SkeletonBlockBytes(*every, 1)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    AttachmentServices services;
    {
        const test::cFuzzModelStream input(data, size);
        char className[MODEL_STRING_MAX + 2];
        test::SkeletonPtr skeleton;
        if (input.Stream()->ReadStaticString(className))
            skeleton.reset(CreateModelFromReplicator<cBoneSkeleton>(cModelReplicator::Find(className)));
        if (skeleton && skeleton->Load(input.Stream()) == SKELETON_LOAD_OK && skeleton->PostLoad())
        {
            // The clone's save writes in the library's own byte order.
            cModelFileSave::SetBigEndian(0);
            UseAttachedSkeleton(*skeleton);
        }
    }
    cModelFileSave::SetBigEndian(0);
    return 0;
}
