// cModelDef: lifetime, skins, instances, packs, parts, custom properties, skeleton merging and
// scaling. The file is in model_def_file.cpp, the precache passes in model_def_precache.cpp.
#include "quorblet/model_def.h"

#include "resource_text.h"

#include "quorblet/anim_pak.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/model.h"
#include "quorblet/model_geometry.h"
#include "quorblet/model_log.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_part.h"
#include "quorblet/model_path.h"
#include "quorblet/model_skin.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

QB_DEFINE_CLASS_POOL(cModelDef, 64, 4);
QB_DEFINE_CLASS_POOL(cModelCustomProp, 64, 4);

// Static, so one loader and its user data serve all definitions.
cModelDef::tAsyncLoader cModelDef::m_pAsyncLoader = nullptr;
void* cModelDef::m_pAsyncUserData = nullptr;

cModelDef::cModelDef() : m_pLODCallback(&DefaultGetCurrentModelLOD) {}

cModelDef* cModelDef::Create()
{
    return new cModelDef;
}

// Takes the pointer by reference and nulls it, so the caller is not left with a dangling one. Null
// is accepted.
void cModelDef::Destroy(cModelDef*& def)
{
    delete def;
    def = nullptr;
}

cModelDef::~cModelDef()
{
    // Instances and skins borrow the skeleton: they go first.
    for (cModelDefInstance* instance : m_instances)
        instance->Destroy();
    m_instances.clear();
    for (cModelSkin* skin : m_skins)
        cModelSkin::Destroy(skin);
    m_skins.clear();
    // Parts of instances can refer to packs, as RemoveAnimPak shows, so the packs go after the
    // instances.
    for (cModelAnimPak* pack : m_animPaks)
        pack->Destroy();
    ClearFileData();
    SetResourceText(m_szName, nullptr);
}

// Empties what belongs to the loaded file and leaves the name, skins, instances and packs. Parts
// are destroyed while the skeleton still exists.
void cModelDef::ClearFileData()
{
    for (cModelPart* part : m_parts)
        part->Destroy();
    m_parts.clear();
    DestroyDynaSkel();
    if (m_pSkeleton) m_pSkeleton->Destroy();
    m_pSkeleton = nullptr;
    m_lights.clear();
    SetResourceText(m_szMeshClass, nullptr);
    ClearCustomProps();
    m_block.Resize(0);
    m_mTransform = i4x4;
}

void cModelDef::ClearCustomProps()
{
    while (cModelCustomProp* prop = m_pCustomProps)
    {
        // The head moves on before the entry is deleted, since its next link cannot be read
        // afterwards.
        m_pCustomProps = prop->next;
        SetResourceText(prop->name, nullptr);
        SetResourceText(prop->value, nullptr);
        delete prop;
    }
    m_nCustomProps = 0;
}

// Stores the name in the form the lookups use: "Orc\Orc.model" is kept as "/orc/orc.model". Null
// gives an empty name.
void cModelDef::SetName(const char* name)
{
    char path[MODEL_PATH_SIZE] = {};
    std::strncpy(path, name ? name : "", MODEL_PATH_SIZE - 1);
    NormalizeModelPath(path, sizeof(path));
    SetResourceText(m_szName, path);
}

void cModelDef::SetMeshClass(const char* name)
{
    // "ModelMesh" is the default class and is stored as null, the same as giving no name.
    SetResourceText(m_szMeshClass, name && std::strcmp(name, "ModelMesh") != 0 ? name : nullptr);
}

// The definition owns the skeleton and destroys the one it replaces, but setting the same one
// again must not destroy it. The light table holds bone indices, so it is rebuilt for each
// skeleton.
void cModelDef::SetBoneSkel(cBoneSkeleton* skeleton)
{
    if (m_pSkeleton && m_pSkeleton != skeleton) m_pSkeleton->Destroy();
    m_pSkeleton = skeleton;
    BuildLightTable();
}

int cModelDef::BuildLightTable()
{
    m_lights.clear();
    for (unsigned i = 0; m_pSkeleton && i < m_pSkeleton->GetBoneCount(); ++i)
    {
        if (!m_pSkeleton->GetBone(static_cast<int>(i))->IsKindOf("BoneLight")) continue;
        // Tested only when another light bone turns up, so exactly MODEL_DEF_MAX_LIGHTS are
        // allowed. One more empties the table rather than keeping part of it.
        if (m_lights.size() == MODEL_DEF_MAX_LIGHTS)
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Model %s: more than %d light bones\n", GetName(),
                                    MODEL_DEF_MAX_LIGHTS);
            m_lights.clear();
            return 0;
        }
        m_lights.push_back(static_cast<uint8_t>(i));
    }
    return 1;
}

