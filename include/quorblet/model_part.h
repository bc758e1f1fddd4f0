// cModelPart: a body part of an animated model: the bones below one base bone, the clips it can
// play on them and the one it plays, with its elapsed time, speed factor and the window in which
// a new clip cross-fades from the previous pose. Parts follow parts of other models (a leader
// forwards clip changes, stops and time steps to its followers) and may own a body state machine
// that turns body commands into clip changes.
//
// A definition owns its parts as templates (strings and clips owned); each instance clones them,
// sharing strings and every clip that does not ask for a copy of its own.
#pragma once

#include "quorblet/bone_mask.h"
#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/model_part_owner.h"
#include "quorblet/model_replicator.h"
#include "quorblet/quaternion.h"
#include "quorblet/vector.h"

#include <cstdint>

class cBodyStateMachine;
class cBone;
class cBoneLimbTarget;
class cBoneSkeleton;
class cBoneStatic;
class cByteStream;
class cMixedAnimControl;
class cModel;
class cModelAnim;
class cModelAnimChannel;
class cModelAnimPak;
class cModelDef;
class cModelFileLoad;
class cModelFileSave;
class cModelPart;
struct tBodyCommand;

// Every minimum of an empty part bound; every maximum is its negative.
constexpr float PART_EMPTY_BOUND = 9999999.0f;

// Part flags.
constexpr uint16_t PART_FLAG_PLAIN = 0x0001;       // plays clips under an active ragdoll; asked plain names
constexpr uint16_t PART_FLAG_BOUND_DIRTY = 0x0002; // the bound must be recomputed

// Names a part by the entity that owns its model and the part's index there, so that links
// survive game saves.
class cModelPartLink
{
public:
    cModelPartLink() = default;
    virtual ~cModelPartLink() = default;
    cModelPartLink(const cModelPartLink&) = default;
    cModelPartLink& operator=(const cModelPartLink&) = default;

    // Null unsets the link.
    cModelPartLink& operator=(cModelPart* part);
    void Unlink();
    // 1 when the entity has a model and the index names one of its parts.
    int IsValid() const;
    // Null when not valid.
    operator cModelPart*() const;
    // Valid links only.
    cModelPart* operator->() const { return GetPart(); }
    bool operator==(const cModelPartLink& other) const { return GetPart() == other.GetPart(); }
    bool operator!=(const cModelPartLink& other) const { return !(*this == other); }
    cObjEntity* GetEntity() const { return m_entity.Get(); }
    int GetIndex() const { return m_nIndex; }

    // 4 bytes entity reference and 1 byte part index, or 4 bytes -1 when not valid.
    virtual int GameSave(cByteStream& stream);
    // -1 leaves the link as it is; a reference number is handed on for relinking.
    virtual int GameLoad(cByteStream& stream);

    // The record GameLoad reads: the reference number (-1: none) and the part index.
    struct tRecord
    {
        int32_t reference = -1;
        uint8_t index = 255;
    };
    static int ReadRecord(cByteStream& stream, tRecord& record);
    void Apply(const tRecord& record);

private:
    cModelPart* GetPart() const;

    cSafePtr m_entity;
    int m_nIndex = -1;
};

class cModelPart
{
    QB_MODEL_ROOT_CLASS(cModelPart)

public:
    static constexpr uint16_t NO_BASE_ANIM = 0xFFFF;
    static constexpr tVect3 EMPTY_BOUND_MIN{PART_EMPTY_BOUND, PART_EMPTY_BOUND, PART_EMPTY_BOUND};
    static constexpr tVect3 EMPTY_BOUND_MAX{-PART_EMPTY_BOUND, -PART_EMPTY_BOUND, -PART_EMPTY_BOUND};

    cModelPart();
    virtual ~cModelPart();
    cModelPart(const cModelPart&) = delete;
    cModelPart& operator=(const cModelPart&) = delete;

    // --- files and saves ---
    // The record after the class name: 1, or 0 (logged) when it is damaged or cut short.
    virtual int Load(cModelFileLoad* file);
    // The class name, then the record.
    virtual void Save(cModelFileSave* file) const;
    // 1, or 0 when the record read is damaged (nothing changed then).
    virtual int GameSave(cByteStream& stream);
    virtual int GameLoad(cByteStream& stream);

