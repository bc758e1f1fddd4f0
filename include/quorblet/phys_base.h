// The particle models' root cPhysBase, the records the models exchange with the solver and the
// collision models, the kind bits of their type words and the factory that rebuilds a model
// from them.
#pragma once

#include "quorblet/list.h"
#include "quorblet/matrix.h"
#include "quorblet/physics_base_class.h"

#include <cstdint>

class cByteStream;
class cPhysMan;

// A force and the point it acts on (24 bytes in the solver's stream).
struct tPhysForce
{
    tVect3 force;
    tVect3 point;
};

// One contact of a particle with the level: a point on the surface and the surface's unit
// normal. Same layout as the collision models' contact record, which is copied in unchanged.
struct tPhysCollInfo
{
    tVect3 point;
    tVect3 normal;
};

// Kind bits, the low byte of a model's type word: each class ORs its bit into the base value 1.
enum : uint32_t
{
    PHYS_KIND_BASE = 1,
    PHYS_KIND_COMPLEX = 2,
    PHYS_KIND_MOV = 4,
    PHYS_KIND_RIGID = 8,
    PHYS_KIND_GRID = 32,
    PHYS_KIND_MASK = 0xFF,
    // Set on models that fall (FallingModel); kept and saved with the type word.
    PHYS_FALLING = 0x1000,
};

// A particle with a position and a buffer of this step's contacts. It does not move on its own
// (mass 0, no forces); the kinds derived from it do. The solver that holds it (its parent) owns
// it. Models are not copied.
class cPhysBase : public cPhysicsBaseClass
{
public:
    cPhysBase();
    cPhysBase(const cPhysBase&) = delete;
    cPhysBase& operator=(const cPhysBase&) = delete;

    // MemLoad: 1, or 0 when the block is cut short or of another kind (the model is unchanged).
    int Load(cByteStream& stream) override;
    // MemSave: 1.
    int Save(cByteStream& stream) override;
    void Draw() override {}

    virtual void ComputeForces() {}
    // Pulls toward the attached target (AddImpulse), then runs the integrator (Verlet).
    virtual void Integrate(float dt);
    virtual void SolveCollisions() {}
    virtual void EulerIntegrate(float /*dt*/) {}
    virtual void VerletIntegrate(float /*dt*/) {}
    // Moves the current position only, so the next Verlet step sees the move as speed.
    virtual void SetActPos(const tVect3& /*position*/) {}
    // The model's block of the solver's stream: type word, position.
    virtual void MemSave(cByteStream& stream);
    virtual int MemLoad(cByteStream& stream);
    virtual void ModifyInstForce(int /*index*/, const tPhysForce& /*force*/) {}
    virtual void ModifyPermForce(int /*index*/, const tPhysForce& /*force*/) {}
    virtual void SetRotation(const m3x3& /*rotation*/) {}
    virtual void SetLinSpd(const tVect3& /*speed*/) {}
    virtual void SetAngSpd(const tVect3& /*speed*/) {}
    virtual void SetMass(float /*mass*/) {}
    virtual const tVect3& GetPosition() const { return m_pos; }
    virtual m3x3 GetRotation() const { return i3x3; }
    virtual tVect3 GetLinSpd() const { return nullVect; }
    virtual tVect3 GetAngSpd() const { return nullVect; }
    virtual float GetMass() const { return 0.0f; }
    virtual void EmptyCollBuf();
    virtual void Dump() {}
    // The force's index among the instant forces, -1 when the kind takes no forces.
    virtual int AddInstForce(const tPhysForce& /*force*/) { return -1; }
    virtual void AddImpulse(tVect3 /*impulse*/) {}
    // The target stays the caller's; null detaches.
    virtual void Attach2Position(const tVect3* target) { m_pAttachPos = target; }
    virtual void SetAirFriction(float friction) { m_airFriction = friction; }
    virtual float GetAirFriction() const { return m_airFriction; }
    // Whether every number of the model's motion is finite.
    virtual bool HasFiniteState() const;
    // Remembers the position as the last finite one (call only with a finite state).
    void KeepFiniteState() { m_finitePos = m_pos; }
    // Puts the model back at its last finite position, at rest.
    virtual void RestoreFiniteState();

    uint32_t GetType() const { return m_type; }
    cPhysMan* GetParent() const { return m_pParent; }
    void SetParent(cPhysMan* parent) { m_pParent = parent; }
    int IsActive() const { return m_bActive; }
    void* GetCollModel() const { return m_pCollModel; }
    void SetCollModel(void* collModel) { m_pCollModel = collModel; }
    // Appends a contact to solve in this step.
    void SetCollision(const tPhysCollInfo& contact) { m_collBuf.Add(contact); }
    int GetNumCollisions() const { return m_collBuf.Count(); }
    // The old position becomes the last one: a move made this way carries speed.
    void SetPosition(const tVect3& position);
    void SetLastPos(const tVect3& position) { m_lastPos = position; }
    const tVect3& GetLastPos() const { return m_lastPos; }
    int IsFlagSet(uint32_t mask) const { return (m_flags & mask) != 0; }
    void SetFlag(uint32_t mask) { m_flags |= mask; }
    void RemoveFlag(uint32_t mask) { m_flags &= ~mask; }
    void FallingModel(int falling);
    int FallingModel() const { return (m_type & PHYS_FALLING) != 0; }

protected:
    // A block's type word must name this model's kind; reports the mismatch when it does not.
    bool IsOwnKind(uint32_t typeWord) const;

    tVect3 m_pos;
    tVect3 m_lastPos;
    cPhysMan* m_pParent;
    int m_bActive;
    int m_gravityIdx;
    uint32_t m_type;
    void* m_pCollModel;
    cList<tPhysCollInfo> m_collBuf;
    uint32_t m_flags;
    const tVect3* m_pAttachPos;
    void (cPhysBase::*m_integrator)(float dt);
    float m_airFriction;
    // Where the model last stood with a finite state (the solver keeps it).
    tVect3 m_finitePos;
};

// A new model of the kind whose bit comes last in the order 1, 4, 8, 2, 32 among the set bits
// of the word's low byte (so a type word recreates its own kind); null when none is set.
cPhysBase* CreatePhysBase(uint32_t kind);
