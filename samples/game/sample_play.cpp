/*
 * Turns keys, mouse presses and console commands into actions on the level: shots, getting in and
 * out of the car, the door and the pause. It also keeps two sets of positions in agreement, the
 * level's crate and door entities and the bodies that stand for them in the walker's world. Start
 * must come first; after that each frame needs BeforeStep, then the walker's own step, then
 * AfterStep, since the first carries entity positions to the bodies and the last carries them
 * back. The bodies belong to the walker, so the pointers kept here are dropped whenever it stops.
 */
#include "sample_play.h"

#include "sample_breaking.h"
#include "sample_decals.h"
#include "sample_entities.h"
#include "sample_player.h"
#include "sample_sound.h"
#include "sample_vehicle.h"

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/console.h"
#include "quorblet/input.h"
#include "quorblet/obj_entity.h"
#include "quorblet/physics_object.h"

#include <cmath>
#include <string>

namespace
{
// Indices into input->m_keyValues.
constexpr int kKeyF = 33, kKeyP = 25;
constexpr int kShotDamage = 1;
constexpr float kShotRange = 100.0f;
// The level's crates: brush models 1 and 2, one metre across.
constexpr int kCrates = 2;
constexpr float kCrateHalf = 0.5f;
// A crate below this has been broken (the breaking puts it far under the level).
constexpr float kBrokenBelow = -kBrokenCrateDrop * 0.5f;
// Where the bodies of broken crates wait, out of everyone's way.
const tVect3 kParked{0.0f, -1000.0f, 0.0f};
// The door's brush model: half a metre thick, three high, two wide.
const tVect3 kDoorHalf{0.25f, 1.5f, 1.0f};
// Both reaches are measured from the eye, the door's without regard to height.
constexpr float kCarReach = 4.0f;
constexpr float kDoorReach = 2.5f;
// A footstep every stride walked; a move longer than a frame's walk is a jump of place, no step.
constexpr float kStride = 0.75f;
constexpr float kLongestStep = 0.5f;
// A greater change of height between two steps is a jump or a fall and adds nothing to the stride.
constexpr float kMostClimb = 0.05f;

// Record 1 gives "~1", the name by which FindByModel is asked for that brush model.
std::string ModelName(int record)
{
    return "~" + std::to_string(record);
}

// Without an input object every key counts as released.
bool Held(int key)
{
    return input && input->m_keyValues[key] != 0;
}

float FlatDistance(const tVect3& a, const tVect3& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}
} // namespace

// Stop still uses the player and the view from m_parts, so those must be alive here.
cSamplePlay::~cSamplePlay()
{
    Stop();
}

void cSamplePlay::Start(const tParts& parts)
{
    // A second Start first undoes the earlier one with the old parts, before they are overwritten.
    // On the first Start this returns at once, so the null pointers in m_parts are not touched.
    Stop();
    m_parts = parts;
    m_scripts.Start();
    SampleVehiclePark();
    // The walker destroys its bodies when it stops, which would leave these pointers dangling.
    // Clearing m_bound makes BeforeStep bind new bodies the next time the player walks.
    m_parts.player->SetOnStop(
        [this]
        {
            m_crates.clear();
            m_door = {};
            m_bound = false;
        });
    // The commands call the methods directly, so "shot" and "use" are not held back by the pause
    // as the keys are.
    if (console)
    {
        console->AddMemberFunc("shot", this, &cSamplePlay::Fire);
        console->AddMemberFunc("use", this, &cSamplePlay::Use);
        console->AddMemberFunc("pause", this, &cSamplePlay::TogglePause);
        console->AddMemberFunc("where", this, &cSamplePlay::PrintWhere);
    }
    m_started = true;
}

void cSamplePlay::Stop()
{
    if (!m_started) return;
    if (console)
        for (const char* command : {"shot", "use", "pause", "where"})
            console->RemoveSlot(command);
    // The callback captures this object, so the player must not keep it.
    m_parts.player->SetOnStop(nullptr);
    m_crates.clear();
    m_door = {};
    m_bound = false;
    m_scripts.Stop();
    if (m_paused) ResumeSound();
    m_paused = false;
    m_started = false;
}

void cSamplePlay::ReadKeys()
{
    // While the console is open the held flags keep their last values.
    if (!m_started || (console && console->Opened())) return;
    // Each acts once a press.
    const bool pause = Held(kKeyP), fire = Held(KEY_MOUSE_BUTTON_1), use = Held(kKeyF);
    // The pause comes first, so a press of P already decides whether the other two keys act in
    // this frame.
    if (pause && !m_pauseHeld) TogglePause();
    if (!m_paused && fire && !m_fireHeld) Fire();
    if (!m_paused && use && !m_useHeld) Use();
    // The flags are updated while paused too, so a button pressed during the pause and still down
    // when play resumes does not fire.
    m_pauseHeld = pause;
    m_fireHeld = fire;
    m_useHeld = use;
}

