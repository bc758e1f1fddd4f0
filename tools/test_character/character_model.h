// The test character as engine model resources: its definition (the skeleton, human legs and
// torso parts with their clips, custom properties, a transform, a key block) and its skin (two
// levels of detail of its meshes, two makeups of test shaders, brush and tree collision models,
// a hat bone of its own, billboard data), written with cModelDef::Save and cModelSkin::Save.
#pragma once

#include "character_collision.h"
#include "character_description.h"
#include "character_export.h"

#include "quorblet/anim_clip.h"
#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/data_item_file_model.h"
#include "quorblet/mesh_blended.h"
#include "quorblet/mesh_rigid.h"
#include "quorblet/model_def.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_part.h"
#include "quorblet/model_skin.h"
#include "quorblet/part_human_legs.h"
#include "quorblet/part_human_torso.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace testchar
{
constexpr const char* MODEL_FILE = "hero.model";
constexpr const char* SKIN_FILE = "hero.skin";                // the definition embedded
constexpr const char* SKIN_BY_REFERENCE_FILE = "hero_ref.skin"; // names hero.model only
constexpr uint32_t MODEL_CRC = 0x4E524548;
constexpr uint32_t SKIN_CRC = 0x534B494E;

// The makeups: "Default" draws each mesh with its own shader, "Red" with test shaders of another
// colour, stroke for stroke.
inline std::vector<std::string> MakeupShaders(int makeup)
{
    if (makeup == 0) return {"hero_head", "hero_body", "hero_prop"};
    return {"hero_red_head", "hero_red_body", "hero_red_prop"};
}

inline void AddSkeletonNodes(cBoneSkeleton& skeleton, cDataItemNode& node, cBoneStatic* parent)
{
    for (int i = 0; i < node.GetItemCount(); ++i)
    {
        cDataItem* item = node.Get(i);
        if (!item || item->GetType() != cDataItem::NODE) continue;
        auto* child = static_cast<cDataItemNode*>(item);
        const char* className = DataItemText(child->Get("class"), 0, 0);
        cBoneStatic* bone =
            CreateModelFromReplicator<cBoneStatic>(cModelReplicator::Find(className ? className : "Bone"));
        if (!bone) bone = static_cast<cBoneStatic*>(cBone::CreateModel());
        skeleton.AddBone(bone);
        bone->SetName(child->GetUserName());
        if (parent) parent->AddChild(bone);
        bone->Create(child);
        AddSkeletonNodes(skeleton, *child, bone);
    }
}

// The character's skeleton imported from its exporter text; null when the import fails.
inline cBoneSkeleton* BuildCharacterSkeleton()
{
    const std::string text = SkeletonExport();
    cDataItemFile_Model file;
    if (!file.ImportText(cDataItemFile_Model::EXPORT_SKEL, "hero_skeleton.txt", text.c_str(),
                         static_cast<unsigned>(text.size())))
        return nullptr;
    auto* skeleton = static_cast<cBoneSkeleton*>(cBoneSkeleton::CreateModel());
    AddSkeletonNodes(*skeleton, *file.GetDataRoot(), nullptr);
    skeleton->Rebuild();
    skeleton->PostLoad();
    return skeleton;
}

inline cModelReplicator& MeshKindOf(const tMesh& item)
{
    if (item.kind == tMesh::RIGID) return MODEL_REPLICATOR(cMeshRigid);
    if (item.kind == tMesh::RIGID_PRELIT) return MODEL_REPLICATOR(cMeshRigidPrelit);
    return MODEL_REPLICATOR(cMeshBlended);
}

// The item as a mesh drawn with shader slot `slot`, bound to the skeleton.
inline cMesh* BuildCharacterMesh(const tMesh& item, uint16_t slot, cBoneSkeleton& skeleton)
{
    cMesh* mesh = CreateModelFromReplicator<cMesh>(&MeshKindOf(item));
    std::vector<const char*> names;
    for (const std::string& name : item.bones)
        names.push_back(name.c_str());
    mesh->SetBoneNames(names.data(), static_cast<uint16_t>(names.size()));
    mesh->CreateVertices(static_cast<uint16_t>(item.vertices.size()));
    for (uint16_t v = 0; v < item.vertices.size(); ++v)
    {
        const tVertex& vertex = item.vertices[v];
        mesh->GetVertPos(v) = {vertex.position[0], vertex.position[1], vertex.position[2]};
        mesh->GetVertNor(v) = {vertex.normal[0], vertex.normal[1], vertex.normal[2]};
        mesh->GetVertTex(v) = {vertex.uv[0], vertex.uv[1]};
        mesh->GetVertCol(v) = 0xFF000000u | (uint32_t(vertex.color[0]) << 16) | (uint32_t(vertex.color[1]) << 8) |
                              uint32_t(vertex.color[2]);
    }
    mesh->CreateTriList(static_cast<uint16_t>(item.triangles.size()));
    for (size_t t = 0; t < item.triangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            mesh->GetIndBuffer()[3 * t + k] = static_cast<uint16_t>(item.triangles[t][k]);
    if (auto* blended = dynamic_cast<cMeshBlended*>(mesh))
    {
        blended->CreateVertLinks();
        for (uint16_t v = 0; v < item.vertices.size(); ++v)
        {
            const float w = item.vertices[v].firstWeight;
            blended->GetVertLinkBuffer()[v] = w == 1.0f || w == 0.0f
                                                  ? tVertLink{1.0f, static_cast<uint16_t>(w == 0.0f), MESH_NO_BONE}
                                                  : tVertLink{w, 0, 1};
        }
    }
    mesh->SetShaderIndex(slot);
    mesh->SetBoneSkel(&skeleton, "hero");
    mesh->InitBoneLUT();
    mesh->GenerateBoundingBoxes();
    return mesh;
}

// LOD 0 holds every mesh, LOD 1 the body alone; automatic switch distances.
inline void AddCharacterLODs(cModelSkin& skin, cBoneSkeleton& skeleton)
{
    const std::vector<tMesh> items = ModelMeshes();
    cModelLOD* fine = cModelLOD::Create(0);
    for (uint16_t slot = 0; slot < items.size(); ++slot)
        fine->AddMesh(BuildCharacterMesh(items[slot], slot, skeleton));
    skin.AddLOD(fine);
    cModelLOD* coarse = cModelLOD::Create(0);
    coarse->AddMesh(BuildCharacterMesh(items[1], 1, skeleton));
    skin.AddLOD(coarse);
}

inline void AddCharacterMakeups(cModelSkin& skin)
{
    static const char* const NAMES[] = {"Default", "Red"};
    for (int m = 0; m < 2; ++m)
    {
        cModelMakeup* makeup = skin.CreateMakeup();
        makeup->SetName(NAMES[m]);
        for (const std::string& shader : MakeupShaders(m))
            makeup->AddShader(shader.c_str());
    }
}

// The skin's own bones: a hat on the head, merged into the definition's skeleton on load.
inline cBoneSkeleton* BuildHatSkeleton()
{
    auto* skeleton = static_cast<cBoneSkeleton*>(cBoneSkeleton::CreateModel());
    for (const char* name : {"Bip01_Head", "Hero_Hat"})
    {
        auto* bone = static_cast<cBoneStatic*>(cBone::CreateModel());
        skeleton->AddBone(bone);
        bone->SetName(name);
    }
    skeleton->GetBone(0)->AddChild(skeleton->GetBone(1));
    skeleton->GetBone(1)->SetPosRel(tVect3(0, 0.25f, 0));
    skeleton->Rebuild();
    return skeleton;
}

// The body parts: human legs from the hips down, a human torso from the spine up turning the spine
// and bending the upper spine and the neck, each driven by a machine script; the torso's "aim"
// borrows what it lacks from its "idle".
inline void AddCharacterParts(cModelDef& def)
{
    struct tPartItem
    {
        cModelReplicator& kind;
        const char* name;
        const char* base;
        const char* machine;
        std::vector<const char*> clips;
        std::vector<std::pair<const char*, const char*>> params;
    };
    const tPartItem items[] = {
        {MODEL_REPLICATOR(cPartHumanLegs),
         "legs",
         "Bip01",
         "HeroLegs",
         {"idle", "walk"},
         {{"legs_force_limit", "60"}, {"legs_follow_limit", "40"}, {"legs_follow_speed", "120"}}},
        {MODEL_REPLICATOR(cPartHumanTorso),
         "torso",
         "Bip01_Spine",
         "HeroTorso",
         {"idle", "aim"},
         {{"yaw", "Bip01_Spine"},
          {"pitch", "Bip01_Spine1"},
          {"pitch2", "Bip01_Neck"},
          {"pitch_limit_low", "-80"},
          {"pitch_limit_high", "75"}}},
    };
    for (const tPartItem& item : items)
    {
        auto* part = CreateModelFromReplicator<cModelPart>(&item.kind);
        part->SetName(item.name);
        part->SetParam("base", item.base);
        part->SetParam("bsm", item.machine);
        for (const auto& [key, value] : item.params)
            part->SetParam(key, value);
        for (const char* name : item.clips)
        {
            auto* clip = static_cast<cModelAnimBone*>(cModelAnimBone::CreateModel());
            clip->SetName(name);
            clip->SetLength(1.0f);
            if (part->GetAnimCount()) clip->SetBaseAnim(part->GetAnim(0));
            part->AddAnim(clip);
        }
        def.AddPart(part);
    }
    for (int i = 0; i < def.GetPartCount(); ++i)
        def.GetPart(i)->GatherBones(&def, i);
}

// The definition named "/hero.model" with its skin "/hero.skin" added; the caller destroys it.
inline cModelDef* BuildCharacterDef()
{
    cModelDef* def = cModelDef::Create();
    def->SetName("/hero.model");
    def->SetBoneSkel(BuildCharacterSkeleton());
    def->SetSkelClassId(7);
    def->SetMeshClass("ModelMeshHero");
    def->SetCustomProp("height", "1.75");
    def->SetCustomProp("team", "blue");
    def->SetCustomProp("voice", nullptr);
    m4x4 transform = i4x4;
    transform[3][1] = 0.5f;
    def->SetMatTransform(transform);
    AddCharacterParts(*def);
    cByteBlock& block = def->GetByteBlock();
    block.Resize(64);
    auto* keys = static_cast<uint32_t*>(block.Take(16, 4));
    for (uint32_t i = 0; i < 4; ++i)
        keys[i] = 0x01020304u * (i + 1);

    cModelSkin* skin = cModelSkin::Create(def);
    skin->SetName("/hero.skin");
    skin->SetSkin1stPerson("/hero_hands.skin");
    AddCharacterMakeups(*skin);
    AddCharacterLODs(*skin, *def->GetBoneSkel());
    AddCharacterCollision(*skin, *def->GetBoneSkel());
    skin->SetBoneSkel(BuildHatSkeleton());
    tBillboardInfo billboard{{1, 2}, {0.25f, 0.5f, 1.0f, 2.0f}, {3, 4}};
    skin->SetBillboardInfo(billboard);
    def->AddSkin(skin);
    return def;
}

// The definition file and the two skin files in the folder, in the byte order being written.
inline bool WriteCharacterModel(const std::string& folder)
{
    cModelDef* def = BuildCharacterDef();
    cModelSkin* skin = def->GetSkin(0);
    const bool written =
        def->Save((folder + "/" + MODEL_FILE).c_str(), "hero.model", MODEL_CRC) &&
        skin->Save((folder + "/" + SKIN_FILE).c_str(), "./hero.model", "hero.skin", SKIN_CRC, MODEL_CRC) &&
        skin->Save((folder + "/" + SKIN_BY_REFERENCE_FILE).c_str(), "./hero.model", "hero_ref.skin", SKIN_CRC, 0);
    cModelDef::Destroy(def);
    return written;
}
} // namespace testchar
