// The turning particle: torque from the forces, the rotating Euler step and its stream block.
#include "quorblet/phys_mov.h"

#include "physics/particles/particle_stream.h"

using namespace particles;

namespace
{
// What the rigid block adds to the cPhysMov block: rotation, angular response, angular speed,
// torque sum.
constexpr int kRigidTailBytes = kMatBytes + kMatBytes + kVectBytes + kVectBytes;
} // namespace

cPhysMovRigid::cPhysMovRigid() : m_rot(i3x3), m_angResp(o3x3), m_angSpd(nullVect), m_torque(nullVect)
{
    m_type |= PHYS_KIND_RIGID;
}

void cPhysMovRigid::ComputeForces()
{
    SumForces();
    m_torque = nullVect;
    for (int i = 0; i < m_permForces.Count(); ++i)
        m_torque += Cross(m_pos - m_permForces[i].point, m_permForces[i].force);
    for (int i = 0; i < m_instForces.Count(); ++i)
        m_torque += Cross(m_pos - m_instForces[i].point, m_instForces[i].force);
    DropInstForces();
}

void cPhysMovRigid::EulerIntegrate(float dt)
{
    cPhysMov::EulerIntegrate(dt);
    tVect3 acceleration;
    VectMul3x33(m_torque, m_angResp, acceleration);
    m_angSpd += dt * acceleration;
    const float turn = VectLen(m_angSpd);
    if (turn == 0.0f) return;
    // The angular speed's length is taken as degrees per step, whatever the step.
    m3x3 rotation;
    AxisAngleToMat3x3(m_angSpd / turn, rotation, turn);
    m_rot = m_rot * rotation;
}

void cPhysMovRigid::SetMass(float mass)
{
    cPhysMov::SetMass(mass);
    UpdateAngResp();
}

void cPhysMovRigid::MemSave(cByteStream& stream)
{
    WriteMovBlock(stream);
    WriteMat(stream, m_rot);
    WriteMat(stream, m_angResp);
    WriteVect(stream, m_angSpd);
    WriteVect(stream, m_torque);
}

int cPhysMovRigid::MemLoad(cByteStream& stream)
{
    tMovBlock block;
    if (!ReadMovBlock(stream, kRigidTailBytes, block)) return 0;
    ApplyMovBlock(block);
    m_rot = ReadMat(stream);
    m_angResp = ReadMat(stream);
    m_angSpd = ReadVect(stream);
    m_torque = ReadVect(stream);
    return 1;
}
