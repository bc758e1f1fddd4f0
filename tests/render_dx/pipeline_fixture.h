// The Direct3D device with the render globals a pipeline needs (textures, shaders, pipelines and
// stream data), shaders loaded from script text, and frames read back. A capability filter given
// to the constructor narrows the device before it is made.
#pragma once

#include "d3d8/caps_filter.h"
#include "render_dx_fixture.h"

#include "quorblet/render_pipeline_manager.h"
#include "quorblet/rsd_manager.h"

#include <optional>
#include <string>

namespace test
{
class PipelineTest : public RenderDXFilesTest
{
protected:
    PipelineTest() = default;
    explicit PipelineTest(const platform::d3d8::tCapsFilter& filter) : m_filter(filter) {}

    void SetUp() override;
    void TearDown() override;

    // Defines the shader with the body between BeginShader and EndShader and loads it.
    int LoadShader(const std::string& name, const std::string& body);
    // The device leaves the shader's pipeline before the shader, and perhaps the pipeline, goes.
    void ReleaseShader(int shader);
    cOpenRenderDX* Render() { return m_device.Render(); }
    // What a device reset does to the pipelines and stream data: save, release, rebuild.
    void ResetDeviceData();

    cRenderPipelineManager m_pipelines;
    cRSDManager m_streams;

private:
    cRenderPipelineManager* m_previousPipelines = nullptr;
    cRSDManager* m_previousStreams = nullptr;
    std::optional<platform::d3d8::tCapsFilter> m_filter;
    std::optional<platform::d3d8::cCapsFilterScope> m_filterScope;
};
} // namespace test
