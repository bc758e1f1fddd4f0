// cTextureManager: the renderer's texture cache, reached through the global textureManager. A
// texture is reached by its index in the list; loading a name already present adds a reference,
// and the last release destroys the texture. It also loads texture dictionaries, updates the
// texture controllers, applies the global texture scale and carries its textures across a reset.
#pragma once

#include "quorblet/list.h"
#include "quorblet/texture.h"

#include <climits>

class cFile;

// Index that stands for no texture (a light-map placeholder); every release ignores it.
constexpr int TEXTURE_NONE_INDEX = INT_MAX;

// Owns every texture in its list (freed positions hold null and are reused) and the dictionary
// paths; controllers are only listed. Indices stay valid until the texture is destroyed, and
// across a device reset. Game thread only.
class cTextureManager
{
public:
    // Told the name of a file texture being loaded or released, with the user data.
    using tCallBack = void (*)(const char* name, void* userData);

    cTextureManager();
    virtual ~cTextureManager();
    cTextureManager(const cTextureManager&) = delete;
    cTextureManager& operator=(const cTextureManager&) = delete;

    // --- loading (the index, or -1) ---
    int LoadTexture(const char* name)
    {
        return LoadTexture(TEXTURE_SOURCE_FILE, 0, name, nullptr, -1, -1, 0);
    }
    int LoadTexture(const char* name, unsigned flags)
    {
        return LoadTexture(TEXTURE_SOURCE_FILE, flags, name, nullptr, -1, -1, 0);
    }
    int LoadCube(const char* name) { return LoadCube(name, 0); }
    int LoadCube(const char* name, unsigned flags)
    {
        return LoadTexture(TEXTURE_SOURCE_FILE, flags | TEXTURE_CUBE, name, nullptr, -1, -1, 0);
    }
    int LoadTextureFromMemory(const char* name, const unsigned* pixels, int width, int height)
    {
        return LoadTextureFromMemory(name, 0, pixels, width, height);
    }
    int LoadTextureFromMemory(const char* name, unsigned flags, const unsigned* pixels, int width, int height)
    {
        return LoadTexture(TEXTURE_SOURCE_MEMORY, flags, name, pixels, width, height, 0);
    }
    // With validate non-zero a texture CheckValidation refuses is not loaded.
    int LoadTexture(_tRenderTextureLoadingSource source, unsigned flags, const char* name,
                    const unsigned* pixels, int width, int height, int validate);
    int LoadLightMap(const unsigned* pixels, int width, int height);

    // --- releasing and lookup ---
    void DeleteTexture(int index);
    void DeleteTexture(const char* name);
    void Delete(int index) { DeleteTexture(index); }
    void Delete(const char* name) { DeleteTexture(name); }
    // Exact, case-sensitive name; -1 when absent.
    int GetTextureIndex(const char* name) const;
    // Null for a freed or out-of-range position.
    cTexture* GetTexture(int index) const;
    cTexture* GetTexture(const char* name) const { return GetTexture(GetTextureIndex(name)); }
    int GetTextureListSize() const { return m_pTextures->Count(); }
    int GetNumTextures() const { return m_nTextures; }
    int GetTexturesCount() const { return m_nTextures; }
    int GetTextureBpp(int index) const;
    int Lock(int index, const tRenderRect<int>* rect, void** bits, int* pitch);
    int Unlock(int index);
    int GetLocked(int index) const;
    void ReloadTexture(int index);
    void ReloadTexture(const char* name) { ReloadTexture(GetTextureIndex(name)); }
    int CheckValidation(_tRenderTextureLoadingSource source, unsigned flags, const char* name) const;
    // Destroys every texture nobody holds a reference to.
    void ReleaseUnusedTextures();
    // Destroys every texture (those still referenced with a warning) and forgets the dictionaries.
    void DeleteAll();

    // --- settings and callbacks ---
    // Kept in 0.1 to 1.0; a new value reloads every file texture.
    void SetScale(float scale);
    float GetScale() const { return m_fScale; }
    void SetLoadMemoryAmount(unsigned bytes) { m_nLoadMemoryAmount = bytes; }
    unsigned GetLoadMemoryAmount() const { return m_nLoadMemoryAmount; }
    void SetLoadCallBack(tCallBack callBack) { m_pLoadCallBack = callBack; }
    tCallBack GetLoadCallBack() const { return m_pLoadCallBack; }
    void SetReleaseCallBack(tCallBack callBack) { m_pReleaseCallBack = callBack; }
    tCallBack GetReleaseCallBack() const { return m_pReleaseCallBack; }
    void SetCallBackUserData(void* userData) { m_pCallBackUserData = userData; }
    void* GetCallBackUserData() const { return m_pCallBackUserData; }

    // --- load batches: lookups look at the batch's own textures first ---
    void BeginTextureLoad();
    void EndTextureLoad();
    void CreateBuffers();
    void DestroyBuffers();

    // --- texture controllers (listed, not owned) ---
    void AddTextureController(cTextureController* controller) { m_pControllers->Add(controller); }
    void RemoveTextureController(cTextureController* controller);
    cTextureController* GetTextureController(int position) const;
    // The first controller bound to the texture, or null.
    cTextureController* GetTextureController(const cTexture* texture) const;
    int GetNumTextureControllers() const { return m_pControllers->Count(); }
    void Update(float timeStep);

    // --- dictionaries (multi-files of textures) and the device reset ---
    // restoreData: the records of a dictionary block; only the textures it lists are loaded,
    // each at its recorded index.
    void LoadTextureDictionary(const char* path, const unsigned char* restoreData = nullptr);
    void UnloadTextureDictionary(const char* name);
    // Loads a texture from an open file under the canonical form of name, with no reference;
    // -1 when that name is already present.
    int PrecacheTexture(cFile* file, const char* name, int index);
    unsigned GetPrecacheDictionarySize() const;
    void PrecacheDictionary(unsigned char* block) const;
    void RestoreDictionary(const unsigned char* block);
    unsigned GetPrecacheSize() const;
    void Precache(unsigned char* block) const;
    void Restore(const unsigned char* block);
    // Upper case with the extension replaced by (or given) ".TGA"; a static buffer.
    static const char* GetTextureName(const char* name);

    // --- reports ---
    unsigned GetTexturesMemory() const;
    unsigned GetTexturesSize() const;
    unsigned GetLightMapSize() const;
    void Report() const {}
    // Copies the file of every file texture under prefix, keeping its path below it.
    void DumpTexturesFiles(const char* prefix) const;

private:
    int TakePosition(int index);
    void PlaceTexture(cTexture* texture, int index);
    void RemoveAt(int index);
    int FindIn(const cList<int>& order, const char* name) const;
    int LoadFromDictionary(cFile* file, const char* fullName, const unsigned char* restoreData);

    unsigned m_nLoadMemoryAmount = 0x2000000;
    int m_nTextures = 0;
    float m_fScale = 1.0f;
    int m_nLoadNesting = 0;
    cList<int>* m_pCurrentLoad = nullptr;
    cList<int>* m_pIndices = nullptr;
    cList<cTexture*>* m_pTextures;
    cList<char*>* m_pDictionaries;
    cList<cTextureController*>* m_pControllers;
    tCallBack m_pLoadCallBack = nullptr;
    tCallBack m_pReleaseCallBack = nullptr;
    void* m_pCallBackUserData = nullptr;
};

// The one texture manager; null while none exists.
extern cTextureManager* textureManager;
