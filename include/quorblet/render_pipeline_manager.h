// cRenderPipelineManager: instances pipelines by class name with the device's extension, keeps
// one shared instance per name by reference count, and saves and restores the instances' device
// data around a device reset.
#pragma once

#include "quorblet/list.h"

struct lua_State;
class cRenderPipeline;
class cRenderPipelineReplicator;

class cRenderPipelineManager
{
public:
    // Longest full name (class name and extension) that is looked up.
    static constexpr int MAX_NAME_LENGTH = 127;

    cRenderPipelineManager();
    // Pipelines still held are logged and deleted.
    virtual ~cRenderPipelineManager();
    cRenderPipelineManager(const cRenderPipelineManager&) = delete;
    cRenderPipelineManager& operator=(const cRenderPipelineManager&) = delete;

    // With the extension of the global device ("DX", "NULL"; none without a device).
    cRenderPipeline* InstancePipeline(const char* name);
    // Name plus extension (null: none), matched exactly; without such a class, the stand-in of the
    // name (cRenderStandInPipeline); otherwise, or for a too long name, logged and null. A second request for
    // a name shares the instance.
    cRenderPipeline* InstancePipeline(const char* name, const char* extension);
    // Drops one reference; the last deletes the pipeline and nulls the caller's pointer.
    void DeletePipeline(cRenderPipeline*& pipeline);

    int GetIndex(const cRenderPipeline* pipeline) const;
    int GetIndex(const char* name) const;
    int IsManaged(const cRenderPipeline* pipeline) const { return GetIndex(pipeline) >= 0; }
    int IsManaged(const char* name) const { return GetIndex(name) >= 0; }
    int GetNumInstances() const { return m_pInstances->Count(); }
    cRenderPipeline* GetInstance(int position) const;

    cRenderPipelineReplicator* GetClass(const char* name) const;
    cRenderPipelineReplicator* GetClass(int position) const;
    int GetNumClasses() const;
    int IsClassRegisted(const char* name) const { return GetClass(name) != nullptr; }
    // Each registered pipeline class's script functions, in table order.
    void RegisterClassesLuaInterface(lua_State* L);

    // The save block: an instance count, then each instance's own block in list order.
    unsigned GetPrecacheSize() const;
    void Precache(unsigned char* block);
    // Reads a block written by the same instances in the same order.
    void Restore(unsigned char* block);
    void DestroyPlatformData();

protected:
    void Add(cRenderPipeline* pipeline);
    // The last entry moves into the freed position.
    void Remove(cRenderPipeline* pipeline);

private:
    cList<cRenderPipeline*>* m_pInstances;
};

extern cRenderPipelineManager* renderPipelineManager;
