// cModelSkin: one look of a model definition: its levels of detail (finest first), its makeups
// (the first is the default), an optional skeleton of extra bones, a physics and a mesh collision
// model (possibly one object), billboard data and the name of a first-person skin. It reads and writes the skin file ("FBSF", version 0x410), which names its
// definition's file and may carry that definition inside it. A skin that must be cloned gives
// each instance a clone sharing its names, makeups and skeleton, with LODs of its own; a skin
// with live clones is in use.
//
// Reading is bounded: a damaged file (a count, name or fixed array out of range, an unknown class,
// a broken collision model record) is logged and leaves the skin empty.
#pragma once

#include "quorblet/mem_pool.h"
#include "quorblet/model_skin_shader_slots.h"
#include "quorblet/vector.h"

#include <cstdint>
#include <vector>

class cBoneSkeleton;
class cModelDef;
class cModelFileLoad;
class cModelFileSave;
class cModelLOD;
class cModelColl;
class cModelMakeup;
class cModelStatic;

constexpr int MODEL_SKIN_MAX_MAKEUPS = 16;
constexpr int MODEL_SKIN_MAX_LODS = 12;
// Skin flags.
constexpr unsigned MODEL_SKIN_MUST_CLONE = 0x1;

// Kept for the tools and the game; not interpreted by the engine.
struct tBillboardInfo
{
    uint8_t bytes[2];
    float values[4];
    uint32_t words[2];
};

// What cModelSkin::Load found. The load entry points decide which are fatal.
enum eModelSkinLoad
{
    MODEL_SKIN_DEF_AWAITED = -3, // its definition's file is still to be read (async loader)
    MODEL_SKIN_TRUNCATED = -2,   // the file ends before its end chunk
    MODEL_SKIN_DAMAGED = -1,     // a chunk or record is broken or names what cannot be held
    MODEL_SKIN_BAD_HEADER = 0,   // wrong signature or version, or no definition found
    MODEL_SKIN_OK = 1,
};

class cModelSkin
{
    QB_POOLED_CLASS()

public:
    using tDrawCallback = void (*)(cModelStatic* model, int);

    static cModelSkin* Create(cModelDef* def);
    static void Destroy(cModelSkin*& skin);

    cModelSkin(const cModelSkin&) = delete;
    cModelSkin& operator=(const cModelSkin&) = delete;
    // Destroys the LODs; a skin that is not a clone also frees its names, billboard record and
    // skeleton and drops its makeup references.
    virtual ~cModelSkin();

    void SetName(const char* name);
    const char* GetName() const { return m_szName ? m_szName : ""; }
    uint32_t GetCRC() const { return m_nCRC; }
    cModelDef* GetModelDef() const { return m_pDef; }

    void SetFlag(unsigned bits) { m_nFlags |= bits; }
    void ResetFlag(unsigned bits) { m_nFlags &= ~bits; }
    bool IsFlagSet(unsigned bits) const { return (m_nFlags & bits) == bits; }
    void SetMustClone(int on) { on ? SetFlag(MODEL_SKIN_MUST_CLONE) : ResetFlag(MODEL_SKIN_MUST_CLONE); }
    bool GetMustClone() const { return IsFlagSet(MODEL_SKIN_MUST_CLONE); }

    // The skin itself unless it must be cloned; else a new clone, destroyed by its user.
    cModelSkin* Clone();
    bool IsAClone() const { return m_pSource != nullptr; }
    cModelSkin* GetOriginalSkin() const { return m_pSource; }
    int GetLiveCloneCount() const { return m_nLiveClones; }

    cBoneSkeleton* GetBoneSkel() const { return m_pSkeleton; }
    // Takes the skeleton over, destroying the one held.
    void SetBoneSkel(cBoneSkeleton* skeleton);
    const char* GetSkin1stPerson() const { return m_sz1stPerson; }
    void SetSkin1stPerson(const char* name);

    // Counted references: a setter releases the model held, takes one on the new one and binds it
    // to the definition's skeleton.
    cModelColl* GetPhysCollModel() const { return m_pPhysColl; }
    void SetPhysCollModel(cModelColl* model);
    cModelColl* GetMeshCollModel() const { return m_pMeshColl; }
    void SetMeshCollModel(cModelColl* model);

    const tBillboardInfo* GetBillboardInfo() const { return m_pBillboard; }
    void SetBillboardInfo(const tBillboardInfo& info);
    // The skin's name with the extension replaced by ".dds"; one static buffer, overwritten by
    // the next call.
    const char* GetBillboardName() const;
    int GetBillboardTextureIdx() const { return m_nBillboardTexture; }
    // Loads nothing: -1.
    int PrecacheBillboardTexture() { return -1; }

