// The sample's joints: a door swinging on a hinge within its limits, and a crate carried and
// thrown.
#include "sample_joints.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/console.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_carry.h"
#include "quorblet/physics_object_hinge.h"
#include "quorblet/physics_object_world.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr float kFixedStep = 0.01f;
constexpr float kCrateHalf = 0.25f;
const tVect3 kHinge(8, 1, 8.5f);
constexpr float kDoorWidth = 1.0f;
const tVect3 kHolder(3, 1, 8);
const tVect3 kCrateStart(3, 1, 9);

// A small physics world for the check. bodies owns each body through a unique_ptr, so the raw
// pointers door, crate and holder stay valid while the vector grows; hinge and carry point at
// constraints obtained from joints handed to the manager.
struct tJointScene
{
    std::unique_ptr<cPhysManager> manager = std::make_unique<cPhysManager>(8, 4);
    std::vector<std::unique_ptr<cPhysicsObject>> bodies;
    cPhysicsObject* door = nullptr;
    cPhysicsObject* crate = nullptr;
    cPhysicsObject* holder = nullptr;
    cHinge* hinge = nullptr;
    cCarry* carry = nullptr;

    cPhysicsObject* Add(float mass, const tVect3& half, const tVect3& at)
    {
        bodies.push_back(std::make_unique<cPhysicsObject>(mass, half.x, half.y, half.z, 0));
        cPhysicsObject* body = bodies.back().get();
        body->SetPosition(at);
        manager->AddObject(body, 1);
        return body;
    }

    cConstraint* Join(PhysJointType type, cPhysicsObject* a, cPhysicsObject* b)
    {
        auto* joint = new cJoint(type);
        joint->SetBodies(a, b);
        manager->AddJoint(joint);
        return joint->GetConstraint();
    }

    tJointScene()
    {
        // The door's width runs along its third axis, which the hinge keeps along the arm.
        door = Add(1.0f, tVect3(0.05f, 0.9f, 0.5f * kDoorWidth), kHinge + tVect3(0.5f * kDoorWidth, 0, 0));
        hinge = static_cast<cHinge*>(Join(PHYS_JOINT_HINGE, nullptr, door));
        hinge->Set(tVect3(0, 1, 0), kHinge);
        hinge->SetLimits(0, 90);
        holder = Add(0.0f, tVect3(0.3f, 0.9f, 0.3f), kHolder);
        crate = Add(1.0f, tVect3(kCrateHalf, kCrateHalf, kCrateHalf), kCrateStart);
        crate->TestAllColisions();
        // Made without bodies; Grab in CheckCarry names the holder and the crate.
        carry = static_cast<cCarry*>(Join(PHYS_JOINT_CARRY, nullptr, nullptr));
    }

    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            manager->Update(kFixedStep);
    }
};

// Null until the command is first run; kept after the check so that SampleJointsUpdate can go on
// stepping it.
std::unique_ptr<tJointScene> g_joints;

// The door swings open to its upper limit and back, never past either, at its width.
int CheckDoor(tJointScene& s)
{
    s.door->SetLinearSpeed(0, 0, 4);
    float widest = 0.0f, beyond = 0.0f, radius = 0.0f;
    for (int i = 0; i < 300; ++i)
    {
        s.Steps(1);
        const tVect3 d = s.door->GetPhysData()->position - kHinge;
        // An arm of (0.5, 0, 0) gives 0 degrees and (0, 0, 0.5) gives 90, so the push along +z
        // opens the door.
        const float angle = std::atan2(d.z, d.x) * 57.295776f;
        widest = std::fmax(widest, angle);
        // Stays 0 within the limits: 45 gives the larger of -45 and -45, while 91 gives 1 and -2
        // gives 2.
        beyond = std::fmax(beyond, std::fmax(-angle, angle - 90.0f));
        radius = std::fmax(radius, std::fabs(VectLen(d) - 0.5f * kDoorWidth));
    }
    const bool ok = widest > 89.9f && beyond < 0.01f && radius < 1e-4f;
    console->Print("door opened to %.2f degrees, %.4f past its limits, radius off by %.5f%s", widest, beyond,
                   radius, ok ? "" : " (failed)");
    return ok ? 0 : 1;
}

// The crate follows the holder's target without falling, is thrown along the frame and lands.
int CheckCarry(tJointScene& s)
{
    // The crate has landed by now: the holder reaches for it where it lies.
    const tVect3 target = s.crate->GetPhysData()->position - tVect3(0, 0, 0.5f);
    s.carry->Grab(s.holder, s.crate, target, nullVect);
    float off = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        // Rises 0.005 a step, up to 0.495 at i = 99; off records how far the crate strays from the
        // point 0.5 beyond it on z.
        const tVect3 moved = target + tVect3(0, 0.005f * float(i), 0);
        s.carry->SetOffset(moved, nullVect, nullVect);
        s.Steps(1);
        off = std::fmax(off, VectLen(s.crate->GetPhysData()->position - (moved + tVect3(0, 0, 0.5f))));
    }
    // Turns the frame by 90 degrees, from facing +z to facing +x, which is why the throw is
    // measured in linVel.x.
    s.carry->SetOffset(s.crate->GetPhysData()->position - tVect3(0, 0, 0.5f), tVect3(0, 90, 0), nullVect);
    s.carry->Throw();
    // Taken at once, before the 200 steps of flight and landing change it.
    const float thrown = s.crate->GetPhysData()->linVel.x;
    s.Steps(200);
    const tVect3& rest = s.crate->GetPhysData()->position;
    // Lying flat on a floor at y = 0, the crate has its centre at kCrateHalf, 0.25; x must pass
    // 3.5 to show that it flew.
    const bool ok = off < 1e-3f && thrown > 2.5f && std::fabs(rest.y - kCrateHalf) < 0.05f &&
                    rest.x > kCrateStart.x + 0.5f;
    console->Print("crate carried within %.5f, thrown at %.2f, landed at %.2f %.2f %.2f%s", off, thrown,
                   rest.x, rest.y, rest.z, ok ? "" : " (failed)");
    return ok ? 0 : 1;
}

void RunJoints()
{
    if (!g_bsp) return;
    PhysWorldInit(0);
    // Running the command again starts afresh: the new scene is complete before the assignment
    // destroys the old one.
    g_joints = std::make_unique<tJointScene>();
    const int failures = CheckDoor(*g_joints) + CheckCarry(*g_joints);
    if (failures)
        console->Print("joints check FAILED (%d)", failures);
    else
        console->Print("joints check passed");
}
} // namespace

void SampleJointsStart()
{
    if (console) console->AddStaticFunc("joints", RunJoints);
}

void SampleJointsUpdate(float seconds)
{
    // Steps by the frame's own time here, not by kFixedStep as in the check.
    if (g_joints && g_bsp) g_joints->manager->Update(seconds);
}

void SampleJointsStop()
{
    if (console) console->RemoveSlot("joints");
    g_joints.reset();
}
