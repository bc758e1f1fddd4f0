// cModelDef: what every instance of one animated model shares: the skeleton, the key block of its
// clips, the animation packs, the skins, custom properties, a transform, a scale and the table of
// light bones. It reads and writes the definition file ("FBMF", version 0x411) and tracks the
// instances made from it. The model manager creates, owns and destroys definitions.
//
// Reading is bounded: every count, name and fixed array is checked against the file and the
// limits below, and a damaged file leaves the definition as empty as it was created. A damaged
// ragdoll chunk, or one naming a class the registry cannot make, fails the load by name.
#pragma once

#include "quorblet/box.h"
#include "quorblet/byte_block.h"
#include "quorblet/matrix.h"
#include "quorblet/mem_pool.h"
#include "quorblet/vector.h"

#include <cstdint>
#include <vector>

class cBoneSkeleton;
class cDynaSkeleton;
class cMesh;
class cModelAnimPak;
class cModelFileLoad;
class cModelFileSave;
class cModelLOD;
class cModelMakeup;
class cModelMesh;
class cModel;
class cModelPart;
class cModelSkin;

constexpr int MODEL_DEF_MAX_ANIM_PAKS = 12;
constexpr int MODEL_DEF_MAX_PARTS = 4;
constexpr int MODEL_DEF_MAX_LIGHTS = 16;
// Buffers of model paths, terminator included.
constexpr int MODEL_PATH_SIZE = 260;

// Definition flags.
constexpr unsigned MODEL_DEF_ANIM_BOUNDS = 0x1; // animation bounds are wanted
constexpr unsigned MODEL_DEF_KEEP_CACHED = 0x2; // the manager's ClearCache keeps the definition

// What cModelDef::Load found. The load entry points decide which are fatal.
enum eModelDefLoad
{
    MODEL_DEF_TRUNCATED = -2, // the file ends before its end chunk
    MODEL_DEF_DAMAGED = -1,   // a chunk or record is broken or names what cannot be held
    MODEL_DEF_BAD_HEADER = 0, // wrong signature or version
    MODEL_DEF_OK = 1,
};

// What a definition knows of an instance made from it. The instance class derives from this;
// Destroy is the instance's own (its registry's) Destroy.
class cModelDefInstance
{
public:
    virtual ~cModelDefInstance() = default;
    // The skin the instance draws (a clone for a must-clone skin); null for none.
    virtual cModelSkin* GetSkin() const = 0;
    virtual void Destroy() = 0;
};

// A name and value pair read from the file; both strings owned, either may be null.
struct cModelCustomProp
{
    QB_POOLED_CLASS()

    char* name = nullptr;
    char* value = nullptr;
    cModelCustomProp* next = nullptr;
};

class cModelDef
{
    QB_POOLED_CLASS()

public:
    using tLODCallback = cModelLOD* (*)(cModelSkin* skin, const tAABB& box);
    using tRayHitTestCallback = int (*)(cMesh* mesh, cModelMakeup* makeup, cBoneSkeleton* skeleton);
    using tAsyncLoader = void (*)(cModelDef* def, const char* path, void* user);

    static cModelDef* Create();
    // Runs the destructor, gives the cell back and nulls the pointer.
    static void Destroy(cModelDef*& def);

    cModelDef(const cModelDef&) = delete;
    cModelDef& operator=(const cModelDef&) = delete;

