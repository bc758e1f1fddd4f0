// cFXManager (global fxManager, made by InitFX, deleted by CloseFX): the effect factory and script
// host. It defines the effect and modifier classes from the built-in class table, runs effect
// scripts in the "FxManager" state in four call modes, keeps the loaded effects with use counts, a
// cache of reusable instances, the last-error list, and the level, wind and surface-colour switch
// that effects read while they update. It never updates or draws effects: whoever asks for one
// owns it and gives it back (DestroyFX, then UnloadFX). Every effect is destroyed before CloseFX.
#pragma once

#include "quorblet/fx_base.h"
#include "quorblet/vector.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cBspTree;
class cFile;
class cObjEntity;
class cPT;
struct lua_State;

// One loaded effect.
struct tFXRecord
{
    uint32_t id = 0;
    char name[cFXBase::NAME_SIZE] = {};
    uint32_t classId = 0;
    int useCount = 0;
};

// One class of the class table.
struct tFXClass
{
    static constexpr int MAX_COMPATIBLE = 16;

    uint32_t id = 0;
    uint32_t baseId = 0;
    char name[32] = {};
    // The first 32 characters of the description, with a terminator.
    char description[33] = {};
    int option = 0;
    int compatibleCount = 0;
    uint32_t compatible[MAX_COMPATIBLE] = {};
    std::unique_ptr<cPT> tree;

    tFXClass();
    ~tFXClass();
};

// One cached instance.
struct tFXCacheNode
{
    cFXBase* fx = nullptr;
    int inUse = 0;
};

// What the script functions do while an effect's function runs.
enum eFxCallMode
{
    FX_MODE_CREATE = 0,
    FX_MODE_LOAD = 1,
    FX_MODE_TREE = 2,
    FX_MODE_UNLOAD = 3,
};

class cFXManager
{
public:
    static constexpr int MAX_LOADED = 512;
    static constexpr int MAX_CLASSES = 64;
    static constexpr int CACHE_BUCKETS = 128;
    static constexpr int MAX_ERRORS = 8;
    static constexpr int ERROR_SIZE = 128;

    cFXManager() = default;
    virtual ~cFXManager();
    cFXManager(const cFXManager&) = delete;
    cFXManager& operator=(const cFXManager&) = delete;

    // Classes, the script state and the effect list "fx\scripts\fx.ini"; 1.
    int Init();
    // Cached instances, loaded effects, the script state and the classes.
    void Destroy();

    // Loaded effects. LoadFX: 1 when loaded (now or before), 0 with texts in the last-error list.
    // Names are at most 31 characters and compared without regard to case. The three are
    // virtual so that bone tests can stand in for the manager.
    virtual int LoadFX(const char* name);
    // 0 for a name not loaded; the last use runs the function in unload mode.
    virtual int UnloadFX(const char* name);
    void UnloadAllFX();
    int GetFXIndex(const char* name) const;
    int GetFXIndex(uint32_t id) const;
    uint32_t GetFXID(const char* name) const;
    const char* GetFXName(uint32_t id) const;
    int GetLoadedCount() const { return static_cast<int>(m_loaded.size()); }
    const tFXRecord* GetLoaded(int index) const;
    int LoadFXFromINI();
    // Runs an open file in load mode, defining its functions ahead of a LoadFX.
    int PrecacheFX(const char* name, cFile* file);

    // A new effect built by the script function of the name (not yet Init'ed), or null.
    virtual cFXBase* CreateFX(const char* name);
    cFXBase* CreateFX(uint32_t id);
    // The effect's class properties and the values its script sets; 1, or 0 on a script error.
    int LoadFX2PT(const char* name, cPT& tree);
    static void DestroyFX(cFXBase*& fx);

    // A free cached instance of the name, reset, or a new one (loaded, created, Init'ed).
    cFXBase* CreateCachedFX(const char* name);
    // Gives an instance back: kept for reuse, or with remove destroyed and unloaded.
    void DestroyCachedFX(cFXBase*& fx, int remove);
    void PrecacheCachedFX(const char* name);
    int IsCachedFX(const cFXBase* fx) const;

