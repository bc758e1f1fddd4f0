// A dynamic batch whose shader has a pipeline: cRenderDX's flush hands it to temporary stream
// data of the pipeline's default class with the device's extension, which the pipeline draws.
#include "render_dx/render_dx_fixture.h"

#include "quorblet/data_item.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interface.h"
#include "quorblet/rsd_geometry.h"
#include "quorblet/rsd_manager.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"

#include <cstring>
#include <string>

namespace
{
using namespace platform;

// Set by cBatchGeometry::Instance and read by the test after the flush. It is a global because the
// instance that did the counting is already deleted by then.
int g_builtVertices = 0;

// The class the flush makes: "BatchGeometry" with the Direct3D extension.
class cBatchGeometry : public cRSDGeometry
{
    QB_RSD_CLASS(cBatchGeometry, "BatchGeometryDX")

public:
    // Builds no buffers: it takes the vertex count from the batch's data tree and returns 1. The
    // tree must hold "mesh" with a "vertex_pos" item, since neither lookup is checked for null.
    int Instance(cDataItemNode* root, cBoneSkeleton*) override
    {
        const auto* mesh = static_cast<const cDataItemNode*>(root->Get("mesh"));
        g_builtVertices = mesh->Get("vertex_pos")->GetItemCount();
        return 1;
    }
};
QB_DEFINE_RSD_CLASS(cBatchGeometry);
// Ties the class name to its instance function during static initialisation, so the record exists
// before a test constructs cRecordingPipeline, which lists it as a supported class.
cRenderPipelineReplicator cBatchGeometry::m_Replicator(cBatchGeometry::GetClassNameA(),
                                                       &cBatchGeometry::InstanceFunction);

class cBatchInterface : public cRenderPipelineInterface
{
public:
    cBatchInterface() : cRenderPipelineInterface(0, nullptr, 0, nullptr) {}
    const tPipelineInterfaceRepl* GetReplicator() override { return &record; }
    // The class is named here without the extension; the first test expects the drawn instance to
    // be called "BatchGeometryDX".
    tPipelineInterfaceRepl record{"Batch", "BatchGeometry", nullptr, nullptr};
};

// Records what the device looked like when the stream data reached it.
class cRecordingPipeline : public cRenderGeometryPipeline
{
public:
    cRecordingPipeline()
    {
        cRenderPipelineReplicator* classes[] = {cBatchGeometry::GetClassReplicator()};
        SetSupportedStreamDataTypes(classes, 1);
        SetPipelineInterface(new cBatchInterface);
    }
    // Copies everything into members, because the view is put back and the stream data deleted
    // before the test can look.
    void Process(cRSD* rsd, tShaderState*, cRenderPipelineScriptParam*, cRenderPipelineParam*) override
    {
        ++draws;
        drawnClass = rsd->GetName();
        // Slot 0 holds a pointer to the world matrix and the call returns the slot's address,
        // hence the two dereferences.
        world = **static_cast<m4x4**>(render->GetPipelineValuePVOID(0));
        // The mask lies behind two pointer-sized slots, so its byte offset follows the build: 16
        // with 8-byte pointers, 8 with 4-byte ones.
        mask = *static_cast<const unsigned*>(render->GetPipelineValuePVOID(2 * int(sizeof(void*))));
        view = render->GetViewMatrix();
        instancesWhileDrawn = rsdManager->GetNumInstances();
    }

    // The starting values differ from the expected ones, such as mask 0 against ~0u, so a flush
    // that never reaches Process cannot pass.
    int draws = 0;
    std::string drawnClass;
    m4x4 world = o4x4;
    unsigned mask = 0;
    m4x4 view = o4x4;
    int instancesWhileDrawn = 0;
};

class cPipelineShader : public cShader
{
    QB_POOLED_CLASS()

public:
    static cShader* Instance() { return new cPipelineShader; }
    // Stores a bare pointer to a pipeline that the fixture owns as a member; TearDown sets it back
    // to null before the shader is deleted.
    void SetPipeline(cRenderPipeline* pipeline) { m_pPipeline = pipeline; }
};
QB_DEFINE_CLASS_POOL(cPipelineShader, 8, 8);

class RenderDXBatchPipelineTest : public test::RenderDXTest
{
protected:
    void SetUp() override
    {
        RenderDXTest::SetUp();
        if (!m_render) return;
        m_globals.emplace(m_render);
        rsdManager = &m_rsd;
        // The instance function is swapped just for this load, so that "Piped" becomes a
        // cPipelineShader and the cast below is valid. It is restored before the assertion, which
        // would otherwise leave it in place when the load fails.
        const cShader::tInstanceFunction deviceShaders = cShader::m_pInstanceFunction;
        cShader::m_pInstanceFunction = cPipelineShader::Instance;
        shaderManager->ExecuteBuffer("function Piped() BeginShader(); EndShader(); end");
        m_shader = shaderManager->LoadShader("Piped");
        cShader::m_pInstanceFunction = deviceShaders;
        ASSERT_GE(m_shader, 0);
        static_cast<cPipelineShader*>(shaderManager->GetShader(m_shader))->SetPipeline(&m_pipeline);
    }
    void TearDown() override
    {
        if (m_render)
        {
            // Detach the pipeline, delete the shader, then drop the globals: the first two steps
            // still go through shaderManager.
            static_cast<cPipelineShader*>(shaderManager->GetShader(m_shader))->SetPipeline(nullptr);
            shaderManager->DeleteShader(m_shader);
            m_globals.reset();
            rsdManager = nullptr;
        }
        RenderDXTest::TearDown();
    }

