/*
 * Keeps one character entity at the other player's last seen position, and passes the local eye
 * and the crates to the network game on each update.
 */
#include "sample_net_player.h"

#include "sample_net.h"

#include "quorblet/entity_spawn.h"
#include "quorblet/obj_entity.h"

#include <cstring>

namespace
{
// Must match the eye height in sample_net.cpp: a remote eye at 1.7 then puts the feet at 0.
constexpr float kEyeHeight = 1.7f;
constexpr char kCharacter[] = "{\n\"classname\" \"base_entity\"\n\"model_name\" \"Models/hero.skin\"\n}\n";
} // namespace

cSampleNetPlayer::~cSampleNetPlayer()
{
    Stop();
}

void cSampleNetPlayer::Update(float seconds, const tVect3& eye, cSampleEntities& entities)
{
    SetSampleNetLocalPlayer(eye);
    SyncSampleNetCrates(entities);
    tVect3 remote;
    if (!GetSampleNetRemotePlayer(remote)) return;
    // Made the first time someone is seen: a level without a network game has no such entity.
    if (!m_spawned)
    {
        // Set before the attempt, so a failed spawn is not retried until Stop clears it.
        m_spawned = true;
        if (SpawnEntities(kCharacter, std::strlen(kCharacter), m_manager) == 1)
            m_character = m_manager.Get(m_manager.GetEntityCount() - 1);
    }
    if (!m_character) return;
    m_character->Move(remote - tVect3{0.0f, kEyeHeight, 0.0f});
    m_character->Update(seconds);
}

void cSampleNetPlayer::Stop()
{
    m_manager.DeleteAllObjects();
    m_character = nullptr;
    m_spawned = false;
}