    void SetDrawCallback(tDrawCallback callback) { m_pDrawCallback = callback; }
    tDrawCallback GetDrawCallback() const { return m_pDrawCallback; }

    int GetMakeupCount() const { return static_cast<int>(m_makeups.size()); }
    cModelMakeup* GetMakeup(int index) const { return m_makeups[index]; }
    // Ignoring case; an empty name gives the first makeup. Precached on the way when asked.
    cModelMakeup* GetMakeup(const char* name, int precache);
    // An empty makeup appended; null (logged) when 16 are held.
    cModelMakeup* CreateMakeup();
    // 0 (logged, not taken) when 16 are held; the skin takes over the reference.
    int AddMakeup(cModelMakeup* makeup);
    // Precaches the named makeup once more, or every makeup for an empty name.
    int PrecacheMakeup(const char* name);

    int GetLODCount() const { return static_cast<int>(m_lods.size()); }
    cModelLOD* GetLOD(int index) const { return m_lods[index]; }
    // 0 (logged, not taken) when 12 are held; sets the LOD's skin.
    int AddLOD(cModelLOD* lod);
    // Destroys a LOD of the skin, keeping the order of the rest.
    void RemoveLOD(cModelLOD* lod);

    void BeginPrecache();
    // True when none of the makeups was used since BeginPrecache.
    bool EndPrecache();
    // The skin file of the path: 1, or 0 when the path has no folder, the file is missing (a
    // warning) or damaged. An existing file that cannot be opened, or one cut short, is fatal.
    int Precache(const char* path);
    // An eModelSkinLoad; the stream is destroyed afterwards when close is set.
    int Load(cModelFileLoad* file, int close);
    // The skin file; with embedCrc not 0 the definition is written inside it. 0 (logged) when it
    // cannot be written; a default makeup naming a shader no mesh uses is fatal.
    int Save(const char* path, const char* defFile, const char* headerName, uint32_t crc, uint32_t embedCrc);
    void SetScale(const tVect3& scale);
    void RegenMeshRenderers();
    void Dump() const;
    // Binds every mesh to the definition's skeleton under the skin's name, and RSD meshes to the
    // shader slots of the skin's first makeup.
    void BindMeshes();
    cModelSkinShaderSlots& GetShaderSlots() { return m_shaderSlots; }

private:
    explicit cModelSkin(cModelDef* def) : m_pDef(def) {}

    void DestroyLODs();
    void ClearFileData();
    int LoadHeaderRecords(cModelFileLoad* file, char* defFile);
    int LoadChunks(cModelFileLoad* file, const char* defFile);
    int LoadChunk(cModelFileLoad* file, uint16_t id, const char* defFile);
    int LoadSkeleton(cModelFileLoad* file);
    int LoadLODs(cModelFileLoad* file);
    int LoadPhysColl(cModelFileLoad* file);
    int LoadMeshColl(cModelFileLoad* file);
    // Checks the collision models' bones against the definition's skeleton.
    void BindCollModels();
    void ReleaseCollModels();
    void SaveCollChunks(cModelFileSave* file) const;
    int LoadBillboard(cModelFileLoad* file);
    int LoadEmbeddedDef(cModelFileLoad* file, const char* defFile);
    int FindDef(const char* defFile);
    // Every bone a mesh names is one of the definition's or the skin's.
    bool MeshBonesExist() const;
    void CheckDefaultMakeup(const char* path) const;
    void SaveChunks(cModelFileSave* file) const;

    unsigned m_nFlags = 0;
    cModelDef* m_pDef;
    char* m_szName = nullptr;
    char* m_sz1stPerson = nullptr;
    cModelSkin* m_pSource = nullptr;
    int m_nLiveClones = 0;
    cBoneSkeleton* m_pSkeleton = nullptr;
    cModelColl* m_pPhysColl = nullptr;
    cModelColl* m_pMeshColl = nullptr;
    tBillboardInfo* m_pBillboard = nullptr;
    int m_nBillboardTexture = -1;
    tDrawCallback m_pDrawCallback = nullptr;
    std::vector<cModelMakeup*> m_makeups;
    std::vector<cModelLOD*> m_lods;
    uint32_t m_nCRC = 0;
    cModelSkinShaderSlots m_shaderSlots{*this};
};