// The shot is narrowed step by step: the world gives the first length, the barrel may shorten it,
// and crates are searched only within what is left. With a wall at 8 and the barrel at 5, a crate
// at 3 is hit but one at 6 is not. The look vector must have unit length, because distances become
// points through eye + look * distance.
void cSamplePlay::Fire()
{
    if (!m_started) return;
    tVect3 eye, look;
    m_parts.view(eye, look);
    tRayHitInfo hit;
    const bool world = m_parts.tree->RayHit(eye, look, kShotRange, hit, RAY_BRUSHES) == 1;
    float length = world ? VectLen(hit.point - eye) : kShotRange;
    // The barrel hides what stands behind it.
    const float barrel = m_parts.breaking->BarrelOnRay(eye, look, length);
    if (barrel >= 0.0f) length = barrel;
    float at = 0.0f;
    const int record = m_parts.breaking->CrateOnRay(eye, look, length, at);
    if (!record && barrel >= 0.0f)
    {
        ShootBarrel(eye + look * barrel, look);
        return;
    }
    if (!record)
    {
        m_parts.decals->ShootRay(eye, look);
        if (world) m_parts.breaking->Sparks(hit.point, look);
        return;
    }
    const std::string name = cSampleGameScripts::CrateName(record);
    const tVect3 point = eye + look * at;
    m_parts.breaking->Sparks(point, look);
    // Without its script a crate breaks at the first shot.
    int broke = 1;
    cSampleGameScripts::Call(name.c_str(), "Hit", 1, kShotDamage, broke);
    // Both must agree. If Break returns false, the shot is reported below as a plain hit.
    if (broke && m_parts.breaking->Break(record, eye, look, at))
    {
        if (console)
            console->Print("shot: %s broke at %.2f %.2f %.2f", name.c_str(), double(point.x), double(point.y),
                           double(point.z));
        return;
    }
    int left = 0;
    cSampleGameScripts::Read(name.c_str(), "hitPoints", left);
    if (console)
        console->Print("shot: %s hit at %.2f %.2f %.2f, %d hit points left", name.c_str(), double(point.x),
                       double(point.y), double(point.z), left);
}

void cSamplePlay::ShootBarrel(const tVect3& point, const tVect3& look)
{
    m_parts.breaking->Sparks(point, look);
    const bool leaks = m_parts.breaking->LeakBarrel();
    if (console)
        console->Print("shot: the barrel %s at %.2f %.2f %.2f", leaks ? "leaks" : "was hit", double(point.x),
                       double(point.y), double(point.z));
}

// The first case that fits wins: leaving the car, then entering it, then the door. Someone 3 m
// from the car and 2 m from the door gets into the car.
void cSamplePlay::Use()
{
    if (!m_started) return;
    tVect3 eye, look;
    m_parts.view(eye, look);
    if (SampleVehicleDriven())
    {
        SampleVehicleLeave(); // the walker comes back in the next step
        return;
    }
    if (SampleVehicleDistance(eye) < kCarReach)
    {
        SampleVehicleEnter();
        // The walker leaves the world while its player drives: a body merely moved keeps its links in
        // the level's leaves until its own world steps again, and there it would stop the car.
        m_walkerInCar = m_parts.player->Active();
        // Active has to be read before this, because Stop clears it. Stop also runs the callback
        // set in Start, so the crate and door bodies are forgotten until the player walks again.
        m_parts.player->Stop();
        return;
    }
    const cObjEntity* door = m_parts.entities->FindByModel(kDoorModel);
    if (door && FlatDistance(door->GetPos(), eye) < kDoorReach)
    {
        m_parts.useDoor();
        return;
    }
    if (console) console->Print("use: nothing in reach (the car, the door)");
}

// Only the flag and the sounds change here. BeforeStep and AfterStep do not look at the flag, so a
// caller that wants the world to stand still must ask Paused() and leave them out.
void cSamplePlay::TogglePause()
{
    if (!m_started) return;
    m_paused = !m_paused;
    if (m_paused)
        PauseSampleSound();
    else
        ResumeSound();
    if (console) console->Print("%s", m_paused ? "paused" : "playing");
}

void cSamplePlay::ResumeSound() const
{
    tVect3 eye, look;
    m_parts.view(eye, look);
    ResumeSampleSound(eye, look);
}

void cSamplePlay::PrintWhere()
{
    if (!console || !m_started) return;
    tVect3 eye, look;
    m_parts.view(eye, look);
    // This is asked before Active, since a walker who got into the car is inactive and would be
    // reported as a free camera.
    if (SampleVehicleDriven())
    {
        const tVect3 car = SampleVehiclePosition();
        console->Print("car at %.2f %.2f %.2f, %.2f m/s", double(car.x), double(car.y), double(car.z),
                       double(SampleVehicleSpeed()));
        return;
    }
    if (!m_parts.player->Active())
    {
        console->Print("where: the free camera is at %.2f %.2f %.2f", double(eye.x), double(eye.y),
                       double(eye.z));
        return;
    }
    const tVect3 p = m_parts.player->Centre();
    // Two decimals are for reading; %a loses nothing, so two runs can be compared exactly. For
    // example 0.1f prints as 0x1.99999ap-4.
    console->Print("player at %.2f %.2f %.2f (%a %a %a)", double(p.x), double(p.y), double(p.z), double(p.x),
                   double(p.y), double(p.z));
    for (int record = 1; record <= kCrates; ++record)
        if (const cObjEntity* crate = m_parts.entities->FindByModel(ModelName(record).c_str()))
        {
            const tVect3& c = crate->GetPos();
            console->Print("%s at %.2f %.2f %.2f", cSampleGameScripts::CrateName(record).c_str(), double(c.x),
                           double(c.y), double(c.z));
        }
}

