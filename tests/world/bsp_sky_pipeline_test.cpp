// Sky faces whose shader belongs to the layered-sky pipeline: the face's grid reaches the pipeline
// as stream data (positions, cloud coordinates in the pipeline's first set, face texture
// coordinates in the second), nothing goes through render buffers, and a draw hands the geometry
// the face's shader with the day time, fog and storm values; a face out of view draws nothing.
#include "frame_fixture.h"

#include "quorblet/bsp_sky.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interfaces.h"
#include "quorblet/render_pipeline_manager.h"
#include "quorblet/rsd_geometry.h"
#include "quorblet/rsd_manager.h"
#include "quorblet/shader.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct tSkyStreamDraw
{
    const cRSDGeometry* geometry;
    int shader;
    bool fog;
    float dayTime, fogFactor, stormFactor;
};

std::vector<tSkyStreamDraw> g_skyDraws;

class cRecordingSkyGeometry : public cRSDGeometry
{
public:
    void Draw(int shader, m4x4**, m4x4**, const unsigned*) const override
    {
        const cShader* s = shaderManager->GetShader(shader);
        float fog = -1, storm = -1;
        if (const unsigned char* zone = s->GetRenderPipelineMemZone(0))
        {
            std::memcpy(&fog, zone, sizeof fog);
            std::memcpy(&storm, zone + 4, sizeof storm);
        }
        g_skyDraws.push_back({this, shader, render->GetFog() != 0, s->GetParam(), fog, storm});
    }
};

// What the device's layered-sky interface receives: each source copied, each answer kept here.
class cRecordingSkyInterface : public cPipelineInterfaceASky
{
public:
    struct tSource
    {
        std::vector<float> vertices;
        std::vector<unsigned short> indices;
        const cRSDGeometry* geometry;
    };
    static inline std::vector<tSource> sources;
    static inline std::vector<std::unique_ptr<cRecordingSkyGeometry>> made;

    cRecordingSkyInterface() { m_pInstance = this; }
    ~cRecordingSkyInterface() override
    {
        if (m_pInstance == this) m_pInstance = nullptr;
    }
    cRSDGeometry* CreateRSD(tRSDASkySource* source) override
    {
        made.push_back(std::make_unique<cRecordingSkyGeometry>());
        sources.push_back({std::vector<float>(source->vertices, source->vertices + 7 * source->vertexCount),
                           std::vector<unsigned short>(source->indices, source->indices + source->indexCount),
                           made.back().get()});
        return made.back().get();
    }
};

// The null device's layered-sky pipeline, answered by the recording interface.
class cRecordingSkyPipeline : public cRenderPipeline
{
public:
    cRecordingSkyPipeline() { SetPipelineInterface(new cRecordingSkyInterface); }
    static void* Instance() { return new cRecordingSkyPipeline; }
};

class BspSkyPipeline : public test::FrameTest
{
protected:
    void SetUp() override
    {
        static cRenderPipelineReplicator record("ASkyNULL", &cRecordingSkyPipeline::Instance, nullptr);
        if (!cRenderPipelineReplicator::FindPipelineReplicator("ASkyNULL"))
            cRenderPipelineReplicator::AddPipelineReplicator(&record);
        ASSERT_EQ(rsdManager, nullptr) << "the recorded geometry is owned here";
        FrameTest::SetUp();
        pipelines = std::make_unique<cRenderPipelineManager>();
        renderPipelineManager = pipelines.get();
        g_skyDraws.clear();
        cRecordingSkyInterface::sources.clear();
    }
    void TearDown() override
    {
        sky.reset();
        FrameTest::TearDown();
        renderPipelineManager = nullptr;
        pipelines.reset();
        cRecordingSkyInterface::made.clear();
    }
    std::vector<tSkyStreamDraw> DrawLooking(const tVect3& dir)
    {
        camera.SetProjection(60.0f, 1.0f, 1.0f, 0.1f, 500.0f);
        camera.SetPosRot(eye, eye + dir, 0.0f);
        device.SetCamera(camera);
        g_skyDraws.clear();
        sky->Draw();
        return g_skyDraws;
    }

