// cAnimControl: what poses an animated bone. The bone asks its control for the channels it
// animates at the clip phase (elapsed time over clip length, in [0, 1]); controls that keep their
// keys in seconds take the phase times their clip's length. Key-channel controls, key-frame and
// light controls, blend controls and blend-tree controls derive from it, each class registered
// by name and drawn from a pool of its own.
#pragma once

#include "quorblet/model_replicator.h"
#include "quorblet/quaternion.h"
#include "quorblet/vector.h"

#include <cstdint>

class cBone;
class cBoneSkeleton;
class cDataItemNode;
class cModelAnimBone;
class cModelFileLoad;
class cModelFileSave;

// Bits of what Transform wrote.
enum : uint16_t
{
    ANIM_WROTE_POSITION = 1,
    ANIM_WROTE_ROTATION = 2,
    ANIM_WROTE_SCALE = 4,
    ANIM_DECIDED_VISIBILITY = 8, // the bone's visible flag was set or cleared
};

class cAnimControl
{
    QB_MODEL_ROOT_CLASS(cAnimControl)

public:
    cAnimControl() = default;
    // Frees the file name.
    virtual ~cAnimControl();
    // Controls own their channels and names: they are not copied.
    cAnimControl(const cAnimControl&) = delete;
    cAnimControl& operator=(const cAnimControl&) = delete;

    // The record after the class name; 1, or 0 when it is damaged.
    virtual int Load(cModelFileLoad*) { return 1; }
    // The class name, then the record.
    virtual void Save(cModelFileSave* file) const;
    // Writes the channels it animates at the phase into the outputs and says which (the ANIM_
    // bits); outputs whose bit is clear are left as passed. The last argument is the channel of a
    // multi-channel part.
    virtual uint16_t Transform(float, tVect3&, tQuat&, tVect3&, cBone*, int) { return 0; }
    // Keeps a copy of a non-empty name, else none.
    virtual void SetFileName(const char* name);
    virtual void SetScale(const tVect3&) {}
    // Swaps the byte order of the keys in place.
    virtual void ConvertBEndian() {}
    // Builds the control from a data-item node (flags pick the channels); 0 when it cannot.
    virtual int Create(cDataItemNode*, unsigned, cBoneSkeleton*) { return 0; }
    // Turns the keys into offsets from the reference pose.
    virtual void MakeAdditive(const tVect3&, const tQuat&) {}
    virtual void GetPosAndRot(float, tVect3&, tQuat&) {}
    // The name of the first of its channels holding a key value that is no finite number, read
    // as stored (byte-swapped when swapped); null when every value is one.
    virtual const char* FindNonFiniteChannel(bool) const { return nullptr; }

    void SetParent(cModelAnimBone* parent) { m_pParent = parent; }
    cModelAnimBone* GetParent() const { return m_pParent; }
    const char* GetFileName() const { return m_szFileName; }

protected:
    cModelAnimBone* m_pParent = nullptr;
    char* m_szFileName = nullptr;
};

// A control's record: the class name (1 to 127 characters), the control made through the
// registry, its record. Null (logged) for an unknown class, a class that is no control, or a
// damaged record; nothing is left behind then.
cAnimControl* LoadAnimControl(cModelFileLoad* file, cModelAnimBone* parent);
