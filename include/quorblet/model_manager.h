// cModelManager: the model resource cache and factory (global `modelManager`, created and deleted
// with the render interface). It keeps every loaded definition in one list, with the skins,
// makeups and animation packs hanging from them; turns model names into instances (GetModel) and
// static models (GetModelStatic); loads definitions, skins, packs and archives once; releases
// what the last user gave up (RemoveModel); and draws the level's static models in batches
// (AddStaticModel, FlushMeshes). It is the loaders' cModelDefSource while it lives.
//
// Instances: cModelDef::CreateInstance makes them (a cModelMesh or the definition's mesh class)
// unless another factory is installed (SetInstanceFactory; null restores the default), which
// creates an instance of the definition, links it into the definition's instance list and returns
// it. An instance is a cModel and a cModelDefInstance.
#pragma once

#include "quorblet/list.h"
#include "quorblet/model_def_source.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class cFile;
class cMesh;
class cModel;
class cModelDef;
class cModelDefInstance;
class cModelMesh;
class cModelFileLoad;
class cModelSkin;
class cModelStatic;

// Manager flags.
constexpr uint16_t MODEL_MANAGER_ALLOW_PRECACHE = 0x0001;
constexpr uint16_t MODEL_MANAGER_IN_CLEAR_CACHE = 0x0002;
// GetModel flag: the new instance clones its skin.
constexpr unsigned MODEL_GET_CLONE_SKIN = 0x10;
// No queued entry, an empty draw list.
constexpr uint16_t MODEL_NO_ENTRY = 0xFFFF;

class cModelManager : public cModelDefSource
{
public:
    using tProcessPathCallback = void (*)(const char* path, char* out, unsigned size);
    // A new instance of the definition, linked into its instance list; null when none can be made.
    using tInstanceFactory = cModel* (*)(cModelDef* def, unsigned flags);

    // Installs itself as the loaders' definition source.
    cModelManager();
    // Frees the static-model arrays, empties the cache, uninstalls itself.
    ~cModelManager() override;
    cModelManager(const cModelManager&) = delete;
    cModelManager& operator=(const cModelManager&) = delete;

    static void SetInstanceFactory(tInstanceFactory factory) { m_pInstanceFactory = factory; }
    static tInstanceFactory GetInstanceFactory() { return m_pInstanceFactory; }

    // --- instances ---
    // A new instance for a model name (skin path, "$" makeup, "," packs, or a definition path).
    cModel* GetModel(const char* name, unsigned flags);
    // Destroys the instance and, with release set, the resources nobody else uses; nulls the pointer.
    void RemoveModel(cModel*& model, int release);
    // 1 when the model is an instance of a listed definition.
    int IsModelValid(const cModel* model) const;
    // A new instance showing only the meshes of the model's first LOD bound first to the bone
    // (a skin "<skin>_Mesh<bone>" made once in its definition); null when there are none.
    cModelMesh* CreateModelFromMesh(cModelMesh* model, int bone);

    // --- precaching ---
    // Everything the model name needs: 1, or 0 when something is missing.
    int Precache(const char* name);
    cModelDef* PrecacheModel(const char* path) override;
    cModelDef* PrecacheModel(const char* name, cModelFileLoad* file) override;
    cModelDef* PrecacheModel(const char* name, cFile* file);
    cModelSkin* PrecacheSkin(const char* path);
    cModelSkin* PrecacheSkin(const char* name, cFile* file);
    void PrecacheAnimPak(cModelSkin* skin, const char* path, cFile* file);
    // Every skin and definition of the archive: 1, or 0 (logged, nothing of it kept) when the file
    // is missing or damaged. An existing file that cannot be opened is fatal.
    int PrecacheArchive(const char* path);
    // The same from an open stream, which stays open.
    int LoadArchive(cModelFileLoad* file, const char* path);
    void BeginPrecache();
    void EndPrecache();
    // Removes every definition not flagged MODEL_DEF_KEEP_CACHED.
    void ClearCache();

    // --- the cache ---
    cModelDef* FindModelDef(const char* name) const;
    cModelSkin* FindModelSkin(const char* name) const;
    // The definition and its index, or null with position set to the count.
    cModelDef* SearchModelDef(const char* name, int& position) const;
    // The skin of that name of any definition (position -1), or null.
    cModelSkin* SearchSkin(const char* name, int& position) const;
    int GetModelDefCount() const { return m_defs.GetLast() + 1; }
    cModelDef* GetModelDef(uint16_t index) const { return m_defs[index]; }
    void AddModelDef(cModelDef* def, int position);
    void RemoveModelDef(cModelDef* def);
    // Releases a skin nothing uses; with releaseDefinition, a definition left without instances.
    void Remove(cModelSkin* skin, int releaseDefinition);
    // Out of its definition, or destroyed when it has none.
    void RemoveSkin(cModelSkin* skin);
    void AddSkin(cModelSkin*) {}

