// cRenderPipelineManager: instancing by name, sharing, release and the device-reset block.
#include "quorblet/render_pipeline_manager.h"

#include "quorblet/debug_system.h"
#include "quorblet/render.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_stand_in.h"

#include <cstdio>
#include <cstring>

cRenderPipelineManager* renderPipelineManager = nullptr;

cRenderPipelineManager::cRenderPipelineManager() : m_pInstances(new cList<cRenderPipeline*>(64, 64)) {}

cRenderPipelineManager::~cRenderPipelineManager()
{
    // Whatever is still listed is destroyed whatever its reference count, so holders must have
    // given their pipelines back before the manager goes.
    if (m_pInstances->Count()) cDebugSystem::SendToLog(0, "Not all the pipelines were freed\n");
    for (int i = 0; i < m_pInstances->Count(); ++i)
        (*m_pInstances)[i]->DeleteFunction();
    delete m_pInstances;
}

cRenderPipeline* cRenderPipelineManager::InstancePipeline(const char* name)
{
    return InstancePipeline(name, render ? render->GetExtension() : nullptr);
}

cRenderPipeline* cRenderPipelineManager::InstancePipeline(const char* name, const char* extension)
{
    char fullName[MAX_NAME_LENGTH + 1];
    const int length =
        std::snprintf(fullName, sizeof fullName, "%s%s", name ? name : "", extension ? extension : "");
    // snprintf returns the length the full text needs even when it cuts the text, so a larger
    // result means fullName is truncated and could match the wrong class.
    if (length < 0 || length > MAX_NAME_LENGTH)
    {
        cDebugSystem::SendToLog(0, "Pipeline class name longer than %d characters refused: '%s'\n",
                                MAX_NAME_LENGTH, fullName);
        return nullptr;
    }
    // The device's own class first; a stand-in serves the interface names it does not define.
    cRenderPipelineReplicator* record = cRenderPipelineReplicator::FindPipelineReplicator(fullName);
    const tPipelineInterfaceRepl* standIn =
        record ? nullptr : cRenderStandInPipeline::FindStandIn(name, extension);
    if (!record && !standIn)
    {
        cDebugSystem::SendToLog(0, "Pipeline class is not registered '%s'\n", fullName);
        return nullptr;
    }
    const int index = GetIndex(record ? fullName : name);
    if (index >= 0)
    {
        (*m_pInstances)[index]->AddRef();
        return (*m_pInstances)[index];
    }
    // The instance function returns an untyped pointer that static_cast does not adjust, so it
    // must be the address of the cRenderPipeline part. A null result is passed on without being
    // listed.
    cRenderPipeline* pipeline = record ? static_cast<cRenderPipeline*>(record->GetInstanceFunction()())
                                       : new cRenderStandInPipeline(*standIn, extension);
    if (pipeline) Add(pipeline);
    return pipeline;
}

void cRenderPipelineManager::DeletePipeline(cRenderPipeline*& pipeline)
{
    if (!pipeline) return;
    // Tested before DecRef so that the count of a pipeline this manager does not list stays
    // untouched.
    if (!IsManaged(pipeline))
    {
        cDebugSystem::SendToLog(0, "Pipeline instance '%s' %p is not managed\n", pipeline->GetName(),
                                static_cast<void*>(pipeline));
        return;
    }
    if (pipeline->DecRef() > 0) return;
    Remove(pipeline);
    pipeline->DeleteFunction();
    pipeline = nullptr;
}

int cRenderPipelineManager::GetIndex(const cRenderPipeline* pipeline) const
{
    for (int i = 0; i < m_pInstances->Count(); ++i)
        if ((*m_pInstances)[i] == pipeline) return i;
    return -1;
}

int cRenderPipelineManager::GetIndex(const char* name) const
{
    for (int i = 0; name && i < m_pInstances->Count(); ++i)
        if (std::strcmp((*m_pInstances)[i]->GetName(), name) == 0) return i;
    return -1;
}

cRenderPipeline* cRenderPipelineManager::GetInstance(int position) const
{
    return position >= 0 && position < m_pInstances->Count() ? (*m_pInstances)[position] : nullptr;
}

cRenderPipelineReplicator* cRenderPipelineManager::GetClass(const char* name) const
{
    return cRenderPipelineReplicator::FindPipelineReplicator(name);
}

cRenderPipelineReplicator* cRenderPipelineManager::GetClass(int position) const
{
    return cRenderPipelineReplicator::GetPipelineReplicator(position);
}

int cRenderPipelineManager::GetNumClasses() const
{
    return cRenderPipelineReplicator::GetNumPipelineReplicators();
}

void cRenderPipelineManager::RegisterClassesLuaInterface(lua_State* L)
{
    for (int i = 0; i < GetNumClasses(); ++i)
        if (auto lua = GetClass(i)->GetLuaRegistrationFunction()) lua(L);
}

unsigned cRenderPipelineManager::GetPrecacheSize() const
{
    // The 4 bytes hold the instance count; two pipelines of 12 and 20 bytes give 4 + 12 + 20 = 36,
    // with their data at offsets 4 and 16.
    unsigned size = 4;
    for (int i = 0; i < m_pInstances->Count(); ++i)
        size += (*m_pInstances)[i]->GetPrecacheSize();
    return size;
}

void cRenderPipelineManager::Precache(unsigned char* block)
{
    const int32_t count = m_pInstances->Count();
    std::memcpy(block, &count, 4);
    unsigned char* at = block + 4;
    for (int i = 0; i < count; ++i)
    {
        cRenderPipeline* pipeline = (*m_pInstances)[i];
        pipeline->Precache(at);
        at += pipeline->GetPrecacheSize();
    }
}

void cRenderPipelineManager::Restore(unsigned char* block)
{
    int32_t count;
    std::memcpy(&count, block, 4);
    // Checked before any pipeline reads the block, because a different number of instances would
    // pair data with the wrong pipeline or run past the end.
    if (count != m_pInstances->Count())
    {
        cDebugSystem::SendToLog(0,
                                "Pipeline block of %d instances does not match the %d held; not restored\n",
                                count, m_pInstances->Count());
        return;
    }
    unsigned char* at = block + 4;
    for (int i = 0; i < count; ++i)
    {
        cRenderPipeline* pipeline = (*m_pInstances)[i];
        pipeline->Restore(at);
        // GetPrecacheSize must give the same value here as during Precache, or the following
        // pipelines read from the wrong offset.
        at += pipeline->GetPrecacheSize();
    }
}

void cRenderPipelineManager::DestroyPlatformData()
{
    for (int i = 0; i < m_pInstances->Count(); ++i)
        (*m_pInstances)[i]->DestroyPlatformData();
}

void cRenderPipelineManager::Add(cRenderPipeline* pipeline)
{
    // A second entry for the same pointer would make the destructor call DeleteFunction on it
    // twice.
    if (IsManaged(pipeline))
    {
        cDebugSystem::SendToLog(0, "Pipeline instance '%s' %p is allready managed\n", pipeline->GetName(),
                                static_cast<void*>(pipeline));
        return;
    }
    m_pInstances->Add(pipeline);
}

void cRenderPipelineManager::Remove(cRenderPipeline* pipeline)
{
    const int index = GetIndex(pipeline);
    if (index < 0)
    {
        cDebugSystem::SendToLog(0, "Pipeline instance '%s' %p is not managed\n", pipeline->GetName(),
                                static_cast<void*>(pipeline));
        return;
    }
    m_pInstances->RemoveFast(index);
}
