// cModelPartMA: a model part that plays several clips at once, one per animation channel, and
// mixes them on each bone through the blend tree of its mixed animation control, which every
// bone of the part has as its animation control. Body state machines address the channels by
// index and build the tree; the velocity the tree produces moves the owner's physics body.
//
// Channel-indexed operations take indices from scripts: an index outside the channels gives 0
// (logged) and changes nothing.
#pragma once

#include "quorblet/model_part.h"

#include <cstdint>

class cModelAnimChannel;
class cMixedAnimControl;
class cPhysicsObject;

class cModelPartMA : public cModelPart
{
    QB_MODEL_CLASS(cModelPartMA)

public:
    // One bit of the playing mask per channel.
    static constexpr int MAX_CHANNELS = 32;
    // Squared velocity below which the body is stopped rather than moved.
    static constexpr float MIN_MOVE_SPEED2 = 0.01f;

    cModelPartMA() = default;
    ~cModelPartMA() override;

    // The part record, then the channel count (4 raw little-endian bytes in either byte order);
    // a count outside 0 ... MAX_CHANNELS is a damaged record.
    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    void FastGatherBones(cModelDef* definition, int partIndex) override;
    cModelPart* Clone(cModel* model) const override;
    // "channels" sets the channel count; other keys go to the part.
    void SetParam(const char* key, const char* value) override;

    using cModelPart::SetAnim;
    // 0 without such a channel or clip, or while a ragdoll owns the bones.
    int SetAnim(int index, float start, float blend, int channel) override;
    void StopAnimation(int reset, int channel) override;
    void OnAnimationFinished(int channel) override;
    void InvalidateAnim(int channel) override;
    // Identity for a channel the part does not have.
    const m4x4& GetInvAnimTM(int channel) override;
    const tQuat& GetInvAnimRot(int channel) override;
    using cModelPart::UpdateInvAnimTM;
    void UpdateInvAnimTM(int channel);
    void Update(float dt) override;
    // Re-expresses the open blend windows' start pose of part bone i for the limb target.
    void UpdateBoneBlendParam(int parentSpace, uint16_t i, cBoneLimbTarget* target) override;

    using cModelPart::SetAnimElapsedTime;
    // 1, or 0 without such a channel.
    int SetAnimElapsedTime(float t, int channel);
    // Null outside the channels.
    cModelAnimChannel* GetAnimChannel(int index) const override;
    // -1 for null or a channel of another part.
    int GetChannelIdx(const cModelAnimChannel* channel) const;
    int GetNrOfAnimChannels() const { return m_nChannels; }
    // Moves the owner's physics body with the tree's velocity.
    virtual void UpdatePhysics();

    // Sets the count only; CreateAnimChannels makes them. Counts outside 0 ... MAX_CHANNELS
    // are refused (logged).
    int SetChannelsNumber(int count);
    void CreateAnimChannels();
    void CreateMixedAnimCtrl();
    void DestroyAnimChannels();
    void DestroyMixedAnimCtrl();
    // Bit c set while channel c has been started and not stopped.
    uint32_t GetPlayingMask() const { return m_nPlayingMask; }
    // The body the part moves; null when the owner has none or it is in no physics manager.
    cPhysicsObject* GetOwnerPhysics() const;

    using cModelPart::GetSkeleton;
    using cModelPart::MarkBonesDirty;

private:
    // A channel of the part, or null (logged) for an index from outside.
    cModelAnimChannel* CheckedChannel(int channel, const char* operation) const;
    // Gives the bones the mixed control and every channel a blend entry per bone.
    void BindBones();

    uint32_t m_nPlayingMask = 0;
};
