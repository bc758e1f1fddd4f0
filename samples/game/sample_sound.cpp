#include "sample_sound.h"

#include "sample_sound_log.h"

#include "quorblet/console.h"
#include "quorblet/console_slot.h"
#include "quorblet/debug_system.h"
#include "quorblet/sound_manager.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace
{
constexpr int kAppChannel = 4;
constexpr int kRate = 22050;
int g_beep = -1;     // the source that plays the tone
int g_step = -1;     // the source that plays a footstep
int g_listener = -1; // the one listener: the zones a level places sounds in follow it

std::string Le(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xff);
    return out;
}

// 16-bit mono samples as a wave file.
std::string Wave(const std::string& samples)
{
    const std::string format = Le(1, 2) + Le(1, 2) + Le(kRate, 4) + Le(2 * kRate, 4) + Le(2, 2) + Le(16, 2);
    const std::string body =
        "WAVEfmt " + Le(16, 4) + format + "data" + Le(static_cast<uint32_t>(samples.size()), 4) + samples;
    return "RIFF" + Le(static_cast<uint32_t>(body.size()), 4) + body;
}

std::string Sample(double value)
{
    return Le(static_cast<uint16_t>(static_cast<int16_t>(std::lround(value))), 2);
}

// A quarter second of 660 Hz, faded in and out.
std::string BeepWave()
{
    std::string samples;
    const int count = kRate / 4;
    for (int i = 0; i < count; ++i)
    {
        const double fade = std::min(1.0, std::min(i, count - i) / 500.0);
        samples += Sample(12000.0 * fade * std::sin(2.0 * M_PI * 660.0 * i / kRate));
    }
    return Wave(samples);
}

// A footstep: a tenth of a second of noise that dies away fast.
std::string StepWave()
{
    std::string samples;
    const int count = kRate / 10;
    uint32_t noise = 12345u;
    for (int i = 0; i < count; ++i)
    {
        noise = noise * 1103515245u + 12345u;
        const double white = double(noise >> 16 & 0x7fff) / 16384.0 - 1.0;
        samples += Sample(9000.0 * white * std::exp(-8.0 * i / count));
    }
    return Wave(samples);
}

// Rain: a second of noise, smoothed so it hisses rather than crackles; it loops without a seam
// one can hear.
std::string RainWave()
{
    std::string samples;
    uint32_t noise = 777u;
    double smooth = 0.0;
    for (int i = 0; i < kRate; ++i)
    {
        noise = noise * 1103515245u + 12345u;
        smooth += 0.3 * (double(noise >> 16 & 0x7fff) / 16384.0 - 1.0 - smooth);
        samples += Sample(6000.0 * smooth);
    }
    return Wave(samples);
}

// A mains hum: a second of 60 Hz with its second harmonic, whole periods so that it loops cleanly.
std::string HumWave()
{
    std::string samples;
    for (int i = 0; i < kRate; ++i)
    {
        const double t = double(i) / kRate;
        samples += Sample(5000.0 * std::sin(2.0 * M_PI * 60.0 * t) + 2500.0 * std::sin(2.0 * M_PI * 120.0 * t));
    }
    return Wave(samples);
}

// A sound script function that plays the wave flat, once or looping until stopped.
std::string SoundFunction(const char* name, const char* wave, bool loop = false)
{
    return std::string("function ") + name + "()\n  BeginSound()\n  BeginSample()\n  WaveName('" + wave +
           "')\n  Use3D(0)\n" + (loop ? "  Loopable(1)\n" : "") +
           "  EndSample()\n  BeginPlayProcedure()\n  Play(0)\n  EndPlayProcedure()\n  EndSound()\nend\n";
}

// A source of the script's sound; -1 when it cannot be made.
int MakeSource(const char* name)
{
    const int proto = sound->LoadSound(name);
    if (proto == -1) return -1;
    const int source = sound->NewSource(proto);
    sound->ReleaseSound(proto);
    return source;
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
    std::ofstream(data + "/Sounds/step.wav", std::ios::binary) << StepWave();
    std::ofstream(data + "/Sounds/rain.wav", std::ios::binary) << RainWave();
    std::ofstream(data + "/Sounds/hum.wav", std::ios::binary) << HumWave();
    std::ofstream(data + "/Sounds/sample.lua")
        << SoundFunction("beep", "Sounds/beep.wav") << SoundFunction("step", "Sounds/step.wav")
        << SoundFunction("rain", "Sounds/rain.wav", true) << SoundFunction("hum", "Sounds/hum.wav", true);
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
    SetSoundDriverFactory(NewSampleSoundLogDriver);
    InitSound(window);
    cConsoleSlot* real = console ? console->FindSlot("snd_issound") : nullptr;
    if (!real || real->GetNumber() == 0.0f)
        cDebugSystem::SendToLog(kAppChannel, "No sound device opened: the game plays without sound\n");
    AddSampleSoundLogCommand();
    if (sound) g_listener = sound->NewListener();
    if (!content || !sound || !sound->LoadScript("Sounds/sample.lua")) return;
    g_beep = MakeSource("beep");
    g_step = MakeSource("step");
    if (console && g_beep != -1) console->AddStaticFunc("beep", &Beep);
}

void PlaySampleFootstep()
{
    if (!sound || g_step == -1) return;
    sound->Stop(g_step, 1);
    sound->Play(g_step);
}

void MoveSampleListener(const tVect3& eye, const tVect3& look)
{
    if (!sound || g_listener == -1) return;
    sound->Set(g_listener, FLS_POSITION, eye);
    sound->Set(g_listener, FLS_ORIENTFRONT, look);
}

void PauseSampleSound()
{
    if (sound) sound->Pause(1);
}

void ResumeSampleSound(const tVect3& eye, const tVect3& look)
{
    if (!sound) return;
    MoveSampleListener(eye, look);
    // The listener changes zones in a refresh; resumed first, a loop it leaves would sound again
    // until the next one.
    sound->Refresh3d(1);
    sound->Pause(0);
}

void RefreshSampleSound()
{
    if (sound) sound->Refresh3d(0);
}

void StopSampleSound()
{
    if (console) console->RemoveSlot("beep");
    RemoveSampleSoundLogCommand();
    const auto remove = [](int& source)
    {
        if (sound && source != -1) sound->DeleteSource(source);
        source = -1;
    };
    remove(g_beep);
    remove(g_step);
    if (sound && g_listener != -1) sound->DeleteListener(g_listener);
    g_listener = -1;
}
