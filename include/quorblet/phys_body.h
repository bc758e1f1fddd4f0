// Rigid bodies of the rigid-body world. cPhysicsBase is what bodies and joints share: the links of
// their world's intrusive list, the step index, the identifier and a flag word. cPhysObject is a
// body: state, mass, force accumulators and the head of its list of joint nodes; engine code reads
// its position and orientation through lazily refreshed caches in the engine's own conventions.
#pragma once

#include "quorblet/matrix.h"
#include "quorblet/phys_mass.h"
#include "quorblet/phys_rigid_math.h"
#include "quorblet/physics_base_class.h"
#include "quorblet/vector.h"

#include <cstdint>

namespace PHYSICS
{
class cPhysWorld;
class cPhysJointNode;
class cPhysObject;

// Something outside the world that reads a body's state through pointers into it (a collision
// geometry). The body tells each of its readers before it is deleted, so that none of them reads
// freed memory afterwards.
class cPhysBodyReader
{
public:
    cPhysBodyReader() = default;
    cPhysBodyReader(const cPhysBodyReader&) = delete;
    cPhysBodyReader& operator=(const cPhysBodyReader&) = delete;
    cPhysObject* GetReadBody() const { return m_pReadBody; }

protected:
    ~cPhysBodyReader() { ReadBody(nullptr); }
    // Reads `body` from now on (leaving the list of the body read before); null reads none.
    void ReadBody(cPhysObject* body);
    // The body read is being deleted; the reader has already left its list.
    virtual void BodyDeleted(cPhysObject& body) = 0;

private:
    friend class cPhysObject;
    cPhysObject* m_pReadBody = nullptr;
    cPhysBodyReader* m_pNextReader = nullptr;
};

enum
{
    PHYS_BODY_DISABLED = 1,
    PHYS_BODY_POS_CACHED = 2,
    PHYS_BODY_ROT_CACHED = 4,
    PHYS_BODY_NO_GRAVITY = 8,
};

enum
{
    PHYS_BODY_RIGID = 2,
    PHYS_BODY_BONE = 4,
};

// Element of a world list. A base belongs to a world exactly when its world pointer names it; the
// world links and unlinks it, nothing else writes the links.
class cPhysicsBase : public cPhysicsBaseClass
{
public:
    cPhysicsBase() = default;
    // The 12-byte header: identifier, step index, flags.
    int Load(cByteStream& stream) override;
    int Save(cByteStream& stream) override;
    void Draw() override {}
    virtual void Dump() {}
    virtual void Scale(float /*factor*/) {}

    void SetFlag(uint32_t bits) { m_nFlags |= bits; }
    void RemoveFlag(uint32_t bits) { m_nFlags &= ~bits; }
    uint32_t IsFlagSet(uint32_t bits) const { return m_nFlags & bits; }
    int GetId() const { return m_nId; }
    void* GetParent() const { return m_pWorld; }
    tVect3& GetDims() { return m_vDims; }

    uint32_t m_nReserved = 0;
    cPhysicsBase* m_pNext = nullptr;
    cPhysicsBase* m_pPrev = nullptr;
    cPhysWorld* m_pWorld = nullptr;
    int m_nStepIndex = -1;
    int m_nId = -1;
    uint32_t m_nFlags = 0;
    tVect3 m_vDims = nullVect;

protected:
    void HeaderFields(cPhysRecordVisitor& record);
};

// A rigid body. Setters mark the engine-side caches stale; the getters refresh them on demand.
// Mass setters refuse records that would make the step produce non-finite numbers.
class cPhysObject : public cPhysicsBase
{
public:
    cPhysObject();
    cPhysObject(const cPhysObject&) = default;
    cPhysObject& operator=(const cPhysObject&) = default;
    // Detaches every joint that still names the body (the joint becomes inert) and tells every
    // reader, with a message each.
    ~cPhysObject() override;
    // The 308-byte record; Load returns 0 and leaves the body untouched for a short or damaged one,
    // or one whose mass SetMass would refuse or whose inverses do not match its mass record.
    int Load(cByteStream& stream) override;
    int Save(cByteStream& stream) override;

    // The state setters and the force and torque adders refuse, with a message and the body
    // unchanged, any value that is not finite.
    void SetPosition(const tVect3& position);
    const tVect3& GetPosition();
    // The engine orientation (row-vector convention): the transpose of R.
    void SetOrientation(const m3x3& orientation);
    const m3x3& GetOrientation();
    void SetRotation(const float* quaternion);
    const float* GetRotation() const { return m_qRotation; }
    void SetLinearSpeed(const tVect3& velocity);
    void SetAngularSpeed(const tVect3& velocity);
    // Refuses (with a message, body unchanged) a record with a word that is not finite, a mass
    // outside 1e-4 to 1e6, a principal moment outside 1e-9 to 1e9, an inertia that is not
    // positive definite or one so lopsided that trace(I) trace(I^-1) exceeds 1e5.
    void SetMass(const cPhysMass& mass);
    // Scales the mass record (inertia with it) to the total; refused as above.
    void SetMass(float mass);
    const cPhysMass& GetMass() const { return m_mass; }

