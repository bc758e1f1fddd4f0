// Render stream data handed to pipelines: the pipeline parameter block of a draw, the pairing
// message, the shadow forms; geometry built from raw arrays by class name and by the default
// stream-data class of a shader's pipeline, with the refusals of bad arrays.
#include "quorblet/data_item.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interface.h"
#include "quorblet/rsd_geometry.h"
#include "quorblet/rsd_manager.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

#include "render/device_factory_guard.h"
#include "render/recording_render.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// What the last geometry built from a data item was given.
struct tInstanced
{
    // Minus one can't be mistaken for a real count, since an empty array would give 0.
    int vertices = -1;
    int triangles = -1;
    std::vector<float> first; // the first row of every item, in item order
    std::vector<std::string> items;
    std::string bone;
};
// The manager creates the geometry itself, so Instance reports through this global and the test
// reads it once the build has returned.
tInstanced g_instanced;
// This is what Instance returns. SetUp puts it back to 1, and a test sets 0 to play a class that
// can't build its data.
int g_instanceResult = 1;

// Registered under the name the recording device's extension completes.
class cArrayGeometry : public cRSDGeometry
{
    QB_RSD_CLASS(cArrayGeometry, "ArrayGeometryREC")

public:
    int Instance(cDataItemNode* root, cBoneSkeleton*) override
    {
        // Clearing first keeps rows and names of an earlier build out of the lists, which are only
        // appended to below.
        g_instanced = {};
        const auto* mesh = static_cast<const cDataItemNode*>(root->Get("mesh"));
        g_instanced.vertices = mesh->Get("vertex_pos")->GetItemCount();
        g_instanced.triangles = mesh->Get("triangle_indexed")->GetItemCount();
        g_instanced.bone = DataItemText(mesh->Get("bone"), 0, 0);
        for (int i = 0; i < mesh->GetItemCount(); ++i)
        {
            const cDataItem* item = mesh->Get(i);
            g_instanced.items.push_back(item->GetName());
            // Only a CUSTOM item may be cast to cDataItemCustom and asked for sub-items; items of
            // other types leave just their name.
            if (item->GetType() != cDataItem::CUSTOM) continue;
            const auto* row = static_cast<const cDataItemCustom*>(item);
            // Row 0 of every float field is flattened in field order. Fields of other types are
            // passed over, so the triangle indices don't show up among the floats.
            for (int field = 0; field < row->GetSubItemCount(); ++field)
                if (row->GetSubItem(field)->GetType() == cDataItem::FLOAT)
                    g_instanced.first.push_back(DataItemFloat(row, field, 0));
        }
        return g_instanceResult;
    }
};
QB_DEFINE_RSD_CLASS(cArrayGeometry);
// This static object ties the class name to its factory function and is constructed before the
// tests run, so the manager can find the class by name.
cRenderPipelineReplicator cArrayGeometry::m_Replicator(cArrayGeometry::GetClassNameA(),
                                                       &cArrayGeometry::InstanceFunction);

// A pipeline that records what each entry saw in the parameter block.
class cRecordingPipeline : public cRenderGeometryPipeline
{
public:
    // With false no stream-data class is declared as supported, which is how a test provokes the
    // pairing message.
    explicit cRecordingPipeline(bool supportsArrays)
    {
        if (!supportsArrays) return;
        cRenderPipelineReplicator* classes[] = {cArrayGeometry::GetClassReplicator()};
        // The array is local to the constructor, so the pipeline could not keep a pointer to it.
        SetSupportedStreamDataTypes(classes, 1); // copied
    }
    void Process(cRSD* rsd, tShaderState*, cRenderPipelineScriptParam*, cRenderPipelineParam*) override
    {
        Record("draw", rsd);
    }
    void ProcessInShadowMap(cRSD* rsd, tShaderState*, cRenderPipelineScriptParam*,
                            cRenderPipelineParam*) override
    {
        Record("shadow map", rsd);
    }
    void ProcessShadowed(int light, m4x4& projection, float strength, cRSD* rsd, tShaderState*,
                         cRenderPipelineScriptParam*, cRenderPipelineParam*) override
    {
        // std::to_string prints a float with six decimals, so light 2 at strength 0.5 becomes
        // "shadowed 2 0.500000".
        Record("shadowed " + std::to_string(light) + " " + std::to_string(strength), rsd);
        // The address is kept, not the matrix, to show that the caller's own object came through
        // by reference.
        projectionSeen = &projection;
    }

