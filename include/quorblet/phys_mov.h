// The moving particle models: cPhysMov, a point mass with force lists, Verlet integration and
// contact projection, and cPhysMovRigid, which also turns under torque.
#pragma once

#include "quorblet/phys_base.h"
#include "quorblet/phys_math.h"

#include <vector>

// A point mass. Permanent forces act in every step (the first is the gravity, set from object
// physics' world at construction and scaled by SetMass); instant forces act in the next
// ComputeForces only. Each step: ComputeForces, then Integrate, then SolveCollisions.
class cPhysMov : public cPhysBase
{
public:
    cPhysMov();

    void ComputeForces() override;
    void SolveCollisions() override;
    void EulerIntegrate(float dt) override;
    void VerletIntegrate(float dt) override;
    void SetActPos(const tVect3& position) override { m_pos = position; }
    void MemSave(cByteStream& stream) override;
    int MemLoad(cByteStream& stream) override;
    // An index outside the list is ignored.
    void ModifyInstForce(int index, const tPhysForce& force) override;
    void ModifyPermForce(int index, const tPhysForce& force) override;
    void SetLinSpd(const tVect3& speed) override { m_linSpd = speed; }
    // Scales the gravity force to the mass.
    void SetMass(float mass) override;
    tVect3 GetLinSpd() const override { return m_linSpd; }
    float GetMass() const override { return m_mass; }
    int AddInstForce(const tPhysForce& force) override { return m_instForces.AddIndex(force); }
    bool HasFiniteState() const override;
    // Also stops it and drops the forces of the step.
    void RestoreFiniteState() override;

    int AddPermForce(const tPhysForce& force) { return m_permForces.AddIndex(force); }
    // The entry at a valid index; an invalid one asserts and gives a zero force.
    tPhysForce GetInstForce(int index) const;
    tPhysForce GetPermForce(int index) const;
    int GetNumInstForces() const { return m_instForces.Count(); }
    int GetNumPermForces() const { return m_permForces.Count(); }
    const tVect3& GetForce() const { return m_force; }

protected:
    // The cPhysMov part of a block, read before anything of the model changes.
    struct tMovBlock
    {
        uint32_t type;
        tVect3 pos, lastPos, linSpd, force;
        float mass;
        std::vector<tPhysForce> instForces, permForces;
    };
    // Reads the cPhysMov part after checking that it and `tailBytes` more are in the stream.
    bool ReadMovBlock(cByteStream& stream, int tailBytes, tMovBlock& block) const;
    void ApplyMovBlock(const tMovBlock& block);
    void WriteMovBlock(cByteStream& stream) const;
    // m_force from every permanent and then every instant force.
    void SumForces();
    void DropInstForces();

    float m_mass;
    tVect3 m_linSpd;
    tVect3 m_force;
    cList<tPhysForce> m_instForces;
    cList<tPhysForce> m_permForces;
};

// A point mass with an orientation. Forces also add torque about the position (ComputeForces);
// only the Euler step turns it, by |angular speed| degrees per step.
class cPhysMovRigid : public cPhysMov
{
public:
    cPhysMovRigid();

    void ComputeForces() override;
    void EulerIntegrate(float dt) override;
    void MemSave(cByteStream& stream) override;
    int MemLoad(cByteStream& stream) override;
    void SetRotation(const m3x3& rotation) override { m_rot = rotation; }
    void SetAngSpd(const tVect3& speed) override { m_angSpd = speed; }
    // Also scales the angular response by the mass, so repeated calls compound.
    void SetMass(float mass) override;
    m3x3 GetRotation() const override { return m_rot; }
    tVect3 GetAngSpd() const override { return m_angSpd; }

    virtual void UpdateAngResp() { m_angResp = m_angResp * m_mass; }
    void SetAngResp(const m3x3& response) { m_angResp = response; }
    const m3x3& GetAngResp() const { return m_angResp; }
    const tVect3& GetTorque() const { return m_torque; }

protected:
    m3x3 m_rot;
    m3x3 m_angResp;
    tVect3 m_angSpd;
    tVect3 m_torque;
};
