// cModelAnimChannel: one clip playing on a multi-channel model part, with its own elapsed time,
// phase, speed, blend window and the per-bone pose the window fades from. The channel moves no
// bone itself: the blend-tree nodes of the part's mixed control sample its clip, fade it and
// store the faded pose back as the start of the next fade. A channel may follow a channel of
// another part: its leader forwards clip changes, stops and time steps to it.
#pragma once

#include "quorblet/matrix.h"
#include "quorblet/model_replicator.h"
#include "quorblet/quaternion.h"
#include "quorblet/vector.h"

#include <cstdint>

class cAnimControl;
class cBone;
class cByteStream;
class cModelAnimBone;
class cModelAnimChannel;
class cModelPartMA;

// Names a channel by its part and its index there; it resolves through the part's channel array
// each time, so it keeps no channel alive.
class cModelAnimChannelLink
{
public:
    cModelAnimChannelLink() = default;
    ~cModelAnimChannelLink() { Unlink(); }
    cModelAnimChannelLink(const cModelAnimChannelLink&) = default;
    cModelAnimChannelLink& operator=(const cModelAnimChannelLink&) = default;

    // The channel's part and its index there (-1 when the part does not hold it); null unsets.
    cModelAnimChannelLink& operator=(const cModelAnimChannel* channel);
    void Unlink()
    {
        m_pPart = nullptr;
        m_nIndex = -1;
    }
    int IsValid() const { return m_pPart != nullptr && m_nIndex >= 0; }
    // Null when unset or when the part has no such channel.
    operator cModelAnimChannel*() const { return Resolve(); }
    cModelAnimChannel* operator->() const { return Resolve(); }
    bool operator==(const cModelAnimChannel* channel) const { return Resolve() == channel; }
    bool operator==(cModelAnimChannel* channel) const { return Resolve() == channel; }
    bool operator!=(const cModelAnimChannel* channel) const { return Resolve() != channel; }
    bool operator!=(cModelAnimChannel* channel) const { return Resolve() != channel; }
    cModelPartMA* GetPart() const { return m_pPart; }
    int GetIndex() const { return m_nIndex; }

    // Links are not part of a game save: both report it and leave the stream alone.
    virtual int GameSave(cByteStream& stream);
    virtual int GameLoad(cByteStream& stream);

private:
    cModelAnimChannel* Resolve() const;

    cModelPartMA* m_pPart = nullptr;
    int m_nIndex = -1;
};

class cModelAnimChannel
{
    QB_MODEL_ROOT_CLASS(cModelAnimChannel)

public:
    // A skeleton holds at most this many bones, so a part does too.
    static constexpr int MAX_BLEND_PARAMS = 64;

    cModelAnimChannel();
    // Leaves its leader and lets its followers go.
    virtual ~cModelAnimChannel();
    cModelAnimChannel(const cModelAnimChannel&) = delete;
    cModelAnimChannel& operator=(const cModelAnimChannel&) = delete;

    // A channel's state is not saved with the game: both return 1 and touch nothing.
    virtual int GameSave(cByteStream&) { return 1; }
    virtual int GameLoad(cByteStream&) { return 1; }
    // Switches to the clip starting at start; blend -1 takes the clips' own blend times. 1, or 0
    // for no clip.
    virtual int SetAnim(cModelAnimBone* clip, float start, float blend);
    // With reset the channel starts its next clip without a fade.
    virtual void StopAnim(int reset);
    // Follows the leader; null detaches. 0 (logged, nothing changed) for a leader that follows
    // this channel, directly or not, or for the channel itself.
    virtual int SetSyncWith(cModelAnimChannel* leader);
    virtual void Update(float dt);
    virtual void UpdateInvAnimTM();
    // Marks the part's bones for animation when a clip plays.
    virtual void InvalidateAnim();
    // One blend entry from the bone's relative pose; null bones and a full array are ignored.
    virtual void AddBoneBlendParam(cBone* bone);
    // Forgets the blend entries before the part gathers its bones again.
    void ClearBoneBlendParams();