    std::vector<std::string> entries;
    // These hold, in order, the matrices, the offsets and the mask of the latest draw.
    void* words[3] = {};
    cRSD* drawn = nullptr;
    const m4x4* projectionSeen = nullptr;

private:
    // The parameter block is read while the entry runs, through the global render, which must be
    // the recording device by then. The three words lie one pointer size apart, at bytes 0, 8 and
    // 16 where pointers take 8 bytes. Each call overwrites words and drawn, while entries keeps
    // the whole sequence.
    void Record(const std::string& entry, cRSD* rsd)
    {
        entries.push_back(entry);
        for (int i = 0; i < 3; ++i)
            words[i] = render->GetPipelineValuePVOID(i * static_cast<int>(sizeof(void*)));
        drawn = rsd;
    }
};

// Names "ArrayGeometry" as the default stream data of its pipeline.
class cArrayInterface : public cRenderPipelineInterface
{
public:
    cArrayInterface() : cRenderPipelineInterface(0, nullptr, 0, nullptr) {}
    const tPipelineInterfaceRepl* GetReplicator() override { return &record; }
    // The default class is named without the device's extension; the manager has to add "REC"
    // before it can find ArrayGeometryREC.
    tPipelineInterfaceRepl record{"Arrays", "ArrayGeometry", nullptr, nullptr};
};

// A shader whose pipeline the test chooses.
class cPipelineShader : public cShader
{
    QB_POOLED_CLASS()

public:
    // SetUp installs this as the factory for shaders, so the shader loaded there is a
    // cPipelineShader and the cast in Shader() holds.
    static cShader* Instance() { return new cPipelineShader; }
    void SetPipeline(cRenderPipeline* pipeline) { m_pPipeline = pipeline; }
};
QB_DEFINE_CLASS_POOL(cPipelineShader, 8, 8);

// SetUp builds the chain that a draw runs through: recording device, shader manager, one loaded
// shader. Each test then hangs its own pipeline on that shader, or none.
class GeometryDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device.Init(nullptr, tRenderParam{});
        render = &device;
        // The factory has to be in place before LoadShader below creates the shader, or the object
        // would not be of the type Shader() casts to.
        cShader::m_pInstanceFunction = cPipelineShader::Instance;
        shaders = new cShaderManager;
        shaderManager = shaders;
        rsdManager = &manager;
        // Plain has no stages at all, since these tests look at the pipeline call and not at
        // passes.
        shaders->ExecuteBuffer("function Plain() BeginShader(); EndShader(); end");
        shader = shaders->LoadShader("Plain");
        ASSERT_GE(shader, 0);
        g_instanceResult = 1;
        // Some tests compare the whole log with an empty string, so nothing written during setup
        // may remain in it.
        log.Clear();
    }
    void TearDown() override
    {
        // The pipelines are locals of the test bodies and are already destroyed when TearDown
        // runs, so the shader must drop its pointer before it is deleted.
        Shader()->SetPipeline(nullptr);
        shaders->DeleteShader(shader);
        shaderManager = nullptr;
        delete shaders;
        rsdManager = nullptr;
        render = nullptr;
    }
    cPipelineShader* Shader() { return static_cast<cPipelineShader*>(shaders->GetShader(shader)); }
    cRSDGeometry* Triangle()
    {
        return manager.InstanceStreamDataAndLoad("ArrayGeometryREC", vertices, 3, RENDER_VERTEX_COLOR,
                                                 indices, 3);
    }

    // Members are destroyed in reverse order, so the capture outlives the stream-data manager,
    // which can still write a message at its end.
    test::LogCapture log;
    test::tDeviceFactoryGuard factories;
    test::cRecordingRender device;
    cShaderManager* shaders = nullptr;
    cRSDManager manager;
    int shader = -1;
    // Only the first vertex carries a color and texture coordinates, so a build that took its
    // first row from another vertex would show in the values.
    tVXColor vertices[3] = {
        {{1, 2, 3}, 0x80FF4020u, 0.25f, 0.75f}, {{4, 5, 6}, 0, 0, 0}, {{7, 8, 9}, 0, 0, 0}};
    // The tests pass the first three entries for one triangle, or all seven for two triangles and
    // one index over.
    unsigned short indices[7] = {0, 1, 2, 2, 1, 0, 1};
};

