// The Direct3D device every back-end benchmark draws through: a hidden square window and a
// windowed device on it, installed as the global `render` for the program's lifetime, with the
// render managers pipelines draw through.
#pragma once

#include "quorblet/file_manager.h"
#include "quorblet/render_params.h"
#include "quorblet/render_pipeline_manager.h"
#include "quorblet/rsd_manager.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"
#include "render/dx/render_dx.h"
#include "window/window.h"

#include <memory>

namespace bench
{
// The triangles one frame drew with one-pass shaders: the device counts a draw once for the
// shader's call and once for each pass it draws, up to the next flip.
template <class Frame> int OnePassFrameTriangles(Frame frame)
{
    const int before = cRender::GetTriangleCount();
    frame();
    return (cRender::GetTriangleCount() - before) / 2;
}

class cBenchDeviceDX
{
public:
    // withTargets: the device also gets formats for textures drawn into (render targets).
    cBenchDeviceDX(const char* windowClassName, int size, bool withTargets = false)
    {
        using namespace platform;
        const tWindowClass windowClass{0,       DefWindowProcedure, nullptr,
                                       nullptr, tCursor::Arrow,     windowClassName};
        RegisterWindowClass(windowClass);
        window = CreateWindow(windowClassName, "bench", WS_POPUP, 0, 0, size, size, nullptr, nullptr);
        if (!window) return;
        device = std::make_unique<cRenderDX>();
        if (!device->Init(window, WindowedParams(size, withTargets)))
        {
            device.reset();
            return;
        }
        render = device.get();
    }
    ~cBenchDeviceDX() { Close(); }
    cBenchDeviceDX(const cBenchDeviceDX&) = delete;
    cBenchDeviceDX& operator=(const cBenchDeviceDX&) = delete;

    bool Ready() const { return device != nullptr; }
    cRenderDX& Device() { return *device; }

    // The texture, shader, pipeline and stream-data managers, files found below homeDirectory.
    void CreateManagers(const char* homeDirectory = nullptr)
    {
        if (homeDirectory)
        {
            if (!fileManager) InitPakFileManager(".zip", 2);
            fileManager->AddHomeDirectory(homeDirectory, 0);
        }
        textureManager = new cTextureManager;
        shaderManager = new cShaderManager;
        renderPipelineManager = new cRenderPipelineManager;
        rsdManager = new cRSDManager;
        managers = true;
    }

    // Releases the managers and the device; the caller deletes what it made on them first.
    void Close()
    {
        if (!device) return;
        if (managers) DeleteManagers();
        render = nullptr;
        device->Close();
        device.reset();
    }

private:
    void DeleteManagers()
    {
        delete rsdManager;
        rsdManager = nullptr;
        delete shaderManager;
        shaderManager = nullptr;
        delete renderPipelineManager;
        renderPipelineManager = nullptr;
        delete textureManager;
        textureManager = nullptr;
        managers = false;
    }

    static tRenderParam WindowedParams(int size, bool withTargets)
    {
        tRenderParam params{};
        params.word[RPARAM_WIDTH] = size;
        params.word[RPARAM_HEIGHT] = size;
        params.word[RPARAM_WINDOWED] = 1;
        params.word[RPARAM_BACKBUFFER] = PF_X8R8G8B8;
        params.word[RPARAM_DEPTH] = PF_D24S8;
        params.word[RPARAM_TEXTURE_ALPHA] = PF_A8R8G8B8;
        params.word[RPARAM_TEXTURE] = PF_X8R8G8B8;
        params.word[RPARAM_FILTER_REQUESTED] = RENDER_FILTER_BILINEAR;
        params.word[RPARAM_FILTER_SUPPORTED] = RENDER_FILTER_BILINEAR;
        params.word[RPARAM_GAMMA] = params.word[RPARAM_BRIGHTNESS] = params.word[RPARAM_CONTRAST] = 50;
        if (withTargets)
        {
            params.word[RPARAM_TARGET] = PF_X8R8G8B8;
            params.word[RPARAM_TARGET_ALPHA] = PF_A8R8G8B8;
            params.word[RPARAM_TARGET_DEPTH] = params.word[RPARAM_TARGET_ALPHA_DEPTH] = PF_D24S8;
        }
        return params;
    }

    tWindowHandle window = nullptr;
    std::unique_ptr<cRenderDX> device;
    bool managers = false;
};
} // namespace bench
