// cScrContainer: the script object that scripts derive their own classes from: a named object
// with a list of child containers, running its script class through its own record.
#pragma once

#include "quorblet/script_object.h"

// Children are not owned: removing or destroying a container leaves its children alive. The
// owner link is a checked handle, so a child never reads a destroyed owner.
class cScrContainer : public cBaseClass
{
public:
    cScrContainer();
    ~cScrContainer() override;
    cExportInf* ScrExport() override;
    cClassReplicator* GetManager() const override;
    void DestroyClass() override;
    int IsBasedOnFull(const char* className) override;
    cBaseClass* GetElement(const char* name) override;
    // A container made as a managed object has no record of its own here: the table's is taken.
    cObjRecord* GetScr() override { return m_scr ? m_scr : cBaseClass::GetScr(); }

    // Update for a container outside the class manager's pass: wait, script or engine Update.
    virtual void UpdateThis(float frameTime);
    virtual void SetName(const char* name);
    virtual void AddElement(cScrContainer* child);
    virtual void RemElement(cScrContainer* child);
    virtual int GetNrScrVars() const;
    virtual int GetNrCoreVars() const;
    virtual const char* GetScrVar(int position, void** address, int& type, int& flags, int* classIndex) const;
    virtual const char* GetCoreVar(int position, void** address, int& type, int& count,
                                   cClassReplicator** record) const;
    // Element iteration; each returns the child's engine handle, or 0 at the end.
    virtual int First();
    virtual int Next();
    virtual int Last();
    virtual void CreateAndAdd(const char* className, const char* name);

    static cBaseClass* Create();

    const char* GetName() const { return m_name; }
    cList<cScrContainer*>* GetContainer() const { return m_container; }
    void SetScr(cObjRecord* record) { m_scr = record; }
    cScrContainer* GetOwner() const;
    int GetLocalFlag() const { return m_localFlag; }
    void AddLocalFlag(int flags) { m_localFlag |= flags; }
    void ClrLocalFlag(int flags) { m_localFlag &= ~flags; }

    static cClassReplicator m_replicator;

private:
    int ChildHandle(int position) const;

    char* m_name = nullptr;
    cList<cScrContainer*>* m_container = nullptr;
    cObjRecord* m_scr = nullptr;
    tScrHandle m_owner = kNullHandle;
    int m_cursor = 0;
    int m_localFlag = 0;
};
