// cModelPart: a set of bones of a model that plays animations together. What bones and the model
// base use of it: the part's clock (the time its bones are posed at, the elapsed time of its
// animation, and the window in which a new animation cross-fades from the previous pose), and
// the operations the model passes on to its parts. The neutral defaults here are those of a part
// that plays nothing.
#pragma once

#include "quorblet/box.h"
#include "quorblet/vector.h"

class cBone;
class cByteStream;
struct tBodyCommand;

class cModelPart
{
public:
    virtual ~cModelPart() = default;

    // The time at which the part's bones are posed.
    float GetBoneTransformTime() const { return m_fBoneTransformTime; }
    // The time since the current animation started.
    float GetAnimElapsedTime() const { return m_fElapsedTime; }
    // The elapsed time at which the cross-fade started, and how long it lasts (0: none).
    float GetBlendBase() const { return m_fBlendBase; }
    float GetBlendTime() const { return m_fBlendTime; }
    const char* GetName() const { return m_szName; }
    // The bone the part's bound is expressed in; null when the part has none.
    cBone* GetBaseBone() const { return m_pBaseBone; }
    // The animation index last taken over from a followed model's part (-1: none).
    int GetSyncedAnimIndex() const { return m_nSyncedAnimIndex; }
    void SetSyncedAnimIndex(int index) { m_nSyncedAnimIndex = index; }

    // A bone of the part moved: its bound is out of date.
    virtual void InvalidateBound() {}
    // The owner of the model changed.
    virtual void Init() {}
    // 1 when the part's body state machine took the command.
    virtual int SetCommand(tBodyCommand&) { return 0; }
    // The part's box in its base bone's space.
    virtual void GetBound(tAABB& box) { box.Init(); }
    // The current animation (-1: none), an animation by name (-1: none) and its name.
    virtual int GetAnimIndex() const { return -1; }
    virtual int GetAnimIndex(const char*) const { return -1; }
    virtual const char* GetAnimName(int) const { return nullptr; }
    virtual void StopAnimation(int, int) {}
    // Starts animation index (-1: none) at the elapsed time; the last two are the part's own.
    virtual void SetAnim(int, float, float, int) {}
    virtual void SetAnimElapsedTime(float elapsed) { m_fElapsedTime = elapsed; }
    virtual tVect3 GetRotAngles() const { return nullVect; }
    virtual void SetRotAngles(const tVect3&) {}
    // The part's game record: 1, or 0 when the record read is damaged (nothing changed then).
    virtual int GameSave(cByteStream&) { return 1; }
    virtual int GameLoad(cByteStream&) { return 1; }

protected:
    float m_fBoneTransformTime = 0.0f;
    float m_fElapsedTime = 0.0f;
    float m_fBlendBase = 0.0f;
    float m_fBlendTime = 0.0f;
    const char* m_szName = nullptr;
    cBone* m_pBaseBone = nullptr;
    int m_nSyncedAnimIndex = -1;
};
