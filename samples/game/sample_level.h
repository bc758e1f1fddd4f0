// The sample's level: a builder-made map (written into the data folder's "Levels" on first use),
// loaded into g_bsp and drawn every frame from a camera the player moves: the mouse turns it, W, A,
// S and D walk. Its entities (the door, crates, a lamp and the character: sample_entities.h) and
// its lights (sample_lights.h) are run with it, and the effect manager is up while it is.
// The game starts at once: the camera rides the player, a walker of the object physics
// (sample_player.h), from the start spot, and the keys act on the level (sample_play.h).
// Console commands: "campos X Y Z" and "camlook YAW PITCH" place the camera (and the player),
// "door" opens and closes the corridor's door as its script says, "levelstats" prints what the
// last frame marked; "freecam" leaves the player for the free camera, "player" walks again. A
// saved game keeps where the player is and looks.
#pragma once

#include "sample_breaking.h"
#include "sample_decals.h"
#include "sample_entities.h"
#include "sample_fire.h"
#include "sample_lights.h"
#include "sample_nav.h"
#include "sample_net_player.h"
#include "sample_play.h"
#include "sample_player.h"
#include "sample_shadows.h"

#include "quorblet/class.h"
#include "quorblet/vector.h"

#include <memory>
#include <string>

class cBspTree;
class cByteStream;

class cSampleLevel : public cClass
{
public:
    cSampleLevel();
    ~cSampleLevel() override;
    cSampleLevel(const cSampleLevel&) = delete;
    cSampleLevel& operator=(const cSampleLevel&) = delete;

    // Loads the named level: a built-in description ("rooms") or "Levels/NAME.txt" of the data
    // folder. 0 when it cannot be built or loaded.
    int Start(const std::string& dataFolder, const std::string& name);
    void Update(float seconds);
    void Draw();
    void Stop();
    bool Started() const { return m_tree != nullptr; }

private:
    void CameraPosCommand(const char* x, const char* y, const char* z);
    void CameraLookCommand(const char* yaw, const char* pitch);
    void SetCameraPos(float x, float y, float z);
    void SetCameraLook(float yaw, float pitch);
    void ToggleDoor();
    void PrintStats();
    void ApplyCamera() const;
    tVect3 LookDirection() const;
    static int SavePlayer(cByteStream& stream, void* level);
    static int LoadPlayer(cByteStream& stream, void* level);

    std::unique_ptr<cBspTree> m_tree;
    cSampleEntities m_entities;
    cSampleLights m_lights;
    tVect3 m_position{2.0f, 1.7f, 5.0f};
    float m_yaw = 90.0f; // degrees; 90 looks along +x
    float m_pitch = 0.0f;
    cSampleDecals m_decals;
    cSampleFire m_fire;
    cSampleBreaking m_breaking;
    cSampleShadows m_shadows;
    cSamplePlayer m_player;
    cSampleNav m_nav;
    cSampleNetPlayer m_netPlayer;
    cSamplePlay m_play;
};
