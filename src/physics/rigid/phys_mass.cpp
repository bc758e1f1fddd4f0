// Mass records: the shapes' closed forms, the parallel-axis shift, rotation and validation.
#include "quorblet/phys_mass.h"

#include "physics/rigid/phys_record.h"
#include "quorblet/phys_rigid_math.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>

namespace PHYSICS
{
namespace
{

// Cross-product matrix of v (3 rows of 4).
void CrossMatrix(const float* v, float* out)
{
    // Multiplying this matrix by x gives v cross x. The fourth column stays zero.
    const float m[12] = {0, -v[2], v[1], 0, v[2], 0, -v[0], 0, -v[1], v[0], 0, 0};
    std::memcpy(out, m, sizeof m);
}

// out = a * b for 3 x 4 matrices.
void MatMul3(const float* a, const float* b, float* out)
{
    // Elements of out are written while a and b are still being read, so out must not overlap
    // either input.
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            out[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j];
        out[i * 4 + 3] = 0.0f;
    }
}
} // namespace

cPhysMass::cPhysMass()
{
    // Invalid until set: every word but the mass is all-ones bits.
    const float invalid = std::bit_cast<float>(0xffffffffu);
    // The negative mass fails IsValid and the NaNs fail IsFinite, so cPhysObject::SetMass refuses
    // a record that was never filled in.
    m_fMass = -1.0f;
    std::fill(std::begin(m_vCenter), std::end(m_vCenter), invalid);
    std::fill(std::begin(m_mInertia), std::end(m_mInertia), invalid);
}

void cPhysMass::SetZero()
{
    m_fMass = 0.0f;
    std::fill(std::begin(m_vCenter), std::end(m_vCenter), 0.0f);
    std::fill(std::begin(m_mInertia), std::end(m_mInertia), 0.0f);
}

void cPhysMass::SetParams(float mass, const float* centre, float i11, float i22, float i33, float i12,
                          float i13, float i23)
{
    SetZero();
    m_fMass = mass;
    for (int i = 0; i < 3; ++i)
        m_vCenter[i] = centre[i];
    m_mInertia[0] = i11;
    m_mInertia[5] = i22;
    m_mInertia[10] = i33;
    // Element (row, column) lives at 4 * row + column, so each product of inertia goes into both
    // triangles to keep the matrix symmetric.
    m_mInertia[1] = m_mInertia[4] = i12;
    m_mInertia[2] = m_mInertia[8] = i13;
    m_mInertia[6] = m_mInertia[9] = i23;
}

void cPhysMass::SetBox(float density, float lx, float ly, float lz)
{
    SetZero();
    m_fMass = density * lx * ly * lz;
    // The sides are full lengths, not half extents. With density 1 and sides 1, 2, 3 the mass is 6
    // and the moments are 6.5, 5 and 2.5.
    m_mInertia[0] = m_fMass * (ly * ly + lz * lz) / 12.0f;
    m_mInertia[5] = m_fMass * (lx * lx + lz * lz) / 12.0f;
    m_mInertia[10] = m_fMass * (lx * lx + ly * ly) / 12.0f;
}

void cPhysMass::SetSphere(float density, float r)
{
    SetZero();
    m_fMass = density * SphereVolume(r);
    const float i = 0.4f * m_fMass * r * r;
    m_mInertia[0] = m_mInertia[5] = m_mInertia[10] = i;
}

void cPhysMass::SetCylinder(float density, int axis, float r, float length)
{
    SetZero();
    // The shape has round ends: m1 is the straight part and m2 the two half-sphere caps, which
    // together make one sphere. The length leaves out the caps. With r = 1, length 2 and density
    // 1, m1 is about 6.28 and m2 about 4.19.
    const float m1 = std::numbers::pi_v<float> * r * r * length * density;
    const float m2 = 4.0f / 3.0f * std::numbers::pi_v<float> * r * r * r * density;
    m_fMass = m1 + m2;
    const float across =
        m1 * (0.25f * r * r + length * length / 12.0f) + m2 * (0.4f * r * r + 0.5f * length * length);
    m_mInertia[0] = m_mInertia[5] = m_mInertia[10] = across;
    // Axis 0, 1 or 2 picks diagonal element 0, 5 or 10. Any other value leaves the transverse
    // moment in all three.
    if (axis >= 0 && axis < 3) m_mInertia[axis * 5] = (0.5f * m1 + 0.4f * m2) * r * r;
}

void cPhysMass::AdjustMass(float mass)
{
    // The current mass must not be zero; cPhysObject::SetMass(float) checks that before calling.
    // Going from mass 2 to 6 triples the inertia and leaves the centre alone.
    const float scale = mass / m_fMass;
    m_fMass = mass;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m_mInertia[i * 4 + j] *= scale;
}