cModelPart* cModelDef::FindPart(const char* name) const
{
    for (cModelPart* part : m_parts)
        if (part->GetName() && name && std::strcmp(part->GetName(), name) == 0) return part;
    return nullptr;
}

// On 0 the part was not taken over and remains the caller's.
int cModelDef::AddPart(cModelPart* part)
{
    if (m_parts.size() == MODEL_DEF_MAX_PARTS)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Model %s: more than %d parts\n", GetName(), MODEL_DEF_MAX_PARTS);
        return 0;
    }
    m_parts.push_back(part);
    return 1;
}

// An existing property gets the new value in place. A new one goes to the front of the list, so
// the newest comes first.
void cModelDef::SetCustomProp(const char* name, const char* value)
{
    for (cModelCustomProp* prop = m_pCustomProps; prop; prop = prop->next)
        if (prop->name && name && std::strcmp(prop->name, name) == 0)
        {
            SetResourceText(prop->value, value);
            return;
        }
    auto* prop = new cModelCustomProp;
    SetResourceText(prop->name, name);
    SetResourceText(prop->value, value);
    prop->next = m_pCustomProps;
    m_pCustomProps = prop;
    ++m_nCustomProps;
}

const char* cModelDef::GetCustomProp(const char* name) const
{
    for (const cModelCustomProp* prop = m_pCustomProps; prop; prop = prop->next)
        if (prop->name && name && std::strcmp(prop->name, name) == 0) return prop->value;
    return nullptr;
}

cModelSkin* cModelDef::GetSkin(const char* name) const
{
    // Case is ignored here, unlike in FindPart and the custom properties, and the first match
    // wins.
    for (cModelSkin* skin : m_skins)
        if (name && strcasecmp(skin->GetName(), name) == 0) return skin;
    return nullptr;
}

void cModelDef::AddSkin(cModelSkin* skin)
{
    m_skins.push_back(skin);
}

void cModelDef::RemoveSkin(cModelSkin* skin)
{
    const auto found = std::find(m_skins.begin(), m_skins.end(), skin);
    if (found == m_skins.end()) return;
    // Taken out of the list before it is destroyed, so the list never holds a dead skin. A skin
    // that is not in the list is left untouched.
    m_skins.erase(found);
    cModelSkin::Destroy(skin);
}

cModelMakeup* cModelDef::GetMakeup(const char* name) const
{
    // Skins are asked in the order they were added, and the first one that has the makeup decides.
    for (cModelSkin* skin : m_skins)
        if (cModelMakeup* makeup = skin->GetMakeup(name, 1)) return makeup;
    return nullptr;
}

void cModelDef::AddInstance(cModelDefInstance* instance)
{
    m_instances.push_back(instance);
}

void cModelDef::RemoveInstance(cModelDefInstance* instance)
{
    const auto found = std::find(m_instances.begin(), m_instances.end(), instance);
    if (found == m_instances.end()) return;
    m_instances.erase(found);
    instance->Destroy();
}

// On 0 the pack still belongs to the caller, who has to destroy it.
int cModelDef::AddAnimPak(cModelAnimPak* pack)
{
    if (m_animPaks.size() == MODEL_DEF_MAX_ANIM_PAKS)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Model %s: more than %d animation paks\n", GetName(),
                                MODEL_DEF_MAX_ANIM_PAKS);
        return 0;
    }
    m_animPaks.push_back(pack);
    return 1;
}

void cModelDef::RemoveAnimPak(cModelAnimPak* pack)
{
    const auto found = std::find(m_animPaks.begin(), m_animPaks.end(), pack);
    if (found == m_animPaks.end()) return;
    *found = m_animPaks.back();
    // The last pack has taken the removed one's place, so the order of packs is not kept.
    m_animPaks.pop_back();
    // Each part of each model instance lets go of the pack before it is destroyed below. Instances
    // that are not a cModel are passed over.
    for (cModelDefInstance* instance : m_instances)
        if (auto* model = dynamic_cast<cModel*>(instance))
            for (int i = 0; i < model->GetPartCount(); ++i)
                model->GetPart(i)->RemoveAnimPak(pack);
    pack->Destroy();
}

