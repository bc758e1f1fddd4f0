// The sample's walking player: keys or a script become the walker's movement commands.
#include "sample_player.h"

#include "sample_arguments.h"

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/console.h"
#include "quorblet/input.h"
#include "quorblet/physics_object_world.h"

#include <cmath>
#include <cstring>

namespace
{
// Indices into input->m_keyValues.
constexpr int kKeyW = 17, kKeyA = 30, kKeyS = 31, kKeyD = 32, kKeyC = 46, kKeyE = 18, kKeySpace = 57,
              kKeyShift = 42;
// Half sizes of the body: standing it is 0.6 wide and 1.8 high, crouched 0.8 high.
constexpr float kHalfWidth = 0.3f;
constexpr float kStandingHalf = 0.9f;
constexpr float kCrouchedHalf = 0.4f;
// Added to the half height this puts the eyes 1.65 above the feet when standing, and 0.4 + 0.3 =
// 0.7 when crouched.
constexpr float kEyeAboveCentre = 0.75f;
constexpr float kCrouchedEyeAboveCentre = 0.3f;
constexpr float kUserMass = 800.0f;
constexpr uint32_t kSolidRays = 0x107abd;
} // namespace

cSamplePlayer::cSamplePlayer() = default;

// If the player is still walking, this runs the on-stop callback, so whatever that refers to must
// still exist.
cSamplePlayer::~cSamplePlayer()
{
    Stop();
}

void cSamplePlayer::AddCommands()
{
    if (!console) return;
    console->AddMemberFunc("player", this, &cSamplePlayer::WalkCommand);
    console->AddMemberFunc("freecam", this, &cSamplePlayer::FreeCamera);
    console->AddMemberFunc("playerinput", this, &cSamplePlayer::QueueInput);
    console->AddMemberFunc("playercrate", this, &cSamplePlayer::DropCrate);
    console->AddMemberFunc("carry", this, &cSamplePlayer::GrabOrThrow);
}

// The slots hold this object and the destructor does not remove them, so the owner calls this
// before the player goes.
void cSamplePlayer::RemoveCommands()
{
    if (!console) return;
    for (const char* command : {"player", "freecam", "playerinput", "playercrate", "carry"})
        console->RemoveSlot(command);
}

// Starts from the last camera position that Update or Place stored. A player already walking stays
// where it is.
void cSamplePlayer::WalkCommand()
{
    if (!m_active) Walk(m_camera);
    if (console) console->Print("walking");
}

void cSamplePlayer::FreeCamera()
{
    Stop();
    if (console) console->Print("free camera");
}

// Each walk builds a new physics world: Stop clears the earlier one along with its crates,
// obstacles and queued script.
void cSamplePlayer::Walk(const tVect3& eye)
{
    Stop();
    PhysWorldInit(0);
    // Room for the walker, 4 crates and 2 obstacles makes 7 objects, with one joint for the hands.
    // Raising either limit enlarges this too.
    m_manager = std::make_unique<cPhysManager>(1 + cSamplePlayerCarry::kCrates + kObstacles,
                                               cSamplePlayerCarry::kJoints);
    m_body = std::make_unique<cPhysicsObject>(PHYS_OBJ_WALKER, 0);
    m_body->SetDimensions(kHalfWidth, kStandingHalf, kHalfWidth);
    m_manager->AddObject(m_body.get(), 1);
    m_body->TestAllColisions();
    m_body->MakePlayer(1);
    m_body->SetMass(kUserMass);
    // The hands keep references to the manager and the body, so both must exist before them and
    // outlast them.
    m_hands = std::make_unique<cSamplePlayerCarry>(*m_manager, *m_body);
    // These are set before Place, which moves the body only while active and picks the eye height
    // from m_crouched. Clearing m_given makes keys already held count as new, since this body has
    // had no command yet.
    m_active = true;
    m_crouched = false;
    m_given = {};
    Place(eye);
}

// The order matters. The callback runs while Hands() and the bodies still exist, then everything
// that lives in the manager is taken out, and the manager goes last. Calling it again does
// nothing, as the pointers are null and the lists empty by then.
void cSamplePlayer::Stop()
{
    if (m_active && m_onStop) m_onStop();
    m_hands.reset();
    for (const std::unique_ptr<cPhysicsObject>& obstacle : m_obstacles)
        m_manager->RemoveObject(obstacle.get(), 0, 1);
    m_obstacles.clear();
    if (m_body && m_manager) m_manager->RemoveObject(m_body.get(), 0, 1);
    m_body.reset();
    m_manager.reset();
    m_script.clear();
    m_active = false;
}

