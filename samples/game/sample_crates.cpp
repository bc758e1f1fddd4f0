// The sample's crates: bodies of the object physics falling, stacking and floating in the level.
#include "sample_crates.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/console.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_world.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Half a crate's side, so stacked centres rest at 0.25, 0.75 and 1.25. The stack in kRoomA starts
// at 0.3, 0.85 and 1.4, which leaves a gap of 0.05 under each crate, so none starts inside
// another.
constexpr float kHalf = 0.25f;
constexpr float kFloatHalf = 0.15f;
constexpr float kPoolTop = 0.5f;
constexpr float kFixedStep = 0.01f;
constexpr int kSettleSteps = 600;

struct tCrates
{
    std::unique_ptr<cPhysManager> manager = std::make_unique<cPhysManager>(16, 0);
    std::vector<std::unique_ptr<cPhysicsObject>> bodies;

    // The manager is handed a raw pointer while bodies owns the object; holding it by unique_ptr
    // keeps that address unchanged when the vector grows.
    cPhysicsObject* Add(float half, const tVect3& at, bool swims)
    {
        bodies.push_back(std::make_unique<cPhysicsObject>(1.0f, half, half, half, 0));
        cPhysicsObject* body = bodies.back().get();
        manager->AddObject(body, 1);
        body->TestAllColisions();
        if (swims) body->GetPhysData()->flags |= PHYS_STATE_CAN_SWIM;
        body->SetPosition(at);
        return body;
    }
};

std::unique_ptr<tCrates> g_crates;

// Crate i of the room-A set: a stack of three at the centre, the rest scattered.
const tVect3 kRoomA[] = {{5, 0.3f, 5}, {5, 0.85f, 5}, {5, 1.4f, 5}, {2, 2.5f, 2}, {8, 3.0f, 7}, {3, 1.5f, 8}};
const tVect3 kPool{5, 2.0f, 22};

// Relies on the order DropCrates adds in: the stack first, from the bottom up, then the scattered
// crates, and the floating one last, which the loop leaves out.
void Report()
{
    const std::vector<std::unique_ptr<cPhysicsObject>>& bodies = g_crates->bodies;
    int failures = 0;
    for (size_t i = 0; i + 1 < bodies.size(); ++i)
    {
        const tVect3& p = bodies[i]->GetPhysData()->position;
        // The stack's crates rest on the floor or on the crate below.
        const float expected = kHalf + (i < 3 ? 2.0f * kHalf * float(i) : 0.0f);
        const bool rests = std::fabs(p.y - expected) < 0.05f;
        failures += !rests;
        console->Print("crate %d at %.3f %.3f %.3f%s", int(i), p.x, p.y, p.z, rests ? "" : " (not at rest)");
    }
    const cPhysicsObject& floater = *bodies.back();
    const float bottom = floater.GetPhysData()->position.y - kFloatHalf;
    // Bottom of a box floating in balance: the sunk part is its height divided by archimedicCoef.
    // With a coefficient of 2, 0.3 / 2 = 0.15 is under water and the bottom belongs at 0.5 - 0.15
    // = 0.35.
    const float wanted = kPoolTop - 2.0f * kFloatHalf / floater.GetPhysData()->archimedicCoef;
    const bool floats = floater.TestState(PHYS_STATE_IN_WATER) && std::fabs(bottom - wanted) < 0.03f;
    failures += !floats;
    console->Print("floating crate bottom %.3f, water line wants %.3f%s", bottom, wanted,
                   floats ? "" : " (sunk)");
    if (failures)
        console->Print("crates check FAILED (%d)", failures);
    else
        console->Print("crates check passed");
}

void DropCrates()
{
    if (!g_bsp) return;
    PhysWorldInit(0);
    // Running the command again replaces the whole earlier set, so crates don't pile up from one
    // run to the next.
    g_crates = std::make_unique<tCrates>();
    for (const tVect3& at : kRoomA)
        g_crates->Add(kHalf, at, false);
    g_crates->Add(kFloatHalf, kPool, true);
    for (int i = 0; i < kSettleSteps; ++i)
        g_crates->manager->Update(kFixedStep);
    Report();
}
} // namespace

void SampleCratesStart()
{
    if (console) console->AddStaticFunc("crates", DropCrates);
}

void SampleCratesUpdate(float seconds)
{
    // g_crates stays null until the command has run, so there is nothing to step before that.
    if (!g_crates || !g_bsp) return;
    g_crates->manager->Update(seconds);
}

void SampleCratesStop()
{
    if (console) console->RemoveSlot("crates");
    g_crates.reset();
}
