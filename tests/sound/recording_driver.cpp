/*
 * Turns the calls the engine makes into lines of text, appended to one list in the order they
 * arrive, so a test can check both arguments and sequence. The state queries GetStatus, Get,
 * GetListener and GetSound leave no line. Answers come from static settings the test makes, from
 * the playing marks that Play and Stop change, and from the wave name remembered when a sound is
 * made. No sound is loaded or heard.
 */
#include "recording_driver.h"

#include <cstdarg>
#include <cstdio>
#include <strings.h>

namespace test
{
// The statics belong to no single driver: a value set by one test stays for the next until it is
// set again.
RecordingDriver* RecordingDriver::last = nullptr;
int RecordingDriver::initResult = 1;
int RecordingDriver::eaxAvailable = 0;
float RecordingDriver::masterVolume = 0.0f;
std::map<std::string, float> RecordingDriver::waveLengths;

RecordingDriver::RecordingDriver()
{
    last = this;
}

RecordingDriver::~RecordingDriver()
{
    // Only the newest driver clears the pointer; deleting an older one leaves it on its successor.
    if (last == this) last = nullptr;
}

void RecordingDriver::Record(const char* format, ...)
{
    // A longer line is cut to 255 characters.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    calls.emplace_back(text);
}

std::vector<std::string> RecordingDriver::Calls(const std::string& prefix) const
{
    std::vector<std::string> found;
    // The match is plain text from the start of the line, so "Set(" picks only Set while "Set"
    // also takes SetData, SetListener and SetSound, and "Stop(1" also takes "Stop(12)".
    for (const std::string& call : calls)
        if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
    return found;
}

int RecordingDriver::Init(tWindowHandle)
{
    Record("Init");
    return initResult;
}

void RecordingDriver::EnableEAX(int use, int morphing)
{
    Record("EnableEAX(%d,%d)", use, morphing);
}

int RecordingDriver::NewSound(const char* wave, int priority, int use3D, int hrtf)
{
    // A refused sound uses up no number, so the next one that succeeds continues the sequence. The
    // refusal is recorded too, ending in "=-1".
    const int sound = failNewSound ? -1 : nextSound++;
    Record("NewSound(%s,%d,%d,%d)=%d", wave, priority, use3D, hrtf, sound);
    if (sound != -1) m_waveOf[sound] = wave;
    return sound;
}

int RecordingDriver::NewStreamingSound(const char* file, int use3D, int unused)
{
    // Streams share the numbering with other sounds but ignore failNewSound.
    const int sound = nextSound++;
    Record("NewStreamingSound(%s,%d)=%d", file, use3D, sound);
    m_waveOf[sound] = file;
    return sound;
}

void RecordingDriver::PrecacheSample(const char* name, cFile*)
{
    Record("PrecacheSample(%s)", name);
}

float RecordingDriver::LengthOf(const std::string& wave)
{
    const auto found = waveLengths.find(wave);
    // An entry in waveLengths wins, and its name must match in case. Otherwise "missing.wav", in
    // any case, gives 0 and other names give 2 seconds.
    return found != waveLengths.end() ? found->second : strcasecmp(wave.c_str(), "missing.wav") ? 2.0f : 0.0f;
}

float RecordingDriver::GetWaveLength(const char* wave, int use3D)
{
    const float length = LengthOf(wave);
    Record("GetWaveLength(%s)=%g", wave, length);
    return length;
}

void RecordingDriver::ReleaseWave(const char* wave)
{
    Record("ReleaseWave(%s)", wave);
}

void RecordingDriver::BeginPrecache()
{
    Record("BeginPrecache");
}

void RecordingDriver::EndPrecache()
{
    Record("EndPrecache");
}

int RecordingDriver::Play(int sound, int restart)
{
    Record("Play(%d,%d)", sound, restart);
    // The mark stays until Stop, Finish or DeleteSound; time passed to Update does not end a
    // sound.
    playing[sound] = true;
    return 1;
}

int RecordingDriver::Stop(int sound)
{
    Record("Stop(%d)", sound);
    playing[sound] = false;
    return 1;
}

int RecordingDriver::GetStatus(int sound)
{
    // Asking about an unknown number adds it as not playing. The looping flag is never reported.
    return playing[sound] ? SNDSTAT_PLAYING : 0;
}

int RecordingDriver::Update(float timeStep)
{
    Record("Update(%g)", timeStep);
    return 1;
}

void RecordingDriver::DeleteSound(int sound)
{
    Record("DeleteSound(%d)", sound);
    // The wave name is kept, so GetSound still gives the duration of a deleted sound.
    playing.erase(sound);
}

void RecordingDriver::DeleteAll()
{
    // The playing marks are left as they are.
    Record("DeleteAll");
}

int RecordingDriver::SetData(FLS_ENUMS what, void*, int size)
{
    Record("SetData(%d,%d)", what, size);
    return 1;
}

int RecordingDriver::SetListener(FLS_ENUMS what, const tVect3& v)
{
    Record("SetListener(%d,%g,%g,%g)", what, v.x, v.y, v.z);
    return 1;
}

int RecordingDriver::Set(FLS_ENUMS what, float value)
{
    Record("Set(%d,%g)", what, value);
    return 1;
}

int RecordingDriver::SetSound(int sound, FLS_ENUMS what, const tVect3& v)
{
    Record("SetSound(%d,%d,%g,%g,%g)", sound, what, v.x, v.y, v.z);
    return 1;
}

int RecordingDriver::SetSound(int sound, FLS_ENUMS what, float value)
{
    Record("SetSound(%d,%d,%g)", sound, what, value);
    return 1;
}

int RecordingDriver::GetData(FLS_ENUMS what, void*, int size)
{
    // The caller's buffer is not written, though the result is 1.
    Record("GetData(%d,%d)", what, size);
    return 1;
}

int RecordingDriver::GetListener(FLS_ENUMS what, tVect3&)
{
    return 1;
}

int RecordingDriver::Get(FLS_ENUMS what, float& value)
{
    // Other settings leave value untouched and still return 1, so the caller sees what it put
    // there before.
    if (what == FLS_VOLUME) value = masterVolume;
    return 1;
}

int RecordingDriver::GetSound(int, FLS_ENUMS, tVect3&)
{
    return 1;
}

int RecordingDriver::GetSound(int sound, FLS_ENUMS what, float& value)
{
    if (what == FLS_DURATION) value = LengthOf(m_waveOf[sound]);
    // The position is fixed, whether or not the sound plays.
    if (what == FLS_PLAYPOSITION) value = 0.25f;
    return 1;
}

int RecordingDriver::AddEnvironment(const char* name, const void*)
{
    Record("AddEnvironment(%s)", name);
    return 0;
}

int RecordingDriver::FindEnvironment(const char* name)
{
    // Two names are known, in any case: "cave" is 3 and "hall" is 4. Others give -1, as do names
    // passed to AddEnvironment, which stores nothing.
    const int found = strcasecmp(name, "cave") == 0 ? 3 : strcasecmp(name, "hall") == 0 ? 4 : -1;
    Record("FindEnvironment(%s)=%d", name, found);
    return found;
}

void RecordingDriver::ReleaseEnvironment(int environment)
{
    Record("ReleaseEnvironment(%d)", environment);
}

int RecordingDriver::LoadEnvironmentScript(const char* path)
{
    Record("LoadEnvironmentScript(%s)", path);
    return 1;
}

int RecordingDriver::SaveEnvironmentScript(const char* path)
{
    Record("SaveEnvironmentScript(%s)", path);
    return 1;
}
} // namespace test
