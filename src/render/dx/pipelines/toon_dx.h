// cToonDX: cartoon shading of rigid and skinned toon geometry (cRSDToonRigidDX, cRSDToonBlendedDX)
// through four precompiled vertex programs. The shading pass lights each vertex with one
// directional light and reads a ramp texture at 0.5 N.L + 0.5 (banded light); the outline pass,
// when "outline" is above 0, draws the model again pushed out along its normals, black, and pushed
// back in depth, so that a dark rim shows around the silhouette. Decals on toon models are drawn
// with the shading pass only, lit like the model whose shader the decal records. Anything but toon
// geometry or its decals, and a device with fewer than two stages, draws nothing.
#pragma once

#include "render/dx/pipelines/script_inputs.h"

#include "d3d8/d3d8.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interfaces.h"

class cRSDRigidDX;
class cRSDBlendedDX;
struct tToonInputs;
struct tToonPass;

class cPipelineInterfaceToonDX : public cReadableInterface<cPipelineInterfaceToon>
{
public:
    enum
    {
        FOG_DISABLE,
        ALPHA_TEST,
        ALPHA_REF,
        CULL
    };
    enum
    {
        OUTLINE,
        COLOR
    };
};

class cToonDX : public cRenderGeometryPipeline
{
public:
    static cRenderPipelineReplicator m_Replicator;
    static const char* GetClassNameA() { return "ToonDX"; }
    static void RegisterLuaInterface(lua_State*) {}
    static void* InstanceFunction() { return new cToonDX; }

    ~cToonDX() override;
    const char* GetName() override { return GetClassNameA(); }
    void Process(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                 cRenderPipelineParam* param) override;
    // The decal's own shader gives its texture, alpha test and blend; the shader the decal records
    // (the toon model's) gives the colour, fog, culling and ramp.
    void ProcessDecal(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                      cRenderPipelineParam* param) override;
    void DestroyPlatformData() override;
    void Restore(unsigned char*) override;

private:
    // The four programs: rigid outline and shading, skinned outline and shading.
    enum eProgram
    {
        RIGID_OUTLINE,
        RIGID_SHADING,
        SKINNED_OUTLINE,
        SKINNED_SHADING,
        PROGRAMS
    };

    cToonDX();
    void CreateShaders();
    // A program that exists: neither released (0) nor failed (-1).
    bool Usable(eProgram program) const;
    cPipelineInterfaceToonDX& Interface() const;
    tToonInputs ReadInputs(cRenderPipelineScriptParam* scriptParam, const tShaderState* state);

    // Flushes the batch and sets what the model and its decals share; false, with nothing set, when
    // the shading program or the geometry cannot draw. EndDraw undoes what only the draw needs.
    bool BeginDraw(const cRSDRigidDX* rigid, const cRSDBlendedDX* skinned, const tToonInputs& inputs);
    void EndDraw();
    // The shading pass, and the outline when it is wanted, over rigid or skinned geometry.
    void DrawModel(const cRSDRigidDX* rigid, const cRSDBlendedDX* skinned, const tToonInputs& inputs);
    void DrawDecal(const cRSDRigidDX* rigid, const cRSDBlendedDX* skinned, const tToonInputs& inputs,
                   cRenderPipelineScriptParam* decalScript);
    // Binds the geometry's buffers, draws its meshes through the pass, unbinds them.
    void DrawMeshes(const cRSDRigidDX* rigid, const cRSDBlendedDX* skinned, tToonPass& pass);
    tToonPass ShadingPass(bool skinned, const tToonInputs& inputs) const;
    tToonPass OutlinePass(bool skinned, const tToonInputs& inputs) const;

    platform::DWORD m_shaders[PROGRAMS] = {};
    bool m_bSoftware = false;
    cScriptInputReports m_reports;
};
