// The pipeline tests' device and globals.
#include "pipeline_fixture.h"

#include "quorblet/shader_manager.h"

#include <vector>

namespace test
{
void PipelineTest::SetUp()
{
    // The scope opens before the base SetUp makes the device and is closed last in TearDown, so
    // the filter holds for the device's whole life.
    if (m_filter) m_filterScope.emplace(*m_filter);
    RenderDXFilesTest::SetUp();
    if (IsSkipped()) return;
    m_previousPipelines = renderPipelineManager;
    m_previousStreams = rsdManager;
    renderPipelineManager = &m_pipelines;
    rsdManager = &m_streams;
}

void PipelineTest::TearDown()
{
    // Stream data let go while the device still exists.
    while (m_streams.GetNumInstances() > 0)
        m_streams.DeleteStreamData(m_streams.GetInstance(0));
    RenderDXFilesTest::TearDown();
    // The globals go back after the base teardown, so code it runs still finds this fixture's
    // managers through them.
    renderPipelineManager = m_previousPipelines;
    rsdManager = m_previousStreams;
    m_filterScope.reset();
}

int PipelineTest::LoadShader(const std::string& name, const std::string& body)
{
    shaderManager->ExecuteBuffer(
        ("function " + name + "() BeginShader(); " + body + " EndShader(); end").c_str());
    return shaderManager->LoadShader(name.c_str());
}

void PipelineTest::ReleaseShader(int shader)
{
    render->ChangePipeline(nullptr);
    shaderManager->DeleteShader(shader);
}

void PipelineTest::ResetDeviceData()
{
    std::vector<unsigned char> pipelines(m_pipelines.GetPrecacheSize());
    // The extra byte keeps the buffer from being empty when the precache size is 0, so data()
    // points at real storage.
    std::vector<unsigned char> streams(m_streams.GetPrecacheSize() + 1);
    m_pipelines.Precache(pipelines.data());
    m_streams.Precache(streams.data());
    m_pipelines.DestroyPlatformData();
    m_streams.DestroyPlatformData();
    // Both sides are saved before either is released, and the rebuild runs in reverse: streams
    // first, then pipelines.
    m_streams.Restore(streams.data());
    m_pipelines.Restore(pipelines.data());
}
} // namespace test
