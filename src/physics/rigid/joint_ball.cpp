// Ball and socket: two anchor points kept together by three unbounded rows.
#include "quorblet/phys_joint_ball.h"

#include "physics/rigid/joint_geometry.h"
#include "physics/rigid/phys_record.h"

namespace PHYSICS
{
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
    // Row i measures the velocity of the anchor point along world axis i.
    for (int i = 0; i < 3; ++i)
        info->J1l[i * s + i] = 1.0f;
    float* J1a = info->J1a;
    J1a[1] = a1[2];
    J1a[2] = -a1[1];
    J1a[s + 0] = -a1[2];
    J1a[s + 2] = a1[0];
    J1a[2 * s + 0] = a1[1];
    J1a[2 * s + 1] = -a1[0];

    const float k = info->fps * info->erp;
    if (b2)
    {
        float a2[3];
        RotMul(a2, b2->m_mRot, m_vAnchor2);
        for (int i = 0; i < 3; ++i)
            info->J2l[i * s + i] = -1.0f;
        float* J2a = info->J2a;
        J2a[1] = -a2[2];
        J2a[2] = a2[1];
        J2a[s + 0] = a2[2];
        J2a[s + 2] = -a2[0];
        J2a[2 * s + 0] = -a2[1];
        J2a[2 * s + 1] = a2[0];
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
