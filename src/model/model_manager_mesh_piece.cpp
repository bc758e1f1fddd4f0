// cModelManager::CreateModelFromMesh: a model that shows only the meshes bound to one bone of
// another model, through a skin of those meshes made once in the definition.
#include "quorblet/model_manager.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/debug_system.h"
#include "quorblet/mesh.h"
#include "quorblet/model_def.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_log.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_mesh.h"
#include "quorblet/model_skin.h"

#include <cstdio>

namespace
{
// A piece's skin and model names extend the source's: a name cut at the path size would name
// another skin.
bool FitsPieceName(int written)
{
    if (written >= 0 && written < MODEL_PATH_SIZE) return true;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Mesh piece name is longer than %d characters\n",
                            MODEL_PATH_SIZE - 1);
    return false;
}

// A skin of the definition holding the first LOD's meshes whose first bone is the bone, sharing
// the source's makeups; null when no mesh is bound to it.
cModelSkin* MakePieceSkin(cModelDef* def, const cModelSkin& source, int bone, const char* name)
{
    if (!source.GetLODCount()) return nullptr;
    cModelLOD* from = source.GetLOD(0);
    auto* lod = CreateModelFromReplicator<cModelLOD>(from->GetReplicator());
    if (!lod) return nullptr;
    for (uint16_t i = 0; i < from->GetMeshCount(); ++i)
    {
        cMesh* mesh = from->GetMesh(i);
        if (!mesh || !mesh->GetBoneCount() || mesh->GetBone(0) != bone) continue;
        mesh->AddRef();
        lod->AddMesh(mesh);
        // The mesh still belongs to the source's LOD.
        mesh->SetParent(from);
    }
    if (!lod->GetMeshCount())
    {
        lod->Destroy();
        return nullptr;
    }
    cModelSkin* skin = cModelSkin::Create(def);
    skin->SetName(name);
    skin->AddLOD(lod);
    for (int m = 0; m < source.GetMakeupCount(); ++m)
    {
        cModelMakeup* makeup = source.GetMakeup(m);
        makeup->AddRef();
        if (!skin->AddMakeup(makeup)) makeup->Release();
    }
    def->AddSkin(skin);
    return skin;
}
} // namespace

cModelMesh* cModelManager::CreateModelFromMesh(cModelMesh* model, int bone)
{
    cModelSkin* source = model ? model->GetSkin() : nullptr;
    cModelDef* def = model ? model->GetModelDef() : nullptr;
    if (!source || !def || bone < 0 || bone >= model->GetTagCount()) return nullptr;
    char skinName[MODEL_PATH_SIZE];
    if (!FitsPieceName(std::snprintf(skinName, sizeof(skinName), "%s_Mesh%d", source->GetName(), bone)))
        return nullptr;
    if (!def->GetSkin(skinName) && !MakePieceSkin(def, *source, bone, skinName)) return nullptr;
    // A piece has no first-person model of its own.
    const unsigned flags = MODEL_MESH_FIRST_PERSON | MODEL_MESH_NO_RAGDOLL;
    auto* piece = dynamic_cast<cModelMesh*>(CreateInstance(def, nullptr, model->GetName(), flags));
    if (!piece) return nullptr;
    char pieceName[MODEL_PATH_SIZE];
    const char* makeup = model->GetMakeup() ? model->GetMakeup()->GetName() : "";
    cModel* asModel = piece;
    if (!FitsPieceName(
            std::snprintf(pieceName, sizeof(pieceName), "%s$%s", skinName, *makeup ? makeup : "Default")))
    {
        RemoveModel(asModel, 0);
        return nullptr;
    }
    if (!piece->SetSkin(pieceName, flags))
    {
        RemoveModel(asModel, 0);
        return nullptr;
    }
    for (int i = 0; i < piece->GetTagCount(); ++i)
    {
        cBoneStatic* node = piece->GetTag(i);
        node->SetPosRel(nullVect);
        node->SetRotRel(nullVect);
        if (i != bone) node->SetInitBound(tAABB(nullVect, nullVect));
    }
    return piece;
}
