// The flat water surface of a builder level as a static model file: a skin with its definition
// inside, the definition marked "Water Surface" so that the level classes its instances as water,
// one bone at the origin and one quad at height 0 in the stream-data class of the perturbed
// reflection pipeline, drawn with the named shader. The level draws its reflection pass when that
// shader belongs to the pipeline.
#pragma once

#include "../test_character/character_items.h"

#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/data_item_file_model.h"
#include "quorblet/mesh_rsd.h"
#include "quorblet/model_def.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_skin.h"
#include "quorblet/rsd_manager.h"

#include <memory>
#include <string>

namespace mapbuilder
{
constexpr char WATER_SURFACE_BONE[] = "Water";
constexpr char WATER_SURFACE_CLASS[] = "RSDPertRRDX";
constexpr uint32_t WATER_SURFACE_CRC = 0x52544157;

// The quad spans x and z half-extents about the origin, facing up, its texture once across it.
inline testchar::tMesh WaterSurfaceMesh(float halfX, float halfZ, const std::string& shader)
{
    testchar::tMesh mesh{testchar::tMesh::RIGID, shader, {WATER_SURFACE_BONE}, {}, {{0, 1, 2}, {0, 2, 3}}};
    for (const auto& [x, z] : {std::pair{-1.0f, -1.0f}, std::pair{-1.0f, 1.0f}, std::pair{1.0f, 1.0f},
                               std::pair{1.0f, -1.0f}})
    {
        testchar::tVertex vertex{};
        vertex.position = {x * halfX, 0.0f, z * halfZ};
        vertex.normal = {0.0f, 1.0f, 0.0f};
        vertex.uv = {(x + 1.0f) * 0.5f, (z + 1.0f) * 0.5f};
        vertex.firstWeight = 1.0f;
        mesh.vertices.push_back(vertex);
    }
    return mesh;
}

// The stream-data classes come with the library; the manager that makes them may not be up in a
// tool, so one is made for the write when there is none.
class cScopedStreamManager
{
public:
    cScopedStreamManager()
    {
        if (rsdManager) return;
        m_own = std::make_unique<cRSDManager>();
        rsdManager = m_own.get();
    }
    ~cScopedStreamManager()
    {
        if (m_own) rsdManager = nullptr;
    }
    cScopedStreamManager(const cScopedStreamManager&) = delete;
    cScopedStreamManager& operator=(const cScopedStreamManager&) = delete;

private:
    std::unique_ptr<cRSDManager> m_own;
};

// Writes the skin file; false when the mesh cannot be built or the file not written.
inline bool WriteWaterSurfaceSkin(const std::string& path, float halfX, float halfZ, const std::string& shader)
{
    const cScopedStreamManager streams;
    cModelDef* def = cModelDef::Create();
    def->SetName("/water_surface.model");
    auto* skeleton = static_cast<cBoneSkeleton*>(cBoneSkeleton::CreateModel());
    auto* bone = static_cast<cBoneStatic*>(cBone::CreateModel());
    skeleton->AddBone(bone);
    bone->SetName(WATER_SURFACE_BONE);
    skeleton->Rebuild();
    def->SetBoneSkel(skeleton);
    def->SetCustomProp("Water Surface", "1");
    cModelSkin* skin = cModelSkin::Create(def);
    skin->SetName("/water_surface.skin");
    cModelMakeup* makeup = skin->CreateMakeup();
    makeup->SetName("Default"); // the makeup a model name without one asks for
    makeup->AddShader(shader.c_str());
    cDataItemFile_Model items;
    testchar::BuildMeshes(items, {WaterSurfaceMesh(halfX, halfZ, shader)});
    auto* mesh = CreateModelFromReplicator<cMeshRSD>(&MODEL_REPLICATOR(cMeshRSD));
    mesh->SetBoneSkel(skeleton, "water_surface");
    bool written = mesh->Create(WATER_SURFACE_CLASS, items.GetDataRoot()) != 0;
    mesh->SetShaderIndex(0);
    mesh->GenerateBoundingBoxes();
    cModelLOD* lod = cModelLOD::Create(0);
    lod->AddMesh(mesh);
    skin->AddLOD(lod);
    def->AddSkin(skin);
    written = written && skin->Save(path.c_str(), "./water_surface.model", "water_surface.skin",
                                    WATER_SURFACE_CRC, WATER_SURFACE_CRC) != 0;
    cModelDef::Destroy(def);
    return written;
}
} // namespace mapbuilder
