// Rigid bodies: state setters and the engine-side caches, mass, forces, integration and records.
#include "quorblet/phys_body.h"

#include "physics/rigid/phys_record.h"
#include "quorblet/phys_joint.h"
#include "quorblet/phys_rigid_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>

namespace PHYSICS
{
namespace
{
// The masses and moments of inertia the step handles without losing its numbers.
constexpr float kMinMass = 1e-4f;
constexpr float kMaxMass = 1e6f;
constexpr float kMinInertia = 1e-9f;
constexpr float kMaxInertia = 1e9f;
// trace(I) trace(I^-1) bounds the inertia's condition number (9 for a ball, about 2e4 for a rod a
// hundred times longer than thick).
constexpr float kMaxInertiaSpread = 1e5f;
// How far a stored inverse may stray from the inverse of the stored mass record.
constexpr float kInverseTolerance = 1e-3f;

float Trace3(const float* m)
{
    return m[0] + m[5] + m[10];
}

// Whether the mass record lies in the ranges above; its inverse inertia in `inverse` when it does.
bool MassInRange(const cPhysMass& mass, float* inverse)
{
    if (!mass.IsFinite() || !(mass.m_fMass >= kMinMass && mass.m_fMass <= kMaxMass)) return false;
    for (int k = 0; k < 3; ++k)
    {
        const float moment = mass.m_mInertia[5 * k];
        if (!(moment >= kMinInertia && moment <= kMaxInertia)) return false;
    }
    if (!InvertPDMatrix(mass.m_mInertia, inverse, 3)) return false;
    return Trace3(mass.m_mInertia) * Trace3(inverse) <= kMaxInertiaSpread;
}

// A body's stored mass and inverses: the state of a body never given a mass, or a record in range
// whose inverses belong to it.
bool MassStateSound(const cPhysObject& body)
{
    const cPhysMass& mass = body.GetMass();
    if (mass.m_fMass == 0.0f && body.m_fInvMass == 0.0f && Trace3(body.m_mInvInertia) == 0.0f) return true;
    alignas(16) float inverse[12];
    if (!MassInRange(mass, inverse)) return false;
    if (!(std::fabs(body.m_fInvMass * mass.m_fMass - 1.0f) <= kInverseTolerance)) return false;
    // I times the stored inverse must be the identity.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += mass.m_mInertia[4 * i + k] * body.m_mInvInertia[4 * k + j];
            if (!(std::fabs(sum - (i == j ? 1.0f : 0.0f)) <= kInverseTolerance)) return false;
        }
    return true;
}
} // namespace

void cPhysicsBase::HeaderFields(cPhysRecordVisitor& record)
{
    record.Int(m_nId);
    record.Int(m_nStepIndex);
    record.Word(m_nFlags);
}

int cPhysicsBase::Load(cByteStream& stream)
{
    return LoadRecord(stream, "physics header", [this](cPhysRecordVisitor& r) { HeaderFields(r); });
}

int cPhysicsBase::Save(cByteStream& stream)
{
    return SaveRecord(stream, [this](cPhysRecordVisitor& r) { HeaderFields(r); });
}

void cPhysBodyReader::ReadBody(cPhysObject* body)
{
    if (body == m_pReadBody) return;
    if (m_pReadBody)
        for (cPhysBodyReader** link = &m_pReadBody->m_readers.first; *link; link = &(*link)->m_pNextReader)
            if (*link == this)
            {
                *link = m_pNextReader;
                break;
            }
    m_pNextReader = body ? body->m_readers.first : nullptr;
    if (body) body->m_readers.first = this;
    m_pReadBody = body;
}

cPhysObject::cPhysObject()
{
    m_mass.SetZero();
}

cPhysObject::~cPhysObject()
{
    // A joint left naming a deleted body would read and write freed memory at the next step.
    while (m_pFirstJoint)
    {
        cPhysJoint* joint = m_pFirstJoint->joint;
        cDebugSystem::SendToLog(PHYS_LOG_CHANNEL, "Body %d deleted while joint %d names it; joint detached\n",
                                m_nId, joint->GetId());
        joint->RemoveReferences();
    }
    // So would a geometry reading the body's position and rotation.
    while (cPhysBodyReader* reader = m_readers.first)
    {
        reader->ReadBody(nullptr);
        reader->BodyDeleted(*this);
    }
}

bool cPhysObject::Accept(const char* what, const float* values, int n) const
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(values[i]))
        {
            cDebugSystem::SendToLog(PHYS_LOG_CHANNEL, "Body %d: %s not finite; refused\n", m_nId, what);
            return false;
        }
    return true;
}

