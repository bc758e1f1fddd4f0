// cScrContainer: named script objects with child lists, their iteration and variable walks.
#include "quorblet/scr_container.h"

#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/script_class.h"
#include "quorblet/script_machine.h"
#include "quorblet/script_state.h"
#include "quorblet/script_types.h"
#include "script/script_constants.h"
#include "script/script_memory.h"

#include <cstring>

namespace
{
// AddElement takes child lists from this pool and the destructor gives them back to it, so both
// must name the same pool.
QB_POOL_INIT_PRIORITY cMemFreeListAllocator g_childListPool("cList<cScrContainer *>",
                                                            sizeof(cList<cScrContainer*>), 32, 4);

cVMInterface* Machine()
{
    return g_pClassManager ? g_pClassManager->GetVM() : nullptr;
}

// The script classes whose variables an object of scrClass holds, own class first; stops at the
// class that extends an engine class. Calls visit(class, classIndex) until it returns true.
template <class Visit> void WalkScriptClasses(const cScrClass* scrClass, int classIndex, Visit&& visit)
{
    cVMInterface* machine = Machine();
    // The visit comes before the test for an engine base, so the extending class is itself still
    // visited.
    while (scrClass && !visit(scrClass, classIndex))
    {
        // Without a machine the base name cannot be resolved, and the walk ends after the object's
        // own class.
        if (scrClass->extendsEngine || !machine) return;
        classIndex = machine->GetClassID(scrClass->baseName);
        // An unknown base only ends the walk; what was visited so far still counts for the caller.
        if (classIndex < 0)
        {
            cDebugSystem::SendToLog(kScriptDevChannel, "WTF\n");
            return;
        }
        scrClass = machine->GetClass(classIndex);
    }
}

int VariableCount(const cScrClass* scrClass)
{
    return scrClass->variables ? scrClass->variables->Count() : 0;
}
} // namespace

cClassReplicator cScrContainer::m_replicator = {
    "cScrContainer", sizeof(cScrContainer), "cScrContainer", -1, 0, nullptr, nullptr, nullptr};

namespace
{
cClassRegistration g_containerRegistration(cScrContainer::m_replicator, &cBaseClass::m_replicator,
                                           &cScrContainer::Create);
} // namespace

cBaseClass* cScrContainer::Create()
{
    return new cScrContainer;
}

cScrContainer::cScrContainer() = default;

cScrContainer::~cScrContainer()
{
    // A destroyed container leaves its owner's children and the class manager's container list.
    if (cScrContainer* owner = GetOwner()) owner->RemElement(this);
    if (g_pClassManager) g_pClassManager->ForgetContainer(this);
    FreeIfSet(m_name);
    PoolDelete(g_childListPool, m_container);
}

cClassReplicator* cScrContainer::GetManager() const
{
    return &m_replicator;
}

void cScrContainer::DestroyClass()
{
    // With a script record and a negative object id, destruction goes through the record instead
    // of `delete this`. The member is cleared first, so that anything looking at this object
    // during Destroy finds no record, and nothing here is touched afterwards.
    if (m_scr && GetObjID() < 0)
    {
        cObjRecord* record = m_scr;
        m_scr = nullptr;
        cObjRecord::Destroy(record);
        return;
    }
    delete this;
}

int cScrContainer::IsBasedOnFull(const char* className)
{
    cVMInterface* machine = Machine();
    int engineBase = -1;
    // The script classes are asked first; without a record, a machine or a match the engine
    // classes decide.
    if (m_scr && machine && machine->IsBasedOn(m_scr->m_classIdx, className, engineBase)) return 1;
    return cBaseClass::IsBasedOn(className);
}

cScrContainer* cScrContainer::GetOwner() const
{
    // The handle's object is checked for its class: never a cast of something else.
    return dynamic_cast<cScrContainer*>(FromHandle(m_owner));
}

void cScrContainer::SetName(const char* name)
{
    // Null keeps the present name. The argument must not be this object's own m_name, which is
    // released before the copy is made.
    if (!name) return;
    FreeIfSet(m_name);
    m_name = cDebugSystem::sstrdup_dbg(name);
}

void cScrContainer::AddElement(cScrContainer* child)
{
    if (!child) return;
    // The list is made with the first child, so the other methods have to accept a null
    // m_container.
    if (!m_container)
        m_container = PoolNew<cList<cScrContainer*>>(g_childListPool, script::kChildListCapacity,
                                                     script::kChildListGrow);
    // The owner is kept as a handle, which GetOwner resolves anew on each call.
    child->m_owner = GetHandle();
    m_container->Add(child);
}

void cScrContainer::RemElement(cScrContainer* child)
{
    for (int i = 0; m_container && i < m_container->Count(); ++i)
    {
        // Only the first match goes, and the loop ends there because removal changes the
        // positions. An object that is not listed keeps its owner.
        if ((*m_container)[i] == child)
        {
            child->m_owner = kNullHandle;
            m_container->Remove(i);
            return;
        }
    }
}

