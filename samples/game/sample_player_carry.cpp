// The player's hands: grabbing, carrying and throwing crates with the carry joint.
#include "sample_player_carry.h"

#include "quorblet/console.h"
#include "quorblet/physics_object_carry.h"
#include "quorblet/physics_object_joint.h"

#include <cmath>

namespace
{
// Measured level with the ground; a crate exactly this far away is out of reach.
constexpr float kReach = 2.0f;
// Ahead means within about 60 degrees of the heading.
constexpr float kAheadCos = 0.5f;
// Where a carried crate is held: in front of the eyes and a little below them.
const tVect3 kHeld{0.0f, -0.4f, 0.9f};

tVect3 Heading(float yawDegrees)
{
    const float yaw = yawDegrees * 0.017453292f;
    return {std::sin(yaw), 0.0f, std::cos(yaw)};
}
} // namespace

// The hands work without a joint too: if the manager refuses it, m_carry stays null and grabbing
// does nothing.
cSamplePlayerCarry::cSamplePlayerCarry(cPhysManager& manager, cPhysicsObject& holder)
    : m_manager(manager), m_holder(holder)
{
    auto joint = std::make_unique<cJoint>(PHYS_JOINT_CARRY);
    joint->SetBodies(nullptr, nullptr);
    // The unique_ptr gives the joint up only once the manager has accepted it; otherwise it still
    // deletes it.
    if (m_manager.AddJoint(joint.get())) m_carry = static_cast<cCarry*>(joint.release()->GetConstraint());
}

cSamplePlayerCarry::~cSamplePlayerCarry()
{
    if (m_carry)
    {
        m_carry->Release();
        // Only the constraint was kept, so its joint is found by comparing. It goes before the
        // crates that it may have held.
        for (int32_t slot = 0; slot < m_manager.GetJointsEnd(); ++slot)
            if (cJoint* joint = m_manager.GetJoint(slot); joint && joint->GetConstraint() == m_carry)
                m_manager.RemoveJoint(joint, 1);
    }
    for (const std::unique_ptr<cPhysicsObject>& crate : m_crates)
        m_manager.RemoveObject(crate.get(), 0, 1);
}

// A crate keeps its place until the hands go. The objects sit behind unique_ptrs, so earlier
// pointers stay good when the vector grows.
cPhysicsObject* cSamplePlayerCarry::DropCrate(const tVect3& at, float half)
{
    if (int(m_crates.size()) >= kCrates) return nullptr;
    m_crates.push_back(std::make_unique<cPhysicsObject>(1.0f, half, half, half, 0));
    cPhysicsObject* crate = m_crates.back().get();
    m_manager.AddObject(crate, 1);
    crate->TestAllColisions();
    crate->SetPosition(at);
    return crate;
}

void cSamplePlayerCarry::LetGoOf(const cPhysicsObject* crate)
{
    if (m_carry && m_carry->held == crate) m_carry->Release();
}

cPhysicsObject* cSamplePlayerCarry::NearestAhead(const tVect3& eye, const tVect3& forward) const
{
    cPhysicsObject* nearest = nullptr;
    float best = kReach;
    for (const std::unique_ptr<cPhysicsObject>& crate : m_crates)
    {
        // Height is dropped, so a crate on the floor is judged by its level distance alone.
        tVect3 to = crate->GetPhysData()->position - eye;
        to.y = 0.0f;
        const float distance = VectLen(to);
        // Comparing with kAheadCos * distance avoids a division. A crate 1 ahead and 1 aside
        // passes, as 1 is above 0.71; one 0.5 ahead and 1.5 aside fails, as 0.5 is below 0.79.
        if (distance >= best || distance <= 0.0f || Dot(to, forward) < kAheadCos * distance) continue;
        best = distance;
        nearest = crate.get();
    }
    return nearest;
}

void cSamplePlayerCarry::GrabOrThrow(const tVect3& eye, float yawDegrees)
{
    if (!m_carry) return;
    const tVect3 angles(0.0f, yawDegrees, 0.0f);
    if (m_carry->held)
    {
        // The heading is renewed before the throw, so the crate flies where the player looks now.
        m_carry->SetOffset(eye, angles, nullVect);
        m_carry->Throw();
        if (console) console->Print("threw the crate");
        return;
    }
    cPhysicsObject* crate = NearestAhead(eye, Heading(yawDegrees));
    if (!crate)
    {
        if (console) console->Print("no crate in reach");
        return;
    }
    // Lifted into the hands first, so the frame's offset is the holding place.
    m_carry->SetOffset(eye, angles, nullVect);
    crate->SetPosition(eye + kHeld * m_carry->carryFrame);
    m_carry->Grab(&m_holder, crate, eye, angles);
    // Kept after the throw, so SayWhere can tell where the crate ended up.
    m_last = crate;
    if (console) console->Print("carrying a crate");
}

void cSamplePlayerCarry::Follow(const tVect3& eye, float yawDegrees)
{
    if (m_carry && m_carry->held) m_carry->SetOffset(eye, tVect3(0.0f, yawDegrees, 0.0f), nullVect);
}

void cSamplePlayerCarry::SayWhere() const
{
    if (!m_last || !console) return;
    const tVect3& p = m_last->GetPhysData()->position;
    console->Print("crate at %.2f %.2f %.2f", p.x, p.y, p.z);
}
