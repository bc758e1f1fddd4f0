// The test character's collision models: one collision box per limb bone, built from the
// generated "mesh" items through cModelColl::Create, as convex brushes (the physics model) and as
// a tree of triangles (the mesh model).
#pragma once

#include "character_description.h"
#include "character_items.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/data_item_file_model.h"
#include "quorblet/model_coll.h"
#include "quorblet/model_skin.h"

namespace testchar
{
constexpr const char* PHYS_COLL_MESH_CLASS = "MeshCollBrush";
constexpr const char* MESH_COLL_MESH_CLASS = "MeshCollBsp";

// A collision model of the limb boxes with meshes of the class; null when it cannot be built.
// The caller releases it.
inline cModelColl* BuildCharacterCollision(const cBoneSkeleton& skeleton, const char* meshClass)
{
    cDataItemFile_Model file;
    BuildMeshes(file, CollisionMeshes());
    auto* model = static_cast<cModelColl*>(cModelColl::CreateModel());
    if (model->Create(*file.GetDataRoot(), skeleton, meshClass)) return model;
    model->Release();
    return nullptr;
}

// Gives the skin both collision models; false when one cannot be built.
inline bool AddCharacterCollision(cModelSkin& skin, const cBoneSkeleton& skeleton)
{
    cModelColl* phys = BuildCharacterCollision(skeleton, PHYS_COLL_MESH_CLASS);
    cModelColl* mesh = BuildCharacterCollision(skeleton, MESH_COLL_MESH_CLASS);
    skin.SetPhysCollModel(phys);
    skin.SetMeshCollModel(mesh);
    // The skin holds its own references.
    if (phys) phys->Release();
    if (mesh) mesh->Release();
    return phys && mesh;
}
} // namespace testchar
