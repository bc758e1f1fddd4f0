// cClassManager: the registry of script-visible engine classes and the table of live script
// objects. It creates objects from registered engine classes or from script classes of loaded
// projects, runs them every frame (UpdateAll, DrawAll), switches their states and removes them.
#pragma once

#include "quorblet/class_replicator.h"
#include "quorblet/empty_heap.h"
#include "quorblet/list.h"
#include "quorblet/mem_pool.h"
#include "quorblet/script_handle.h"
#include "quorblet/script_stack.h"

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

class cBaseClass;
class cByteStream;
class cExportInf;
class cExportKey;
struct cFncHandle;
struct cScrClass;
struct tVarHandle;
class cScrContainer;
class cState;
class cStrHash;
class cVMInterface;
struct tScrEntry;
struct tScrSaveTail;

// Record flags.
enum
{
    OBJ_SAVED = 2,
    OBJ_AUTO_REMOVE = 4,
};

// The class manager's record of one script object. Its state's data stack holds, at the object
// position, word 0 the engine object's handle, word 1 the function table word of the current
// state (ScrFncTableWord) and word 2 the object index, followed by the script class's variables.
struct cObjRecord
{
    QB_POOLED_CLASS()

    cScrClass* m_scrClass = nullptr;   // null for an object of an engine class only
    tScrHandle m_object = kNullHandle; // the engine object; taken from word 0 when first needed
    int m_stateIdx = -1;               // -1: the class's default state
    cState* m_state = nullptr;
    int m_index = -1;    // slot in the object table
    int m_classIdx = -1; // script class index; -1 for an engine-class object
    cVMStackAcc m_basePos;
    int m_flags = 0;
    int m_baseTop = 0;  // data-stack words the object itself occupies
    int m_nameKey = -1; // bucket of the object's name; -1 when unnamed

    // A record with a new context whose data stack has room for objectWords words.
    static cObjRecord* Create(int objectWords);
    // Destroys the context and, for an engine-class record, the engine object.
    static void Destroy(cObjRecord*& record);
    // Destroys the context only; the engine object is left to its other owner.
    static void Release(cObjRecord*& record);

    cBaseClass* GetObject() const;
    // Word i at the object position; null when the position is not set.
    uint32_t* ObjectWord(int i) const;
};

class cClassManager
{
public:
    cClassManager();
    virtual ~cClassManager();
    cClassManager(const cClassManager&) = delete;
    cClassManager& operator=(const cClassManager&) = delete;

    virtual int ExportClassesNoSave(const char* fileName);
    virtual int IsBasedOn(int index, const char* className);
    virtual int GetCurrentState(int index);
    virtual const char* GetCurrentStateName(int index);
    virtual const char* GetStateName(int state, int classIndex);
    virtual int GetStateID(const char* name, int classIndex);
    virtual int GetStateID(int objectIndex, const char* name);
    virtual int SetState(int objectIndex, const char* name);
    virtual int SetState(int objectIndex, int stateIndex);
    virtual void BeginOne(cObjRecord* record);
    virtual void EndOne(cObjRecord* record);
    virtual void Update(float frameTime);
    virtual void UpdateAll(float frameTime);
    virtual void DrawAll();
    virtual void UpdateOne(int index, float frameTime);
    virtual void DrawOne(int index);
    virtual void SetVM(cVMInterface* machine) { m_vm = machine; }
    virtual cVMInterface* GetVM() { return m_vm; }
    virtual void RemoveModuleObjects(int module);
    virtual void RemoveModuleContainers(int module);
    virtual int ExportClasses(const char* fileName);
    virtual int DumpClasses();
    virtual void InsertObject(cObjRecord* record, const char* name);
    virtual void EliminateContainer(cObjRecord* record);
    virtual void RemoveAllObjects(int keep);
    virtual void RemoveAllContainers();
    virtual void ConstructObjRec(cObjRecord* record, cScrClass* scrClass);

    // --- registry of engine classes ---
    // A record registered from a source file (during a module's load) takes its place among the
    // module's records in the order of their files; the records it passes are renumbered.
    static int AddReplicator(cClassReplicator* record, const char* source = nullptr);
    static void InitLists();
    static cBaseClass* CreateClass(int index);
    static void RemoveModuleReplicators(int module);
    static void FinalRelease();
    // Inline: every engine call of a script looks its class up.
    static cClassReplicator* GetReplicator(int index)
    {
        return m_replicators && index >= 0 && index < m_replicators->Count() ? (*m_replicators)[index]
                                                                             : nullptr;
    }
    static int GetReplicatorCount();