    // --- virtual operations ---
    virtual ~cModelDef();
    virtual uint16_t GetPartCount() const { return static_cast<uint16_t>(m_parts.size()); }
    virtual cModelPart* GetPart(int index) const { return m_parts[index]; }
    // Case-sensitive; null when none.
    virtual cModelPart* FindPart(const char* name) const;
    virtual void SetCustomProp(const char* name, const char* value);
    virtual const char* GetCustomProp(const char* name) const;
    // The newest first.
    const cModelCustomProp* GetCustomProps() const { return m_pCustomProps; }
    // The stream's definition, its skeleton post-loaded: 1, or 0 (logged). A stream that is not
    // open is fatal; so is a file cut short.
    virtual int Precache(cModelFileLoad* file);
    // The file of the path: 1, or 0 when it is missing (a warning) or damaged; an existing file
    // that cannot be opened, or one cut short, is fatal. With an asynchronous loader installed the
    // loader is handed the definition and the resolved path and 1 comes back at once.
    virtual int Precache(const char* path);
    virtual void BeginPrecache();
    // Destroys the skins nothing used since BeginPrecache: 1 when no skin and no instance is left.
    virtual int EndPrecache();
    // An eModelDefLoad; on anything but MODEL_DEF_OK the definition is left without what the file
    // gave it. Ends at the end chunk, or at the end of the enclosing chunk for an embedded one.
    virtual int Load(cModelFileLoad* file);
    // The header and chunks, no end chunk (the form embedded in skin files): 1, or 0 when the
    // ragdoll was refused (logged; the rest is written without it).
    virtual int Save(cModelFileSave* file, const char* name, uint32_t crc) const;
    // The whole file: 0 (logged) when it cannot be written or the ragdoll was refused.
    virtual int Save(const char* path, const char* name, uint32_t crc);
    virtual void Dump() const;
    virtual void RegenMeshRenderers();
    // With MODEL_DEF_ANIM_BOUNDS set: the sampled bounds of every clip of the instance's parts.
    virtual void GenerateAnimBounds(cModel* instance);

    // --- data ---
    void SetName(const char* name);
    const char* GetName() const { return m_szName ? m_szName : ""; }
    // An empty name or "ModelMesh" clears it.
    void SetMeshClass(const char* name);
    const char* GetMeshClass() const { return m_szMeshClass; }
    void SetFlag(unsigned bits) { m_nFlags |= bits; }
    void ResetFlag(unsigned bits) { m_nFlags &= ~bits; }
    void SetFlag(unsigned bits, int on) { on ? SetFlag(bits) : ResetFlag(bits); }
    bool IsFlagSet(unsigned bits) const { return (m_nFlags & bits) == bits; }

    tLODCallback GetLODCallback() const { return m_pLODCallback; }
    void SetLODCallback(const tLODCallback& callback) { m_pLODCallback = callback; }
    tRayHitTestCallback GetRayHitTestCallback() const { return m_pRayHitTestCallback; }
    void SetRayHitTestCallback(const tRayHitTestCallback& callback) { m_pRayHitTestCallback = callback; }

    uint16_t GetSkelClassId() const { return m_wSkelClassId; }
    void SetSkelClassId(uint16_t id) { m_wSkelClassId = id; }
    cBoneSkeleton* GetBoneSkel() const { return m_pSkeleton; }
    // Takes the skeleton over, destroying the one held; rebuilds the light table.
    void SetBoneSkel(cBoneSkeleton* skeleton);
    uint32_t GetCRC() const { return m_nCRC; }
    const tVect3& GetScale() const { return m_vScale; }
    const m4x4& GetMatTransform() const { return m_mTransform; }
    void SetMatTransform(const m4x4& matrix) { m_mTransform = matrix; }
    cByteBlock& GetByteBlock() { return m_block; }
    const cByteBlock& GetByteBlock() const { return m_block; }

    // Skins in the order they were added.
    uint16_t GetSkinCount() const { return static_cast<uint16_t>(m_skins.size()); }
    cModelSkin* GetSkin(int index) const { return m_skins[index]; }
    // Ignoring case; null when none.
    cModelSkin* GetSkin(const char* name) const;
    void AddSkin(cModelSkin* skin);
    // Unlinks and destroys a skin of the list; any other is left alone.
    void RemoveSkin(cModelSkin* skin);
    // The first makeup of that name of any skin, precached.
    cModelMakeup* GetMakeup(const char* name) const;

