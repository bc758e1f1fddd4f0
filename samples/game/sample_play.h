// The game played in the sample's level. The player walks (sample_player.h) and the keys act on
// the level: the left mouse button shoots along the view (a mark where the shot hits, sparks, and
// a crate that runs out of hit points breaks), E picks up and throws the room's crates (bodies of
// the walker's physics that the crate entities follow), F gets into the car and out again when
// near it, or opens and shuts the door when near that (which stops the walker while shut), and P
// pauses the game and its sounds.
// Footsteps sound as the player walks. The door and the crates answer through their scripts
// (sample_game_scripts.h). Console commands: "shot", "use" and "pause" do what the left button, F
// and P do; "where" prints where the player stands (exactly, in hex floats, too) and where the
// crates are, or where the car is and how fast it goes while driven.
#pragma once

#include "sample_game_scripts.h"

#include "quorblet/class.h"
#include "quorblet/vector.h"

#include <functional>
#include <vector>

class cBspTree;
class cPhysicsObject;
class cSampleBreaking;
class cSampleDecals;
class cSampleEntities;
class cSamplePlayer;

class cSamplePlay : public cClass
{
public:
    // What the game acts on; all outlive it.
    struct tParts
    {
        cBspTree* tree;
        cSamplePlayer* player;
        cSampleEntities* entities;
        cSampleDecals* decals;
        cSampleBreaking* breaking;
        std::function<void()> useDoor;
        // Where the eye is and the unit vector it looks along.
        std::function<void(tVect3& eye, tVect3& look)> view;
    };

    cSamplePlay() = default;
    ~cSamplePlay() override;
    cSamplePlay(const cSamplePlay&) = delete;
    cSamplePlay& operator=(const cSamplePlay&) = delete;

    void Start(const tParts& parts);
    // The keys of this frame that act on the level.
    void ReadKeys();
    bool Paused() const { return m_paused; }
    // Before the walker's step: a driver out of the car walks again beside it; crates that
    // something else moved (a load, "entpos", a break) are taken where they now are.
    void BeforeStep();
    // After it: the crate entities follow their bodies, and footsteps sound.
    void AfterStep();
    void Stop();

private:
    // A crate entity of the level (its brush model's record) and the body it follows.
    struct tBoundCrate
    {
        int record;
        cPhysicsObject* body;
        tVect3 placed; // where the entity was put last
    };

    void Fire();
    void ShootBarrel(const tVect3& point, const tVect3& look);
    void Use();
    void TogglePause();
    void ResumeSound() const;
    void PrintWhere();
    // The crates' bodies, once the walker is there.
    void BindBodies();
    void Footsteps();

    tParts m_parts{};
    cSampleGameScripts m_scripts;
    std::vector<tBoundCrate> m_crates;
    // The door's immovable body in the walker's world, following the door entity.
    struct
    {
        cPhysicsObject* body = nullptr;
        tVect3 placed{0, 0, 0};
    } m_door;
    bool m_bound = false;
    // The player got into the car from walking, and walks again once out of it.
    bool m_walkerInCar = false;
    bool m_started = false;
    bool m_paused = false;
    bool m_fireHeld = false, m_useHeld = false, m_pauseHeld = false;
    tVect3 m_lastStep{0, 0, 0};
    float m_stride = 0.0f;
};
