// cRenderNULL: the render device of every renderer type but Direct3D. It keeps the whole render
// core working (handles, targets, particle channels, shaders, textures, statistics) with no
// graphics interface, so that a dedicated server or a tool runs the engine's code paths and
// nothing is drawn.
#pragma once

#include "quorblet/render.h"

// Accepts every call of cRender. Its buffers and tanks keep their records and particle channels
// in memory; targets get marker handles; textures and shaders are kept as data and never drawn.
// It answers a full set of texture formats, so that every kind of texture loads.
class cRenderNULL : public cRender
{
public:
    using cRender::BeginFrame;
    using cRender::CreateBuffer;
    using cRender::CreateParticleTank;
    using cRender::CreateTarget;
    using cRender::EndFrame;

    // Appended to the pipeline and stream-data names that shaders and models give.
    static constexpr const char* EXTENSION = "NULL";

    // Installs the factories of the shaders, passes and textures that go with this device.
    cRenderNULL();

    int Init(tWindowHandle window, const tRenderParam& params) override;
    void Close() override;
    void SetParams(const tRenderParam& params) override;
    const char* GetExtension() override { return EXTENSION; }
    void Flush() override;
    // Only in windowed parameters; the record gets marker handles, nothing is created.
    int CreateTarget(int width, int height, tWindowHandle window, cRenderTarget& target,
                     int withDepth) override;
    // The frame-begun flag stays clear: nothing is ever drawn inside the frame.
    int BeginFrame() override { return 1; }
    int Flip() override;

    // The capability record this device reports.
    static tRenderCapability GetNullCapability();
    // Writes the texture and surface formats this device answers into the format words.
    static void SetNullFormats(tRenderParam& params);

protected:
    void CreateBuffer(int slot, _tRenderBufferType type, void* source, int size) override;
    void CreateParticleTank(int slot, int particleCount) override;

private:
    template <class T> void DestroyAll(cList<T*>*& list);
};
