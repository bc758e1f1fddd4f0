// Stand-ins for the neighbours of bones and models: a model part with a clock set by hand, an
// animation control and a physics control that hand out fixed poses, each counting its calls.
#pragma once

#include "quorblet/anim_clip.h"
#include "quorblet/anim_control.h"
#include "quorblet/body_command.h"
#include "quorblet/byte_stream.h"
#include "quorblet/dyna_control.h"
#include "quorblet/model_part.h"

#include <string>

namespace test
{
// Lets tests drive a model part, an animation control and a physics control from plain public
// fields. A test sets the fields first, runs the code under test through the overridden virtuals,
// then reads back counters and recorded arguments. The part's setters write straight into
// inherited members, so no base-class logic runs for the clock, base bone or current clip.
class cTestPart : public cModelPart
{
public:
    explicit cTestPart(const char* name = nullptr) { SetName(name); }

    void SetClock(float transformTime, float elapsed, float blendBase, float blendTime)
    {
        m_fBoneTransformTime = transformTime;
        m_fElapsedTime = elapsed;
        m_fBlendBase = blendBase;
        m_fBlendTime = blendTime;
    }
    void SetBaseBone(cBone* bone, const tAABB& bound)
    {
        m_pBaseBone = bone;
        m_bound = bound;
    }
    // Unnamed clips up to index, the one at index named name.
    void AddClipAt(int index, const char* name)
    {
        // Appends until the index exists: on an empty part, index 2 adds three clips (0 to 2) and
        // names the last.
        while (GetAnimCount() <= index)
            AddAnim(static_cast<cModelAnim*>(cModelAnim::CreateModel()));
        GetAnim(index)->SetName(name);
    }
    // Makes the clip current without playing it (-1: none).
    void SetCurrentClip(int index) { m_nCurrentAnim = static_cast<int16_t>(index); }

    void InvalidateBound() override { ++m_nBoundInvalidations; }
    int Init() override { return ++m_nInits, 0; }
    int SetCommand(tBodyCommand& command) override
    {
        // Appends to this part's own log, so repeated calls show up as repeated names, with "?"
        // for an unnamed part.
        m_order += GetName() ? GetName() : "?";
        // Keeps the caller's input bits and replaces all others with the preset flags.
        command.m_nCommand = (command.m_nCommand & BODYCMD_INPUT_MASK) | m_nStateFlags;
        return m_nAnswer;
    }
    void GetBound(tAABB& box) override { box = m_bound; }
    void StopAnimation(int, int) override { ++m_nStops; }
    using cModelPart::SetAnim;
    int SetAnim(int index, float elapsed, float, int) override
    {
        m_nStarted = index;
        m_fElapsedTime = elapsed;
        return 1;
    }
    tVect3 GetRotAngles() const override { return m_vAngles; }
    void SetRotAngles(const tVect3& angles) override { m_vAngles = angles; }
    int GameSave(cByteStream& stream) override { return stream.WriteInt(m_nSaved); }
    int GameLoad(cByteStream& stream) override
    {
        // The default of -1 makes a failed read look negative, so the old value survives; a
        // negative saved value is refused too.
        const int value = stream.ReadInt(-1);
        if (!stream.IsValid() || value < 0) return 0;
        m_nSaved = value;
        return 1;
    }

    int m_nBoundInvalidations = 0;
    int m_nInits = 0;
    int m_nAnswer = 0;
    uint32_t m_nStateFlags = 0;
    std::string m_order;
    int m_nStops = 0;
    // Starts at -2 so that a recorded -1 still differs from no call at all.
    int m_nStarted = -2;
    tVect3 m_vAngles = nullVect;
    int m_nSaved = 0;
};

class cTestControl : public cAnimControl
{
public:
    uint16_t Transform(float time, tVect3& position, tQuat& rotation, tVect3& scale, cBone*, int) override
    {
        ++m_nCalls;
        m_fLastTime = time;
        // Outputs whose bit is clear keep the caller's values, matching the returned mask.
        if (m_nWrites & ANIM_WROTE_POSITION) position = m_vPosition;
        if (m_nWrites & ANIM_WROTE_ROTATION) rotation = m_qRotation;
        if (m_nWrites & ANIM_WROTE_SCALE) scale = m_vScale;
        return m_nWrites;
    }

    uint16_t m_nWrites = ANIM_WROTE_POSITION | ANIM_WROTE_ROTATION | ANIM_WROTE_SCALE;
    tVect3 m_vPosition = nullVect;
    tQuat m_qRotation = nullQuat;
    tVect3 m_vScale = tVect3(1, 1, 1);
    int m_nCalls = 0;
    float m_fLastTime = -1.0f;
};

class cTestDyna : public cDynaControl
{
public:
    // Gives the same position whatever the argument.
    tVect3 GetPos(int) override { return m_vPosition; }
    void GetRot(m3x3& rotation) override { rotation = m_mRotation; }

    tVect3 m_vPosition = nullVect;
    m3x3 m_mRotation = i3x3;
};
} // namespace test
