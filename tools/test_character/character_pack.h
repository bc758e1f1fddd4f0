// The test character's clips as an animation pack ("hero.ap"): each clip goes to the body part
// that holds all the bones it keys, its controls as key-frame controls at those bones' places in
// the part. Clips are named "hero_" + the clip's name, so that they do not hide behind the
// definition's own clips of the same name (a part plays the first clip of a name).
#pragma once

#include "character_description.h"
#include "character_key_frames.h"
#include "character_model.h"

#include "quorblet/anim_pak.h"

#include <string>
#include <vector>

namespace testchar
{
constexpr const char* PACK_FILE = "hero.ap";
constexpr const char* PACK_CLIP_PREFIX = "hero_";
constexpr uint32_t PACK_CRC = 0x4150414B;
// Room for every clip's keys, with slack for alignment.
constexpr uint32_t PACK_BLOCK_BYTES = 8192;

// The part's index of the bone; -1 when the part does not hold it.
inline int PartBoneIndex(cModelPart& part, const std::string& bone)
{
    for (int i = 0; i < part.GetBoneCount(); ++i)
        if (bone == part.GetBone(i)->GetName()) return i;
    return -1;
}

// The index of the part that holds every bone the clip keys; -1 for none.
inline int PartOfClip(const cModelDef& def, const tClip& clip)
{
    for (int p = 0; p < def.GetPartCount(); ++p)
    {
        bool holdsAll = true;
        for (const tControl& control : clip.controls)
            holdsAll = holdsAll && PartBoneIndex(*def.GetPart(p), control.bone) >= 0;
        if (holdsAll) return p;
    }
    return -1;
}

// The clip under the name for the part: one control slot per part bone, the keyed ones filled.
inline cModelAnimBone* PackClip(const tClip& description, const std::string& name, cModelPart& part)
{
    auto* clip = static_cast<cModelAnimBone*>(cModelAnimBone::CreateModel());
    clip->SetName(name.c_str());
    clip->SetLength(description.duration);
    clip->SetLoopable(description.name != "arm_swing");
    clip->SetVelocity({description.speed[0], description.speed[1], description.speed[2]});
    clip->Create(static_cast<uint16_t>(part.GetBoneCount()));
    for (const tControl& keys : description.controls)
    {
        cAnimKeyFrame* control = KeyFrameControl(keys);
        if (!control) continue;
        control->SetParent(clip);
        clip->SetControl(PartBoneIndex(part, keys.bone), control);
    }
    return clip;
}

// Every clip of the character in the pack, each under the part of the definition that holds its
// bones; the caller destroys the pack.
inline cModelAnimPak* BuildCharacterPack(const cModelDef& def)
{
    auto* pack = static_cast<cModelAnimPak*>(cModelAnimPak::CreateModel());
    pack->SetName("hero");
    pack->GetBlock().Resize(PACK_BLOCK_BYTES);
    cModelAnim::SetAnimCanvas(pack);
    for (const tClip& clip : Clips())
    {
        const int part = PartOfClip(def, clip);
        if (part >= 0)
            pack->AddAnim(static_cast<uint16_t>(part),
                          PackClip(clip, PACK_CLIP_PREFIX + clip.name, *def.GetPart(part)));
    }
    cModelAnim::ClearAnimCanvas();
    return pack;
}

// The pack file in the folder, for the definition's parts.
inline bool WriteCharacterPack(const std::string& folder, const cModelDef& def, const char* file)
{
    cModelAnimPak* pack = BuildCharacterPack(def);
    const bool written = pack->Save((folder + "/" + file).c_str(), file, PACK_CRC) != 0;
    pack->Destroy();
    return written;
}
} // namespace testchar