    void SetBsp(cBspTree* level) { m_pBsp = level; }
    cBspTree* GetBsp() const { return m_pBsp; }
    void UseSurfaceColor(int use) { m_bUseSurfaceColor = use; }
    void SetWind(const tVect3& wind);
    const tVect3& GetWind() const { return m_vWind; }
    int IsWindOn() const { return m_bWindOn; }
    // The level's lightmap colour with alpha 0xFF; white with the switch off or without a level.
    uint32_t GetSurfaceColor(int surface, const tVect3& point) const;
    // Whether particles bounce off an entity a ray hit: the entity side answers (those without a
    // model or with a brush model do); without an answer every entity hit counts.
    using tEntityStopsParticles = int (*)(cObjEntity* entity);
    void SetEntityStopsParticles(tEntityStopsParticles query) { m_pfnEntityStopsParticles = query; }
    int EntityStopsParticles(cObjEntity* entity) const
    {
        return !m_pfnEntityStopsParticles || m_pfnEntityStopsParticles(entity);
    }

    // The class table.
    void DefineClasses();
    static void RegisterClassID(lua_State* state);
    int GetClassCount() const { return static_cast<int>(m_classes.size()); }
    const tFXClass* GetClass(int index) const;
    int GetClassIndex(uint32_t id) const;
    int GetClassIndex(const char* name) const;
    const char* GetClassNameA(uint32_t id) const;
    uint32_t GetClassID(const char* name) const;
    uint32_t GetBaseClass(uint32_t id) const;
    int GetClassesCompatibility(uint32_t id, uint32_t other) const;

    // The last-error list: eight texts of at most 127 characters; later ones are dropped.
    static void AddLastError(const char* text);
    static const char* GetLastError(int index);
    static void ClearLastErrors() { nLastErrors = 0; }
    static int IsLuaError(int result, char* text);

    // The manager has no list of script files.
    int RegisterScriptFile(const char*) { return 1; }
    int ScriptFileExists(const char*) { return 0; }
    void ClearScriptFileList() {}

    // Property-tree mode: the values text of the property of the group added last.
    static void SetCmdValues(cFXManager* manager, const char* property, const char* values);

    lua_State* GetScriptState() const { return m_pLua; }
    int GetCallMode() const { return m_nMode; }

    static char szLastError[MAX_ERRORS][ERROR_SIZE];
    static int nLastErrors;
    // Effect bones draw their collider boxes while it is set.
    static int debugdraw;

    // What the script functions work on while a manager operation runs them.
    int m_nMode = FX_MODE_CREATE;
    cPT* m_pCurrentTree = nullptr;
    cFXBase* m_pCurrentFx = nullptr;
    cModBase* m_pCurrentMod = nullptr;

    // Script-side operations, called by the script functions.
    void DefineClass(uint32_t id, uint32_t baseId, const char* name, const char* description, int option);
    void DefineClassCompatible(const uint32_t* ids, int count);
    void DefineProp(const char* name, const char* format, const char* description, int editor,
                    const char* defaults);
    tFXRecord* FindRecord(const char* name);

private:
    // Runs the global function of the name with no arguments in a mode; the script result.
    int CallFunction(const char* name, int mode);
    void OpenScriptState();
    tFXCacheNode* FindCacheNode(const cFXBase* fx, int& bucket, size_t& at);
    // Whether the file of the name is running now (a load nested in its own).
    bool IsLoading(const char* name) const;

    std::vector<std::unique_ptr<tFXRecord>> m_loaded;
    std::array<std::vector<tFXCacheNode>, CACHE_BUCKETS> m_cache;
    std::vector<std::unique_ptr<tFXClass>> m_classes;
    cBspTree* m_pBsp = nullptr;
    int m_bUseSurfaceColor = 1;
    int m_bWindOn = 0;
    tEntityStopsParticles m_pfnEntityStopsParticles = nullptr;
    tVect3 m_vWind{0.0f, 0.0f, 0.0f};
    lua_State* m_pLua = nullptr;
    std::vector<std::string> m_loading;
};

// Creates the manager when there is none (fxManager), then points it at g_bsp; 1.
int InitFX();
void CloseFX();

extern cFXManager* fxManager;
