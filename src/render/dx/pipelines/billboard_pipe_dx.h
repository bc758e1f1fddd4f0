// cBillboardPipeDX: draws one batch of billboards (cBillboardRSDDX) with one textured, alpha-tested,
// fogged indexed draw. Driven by the level's flush calling Process directly, so it lists no
// stream-data classes; anything but a billboard batch draws nothing. Its interface takes 1 to 32
// script textures and an 8-byte block: the slot of the texture holding the images, and a
// texture-manager index for a second stage (-1 none). A device with fewer than two stages draws
// no billboards.
#pragma once

#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interface.h"

class cBillboardRSDDX;

class cPipelineInterfaceBillboardDX : public cRenderPipelineInterface
{
public:
    // Byte offsets in the parameter block.
    static constexpr int TEXTURE_SLOT = 0;
    static constexpr int SECOND_TEXTURE = 4;

    cPipelineInterfaceBillboardDX() : cRenderPipelineInterface(0, nullptr, 0, nullptr) {}
    int GetParamSize() override { return 8; }
    int GetNumMinScriptTextures() override { return 1; }
    int GetNumMaxScriptTextures() override { return 32; }
    void SetDefaultPipelineParam(cRenderPipelineParam* param) override;
};

class cBillboardPipeDX : public cRenderPipeline
{
public:
    static cRenderPipelineReplicator m_Replicator;
    static const char* GetClassNameA() { return "BillboardPipeDX"; }
    static void RegisterLuaInterface(lua_State*) {}
    static void* InstanceFunction() { return new cBillboardPipeDX; }

    const char* GetName() override { return GetClassNameA(); }
    void Process(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                 cRenderPipelineParam* param) override;

private:
    cBillboardPipeDX();
    void SetStates();
    void SetImageStage(int texture);
    void SetSecondStage(int texture);
    void Draw(const cBillboardRSDDX& batch);
};