TEST_F(GeometryDraw, EachFormLeavesItsArraysInTheParameterBlockAndCallsItsEntry)
{
    cRecordingPipeline pipeline(true);
    Shader()->SetPipeline(&pipeline);
    cRSDGeometry* geometry = Triangle();
    ASSERT_NE(geometry, nullptr);
    m4x4 matrix = i4x4;
    m4x4* matrices[1] = {&matrix};
    m4x4* offsets[1] = {&matrix};
    unsigned mask[2] = {1, 0};

    geometry->Draw(shader, matrices, offsets, mask);
    // The shadow map form is given null offsets on purpose. The shadowed draw after it passes real
    // ones, and the words checked below are those of that last call.
    geometry->DrawInShadowMap(shader, matrices, nullptr, mask);
    m4x4 projection = i4x4;
    geometry->DrawShadowed(shader, matrices, offsets, mask, 2, projection, 0.5f);
    EXPECT_EQ(pipeline.entries, (std::vector<std::string>{"draw", "shadow map", "shadowed 2 0.500000"}));
    EXPECT_EQ(pipeline.words[0], matrices);
    EXPECT_EQ(pipeline.words[1], offsets);
    EXPECT_EQ(pipeline.words[2], mask);
    EXPECT_EQ(pipeline.drawn, geometry);
    EXPECT_EQ(pipeline.projectionSeen, &projection);
    // The pipeline was built with true and so lists the class, which must keep the pairing message
    // out of the log.
    EXPECT_EQ(log.Text().find("not supported"), std::string::npos);
    manager.DeleteStreamData(geometry);
}

TEST_F(GeometryDraw, AnUnpairedClassIsReportedAndStillDrawnAndNoPipelineDrawsNothing)
{
    cRSDGeometry* geometry = Triangle();
    ASSERT_NE(geometry, nullptr);
    geometry->Draw(shader, nullptr, nullptr, nullptr); // no pipeline: nothing, no message
    EXPECT_EQ(log.Text(), "");

    // This pipeline supports no class, yet the draw must still reach it: the mismatch gives a
    // message and one entry, not a refusal.
    cRecordingPipeline pipeline(false);
    Shader()->SetPipeline(&pipeline);
    geometry->Draw(shader, nullptr, nullptr, nullptr);
    EXPECT_NE(
        log.Text().find("RSD type 'ArrayGeometryREC' not supported by pipeline 'GenericGeometryPipeline'"
                        "(shader: 'Plain')!"),
        std::string::npos);
    EXPECT_EQ(pipeline.entries.size(), 1u);
    // An index without a shader has to end the draw before any pipeline is called, so the count of
    // entries stays at one.
    geometry->Draw(shader + 100, nullptr, nullptr, nullptr); // no shader there
    EXPECT_EQ(pipeline.entries.size(), 1u);
    manager.DeleteStreamData(geometry);
}

