// The joint base: attaching to bodies' joint lists, frames of axes and anchors, the joint record.
#include "quorblet/phys_joint.h"

#include "physics/rigid/joint_geometry.h"
#include "physics/rigid/phys_record.h"

namespace PHYSICS
{
namespace
{
// Unlinks the first node of `joint` from the body's list.
void UnlinkNode(cPhysObject* body, const cPhysJoint* joint)
{
    for (cPhysJointNode** link = &body->m_pFirstJoint; *link; link = &(*link)->next)
    {
        if ((*link)->joint == joint)
        {
            *link = (*link)->next;
            return;
        }
    }
}
} // namespace

cPhysJoint::cPhysJoint() : m_pLimit(new cPhysJointLimit)
{
    m_node[0].joint = m_node[1].joint = this;
    m_pLimit->SetParent(this);
}

cPhysJoint::~cPhysJoint()
{
    RemoveReferences();
    delete m_pLimit;
}

void cPhysJoint::SetBodies(cPhysObject* first, cPhysObject* second)
{
    // A joint attached again leaves its old bodies' lists, which would otherwise keep its nodes.
    RemoveReferences();
    // Each body's list holds the node that names the other body.
    m_node[0].body = first;
    m_node[1].body = second;
    m_node[1].next = nullptr;
    if (first)
    {
        m_node[1].next = first->m_pFirstJoint;
        first->m_pFirstJoint = &m_node[1];
    }
    m_node[0].next = nullptr;
    if (second)
    {
        m_node[0].next = second->m_pFirstJoint;
        second->m_pFirstJoint = &m_node[0];
    }
}

void cPhysJoint::RemoveReferences()
{
    for (cPhysJointNode& node : m_node)
        if (node.body) UnlinkNode(node.body, this);
    for (cPhysJointNode& node : m_node)
    {
        node.body = nullptr;
        node.next = nullptr;
    }
}

void cPhysJoint::SetLimitParam(int parameter, float value)
{
    m_pLimit->SetParam(parameter, value);
}

void cPhysJoint::GetLimitParam(int parameter, float& value)
{
    if (m_pLimit) value = m_pLimit->GetParam(parameter);
}

void cPhysJoint::GetLimit(int index, cPhysJointLimit*& block)
{
    block = index == 0 ? m_pLimit : nullptr;
}

void cPhysJoint::SetAxes(float x, float y, float z, float* axis1, float* axis2)
{
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    if (b1)
    {
        float v[3] = {x, y, z};
        NormalizeRobust(v);
        RotTMul(axis1, b1->m_mRot, v);
        if (axis2)
        {
            // A world axis is normalised too: its length would scale the joint's error gain.
            if (b2)
                RotTMul(axis2, b2->m_mRot, v);
            else
                Copy3(axis2, v);
            axis2[3] = 0.0f;
        }
    }
    axis1[3] = 0.0f;
}

void cPhysJoint::SetAnchors(float x, float y, float z, float* anchor1, float* anchor2)
{
    const cPhysObject* b1 = GetBody(0);
    const cPhysObject* b2 = GetBody(1);
    if (b1)
    {
        const float p[3] = {x, y, z};
        const float d1[3] = {x - b1->m_vPos[0], y - b1->m_vPos[1], z - b1->m_vPos[2]};
        RotTMul(anchor1, b1->m_mRot, d1);
        if (b2)
        {
            const float d2[3] = {x - b2->m_vPos[0], y - b2->m_vPos[1], z - b2->m_vPos[2]};
            RotTMul(anchor2, b2->m_mRot, d2);
        }
        else
            Copy3(anchor2, p);
    }
    anchor1[3] = 0.0f;
    anchor2[3] = 0.0f;
}

void cPhysJoint::JointFields(cPhysRecordVisitor& record)
{
    HeaderFields(record);
    m_pLimit->Fields(record);
}

int cPhysJoint::Load(cByteStream& stream)
{
    return LoadRecord(stream, "joint", [this](cPhysRecordVisitor& r) { JointFields(r); });
}

int cPhysJoint::Save(cByteStream& stream)
{
    return SaveRecord(stream, [this](cPhysRecordVisitor& r) { JointFields(r); });
}
} // namespace PHYSICS