cBaseClass* cScrContainer::GetElement(const char* name)
{
    // Looks at direct children only, in list order; unnamed ones are passed over, and a null name
    // finds nothing.
    for (int i = 0; name && m_container && i < m_container->Count(); ++i)
    {
        cScrContainer* child = (*m_container)[i];
        if (child->m_name && std::strcmp(child->m_name, name) == 0) return child;
    }
    return nullptr;
}

// Requires a list and a position inside it; First, Next and Last check both before they call. They
// return 0 themselves when there is no child to name.
int cScrContainer::ChildHandle(int position) const
{
    return static_cast<int>((*m_container)[position]->GetHandle());
}

int cScrContainer::First()
{
    if (!m_container) return 0;
    // The container has a single cursor, so two walks over the same one cannot be interleaved.
    m_cursor = 0;
    return m_container->Count() > 0 ? ChildHandle(0) : 0;
}

int cScrContainer::Next()
{
    if (!m_container) return 0;
    // With three children, First leaves the cursor at 0, two calls of Next give positions 1 and 2,
    // and the third parks the cursor at 3 and returns 0. Further calls stay there.
    if (m_cursor + 1 < m_container->Count()) return ChildHandle(++m_cursor);
    m_cursor = m_container->Count();
    return 0;
}

int cScrContainer::Last()
{
    if (!m_container) return 0;
    if (m_container->Count() == 0)
    {
        m_cursor = 0;
        return 0;
    }
    // Next after Last therefore returns 0, unless children have been added in between.
    m_cursor = m_container->Count() - 1;
    return ChildHandle(m_cursor);
}

void cScrContainer::CreateAndAdd(const char* className, const char* name)
{
    if (!g_pClassManager) return;
    // When no container comes back, nothing is added.
    if (cScrContainer* child = g_pClassManager->CreateContainer(className, name)) AddElement(child);
}

void cScrContainer::UpdateThis(float frameTime)
{
    // An object with a script record is updated by the class manager alone; the calls below serve
    // objects without one, or a time without a manager.
    if (m_scr && g_pClassManager)
    {
        g_pClassManager->UpdateObject(m_scr, this, frameTime);
        return;
    }
    CoreUpdate(frameTime);
    // While the object is latent, Update runs only if LatentCare agrees; CoreUpdate has already
    // run either way.
    if (IsLatent() && !LatentCare()) return;
    Update(frameTime);
}

int cScrContainer::GetNrScrVars() const
{
    if (!m_scr) return 0;
    int count = 0;
    WalkScriptClasses(m_scr->m_scrClass, GetClassID(),
                      [&](const cScrClass* scrClass, int)
                      {
                          count += VariableCount(scrClass);
                          // Never stops the walk early, so that every class in reach is counted.
                          return false;
                      });
    return count;
}

const char* cScrContainer::GetScrVar(int position, void** address, int& type, int& flags,
                                     int* classIndex) const
{
    // On a null result none of the output arguments has been written.
    if (!m_scr || position < 0) return nullptr;
    const cVarClass* found = nullptr;
    WalkScriptClasses(m_scr->m_scrClass, GetClassID(),
                      [&](const cScrClass* scrClass, int index)
                      {
                          // Positions run through the object's own class first and then its bases:
                          // with 3 own variables, position 4 becomes 1 in the base class.
                          if (position >= VariableCount(scrClass))
                          {
                              position -= VariableCount(scrClass);
                              return false;
                          }
                          // The variable's offset is in bytes while the state's data is indexed in
                          // words, hence the division by 4 below: offset 12 is word 3.
                          found = (*scrClass->variables)[position];
                          // Names the class that declares the variable, which may be a base of the
                          // object's own.
                          if (classIndex) *classIndex = index;
                          return true;
                      });
    if (!found) return nullptr;
    *address = m_scr->m_state->m_data->GetBase(found->offset / 4);
    type = found->type;
    flags = found->flags;
    return found->name;
}

int cScrContainer::GetNrCoreVars() const
{
    int count = 0;
    // Follows the engine classes through their base records; a class without export information
    // adds nothing.
    for (const cClassReplicator* record = GetManager(); record; record = record->base)
        count += record->exportInf ? record->exportInf->m_variables->Count() : 0;
    return count;
}

const char* cScrContainer::GetCoreVar(int position, void** address, int& type, int& count,
                                      cClassReplicator** declaring) const
{
    // Uses the same order as GetNrCoreVars, so positions from 0 to that count less one are valid;
    // a negative one skips the loop and gives null.
    for (cClassReplicator* record = GetManager(); record && position >= 0; record = record->base)
    {
        const int here = record->exportInf ? record->exportInf->m_variables->Count() : 0;
        if (position >= here)
        {
            position -= here;
            continue;
        }
        // The key's index is a byte offset from the start of this object, and the address handed
        // out is writable although the method is const.
        const cExportKey* key = (*record->exportInf->m_variables)[position];
        *address = const_cast<char*>(reinterpret_cast<const char*>(this)) + key->m_index;
        type = key->m_type;
        count = key->m_count;
        if (declaring) *declaring = record;
        return key->m_name;
    }
    return nullptr;
}
