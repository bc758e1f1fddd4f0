// Animation clips: cModelAnim (name, length, loop flag, root motion, custom properties),
// cModelAnimBone (one animation control per bone of its part, blend times, sampled bounds) and
// cModelAnimBlender (weighted sub-clips of the same part mixed through blend controls).
//
// The animation canvas is the definition or pack being loaded, saved or built: key channels and
// key-frame controls take their keys from its block, blenders find their sub-clips in its parts.
// One container at a time is the canvas; it is set for the whole of a load, save or build.
#pragma once

#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/model_replicator.h"
#include "quorblet/vector.h"

#include <cstdint>

class cAnimControl;
class cByteBlock;
class cModelAnimPak;
class cModelDef;
class cModelFileLoad;
class cModelFileSave;
class cModelPart;

// 0 for x <= 1e-6, else the square root by Newton steps to a relative error of 0.001.
float ApproxSqrt(float x);
// a + f (b - a).
tVect3 VectLerp(const tVect3& a, const tVect3& b, float f);

// The time a part passes for no clip or a finished clip.
constexpr float ANIM_TIME_END = 100000000.0f;

class cModelAnim
{
    QB_MODEL_ROOT_CLASS(cModelAnim)

public:
    cModelAnim() = default;
    // A clip that is not a clone frees its strings and custom properties.
    virtual ~cModelAnim();
    cModelAnim(const cModelAnim&) = delete;
    cModelAnim& operator=(const cModelAnim&) = delete;

    // The record after the class name; 1, or 0 (logged) when it is damaged.
    virtual int Load(cModelFileLoad* file);
    // The class name, then the record.
    virtual void Save(cModelFileSave* file) const;
    virtual void SetName(const char* name);
    virtual void SetFileName(const char* name);
    // Multiplies the velocity component by component.
    virtual void SetScale(const tVect3& scale);
    virtual void ConvertBEndian() {}
    // Keys compare case-sensitively; a null or empty value clears the value.
    virtual void SetCustomProp(const char* key, const char* value);
    virtual const char* GetCustomProp(const char* key) const;
    // 1 when every part that plays the clip needs its own clone.
    virtual int MustInstanciate() const { return 0; }
    // A clip of the same class sharing this one's strings, properties and keys.
    virtual cModelAnim* Clone() const;

    const char* GetName() const { return m_szName; }
    const char* GetFileName() const { return m_szFileName; }
    float GetLength() const { return m_fLength; }
    void SetLength(float length) { m_fLength = length; }
    int GetLoopable() const { return m_nLoopable; }
    void SetLoopable(int loopable) { m_nLoopable = static_cast<uint8_t>(loopable != 0); }
    float GetSpeedFactor() const { return m_fSpeedFactor; }
    void SetSpeedFactor(float factor) { m_fSpeedFactor = factor; }
    int GetSkelClassId() const { return m_nSkelClassId; }
    void SetSkelClassId(int id) { m_nSkelClassId = static_cast<uint8_t>(id); }
    cModelAnim* GetBaseAnim() const { return m_pBaseAnim; }
    void SetBaseAnim(cModelAnim* base) { m_pBaseAnim = base; }
    // Velocities are set as stored and reported times the speed factor; setting one derives the
    // trajectory again.
    void SetVelocity(const tVect3& velocity);
    void SetRotVelocity(const tVect3& velocity);
    tVect3 GetVelocity() const { return m_vVelocity * m_fSpeedFactor; }
    tVect3 GetRotVelocity() const { return m_vRotVelocity * m_fSpeedFactor; }
    tVect3 GetSideVelocity() const { return m_vSideVelocity; }
    tVect3 GetTurnCentre() const { return m_vTurnCentre; }
    int GetCustomPropCount() const { return m_nProps; }
    cModelAnim* GetCloneSource() const { return m_pCloneSource; }

    // The root-motion transform at time t (seconds; ANIM_TIME_END is the end of the clip).
    void GetAnimTM(float t, m4x4& out) const;

    static void SetAnimCanvas(cModelAnimPak* pack);
    // A definition is the canvas with its key block.
    static void SetAnimCanvas(cModelDef* definition, cByteBlock* block);
    static void ClearAnimCanvas();
    static cModelAnimPak* GetAnimCanvasPak() { return m_pModelAnimPak; }
    static cModelDef* GetAnimCanvasDef() { return m_pModelDef; }
    // The canvas's key block, or null without a canvas.
    static cByteBlock* GetCanvasBlock() { return m_pCanvasBlock; }

    static cModelDef* m_pModelDef;
    static cModelAnimPak* m_pModelAnimPak;

protected:
    struct tCustomProp
    {
        char* key;
        char* value;
    };

    // The side velocity and turn centre from the velocities.
    void CalcTrajectory();
    // The clone's fields shared with or copied from this clip.
    void CopyTo(cModelAnim& clone) const;
    bool IsClone() const { return m_pCloneSource != nullptr; }

