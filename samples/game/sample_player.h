// The sample's player as a walker of the object physics: it falls, stands on floors, climbs
// stairs, slides along walls, jumps and crouches (its body shrinks; it stands up again only where
// there is room), moved by W, A, S and D along the camera's heading, Shift to run, Space to jump
// and C to crouch. The camera rides at its eyes. E grabs the nearest crate ahead or throws the one
// carried (see sample_player_carry.h).
// Console commands: "player" walks from where the camera is, "freecam" leaves the walker for a
// free camera (W, A, S, D fly it along the view); "playerinput KEYS FRAMES" queues a scripted
// input held for that many frames (KEYS from w a s d, r run, j jump, c crouch, e carry, or - for
// none) and prints "player at X Y Z" when it ends (and "crate at X Y Z" for the crate last
// grabbed); "playercrate X Y Z" drops a crate into the walker's world and "carry" does what E does.
#pragma once

#include "quorblet/class.h"
#include "quorblet/physics_object.h"
#include "sample_player_carry.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class cSamplePlayer : public cClass
{
public:
    cSamplePlayer();
    ~cSamplePlayer() override;
    cSamplePlayer(const cSamplePlayer&) = delete;
    cSamplePlayer& operator=(const cSamplePlayer&) = delete;

    void AddCommands();
    void RemoveCommands();
    bool Active() const { return m_active; }
    // Starts walking with the eyes at the point.
    void Walk(const tVect3& eye);
    // Called as the walker stops (before its crates and obstacles go), e.g. to forget what was
    // bound to them.
    void SetOnStop(std::function<void()> onStop) { m_onStop = std::move(onStop); }
    // While walking: the hands, and the body's centre.
    cSamplePlayerCarry& Hands() { return *m_hands; }
    tVect3 Centre() const { return m_body->GetPhysData()->position; }
    // While walking: puts the body's centre at the point, standing still.
    void PlaceCentre(const tVect3& centre);
    // While walking: an immovable box of the half sizes at the point in the walker's world (the
    // level's brush models are not in it); null when there is no room for another. It stays
    // where it is put: to move it, remove it and add it again.
    cPhysicsObject* AddObstacle(const tVect3& half, const tVect3& at);
    void RemoveObstacle(const cPhysicsObject* obstacle);
    static constexpr int kObstacles = 2; // the door and the barrel
    // Puts the walker's eyes at the point.
    void Place(const tVect3& eye);
    // One frame: the held keys (or the script) become commands, the physics steps, and the
    // answer is where the eyes are now; the free camera's position stays as it is.
    tVect3 Update(float seconds, float yawDegrees, const tVect3& camera);
    void Stop();

private:
    // The inputs of one frame.
    struct tInputs
    {
        bool forward = false, backward = false, left = false, right = false;
        bool run = false, jump = false, crouch = false, carry = false;
        bool operator==(const tInputs&) const = default;
    };
    struct tScripted
    {
        tInputs inputs;
        int frames;
    };

    void WalkCommand();
    void FreeCamera();
    void QueueInput(const char* keys, const char* frames);
    void DropCrate(const char* x, const char* y, const char* z);
    void GrabOrThrow();
    tInputs HeldKeys() const;
    tInputs NextInputs();
    void Command(const tInputs& inputs, const tVect3& forward);
    void SetCrouched(bool crouched);
    bool RoomToStand() const;
    tVect3 Eye() const;

    std::unique_ptr<cPhysManager> m_manager;
    std::unique_ptr<cPhysicsObject> m_body;
    std::unique_ptr<cSamplePlayerCarry> m_hands;
    std::vector<std::unique_ptr<cPhysicsObject>> m_obstacles;
    bool m_active = false;
    bool m_crouched = false;
    bool m_jumpHeld = false;
    bool m_carryHeld = false;
    float m_yaw = 0.0f;
    bool m_sayPosition = false; // a scripted input ended this frame
    tInputs m_given;
    std::deque<tScripted> m_script;
    tVect3 m_camera{0, 0, 0};
    std::function<void()> m_onStop;
};
