// cSoftHuman: a human figure of fourteen point masses held together by distance, range and plane
// constraints and moved by Verlet integration (kind 9). Nothing in the engine builds one: a game
// places the particles where the figure stands, calls Setup, hands the body to the manager's
// AddSoftHuman and calls Update each step; the manager only asks it whether it came to rest.
// Particles 0 to 4 form a braced trunk, 1-5-9, 2-6-10, 3-7-11 and 4-8-12 the limbs, 0-13 the head.
#pragma once

#include "quorblet/physics_object.h"

#include <array>

class cBoneSkeleton;

struct cSoftParticle
{
    // Position and previous position at once: the particle stands still.
    void SetPosition(const tVect3& v);
    void ApplyGravity();
    void Integrate(float dt);
    // Short rays along the six axes against the current level: touching surfaces become a contact.
    void TestLevel();
    void ResolveContact();
    void AddAcceleration(const tVect3& v) { acceleration += v; }

    tVect3 acceleration = nullVect;
    float weight = 100.0f;
    int32_t index = 0;
    int32_t inContact = 0;
    tVect3 contactNormal = nullVect;
    tVect3 position = nullVect;
    tVect3 previous = nullVect;
    tVect3 contactPoint = nullVect;
};

// A distance constraint between two particles; ranges keep the distance between two bounds.
struct cSoftStick
{
    void SetParticles(cSoftParticle* first, cSoftParticle* second);
    // Moves both particles toward the rest length.
    void Satisfy();

    cSoftParticle* a = nullptr;
    cSoftParticle* b = nullptr;
    float restLength = 0.0f;
    int32_t flag = 0; // a range: 1 while outside its bounds
    float minimum2 = 0.0f;
    float maximum2 = 0.0f;
    bool isRange = false;
};

// Pushes its particle back toward the plane: flags 1 only from behind, 2 only from in front,
// 4 always.
struct cSoftPlane
{
    void SetPlane(const tVect3& n, const tVect3& p, int32_t kind);
    void Apply();

    cSoftParticle* a = nullptr;
    tVect3 normal = yAxis;
    tVect3 point = nullVect;
    int32_t flags = 0;
};

class cSoftHuman : public cPhysicsObject
{
public:
    static constexpr int kParticles = 14;
    static constexpr int kSticks = 19;
    static constexpr int kRanges = 16;
    static constexpr int kPlanes = 8;

    cSoftHuman();

    // Binds the constraints to the particles where they stand now (their rest lengths and range
    // bounds come from there) and makes the body kind 9. The skeleton is kept for the host.
    void Setup(cBoneSkeleton* skeleton);
    // A speed given to the particles of a part (-1 the whole trunk).
    void Hit(int part, const tVect3& impulse);

    void Update(float dt) override;
    void ComputeForcesAndTorques() override;
    void Integrate(float dt) override;
    // At rest when most particles touch the level, or after long enough.
    int TestStop() override;
    void SetPhysManager(cPhysManager* m) override;
    // The body moves by its particles only: the manager neither starts nor stops it.
    void Start() override {}
    void Stop() override {}
    void ActivateObject() override {}
    void DeactivateObject(int) override {}
    int IsInActiveList() override { return 0; }

    void ResolveSegments();
    void ResolveContacts();
    void ApplyPlanes();
    void SatisfyConstraints();

    cSoftParticle& Particle(int i) { return particles[static_cast<size_t>(i)]; }
    const cSoftStick& Constraint(int i) const { return constraints[static_cast<size_t>(i)]; }
    float Time() const { return time; }
    int Started() const { return started; }

private:
    // Rebuilds the planes of the limbs from where the trunk and limbs are now.
    void BuildPlanes();

    std::array<cSoftParticle, kParticles> particles{};
    std::array<cSoftStick, kSticks + kRanges> constraints{};
    std::array<cSoftPlane, kPlanes> planes{};
    float time = 0.0f;
    int32_t started = 0;
    cBoneSkeleton* skeleton = nullptr;
};
