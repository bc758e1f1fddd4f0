// Pipeline shaders on the device that draws nothing: every registered pipeline interface has a
// pipeline there, the lit and prelit shaders build that device's geometry from arrays, and its
// geometry keeps bones, bounds and counts from a model data item.
#include "quorblet/data_item_file_model.h"
#include "quorblet/render.h"
#include "quorblet/render_interface.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interface.h"
#include "quorblet/render_pipeline_manager.h"
#include "quorblet/rsd_geometry_null.h"
#include "quorblet/rsd_manager.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

#include "render/device_factory_guard.h"
#include "support/tga_bytes.h"
#include "support/vfs_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
class NullPipelines : public test::VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        Mount(dir.Path());
        std::filesystem::create_directories(dir.File("textures"));
        for (const char* name : {"rock.tga", "textures/DefaultTexture.tga"})
            test::WriteWholeFile(dir.File(name), test::EncodeTga({0xFF808080u}, 1, 1, {2, 32, 0x20}));
        // Makes the managers, so it comes before CreateRender and before a script is run.
        InitRenderInterface();
        tRenderCfg cfg{};
        cRenderInterface::GetDefaultCfg(cfg);
        cfg.word[RCFG_API] = RENDER_API_NULL;
        cfg.word[RCFG_WINDOWED] = 1;
        ASSERT_EQ(renderInterface->CreateRender(nullptr, cfg), 1);
        ASSERT_NE(render, nullptr);
    }
    void TearDown() override
    {
        // TearDown runs even when an ASSERT in SetUp has failed, so the pointer is tested before
        // use.
        if (renderInterface) renderInterface->DestroyRender();
        DoneRenderInterface();
        VfsTest::TearDown();
    }

    // A shader of the record's pipeline with as many textured stages as its interface takes.
    static int LoadPipelineShader(const tPipelineInterfaceRepl& record)
    {
        // Made only to ask for its texture limit; the pointer deletes it on return.
        const std::unique_ptr<cRenderPipelineInterface> face(record.create());
        // A record named X with two textures gives a function OnX with two stages between
        // BeginPipeline('X') and EndPipeline. The name must not be null, which the caller sees to
        // by skipping the base record.
        std::string body = std::string("BeginPipeline('") + record.name + "'); ";
        for (int stage = 0; stage < face->GetNumMaxScriptTextures(); ++stage)
            body += "BeginStage(); Texture('rock.tga'); EndStage(); ";
        const std::string name = std::string("On") + record.name;
        shaderManager->ExecuteBuffer(
            ("function " + name + "() BeginShader(); " + body + "EndPipeline(); EndShader(); end").c_str());
        return shaderManager->LoadShader(name.c_str());
    }
    // The caller gives the result back through DeleteStreamData.
    cRSDGeometry* Triangle(int shader)
    {
        return rsdManager->InstanceStreamDataAndLoad(shader, vertices, 3, RENDER_VERTEX_COLOR, indices, 3);
    }

    test::tDeviceFactoryGuard factories;
    // The coordinates differ per axis, so each bound can be told apart: x runs from 1 to 7, y from
    // -5 to 8 and z from 3 to 6.
    tVXColor vertices[3] = {{{1, 2, 3}, 0, 0, 0}, {{4, -5, 6}, 0, 0, 0}, {{7, 8, 3}, 0, 0, 0}};
    unsigned short indices[3] = {0, 1, 2};
};

// One geometry, built with the prelit shader, is drawn with the shader of each named interface, so
// drawing must not depend on the shader it was built with.
TEST_F(NullPipelines, EveryRegisteredInterfaceHasAPipelineThatDrawsNothing)
{
    const int prelit = shaderManager->LoadShader("DefaultRSDShaderPrelit");
    cRSDGeometry* geometry = Triangle(prelit);
    ASSERT_NE(geometry, nullptr) << log.Text();
    m4x4 matrix = i4x4;
    m4x4* matrices[1] = {&matrix};
    const unsigned mask[2] = {1, 0};
    int named = 0;
    for (int i = 0; i < cRenderPipelineInterface::GetNumPipelineInterfaces(); ++i)
    {
        const tPipelineInterfaceRepl& record = *cRenderPipelineInterface::GetPipelineInterfaceRepl(i);
        if (!record.name) continue; // the base record names no pipeline
        SCOPED_TRACE(record.name);
        ++named;
        // Cleared per record, so that the two searches below see only the messages of this
        // pipeline.
        log.Clear();
        const int shader = LoadPipelineShader(record);
        ASSERT_GE(shader, 0);
        cRenderPipeline* pipeline = shaderManager->GetShader(shader)->GetRenderPipeline();
        ASSERT_NE(pipeline, nullptr);
        EXPECT_STREQ(pipeline->GetName(), record.name);
        EXPECT_EQ(pipeline->GetPipelineInterface()->GetReplicator(), &record);
        geometry->Draw(shader, matrices, matrices, mask);
        EXPECT_EQ(render->GetPipeline(), pipeline);
        EXPECT_EQ(log.Text().find("instanced"), std::string::npos) << log.Text();
        EXPECT_EQ(log.Text().find("not supported"), std::string::npos) << log.Text();
        // The device still points at the pipeline after the draw, so it lets go before the shader
        // that uses the pipeline is deleted.
        render->ChangePipeline(nullptr);
        shaderManager->DeleteShader(shader);
    }
    EXPECT_EQ(named, cRenderPipelineInterface::GetNumPipelineInterfaces() - 1);
    EXPECT_EQ(renderPipelineManager->InstancePipeline("NoSuchPipeline"), nullptr);
    // Geometry and shader go before the last check, which wants no pipeline instance left once
    // their users are gone.
    rsdManager->DeleteStreamData(geometry);
    shaderManager->DeleteShader(prelit);
    EXPECT_EQ(renderPipelineManager->GetNumInstances(), 0);
}

