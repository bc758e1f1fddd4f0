// Fixtures of the model instance tests: the test character's instances made by the manager's own
// factory (with a first-person skin on disk), a device that only holds the camera, a decal
// manager with one style, and a small definition whose meshes record how they are drawn.
#pragma once

#include "model_manager_fixtures.h"

#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/decal_manager.h"
#include "quorblet/mesh_rigid.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_mesh.h"
#include "quorblet/render.h"
#include "quorblet/render_camera.h"
#include "quorblet/shader.h"

#include <string>
#include <utility>
#include <vector>

namespace test
{
// A device that draws nothing; `render` while it lives, its camera placed by the test.
class CameraRender : public cRender
{
public:
    CameraRender() : m_pPrevious(render) { render = this; }
    ~CameraRender() override { render = m_pPrevious; }
    CameraRender(const CameraRender&) = delete;
    CameraRender& operator=(const CameraRender&) = delete;

    void Place(const tVect3& position)
    {
        cRenderCamera camera = GetCamera();
        camera.SetPosRot(position, position + tVect3(0, 0, 1), 0.0f);
        SetCamera(camera);
    }

private:
    cRender* m_pPrevious;
};

// One decal style drawn with the shader given; style 1 has none.
class OneStyleDecals : public cDecalManager
{
public:
    explicit OneStyleDecals(int shader)
    {
        styles.push_back({shader, 0, 1, 0, 1, 0.05f, 0.05f, 0});
        styles.push_back({-1, 0, 1, 0, 1, 0.05f, 0.05f, 0});
        decalManager = this;
        SetMeshDecalSource(this);
    }
    ~OneStyleDecals() override
    {
        decalManager = nullptr;
        SetMeshDecalSource(nullptr);
    }
    OneStyleDecals(const OneStyleDecals&) = delete;
    OneStyleDecals& operator=(const OneStyleDecals&) = delete;

    const tDecalStyle* GetStyle(int number) override
    {
        return number >= 0 && number < static_cast<int>(styles.size()) ? &styles[static_cast<size_t>(number)]
                                                                       : nullptr;
    }
    int AddDecalInBuffer(int, int, int, const tVXMesh*) override { return -1; }
    int FindFreeBuffer(const void*, int, int) override { return -1; }
    const void* GetBufferOwner(int) const override { return nullptr; }
    void DrawDBuffer(int, const m4x4&) override {}
    void FlushDBuffers() override {}

    std::vector<tDecalStyle> styles;
};

// The character's instances from the manager's default factory; "/hero_hands.skin", the
// first-person skin the character names, is a copy of its by-reference skin.
class ModelMeshTest : public ModelManagerTest
{
protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        WriteWholeFile(dir.File("hero_hands.skin"), ReadWholeFile(dir.File("hero_ref.skin")));
        cModelManager::SetInstanceFactory(nullptr);
    }

    cModelMesh* Hero(const char* name = "./hero.skin", unsigned flags = 0)
    {
        return dynamic_cast<cModelMesh*>(manager->GetModel(name, flags));
    }
    static tVect3 HeadCentre(cModelMesh& model)
    {
        return tVect3(0, 0.125f, 0) * model.GetTag("Bip01_Head")->GetTM();
    }
    static void Remove(cModelMesh*& model, int release = 0)
    {
        cModel* asModel = model;
        modelManager->RemoveModel(asModel, release);
        model = nullptr;
    }
};

// A rigid triangle that records its draws instead of drawing, with a default shader of its own.
class RecordingMesh : public cMeshRigid
{
    QB_MODEL_CLASS(RecordingMesh)

public:
    void Draw(int shader, tMeshBones) override { drawn.emplace_back(this, shader); }
    int GetDefaultShader() const override { return defaultShader; }

    int defaultShader = -1;
    static std::vector<std::pair<const cMesh*, int>> drawn;
};

// A definition of one bone whose skin "/pieces.skin" holds recording meshes, one per stroke
// slot given (0xFFFF for none), with the makeups "Default" and "Glass" over the test shaders.
class RecordingModel
{
public:
    explicit RecordingModel(const std::vector<uint16_t>& slots) : def(cModelDef::Create())
    {
        def->SetName("/pieces.model");
        auto* skeleton = static_cast<cBoneSkeleton*>(cBoneSkeleton::CreateModel());
        auto* root = static_cast<cBoneStatic*>(cBone::CreateModel());
        skeleton->AddBone(root);
        root->SetName("Root");
        skeleton->Rebuild();
        def->SetBoneSkel(skeleton);
        skin = cModelSkin::Create(def.get());
        skin->SetName("/pieces.skin");
        const char* const makeups[2][2] = {{"piece_a", "piece_b"}, {"piece_a", "piece_glass"}};
        for (int m = 0; m < 2; ++m)
        {
            cModelMakeup* makeup = skin->CreateMakeup();
            makeup->SetName(m ? "Glass" : "Default");
            for (const char* shader : makeups[m])
                makeup->AddShader(shader);
        }
        cModelLOD* lod = cModelLOD::Create(0);
        for (uint16_t slot : slots)
            lod->AddMesh(MakeMesh(slot, *skeleton));
        skin->AddLOD(lod);
        def->AddSkin(skin);
    }

    static const char* const* ShaderNames()
    {
        static const char* const names[] = {"piece_a", "piece_b", "piece_glass", "piece_default",
                                            "piece_decal"};
        return names;
    }
    static constexpr int SHADER_COUNT = 5;

    cMesh* Mesh(int index) const { return skin->GetLOD(0)->GetMesh(index); }

    ModelDefPtr def;
    cModelSkin* skin;

private:
    static cMesh* MakeMesh(uint16_t slot, cBoneSkeleton& skeleton)
    {
        auto* mesh = static_cast<RecordingMesh*>(RecordingMesh::CreateModel());
        const char* const bones[] = {"Root"};
        mesh->SetBoneNames(bones, 1);
        mesh->CreateVertices(3);
        mesh->GetVertPos(1) = tVect3(1, 0, 0);
        mesh->GetVertPos(2) = tVect3(0, 1, 0);
        mesh->CreateTriList(1);
        for (uint16_t k = 0; k < 3; ++k)
            mesh->GetIndBuffer()[k] = k;
        mesh->SetShaderIndex(slot);
        mesh->SetBoneSkel(&skeleton, "pieces");
        mesh->InitBoneLUT();
        mesh->GenerateBoundingBoxes();
        return mesh;
    }
};
} // namespace test
