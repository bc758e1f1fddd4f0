// cRenderPipeline: the base of every drawing procedure a shader may choose instead of fixed
// passes. Shared by reference count through the pipeline manager; the device switches between
// pipelines with ChangePipeline, which ends the current one and begins the next. A pipeline owns
// its interface (what shader scripts may set on it) and the list of stream-data classes it draws.
#pragma once

#include "quorblet/matrix.h"
#include "quorblet/render_pipeline_replicator.h"

class cRSD;
class cRenderPipelineInterface;
class cRenderPipelineScriptParam;
class cRenderPipelineParam;
struct tShaderState;

class cRenderPipeline
{
public:
    // The record of "GenericPipeline".
    static cRenderPipelineReplicator m_Replicator;
    static const char* GetClassNameA() { return "GenericPipeline"; }
    // Registers no script functions.
    static void RegisterLuaInterface(lua_State*) {}

    virtual const char* GetName() { return GetClassNameA(); }
    virtual ~cRenderPipeline();
    cRenderPipeline(const cRenderPipeline&) = delete;
    cRenderPipeline& operator=(const cRenderPipeline&) = delete;

protected:
    virtual void DeleteFunction() { delete this; }

public:
    // Makes this the device's current pipeline; derived pipelines draw the stream data here.
    virtual void Process(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                         cRenderPipelineParam* param);
    virtual void BeginPipeline() {}
    virtual void EndPipeline() {}
    // Deletes the interface held so far and keeps this one.
    virtual void SetPipelineInterface(cRenderPipelineInterface* pipelineInterface);
    // Bytes of device data saved across a device reset, and the save, release and rebuild.
    virtual unsigned GetPrecacheSize() { return 0; }
    virtual void Precache(unsigned char* /*block*/) {}
    virtual void DestroyPlatformData() {}
    virtual void Restore(unsigned char* /*block*/) {}

    void AddRef() { ++m_nRef; }
    int DecRef() { return --m_nRef; }
    int GetRef() const { return m_nRef; }
    cRenderPipelineInterface* GetPipelineInterface() const { return m_pInterface; }
    // Null outside the list.
    cRenderPipelineReplicator* GetSupportedStreamDataType(int i) const
    {
        return i >= 0 && i < m_nSupported ? m_pSupported[i] : nullptr;
    }
    int GetNumSupportedStreamDataType() const { return m_nSupported; }

protected:
    friend class cRenderPipelineManager;

    cRenderPipeline() = default;
    static void* InstanceFunction() { return new cRenderPipeline; }
    // For derived pipelines: the stream-data classes they draw (the pipeline owns the array).
    void SetSupportedStreamDataTypes(cRenderPipelineReplicator** classes, int count);

    int m_nRef = 1;
    cRenderPipelineInterface* m_pInterface = nullptr;
    cRenderPipelineReplicator** m_pSupported = nullptr;
    int m_nSupported = 0;
};

// The base of pipelines that draw geometry stream data, also into shadow maps, with projected
// shadows and as decals. The base only switches the device to itself.
class cRenderGeometryPipeline : public cRenderPipeline
{
public:
    static const char* GetClassNameA() { return "GenericGeometryPipeline"; }
    static void RegisterLuaInterface(lua_State*) {}
    // Bit (bone mod 32) of word (bone / 32): non-zero when the bone is visible.
    static unsigned IsBoneVisible(int bone, const unsigned* mask)
    {
        return mask[bone >> 5] & (1u << (bone & 31));
    }

    const char* GetName() override { return GetClassNameA(); }
    virtual void ProcessInShadowMap(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                                    cRenderPipelineParam* param);
    virtual void ProcessShadowed(int light, m4x4& projection, float strength, cRSD* rsd, tShaderState* state,
                                 cRenderPipelineScriptParam* scriptParam, cRenderPipelineParam* param);
    virtual void ProcessDecal(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                              cRenderPipelineParam* param);

protected:
    cRenderGeometryPipeline() = default;
    // Makes this the device's current pipeline.
    void MakeCurrent();
};