TEST_F(NullPipelines, LitAndPrelitShadersBuildTheDevicesGeometry)
{
    for (const char* name : {"DefaultRSDShaderPrelit", "DefaultRSDShaderLit"})
    {
        SCOPED_TRACE(name);
        const int shader = shaderManager->LoadShader(name);
        ASSERT_GE(shader, 0);
        // The cast is unchecked and holds because this device builds its own geometry class, as
        // the name below confirms.
        auto* geometry = static_cast<cRSDGeometryNULL*>(Triangle(shader));
        ASSERT_NE(geometry, nullptr);
        EXPECT_STREQ(geometry->GetName(), "RSDRigidNULL");
        EXPECT_EQ(geometry->GetNumVertices(), 3);
        EXPECT_EQ(geometry->GetNumTriangles(), 1);
        EXPECT_EQ(geometry->GetGeometryFlags(),
                  RSD_GEOMETRY_POSITION | RSD_GEOMETRY_INDEXED | RSD_GEOMETRY_COLOR | RSD_GEOMETRY_TEXCOORD);
        // The arrays name no bones, so one bone called Dummy carries the bounds of all vertices.
        ASSERT_EQ(geometry->GetNumBones(), 1);
        EXPECT_STREQ(geometry->GetBoneName(0), "Dummy");
        const tAABB& bound = *geometry->GetBoneBound(0);
        EXPECT_EQ(bound.min.y, -5.0f);
        EXPECT_EQ(bound.max.x, 7.0f);
        EXPECT_FLOAT_EQ(bound.max.z, 6.0f);
        EXPECT_FLOAT_EQ(bound.min.z, 3.0f);
        rsdManager->DeleteStreamData(geometry);
        shaderManager->DeleteShader(shader);
    }
}

// A model data file with meshes built by hand.
class cMeshFile
{
public:
    cMeshFile()
    {
        // The header and the mesh declaration come before the items, because Create looks its keys
        // up in the file's pool of definitions.
        m_file.LoadHeader("", "", "Root");
        m_file.DeclareMesh();
    }
    cDataItemNode* Mesh() { return static_cast<cDataItemNode*>(m_file.GetDataRoot()->Add(Create("mesh"))); }
    cDataItem* Create(const char* key) { return m_file.GetDefPool().CreateItem(key); }
    // One item holds the positions of the whole mesh: sub-item 0, 1 or 2 is the axis and the row
    // is the point.
    void Positions(cDataItemNode* mesh, std::initializer_list<tVect3> points)
    {
        auto* item = static_cast<cDataItemCustom*>(mesh->Add(Create("vertex_pos")));
        int row = 0;
        for (const tVect3& p : points)
        {
            for (int field = 0; field < 3; ++field)
                static_cast<cDataItemFloat*>(item->GetSubItem(field))->Set((&p.x)[field], row);
            ++row;
        }
    }
    void Bones(cDataItemNode* mesh, std::initializer_list<const char*> names)
    {
        auto* item = static_cast<cDataItemLiteral*>(mesh->Add(Create("bone")));
        int row = 0;
        for (const char* name : names)
            item->Set(name, row++);
    }
    void Triangles(cDataItemNode* mesh, std::initializer_list<std::array<int, 3>> corners)
    {
        // Three columns, one per corner, with a row per triangle; the values are not checked here,
        // which lets a test put in -1.
        auto* item = static_cast<cDataItemCustom*>(mesh->Add(Create("triangle_indexed")));
        int row = 0;
        for (const std::array<int, 3>& triangle : corners)
        {
            for (int corner = 0; corner < 3; ++corner)
                static_cast<cDataItemInt*>(item->GetSubItem(corner))->Set(triangle[corner], row);
            ++row;
        }
    }
    cDataItemNode* Root() { return m_file.GetDataRoot(); }

private:
    cDataItemFile_Model m_file;
};

