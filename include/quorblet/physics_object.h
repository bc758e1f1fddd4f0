// cPhysicsObject: what a character model asks of the physics body of the entity that owns it: its
// state bits, the water level it floats in, how long it has been off the ground, and the user
// movement commands (move with a velocity, stop, fly). The object physics subsystem builds the
// full body and its manager on these; here a body only keeps what it was told.
#pragma once

#include "quorblet/vector.h"

#include <cstdint>

// The manager a body is registered with; a body without one is not simulated.
class cPhysManager
{
public:
    virtual ~cPhysManager() = default;
};

// Body state bits.
constexpr uint32_t PHYS_STATE_IN_WATER = 0x0008;
constexpr uint32_t PHYS_STATE_FLYING = 0x2000;

class cPhysicsObject
{
public:
    virtual ~cPhysicsObject() = default;

    // User movement: the velocity the body is asked to move with, until UserStop.
    virtual void Move(const tVect3& velocity) { m_vUserVelocity = velocity; }
    virtual void UserStop() { m_vUserVelocity = nullVect; }
    const tVect3& GetUserVelocity() const { return m_vUserVelocity; }
    // 1 sets the flying bit, 0 clears it.
    virtual void Fly(int on)
    {
        m_nState = on ? (m_nState | PHYS_STATE_FLYING) : (m_nState & ~PHYS_STATE_FLYING);
    }
    // 1 while the body has been off the ground for at most `frames` steps.
    virtual int OnGroundState(unsigned frames) const { return m_nGroundCounter <= frames; }
    void SetGroundCounter(unsigned frames) { m_nGroundCounter = frames; }
    // Null when the body is registered with no manager.
    virtual cPhysManager* GetPhysManager() const { return m_pPhysManager; }
    void SetPhysManager(cPhysManager* manager) { m_pPhysManager = manager; }

    uint32_t GetState() const { return m_nState; }
    void SetState(uint32_t bits) { m_nState = bits; }
    int TestState(uint32_t bits) const { return (m_nState & bits) == bits; }
    // The height of the water surface the body is in (meaningful with PHYS_STATE_IN_WATER).
    float GetWaterLevel() const { return m_fWaterLevel; }
    void SetWaterLevel(float height) { m_fWaterLevel = height; }

private:
    tVect3 m_vUserVelocity = nullVect;
    uint32_t m_nState = 0;
    unsigned m_nGroundCounter = 0;
    float m_fWaterLevel = 0.0f;
    cPhysManager* m_pPhysManager = nullptr;
};
