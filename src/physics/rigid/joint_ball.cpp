// Ball and socket: two anchor points kept together by three unbounded rows.
#include "quorblet/phys_joint_ball.h"

#include "physics/rigid/dense_inline.h"
#include "physics/rigid/joint_geometry.h"
#include "physics/rigid/phys_record.h"

namespace PHYSICS
{
namespace
{
// The three rows of one body: linear `sign` times the unit axes, angular `sign` times the axes
// crossed with the anchor arm a (fourth slots 0).
void AnchorRows(float* linear, float* angular, int s, float sign, const float* a)
{
    const float x = sign * a[0], y = sign * a[1], z = sign * a[2];
    _mm_storeu_ps(linear, _mm_setr_ps(sign, 0.0f, 0.0f, 0.0f));
    _mm_storeu_ps(linear + s, _mm_setr_ps(0.0f, sign, 0.0f, 0.0f));
    _mm_storeu_ps(linear + 2 * s, _mm_setr_ps(0.0f, 0.0f, sign, 0.0f));
    _mm_storeu_ps(angular, _mm_setr_ps(0.0f, z, -y, 0.0f));
    _mm_storeu_ps(angular + s, _mm_setr_ps(-z, 0.0f, x, 0.0f));
    _mm_storeu_ps(angular + 2 * s, _mm_setr_ps(y, -x, 0.0f, 0.0f));
}
} // namespace

cPhysJointBS::cPhysJointBS()
{
    m_nType = PHYS_JOINT_BS;
}

void cPhysJointBS::Scale(float factor)
{
    for (int i = 0; i < 3; ++i)
    {
        m_vAnchor1[i] *= factor;
        m_vAnchor2[i] *= factor;
    }
}

void cPhysJointBS::GetInfo(tPhysJointInfo* info)
{
    const int rows = GetBody(0) ? 3 : 0;
    *info = {rows, rows};
}

void cPhysJointBS::GetExtInfo(tPhysJointInfoExt* info)
{
    BallRows(info);
}

void cPhysJointBS::BallRows(tPhysJointInfoExt* info) const
{
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    const int s = info->rowskip;
    float a1[3];
    RotMul(a1, b1->m_mRot, m_vAnchor1);
    // Row i measures the velocity of the anchor point along world axis i; written as whole rows
    // of four, which the step reads back as vectors.
    AnchorRows(info->J1l, info->J1a, s, 1.0f, a1);

    const float k = info->fps * info->erp;
    if (b2)
    {
        float a2[3];
        RotMul(a2, b2->m_mRot, m_vAnchor2);
        AnchorRows(info->J2l, info->J2a, s, -1.0f, a2);
        for (int i = 0; i < 3; ++i)
            info->c[i] = k * (a2[i] + b2->m_vPos[i] - a1[i] - b1->m_vPos[i]);
    }
    else
    {
        for (int i = 0; i < 3; ++i)
            info->c[i] = k * (m_vAnchor2[i] - a1[i] - b1->m_vPos[i]);
    }
}

void cPhysJointBS::SetAnchor(const tVect3& point)
{
    SetAnchors(point.x, point.y, point.z, m_vAnchor1, m_vAnchor2);
}

void cPhysJointBS::GetAnchors(tVect3& anchor1, tVect3& anchor2)
{
    auto toWorld = [](const cPhysObject* body, const float* anchor, tVect3& out)
    {
        float w[3] = {anchor[0], anchor[1], anchor[2]};
        if (body)
        {
            RotMul(w, body->m_mRot, anchor);
            for (int i = 0; i < 3; ++i)
                w[i] += body->m_vPos[i];
        }
        out = {w[0], w[1], w[2]};
    };
    toWorld(GetBody(0), m_vAnchor1, anchor1);
    toWorld(GetBody(1), m_vAnchor2, anchor2);
}

void cPhysJointBS::BallFields(cPhysRecordVisitor& record)
{
    JointFields(record);
    record.Floats(m_vAnchor1, 3, eValueRule::Finite);
    record.Floats(m_vAnchor2, 3, eValueRule::Finite);
}

int cPhysJointBS::Load(cByteStream& stream)
{
    return LoadRecord(stream, "ball joint", [this](cPhysRecordVisitor& r) { BallFields(r); });
}

int cPhysJointBS::Save(cByteStream& stream)
{
    return SaveRecord(stream, [this](cPhysRecordVisitor& r) { BallFields(r); });
}
} // namespace PHYSICS