// The point is remembered even without a walker.
void cSamplePlayer::Place(const tVect3& eye)
{
    m_camera = eye;
    if (!m_active) return;
    // Standing, eyes at height 1.65 put the centre at 0.9 and so the feet at 0.
    m_body->SetPosition(eye - tVect3(0, m_crouched ? kCrouchedEyeAboveCentre : kEyeAboveCentre, 0));
    m_body->SetLinearSpeed(0, 0, 0);
    m_body->ForceActivate();
}

void cSamplePlayer::PlaceCentre(const tVect3& centre)
{
    if (!m_active) return;
    // Standing up shifts the body, so it has to come before the new position is set. Where there
    // is no room to stand, the walker stays crouched.
    if (m_crouched) SetCrouched(false);
    m_body->SetPosition(centre);
    m_body->SetLinearSpeed(0, 0, 0);
    m_body->ForceActivate();
    m_camera = Eye();
}

// The player owns the box; the returned pointer is good until RemoveObstacle or Stop.
cPhysicsObject* cSamplePlayer::AddObstacle(const tVect3& half, const tVect3& at)
{
    if (!m_active || int(m_obstacles.size()) >= kObstacles) return nullptr;
    // A mass of 0 makes the box static.
    m_obstacles.push_back(std::make_unique<cPhysicsObject>(0.0f, half.x, half.y, half.z, 0));
    cPhysicsObject* obstacle = m_obstacles.back().get();
    m_manager->AddObject(obstacle, 1);
    obstacle->TestAllColisions();
    obstacle->SetPosition(at);
    return obstacle;
}

// A pointer that is not in the list is ignored. A match leaves the manager inside the predicate,
// before erase_if destroys the object.
void cSamplePlayer::RemoveObstacle(const cPhysicsObject* obstacle)
{
    std::erase_if(m_obstacles,
                  [&](const std::unique_ptr<cPhysicsObject>& held)
                  {
                      if (held.get() != obstacle) return false;
                      m_manager->RemoveObject(held.get(), 0, 1);
                      return true;
                  });
}

// Nothing is queued unless the count and every key are valid. "wr" with 30 runs forward for 30
// frames, after the entries queued earlier. Walk clears the queue, so input has to be queued once
// the player is walking.
void cSamplePlayer::QueueInput(const char* keys, const char* count)
{
    constexpr int kMostFrames = 100000;
    int frames = 0;
    if (!keys || !sample_arguments::ParseInt(count, 1, kMostFrames, frames))
    {
        if (console) console->Print("playerinput: FRAMES must be a whole number from 1 to %d", kMostFrames);
        return;
    }
    tInputs inputs;
    for (const char* k = keys; *k; ++k)
        switch (*k)
        {
        case 'w':
            inputs.forward = true;
            break;
        case 's':
            inputs.backward = true;
            break;
        case 'a':
            inputs.left = true;
            break;
        case 'd':
            inputs.right = true;
            break;
        case 'r':
            inputs.run = true;
            break;
        case 'j':
            inputs.jump = true;
            break;
        case 'c':
            inputs.crouch = true;
            break;
        case 'e':
            inputs.carry = true;
            break;
        case '-':
            break;
        default:
            if (console) console->Print("playerinput: no key '%c' (w a s d r j c e, or - for none)", *k);
            return;
        }
    m_script.push_back({inputs, frames});
}

void cSamplePlayer::DropCrate(const char* xWord, const char* yWord, const char* zWord)
{
    float at[3];
    if (!sample_arguments::ReadNumbers("playercrate", {xWord, yWord, zWord}, at)) return;
    const float x = at[0], y = at[1], z = at[2];
    if (!m_active)
    {
        if (console) console->Print("playercrate: the player is not walking");
        return;
    }
    // The level's own crates are dropped through the same hands and take up some of the 4 places.
    if (!m_hands->DropCrate(tVect3(x, y, z)) && console)
        console->Print("playercrate: no room for another crate");
}

// The heading is the one from the last Update, so the "carry" command acts along it as well.
void cSamplePlayer::GrabOrThrow()
{
    if (m_active) m_hands->GrabOrThrow(Eye(), m_yaw);
}

cSamplePlayer::tInputs cSamplePlayer::HeldKeys() const
{
    tInputs inputs;
    // With the console open no key counts as held, so the next Command ends the walk instead of
    // letting it run on during typing.
    if (!input || (console && console->Opened())) return inputs;
    const auto held = [](int key) { return input->m_keyValues[key] != 0; };
    inputs.forward = held(kKeyW);
    inputs.backward = held(kKeyS);
    inputs.left = held(kKeyA);
    inputs.right = held(kKeyD);
    inputs.run = held(kKeyShift);
    inputs.jump = held(kKeySpace);
    inputs.crouch = held(kKeyC);
    inputs.carry = held(kKeyE);
    return inputs;
}

