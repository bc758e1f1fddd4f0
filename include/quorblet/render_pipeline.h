// cRenderPipeline: the base of every drawing procedure a shader may choose instead of fixed
// passes. Shared by reference count; the device switches between pipelines with ChangePipeline,
// which ends the current one and begins the next.
#pragma once

class cRSD;
class cRenderPipelineScriptParam;
class cRenderPipelineParam;
struct tShaderState;

class cRenderPipeline
{
public:
    static const char* GetClassNameA() { return "GenericPipeline"; }

    virtual const char* GetName() { return GetClassNameA(); }
    virtual ~cRenderPipeline() = default;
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
    // Bytes of device data saved across a device reset, and the save, release and rebuild.
    virtual unsigned GetPrecacheSize() { return 0; }
    virtual void Precache(unsigned char* block) {}
    virtual void DestroyPlatformData() {}
    virtual void Restore(unsigned char* block) {}

    void AddRef() { ++m_nRef; }
    int DecRef() { return --m_nRef; }
    int GetRef() const { return m_nRef; }

protected:
    cRenderPipeline() = default;

    int m_nRef = 1;
};
