// The sound driver that plays: its factory, which a game installs with SetSoundDriverFactory.
#pragma once

#include "quorblet/sound_driver.h"

// A new driver over the system's sound output, recorded as the process-wide driver instance
// until it is deleted; Init opens the device.
cSndDrvBase* NewSndDrvDS();
