// The other player of the LAN game in the level: the test character standing where the network
// last saw them (sample_net.h), feet under the eye height it sends. The level also tells the
// network game where its own player's eye is each frame.
#pragma once

#include "quorblet/obj_manager.h"
#include "quorblet/vector.h"

class cObjEntity;
class cSampleEntities;

class cSampleNetPlayer
{
public:
    cSampleNetPlayer() = default;
    ~cSampleNetPlayer();
    cSampleNetPlayer(const cSampleNetPlayer&) = delete;
    cSampleNetPlayer& operator=(const cSampleNetPlayer&) = delete;

    // eye: where the level's camera (the local player) is this frame; entities: the level's, whose
    // crates the game shares.
    void Update(float seconds, const tVect3& eye, cSampleEntities& entities);
    // Removes the character (before the level goes).
    void Stop();

private:
    cObjManager m_manager;
    cObjEntity* m_character = nullptr;
    bool m_spawned = false; // tried once: a failure is logged once, not every frame
};