    // --- static models ---
    void SetStaticModelCount(int count);
    void SetVisibleStaticModelCount(int count);
    cModelStatic* GetModelStatic(const char* name, unsigned flags, cModelStatic* target);
    void RemoveModel(cModelStatic*& model, int release);
    void AddStaticModel(cModelStatic* model);
    void AddMeshEntry(cMesh* mesh, cModelStatic* model);
    void FlushMeshes();
    cModelStatic* GetCurrentModelStatic() const { return m_pCurrentStatic; }
    void SetCurrentModelStatic(cModelStatic* model) { m_pCurrentStatic = model; }
    int GetStaticModelCapacity() const { return m_wStaticCapacity; }
    int GetQueuedMeshCount() const { return m_wEntryCount; }
    // True while one of the level's static models is bound to the skin.
    bool IsSkinHeldByStatic(const cModelSkin* skin) const;

    // --- other ---
    void ClearDecals();
    void RegenMeshRenderers();
    void Dump() const;

    void SetFlag(uint16_t bits, int on);
    int TestFlag(uint16_t bits) const { return (m_wFlags & bits) == bits; }
    void SetAllowPrecache(int on) { SetFlag(MODEL_MANAGER_ALLOW_PRECACHE, on); }
    int AllowPrecache() const { return TestFlag(MODEL_MANAGER_ALLOW_PRECACHE); }
    int IsInClearCache() const { return TestFlag(MODEL_MANAGER_IN_CLEAR_CACHE); }
    void SetLoadOptions(uint16_t bits) { m_wLoadOptions = static_cast<uint16_t>(m_wLoadOptions | bits); }
    void ResetLoadOptions(uint16_t bits) { m_wLoadOptions = static_cast<uint16_t>(m_wLoadOptions & ~bits); }
    int TestLoadOptions(uint16_t bits) override { return (m_wLoadOptions & bits) == bits; }

    void SetProcessPathCallback(tProcessPathCallback callback) { m_pProcessPath = callback; }
    int ProcessModelPath(const char* path, char* out, size_t size) override;

private:
    struct tMeshEntry
    {
        cMesh* mesh;
        cModelStatic* model;
        uint16_t next;
    };

    struct tArchiveLoad;

    int ReadArchiveEntries(cModelFileLoad* file, tArchiveLoad& load);
    int ReadArchiveSkin(cModelFileLoad* file, tArchiveLoad& load);
    int ReadArchiveDef(cModelFileLoad* file, tArchiveLoad& load);
    void UndoArchive(const tArchiveLoad& load);
    cModel* CreateInstance(cModelDef* def, cModelSkin* skin, const char* name, unsigned flags);
    // The definition whose instance list holds the instance, or null.
    cModelDef* FindInstanceDef(const cModelDefInstance* instance) const;
    void DestroyInstance(cModelDef* def, cModel* model);
    // Definitions appended since the count was first that nothing uses.
    void RemoveUnusedDefsFrom(int first);
    int PrecacheAnimPaks(cModelSkin* skin, const char* name);
    int PrecacheFirstPerson(cModelSkin* skin, const char* makeup);
    bool IsSkinInUse(const cModelSkin* skin) const;
    void FreeStaticModels();
    void ClearStaticDecals();
    void ResetQueue();
    void DrawEntry(const tMeshEntry& entry);
    // Puts the renderer's strip clipping back and ends the current static model.
    void EndDrawing(int clipping);
    uint16_t ListOf(cMesh* mesh, const cModelStatic* model) const;

    std::vector<tMeshEntry> m_entries;
    uint16_t m_wEntryCount = 0;
    uint16_t m_wListTails[2] = {MODEL_NO_ENTRY, MODEL_NO_ENTRY};
    uint16_t m_wListHeads[2] = {MODEL_NO_ENTRY, MODEL_NO_ENTRY};
    uint16_t m_wFlags = MODEL_MANAGER_ALLOW_PRECACHE;
    uint16_t m_wLoadOptions = 0;
    uint16_t m_wStaticCapacity = 0;
    uint16_t m_wStaticCount = 0;
    uint16_t m_wStaticReturned = 0;
    cModelStatic* m_pStaticModels = nullptr;
    cModelStatic* m_pCurrentStatic = nullptr;
    cList<cModelDef*> m_defs{512, 256};
    tProcessPathCallback m_pProcessPath = nullptr;
    cModelDefSource* m_pPreviousSource = nullptr;

    static tInstanceFactory m_pInstanceFactory;
};

// Created by InitRenderInterface, deleted by DoneRenderInterface; null outside.
extern cModelManager* modelManager;
