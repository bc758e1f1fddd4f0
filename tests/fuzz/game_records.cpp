// Fuzzes the game records of models and skeletons read back from a save, over an exact copy of
// the input. The first byte picks the record (bit 0: skeleton, else model); a record that fails
// must leave the pose as it was.
#include "quorblet/bone_kinds.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/byte_stream.h"
#include "quorblet/model.h"

#include "support/fuzz_byte_stream.h"
#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
// Only bit 0 of the first byte is tested, so 2 selects the model and 3 the skeleton.
enum : uint8_t
{
    RECORD_MODEL = 0,
    RECORD_SKELETON = 1,
};

// Seeds are saved from the same three-bone chain that the fuzz run loads into, so a seed's record
// meets the skeleton layout it was written from.
void BuildSkeleton(cBoneSkeleton& skeleton)
{
    const char* names[] = {"Bip01", "Bip01_Spine", "Bip01_Head"};
    cModelReplicator* kinds[] = {&MODEL_REPLICATOR(cBoneBipBody), &MODEL_REPLICATOR(cBoneSpine),
                                 &MODEL_REPLICATOR(cBone)};
    for (int i = 0; i < 3; ++i)
    {
        auto* bone = static_cast<cBoneStatic*>(kinds[i]->CreateInstance());
        skeleton.AddBone(bone);
        bone->SetName(names[i]);
        // Bone i hangs under bone i - 1; the first gets no parent and is the root.
        if (i) skeleton.GetBone(i - 1)->AddChild(bone);
        bone->SetPosRel({0, 0.5f, 0});
    }
    skeleton.Rebuild();
}

// Saves one record behind its selector byte, the layout the entry point takes apart again.
std::string Seed(uint8_t kind)
{
    cByteStream stream(256, 0);
    cModel model;
    model.SetPos({1, 2, 3});
    model.SetRot(tVect3(10, 20, 30));
    model.SetScaleRel({2, 2, 2});
    cBoneSkeleton skeleton;
    BuildSkeleton(skeleton);
    if (kind == RECORD_MODEL)
        model.GameSave(stream);
    else
        skeleton.GameSave(stream);
    return std::string(1, static_cast<char>(kind)) +
           std::string(reinterpret_cast<const char*>(stream.GetBuf()), stream.GetSize());
}

// Compares bits, not values: an unchanged NaN counts as equal, while a 0 turned into -0 counts as
// a change.
bool SamePose(cBoneStatic& node, const m3x3& rotation, const tVect3& position, const tVect3& scale)
{
    const tVect3 now = node.GetPosRel();
    return std::memcmp(&node.GetRotRel(), &rotation, sizeof rotation) == 0 &&
           std::memcmp(&now, &position, sizeof position) == 0 &&
           std::memcmp(&node.GetScaleRel(), &scale, sizeof scale) == 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::FuzzInitialize({Seed(RECORD_MODEL), Seed(RECORD_SKELETON)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    test::cFuzzByteStream input(data + 1, size - 1);
    if (data[0] & RECORD_SKELETON)
    {
        cBoneSkeleton skeleton;
        BuildSkeleton(skeleton);
        // The result is ignored, so the bone matrices are asked for after a failed load too.
        skeleton.GameLoad(input.Stream());
        for (unsigned i = 0; i < skeleton.GetBoneCount(); ++i)
            skeleton.GetBone(static_cast<int>(i))->GetTM();
        return 0;
    }
    cModel model;
    // Differs from the seed's position of 1, 2, 3, so a load that fails after writing that
    // position is noticed.
    model.SetPos({5, 6, 7});
    const m3x3 rotation = model.GetRotRel();
    const tVect3 position = model.GetPosRel(), scale = model.GetScaleRel();
    // The pose is compared only when the load fails; an accepted record may change it.
    if (!model.GameLoad(input.Stream()) && !SamePose(model, rotation, position, scale)) __builtin_trap();
    tAABB box;
    model.GetAABB(box);
    return 0;
}
