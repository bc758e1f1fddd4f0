// The sample's sound driver: the playing driver wrapped so that every call to it is counted, and
// each sound started is noted by its wave. A check asks the game what the driver was told (the
// console command "soundlog" prints the calls since it last asked, the sounds started by wave, and
// clears them), rather than listening to an output that may be silent.
#pragma once

#include "quorblet/sound_driver.h"

// The factory to install with SetSoundDriverFactory: the playing driver inside the recorder.
cSndDrvBase* NewSampleSoundLogDriver();
// "soundlog"; once the console is up.
void AddSampleSoundLogCommand();
void RemoveSampleSoundLogCommand();
