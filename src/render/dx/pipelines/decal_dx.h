// cDecalDX: the device's "Decal" pipeline. It takes part in pipeline switching and draws nothing:
// decal geometry is drawn by the pipelines that draw decals themselves.
#pragma once

#include "quorblet/render_pipeline.h"

class cDecalDX : public cRenderGeometryPipeline
{
public:
    static cRenderPipelineReplicator m_Replicator;
    static const char* GetClassNameA() { return "DecalDX"; }
    static void RegisterLuaInterface(lua_State*) {}
    static void* InstanceFunction() { return new cDecalDX; }

    const char* GetName() override { return GetClassNameA(); }

private:
    cDecalDX();
};
