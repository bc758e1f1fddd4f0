// The player's hands: crates dropped into the walker's own physics with "playercrate X Y Z", one
// of them grabbed from in front of the walker and carried before its eyes, then thrown forward.
// The carried crate turns with the heading; the throw goes along it.
#pragma once

#include "quorblet/physics_object.h"

#include <memory>
#include <vector>

class cCarry;

class cSamplePlayerCarry
{
public:
    // Joints the walker's manager needs for the hands.
    static constexpr int kJoints = 1;
    // Crates the walker's manager needs room for.
    static constexpr int kCrates = 4;
    // The half size of a crate dropped with "playercrate".
    static constexpr float kCrateHalf = 0.25f;

    cSamplePlayerCarry(cPhysManager& manager, cPhysicsObject& holder);
    ~cSamplePlayerCarry();
    cSamplePlayerCarry(const cSamplePlayerCarry&) = delete;
    cSamplePlayerCarry& operator=(const cSamplePlayerCarry&) = delete;

    // A crate of the half size resting where it falls from the point (the hands' own, kept until
    // they go); null when there is no room left.
    cPhysicsObject* DropCrate(const tVect3& at, float half = kCrateHalf);
    // Lets go of the crate if it is the one carried.
    void LetGoOf(const cPhysicsObject* crate);
    // Grabs the nearest crate in reach ahead, or throws the one carried; says which.
    void GrabOrThrow(const tVect3& eye, float yawDegrees);
    // Before each step: the carried crate follows the eyes and the heading.
    void Follow(const tVect3& eye, float yawDegrees);
    // Where the crate last grabbed is, as "crate at X Y Z".
    void SayWhere() const;

private:
    cPhysicsObject* NearestAhead(const tVect3& eye, const tVect3& forward) const;

    cPhysManager& m_manager;
    cPhysicsObject& m_holder;
    cCarry* m_carry = nullptr;
    cPhysicsObject* m_last = nullptr;
    std::vector<std::unique_ptr<cPhysicsObject>> m_crates;
};
