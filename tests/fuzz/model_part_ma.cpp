// Fuzzes definitions with multi-channel parts over an exact copy of the input: the part record
// with its raw channel count, the channels and mixed control made on load, the bones gathered
// with the control, then clips started on every channel, a blend tree over them evaluated for
// every bone, frames, and writing the definition back. A refused file must leave no part. The
// first byte picks the byte order (bit 0 set: written big-endian); the file is the rest.
#include "quorblet/model_part_ma.h"
#include "quorblet/anim_clip.h"
#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/mixed_anim_control.h"
#include "quorblet/model_anim_channel.h"
#include "quorblet/model_def.h"
#include "quorblet/model_file.h"

#include "support/fuzz_model_stream.h"
#include "support/model_file_bytes.h"
#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
void AddPartMASeedBone(cBoneSkeleton& skeleton, const char* name, int parent, const tVect3& position)
{
    auto* bone = static_cast<cBoneStatic*>(cBone::CreateModel());
    skeleton.AddBone(bone);
    bone->SetName(name);
    if (parent >= 0) skeleton.GetBone(parent)->AddChild(bone);
    bone->SetPosRel(position);
}

std::string WritePartMASeed(const cModelDef& def, int bigEndian)
{
    return test::WriteModelBytes(bigEndian,
                                 [&def](cModelFileSave* stream)
                                 {
                                     def.Save(stream, "fuzz", 1);
                                     stream->BeginChunk(MCT_END);
                                 });
}

// A body with a three-channel part and two clips, in both byte orders.
std::vector<std::string> PartMASeeds()
{
    cModelDef* def = cModelDef::Create();
    auto* skeleton = static_cast<cBoneSkeleton*>(cBoneSkeleton::CreateModel());
    AddPartMASeedBone(*skeleton, "Bip01", -1, nullVect);
    AddPartMASeedBone(*skeleton, "Pelvis", 0, {0, 1, 0});
    AddPartMASeedBone(*skeleton, "Spine", 1, {0, 1, 0});
    skeleton->Rebuild();
    def->SetBoneSkel(skeleton);
    auto* part = static_cast<cModelPartMA*>(cModelPartMA::CreateModel());
    part->SetName("body");
    part->SetBase("Pelvis");
    part->SetChannelsNumber(3);
    for (const char* name : {"walk", "wave"})
    {
        auto* clip = static_cast<cModelAnimBone*>(cModelAnimBone::CreateModel());
        clip->SetName(name);
        clip->SetLength(1);
        clip->Create(2);
        part->AddAnim(clip);
    }
    def->AddPart(part);
    part->GatherBones(def, 0);
    std::vector<std::string> seeds{WritePartMASeed(*def, 0), WritePartMASeed(*def, 1)};
    cModelDef::Destroy(def);
    return seeds;
}

// Clips on every channel, one leaf per channel under a blend, frames and every bone posed.
void PlayPartMA(cModelPartMA& part, cBoneSkeleton* skeleton)
{
    cMixedAnimControl* control = part.GetAnimController();
    const cMixedAnimControl::tNodeHandle root = control ? control->CreateBlendNode() : 0;
    for (int c = 0; c < part.GetNrOfAnimChannels(); ++c)
    {
        if (part.GetAnimCount()) part.SetAnim(c % part.GetAnimCount(), 0, -1, c);
        if (control) control->AddToNode(root, control->CreateNode(c));
    }
    if (control) control->SetRootNode(root);
    for (int frame = 0; frame < 3; ++frame)
    {
        part.Update(0.4f);
        for (unsigned i = 0; skeleton && i < skeleton->GetBoneCount(); ++i)
            skeleton->GetBone(static_cast<int>(i))->GetTM();
    }
    for (int c = 0; c < part.GetNrOfAnimChannels(); ++c)
        part.StopAnimation(1, c);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::FuzzInitialize(PartMASeeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int bigEndian = data[0] & 1;
    cModelDef* def = cModelDef::Create();
    def->SetName("/fuzz.model");
    {
        const test::cFuzzModelStream input(data, size);
        if (def->Load(input.Stream()) == MODEL_DEF_OK)
        {
            for (int i = 0; i < def->GetPartCount(); ++i)
                if (def->GetPart(i)->IsKindOf(MODEL_REPLICATOR(cModelPartMA)))
                    PlayPartMA(*static_cast<cModelPartMA*>(def->GetPart(i)), def->GetBoneSkel());
            cModelFileSave::SetBigEndian(bigEndian);
            test::ModelFileBytes([def](cModelFileSave* stream) { def->Save(stream, "fuzz", def->GetCRC()); });
        }
        else if (def->GetPartCount())
            __builtin_trap();
    }
    cModelFileSave::SetBigEndian(0);
    cModelDef::Destroy(def);
    return 0;
}
