// cRSDManager: instancing stream data by class name, the list of live objects and the
// device-reset protocol over them.
#include "quorblet/rsd_manager.h"

#include "quorblet/debug_system.h"
#include "quorblet/render_pipeline_replicator.h"
#include "quorblet/rsd.h"

// Hands out stream-data objects made from a registered class name and keeps a list of the live
// ones. Creation looks the class up, calls its instance function and lists the result; deletion
// takes the object off the list before destroying it. For a device reset the same list is walked
// to size and fill one memory block, to drop platform data and to read the block back. The block
// holds no index of its own, so the list must keep its order between Precache and Restore.
cRSDManager* rsdManager = nullptr;

cRSDManager::cRSDManager() = default;

cRSDManager::~cRSDManager()
{
    if (m_instances.Count() == 0) return;
    cDebugSystem::SendToLog(0, "Stream Data List was not empty !!!!!!!!!!!!!!\n");
    // Through DeleteFunction, so that each class's instance count and default shader stay right
    // for the managers that come after this one.
    for (int i = 0; i < m_instances.Count(); ++i)
        m_instances[i]->DeleteFunction();
}

cRSD* cRSDManager::InstanceStreamData(const char* className)
{
    // GetClass turns a null name into a null record, so null and unknown names end in the same log
    // line.
    cRenderPipelineReplicator* record = GetClass(className);
    if (!record)
    {
        cDebugSystem::SendToLog(0, "Stream Data class is not register '%s'\n", className ? className : "");
        return nullptr;
    }
    auto* rsd = static_cast<cRSD*>(record->GetInstanceFunction()());
    if (rsd) Add(rsd);
    return rsd;
}

cRSD* cRSDManager::InstanceStreamDataAndLoad(const char* className, cFile* file)
{
    cRSD* rsd = InstanceStreamData(className);
    if (rsd && !rsd->Load(file))
    {
        // A failed load leaves nothing behind: the object is unlisted and destroyed. The file
        // stays open for the caller.
        DeleteStreamData(rsd);
        return nullptr;
    }
    return rsd;
}

void cRSDManager::DeleteStreamData(cRSD* rsd)
{
    if (!rsd) return;
    if (GetIndex(rsd) < 0)
    {
        cDebugSystem::SendToLog(0, "Stream Instance %p (Name '%s') is not managed\n", static_cast<void*>(rsd),
                                rsd->GetName());
        return;
    }
    // Unlisted first, so the list holds no pointer to a destroyed object.
    Remove(rsd);
    rsd->DeleteFunction();
}

int cRSDManager::GetIndex(const cRSD* rsd) const
{
    for (int i = 0; i < m_instances.Count(); ++i)
        if (m_instances[i] == rsd) return i;
    return -1;
}

cRSD* cRSDManager::GetInstance(int position) const
{
    return position >= 0 && position < m_instances.Count() ? m_instances[position] : nullptr;
}

cRenderPipelineReplicator* cRSDManager::GetClass(const char* className) const
{
    return className ? cRenderPipelineReplicator::FindStreamReplicator(className) : nullptr;
}

int cRSDManager::GetNumClasses() const
{
    return cRenderPipelineReplicator::GetNumStreamReplicators();
}

cRenderPipelineReplicator* cRSDManager::GetClass(int position) const
{
    return cRenderPipelineReplicator::GetStreamReplicator(position);
}

unsigned cRSDManager::GetPrecacheSize() const
{
    unsigned size = 0;
    for (int i = 0; i < m_instances.Count(); ++i)
        size += m_instances[i]->GetPrecacheSize();
    return size;
}

void cRSDManager::Precache(unsigned char* block) const
{
    for (int i = 0; i < m_instances.Count(); ++i)
    {
        m_instances[i]->Precache(block);
        // Objects of 16 and 40 bytes start at offsets 0 and 16, and GetPrecacheSize asks the
        // caller for 56.
        block += m_instances[i]->GetPrecacheSize();
    }
}

void cRSDManager::DestroyPlatformData() const
{
    for (int i = 0; i < m_instances.Count(); ++i)
        m_instances[i]->DestroyPlatformData();
}

void cRSDManager::Restore(unsigned char* block) const
{
    for (int i = 0; i < m_instances.Count(); ++i)
    {
        m_instances[i]->Restore(block);
        // The size is asked after the object's Restore and must equal the one used in Precache, or
        // every later object reads from the wrong offset.
        block += m_instances[i]->GetPrecacheSize();
    }
}

void cRSDManager::Add(cRSD* rsd)
{
    // An object is listed once at most, which is why Remove can stop at a single index.
    if (GetIndex(rsd) >= 0)
    {
        cDebugSystem::SendToLog(0, "Stream Instance %p (Name '%s') is allready registed\n",
                                static_cast<void*>(rsd), rsd->GetName());
        return;
    }
    m_instances.Add(rsd);
}

void cRSDManager::Remove(cRSD* rsd)
{
    const int index = GetIndex(rsd);
    if (index >= 0) m_instances.RemoveFast(index);
}