    // --- objects ---
    // Script classes of the machine are searched first, then engine classes. Object index or -1.
    int CreateInstance(const char* className, const char* objectName, int saved, cObjRecord** out);
    int CreateInstance(int index, const char* objectName, int isScript, int saved, cObjRecord** out);
    // Creates, inserts and constructs an object; reuse is a prepared record or null.
    cObjRecord* CreateManaged(int index, const char* objectName, int isScript, int saved, cObjRecord* reuse);
    void ConstructObj(cObjRecord* record);
    cScrContainer* CreateContainer(const char* className, const char* name);

    cObjRecord* GetObjectA(int index) const
    {
        return index >= 0 && index < m_objects.Count() ? m_objects[index] : nullptr;
    }
    cObjRecord* GetObjectA(const char* name) const;
    int GetObjectCount() const;
    // The record's engine object, taken from word 0 of its object position when not yet known.
    cBaseClass* TakeObject(cObjRecord* record);
    // Checked handle of the record in a slot (null for an empty slot), and back. Record handles are
    // held by engine code only, never by script words, so they are 64 bits wide: a slot index and a
    // 32-bit generation, which a running game never spends; a stale one never names a later record.
    tScrRecordHandle GetRecordHandle(int index) const;
    cObjRecord* GetObjectByHandle(tScrRecordHandle handle) const;
    // Writes {engine object handle, function table word, index} for a record matching the
    // filter (positive: script class index; 0 or less: minus the engine class id), else {0, -1, -1}.
    static void GetInstance(int index, uint32_t* out, int filter);

    // 1 when a record was removed or an emptied slot freed; 0 for a bad or already free slot.
    int RemoveObject(int index);
    void RemoveVolatile();
    void AddAutoUpdate(int index);
    void RemAutoUpdate(int index);
    void ForgetContainer(cScrContainer* container);
    // One object's frame update: CoreUpdate, then the wait, a resumed script, the script's Update
    // or the engine's.
    void UpdateObject(cObjRecord* record, cBaseClass* object, float frameTime);
    // Discards whatever the object's script was running; the object returns to its default state.
    void ForceReturn(int index);

    // --- engine calls into scripts (class_manager_calls.cpp) ---
    // Argument words go first argument first, at most 10; a script result lands in the machine's
    // return words. Each gives 1 when something ran, 0 for a bad index, handle or argument count.
    // Handles are resolved for the object's script class; the caller frees them (cFncHandle::Destroy).
    cFncHandle* GetFunctionHandle(int objectIndex, const char* name);
    cFncHandle* GetFunctionHandle(const char* name, int classIndex);
    // Core function coreId (0 .. cBaseClass::m_maxID) of every object, in table order, or of one.
    void ExecuteAll(int coreId, const uint32_t* args, int count);
    int ExecuteOne(int objectIndex, int coreId, const uint32_t* args, int count);
    // The state's function of the handle's name, else the handle's script function, else the
    // engine's core function coreId.
    int ExecuteByObj(const cFncHandle* handle, cObjRecord* record, int coreId, const uint32_t* args,
                     int count);
    // The state's function, else the handle's own function (script or engine).
    int ExecuteByClass(const cFncHandle* handle, int objectIndex, const uint32_t* args, int count);
    // The state's function, else the handle's script function; an engine handle runs nothing.
    int ExecuteScriptByObj(const cFncHandle* handle, cObjRecord* record, const uint32_t* args, int count);
    // The address word of a variable of the object (script_address.h); null when it names none.
    uint32_t GetValue(int objectIndex, const tVarHandle* handle);
    // Writes count words to the variable through its checked address; 1 when written.
    int SetValue(int objectIndex, const tVarHandle* handle, int count, const uint32_t* words);
    int SetValue(cObjRecord* record, const tVarHandle* handle, int count, const uint32_t* words);

    // --- the script world in a saved game (class_manager_save.cpp) ---
    // Project names, every object flagged saved with its script words, and the index map. 0 when
    // a write or an object's own save failed.
    int Save(cByteStream& stream);
    // Reloads the projects and re-creates the saved objects in save order; 0 at the first
    // problem of a corrupt or hostile stream, the saved objects of the world then put back as they
    // were.
    int Load(cByteStream& stream);
    int SaveProjects(cByteStream& stream);
    int LoadProjects(cByteStream& stream);
    // The new index of an object saved at an old index; -1 when none.
    int GetNewIdx(int savedIndex) const;

    // The container "Globals", owned by the class manager.
    cScrContainer* GetGlobals() const { return m_globals; }
    void SetGlobals(cScrContainer* globals);

    // Writers of the export table file; 1 when every write succeeded.
    static int ExportClass(FILE* file, const uint32_t header[6], const char* className,
                           const cExportInf* information);
    static int ExportVarKey(FILE* file, const cExportKey* key);
    static int ExportFncKey(FILE* file, const cExportKey* key);

    // The table of live engine objects by handle.
    static cHandleTable<cBaseClass>& GetEngineObjects();

