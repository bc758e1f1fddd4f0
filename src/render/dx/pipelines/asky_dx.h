// cASkyDX: the level's sky dome as a stack of textured layers: a gradient between two textures,
// stars, three scrolling cloud layers, storm layers under a sliding mask and a haze in the fog
// colour. Colours, scrolls and blends come from the sky shader's script parameters and two
// pipeline values (haze opacity, storm phase); the detail is the shader's "skymode" capped by
// cPipelineInterfaceASky::m_skymode. Draws cRSDASkyDX only.
#pragma once

#include "render/dx/pipelines/script_inputs.h"

#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interfaces.h"

class cRSDASkyDX;

// The sky's interface while it lives is cPipelineInterfaceASky::m_pInstance, so that the sky can
// make its stream data without the pipeline.
class cPipelineInterfaceASkyDX : public cReadableInterface<cPipelineInterfaceASky>
{
public:
    cPipelineInterfaceASkyDX();
    ~cPipelineInterfaceASkyDX() override;
    // New "RSDASkyDX" stream data holding the source; null when the source is refused.
    cRSDGeometry* CreateRSD(tRSDASkySource* source) override;
};

class cASkyDX : public cRenderGeometryPipeline
{
public:
    static cRenderPipelineReplicator m_Replicator;
    static const char* GetClassNameA() { return "ASkyDX"; }
    static void RegisterLuaInterface(lua_State*) {}
    static void* InstanceFunction() { return new cASkyDX; }

    const char* GetName() override { return GetClassNameA(); }
    void Process(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                 cRenderPipelineParam* param) override;
    // Details 0, 1 and 2.
    virtual void DrawSkyLow(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                            cRenderPipelineParam* param);
    virtual void DrawSkyMedium(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                               cRenderPipelineParam* param);
    virtual void DrawSkyHigh(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                             cRenderPipelineParam* param);

private:
    cASkyDX();
    void DrawSky(int detail, cRSD* rsd, cRenderPipelineScriptParam* scriptParam, cRenderPipelineParam* param);

    cScriptInputReports m_reports;
};