    // --- time and clip ---
    void SetAnimElapsedTime(float t);
    float GetAnimElapsedTime() const { return m_fElapsedTime; }
    void SetAnimBlendBase(float base) { m_fBlendBase = base; }
    float GetAnimBlendBase() const { return m_fBlendBase; }
    void SetAnimBlendTime(float time) { m_fBlendTime = time; }
    float GetAnimBlendTime() const { return m_fBlendTime; }
    // 0 freezes the clip and closes the blend window.
    void SetAnimSpeedFactor(float factor);
    float GetAnimSpeedFactor() const { return m_fSpeedFactor; }
    // Replaces the speed factor while it is 0 and the window is open.
    void SetAnimForceBlendSpeedFactor(float factor) { m_fForceBlendSpeedFactor = factor; }
    float GetAnimForceBlendSpeedFactor() const { return m_fForceBlendSpeedFactor; }
    // Elapsed time over length; ANIM_TIME_END without a clip or for a clip of length 0.
    float GetAnimStatus() const;
    float GetAnimLength() const;
    // "None" without a clip.
    const char* GetAnimName() const;
    float GetBoneTransformTime() const { return m_fBoneTransformTime; }
    // The control of part bone i; null past the controls.
    cAnimControl* GetControl(unsigned i) const
    {
        return m_pControls && i < static_cast<unsigned>(m_nControls) ? m_pControls[i] : nullptr;
    }
    cAnimControl** GetAnimController() const { return m_pControls; }
    cModelAnimBone* GetAnim() const { return m_pClip; }
    int IsPlaying() const { return m_pControls != nullptr; }
    // 1 while elapsed - base lies in [0, blend time).
    int IsBlending() const
    {
        const float d = m_fElapsedTime - m_fBlendBase;
        return d >= 0.0f && d < m_fBlendTime;
    }
    // Cached by elapsed time.
    const m4x4& GetInvAnimTM();
    const tQuat& GetInvAnimRot();

    // --- owner ---
    void SetPart(cModelPartMA* part) { m_pPart = part; }
    cModelPartMA* GetPart() const { return m_pPart; }
    void SetChannelID(int id) { m_nChannelID = id; }
    int GetChannelID() const { return m_nChannelID; }

    // --- followers ---
    cModelAnimChannel* GetSyncChannel() const { return m_syncLink; }
    cModelAnimChannel* GetSyncFromChannel() const { return m_syncFromLink; }
    cModelAnimChannel* GetNextSyncChannel() const { return m_nextLink; }
    int IsSyncChild() const { return m_syncFromLink.IsValid(); }
    // Leaves the leader and unsets the followers' links to this channel (before it goes away).
    void DetachLinks();

    // --- per-bone blend start pose (entries past the count read as the rest pose, set nothing) ---
    int GetBoneBlendCount() const { return m_nBlendParams; }
    void GetBoneBlendParam(unsigned i, tVect3& position, tVect3& scale, tQuat& rotation) const;
    void SetBoneBlendParam(unsigned i, const tVect3& position, const tVect3& scale, const tQuat& rotation)
    {
        if (HasBlendParam(i)) m_blend[i] = {position, scale, rotation};
    }
    tVect3 GetBoneBlendPos(int i) const;
    tVect3 GetBoneBlendScale(int i) const;
    tQuat GetBoneBlendQuat(int i) const;
    // Re-expresses the start pose of limb targets after a clip switch.
    void UpdateChannelBlendParam();

private:
    bool HasBlendParam(unsigned i) const { return i < static_cast<unsigned>(m_nBlendParams); }
    int FollowsOrIs(const cModelAnimChannel* channel) const;
    void LeaveLeader();
    void ForwardAnim(float start) const;
    void AskToPlay(const cModelAnimChannel& leader, float start, float blend);

    // What a leaf reads for every bone it samples comes first, together.
    cModelPartMA* m_pPart = nullptr;
    cAnimControl** m_pControls = nullptr;
    int m_nControls = 0;
    int m_nBlendParams = 0;
    cModelAnimBone* m_pClip = nullptr;
    int m_nChannelID = -1;
    float m_fElapsedTime = 0.0f;
    float m_fBlendTime = -1.0f;
    float m_fBlendBase = 0.0f;
    float m_fSpeedFactor = 1.0f;
    float m_fForceBlendSpeedFactor = 0.0f;
    float m_fInvAnimTMTime = -3.4028235e38f;
    float m_fBoneTransformTime = 0.0f;
    m4x4 m_mInvAnimTM = i4x4;
    tQuat m_qInvAnimRot = nullQuat;
    cModelAnimChannelLink m_syncLink;
    cModelAnimChannelLink m_syncFromLink;
    cModelAnimChannelLink m_nextLink;
    // A bone's three start values side by side: a leaf writes all of them for every bone it keys.
    struct tBlendParam
    {
        tVect3 position;
        tVect3 scale;
        tQuat rotation;
    };
    tBlendParam m_blend[MAX_BLEND_PARAMS];
};