    // Maps of a loaded project's imports: engine class import -> registry index (-1: cBaseClass),
    // static function import -> m_stFnc position, static variable import -> m_stVar position.
    static std::vector<int> m_coreC;
    static std::vector<int> m_coreF;
    static std::vector<int> m_coreV;
    // Changes whenever the maps above do: keys found through them are kept only as long.
    static uint32_t m_importsGeneration;

    static cList<cClassReplicator*>* m_replicators;
    static cEmptyHeap* m_repSpace;
    static cStrHash* m_repHash;
    static cList<cExportKey*>* m_stVar;
    static cList<cExportKey*>* m_stFnc;
    static int m_exported;

private:
    // Per object-table slot: generation of its record handles and whether it waits in m_freeObjects.
    struct tSlotInfo
    {
        uint32_t generation;
        bool freeListed;
    };

    void UpdateRecord(cObjRecord* record, float frameTime);
    void DrawRecord(cObjRecord* record);
    // Restores the positions saved when the script suspended; resumes it when it has a resume
    // point. False when the script has no resume point (the frame's work then goes on).
    bool ResumeAfterWait(cObjRecord* record);
    void RunCore(cObjRecord* record, int coreId, void (cBaseClass::*engine)());
    // Calls a script function of the record's class with argument words for what it does; 1 when
    // it ran to its end. No one reads a result it has: its words and strings are dropped.
    int CallScript(cObjRecord* record, const tScrEntry& entry, const uint32_t* args, int count);
    // Pushes the call's words and runs it (ExecuteDirect's answer). A call run to its end leaves its
    // result words above the data stack's top before it, and their strings in the scope list from
    // its count before it on.
    int StartScript(cState* state, const tScrEntry& entry, const uint32_t* args, int count);
    // Runs a script function of the record and moves its result to the machine's return words.
    int RunScript(cObjRecord* record, int start, int frameWords, int returnType, const uint32_t* args,
                  int count);
    // A core function of one record; -1 when a script record has no engine object yet.
    int ExecuteCore(cObjRecord* record, int coreId, const uint32_t* args, int count);
    // The address of a variable's first word when `words` words of it lie inside the object.
    uint32_t ValueAddress(cObjRecord* record, const tVarHandle& handle, int words);
    // sequences: saved sequence number of every table slot (-1 for one not saved).
    int SaveRecord(cByteStream& stream, cObjRecord* record, const std::vector<int>& sequences);
    int LoadWorld(cByteStream& stream);
    int LoadAndResolve(cByteStream& stream);
    // Whether an object already in its slot is of the class a saved record names.
    bool IsOfSavedClass(cObjRecord* record, int classIndex, const char* className);
    // Gives every reference field read by ScrLoadFields the re-created object of its saved index.
    void ResolveFieldLinks();
    int LoadRecord(cByteStream& stream, int sequence);
    int LoadState(cByteStream& stream, cObjRecord* record);
    int LoadScopeRecord(cByteStream& stream, cObjRecord* record, const std::vector<uint32_t>& saved,
                        const std::vector<bool>& values);
    // Points every object link of the record at the re-created object of its saved index.
    void RelinkObjectLinks(cObjRecord* record);
    // What the first save layout had no room for (save_tail.h): made for a save, taken on a load.
    // A tail's place in the container tree waits until every object of the load exists.
    tScrSaveTail MakeSaveTail(cObjRecord* record, const std::vector<int>& sequences);
    bool SuspendedRoutine(cObjRecord* record, tScrSaveTail& tail);
    int ApplySaveTail(cObjRecord* record, const tScrSaveTail& tail);
    int ApplySuspendedRoutine(cObjRecord* record, const tScrSaveTail& tail);
    int LinkLoadedContainers();
    cObjRecord* CreateEngineRecord(int index, cObjRecord* reuse);
    void EmptySlot(int index, bool free);
    // Takes the record in a slot out of the name hash, the auto-update list and the container list.
    cObjRecord* DetachRecord(int index);
    int TakeContainerSlot(cScrContainer* container);
    void RemoveContainerAt(int slot, bool freeSlot);

    cList<cObjRecord*> m_objects;
    cList<cObjRecord*>* m_autoUpdate = nullptr;
    cList<cScrContainer*> m_containers;
    cEmptyHeap m_freeContainers;
    cEmptyHeap m_freeObjects;
    cStrHash* m_names;
    cVMInterface* m_vm = nullptr;
    cScrContainer* m_globals = nullptr;
    std::vector<tSlotInfo> m_slots;
    std::vector<int> m_indexMap;                      // saved object index -> new index, from the last Load
    std::vector<std::pair<int, int>> m_loadedParents; // {object index, saved parent} of a load
};

extern cClassManager* g_pClassManager;

// Start-up and shut-down of the script system.
void InitScript();
void DoneScript();
void ScripterRestart();
void RestartScript();
void ScripterShutdown();
