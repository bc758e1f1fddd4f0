// cAnimKeyFrame: the compact control of a bone. Positions, packed rotations, scales and one
// visibility bit per key, each array spread evenly over the clip without key times, in the key
// block of the animation canvas.
#pragma once

#include "quorblet/anim_control.h"

class cAnimKeyFrame : public cAnimControl
{
    QB_MODEL_CLASS(cAnimKeyFrame)

public:
    cAnimKeyFrame() = default;

    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    uint16_t Transform(float phase, tVect3& position, tQuat& rotation, tVect3& scale, cBone* bone,
                       int channel) override;
    // Multiplies every position key; scale keys stay.
    void SetScale(const tVect3& scale) override;
    void ConvertBEndian() override;
    void GetPosAndRot(float phase, tVect3& position, tQuat& rotation) override;
    // "position" or "scale" (rotations and visibility are packed).
    const char* FindNonFiniteChannel(bool swapped) const override;
    // Shows or hides the bone by the visibility key at the phase (shows it without keys).
    virtual void TransformVis(float phase, cBone* bone);
    using cAnimControl::Create;
    // For each of the bits ANIM_CHANNEL_POS, _ROT, _SCALE and _VIS set in flags, in that order,
    // the next argument (an int) is that array's key count; room is taken in the canvas block.
    // 0 (nothing kept) when a count is above 65,535 or the block has no room.
    virtual int Create(unsigned flags, ...);

    tVect3* GetPosChannel() const { return static_cast<tVect3*>(m_pArrays[POS]); }
    tPackedQuat* GetRotChannel() const { return static_cast<tPackedQuat*>(m_pArrays[ROT]); }
    tVect3* GetScaleChannel() const { return static_cast<tVect3*>(m_pArrays[SCALE]); }
    uint16_t* GetVisChannel() const { return static_cast<uint16_t*>(m_pArrays[VIS]); }
    int GetPosCount() const { return m_nCounts[POS]; }
    int GetRotCount() const { return m_nCounts[ROT]; }
    int GetScaleCount() const { return m_nCounts[SCALE]; }
    int GetVisCount() const { return m_nCounts[VIS]; }
    // Bytes of the visibility words.
    int GetVisBytes() const { return VisWords(m_nCounts[VIS]) * 2; }
    // Sets or clears visibility bit index (logged and ignored beyond the words).
    void SetVisKey(unsigned index, int visible);
    int GetVisKey(unsigned index) const;

    static int VisWords(int count) { return count ? (count - 1) / 16 + 1 : 0; }

private:
    // The arrays in the order of the channel bits.
    enum
    {
        POS,
        ROT,
        SCALE,
        VIS,
        ARRAYS
    };
    void Reset();
    // Sets what Transform writes from the counts.
    void CountsSet();
    // Bytes of count keys of the array.
    static uint32_t ArrayBytes(int array, int count);

    uint16_t m_nCounts[ARRAYS] = {};
    void* m_pArrays[ARRAYS] = {};
    // The ANIM_WROTE_ bits of the arrays that have keys.
    uint16_t m_nWrites = 0;
};
