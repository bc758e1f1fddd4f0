// PHYSICS::cPhysJointCarWheel: a wheel (second body) on a chassis (first body). Axis 1, fixed in the
// chassis, steers and carries a soft suspension; axis 2, fixed in the wheel, is the axle. Axis 1 has
// stops and a motor (the hinge's block); axis 2 a motor only (parameters 256 to 511). Both bodies
// must be attached before the anchor or the axes are set; without both the joint has no rows.
#pragma once

#include "quorblet/phys_joint_ball.h"

namespace PHYSICS
{
class cPhysJointCarWheel : public cPhysJointHinge
{
public:
    cPhysJointCarWheel();
    ~cPhysJointCarWheel() override;
    int Load(cByteStream& stream) override;
    int Save(cByteStream& stream) override;
    void GetInfo(tPhysJointInfo* info) override;
    void GetExtInfo(tPhysJointInfoExt* info) override;
    void SetAnchor(const tVect3& point) override;
    // Not allowed for this kind: a fatal error.
    void SetAxis(const tVect3& direction) override;
    float GetAngle() override { return ComputeJointAngle(); }
    void GetLimit(int index, cPhysJointLimit*& block) override;
    void SetLimitParam(int parameter, float value) override;
    virtual void SetAxis1(const tVect3& direction);
    virtual void SetAxis2(const tVect3& direction);

    float m_fSuspensionErp = 0.0f;
    float m_fSuspensionCfm = 0.0f;
    float m_fCosine = 0.0f;
    float m_fSine = 0.0f;
    alignas(16) float m_vRef1[4] = {1, 0, 0, 0};
    alignas(16) float m_vRef2[4] = {0, 1, 0, 0};
    cPhysJointLimit* m_pLimit2;

protected:
    float ComputeJointAngle() const;
    void ComputeVecAngles();
    void CarWheelFields(cPhysRecordVisitor& record);

private:
    void ComputeSetupAngle();
};
} // namespace PHYSICS