TEST_F(GeometryDraw, ArraysBecomeAMeshDataItem)
{
    // Seven indices give 7 / 3 = 2 whole triangles, and the one left over is dropped without
    // refusing the array.
    cRSDGeometry* geometry =
        manager.InstanceStreamDataAndLoad("ArrayGeometryREC", vertices, 3, RENDER_VERTEX_COLOR, indices, 7);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(manager.GetIndex(geometry), 0);
    EXPECT_EQ(g_instanced.vertices, 3);
    EXPECT_EQ(g_instanced.triangles, 2) << "the seventh index is left over";
    EXPECT_EQ(g_instanced.bone, "Dummy");
    EXPECT_EQ(g_instanced.items, (std::vector<std::string>{"vertex_pos", "color_rgba", "vertex_uv",
                                                           "triangle_indexed", "bone"}));
    // Position, color and texture coordinates follow each other. The color 0x80FF4020 is split
    // into red, green, blue and alpha, each divided by 255: FF gives 1.0, 40 gives 64 / 255 =
    // 0.2509804, 20 gives 32 / 255 = 0.1254902, and the top byte 80 gives 128 / 255 = 0.5019608 as
    // alpha.
    const std::vector<float> expected = {1, 2, 3, 1.0f, 0.2509804f, 0.1254902f, 0.5019608f, 0.25f, 0.75f};
    ASSERT_EQ(g_instanced.first.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(g_instanced.first[i], expected[i], 1e-6f) << i;
    manager.DeleteStreamData(geometry);
}

TEST_F(GeometryDraw, RefusedArraysAndFailedBuildsLeaveNothingBehind)
{
    // The count is static and shared by all managers, so the test compares with its value at the
    // start and not with zero.
    const int instances = cArrayGeometry::m_nNumInstances;
    // Three vertices allow the indices 0 to 2, so 3 is the first value outside.
    unsigned short outside[3] = {0, 1, 3};
    struct tCase
    {
        const char* name;
        const char* className;
        int vertexCount;
        _tRenderVertexType type;
        const unsigned short* indices;
        int indexCount;
        // Only the last row uses 0. In the others a build that got as far as Instance would
        // succeed, so their null results must come from a refusal.
        int instanceResult;
    } cases[] = {
        {"index outside the vertices", "ArrayGeometryREC", 3, RENDER_VERTEX_COLOR, outside, 3, 1},
        {"layout outside the table", "ArrayGeometryREC", 3, static_cast<_tRenderVertexType>(99), indices, 3,
         1},
        {"negative count", "ArrayGeometryREC", -1, RENDER_VERTEX_COLOR, indices, 3, 1},
        {"no geometry class", "GenericRSD", 3, RENDER_VERTEX_COLOR, indices, 3, 1},
        {"unknown class", "NoSuchClass", 3, RENDER_VERTEX_COLOR, indices, 3, 1},
        {"the class cannot build it", "ArrayGeometryREC", 3, RENDER_VERTEX_COLOR, indices, 3, 0},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_instanceResult = c.instanceResult;
        EXPECT_EQ(manager.InstanceStreamDataAndLoad(c.className, vertices, c.vertexCount, c.type, c.indices,
                                                    c.indexCount),
                  nullptr);
        // An object created before the failure has to leave both the manager's list and the count
        // of its class.
        EXPECT_EQ(manager.GetNumInstances(), 0);
        EXPECT_EQ(cArrayGeometry::m_nNumInstances, instances);
    }
}

TEST_F(GeometryDraw, ByShaderTheClassIsThePipelineDefaultWithTheDeviceExtension)
{
    // The steps add one missing link at a time: first no pipeline, then a pipeline without an
    // interface, then an invalid shader index. Each gives null and, as the empty log shows, no
    // message.
    cRecordingPipeline pipeline(true);
    EXPECT_EQ(manager.InstanceStreamDataAndLoad(shader, vertices, 3, RENDER_VERTEX_COLOR, indices, 3),
              nullptr)
        << "no pipeline";
    Shader()->SetPipeline(&pipeline);
    EXPECT_EQ(manager.InstanceStreamDataAndLoad(shader, vertices, 3, RENDER_VERTEX_COLOR, indices, 3),
              nullptr)
        << "no interface";
    EXPECT_EQ(manager.InstanceStreamDataAndLoad(-1, vertices, 3, RENDER_VERTEX_COLOR, indices, 3), nullptr);
    EXPECT_EQ(log.Text(), "");

    // Now the chain is complete: shader, pipeline, interface, default name "ArrayGeometry", and
    // the device's "REC" at the end.
    pipeline.SetPipelineInterface(new cArrayInterface);
    cRSDGeometry* geometry =
        manager.InstanceStreamDataAndLoad(shader, vertices, 3, RENDER_VERTEX_COLOR, indices, 3);
    ASSERT_NE(geometry, nullptr);
    EXPECT_STREQ(geometry->GetName(), "ArrayGeometryREC");
    manager.DeleteStreamData(geometry);
}
} // namespace
