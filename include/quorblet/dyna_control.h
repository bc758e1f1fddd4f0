// cDynaControl: binds one bone of a model instance to a piece of its ragdoll's physics model.
// While the ragdoll is active the bone takes its world position and rotation from the control
// (cBone::SetDynaControl) instead of from animation. The ragdoll skeleton (cDynaSkeleton) owns
// its controls: it loads them from the definition's ragdoll block, clones them for each instance
// and calls Preactivate, Activate and Deactivate when it takes over or hands back. A control of a
// definition's ragdoll only carries names and ids; a clone's is bound to bones and pieces, and a
// clone whose bone or piece was not found stays inactive.
#pragma once

#include "quorblet/collision_base_class.h"
#include "quorblet/matrix.h"
#include "quorblet/model_replicator.h"
#include "quorblet/vector.h"

#include <string>

class cBone;
class cDynaSkeleton;
class cModelFileLoad;
class cModelFileSave;

// The collision call a control installs on its piece's collision model: user data, contact.
using tDynaCollisionCall = cCollisionBaseClass::tCollCall;

// Kept for the game's interface; physics bones are not blended.
void SetPhysBonesLerpFact(float factor);

class cDynaControl
{
    QB_MODEL_ROOT_CLASS(cDynaControl)

public:
    cDynaControl() = default;
    // Controls are made through the registry and cloned with Clone, never copied.
    cDynaControl(const cDynaControl&) = delete;
    cDynaControl& operator=(const cDynaControl&) = delete;
    // Hands the bone back when the control still holds it.
    virtual ~cDynaControl();

    // The record after the class name: 1, or 0 (logged) when it is cut short or damaged.
    virtual int Load(cModelFileLoad* file);
    // The class name, then the record.
    virtual void Save(cModelFileSave* file) const;
    // Null or "" leaves the name unset.
    virtual void SetName(const char* name);
    // "name" and "bone" (exact keys); others are ignored.
    virtual void SetParam(const char* key, const char* value);
    virtual void SetBoneName(const char* name);
    // Places the physics piece from the animated pose before the take-over.
    virtual void Preactivate() {}
    virtual void Activate();
    virtual void Deactivate();
    // 1 when the bone's physics control is this one.
    virtual int IsActive() const;
    virtual void SetCollisionCall(tDynaCollisionCall /*call*/, void* /*user*/) {}
    // Index 0 is the bone's world position (links: the link's end).
    virtual tVect3 GetPos(int index);
    // The bone's world rotation.
    virtual void GetRot(m3x3& rotation);
    virtual void SetPos(int /*index*/, const tVect3& /*position*/) {}
    virtual void Draw() {}
    // The control of an instance's ragdoll; null when the registry makes none.
    virtual cDynaControl* Clone(cDynaSkeleton* clone);

    // Null when unset.
    const char* GetName() const { return Text(m_name); }
    const char* GetBoneName() const { return Text(m_boneName); }
    cBone* GetBone() const { return m_pBone; }
    cDynaSkeleton* GetParent() const { return m_pParent; }
    void SetParent(cDynaSkeleton* parent) { m_pParent = parent; }

protected:
    static const char* Text(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }
    // Whether the record's chunk holds that many more bytes (fixed-size reads do not stop at it).
    static bool Holds(cModelFileLoad* file, unsigned bytes);
    static void SetText(std::string& text, const char* value) { text = value ? value : ""; }
    // Whether the control found its physics piece when it was cloned.
    virtual bool HasPiece() const { return true; }
    // The common part of a clone: a new control of this class with the name, the bone of the
    // clone's model and the parent set.
    cDynaControl* CloneBase(cDynaSkeleton* clone) const;
    // The bone of the clone's model with that name; null when there is none.
    static cBone* FindBone(cDynaSkeleton* clone, const char* name);
    // The bone of this control's skeleton with that name; null when there is none.
    cBone* FindSkeletonBone(const char* name) const;

    cDynaSkeleton* m_pParent = nullptr;
    std::string m_name;
    std::string m_boneName;
    cBone* m_pBone = nullptr;
};
