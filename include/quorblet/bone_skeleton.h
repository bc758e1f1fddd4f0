// cBoneSkeleton: the bone array of a model definition, a skin or a model instance. At most 64
// bones, every parent before its children; bone i has index i, so bit i of the two dirty masks
// is bone i's: which bones must re-evaluate their animation, which must recompute their world
// transform. The skeleton owns its bones, reads and writes the skeleton block of model files,
// clones itself for model instances, edits its hierarchy and snapshots its pose.
#pragma once

#include "quorblet/bone_mask.h"
#include "quorblet/bone_static.h"
#include "quorblet/model_replicator.h"
#include "quorblet/vector.h"

#include <cstdint>

class cByteStream;
class cModel;
class cModelFileLoad;
class cModelFileSave;

constexpr int SKELETON_MAX_BONES = 64;
// A bone's index is its bit in the dirty masks.
static_assert(SKELETON_MAX_BONES == cBoneMask::BITS);

// What cBoneSkeleton::Load found.
enum eSkeletonLoad
{
    SKELETON_LOAD_TOO_MANY_BONES = -1, // the load entry point's fatal error to raise
    SKELETON_LOAD_BAD = 0,             // damaged or cut short; logged, the skeleton left empty
    SKELETON_LOAD_OK = 1,
};

// Where InsertBone puts the new bone relative to the existing one.
enum eBoneInsert
{
    BONE_INSERT_BELOW_ADOPTING = 0, // below it, taking over its children
    BONE_INSERT_ABOVE = 1,          // between it and its parent
    BONE_INSERT_BELOW = 2,          // a new child of it
};

class cBoneSkeleton
{
    QB_MODEL_ROOT_CLASS(cBoneSkeleton)

public:
    cBoneSkeleton();
    virtual ~cBoneSkeleton();
    // The skeleton owns its bones and its snapshot: it is never copied.
    cBoneSkeleton(const cBoneSkeleton&) = delete;
    cBoneSkeleton& operator=(const cBoneSkeleton&) = delete;

    // The skeleton block after its class name; on failure the skeleton is left without bones.
    virtual eSkeletonLoad Load(cModelFileLoad* file);
    // Writes the block with its class name; more than 64 bones is fatal.
    virtual void Save(cModelFileSave* file) const;
    // Every bone's game record in index order: 1, or 0 when a bone's record is damaged.
    virtual int GameSave(cByteStream& stream);
    virtual int GameLoad(cByteStream& stream);

    cModel* GetModel() const { return m_pModel; }
    unsigned GetBoneCount() const { return m_nBones; }
    cBoneStatic* GetBone(int index) const { return m_pBones[index]; }
    cBoneStatic* const* GetBoneArray() const { return m_pBones; }
    float GetPelvisHeight() const { return m_fRelPelvisHeight; }

    void InvalidateAnim(const cBoneMask& mask) { m_animDirty.Add(mask); }
    void ValidateAnim(const cBoneMask& mask) { m_animDirty.Remove(mask); }
    void InvalidateTM(const cBoneMask& mask) { m_tmDirty.Add(mask); }
    void ValidateTM(const cBoneMask& mask) { m_tmDirty.Remove(mask); }
    void InvalidateAnim(int index) { m_animDirty.Set(index); }
    void ValidateAnim(int index) { m_animDirty.Reset(index); }
    void InvalidateTM(int index) { m_tmDirty.Set(index); }
    void ValidateTM(int index) { m_tmDirty.Reset(index); }
    int IsAnimInvalid(int index) const { return m_animDirty.IsSet(index); }
    int IsTMInvalid(int index) const { return m_tmDirty.IsSet(index); }

    // Exact, case-sensitive; -1 for a null or empty name or no match.
    int GetBoneIndex(const char* name) const;
    cBoneStatic* GetBone(const char* name) const;
    // Appends the bone as index count; 0 (logged) when the skeleton is full.
    int AddBone(cBoneStatic* bone);
    // A new bone of the class placed by kind (eBoneInsert) relative to the bone named
    // existingName; with an empty name or "Root" and no such bone the new bone becomes the root.
    // Null when the named bone is missing, the kind is unknown or the skeleton is full.
    cBoneStatic* InsertBone(int kind, const char* existingName, const char* className, const char* newName,
                            const tVect3& position, const tVect3& angles, const tVect3& scale);
    // Removes the bone and its sub-tree.
    void RemoveBone(cBoneStatic* bone);
    // Replaces the bone by a new one of the class with the same name, transform and place.
    cBoneStatic* ChangeBoneType(cBoneStatic* bone, const char* className);
    // Makes the bone the root, dropping every bone outside its sub-tree. With a transform,
    // it is multiplied by the bone's world transform (where the new root was).
    void SetRootBone(cBoneStatic* root, m4x4* transform);
    // Renumbers the bones, makes the current pose the bind pose and rebuilds the offspring masks.
    void Rebuild();
    // Every bone's PostLoad in index order: 1, or 0 when one of them failed.
    int PostLoad();
    void ActivateCompensators(int on);
    // The rest pose of the model's definition skeleton onto this instance skeleton, from bone 0
    // or bone 1; with keepPhysicsBones, bones a ragdoll holds keep their pose. Nothing without a
    // model or definition skeleton.
    void ResetPose(int includeRoot, int keepPhysicsBones);

    // A snapshot of every bone's pose, restored once by RestoreState.
    void SaveState();
    int RestoreState();
    void SetScale(const tVect3& scale);
    // This skeleton's proportions onto the same-named bones of the other.
    void CopySkeletonSize(cBoneSkeleton* other);
    void ComputeRelativePelvisHeight(cBoneSkeleton* reference);

    // The instance skeleton of the model: clones of the bones sharing their names, the root
    // hung under the model. The source's root is set to the identity first.
    cBoneSkeleton* Clone(cModel* model);

    // Nesting counters of the reference-target bones, one per bone index.
    uint8_t& RefCounter(int index) { return m_refCounters[index & (SKELETON_MAX_BONES - 1)]; }

private:
    void InsertAt(int index, cBoneStatic* bone);
    void RemoveAt(int index);
    // Makes room for count bones.
    void Reserve(int count);
    void DestroyBones();
    // Builds the offspring masks of every bone tree held in the array.
    void BuildAllMasks();
    // Whether the bone is one of this skeleton's.
    bool Holds(const cBoneStatic* bone) const;
    int LoadBones(cModelFileLoad* file, int count);
    // One bone chunk: parent index, class name and record.
    int LoadBone(cModelFileLoad* file, int index);

    cModel* m_pModel = nullptr;
    cByteStream* m_pState = nullptr;
    float m_fRelPelvisHeight = 1.0f;
    cBoneMask m_animDirty;
    cBoneMask m_tmDirty;
    cBoneStatic** m_pBones = nullptr;
    uint16_t m_nBones = 0;
    uint16_t m_nCapacity = 0;
    uint8_t m_refCounters[SKELETON_MAX_BONES] = {};
};

// The load entry point of a skeleton block: reads the class name, creates the skeleton through
// the registry, loads it and runs PostLoad. Null (logged) for a damaged block; a block of more
// than 64 bones is fatal.
cBoneSkeleton* LoadSkeletonBlock(cModelFileLoad* file);
