// Fuzzes the animation pack reader: the header, the key block, the clip records with their
// controls and channels, then samples every control of a pack that loads. The first byte picks
// the byte order (bit 0 set: written big-endian); the file is the rest.
#include "quorblet/anim_blend_control.h"
#include "quorblet/anim_channel.h"
#include "quorblet/anim_clip.h"
#include "quorblet/anim_control_repl.h"
#include "quorblet/anim_key_frame.h"
#include "quorblet/anim_light.h"
#include "quorblet/anim_pak.h"
#include "quorblet/bone.h"
#include "quorblet/model_file.h"

#include "support/fuzz_model_stream.h"
#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace
{
// Builds one animation pack in memory, saves it in both byte orders as seeds, and loads each fuzz
// input into a fresh pack. A pack that loads is sampled throughout; one that fails to load must be
// left empty, or the run traps. The animation canvas and the byte order for saving are static
// state, so the code that sets them also resets them. New casts the result of a class's
// CreateModel to that class, and what it makes is given back with Destroy.
template <class T> T* New()
{
    return static_cast<T*>(T::CreateModel());
}

// A pack with a channel control, a limb control, a key-frame control, a light, a clip sharing
// controls and a blender.
cModelAnimPak* SeedPak()
{
    cModelAnimPak* pack = New<cModelAnimPak>();
    pack->GetBlock().Resize(1024);
    // The canvas stays set to this pack while its clips are built and is cleared before the pack
    // is returned.
    cModelAnim::SetAnimCanvas(pack);
    auto* clip = New<cModelAnimBone>();
    clip->SetName("walk");
    clip->SetLength(1.0f);
    clip->SetCustomProp("step", "left");
    // Four control slots, filled below in order: channel control 0, limb 1, key frames 2 and light
    // 3.
    clip->Create(4);
    auto* repl = New<cAnimControlRepl>();
    auto* rotations = New<cAnimKeyTimeChannel<tCosineRotKey>>();
    rotations->AllocKeys(2);
    rotations->GetKeys()[0] = {0.5f, PackKeyRotation(nullQuat)};
    // The second rotation is already of unit length: 0.6 * 0.6 + 0.8 * 0.8 = 1.
    rotations->GetKeys()[1] = {0.0f, PackKeyRotation(tQuat(0, 0.6f, 0, 0.8f))};
    rotations->GetTimes()[0] = 0;
    rotations->GetTimes()[1] = 65535;
    repl->SetRotChannel(rotations);
    auto* visibility = New<cAnimKeyTimeChannel<tAnimVisKey>>();
    visibility->AllocKeys(1);
    visibility->GetKeys()[0].value = 200;
    visibility->GetTimes()[0] = 0;
    repl->SetVisChannel(visibility);
    repl->SetParent(clip);
    clip->SetControl(0, repl);
    auto* limb = New<cAnimControlLimb>();
    auto* space = New<cAnimKeyTimeChannel<tAnimVisKey>>();
    space->AllocKeys(1);
    space->GetKeys()[0].value = 255;
    space->GetTimes()[0] = 0;
    limb->SetParentSpaceChannel(space);
    limb->SetParent(clip);
    clip->SetControl(1, limb);
    auto* frames = New<cAnimKeyFrame>();
    frames->Create(ANIM_CHANNEL_POS | ANIM_CHANNEL_ROT | ANIM_CHANNEL_VIS, 2, 2, 3);
    frames->GetPosChannel()[0] = {0, 1, 0};
    frames->GetPosChannel()[1] = {1, 1, 0};
    frames->GetRotChannel()[0] = frames->GetRotChannel()[1] = PackKeyRotation(nullQuat);
    frames->SetVisKey(1, 1);
    frames->SetParent(clip);
    clip->SetControl(2, frames);
    auto* light = New<cAnimLight>();
    // Stream ids run from 1 to STREAMS inclusive. Only the intensity stream gets a key, so the
    // seed also holds streams with no keys.
    for (int id = 1; id <= cAnimLight::STREAMS; ++id)
        light->AllocKeys(id, id == cAnimLight::STREAM_INTENSITY ? 1 : 0);
    *static_cast<float*>(light->GetKeys(cAnimLight::STREAM_INTENSITY)) = 0.5f;
    light->SetParent(clip);
    clip->SetControl(3, light);
    pack->AddAnim(0, clip);
    auto* shared = New<cModelAnimBone>();
    shared->SetBaseAnim(clip);
    // Two slots, of which only slot 0 is set, with the very control the first clip holds. The seed
    // thus covers a shared control as well as a slot left unset.
    shared->Create(2);
    shared->SetControl(0, clip->GetControl(0));
    pack->AddAnim(0, shared);
    auto* blender = New<cModelAnimBlender>();
    blender->SetSubAnimCount(2);
    blender->SetSubAnim(0, clip);
    blender->SetSubAnim(1, shared);
    blender->Create();
    pack->AddAnim(1, blender);
    cModelAnim::ClearAnimCanvas();
    return pack;
}

std::string SeedFile(int bigEndian)
{
    cModelAnimPak* pack = SeedPak();
    cModelFileSave::SetBigEndian(bigEndian);
    char path[] = "/tmp/anim_pack_seedXXXXXX";
    const int fd = mkstemp(path);
    // The leading byte is the order flag that the fuzz target expects. If the temporary file
    // cannot be made or saved, this byte is all that is returned, and the target ignores inputs
    // that short.
    std::string bytes(1, static_cast<char>(bigEndian));
    if (fd >= 0 && pack->Save(path, "seed", 7))
        if (FILE* file = std::fopen(path, "rb"))
        {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                bytes.append(buffer, n);
            std::fclose(file);
        }
    // The file is removed even when the save failed, so no run leaves one behind.
    if (fd >= 0) close(fd), std::remove(path);
    // Back to 0, or later saves would still be written big-endian.
    cModelFileSave::SetBigEndian(0);
    pack->Destroy();
    return bytes;
}

void SampleEverything(cModelAnimPak& pack)
{
    cBone* bone = New<cBone>();
    for (int part = 0; part < pack.GetPartCount(); ++part)
        for (int i = 0; i < pack.GetAnimCount(part); ++i)
        {
            cModelAnim* clip = pack.GetAnim(part, i);
            m4x4 root;
            clip->GetAnimTM(0.7f, root);
            // Every animation is asked for its root transform above, but only the cModelAnimBone
            // kinds go on to have their controls walked.
            if (!clip->IsKindOf(MODEL_REPLICATOR(cModelAnimBone))) continue;
            auto* bones = static_cast<cModelAnimBone*>(clip);
            for (int c = 0; c < bones->GetControlCount(); ++c)
                if (cAnimControl* control = bones->GetControl(c))
                    for (float phase : {-0.5f, 0.0f, 0.4f, 1.0f, 3.5f})
                    {
                        // The outputs start afresh for each phase, so no result feeds the next.
                        // Phases -0.5 and 3.5 lie outside 0 to 1 and try the controls beyond both
                        // ends.
                        tVect3 position = nullVect, scale = nullVect;
                        tQuat rotation = nullQuat;
                        control->Transform(phase, position, rotation, scale, bone, 0);
                    }
        }
    bone->Destroy();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::FuzzInitialize({SeedFile(0), SeedFile(1)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One byte for the order and at least one of file are needed.
    if (size < 2) return 0;
    const test::cFuzzModelStream input(data, size);
    cModelAnimPak* pack = New<cModelAnimPak>();
    // A failed load must leave no parts and a block of zero capacity; the trap turns anything left
    // over into a reported crash.
    if (pack->Load(input.Stream()) == ANIM_PAK_OK)
        SampleEverything(*pack);
    else if (pack->GetPartCount() != 0 || pack->GetBlock().GetCapacity() != 0)
        __builtin_trap();
    pack->Destroy();
    return 0;
}