void cPhysMass::AdjustCenter(const float* t)
{
    float a[3], chat[12], ahat[12], c2[12], a2[12];
    for (int i = 0; i < 3; ++i)
        a[i] = m_vCenter[i] + t[i];
    CrossMatrix(m_vCenter, chat);
    CrossMatrix(a, ahat);
    MatMul3(chat, chat, c2);
    MatMul3(ahat, ahat, a2);
    // The square of a cross matrix is minus the parallel-axis term, so adding c2 takes out the old
    // offset and subtracting a2 puts in the new one. With mass 2, a centre at the origin and t =
    // (3, 0, 0), elements 5 and 10 each gain 18. The old centre is needed here, so it is moved
    // only afterwards.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m_mInertia[i * 4 + j] += m_fMass * (c2[i * 4 + j] - a2[i * 4 + j]);
    MakeSymetric();
    for (int i = 0; i < 3; ++i)
        m_vCenter[i] += t[i];
}

void cPhysMass::AdjustRot(const float* R)
{
    float turned[12], centre[3];
    RotateTensor(turned, R, m_mInertia);
    // Only the three matrix columns are replaced; the fourth float of each row keeps its value.
    for (int i = 0; i < 12; ++i)
        m_mInertia[i] = (i & 3) == 3 ? m_mInertia[i] : turned[i];
    MakeSymetric();
    RotMul(centre, R, m_vCenter);
    for (int i = 0; i < 3; ++i)
        m_vCenter[i] = centre[i];
}

void cPhysMass::MakeSymetric()
{
    // The lower triangle wins: rounding in the shift or rotation can leave the halves slightly
    // different, and this makes them exactly equal.
    m_mInertia[1] = m_mInertia[4];
    m_mInertia[2] = m_mInertia[8];
    m_mInertia[6] = m_mInertia[9];
}

int cPhysMass::CheckSymetry() const
{
    // The tolerance is absolute, not scaled to the size of the inertia. A NaN in any compared
    // element makes the result 0.
    return std::fabs(m_mInertia[1] - m_mInertia[4]) <= 0.0001f &&
           std::fabs(m_mInertia[2] - m_mInertia[8]) <= 0.0001f &&
           std::fabs(m_mInertia[6] - m_mInertia[9]) <= 0.0001f;
}

int cPhysMass::IsValid() const
{
    // Written as a negated comparison so that a NaN mass is refused as well.
    if (!(m_fMass > 0.0f))
    {
        cDebugSystem::SendToLog(PHYS_LOG_CHANNEL, "[WARNING ] mass must be greater than zero\n");
        return 0;
    }
    if (!IsPositiveDefinite(m_mInertia, 3))
    {
        cDebugSystem::SendToLog(PHYS_LOG_CHANNEL, "[WARNING ] inertia must be positive definite\n");
        return 0;
    }
    // The inertia about the centre of mass must be positive definite too.
    float chat[12], c2[12], about[12];
    CrossMatrix(m_vCenter, chat);
    MatMul3(chat, chat, c2);
    // Adding mass times c2 moves the inertia from the origin back to the centre of mass. With mass
    // 2 and centre (3, 0, 0), elements 5 and 10 each drop by 18, so an inertia of 18 or less there
    // is refused.
    for (int i = 0; i < 12; ++i)
        about[i] = m_mInertia[i] + m_fMass * c2[i];
    if (!IsPositiveDefinite(about, 3))
    {
        cDebugSystem::SendToLog(PHYS_LOG_CHANNEL, "center of mass is inconsistent with mass parameters\n");
        return 0;
    }
    return 1;
}

int cPhysMass::IsFinite() const
{
    if (!std::isfinite(m_fMass)) return 0;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(m_vCenter[i])) return 0;
    // The fourth float of each row is not tested. A zero or negative mass passes this check,
    // unlike IsValid.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(m_mInertia[i * 4 + j])) return 0;
    return 1;
}

void cPhysMass::Fields(cPhysRecordVisitor& record)
{
    // Body records embed these fields through BodyFields, so a change of order here alters their
    // streams too.
    record.Float(m_fMass, eValueRule::Finite);
    record.Floats(m_vCenter, 3, eValueRule::Finite);
    RecordRows(record, m_mInertia);
}

int cPhysMass::Save(cByteStream& stream) const
{
    // Fields is not const because Load fills the members through it; the cast lets Save walk the
    // same list.
    return SaveRecord(stream, [this](cPhysRecordVisitor& r) { const_cast<cPhysMass*>(this)->Fields(r); });
}

int cPhysMass::Load(cByteStream& stream)
{
    return LoadRecord(stream, "mass", [this](cPhysRecordVisitor& r) { Fields(r); });
}
} // namespace PHYSICS