TEST_F(NullPipelines, GeometryBoundsEachBoneByTheMeshesThatNameIt)
{
    cMeshFile file;
    cDataItemNode* body = file.Mesh();
    file.Positions(body, {{0, 0, 0}, {1, 2, 3}, {0, 2, 0}});
    file.Bones(body, {"Spine", "Bip"});
    file.Triangles(body, {{0, 1, 2}});
    // Left empty: the presence of this item is enough to set RSD_GEOMETRY_WEIGHTS.
    body->Add(file.Create("vertex_weight_indexed"));
    cDataItemNode* head = file.Mesh();
    file.Positions(head, {{-1, 4, 1}, {2, 5, 1}});
    file.Bones(head, {"Head", "Spine"});

    auto* geometry = static_cast<cRSDGeometryNULL*>(rsdManager->InstanceStreamData("RSDBlendedNULL"));
    ASSERT_EQ(geometry->Instance(file.Root(), nullptr), 1);
    EXPECT_EQ(geometry->GetNumVertices(), 5);
    EXPECT_EQ(geometry->GetNumTriangles(), 1);
    EXPECT_EQ(geometry->GetGeometryFlags(),
              RSD_GEOMETRY_POSITION | RSD_GEOMETRY_INDEXED | RSD_GEOMETRY_WEIGHTS);
    ASSERT_EQ(geometry->GetNumBones(), 3);
    // The order is not that of the lists: Bip, named second, comes first. Spine is named by both
    // meshes but is kept once, so there are 3 bones for 4 names.
    EXPECT_STREQ(geometry->GetBoneName(0), "Bip");
    EXPECT_STREQ(geometry->GetBoneName(1), "Spine");
    EXPECT_STREQ(geometry->GetBoneName(2), "Head");
    // x runs from 0 to 1 in the body and from -1 to 2 in the head, so the joint minimum is -1. The
    // head gives the largest y, 5, and the body the largest z, 3.
    const tAABB& spine = *geometry->GetBoneBound(1); // both meshes
    EXPECT_EQ(spine.min.x, -1.0f);
    EXPECT_EQ(spine.max.y, 5.0f);
    EXPECT_EQ(spine.max.z, 3.0f);
    const tAABB& headBound = *geometry->GetBoneBound(2); // flat on z: thickened
    // Both head points have z = 1, and the lower bound is moved out by 0.001. y runs from 4 to 5
    // and needs no thickening.
    EXPECT_FLOAT_EQ(headBound.min.z, 0.999f);
    EXPECT_EQ(headBound.min.y, 4.0f);
    // Only the body names Bip, so the head's y of 5 does not count.
    EXPECT_EQ(geometry->GetBoneBound(0)->max.y, 2.0f);
    rsdManager->DeleteStreamData(geometry);
}

TEST_F(NullPipelines, GeometryRefusesDataItemsItCannotBuild)
{
    struct tCase
    {
        const char* name;
        void (*build)(cMeshFile&);
        const char* message;
    };
    // Corners are numbered through all triangles of a mesh: in {0, 1, 2}, {2, -1, 0} the -1 is at
    // 3 + 1 = 4, the number in the message.
    const tCase cases[] = {
        {"no mesh", [](cMeshFile& f) { f.Root()->Add(new cDataItemNode("other")); },
         "the data item holds no mesh"},
        {"no positions", [](cMeshFile& f) { f.Bones(f.Mesh(), {"Bip"}); }, "mesh 0 has no vertex positions"},
        {"corner outside",
         [](cMeshFile& f)
         {
             cDataItemNode* mesh = f.Mesh();
             f.Positions(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
             f.Triangles(mesh, {{0, 1, 2}, {2, -1, 0}});
         },
         "mesh 0: triangle corner 4 lies outside its 3 vertices"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cMeshFile file;
        c.build(file);
        auto* geometry = static_cast<cRSDGeometryNULL*>(rsdManager->InstanceStreamData("RSDRigidNULL"));
        log.Clear();
        EXPECT_EQ(geometry->Instance(file.Root(), nullptr), 0);
        EXPECT_NE(log.Text().find(std::string("Stream Class: 'RSDRigidNULL' ") + c.message),
                  std::string::npos)
            << log.Text();
        // A refusal leaves nothing half built: in the last case three good positions come with the
        // bad corner, and the vertex count is still 0.
        EXPECT_EQ(geometry->GetNumBones(), 0);
        EXPECT_EQ(geometry->GetNumVertices(), 0);
        // A refused geometry still exists and has to be deleted.
        rsdManager->DeleteStreamData(geometry);
    }
}
} // namespace