cModelAnimPak* cModelDef::GetAnimPak(const char* name) const
{
    char path[MODEL_PATH_SIZE] = {};
    std::strncpy(path, name ? name : "", MODEL_PATH_SIZE - 1);
    NormalizeModelPath(path, sizeof(path));
    for (cModelAnimPak* pack : m_animPaks)
        if (pack->GetName() && strcasecmp(pack->GetName(), path) == 0) return pack;
    return nullptr;
}

// Merges by bone name: with root and spine here and root, spine and tail in the other, only tail
// is cloned. Bones already present keep their own data, and the other skeleton is not changed.
void cModelDef::AddSkeleton(cBoneSkeleton* other)
{
    if (!other) return;
    if (!m_pSkeleton) m_pSkeleton = static_cast<cBoneSkeleton*>(cBoneSkeleton::CreateModel());
    // Kept to tell afterwards whether any bone was really added. If none was, the parts need not
    // gather again.
    const unsigned before = m_pSkeleton->GetBoneCount();
    for (unsigned i = 0; i < other->GetBoneCount(); ++i)
    {
        cBoneStatic* source = other->GetBone(static_cast<int>(i));
        if (m_pSkeleton->GetBoneIndex(source->GetName()) >= 0) continue;
        cBoneStatic* bone = source->Clone(m_pSkeleton, 1);
        // A refused clone belongs to nobody and is destroyed here. The merge stops, but bones
        // added so far stay and are still processed below.
        if (!m_pSkeleton->AddBone(bone))
        {
            bone->Destroy();
            break;
        }
        // The source's parent belongs to the other skeleton, so its counterpart is looked up here
        // by name. It must already have been added: a child that comes before its parent in the
        // source ends up without one.
        cBoneStatic* parent = source->GetParent() ? m_pSkeleton->GetBone(source->GetParent()->GetName()) : nullptr;
        if (parent) parent->AddChild(bone);
    }
    // The hierarchy has changed, so masks are built again from bone 0 before parts gather their
    // bones.
    if (m_pSkeleton->GetBoneCount()) m_pSkeleton->GetBone(0)->BuildMasks();
    BuildLightTable();
    // Added bones below a part's base bone belong to that part.
    for (size_t i = 0; m_pSkeleton->GetBoneCount() != before && i < m_parts.size(); ++i)
        m_parts[i]->GatherBones(this, static_cast<int>(i));
}

void cModelDef::SetScale(const tVect3& scale)
{
    m_vScale = scale;
    for (unsigned i = 0; m_pSkeleton && i < m_pSkeleton->GetBoneCount(); ++i)
    {
        cBoneStatic* bone = m_pSkeleton->GetBone(static_cast<int>(i));
        // The factors apply to the current positions, axis by axis: (1, 2, 3) with scale (2, 1, 1)
        // becomes (2, 2, 3).
        const tVect3 position = bone->GetPosRel();
        bone->SetPosRel(tVect3(position.x * scale.x, position.y * scale.y, position.z * scale.z));
    }
    // A second pass, because a bone's matrix can depend on its parents. Every position has to be
    // scaled before any inverse is taken.
    for (unsigned i = 0; m_pSkeleton && i < m_pSkeleton->GetBoneCount(); ++i)
    {
        cBoneStatic* bone = m_pSkeleton->GetBone(static_cast<int>(i));
        bone->SetInvInitTM(ModelMatInv(bone->GetTM()));
    }
    for (cModelPart* part : m_parts)
        part->SetScale(scale);
}

void cModelDef::RegenMeshRenderers()
{
    for (cModelSkin* skin : m_skins)
        skin->RegenMeshRenderers();
    // An instance can hold a cloned skin of its own, which the loop over m_skins does not cover.
    // Skins that are not clones are passed over here.
    for (cModelDefInstance* instance : m_instances)
        if (cModelSkin* skin = instance->GetSkin(); skin && skin->IsAClone()) skin->RegenMeshRenderers();
}

void cModelDef::Dump() const
{
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Model:       %s\n", GetName());
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Clone count: %d\n", GetCloneCount());
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skin count:  %d\n", GetSkinCount());
    for (cModelSkin* skin : m_skins)
        skin->Dump();
}

// Loader and user data are replaced together, so they always belong to the same call.
void cModelDef::SetAsyncLoader(tAsyncLoader loader, void* user)
{
    m_pAsyncLoader = loader;
    m_pAsyncUserData = user;
}
