// Which OpenAL Soft back end plays on this machine. OpenAL Soft fixes its back end the first time
// it starts, taking the first one whose library loads, whether or not it then opens a device; on a
// machine without a sound card that is ALSA, which fails loudly on standard error. So the choice
// is made here first, from what the machine has, and handed to OpenAL Soft as ALSOFT_DRIVERS: a
// sound server, an ALSA card, an OSS device, and last the null back end, which plays into nothing.
// A back-end list the user gave (ALSOFT_DRIVERS, or "drivers" in an OpenAL Soft configuration
// file) is left as it is.
#pragma once

#include <string>

namespace platform::ds
{
// What the choice looks at.
struct tSoundMachine
{
    bool userChoice = false;  // the user named the back ends
    bool userNull = false;    // ... and named only the null one
    bool soundServer = false; // a PulseAudio (or PipeWire) server answers on its socket
    bool alsaCard = false;    // an ALSA playback device exists
    bool ossDevice = false;   // /dev/dsp exists
};

// The machine as seen from root ("/" for this one; tests pass a folder of their own) and the
// environment.
tSoundMachine LookAtSoundMachine(const std::string& root);

struct tOutputChoice
{
    std::string drivers; // for ALSOFT_DRIVERS; empty to leave the user's choice
    std::string silence; // why sound is off; empty when it plays
};
tOutputChoice ChooseOutput(const tSoundMachine& machine);

// Makes the choice for this machine before OpenAL Soft first starts (once a process) and returns
// it; later calls return the same choice.
const tOutputChoice& PrepareSystemOutput();
} // namespace platform::ds