    // --- identity ---
    virtual void SetName(const char* name);
    virtual void SetBase(const char* name);
    virtual void GatherBones(cModelDef* definition, int partIndex);
    virtual void FastGatherBones(cModelDef* definition, int partIndex);
    // The nearest bone of the part the segment hits, or null.
    virtual cBoneStatic* RayHitBone(const tVect3& from, const tVect3& to, tVect3& hit, tVect3* local);
    // The machine's answer; 0 without a machine.
    virtual int SetCommand(tBodyCommand& command);
    // The instance part of the model.
    virtual cModelPart* Clone(cModel* model) const;
    // Refuses (0, logged) a leader that follows this part, directly or not.
    virtual int SetSyncWith(cModelPart* leader);
    // Once the part belongs to an instance: 1 when a scripted machine runs it.
    virtual int Init();
    virtual void Reset();
    virtual void SetParam(const char* key, const char* value);
    virtual void SetScale(const tVect3& scale);
    virtual void ConvertBEndian();

    // --- clips ---
    virtual int SetAnimSmooth(const char* name, int channel);
    // index -1: none. blend -1: the clips' own blend times. 1 when the clip plays.
    virtual int SetAnim(int index, float start, float blend, int channel);
    virtual int SetAnim(const char* name, int channel);
    virtual void StopAnimation(int reset, int channel);
    virtual void OnAnimationFinished(int) {}
    virtual void InvalidateAnim(int channel);
    // Elapsed time over length; ANIM_TIME_END without a clip, 0 for a clip of length 0.
    virtual float GetAnimStatus() const;
    virtual void SetAnimElapsedTime(float t);
    virtual void ResetAnimSet();
    virtual void AddAnimPak(cModelAnimPak* pack);
    virtual void RemoveAnimPak(cModelAnimPak* pack);
    virtual const m4x4& GetInvAnimTM(int channel);
    virtual const tQuat& GetInvAnimRot(int channel);
    virtual void UpdateInvAnimTM();
    virtual tVect3 GetRotAngles() const { return m_vRotAngles; }
    virtual void SetRotAngles(const tVect3& angles) { m_vRotAngles = angles; }
    virtual void Update(float dt);

    // --- bounds ---
    virtual void GetBound(tAABB& box);
    virtual void InvalidateBound();
    // The part bones' initial bounds in the world, times m.
    virtual void CalcBound(tAABB& box, const m4x4& m);
    virtual void UpdateBoneBlendParam(int, uint16_t, cBoneLimbTarget*) {}

    // --- multi-channel parts ---
    virtual cMixedAnimControl* GetAnimController() const { return m_pMixedControl; }
    virtual cModelAnimChannel* GetAnimChannel(int) const { return nullptr; }
    virtual int GetChannelsCount() const { return m_nChannels; }

    // --- clip list ---
    void AddAnim(cModelAnim* clip);
    void RemoveAnim(cModelAnim* clip);
    void DeleteAnim(const char* name);
    int GetAnimCount() const { return m_nAnims; }
    cModelAnim* GetAnim(int index) const
    {
        return index >= 0 && index < m_nAnims ? m_pAnims[index] : nullptr;
    }
    cModelAnim* GetCurrentAnim() const { return GetAnim(m_nCurrentAnim); }
    int GetAnimIndex() const { return m_nCurrentAnim; }
    int GetAnimIndex(const cModelAnim* clip) const;
    // Case-sensitive; a leader considers only clips for the skeleton class of its first follower.
    int GetAnimIndex(const char* name) const;

    // --- clock ---
    float GetBoneTransformTime() const { return m_fBoneTransformTime; }
    float GetAnimElapsedTime() const { return m_fElapsedTime; }
    float GetBlendBase() const { return m_fBlendBase; }
    float GetBlendTime() const { return m_fBlendTime; }
    float GetAnimSpeedFactor() const { return m_fSpeedFactor; }
    void SetAnimSpeedFactor(float factor);
    void SetVelocity(const tVect3& velocity);
    tVect3 GetVelocity() const { return m_vVelocity; }
    tVect3 GetPrevVelocity() const { return m_vPrevVelocity; }
    tVect3 GetAppliedVelocity() const { return m_vAppliedVelocity; }
    void SetAppliedVelocity(const tVect3& velocity) { m_vAppliedVelocity = velocity; }
    // The clip index last taken over from a followed model's part (-1: none).
    int GetSyncedAnimIndex() const { return m_nSyncedAnimIndex; }
    void SetSyncedAnimIndex(int index) { m_nSyncedAnimIndex = static_cast<int16_t>(index); }