// A queued script takes the place of the keys until it is used up. An entry of 3 frames answers
// three calls and leaves the queue on the third.
cSamplePlayer::tInputs cSamplePlayer::NextInputs()
{
    if (m_script.empty()) return HeldKeys();
    tScripted& next = m_script.front();
    // Copied, because pop_front below destroys the entry that next refers to.
    const tInputs inputs = next.inputs;
    if (--next.frames == 0)
    {
        m_script.pop_front();
        // Said after this frame's step, by Update.
        m_sayPosition = true;
    }
    return inputs;
}

void cSamplePlayer::Command(const tInputs& inputs, const tVect3& forward)
{
    const bool moves = inputs.forward || inputs.backward || inputs.left || inputs.right;
    tInputs walking = inputs;
    // Jump, crouch and carry are left out of the comparison, so pressing one of them does not stop
    // and restart the walk.
    walking.jump = walking.crouch = walking.carry = false;
    if (!(walking == m_given))
    {
        // New keys: the earlier walking ends (the crouch stays) and the new one starts.
        m_body->ForceStop();
        const bool run = inputs.run;
        if (inputs.forward) run ? m_body->RunForward(forward) : m_body->WalkForward(forward);
        if (inputs.backward) run ? m_body->RunBackward(forward) : m_body->WalkBackward(forward);
        if (inputs.left) run ? m_body->RunStrafeLeft(forward) : m_body->WalkStrafeLeft(forward);
        if (inputs.right) run ? m_body->RunStrafeRight(forward) : m_body->WalkStrafeRight(forward);
        m_given = walking;
    }
    // The heading follows the mouse while walking.
    if (moves) m_body->moveDir = forward;
    // One jump a press.
    if (inputs.jump && !m_jumpHeld) m_body->Jump(forward);
    m_jumpHeld = inputs.jump;
    // Compared with the real state and not with the last key, so a walker under a low ceiling
    // tries to stand again each frame until there is room.
    if (inputs.crouch != m_crouched) SetCrouched(inputs.crouch);
    // One grab or throw a press.
    if (inputs.carry && !m_carryHeld) GrabOrThrow();
    m_carryHeld = inputs.carry;
}

// The reach is 0.9 - 0.4 + 0.9 = 1.4. From a crouched centre 0.4 above the feet it ends at 1.8,
// the height of a standing head. Without a level there is always room.
bool cSamplePlayer::RoomToStand() const
{
    if (!g_bsp) return true;
    tRayHitInfo hit;
    const float reach = kStandingHalf - kCrouchedHalf + kStandingHalf;
    return !g_bsp->RayHit(m_body->GetPhysData()->position, yAxis, reach, hit, kSolidRays);
}

void cSamplePlayer::SetCrouched(bool crouched)
{
    // Returning here leaves m_crouched true, which is what makes Command ask again.
    if (!crouched && !RoomToStand()) return;
    const float half = crouched ? kCrouchedHalf : kStandingHalf;
    const float shift = crouched ? kCrouchedHalf - kStandingHalf : kStandingHalf - kCrouchedHalf;
    if (crouched)
        m_body->Crouch();
    else
        m_body->StandUp();
    // The box changes about its centre, so the centre moves by 0.5: down from 0.9 to 0.4 above the
    // feet when crouching, and back up when standing.
    m_body->ModifyBBox(tVect3(kHalfWidth, half, kHalfWidth));
    // The feet stay where they are.
    m_body->SetPosition(m_body->GetPhysData()->position + tVect3(0, shift, 0));
    m_crouched = crouched;
}

tVect3 cSamplePlayer::Eye() const
{
    return m_body->GetPhysData()->position +
           tVect3(0, m_crouched ? kCrouchedEyeAboveCentre : kEyeAboveCentre, 0);
}

// Commands go in first, then the hands are aimed, then the world steps, and the eyes are read from
// the result. Without a walker the camera is only remembered, as the place where "player" starts.
tVect3 cSamplePlayer::Update(float seconds, float yawDegrees, const tVect3& camera)
{
    if (!m_active)
    {
        m_camera = camera;
        return camera;
    }
    m_yaw = yawDegrees;
    // Degrees to radians. Yaw 0 heads along +z and yaw 90 along +x.
    const float yaw = yawDegrees * 0.017453292f;
    Command(NextInputs(), tVect3(std::sin(yaw), 0.0f, std::cos(yaw)));
    m_hands->Follow(Eye(), m_yaw);
    m_manager->Update(seconds);
    if (m_sayPosition && console)
    {
        const tVect3& p = m_body->GetPhysData()->position;
        console->Print("player at %.2f %.2f %.2f", p.x, p.y, p.z);
        m_hands->SayWhere();
    }
    // Cleared without a console as well, so an old request is not answered later.
    m_sayPosition = false;
    m_camera = Eye();
    return m_camera;
}
