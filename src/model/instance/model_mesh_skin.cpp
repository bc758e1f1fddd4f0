// cModelMesh: binding a skin, its makeup, the animation packs and the first-person model named by
// a model name. Everything is looked up first; the instance changes only once all of it is there.
#include "quorblet/model_mesh.h"

#include "quorblet/anim_pak.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/debug_system.h"
#include "quorblet/mesh.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_log.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_manager.h"
#include "quorblet/model_part.h"
#include "quorblet/model_path.h"
#include "quorblet/model_skin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Resolves a model name into a skin, a makeup, animation packs and a first-person model, and puts
// them on the instance. SetSkin lets FindSkinChoice gather them in a tSkinChoice; the steps run in
// a fixed order, because the first-person packs are derived from both the packs and the
// first-person model found before. ApplySkinChoice then replaces what the instance holds and has
// no way to report failure, so whatever can fail belongs in the search. SetMakeup changes only the
// makeup, within the skin already bound.
struct cModelMesh::tSkinChoice
{
    cModelSkin* skin = nullptr;
    cModelMakeup* makeup = nullptr;
    std::vector<cModelAnimPak*> packs;
    // The first-person model to keep; made anew when it differs from the one held.
    cModel* firstPerson = nullptr;
    // Set only when GetModel supplied the model during this search. SetSkin then has to remove it
    // if the search fails, and ApplySkinChoice has to swap it for the one held.
    bool madeFirstPerson = false;
    // The skin asks for a first-person model, which then takes the packs below.
    bool wantsFirstPerson = false;
    // Either packs from the first-person model's own definition or, where a pack names "self", the
    // same pack the main model uses.
    std::vector<cModelAnimPak*> firstPersonPacks;
};

namespace
{
const char* const kModelMeshSamePack = "self";

// A skin's proportions resize the definition's: the rest positions come back first, so that a
// skin set again does not resize what it resized before.
void ModelMeshRestoreRestSizes(cBoneSkeleton& instance, cBoneSkeleton& definition)
{
    const unsigned count = std::min(instance.GetBoneCount(), definition.GetBoneCount());
    for (unsigned i = 0; i < count; ++i)
    {
        // The relative position and the inverse initial matrix describe the same rest pose, so
        // they are restored together.
        instance.GetBone(i)->SetPosRel(definition.GetBone(i)->GetPosRel());
        instance.GetBone(i)->SetInvInitTM(definition.GetBone(i)->GetInvInitTM());
    }
}

// Turns a null name into an empty string, so the result can be given to %s.
const char* ModelMeshNodeName(const cBoneStatic* node)
{
    return node->GetName() ? node->GetName() : "";
}
} // namespace

int cModelMesh::SetSkin(const char* name, unsigned flags)
{
    if (!m_pDef || !name || !*name) return 0;
    tSkinChoice choice;
    if (!FindSkinChoice(name, flags, choice))
    {
        // choice.firstPerson may also be the model still held in m_p1stPerson, which must survive
        // a failed search; the flag tells the two apart.
        if (choice.madeFirstPerson && modelManager) modelManager->RemoveModel(choice.firstPerson, 0);
        return 0;
    }
    ApplySkinChoice(name, flags, choice);
    return 1;
}

int cModelMesh::FindSkinChoice(const char* name, unsigned flags, tSkinChoice& choice)
{
    char skinPath[MODEL_PATH_SIZE];
    char makeupName[MODEL_PATH_SIZE];
    if (!SplitModelName(name, skinPath, sizeof(skinPath), makeupName, sizeof(makeupName))) return 0;
    choice.skin = m_pDef->GetSkin(skinPath);
    if (!choice.skin)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "WARNING: Skin %s not found in model %s!\n", skinPath,
                                m_pDef->GetName());
        return 0;
    }
    const cBoneSkeleton* defSkeleton = m_pDef->GetBoneSkel();
    // A definition without a skeleton counts as 0 bones, so it accepts only an instance that has
    // none either.
    if (BoneCount() != (defSkeleton ? static_cast<int>(defSkeleton->GetBoneCount()) : 0))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "WARNING: Model %s has other bones than its definition %s\n",
                                ModelMeshNodeName(this), m_pDef->GetName());
        return 0;
    }
    choice.makeup = choice.skin->GetMakeup(makeupName, 1);
    if (!choice.makeup)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "WARNING: Makeup %s not found in skin file %s!\n",
                                makeupName, skinPath);
        return 0;
    }
    return FindAnimPaks(name, choice.packs) && FindFirstPerson(name, flags, choice) &&
           FindFirstPersonPaks(choice.packs, choice);
}