    // --- bones ---
    int IsBoneInPart(cBoneStatic* bone, cModelDef* definition);
    int GetBoneCount() const { return m_nBones; }
    cBone* GetBone(int index) const { return index >= 0 && index < m_nBones ? m_pBones[index] : nullptr; }
    cBone* GetBaseBone() const { return m_pBaseBone; }
    const cBoneMask& GetSelfMask() const { return m_selfMask; }
    const cBoneMask& GetOffspring() const { return m_offspringMask; }

    // --- followers ---
    cModelPart* GetSyncPart() const { return m_syncLink; }
    cModelPart* GetSyncFromPart() const { return m_syncFromLink; }
    cModelPart* GetNextSyncPart() const { return m_nextLink; }
    int IsSyncParent() const { return m_syncLink.IsValid(); }
    int IsSyncChild() const { return m_syncFromLink.IsValid(); }

    // --- identity and flags ---
    const char* GetName() const { return m_szName; }
    const char* GetBaseBoneName() const { return m_szBaseName; }
    const char* GetBodyStateMachineClass() const { return m_szMachineClass; }
    cModel* GetModel() const { return m_pModel; }
    // This part's index among its model's parts; -1 when absent.
    int GetPartIndex() const;
    void SetFlag(uint16_t bits) { m_nFlags = static_cast<uint16_t>(m_nFlags | bits); }
    void ResetFlag(uint16_t bits) { m_nFlags = static_cast<uint16_t>(m_nFlags & ~bits); }
    int IsFlagSet(uint16_t bits) const { return (m_nFlags & bits) == bits; }
    cBodyStateMachine* GetBodyStateMachine() const { return m_pMachine; }

protected:
    // The machine's command handed to it again when it asks for it, then its frame.
    void RunMachine(float dt);
    // The skeleton the part's bones belong to; null without bones.
    cBoneSkeleton* GetSkeleton() const;
    // Marks the part's bones for animation and their world transforms out of date.
    void MarkBonesDirty() const;
    // The current clip's phase at the elapsed time.
    void UpdateBoneTransformTime();
    void SetBones(int count);
    // Destroys the clips this part owns and frees the clip list.
    void ReleaseAnims();
    void RemoveAnimAt(int index, int count);
    // The name a follower is asked for: "part/clip" across models unless it wants plain names.
    static const char* ForwardedName(const cModelPart& leader, const cModelPart& follower, const char* clip,
                                     char (&buffer)[256]);
    void ForwardAnim(const cModelAnim& clip, float start);
    int FollowsOrIs(const cModelPart* part) const;
    void LeaveLeader();
    cModelPart* GetLeaderOf(const cModelPart* follower) const;
    int ReadClipList(cModelFileLoad* file);
    // Shared tail of GameLoad once the record is checked.
    void ApplyLoadedClip();
    // The current clip's controls to the bones; none without a clip that poses bones.
    void ApplyCurrentClip();

    m4x4 m_mInvAnimTM = i4x4;
    tQuat m_qInvAnimRot = nullQuat;
    float m_fInvAnimTMTime = -3.4028235e38f;
    float m_fBlendTime = -1.0f;
    float m_fBlendBase = 0.0f;
    float m_fElapsedTime = 0.0f;
    float m_fBoneTransformTime = 0.0f;
    float m_fSpeedFactor = 1.0f;
    int16_t m_nSyncedAnimIndex = -1;
    int16_t m_nCurrentAnim = -1;
    cModelPartLink m_syncLink;
    cModelPartLink m_syncFromLink;
    cModelPartLink m_nextLink;
    char* m_szName = nullptr;
    char* m_szBaseName = nullptr;
    char* m_szMachineClass = nullptr;
    cModel* m_pModel = nullptr;
    cBone* m_pBaseBone = nullptr;
    tVect3 m_vRotAngles = nullVect;
    uint16_t m_nFlags = 0;
    tVect3 m_vVelocity = nullVect;
    tVect3 m_vPrevVelocity = nullVect;
    tVect3 m_vAppliedVelocity = nullVect;
    uint16_t m_nAnims = 0;
    uint16_t m_nBones = 0;
    cModelAnim** m_pAnims = nullptr;
    cBone** m_pBones = nullptr;
    cBoneMask m_selfMask;
    cBoneMask m_offspringMask;
    cBodyStateMachine* m_pMachine = nullptr;
    tAABB m_bound{EMPTY_BOUND_MIN, EMPTY_BOUND_MAX};
    int m_nChannels = 0;
    cModelAnimChannel** m_pChannels = nullptr;
    cMixedAnimControl* m_pMixedControl = nullptr;
    // An instance shares the strings and most clips of the template it was cloned from.
    bool m_bInstance = false;
};
