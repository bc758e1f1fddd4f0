#include "sample_sound.h"

#include "quorblet/console.h"
#include "quorblet/console_slot.h"
#include "quorblet/debug_system.h"
#include "quorblet/sound_driver_ds.h"
#include "quorblet/sound_manager.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace
{
constexpr int kAppChannel = 4;
constexpr int kRate = 22050;
int g_beep = -1; // the source that plays the tone

std::string Le(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xff);
    return out;
}

// A quarter second of 660 Hz, faded in and out, as a 16-bit mono wave file.
std::string BeepWave()
{
    std::string samples;
    const int count = kRate / 4;
    for (int i = 0; i < count; ++i)
    {
        const double fade = std::min(1.0, std::min(i, count - i) / 500.0);
        const double value = 12000.0 * fade * std::sin(2.0 * M_PI * 660.0 * i / kRate);
        samples += Le(static_cast<uint16_t>(static_cast<int16_t>(std::lround(value))), 2);
    }
    const std::string format = Le(1, 2) + Le(1, 2) + Le(kRate, 4) + Le(2 * kRate, 4) + Le(2, 2) + Le(16, 2);
    const std::string body =
        "WAVEfmt " + Le(16, 4) + format + "data" + Le(static_cast<uint32_t>(samples.size()), 4) + samples;
    return "RIFF" + Le(static_cast<uint32_t>(body.size()), 4) + body;
}

// False when the data folder cannot take them; the game then has no tone.
bool WriteContent(const std::string& data)
{
    std::error_code error;
    std::filesystem::create_directories(data + "/Sounds", error);
    if (error)
    {
        cDebugSystem::SendToLog(kAppChannel, "No sample sound: %s\n", error.message().c_str());
        return false;
    }
    std::ofstream(data + "/Sounds/beep.wav", std::ios::binary) << BeepWave();
    std::ofstream(data + "/Sounds/sample.lua")
        << "function beep()\n  BeginSound()\n  BeginSample()\n  WaveName('Sounds/beep.wav')\n  Use3D(0)\n"
           "  EndSample()\n  BeginPlayProcedure()\n  Play(0)\n  EndPlayProcedure()\n  EndSound()\nend\n";
    return true;
}

void Beep()
{
    if (!sound || g_beep == -1) return;
    sound->Play(g_beep);
    sound->Refresh3d(1);
    cDebugSystem::SendToLog(kAppChannel, "beep %s\n", sound->IsPlaying(g_beep) ? "playing" : "not playing");
}
} // namespace

void StartSampleSound(const std::string& data, tWindowHandle window)
{
    const bool content = WriteContent(data);
    SetSoundDriverFactory(NewSndDrvDS);
    InitSound(window);
    cConsoleSlot* real = console ? console->FindSlot("snd_issound") : nullptr;
    if (!real || real->GetNumber() == 0.0f)
        cDebugSystem::SendToLog(kAppChannel, "No sound device opened: the game plays without sound\n");
    if (!content || !sound || !sound->LoadScript("Sounds/sample.lua")) return;
    const int proto = sound->LoadSound("beep");
    if (proto == -1) return;
    g_beep = sound->NewSource(proto);
    sound->ReleaseSound(proto);
    if (console) console->AddStaticFunc("beep", &Beep);
}

void RefreshSampleSound()
{
    if (sound) sound->Refresh3d(0);
}

void StopSampleSound()
{
    if (console) console->RemoveSlot("beep");
    if (sound && g_beep != -1) sound->DeleteSource(g_beep);
    g_beep = -1;
}