int cModelMesh::FindAnimPaks(const char* name, std::vector<cModelAnimPak*>& packs)
{
    char pak[MODEL_PATH_SIZE];
    // Asks for pack 0, 1, 2 and so on until the name has no more. A name without packs leaves the
    // list empty and still succeeds.
    for (int index = 0; SplitModelAnimPak(name, index, pak, sizeof(pak)); ++index)
    {
        cModelAnimPak* pack = m_pDef->GetAnimPak(pak);
        // Precaching the full name can bring the pack into the definition, so the lookup is tried
        // once more before giving up.
        if (!pack && modelManager && modelManager->Precache(name)) pack = m_pDef->GetAnimPak(pak);
        if (!pack)
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                                    "WARNING: Could not set animation pak: %s for model: %s\n", pak, name);
            return 0;
        }
        packs.push_back(pack);
    }
    return 1;
}

int cModelMesh::FindFirstPerson(const char* name, unsigned flags, tSkinChoice& choice)
{
    const char* skinName = choice.skin->GetSkin1stPerson();
    // The held model is the default, so the early returns below leave it in place and still count
    // as success.
    choice.firstPerson = m_p1stPerson;
    // A first-person model is itself created with this flag, further down; stopping here keeps it
    // from looking for a first-person model of its own.
    if (!skinName || !*skinName || (flags & MODEL_MESH_FIRST_PERSON)) return 1;
    if (modelManager && modelManager->TestLoadOptions(MODEL_LOAD_NO_1ST_PERSON)) return 1;
    choice.wantsFirstPerson = true;
    char wanted[MODEL_PATH_SIZE];
    char resolved[MODEL_PATH_SIZE];
    // An empty makeup name is spelled out: skin "arms" gives "arms$Default".
    const char* makeupName = *choice.makeup->GetName() ? choice.makeup->GetName() : "Default";
    std::snprintf(wanted, sizeof(wanted), "%s$%s", skinName, makeupName);
    if (!NormalizeModelPath(wanted, sizeof(wanted)) ||
        !GetAbsoluteModelPath(resolved, sizeof(resolved), name, wanted))
        return 0;
    // The held model already has the resolved name, so it is kept and madeFirstPerson stays false.
    if (m_p1stPerson && m_p1stPerson->GetName() && std::strcmp(m_p1stPerson->GetName(), resolved) == 0)
        return 1;
    choice.firstPerson =
        modelManager ? modelManager->GetModel(resolved, flags | MODEL_MESH_FIRST_PERSON) : nullptr;
    if (!choice.firstPerson)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "WARNING: Could not load 1st person skin %s!\n", resolved);
        return 0;
    }
    choice.madeFirstPerson = true;
    return 1;
}

int cModelMesh::FindFirstPersonPaks(const std::vector<cModelAnimPak*>& packs, tSkinChoice& choice)
{
    cModelDef* def = choice.wantsFirstPerson ? choice.firstPerson->GetModelDef() : nullptr;
    if (!def) return 1;
    for (cModelAnimPak* pack : packs)
    {
        const char* file = pack->Get1stPersonFile();
        if (!file || !*file) continue;
        if (std::strcmp(file, kModelMeshSamePack) == 0)
        {
            choice.firstPersonPacks.push_back(pack);
            continue;
        }
        cModelAnimPak* found = def->GetAnimPak(file);
        if (!found && modelManager)
        {
            // Room for two names, as the first-person model's name and the pack file are joined by
            // a comma to form the name to precache.
            char both[2 * MODEL_PATH_SIZE];
            std::snprintf(both, sizeof(both), "%s,%s", ModelMeshNodeName(choice.firstPerson), file);
            if (modelManager->Precache(both)) found = def->GetAnimPak(file);
        }
        if (!found)
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                                    "WARNING: Could not set 1st person animation pak: %s for model: %s\n",
                                    file, ModelMeshNodeName(choice.firstPerson));
            return 0;
        }
        choice.firstPersonPacks.push_back(found);
    }
    return 1;
}