    char* m_szName = nullptr;
    char* m_szFileName = nullptr;
    float m_fLength = 0.0f;
    tVect3 m_vVelocity = nullVect;
    tVect3 m_vRotVelocity = nullVect;
    tVect3 m_vSideVelocity = nullVect;
    tVect3 m_vTurnCentre = nullVect;
    float m_fSpeedFactor = 1.0f;
    cModelAnim* m_pBaseAnim = nullptr;
    cModelAnim* m_pCloneSource = nullptr;
    tCustomProp* m_pProps = nullptr;
    uint16_t m_nProps = 0;
    uint8_t m_nLoopable = 1;
    uint8_t m_nSkelClassId = 0;

private:
    int LoadProps(cModelFileLoad* file);
    void FreeProps();

    static cByteBlock* m_pCanvasBlock;
};

class cModelAnimBone : public cModelAnim
{
    QB_MODEL_CLASS(cModelAnimBone)

public:
    // Slot types of the control records.
    enum eSlot : uint8_t
    {
        SLOT_NONE = 0,
        SLOT_OWN = 1,
        SLOT_BASE = 2,
    };

    cModelAnimBone() = default;
    // A clip that is not a clone destroys its own controls and frees its arrays.
    ~cModelAnimBone() override;

    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    void SetScale(const tVect3& scale) override;
    void ConvertBEndian() override;
    cModelAnim* Clone() const override;
    // Gives each bone of the part its control of this clip (none past the controls).
    virtual void Apply(cModelPart* part);
    // Sets entry index (logged and ignored outside the controls), destroying an own control there.
    virtual void SetControl(int index, cAnimControl* control);
    // Samples the part's bound four times a second over the clip, in the base bone's space; the
    // skeleton's pose is kept. The part plays this clip.
    virtual void GenerateBound(cModelPart* part);
    // Out: the box at time t, interpolated between the sampled boxes; 1 when it is not empty.
    virtual int GetBound(tAABB& out, float t) const;
    // Turns the clip's keys into offsets from the reference clip's pose at time t (from its own
    // pose without one); 0 (logged, nothing changed) for a reference with another control count.
    virtual int MakeAdditive(float t, cModelAnimBone* reference);

    // A zeroed array of count controls in place of the old one.
    void Create(uint16_t count);
    uint16_t GetControlCount() const { return m_nControls; }
    cAnimControl* GetControl(int index) const
    {
        return index >= 0 && index < m_nControls ? m_pControls[index] : nullptr;
    }
    cAnimControl** GetArrayControl() const { return m_pControls; }
    // SLOT_NONE, SLOT_OWN (its parent is this clip) or SLOT_BASE (borrowed from the base clip).
    int GetAnimSlotType(int index) const;
    void SetBlendIn(float time) { m_fBlendIn = time; }
    void SetBlendOut(float time) { m_fBlendOut = time; }
    float GetBlendInTime() const { return m_fBlendIn; }
    float GetBlendOutTime() const { return m_fBlendOut; }
    uint16_t GetBoundCount() const { return m_nBounds; }

protected:
    void DestroyControls();
    int LoadControl(cModelFileLoad* file, int index);

    float m_fBlendIn = 0.0f;
    float m_fBlendOut = 0.0f;
    uint16_t m_nBounds = 0;
    tAABB* m_pBounds = nullptr;
    uint16_t m_nControls = 0;
    cAnimControl** m_pControls = nullptr;
};

class cModelAnimBlender : public cModelAnimBone
{
    QB_MODEL_CLASS(cModelAnimBlender)

public:
    // Blenders mixing blenders nest at most this deep.
    static constexpr int MAX_DEPTH = 8;

    cModelAnimBlender() = default;
    ~cModelAnimBlender() override;

    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    int MustInstanciate() const override { return 1; }
    cModelAnim* Clone() const override;
    // n sub-clips, none set, weight 0 at 1 and the rest 0.
    virtual void SetSubAnimCount(uint16_t n);
    // Each sets the entry (ignored outside the sub-clips), then UpdateLength.
    virtual void SetSubAnim(int index, cModelAnimBone* clip);
    virtual void SetSubAnimWeight(int index, float weight);

    uint16_t GetSubAnimCount() const { return m_nSubAnims; }
    cModelAnimBone* GetSubAnim(int index) const { return InSubAnims(index) ? m_pSubAnims[index] : nullptr; }
    float GetSubAnimWeight(int index) const { return InSubAnims(index) ? m_pWeights[index] : 0.0f; }
    // Length and velocities as the weighted means of the sub-clips'.
    void UpdateLength();
    // A blend control for every index at which a sub-clip has a control, in place of the array.
    void Create();
    // 1 for a blender of plain clips, one more per level of blenders below.
    int GetDepth() const { return m_nDepth; }

    // A clip's (part, index) in the canvas, 0xFFFF for both when it is not there; a null clip gives
    // 0xFFFF and leaves part as it is.
    static uint16_t GetSubAnimIndex(const cModelAnim* clip, uint16_t& part);
    // Null when either index is 0xFFFF or names no clip of the canvas.
    static cModelAnimBone* GetSubAnimByIndex(uint16_t part, uint16_t index);

private:
    bool InSubAnims(int index) const { return index >= 0 && index < m_nSubAnims; }
    void FreeSubAnims();

    uint16_t m_nSubAnims = 0;
    cModelAnimBone** m_pSubAnims = nullptr;
    float* m_pWeights = nullptr;
    int m_nDepth = 1;
};
