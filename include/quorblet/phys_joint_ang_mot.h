// PHYSICS::cPhysJointAngMot: drives or limits the relative angular velocity of two bodies about up
// to three axes, each with its own limit-and-motor block. Per-axis mode (the default) takes the axes
// as given and never measures angles; Euler mode (mode 0) measures the three angles of an Euler frame
// between the bodies every step so that stops work, and needs both bodies attached first.
#pragma once

#include "quorblet/phys_joint.h"

#include <cstdint>

namespace PHYSICS
{
class cPhysJointAngMot : public cPhysJoint
{
public:
    cPhysJointAngMot();
    ~cPhysJointAngMot() override;
    int Load(cByteStream& stream) override;
    int Save(cByteStream& stream) override;
    void SetLimitParam(int parameter, float value) override;
    int IsMotorized() override;
    void GetLimit(int index, cPhysJointLimit*& block) override;
    void GetInfo(tPhysJointInfo* info) override;
    void GetExtInfo(tPhysJointInfoExt* info) override;
    virtual void Display(const float* /*data*/) {}

    void SetMode(int mode);
    void SetNumAxes(int count);
    // relation: 0 world, 1 first body, 2 second body.
    void SetAxis(int index, int relation, float x, float y, float z);
    void GetAxis(tVect3& axis0, tVect3& axis1, tVect3& axis2) const;
    int GetAxisRelativeState(int index) const { return m_nRelation[index]; }
    float GetAngle(int index) const { return m_fAngle[index]; }

    int m_nMode = 1;
    int m_nNumAxes = 0;
    int32_t m_nRelation[3] = {};
    float m_fAngle[3] = {};
    alignas(16) float m_vRef1[4] = {};
    alignas(16) float m_vRef2[4] = {};
    alignas(16) float m_vAxis[3][4] = {};
    cPhysJointLimit* m_pAxisLimit[3];

protected:
    void ComputeGlobalAxis(float axes[3][4]) const;
    void ComputeEulerAngles(const float axes[3][4]);
    void SetEulerReferenceVectors();
    void AngMotFields(cPhysRecordVisitor& record);
};
} // namespace PHYSICS
