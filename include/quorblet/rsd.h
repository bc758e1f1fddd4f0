// cRSD: the base of every render stream-data class (drawable geometry in the layout one back end
// and one family of pipelines want). Objects are made by class name through rsdManager
// (InstanceStreamData) and destroyed only through rsdManager->DeleteStreamData. Each class has its
// own instance count, default shader and registration record (declared with QB_RSD_CLASS); the
// record is defined and registered at library load in the registrations file.
#pragma once

#include "quorblet/render_pipeline_replicator.h"

#include <cstdio>
#include <new>

class cFile;
class cRSDManager;

// The per-class statics and the virtual operations that report a class's identity. The class
// defines its statics with QB_DEFINE_RSD_CLASS; a class with a default shader also declares
// `static const char* GetDefaultShaderName()`.
#define QB_RSD_CLASS(Class, RegisteredName)                                                                  \
public:                                                                                                      \
    static cRenderPipelineReplicator m_Replicator;                                                           \
    static int m_nNumInstances;                                                                              \
    static int m_nDefaultShader;                                                                             \
    static const char* GetClassNameA()                                                                       \
    {                                                                                                        \
        return RegisteredName;                                                                               \
    }                                                                                                        \
    static cRenderPipelineReplicator* GetClassReplicator()                                                   \
    {                                                                                                        \
        return &m_Replicator;                                                                                \
    }                                                                                                        \
    const char* GetName() override                                                                           \
    {                                                                                                        \
        return GetClassNameA();                                                                              \
    }                                                                                                        \
    cRenderPipelineReplicator* GetReplicator() override                                                      \
    {                                                                                                        \
        return &m_Replicator;                                                                                \
    }                                                                                                        \
    int GetDefaultShader() override                                                                          \
    {                                                                                                        \
        return LoadDefaultShader(m_nDefaultShader, GetDefaultShaderName());                                  \
    }                                                                                                        \
                                                                                                             \
protected:                                                                                                   \
    void DeleteFunction() override                                                                           \
    {                                                                                                        \
        ReleaseClassInstance(m_nNumInstances, m_nDefaultShader);                                             \
        delete this;                                                                                         \
    }                                                                                                        \
    static void* InstanceFunction()                                                                          \
    {                                                                                                        \
        return CountInstance(new (std::nothrow) Class, m_nNumInstances);                                     \
    }                                                                                                        \
                                                                                                             \
private:

#define QB_DEFINE_RSD_CLASS(Class)                                                                           \
    int Class::m_nNumInstances = 0;                                                                          \
    int Class::m_nDefaultShader = DEFAULT_SHADER_UNKNOWN

class cRSD
{
public:
    // m_nDefaultShader before the first look-up, and for a class without a default shader.
    static constexpr int DEFAULT_SHADER_UNKNOWN = -2;
    static constexpr int NO_DEFAULT_SHADER = -1;

    static cRenderPipelineReplicator m_Replicator;
    static int m_nNumInstances;
    static int m_nDefaultShader;
    static const char* GetClassNameA() { return "GenericRSD"; }
    static cRenderPipelineReplicator* GetClassReplicator() { return &m_Replicator; }
    static const char* GetDefaultShaderName() { return nullptr; }

    // --- virtual operations, in slot order ---
    // The registered class name.
    virtual const char* GetName() { return GetClassNameA(); }
    virtual ~cRSD() = default;

protected:
    // The only way the manager destroys an instance: counts it out, releases the class's default
    // shader with the class's last instance, and deletes the object.
    virtual void DeleteFunction();

public:
    virtual cRenderPipelineReplicator* GetReplicator() { return &m_Replicator; }
    // Index of the class's default shader, loaded on first use (tRenderShaderLink); -1 when it
    // has none or it could not be loaded.
    virtual int GetDefaultShader();
    virtual int Load(cFile*) { return 0; }
    virtual unsigned Save(FILE*) { return 0; }
    // The device-reset protocol: bytes to keep, keep them, release device objects, rebuild.
    virtual unsigned GetPrecacheSize() { return 0; }
    virtual void Precache(unsigned char*) {}
    virtual void DestroyPlatformData() {}
    virtual void Restore(unsigned char*) {}

    unsigned GetMemSize() const { return m_nMemSize; }

    cRSD(const cRSD&) = delete;
    cRSD& operator=(const cRSD&) = delete;

protected:
    friend class cRSDManager;

    cRSD() = default;
    void SetMemSize(unsigned size) { m_nMemSize = size; }

    static void* InstanceFunction();
    // The shared bodies of the per-class operations of QB_RSD_CLASS.
    static void* CountInstance(cRSD* made, int& instances);
    static void ReleaseClassInstance(int& instances, int& defaultShader);
    static int LoadDefaultShader(int& defaultShader, const char* name);

private:
    unsigned m_nMemSize = 0;
};
