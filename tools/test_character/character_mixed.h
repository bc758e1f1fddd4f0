// The mixed test character: the test character's skeleton with the arms' limb targets
// ("limb_info"), one multi-channel part over every bone ("ModelPartMA" with three "channels",
// driven by the machine script "HeroMixer"), a skin whose meshes add boxes on the arms, and a pack
// of three clips made to be mixed: two leans of the spine to blend and a nod of the neck to add.
// Written as "hero_mixed.model", "hero_mixed.skin" and "hero_mixed.ap".
#pragma once

#include "character_items.h"
#include "character_model.h"
#include "character_pack.h"

#include "quorblet/model_geometry.h"
#include "quorblet/model_part_ma.h"

#include <string>
#include <vector>

namespace testchar
{
constexpr const char* MIXED_MODEL_FILE = "hero_mixed.model";
constexpr const char* MIXED_SKIN_FILE = "hero_mixed.skin";
constexpr const char* MIXED_PACK_FILE = "hero_mixed.ap";
constexpr int MIXED_CHANNELS = 3;
constexpr float MIXED_LEAN_DEGREES = 30.0f;
constexpr float MIXED_NOD_DEGREES = 40.0f;
constexpr uint32_t MIXED_MODEL_CRC = 0x4D584D44;
constexpr uint32_t MIXED_SKIN_CRC = 0x4D58534B;

// A clip holding one bone at one rotation about an axis (two keys, looping).
inline tClip HeldRotation(const char* name, const char* bone, int axis, float degrees)
{
    tClip clip{name, 1.0f, {0, 0, 0}, {{bone, {}, {}, {}, {}}}};
    clip.controls[0].rotations = {AxisRotation(axis, degrees), AxisRotation(axis, degrees)};
    return clip;
}

// The spine leaning left and right (about z), and the neck nodding forward (about x).
inline std::vector<tClip> MixedClips()
{
    return {HeldRotation("lean_left", "Bip01_Spine", 2, MIXED_LEAN_DEGREES),
            HeldRotation("lean_right", "Bip01_Spine", 2, -MIXED_LEAN_DEGREES),
            HeldRotation("nod", "Bip01_Neck", 0, MIXED_NOD_DEGREES)};
}

// The limb solver lays each bone of a limb along its X axis and takes the elbow's hint from the
// upper bone's Y axis, while the test character's arms run along Y: the mixed character's arms are
// turned a quarter turn about Z (X where Y was), their world positions kept.
inline void LayArmsAlongX(cBoneSkeleton& skeleton)
{
    const m3x3 quarter{0, 1, 0, -1, 0, 0, 0, 0, 1};
    const m3x3 back = ModelMatInv(quarter);
    for (const tBone& bone : Bones())
    {
        if (std::string(bone.boneClass) != "BoneLimbTarget") continue;
        cBoneStatic* upper = skeleton.GetBone(bone.limb[0]);
        upper->SetRotRel(quarter * upper->GetRotRel());
        for (int which = 1; which < 3; ++which)
        {
            cBoneStatic* below = skeleton.GetBone(bone.limb[which]);
            below->SetPosRel(below->GetPosRel() * back);
            below->SetRotRel(quarter * below->GetRotRel() * back);
        }
    }
}

// The skeleton from its data-item tree, which carries the limb targets' "limb_info".
inline cBoneSkeleton* BuildMixedSkeleton()
{
    cDataItemFile_Model file;
    BuildSkeleton(file, true);
    auto* skeleton = static_cast<cBoneSkeleton*>(cBoneSkeleton::CreateModel());
    AddSkeletonNodes(*skeleton, *file.GetDataRoot(), nullptr);
    LayArmsAlongX(*skeleton);
    skeleton->Rebuild();
    skeleton->PostLoad();
    return skeleton;
}

// The character's meshes and a box along each upper arm and forearm (their X axes), drawn with the
// body's stroke.
inline std::vector<tMesh> MixedMeshes()
{
    std::vector<tMesh> meshes = ModelMeshes();
    const std::vector<tBone> bones = Bones();
    for (const tBone& bone : bones)
    {
        if (std::string(bone.boneClass) != "BoneLimbTarget") continue;
        for (int which = 0; which < 2; ++which)
        {
            const float length = bone.limbInfo[which];
            tMesh box{tMesh::RIGID, "hero_body", {bone.limb[which]}, {}, {}};
            AddBox(box, {length * 0.5f, 0, 0}, {length * 0.5f, 0.0625f, 0.0625f});
            meshes.push_back(box);
        }
    }
    return meshes;
}

inline cModelDef* BuildMixedDef()
{
    cModelDef* def = cModelDef::Create();
    def->SetName("/hero_mixed.model");
    def->SetBoneSkel(BuildMixedSkeleton());
    auto* body = CreateModelFromReplicator<cModelPart>(&MODEL_REPLICATOR(cModelPartMA));
    body->SetName("body");
    body->SetParam("base", "Bip01");
    body->SetParam("bsm", "HeroMixer");
    body->SetParam("channels", std::to_string(MIXED_CHANNELS).c_str());
    def->AddPart(body);
    body->GatherBones(def, 0);

    cModelSkin* skin = cModelSkin::Create(def);
    skin->SetName("/hero_mixed.skin");
    cModelMakeup* makeup = skin->CreateMakeup();
    makeup->SetName("Default");
    for (const std::string& shader : MakeupShaders(0))
        makeup->AddShader(shader.c_str());
    const std::vector<tMesh> items = MixedMeshes();
    cModelLOD* lod = cModelLOD::Create(0);
    const std::vector<std::string> strokes = MakeupShaders(0);
    for (const tMesh& item : items)
    {
        uint16_t slot = 0;
        while (slot + 1u < strokes.size() && strokes[slot] != item.shader)
            ++slot;
        lod->AddMesh(BuildCharacterMesh(item, slot, *def->GetBoneSkel()));
    }
    skin->AddLOD(lod);
    def->AddSkin(skin);
    return def;
}

// The mixed character's clips in a pack for its one part.
inline cModelAnimPak* BuildMixedPack(const cModelDef& def)
{
    auto* pack = static_cast<cModelAnimPak*>(cModelAnimPak::CreateModel());
    pack->SetName("hero_mixed");
    pack->GetBlock().Resize(PACK_BLOCK_BYTES);
    cModelAnim::SetAnimCanvas(pack);
    for (const tClip& clip : MixedClips())
        pack->AddAnim(0, PackClip(clip, clip.name, *def.GetPart(0)));
    cModelAnim::ClearAnimCanvas();
    return pack;
}

// The definition, skin and pack files in the folder.
inline bool WriteMixedCharacter(const std::string& folder)
{
    cModelDef* def = BuildMixedDef();
    cModelAnimPak* pack = BuildMixedPack(*def);
    const bool written =
        def->Save((folder + "/" + MIXED_MODEL_FILE).c_str(), MIXED_MODEL_FILE, MIXED_MODEL_CRC) &&
        def->GetSkin(0)->Save((folder + "/" + MIXED_SKIN_FILE).c_str(), "./hero_mixed.model", MIXED_SKIN_FILE,
                              MIXED_SKIN_CRC, MIXED_MODEL_CRC) &&
        pack->Save((folder + "/" + MIXED_PACK_FILE).c_str(), MIXED_PACK_FILE, PACK_CRC);
    pack->Destroy();
    cModelDef::Destroy(def);
    return written;
}
} // namespace testchar
