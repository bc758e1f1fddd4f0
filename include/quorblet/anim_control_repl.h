// cAnimControlRepl: the control made of up to four key-frame channels (position, rotation, scale,
// visibility), and cAnimControlLimb, the one of a limb solver's target bone, whose fifth channel
// names the bone in whose space its keys are given (255: the space of the part's animation).
#pragma once

#include "quorblet/anim_control.h"
#include "quorblet/matrix.h"

class cAnimChannelBase;

// Channel bits of records and Create flags.
enum : uint16_t
{
    ANIM_CHANNEL_POS = 1,
    ANIM_CHANNEL_ROT = 2,
    ANIM_CHANNEL_SCALE = 4,
    ANIM_CHANNEL_VIS = 8,
};

class cAnimControlRepl : public cAnimControl
{
    QB_MODEL_CLASS(cAnimControlRepl)

public:
    cAnimControlRepl() = default;
    // Destroys the channels it holds.
    ~cAnimControlRepl() override;

    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    uint16_t Transform(float phase, tVect3& position, tQuat& rotation, tVect3& scale, cBone* bone,
                       int channel) override;
    void ConvertBEndian() override;
    int Create(cDataItemNode* node, unsigned flags, cBoneSkeleton* skeleton) override;
    void MakeAdditive(const tVect3& position, const tQuat& rotation) override;
    void GetPosAndRot(float phase, tVect3& position, tQuat& rotation) override;
    // "position", "rotation", "scale" or "visibility" (a limb's space channel holds bytes).
    const char* FindNonFiniteChannel(bool swapped) const override;

    // Each takes ownership, destroying the channel it replaces; the channel must give the slot's
    // values (GetValueKind).
    void SetPosChannel(cAnimChannelBase* channel) { Replace(0, channel); }
    void SetRotChannel(cAnimChannelBase* channel) { Replace(1, channel); }
    void SetScaleChannel(cAnimChannelBase* channel) { Replace(2, channel); }
    void SetVisChannel(cAnimChannelBase* channel) { Replace(3, channel); }
    cAnimChannelBase* GetChannel(int index) const { return m_pChannels[index]; }

protected:
    static constexpr int CHANNELS = 4;
    void Replace(int index, cAnimChannelBase* channel);

    // Position, rotation, scale, visibility.
    cAnimChannelBase* m_pChannels[CHANNELS] = {};
    // Bit i: there is a channel i (as the ANIM_ bits Transform returns).
    uint8_t m_nSlots = 0;
    // Bit i: channel i is of another kind than the one its slot mostly holds, which is sampled
    // inline, and answers through its virtual GetValue.
    uint8_t m_nCallSlots = 0;

private:
    // Transform's work, inline in Transform for the controls that make no calls, which then
    // saves fewer registers.
    template <bool CALLS>
    uint16_t SampleChannels(float phase, tVect3& position, tQuat& rotation, tVect3& scale, cBone* bone) const;
    uint16_t SampleChannelsWithCalls(float phase, tVect3& position, tQuat& rotation, tVect3& scale,
                                     cBone* bone) const;
};

// What a limb control needs of its target bone and the target's part: the bone's parent space
// and its re-basing, and the part's inverse animation transform. Without one installed, limb
// target bones keep and re-base their own parent space and the animation's space is the model's.
class cAnimLimbSpace
{
public:
    virtual ~cAnimLimbSpace() = default;
    virtual int GetParentSpace(cBone* bone) = 0;
    // Re-expresses the bone's transform in the new space, stores it and clears the re-base flag.
    virtual void Rebase(cBone* bone, int space) = 0;
    virtual m4x4 GetInvAnimTM(cBone* bone, int channel) = 0;
    virtual tQuat GetInvAnimRot(cBone* bone, int channel) = 0;
};

class cAnimControlLimb : public cAnimControlRepl
{
    QB_MODEL_CLASS(cAnimControlLimb)

public:
    static constexpr int ANIM_SPACE = 255;

    cAnimControlLimb() = default;
    ~cAnimControlLimb() override;

    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    uint16_t Transform(float phase, tVect3& position, tQuat& rotation, tVect3& scale, cBone* bone,
                       int channel) override;
    void ConvertBEndian() override;
    int Create(cDataItemNode* node, unsigned flags, cBoneSkeleton* skeleton) override;
    // The space at phase 0; 255 without a parent-space channel.
    virtual int GetParentSpace();

    void SetParentSpaceChannel(cAnimChannelBase* channel);
    static void SetLimbSpace(cAnimLimbSpace* space) { s_pLimbSpace = space; }
    static cAnimLimbSpace* GetLimbSpace() { return s_pLimbSpace; }

private:
    int SpaceAt(float phase) const;

    cAnimChannelBase* m_pParentSpace = nullptr;
    static cAnimLimbSpace* s_pLimbSpace;
};