void cModelMesh::ApplySkinChoice(const char* name, unsigned flags, tSkinChoice& choice)
{
    SetName(name);
    m_pMakeup = choice.makeup;
    cModelSkin* skin = choice.skin->Clone();
    // If Clone hands back the skin already held, its decals stay and nothing is released.
    if (skin != m_pSkin)
    {
        // Decal meshes belong to the old skin's meshes.
        ClearDecals();
        ReleaseSkin();
        m_pSkin = skin;
    }
    if (!(flags & MODEL_MESH_KEEP_RENDERERS)) m_pSkin->RegenMeshRenderers();
    for (cModelPart* part : m_parts)
    {
        // Each part starts from an empty set, so the packs of the former name do not stay beside
        // the new ones.
        part->ResetAnimSet();
        for (cModelAnimPak* pack : choice.packs)
            part->AddAnimPak(pack);
    }
    if (m_pSkin->GetLODCount()) InitMeshBounds();
    if (m_pSkin->GetBoneSkel() && m_pSkeleton)
    {
        if (m_pDef && m_pDef->GetBoneSkel()) ModelMeshRestoreRestSizes(*m_pSkeleton, *m_pDef->GetBoneSkel());
        m_pSkin->GetBoneSkel()->CopySkeletonSize(m_pSkeleton);
    }
    if (choice.madeFirstPerson)
    {
        // The old model goes only now, when its replacement is certain.
        if (m_p1stPerson && modelManager) modelManager->RemoveModel(m_p1stPerson, 0);
        m_p1stPerson = choice.firstPerson;
    }
    if (!choice.wantsFirstPerson) return;
    // m_p1stPerson cannot be null here: when a first-person model is wanted, a successful search
    // has either matched the held one by name or made a new one.
    for (int i = 0; i < m_p1stPerson->GetPartCount(); ++i)
    {
        cModelPart* part = m_p1stPerson->GetPart(i);
        part->ResetAnimSet();
        for (cModelAnimPak* pack : choice.firstPersonPacks)
            part->AddAnimPak(pack);
    }
}

void cModelMesh::InitMeshBounds()
{
    cBoneStatic* const* bones = Bones();
    if (!bones) return;
    for (int i = 0; i < BoneCount(); ++i)
        bones[i]->SetInitBound(tAABB(nullVect, nullVect));
    for (int l = 0; l < m_pSkin->GetLODCount(); ++l)
        for (uint16_t m = 0; m < m_pSkin->GetLOD(l)->GetMeshCount(); ++m)
            if (cMesh* mesh = m_pSkin->GetLOD(l)->GetMesh(m)) mesh->InitBoundingBoxes(bones);
    // A second walk rather than a second call in the first one: no mesh updates its boxes until
    // the meshes of all levels have initialised theirs on the shared bones.
    for (int l = 0; l < m_pSkin->GetLODCount(); ++l)
        for (uint16_t m = 0; m < m_pSkin->GetLOD(l)->GetMeshCount(); ++m)
            if (cMesh* mesh = m_pSkin->GetLOD(l)->GetMesh(m)) mesh->UpdateBoundingBoxes(bones);
}

int cModelMesh::SetMakeup(const char* name)
{
    if (!m_pSkin) return 0;
    if (m_pMakeup)
    {
        const char* current = m_pMakeup->GetName();
        if (name && *name && std::strcmp(name, current) == 0) return 1;
        // A null or empty name stands for "Default", so it changes nothing if that makeup is
        // already on.
        if ((!name || !*name) && std::strcmp(current, "Default") == 0) return 1;
    }
    cModelMakeup* makeup = m_pSkin->GetMakeup(name ? name : "", 1);
    // An unknown makeup leaves the current one in place.
    if (!makeup) return 0;
    m_pMakeup = makeup;
    return 1;
}