    std::unique_ptr<cRenderPipelineManager> pipelines;
    std::unique_ptr<cSky> sky = std::make_unique<cSky>();
    tVect3 eye{-40, 12, 7};
};

TEST_F(BspSkyPipeline, LayeredSkyFacesHandTheirGridToThePipelineAndDrawThroughIt)
{
    std::string stages;
    for (int i = 0; i < 16; ++i)
        stages += "BeginStage(); ColorGen(SHADER_VERTEX_COLOR); EndStage(); ";
    shaders->ExecuteBuffer(("function SkyLayers() BeginShader(); BeginPipeline('ASky'); " + stages +
                            "EndPipeline(); EndShader(); end")
                               .c_str());
    Shader("SkyPlain", false);
    tSkySetup setup;
    setup.halfSky = 1;
    setup.stretchV = 1;
    std::strcpy(setup.faceShader[SKY_FACE_POS_X], "SkyLayers");
    std::strcpy(setup.faceShader[SKY_FACE_NEG_X], "SkyPlain");
    sky->Init(setup);
    const int layered = sky->GetSkyBoxShader(SKY_FACE_POS_X);
    ASSERT_NE(layered, -1);
    ASSERT_NE(cPipelineInterfaceASky::GetInstance(), nullptr) << "the shader's pipeline answers";

    // One source, the face's own grid: 7 floats a vertex as the face built them.
    ASSERT_EQ(1u, cRecordingSkyInterface::sources.size());
    const auto& source = cRecordingSkyInterface::sources[0];
    tSkyVertex vertices[cSky::MAX_FACE_VERTICES];
    uint16_t indices[cSky::MAX_FACE_INDICES];
    int indexCount = 0;
    const int count = cSky::BuildFace(SKY_FACE_POS_X, setup, vertices, indices, indexCount);
    ASSERT_EQ(45, count);
    ASSERT_EQ(size_t(7 * count), source.vertices.size());
    ASSERT_EQ(size_t(indexCount), source.indices.size());
    for (int i = 0; i < count; ++i)
    {
        const float* v = &source.vertices[size_t(7 * i)];
        const tSkyVertex& want = vertices[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(want.pos, tVect3(v[0], v[1], v[2]));
        EXPECT_EQ(want.cloudU, v[3]);
        EXPECT_EQ(want.cloudV, v[4]);
        EXPECT_EQ(want.u, v[5]);
        EXPECT_EQ(want.v, v[6]);
    }
    EXPECT_EQ(5.0f, source.vertices[0]) << "the +x face stands at x = 5";
    EXPECT_EQ(1.0f, source.vertices[6 + 7 * 4]) << "stretched v runs to 1 over the half face";
    EXPECT_TRUE(std::equal(indices, indices + indexCount, source.indices.begin()));

    // Looking at it: the stream data draws once with the face's shader and the sky's values, fog off;
    // no render buffer carries the layered face.
    sky->SetDayTime(1730);
    sky->SetFogFactor(0.375f);
    sky->SetStormFactor(0.625f);
    device.EnableFog(0xFF203040u, 2.0f, 80.0f);
    std::vector<tSkyStreamDraw> draws = DrawLooking({1, 0.2f, 0});
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ(source.geometry, draws[0].geometry);
    EXPECT_EQ(layered, draws[0].shader);
    EXPECT_FALSE(draws[0].fog);
    EXPECT_EQ(1730.0f, draws[0].dayTime);
    EXPECT_EQ(0.375f, draws[0].fogFactor);
    EXPECT_EQ(0.625f, draws[0].stormFactor);
    EXPECT_TRUE(device.bufferDraws.empty());
    EXPECT_TRUE(device.GetFog());

    // Turned away: the plain face draws from its buffers, the layered face not at all.
    draws = DrawLooking({-1, 0.2f, 0});
    EXPECT_TRUE(draws.empty());
    ASSERT_EQ(1u, device.bufferDraws.size());
    EXPECT_EQ(sky->GetSkyBoxShader(SKY_FACE_NEG_X), device.bufferDraws[0].shader);
}
} // namespace
