// cPhysComplex: a particle model made of other particle models, with a solver of its own.
#pragma once

#include "quorblet/phys_base.h"
#include "quorblet/phys_man.h"

// A model whose members are the models of its own solver (the cPhysMan base), which it owns.
// Its step runs the member solver's phases; its own position is only what callers set. It tells
// when it has come to rest: after the members have reported six contacts (one per member and
// step at most) a five-second count-down runs, and TestStop turns 1 when it is over.
class cPhysComplex : public cPhysBase, public cPhysMan
{
public:
    cPhysComplex();

    // MemLoad, MemSave: the whole compound block; Load gives 0 for a damaged block.
    int Load(cByteStream& stream) override;
    int Save(cByteStream& stream) override;
    void Draw() override {}
    // The member solver's CountActors, ComputeForces, ComputeConstraints.
    void ComputeForces() override;
    // The member solver's Integrate and ApplyConstraints, then the rest detection.
    void Integrate(float dt) override;
    void SolveCollisions() override;
    // Type word, position, the member solver's stream, the representative's index. A loaded
    // compound's members start without motion.
    void MemSave(cByteStream& stream) override;
    int MemLoad(cByteStream& stream) override;
    // The same call on every member.
    void ModifyInstForce(int index, const tPhysForce& force) override;
    void ModifyPermForce(int index, const tPhysForce& force) override;
    void Dump() override {}

protected:
    virtual void SetReprModel(cPhysBase* model) { m_pReprModel = model; }

public:
    // The member at that index, null when out of range.
    virtual void SetReprModelIdx(unsigned index) { SetReprModel(GetModel(index)); }
    virtual cPhysBase* GetReprModel() const { return m_pReprModel; }
    // Each member within `radius` of the centre gets impulse * (radius^2 - distance^2).
    virtual void CompImpulse(const tVect3& centre, const tVect3& impulse, float radius);
    // 1 once the count-down has run out.
    virtual int TestStop() const { return m_countDownTime <= 0.0f; }

    void SetCountDownTime(float seconds) { m_countDownTime = seconds; }
    float GetCountDownTime() const { return m_countDownTime; }
    void SetCountModelsOnGround(uint16_t count) { m_countModelsOnGround = count; }
    int GetCountModelsOnGround() const { return m_countModelsOnGround; }
    void ResetTimeCounter();

private:
    void CountDown(float dt);

    cPhysBase* m_pReprModel = nullptr;
    uint16_t m_countModelsOnGround = 6;
    float m_countDownTime = 5.0f;
};

// The grid kind: BuildGrid fills it with a 5 x 5 cloth of particles held by distance links.
class cPhysComplexGrid : public cPhysComplex
{
public:
    cPhysComplexGrid();

    // Adds particles 0-24 at (row, column, 0), one empty grid compound and the 40 links
    // between grid neighbours.
    virtual void BuildGrid();
};
