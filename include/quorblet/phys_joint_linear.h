// PHYSICS::cPhysJointLinear: a slider. The bodies (or a body and the static world) keep their
// relative rotation and move only along one axis fixed in the first body; the limit block gives
// stops and a linear motor along it. The first body is required; call SetAxis once the bodies are
// attached and placed (until then the slider is inactive).
#pragma once

#include "quorblet/phys_joint.h"

namespace PHYSICS
{
class cPhysJointLinear : public cPhysJoint
{
public:
    cPhysJointLinear();
    int Load(cByteStream& stream) override;
    int Save(cByteStream& stream) override;
    void GetInfo(tPhysJointInfo* info) override;
    void GetExtInfo(tPhysJointInfoExt* info) override;
    void SetAxis(const tVect3& direction);

    alignas(16) float m_vAxis1[4] = {};
    alignas(16) float m_qRelRot[4] = {1, 0, 0, 0};
    alignas(16) float m_vOffset[4] = {};

protected:
    // Displacement along the axis from the set-up pose.
    float GetPosition() const;
    // Whether SetAxis (or a record) gave the slider its axis; without one it adds no rows.
    bool HasAxis() const;
    void LinearFields(cPhysRecordVisitor& record);
};
} // namespace PHYSICS