bool cPhysObject::HasFiniteState() const
{
    // Zero times a value stays zero unless the value is infinite or NaN; the world runs this on
    // every body twice a step, so it takes four values at a time. The fourth floats of the vectors
    // and of the rotation rows are left out.
    const __m128 zero = _mm_setzero_ps();
    const __m128 three = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    __m128 sum = _mm_mul_ps(_mm_load_ps(m_qRotation), zero);
    for (const float* v : {m_vPos, m_vLinVel, m_vAngVel, m_vForce, m_vTorque, m_mRot, m_mRot + 4, m_mRot + 8})
        sum = _mm_add_ps(sum, _mm_and_ps(_mm_mul_ps(_mm_load_ps(v), zero), three));
    return _mm_movemask_ps(_mm_cmpeq_ps(sum, zero)) == 0xF;
}

void cPhysObject::KeepFiniteState()
{
    std::memcpy(m_vFinitePos, m_vPos, sizeof m_vFinitePos);
    std::memcpy(m_qFinite, m_qRotation, sizeof m_qFinite);
}

void cPhysObject::RestoreFiniteState()
{
    std::memcpy(m_vPos, m_vFinitePos, sizeof m_vPos);
    std::memcpy(m_qRotation, m_qFinite, sizeof m_qRotation);
    QuatToRot(m_qRotation, m_mRot);
    for (float* v : {m_vLinVel, m_vAngVel, m_vForce, m_vTorque})
        std::fill(v, v + 4, 0.0f);
    InvalidatePos();
    InvalidateRot();
}

void cPhysObject::SetPosition(const tVect3& position)
{
    if (!Accept("position", &position.x, 3)) return;
    m_vPos[0] = position.x;
    m_vPos[1] = position.y;
    m_vPos[2] = position.z;
    std::memcpy(m_vFinitePos, m_vPos, sizeof m_vFinitePos);
    InvalidatePos();
}

const tVect3& cPhysObject::GetPosition()
{
    if (!IsFlagSet(PHYS_BODY_POS_CACHED))
    {
        m_vCachedPos = {m_vPos[0], m_vPos[1], m_vPos[2]};
        SetFlag(PHYS_BODY_POS_CACHED);
    }
    return m_vCachedPos;
}

void cPhysObject::SetOrientation(const m3x3& orientation)
{
    if (!Accept("orientation", &orientation.m[0][0], 9)) return;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            m_mRot[i * 4 + j] = orientation.m[j][i];
        m_mRot[i * 4 + 3] = 0.0f;
    }
    RotToQuat(m_mRot, m_qRotation);
    std::memcpy(m_qFinite, m_qRotation, sizeof m_qFinite);
    InvalidateRot();
}

const m3x3& cPhysObject::GetOrientation()
{
    if (!IsFlagSet(PHYS_BODY_ROT_CACHED))
    {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m_mCachedRot.m[i][j] = m_mRot[j * 4 + i];
        SetFlag(PHYS_BODY_ROT_CACHED);
    }
    return m_mCachedRot;
}

void cPhysObject::SetRotation(const float* quaternion)
{
    if (!Accept("rotation", quaternion, 4)) return;
    std::memcpy(m_qRotation, quaternion, sizeof m_qRotation);
    std::memcpy(m_qFinite, m_qRotation, sizeof m_qFinite);
    QuatToRot(m_qRotation, m_mRot);
    InvalidateRot();
}

void cPhysObject::SetLinearSpeed(const tVect3& velocity)
{
    if (!Accept("linear speed", &velocity.x, 3)) return;
    m_vLinVel[0] = velocity.x;
    m_vLinVel[1] = velocity.y;
    m_vLinVel[2] = velocity.z;
    m_vLinVel[3] = 0.0f;
}

void cPhysObject::SetAngularSpeed(const tVect3& velocity)
{
    if (!Accept("angular speed", &velocity.x, 3)) return;
    m_vAngVel[0] = velocity.x;
    m_vAngVel[1] = velocity.y;
    m_vAngVel[2] = velocity.z;
    m_vAngVel[3] = 0.0f;
}

void cPhysObject::SetMass(const cPhysMass& mass)
{
    // A record the step could turn into non-finite numbers never reaches the body.
    alignas(16) float inverse[12];
    if (!MassInRange(mass, inverse))
    {
        cDebugSystem::SendToLog(PHYS_LOG_CHANNEL, "Body %d: mass record refused (mass %g)\n", m_nId,
                                double(mass.m_fMass));
        return;
    }
    m_mass = mass;
    m_fInvMass = 1.0f / mass.m_fMass;
    std::memcpy(m_mInvInertia, inverse, sizeof m_mInvInertia);
}

void cPhysObject::SetMass(float mass)
{
    // The inertia scales with the mass, and so does its inverse.
    cPhysMass scaled = m_mass;
    if (std::isfinite(mass) && mass > 0.0f && m_mass.m_fMass > 0.0f)
        scaled.AdjustMass(mass);
    else
        scaled.m_fMass = mass;
    SetMass(scaled);
}

void cPhysObject::Activate()
{
    RemoveFlag(PHYS_BODY_DISABLED);
    m_nActivation = 0;
}

