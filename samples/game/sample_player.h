// The sample's player as a walker of the object physics: it falls, stands on floors, climbs
// stairs, slides along walls, jumps and crouches (its body shrinks; it stands up again only where
// there is room), moved by W, A, S and D along the camera's heading, Shift to run, Space to jump
// and C to crouch. The camera rides at its eyes. E grabs the nearest crate ahead or throws the one
// carried (see sample_player_carry.h).
// Console commands: "player" switches between the walker and the free camera (the walker starts
// where the camera is); "playerinput KEYS FRAMES" queues a scripted input held for that many frames
// (KEYS from w a s d, r run, j jump, c crouch, or - for none) and prints "player at X Y Z" when
// it ends (and "crate at X Y Z" for the crate last grabbed); "playercrate X Y Z" drops a crate into
// the walker's world and "carry" does what E does.
#pragma once

#include "quorblet/class.h"
#include "quorblet/physics_object.h"
#include "sample_player_carry.h"

#include <deque>
#include <memory>
#include <string>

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

    void Toggle();
    void QueueInput(const char* keys, int frames);
    void DropCrate(float x, float y, float z);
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
    bool m_active = false;
    bool m_crouched = false;
    bool m_jumpHeld = false;
    bool m_carryHeld = false;
    float m_yaw = 0.0f;
    bool m_sayPosition = false; // a scripted input ended this frame
    tInputs m_given;
    std::deque<tScripted> m_script;
    tVect3 m_camera{0, 0, 0};
};