    // Whether position, rotation, speeds and accumulators are all finite.
    bool HasFiniteState() const;
    // Remembers the position and rotation as the last finite ones.
    void KeepFiniteState();
    // Back to the last finite position and rotation, at rest with empty accumulators.
    void RestoreFiniteState();

    void Activate();
    void Deactivate() { SetFlag(PHYS_BODY_DISABLED); }
    void SetType(int type) { m_nType = type; }
    int GetType() const { return m_nType; }
    cPhysObject* GetNext() const { return static_cast<cPhysObject*>(m_pNext); }
    cPhysJointNode* GetFirstJoint() const { return m_pFirstJoint; }

    void AddForce(const float* f);
    void AddForceRel(const float* f);
    void AddForceAtPos(const float* f, const float* p);
    void AddForceRelAtPos(const float* f, const float* p);
    void AddForceAtPosRel(const float* f, const float* p);
    void AddForceRelAtPosRel(const float* f, const float* p);
    void AddTorque(const float* t);
    void AddTorqueRel(const float* t);

    // Integrates position and orientation over h with the current velocities (inline: every
    // sub-step runs it for every body).
    void MoveAndRotate(float h)
    {
        for (int i = 0; i < 3; ++i)
            m_vPos[i] += h * m_vLinVel[i];
        float dq[4];
        QuatDerivative(m_vAngVel, m_qRotation, dq);
        for (int i = 0; i < 4; ++i)
            m_qRotation[i] += h * dq[i];
        NormalizeQuat(m_qRotation);
        QuatToRot(m_qRotation, m_mRot);
        InvalidatePos();
        InvalidateRot();
    }

    int m_nType = PHYS_BODY_RIGID;
    cPhysJointNode* m_pFirstJoint = nullptr;
    int m_nActivation = 0;
    float m_fInvMass = 0.0f;
    alignas(16) float m_vPos[4] = {};
    alignas(16) float m_vLinVel[4] = {};
    alignas(16) float m_vAngVel[4] = {};
    alignas(16) float m_vForce[4] = {};
    alignas(16) float m_vTorque[4] = {};
    alignas(16) float m_mRot[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    alignas(16) float m_qRotation[4] = {1, 0, 0, 0};
    alignas(16) float m_mInvInertia[12] = {};
    cPhysMass m_mass;
    tVect3 m_vCachedPos = nullVect;
    m3x3 m_mCachedRot = i3x3;
    // The last finite position and quaternion (not saved).
    alignas(16) float m_vFinitePos[4] = {};
    alignas(16) float m_qFinite[4] = {1, 0, 0, 0};

protected:
    friend class cPhysBodyReader;
    // The head of the readers' list; a copy of a body has no readers.
    struct tReaders
    {
        cPhysBodyReader* first = nullptr;
        tReaders() = default;
        tReaders(const tReaders&) {}
        tReaders& operator=(const tReaders&) { return *this; }
    };
    tReaders m_readers;

    void InvalidatePos() { RemoveFlag(PHYS_BODY_POS_CACHED); }
    void InvalidateRot() { RemoveFlag(PHYS_BODY_ROT_CACHED); }
    // Whether the n values are finite; refused with a message naming `what` when not.
    bool Accept(const char* what, const float* values, int n) const;
    void BodyFields(cPhysRecordVisitor& record);
    // Whether the body record ahead in the stream carries a sound mass; the stream stays put.
    static int MassRecordSound(cByteStream& stream);
};

// A body bound to a bone of a ragdoll skeleton: a body of type 6 carrying the bone's name (at most
// 31 characters), saved after the body record as a zero-terminated string.
class cPhysObjectBone : public cPhysObject
{
public:
    cPhysObjectBone();
    cPhysObjectBone(const cPhysObjectBone& other) = default;
    cPhysObjectBone& operator=(const cPhysObjectBone& other) = default;
    int Load(cByteStream& stream) override;
    int Save(cByteStream& stream) override;
    virtual void SetBoneName(const char* name);
    const char* GetBoneName() const { return m_szBoneName; }

    static constexpr int BONE_NAME_SIZE = 32;

private:
    char m_szBoneName[BONE_NAME_SIZE] = {};
};
} // namespace PHYSICS
