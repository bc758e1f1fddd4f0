// The global sound manager and its start and stop functions.
#include "quorblet/sound_manager.h"

#include "sound/sound_engine.h"
#include "sound/sound_log.h"

// Creates, initializes and destroys the one global sound engine; InitSound also registers
// DoneSound, which deletes the engine, to run at shutdown.
cSoundManager* sound = nullptr;

namespace
{
// Registered by address, so it has to outlive InitSound.
tTermInfo g_doneSound = {DoneSound, "DoneSound", nullptr};
} // namespace

void InitSound(tWindowHandle window)
{
    cDebugSystem::SendToLog(kSoundChannel, "Initializing sound...\n");
    sound = new cSoundEngine;
    sound->Init(window);
    cDebugSystem::RegisterShutdownFunction(&g_doneSound);
}

void DoneSound()
{
    cDebugSystem::SendToLog(kSoundChannel, "Closing sound...\n");
    delete sound;
    sound = nullptr;
    cDebugSystem::SendToLog(kSoundChannel, "Sound closed successfully\n");
}