    std::optional<test::cRenderGlobals> m_globals;
    cRSDManager m_rsd;
    cRecordingPipeline m_pipeline;
    int m_shader = -1;
};

TEST_F(RenderDXBatchPipelineTest, TheBatchIsDrawnOnceByTemporaryStreamData)
{
    m4x4 view = i4x4;
    // A recognisable 5 in the translation tells the caller's view from the identity used while the
    // batch is drawn.
    view.m[3][2] = 5.0f;
    m_render->SetView(view);
    // The counter is static and keeps running, so it is read before the triangle is queued and
    // compared as a difference.
    const int flushes = cRender::GetFlushesCount();
    m_render->DrawTriangle2D(tVect2{0, 0}, tVect2{8, 0}, tVect2{0, 8}, tVect2{0, 0}, tVect2{1, 0},
                             tVect2{0, 1}, m_shader, 0xFFFFFFFFu);
    m_render->Flush();

    EXPECT_EQ(m_pipeline.draws, 1);
    EXPECT_EQ(m_pipeline.drawnClass, "BatchGeometryDX");
    EXPECT_EQ(g_builtVertices, 3);
    EXPECT_EQ(m_pipeline.instancesWhileDrawn, 1);
    EXPECT_EQ(m_rsd.GetNumInstances(), 0) << "deleted after the draw";
    EXPECT_EQ(m_pipeline.mask, ~0u);
    EXPECT_EQ(std::memcmp(&m_pipeline.view, &i4x4, sizeof(m4x4)), 0) << "screen-space batch: identity view";
    EXPECT_EQ(std::memcmp(&m_pipeline.world, &i4x4, sizeof(m4x4)), 0);
    EXPECT_EQ(m_render->GetViewMatrix().m[3][2], 5.0f) << "the view is put back";
    // The device's own transform is checked besides the renderer's matrix, as restoring one would
    // not prove the other.
    D3DMATRIX deviceView{};
    cRenderDX::m_d3dd->GetTransform(D3DTS_VIEW, &deviceView);
    EXPECT_EQ(deviceView.m[3][2], 5.0f);
    EXPECT_EQ(cRender::GetFlushesCount(), flushes + 1);
    EXPECT_EQ(m_render->GetBatchPrimitiveCount(), 0);
}

TEST_F(RenderDXBatchPipelineTest, AWorldSpaceBatchKeepsTheViewAndTakesTheBatchWorld)
{
    m4x4 view = i4x4;
    view.m[3][2] = 5.0f;
    m_render->SetView(view);
    m4x4 world = i4x4;
    // The world's 2 sits in another cell than the view's 5, so swapped matrices would fail the
    // checks below.
    world.m[3][0] = 2.0f;
    tVXColor vertices[3] = {
        {{0, 0, 0}, 0xFFFFFFFFu, 0, 0}, {{1, 0, 0}, 0xFFFFFFFFu, 0, 0}, {{0, 1, 0}, 0xFFFFFFFFu, 0, 0}};
    unsigned short indices[3] = {0, 1, 2};
    // The push takes neither a shader nor a matrix as argument, so both are set before it.
    m_render->SetShader(m_shader);
    m_render->SetWorld0(world);
    m_render->PushDynamicElements(vertices, 3, indices, 3, RENDER_VERTEX_COLOR, RENDER_PRIMITIVE_TRILIST, 1,
                                  RENDER_BATCH_WORLD_SPACE | RENDER_BATCH_WORLD0);
    m_render->Flush();
    ASSERT_EQ(m_pipeline.draws, 1);
    EXPECT_EQ(m_pipeline.view.m[3][2], 5.0f);
    EXPECT_EQ(m_pipeline.world.m[3][0], 2.0f);
}
} // namespace