    // Instances in creation order. The instance class links its instances in and out.
    int GetCloneCount() const { return static_cast<int>(m_instances.size()); }
    cModelDefInstance* GetClone(int index) const { return m_instances[index]; }
    void AddInstance(cModelDefInstance* instance);
    // A new instance (the mesh class when it is registered as a cModelMesh and flag 8 is clear,
    // else a plain cModelMesh), created and linked in; null when the pool is exhausted.
    cModelMesh* CreateInstance(unsigned flags);
    // Unlinks and destroys an instance of the list; any other is left alone.
    void RemoveInstance(cModelDefInstance* instance);

    // 0 (logged, the pack not taken) when 12 are held; the definition owns the pack.
    int AddAnimPak(cModelAnimPak* pack);
    // The last pack moves into its place; the pack is destroyed. One not held is left alone.
    void RemoveAnimPak(cModelAnimPak* pack);
    // The name normalised, compared ignoring case; null when none.
    cModelAnimPak* GetAnimPak(const char* name) const;
    int GetAnimPakCount() const { return static_cast<int>(m_animPaks.size()); }

    // 0 (logged, the part not taken) when 4 are held; the definition owns the part.
    int AddPart(cModelPart* part);

    uint16_t GetLightCount() const { return static_cast<uint16_t>(m_lights.size()); }
    uint8_t GetLightIndex(int n) const { return m_lights[n]; }

    // The ragdoll instances clone; null when the model has none.
    cDynaSkeleton* GetDynaSkel() const { return m_pDynaSkel; }
    // A new ragdoll of the registered class, replacing the one held; null (logged) for a class the
    // registry cannot make as a ragdoll.
    cDynaSkeleton* CreateDynaSkel(const char* className);

    // Merges the bones of the other skeleton that this one lacks, under their named parents.
    void AddSkeleton(cBoneSkeleton* other);
    // Scales every bone's relative position and renews its inverse initial transform.
    void SetScale(const tVect3& scale);

    static void SetAsyncLoader(tAsyncLoader loader, void* user);
    static tAsyncLoader m_pAsyncLoader;
    static void* m_pAsyncUserData;
    // Handed to the async loader by Precache (path) and still without the bytes of its file.
    bool IsAwaitingFile() const { return m_bAwaitingFile; }

private:
    cModelDef();

    bool IsSkinInUse(const cModelSkin* skin) const;
    // Frees what a load gives the definition.
    void ClearFileData();
    void ClearCustomProps();
    // 0 when the skeleton has more light bones than the table holds.
    int BuildLightTable();
    int LoadChunks(cModelFileLoad* file, bool embedded);
    int LoadChunk(cModelFileLoad* file, uint16_t id);
    int LoadSkeleton(cModelFileLoad* file);
    int LoadCustomProps(cModelFileLoad* file);
    int LoadDynaSkel(cModelFileLoad* file);
    // 0 when the ragdoll was refused.
    int SaveChunks(cModelFileSave* file) const;
    int SaveDynaSkel(cModelFileSave* file) const;
    void DestroyDynaSkel();
    // Turns the parts' keys in the block to the other byte order when swap is set.
    void ConvertPartKeys(bool swap) const;

    cByteBlock m_block;
    char* m_szMeshClass = nullptr;
    char* m_szName = nullptr;
    std::vector<cModelDefInstance*> m_instances;
    std::vector<cModelSkin*> m_skins;
    std::vector<cModelAnimPak*> m_animPaks;
    std::vector<cModelPart*> m_parts;
    std::vector<uint8_t> m_lights;
    cBoneSkeleton* m_pSkeleton = nullptr;
    cDynaSkeleton* m_pDynaSkel = nullptr;
    cModelCustomProp* m_pCustomProps = nullptr;
    unsigned m_nCustomProps = 0;
    unsigned m_nFlags = 0;
    bool m_bAwaitingFile = false;
    tLODCallback m_pLODCallback;
    tRayHitTestCallback m_pRayHitTestCallback = nullptr;
    uint16_t m_wSkelClassId = 0;
    uint32_t m_nCRC = 0;
    m4x4 m_mTransform = i4x4;
    tVect3 m_vScale{1, 1, 1};
};
