// The joints that keep an anchor of one body on an anchor of the other: ball and socket (3 rows),
// hinge (one free rotation axis, with stops and a motor about it) and universal (one axis of each
// body kept perpendicular). Attach the bodies, place them in their rest pose, then set the anchor
// and the axes: the hinge measures its angle from the pose at that moment.
#pragma once

#include "quorblet/phys_joint.h"

namespace PHYSICS
{
class cPhysJointBS : public cPhysJoint
{
public:
    cPhysJointBS();
    int Load(cByteStream& stream) override;
    int Save(cByteStream& stream) override;
    void Scale(float factor) override;
    void GetInfo(tPhysJointInfo* info) override;
    void GetExtInfo(tPhysJointInfoExt* info) override;
    virtual void SetAnchor(const tVect3& point);
    // Both anchors in world space.
    virtual void GetAnchors(tVect3& anchor1, tVect3& anchor2);
    void SetAngMot(void* motor) { m_pAngMot = motor; }

    alignas(16) float m_vAnchor1[4] = {};
    alignas(16) float m_vAnchor2[4] = {}; // a world point without a second body
    void* m_pAngMot = nullptr;

protected:
    void BallFields(cPhysRecordVisitor& record);
    // Rows 0 to 2: the two anchor points kept together.
    void BallRows(tPhysJointInfoExt* info) const;
};

class cPhysJointHinge : public cPhysJointBS
{
public:
    cPhysJointHinge();
    int Load(cByteStream& stream) override;
    int Save(cByteStream& stream) override;
    void GetInfo(tPhysJointInfo* info) override;
    void GetExtInfo(tPhysJointInfoExt* info) override;
    void SetAnchor(const tVect3& point) override;
    virtual void SetAxis(const tVect3& direction);
    // Records the current relative rotation as angle 0.
    virtual void ComputeInitRelRot();
    // In (-pi, pi].
    virtual float GetAngle();
    // The axis in world space; zero without a first body.
    void GetAxis(tVect3& axis) const;

    alignas(16) float m_vAxis1[4] = {1, 0, 0, 0};
    alignas(16) float m_vAxis2[4] = {1, 0, 0, 0}; // world space without a second body
    alignas(16) float m_qRelRot[4] = {1, 0, 0, 0};

protected:
    void HingeFields(cPhysRecordVisitor& record);
};

class cPhysJointUniversal : public cPhysJointBS
{
public:
    cPhysJointUniversal();
    int Load(cByteStream& stream) override;
    int Save(cByteStream& stream) override;
    void GetInfo(tPhysJointInfo* info) override;
    void GetExtInfo(tPhysJointInfoExt* info) override;
    virtual void SetAxis1(const tVect3& direction);
    // Without a second body the axis keeps its value and is read as a world direction.
    virtual void SetAxis2(const tVect3& direction);

    alignas(16) float m_vAxis1[4] = {1, 0, 0, 0};
    alignas(16) float m_vAxis2[4] = {0, 1, 0, 0};

protected:
    void UniversalFields(cPhysRecordVisitor& record);
};
} // namespace PHYSICS