void cSamplePlay::BindBodies()
{
    // Set before the work, so a missing entity or a refused body is not tried again until the next
    // walk.
    m_bound = true;
    // The position stored with each body is the entity's own, so the first pass of BeforeStep sees
    // an unmoved crate and leaves the body alone.
    for (int record = 1; record <= kCrates; ++record)
        if (const cObjEntity* crate = m_parts.entities->FindByModel(ModelName(record).c_str()))
            if (cPhysicsObject* body = m_parts.player->Hands().DropCrate(crate->GetPos(), kCrateHalf))
                m_crates.push_back({record, body, crate->GetPos()});
    // The barrel stands where it is: the walker goes round it.
    if (const cObjEntity* barrel = m_parts.entities->FindByModel(kBarrelModel))
        m_parts.player->AddObstacle({kBarrelHalf, kBarrelHalf, kBarrelHalf}, barrel->GetPos());
}

void cSamplePlay::BeforeStep()
{
    if (!m_started) return;
    // Out of the car again (F or "leave"): the player walks on beside it.
    if (m_walkerInCar && !SampleVehicleDriven())
    {
        m_walkerInCar = false;
        // Walk makes the player active, so the rest of this call already binds the bodies in the
        // new world.
        m_parts.player->Walk(SampleVehicleExit());
    }
    if (!m_parts.player->Active()) return;
    if (!m_bound) BindBodies();
    // The door's body goes where the door now is (a static body is not moved once the world runs).
    const cObjEntity* door = m_parts.entities->FindByModel(kDoorModel);
    // True when there is no body yet and when the door has moved. If AddObstacle returned null,
    // the body stays null and the next step tries again.
    if (door && !(m_door.body && door->GetPos() == m_door.placed))
    {
        // The old body goes first to free its place: the door and the barrel fill both of the
        // kObstacles places, so adding first would return null.
        if (m_door.body) m_parts.player->RemoveObstacle(m_door.body);
        m_door.placed = door->GetPos();
        m_door.body = m_parts.player->AddObstacle(kDoorHalf, m_door.placed);
    }
    // AfterStep stores in placed what it gives the entity, so a difference here means that
    // something else moved the crate.
    for (tBoundCrate& crate : m_crates)
    {
        const cObjEntity* entity = m_parts.entities->FindByModel(ModelName(crate.record).c_str());
        if (!entity) continue;
        const tVect3 at = entity->GetPos();
        const bool broken = at.y < kBrokenBelow;
        // The hands must let go before the body is sent away, or the carry joint would still hold
        // it.
        if (broken) m_parts.player->Hands().LetGoOf(crate.body);
        // A broken crate passes this test in every step, so its body is put back each time and
        // cannot fall on. Record 1 waits at x 10, record 2 at x 20.
        if (!broken && at == crate.placed) continue;
        // Each broken crate waits apart from the other.
        crate.body->SetPosition(broken ? kParked + tVect3(10.0f * float(crate.record), 0.0f, 0.0f) : at);
        crate.body->SetLinearSpeed(0, 0, 0);
        crate.body->ForceActivate();
        // This is the entity's position even for a broken crate, not the parking place, so that
        // later comparisons stay between entity positions.
        crate.placed = at;
    }
}

void cSamplePlay::AfterStep()
{
    if (!m_started || !m_parts.player->Active() || SampleVehicleDriven()) return;
    for (tBoundCrate& crate : m_crates)
    {
        cObjEntity* entity = m_parts.entities->FindByModel(ModelName(crate.record).c_str());
        // A broken crate's body is parked elsewhere, and following it would drag the entity there.
        if (!entity || entity->GetPos().y < kBrokenBelow) continue;
        crate.placed = crate.body->GetPhysData()->position;
        entity->Move(crate.placed);
    }
    Footsteps();
}

// Moves of 0.1 reach the stride at the eighth, with 0.8 walked; one step sounds and 0.05 is kept
// for the next. A counted move is shorter than 0.5, so one call never owes two steps.
void cSamplePlay::Footsteps()
{
    const tVect3 at = m_parts.player->Centre();
    const float walked = FlatDistance(at, m_lastStep);
    const bool onFoot = walked < kLongestStep && std::fabs(at.y - m_lastStep.y) < kMostClimb;
    // Updated even when the move does not count, so after a jump of place the next move is
    // measured from the new spot.
    m_lastStep = at;
    if (!onFoot) return;
    m_stride += walked;
    if (m_stride < kStride) return;
    m_stride -= kStride;
    PlaySampleFootstep();
}
