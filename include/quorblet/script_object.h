// cBaseClass: the base of every engine object that scripts can see. The class manager creates,
// updates and draws these objects; scripts read their exported variables and call their exported
// functions. The base class also carries the latent waits of the script language: a timed pause
// and a wait for another object, polled once per frame by the class manager.
#pragma once

#include "quorblet/class.h"
#include "quorblet/class_replicator.h"
#include "quorblet/script_export.h"
#include "quorblet/script_fields.h"
#include "quorblet/script_handle.h"

#include <vector>

class cByteStream;
struct cObjRecord;

// Kinds of latent wait.
enum
{
    LATENT_PAUSE = 1,
    LATENT_TARGET = 2,
};

// Every object has an engine handle from the moment it is constructed until it is destroyed;
// scripts and other objects refer to it by that handle only (see script_handle.h). A copy is a
// new object with a handle of its own.
class cBaseClass : public cClass
{
public:
    cBaseClass();
    cBaseClass(const cBaseClass& other);
    cBaseClass& operator=(const cBaseClass& other);

    ~cBaseClass() override;
    virtual cExportInf* ScrExport();
    virtual int Load(cByteStream& stream);
    virtual int Save(cByteStream& stream);
    virtual cClassReplicator* GetManager() const;
    virtual void DestroyClass();
    virtual void Update(float frameTime);
    virtual void Draw();
    virtual void Begin();
    virtual void End();
    virtual void Precache();
    virtual void Spawn();
    virtual void Init();
    virtual void Pause(float seconds);
    virtual void PauseFix(int milliseconds);
    virtual void WaitForTarget(int objectIndex);
    virtual void CoreUpdate(float frameTime);
    virtual void SetAutoUpdate(int on);
    virtual void SetAutoRemove(int on);
    virtual int IsBasedOn(const char* className);
    virtual int IsBasedOnFull(const char* className);
    virtual void* GetVarAddress(const char* name, int& type);
    virtual cExportKey* GetFncAddress(const char* name, int& frameSize, int& index, int& paramCount,
                                      int& returnType, int& latent);
    virtual cBaseClass* GetElement(const char* name);
    virtual cObjRecord* GetScr();
    virtual void LatentKill();
    virtual int LatentCare();

    // The address word (script_address.h) of what GetVarAddress finds; null when nothing matches.
    tScrAddress GetVarAddressWord(const char* name, int& type);

    static cClassReplicator& GetReplicatorRef2() { return m_replicator; }
    int IsBasedOn(const cClassReplicator& record) const;
    const char* GetClassType() const;
    const char* GetEntityType() const;

    tScrHandle GetHandle() const { return m_handle; }
    // The live object with that handle, or null. Inline: the frame pass and every engine call of a
    // script look their objects up.
    static cBaseClass* FromHandle(tScrHandle handle)
    {
        return s_liveObjects ? s_liveObjects->Get(handle) : nullptr;
    }

    int GetObjID() const { return m_objID; }
    void SetObjID(int index) { m_objID = index; }
    int GetClassID() const { return m_classID; }
    void SetClassID(int id) { m_classID = id; }
    int GetModule() const { return m_module; }
    void SetModule(int module) { m_module = module; }
    float GetLifeTime() const { return m_lifeTime; }
    int IsLatent() const { return m_latent; }
    int GetLatentKind() const { return m_latentKind; }
    void SetLatent(char kind);
    void UnSetLatent(char kind);
    // The object waited for; null when none was set or it has been destroyed.
    cBaseClass* GetTarget() const { return FromHandle(m_target); }
    void SetTarget(cBaseClass* target) { m_target = target ? target->m_handle : kNullHandle; }

    int SearchVarOffset(const char* name, int& type) const
    {
        return s_SearchVarOffset(GetManager(), name, type);
    }
    cExportKey* SearchFncKey(const char* name) const { return s_SearchFncKey(GetManager(), name); }
    // Byte offset of the exported variable on the record's base chain (type receives its code), or -1.
    static int s_SearchVarOffset(const cClassReplicator* record, const char* name, int& type);
    static cExportKey* s_SearchFncKey(const cClassReplicator* record, const char* name);

    static void TraceStacks(const char* text);

    // Export of a class's members (called from ScrExport) and of static members.
    static void s_ExportVar(cExportInf* information, const char* className, const char* name, int offset,
                            int type);
    static void s_ExportVarEd(cExportInf* information, const char* className, const char* name, int offset,
                              int type, int editorCount);
    static void s_ExportStaticVar(void* address, const char* name, int type, int unused);
    static void s_ExportConstantInt(const char* name, int value, int unused);
    static void s_ExportConstantFloat(const char* name, float value, int unused);
    template <class F> static void s_ExportFunction(cExportInf* information, F function, cExportKey* key)
    {
        BindCall(key, tScrCall::Member(function));
        information->AddFunction(key);
    }
    template <class F>
    static void s_ExportBaseFunction(cExportInf* information, F function, cExportKey* key, int coreId)
    {
        s_ExportFunction(information, function, key);
        key->m_flags |= coreId;
        if (coreId > m_maxID) m_maxID = coreId;
    }
    template <class F> static void s_ExportStaticFunction(F function, cExportKey* key, int /*unused*/)
    {
        BindCall(key, tScrCall::Static(function));
        AddStaticFunction(key);
    }

    static cClassReplicator m_replicator;
    static int m_maxID;
    // What Load and Save keep of every engine object: the wait and its target, the lifetime and
    // the module id. The index and class id are given again when the object is re-created.
    static constexpr int kSaveFieldCount = 7;
    static const tScriptVar m_saveData[kSaveFieldCount];
    // Object references read by ScrLoadFields, resolved at the end of cClassManager::Load.
    static std::vector<tScrFieldLink> m_loader;

private:
    // Enters a new object in the table of live objects; its handle.
    static tScrHandle Register(cBaseClass* object);
    // That table (cClassManager::GetEngineObjects), once an object was made.
    static inline cHandleTable<cBaseClass>* s_liveObjects = nullptr;
    static void BindCall(cExportKey* key, const tScrCall& call);
    // Word index in the record's data stack of the script variable of that name, or -1.
    int ScriptVarWord(const char* name, int& type);
    static void AddStaticFunction(cExportKey* key);

    float m_lifeTime;
    float m_pauseLength;
    float m_pauseStart;
    int m_objID;
    int m_classID;
    int m_latent;
    char m_latentKind;
    int m_module;
    tScrHandle m_target;
    tScrHandle m_handle;
};
