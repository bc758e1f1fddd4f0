// cRSDManager: makes stream-data objects by registered class name and keeps the list of the live
// ones (global `rsdManager`). Every object it made is destroyed through DeleteStreamData; the
// list order is not stable (a removal moves the last entry into the freed place). It also runs
// the device-reset protocol over every live object, in list order.
#pragma once

#include "quorblet/list.h"
#include "quorblet/render_types.h"

class cDataItemNode;
class cFile;
class cRSD;
class cRSDGeometry;
class cRenderPipelineReplicator;

class cRSDManager
{
public:
    cRSDManager();
    // Destroys, with a message, the objects that are still live.
    virtual ~cRSDManager();
    cRSDManager(const cRSDManager&) = delete;
    cRSDManager& operator=(const cRSDManager&) = delete;

    // A new object of the class (exact name); null, with a message, for an unknown class.
    cRSD* InstanceStreamData(const char* className);
    // As InstanceStreamData, then the object's Load from the file; null when that fails.
    cRSD* InstanceStreamDataAndLoad(const char* className, cFile* file);
    // A geometry of the class built from raw arrays: a mesh data item of the positions (and the
    // normals, colours and first texture coordinates the layout has) and indexCount / 3
    // triangles, with one bone "Dummy". Null, with a message, for a class that is no geometry,
    // a vertex layout outside the table or an index outside the vertices; null when the class
    // cannot build it.
    cRSDGeometry* InstanceStreamDataAndLoad(const char* className, const void* vertices, int vertexCount,
                                            _tRenderVertexType type, const unsigned short* indices,
                                            int indexCount);
    // The same for the default stream-data class of the shader's pipeline interface, with the
    // device's extension; the lit and prelit classes, which no device registers, become the
    // device's rigid or skinned class. Null without a shader, pipeline, interface or default class.
    cRSDGeometry* InstanceStreamDataAndLoad(int shader, const void* vertices, int vertexCount,
                                            _tRenderVertexType type, const unsigned short* indices,
                                            int indexCount);
    // Destroys an object this manager made; any other is reported and left alone.
    void DeleteStreamData(cRSD* rsd);

    int GetIndex(const cRSD* rsd) const;
    int GetNumInstances() const { return m_instances.Count(); }
    // Null outside the list.
    cRSD* GetInstance(int position) const;

    // The registered classes.
    cRenderPipelineReplicator* GetClass(const char* className) const;
    int IsClassRegisted(const char* className) const { return GetClass(className) ? 1 : 0; }
    int GetNumClasses() const;
    cRenderPipelineReplicator* GetClass(int position) const;

    // The device reset: every object's bytes in one block, in list order, then the release of
    // device objects, then each object rebuilt from its own slice of the block.
    unsigned GetPrecacheSize() const;
    void Precache(unsigned char* block) const;
    void DestroyPlatformData() const;
    void Restore(unsigned char* block) const;

protected:
    // A second add is reported and changes nothing.
    void Add(cRSD* rsd);
    void Remove(cRSD* rsd);

private:
    static constexpr int LIST_STEP = 1024;

    cList<cRSD*> m_instances{LIST_STEP, LIST_STEP};
};

// Created and deleted by the render interface; null outside.
extern cRSDManager* rsdManager;