void cPhysObject::AddForce(const float* f)
{
    if (!Accept("force", f, 3)) return;
    for (int i = 0; i < 3; ++i)
        m_vForce[i] += f[i];
}

void cPhysObject::AddForceRel(const float* f)
{
    if (!Accept("force", f, 3)) return;
    float world[3];
    RotMul(world, m_mRot, f);
    AddForce(world);
}

void cPhysObject::AddForceAtPos(const float* f, const float* p)
{
    if (!Accept("force", f, 3) || !Accept("force point", p, 3)) return;
    const float arm[3] = {p[0] - m_vPos[0], p[1] - m_vPos[1], p[2] - m_vPos[2]};
    float torque[3];
    Cross3(torque, arm, f);
    AddForce(f);
    AddTorque(torque);
}

void cPhysObject::AddForceRelAtPos(const float* f, const float* p)
{
    if (!Accept("force", f, 3) || !Accept("force point", p, 3)) return;
    float world[3];
    RotMul(world, m_mRot, f);
    AddForceAtPos(world, p);
}

void cPhysObject::AddForceAtPosRel(const float* f, const float* p)
{
    if (!Accept("force", f, 3) || !Accept("force point", p, 3)) return;
    float arm[3], torque[3];
    RotMul(arm, m_mRot, p);
    Cross3(torque, arm, f);
    AddForce(f);
    AddTorque(torque);
}

void cPhysObject::AddForceRelAtPosRel(const float* f, const float* p)
{
    if (!Accept("force", f, 3) || !Accept("force point", p, 3)) return;
    float world[3];
    RotMul(world, m_mRot, f);
    AddForceAtPosRel(world, p);
}

void cPhysObject::AddTorque(const float* t)
{
    if (!Accept("torque", t, 3)) return;
    for (int i = 0; i < 3; ++i)
        m_vTorque[i] += t[i];
}

void cPhysObject::AddTorqueRel(const float* t)
{
    if (!Accept("torque", t, 3)) return;
    float world[3];
    RotMul(world, m_mRot, t);
    AddTorque(world);
}

void cPhysObject::BodyFields(cPhysRecordVisitor& record)
{
    HeaderFields(record);
    record.Int(m_nType);
    record.Int(m_nActivation);
    record.Float(m_fInvMass, eValueRule::Finite);
    for (float* v : {m_vPos, m_vLinVel, m_vAngVel, m_vForce, m_vTorque})
        record.Floats(v, 3, eValueRule::Finite);
    record.Floats(m_qRotation, 4, eValueRule::Finite);
    RecordRows(record, m_mRot);
    RecordRows(record, m_mInvInertia);
    m_mass.Fields(record);
    record.Floats(&m_vCachedPos.x, 3, eValueRule::Finite);
    record.Floats(&m_mCachedRot.m[0][0], 9, eValueRule::Finite);
}

int cPhysObject::MassRecordSound(cByteStream& stream)
{
    // The body fields lead every body record: read them aside and go back.
    const uint32_t start = stream.GetCurPos();
    cPhysObject probe;
    if (!LoadRecord(stream, "body", [&probe](cPhysRecordVisitor& r) { probe.BodyFields(r); })) return 0;
    stream.SetCurPos(start);
    if (MassStateSound(probe)) return 1;
    cDebugSystem::SendToLog(PHYS_LOG_CHANNEL, "Body %d: stored mass %g out of range or inconsistent\n",
                            probe.m_nId, double(probe.m_mass.m_fMass));
    return 0;
}

int cPhysObject::Load(cByteStream& stream)
{
    if (!MassRecordSound(stream)) return 0;
    return LoadRecord(stream, "body", [this](cPhysRecordVisitor& r) { BodyFields(r); });
}

int cPhysObject::Save(cByteStream& stream)
{
    return SaveRecord(stream, [this](cPhysRecordVisitor& r) { BodyFields(r); });
}

cPhysObjectBone::cPhysObjectBone()
{
    m_nType = PHYS_BODY_RIGID | PHYS_BODY_BONE;
}

void cPhysObjectBone::SetBoneName(const char* name)
{
    std::strncpy(m_szBoneName, name, BONE_NAME_SIZE - 1);
    m_szBoneName[BONE_NAME_SIZE - 1] = 0;
}

int cPhysObjectBone::Load(cByteStream& stream)
{
    if (!MassRecordSound(stream)) return 0;
    return LoadRecord(stream, "bone body",
                      [this](cPhysRecordVisitor& r)
                      {
                          BodyFields(r);
                          r.Text(m_szBoneName, BONE_NAME_SIZE);
                      });
}

int cPhysObjectBone::Save(cByteStream& stream)
{
    return SaveRecord(stream,
                      [this](cPhysRecordVisitor& r)
                      {
                          BodyFields(r);
                          r.Text(m_szBoneName, BONE_NAME_SIZE);
                      });
}
} // namespace PHYSICS
