// The sound engine as a whole: construction, the driver choice, the time base and Refresh3d,
// master gain, gain classes, global fades and pause, and the engine-level values.
#include "sound/sound_engine.h"

#include "quorblet/clock.h"
#include "quorblet/console.h"
#include "quorblet/sound_driver.h"

#include "sound/sound_listener.h"
#include "sound/sound_log.h"
#include "sound/sound_truncate.h"

#include <cmath>
#include <cstring>

namespace
{
// Runs the engine from Init through repeated Refresh3d calls, which take the time from the clock,
// update the table entries and then the driver. SetUseSound changes the driver under living
// sources: it fades out, has them drop their driver sounds, makes the new driver and has the
// sounds made again. Master gain is held in snd_gain, with m_nAppliedGain as the value last sent;
// a difference makes Refresh3d send it again. Fades block the caller and are timed by the clock,
// so the clock has to advance around Sleep.
constexpr float kRefreshStep = 0.05f; // Refresh3d works at most this often unless forced
constexpr float kLongestGap = 3.0f;   // a longer pause only moves the time base
constexpr float kSuspendFade = 0.5f;  // seconds
constexpr int kFadeSleepMs = 10;
constexpr float kFadeDriverStep = 0.01f; // the driver's step while a blocking fade runs

tSoundDriverFactory g_driverFactory = nullptr;

// "snd_useSound", 1 (its default) without a console.
int UseSoundSetting()
{
    cConsoleSlot* slot = console ? console->FindSlot("snd_useSound") : nullptr;
    return slot ? SoundTruncate(slot->GetNumber()) : 1;
}

// Gives 0 where UseSoundSetting gives 1: without a console sound is on, but the settings read here
// are off.
int SettingOf(const char* name)
{
    cConsoleSlot* slot = console ? console->FindSlot(name) : nullptr;
    return slot ? SoundTruncate(slot->GetNumber()) : 0;
}
} // namespace

// The table also holds other kinds of object, so Kind is tested before the cast. The function
// passed in must not resize m_source while the loop runs.
template <class F> void cSoundEngine::ForEachSource(F&& function)
{
    for (cSoundObject* entry : m_source)
        if (entry && entry->Kind() == SOUND_OBJECT_SOURCE) function(*static_cast<cSoundSource*>(entry));
}

void SetSoundDriverFactory(tSoundDriverFactory factory)
{
    g_driverFactory = factory;
}

tSoundDriverFactory GetSoundDriverFactory()
{
    return g_driverFactory;
}

void SoundReportFailure(const char* condition, const char* message, const char* file, int line)
{
    cDebugSystem::SendToLog(kSoundChannel, "'%s' : '%s' in '%s' at line %d\n", condition, message, file,
                            line);
}

cSoundEngine::cSoundEngine(cSoundClock* clock)
    : m_nFreeVoices(4 * snd_maxNumSources), m_source(snd_maxNumSources, nullptr),
      m_sound(snd_maxNumPrototypes, nullptr), m_pClock(clock ? clock : NewSystemSoundClock()),
      m_nSeed(SystemTimeMs())
{
    // One source object for each table slot is made up front, so the pool has its full size before
    // the first sound.
    m_sourcePool.reserve(snd_maxNumSources);
    for (int i = 0; i < snd_maxNumSources; ++i)
        m_sourcePool.push_back(std::make_unique<cSoundSource>(*this));
    m_zones.resize(kSoundEmptyZones);
    m_context.reserve(kSoundContextDepth);
}

int cSoundEngine::Init(tWindowHandle window)
{
    m_window = window;
    // The order matters: the switches must be in the console before SetUseSound reads them, and
    // the probe sets snd_gain before SetUseSound ends in Resume, which sends that gain to the new
    // driver.
    RegisterConsole();
    ProbeRealDriver();
    SetUseSound(UseSoundSetting(), 1);
    m_pClock->Reset();
    // Holds DecibelOf for each whole gain in hundredths, indexed by the gain itself; 0 to 100
    // needs 101 entries.
    for (int g = 0; g <= 100; ++g)
        m_gainTable[g] = static_cast<int>(DecibelOf(static_cast<float>(g)) * 100.0f);
    return InitScriptSystem() ? 1 : 0;
}

void cSoundEngine::ProbeRealDriver()
{
    // This driver lives only until the function returns; it tells what is available and the
    // current volume, and MakeDriver creates the one that is used.
    std::unique_ptr<cSndDrvBase> probe(g_driverFactory ? g_driverFactory() : nullptr);
    if (!probe || !probe->Init(m_window)) return;
    snd_issound = 1;
    if (probe->IsEAXAvailable()) snd_iseax = 1;
    float volume = 0.0f;
    probe->Get(FLS_VOLUME, volume);
    // Turns decibels back into a gain of 0 to 100: -20 gives 100 / 10^1 = 10. Above 0 is capped at
    // 100, and -100 or less becomes 0.
    const int gain = volume > 0.0f       ? 100
                     : volume <= -100.0f ? 0
                                         : static_cast<int>(100.0f / std::pow(10.0f, -0.05f * volume));
    snd_gain = m_nAppliedGain = gain;
}

void cSoundEngine::MakeDriver(int use)
{
    // The old driver is destroyed before the factory is called, so the two do not overlap.
    m_pDriver.reset();
    m_bDirectSound = 0;
    if (use && g_driverFactory)
    {
        m_pDriver.reset(g_driverFactory());
        if (m_pDriver && m_pDriver->Init(m_window))
            m_bDirectSound = 1;
        else
            m_pDriver.reset();
    }
    // With no factory, no driver from it, or a failed Init, the null driver steps in, so m_pDriver
    // is set on return while m_bDirectSound stays 0.
    if (!m_pDriver)
    {
        m_pDriver = std::make_unique<cSndDrvNULL>();
        m_pDriver->Init(m_window);
    }
}

void cSoundEngine::SetUseSound(int use, int force)
{
    if ((UseSoundSetting() != 0) == (use != 0) && !force) return;
    Suspend();
    // The driver sounds belong to the driver that MakeDriver is about to destroy, so the sources
    // let go of them first.
    ForEachSource([](cSoundSource& source) { source.DropDriverSounds(); });
    MakeDriver(use);
    // The value written back to the console at the end then tells what runs: asking for sound
    // without a working driver stores 0.
    if (!m_bDirectSound) use = 0;
    m_bEAX = 0;
    const int useEAX = SettingOf("snd_useEAX");
    if (m_pDriver->IsEAXAvailable() && useEAX)
    {
        m_pDriver->EnableEAX(useEAX, SettingOf("snd_useEnvMorphing"));
        m_bEAX = 1;
    }
    // The limit is kept in the engine because each new driver has to be told it again.
    m_pDriver->Set(FLS_MEMORYLIMIT, static_cast<float>(m_nMemoryLimit));
    Resume();
    if (cConsoleSlot* slot = console ? console->FindSlot("snd_useSound") : nullptr)
        slot->SetNumber(static_cast<float>(use));
}

void cSoundEngine::Suspend()
{
    if (!m_pDriver) return;
    const float gain = static_cast<float>(snd_gain);
    const float start = m_pClock->Time();
    // The factor 2 is 1 / kSuspendFade, so the gain falls from its full value to 0: at gain 80 and
    // t 0.25 it is 0.25 * 2 * 80 = 40.
    for (float t = 0.0f; t < kSuspendFade; t = m_pClock->Time() - start)
    {
        Set(FLS_MASTERGAIN, (kSuspendFade - t) * 2.0f * gain);
        m_pDriver->Update(kFadeDriverStep);
        m_pClock->Sleep(kFadeSleepMs);
    }
    // Each step of the fade wrote snd_gain through Set. It is put back before Stop, which reads it
    // as the gain to restore.
    snd_gain = static_cast<int>(gain);
    Stop(0.0f);
}

void cSoundEngine::Resume()
{
    if (!m_pDriver) return;
    // Scripts are loaded first, as the zones then look up their environments by name in the new
    // driver. Wave lengths are asked for again too, except for streaming samples, before the
    // sources remake their sounds.
    for (const std::string& path : m_environmentScripts)
        m_pDriver->LoadEnvironmentScript(path.c_str());
    for (auto& zone : m_zones)
        if (zone && !zone->environmentName.empty())
            zone->preset = m_pDriver->FindEnvironment(zone->environmentName.c_str());
    for (cSoundProto* proto : m_sound)
    {
        if (!proto) continue;
        for (auto& sample : proto->m_samples)
            if (sample && !sample->Is(SAMPLE_STREAMING))
                sample->waveLength = m_pDriver->GetWaveLength(sample->wave.c_str(), sample->Is(SAMPLE_3D));
    }
    ForEachSource(
        [](cSoundSource& source)
        {
            source.RemakeDriverSounds();
            source.Resume();
        });
    ApplyMasterVolume();
}

void cSoundEngine::ApplyMasterVolume()
{
    if (m_pDriver) m_pDriver->Set(FLS_VOLUME, DecibelOf(static_cast<float>(snd_gain)));
}

int cSoundEngine::Refresh3d(int force)
{
    m_fTime = m_pClock->Time();
    // After a pause of 10 seconds dt becomes 0, so an unforced call returns below and the sources
    // get no leap in time.
    if (m_fTime - m_fLastStep > kLongestGap) m_fLastStep = m_fTime;
    float dt = m_fTime - m_fLastStep;
    // The clock went back, as after a Reset. SetTime puts the last step 0.1 behind the new time,
    // and dt is set to match.
    if (dt < 0.0f)
    {
        SetTime(m_fTime);
        dt = 0.1f;
    }
    else if (dt < kRefreshStep && !force)
    {
        return 1;
    }
    if (snd_gain != m_nAppliedGain)
    {
        ApplyMasterVolume();
        m_nAppliedGain = snd_gain;
    }
    // The first listener and the gain scales are worked out once for the whole pass; a class gain
    // of 50 scales by 0.5. The pointer is cleared after the loop, so it does not outlast the pass.
    m_pRefreshListener = FirstListener();
    for (int k = 0; k < kSoundGainClasses; ++k)
        m_refreshVolumeScale[k] = m_gainClasses[k] / 100.0f;
    for (int i = static_cast<int>(m_source.size()) - 1; i >= 0; --i)
    {
        cSoundObject* entry = m_source[i];
        if (!entry) continue;
        if (entry->Kind() != SOUND_OBJECT_SOURCE)
        {
            entry->Update(dt);
            continue;
        }
        auto* source = static_cast<cSoundSource*>(entry); // final: called without the virtual call
        source->Update(dt);
        // Asked only after the update, and source is not touched again once its entry is
        // destroyed.
        if (source->MayBeReleased()) DestroyEntry(i);
    }
    m_pRefreshListener = nullptr;
    m_fLastStep = m_fTime;
    // Cleared after the loop, so the updates still find it set.
    m_bListenerMoved = 0;
    if (m_pDriver) m_pDriver->Update(dt);
    return 1;
}

void cSoundEngine::SetTime(float time)
{
    m_fTime = time;
    // A last step 0.1 back lets the next Refresh3d pass its 0.05 test. The prototypes' start times
    // move too, so none waits for a time of the old base.
    m_fLastStep = time - 0.1f;
    for (cSoundProto* proto : m_sound)
        if (proto) proto->m_fNextStart = time - 0.1f;
}

int cSoundEngine::Random()
{
    // A linear congruential step in wrapping unsigned arithmetic. The result comes from the upper
    // bits, as the low bits of such a generator repeat quickly; it is 0 to 32767, the divisor in
    // RandomIn.
    m_nSeed = m_nSeed * 214013u + 2531011u;
    return static_cast<int>((m_nSeed >> 16) & 0x7FFF);
}

float cSoundEngine::RandomIn(float a, float b)
{
    // Both ends can be reached: with a 2 and b 5, Random gives 2 at 0 and 5 at 32767.
    return a + std::fabs(b - a) * static_cast<float>(Random()) / 32767.0f;
}

// --- master gain, fades, pause ---

void cSoundEngine::FadeMasterGain(float seconds, float from, float to, bool refresh)
{
    const float start = m_pClock->Time();
    // The gain follows the clock, not a count of steps, so slow steps make the fade coarser but
    // hardly longer: from 80 to 0 over 2 seconds it is 60 at 0.5. The loop ends without setting
    // the final value, which the callers do themselves.
    for (float t = 0.0f; t < seconds; t = m_pClock->Time() - start)
    {
        Set(FLS_MASTERGAIN, from + (to - from) * t / seconds);
        if (refresh)
            Refresh3d(1);
        else if (m_pDriver)
            m_pDriver->Update(kFadeDriverStep);
        m_pClock->Sleep(kFadeSleepMs);
    }
}

void cSoundEngine::FadeOut(float seconds)
{
    // Remembered for FadeIn, since the fade leaves snd_gain at 0.
    m_nFadeOutGain = snd_gain;
    const float kept = static_cast<float>(m_nFadeOutGain);
    if (seconds > 0.0f) FadeMasterGain(seconds, kept, 0.0f, true);
    Set(FLS_MASTERGAIN, 0.0f);
    Refresh3d(1);
}

void cSoundEngine::FadeIn(float seconds)
{
    // Below 0, as FadeIn leaves it, there is no remembered gain and the fade rises to 100.
    const float kept = m_nFadeOutGain < 0 ? 100.0f : static_cast<float>(m_nFadeOutGain);
    if (seconds > 0.0f) FadeMasterGain(seconds, 0.0f, kept, true);
    Set(FLS_MASTERGAIN, kept);
    Refresh3d(1);
    m_nFadeOutGain = -1;
}

void cSoundEngine::StopAllNow()
{
    // Goes by index, unlike ForEachSource, because DestroyEntry needs the slot.
    for (int i = 0; i < static_cast<int>(m_source.size()); ++i)
    {
        cSoundObject* entry = m_source[i];
        if (!entry || entry->Kind() != SOUND_OBJECT_SOURCE) continue;
        auto* source = static_cast<cSoundSource*>(entry);
        source->Stop(1);
        if (source->MayBeReleased()) DestroyEntry(i);
    }
}

int cSoundEngine::Stop(float seconds)
{
    // Kept because the fade lowers snd_gain. It is restored only after the sources have stopped
    // and the driver was updated, so the old sounds are not raised again.
    const float gain = static_cast<float>(snd_gain);
    if (seconds > 0.0f) FadeMasterGain(seconds, gain, 0.0f, false);
    StopAllNow();
    if (m_pDriver) m_pDriver->Update(kFadeDriverStep);
    Set(FLS_MASTERGAIN, gain);
    m_fPitch = 1.0f;
    return 1;
}

int cSoundEngine::Pause(int pause)
{
    m_bPaused = pause != 0;
    ForEachSource(
        [pause](cSoundSource& source)
        {
            if (pause)
                source.Pause();
            else
                source.Resume();
        });
    return 1;
}

// --- engine-level values ---

int cSoundEngine::Set(FLS_ENUMS what, float value)
{
    // The class index truncates as every index does; the gains and the pitch reach the driver.
    if (what != FLS_GAINCLASS && !SoundValueFinite(value, "Non-finite value refused - Set")) return 0;
    switch (what)
    {
    case FLS_GAINCLASS:
        // Clamping keeps m_nGainClass a valid index into m_gainClasses: -3 becomes 0, and a value
        // too high becomes the last class.
        m_nGainClass = std::clamp(SoundTruncate(value), 0, kSoundGainClasses - 1);
        break;
    case FLS_GAINCLASSGAIN:
    {
        // Acts on the class chosen by an earlier FLS_GAINCLASS. The console slot is preferred, as
        // RegisterConsole bound it to the same array entry; the array is written directly only
        // without one.
        char name[32];
        std::snprintf(name, sizeof name, "snd_gainClass%d", m_nGainClass);
        if (cConsoleSlot* slot = console ? console->FindSlot(name) : nullptr)
            slot->SetNumber(value);
        else
            m_gainClasses[m_nGainClass] = value;
        break;
    }
    case FLS_MASTERGAIN:
        // Setting both keeps the next Refresh3d from sending the volume again. The driver gets the
        // decibels of the untruncated value, cut to a whole number.
        snd_gain = m_nAppliedGain = SoundTruncate(value);
        if (m_pDriver) m_pDriver->Set(FLS_VOLUME, std::trunc(DecibelOf(value)));
        break;
    case FLS_PITCH:
        m_fPitch = value < 0.1f ? 0.1f : value;
        break;
    default:
        break;
    }
    return 1;
}

int cSoundEngine::Get(FLS_ENUMS what, float& value) const
{
    if (what == FLS_GAINCLASS) value = static_cast<float>(m_nGainClass);
    if (what == FLS_GAINCLASSGAIN) value = m_gainClasses[m_nGainClass];
    return 1;
}

int cSoundEngine::Set(FLS_ENUMS what, void* data, int size)
{
    return m_pDriver ? m_pDriver->SetData(what, data, size) : 0;
}

int cSoundEngine::Get(FLS_ENUMS what, void* data, int size)
{
    // The environment name is answered by the engine from the first listener's zone; other
    // requests go to the driver.
    if (what != FLS_ENVIRONMENTNAME) return m_pDriver ? m_pDriver->GetData(what, data, size) : 0;
    const cSoundListener* listener = FirstListener();
    const tSoundZone* zone = listener ? GetZone(listener->GetZone()) : nullptr;
    if (!zone || zone->environmentName.empty() || !data || size <= 0) return 0;
    // strncpy adds no terminator when the name fills the buffer, so the last byte is set by hand:
    // a size of 8 holds 7 characters.
    std::strncpy(static_cast<char*>(data), zone->environmentName.c_str(), size);
    static_cast<char*>(data)[size - 1] = '\0';
    return 1;
}

// --- calls passed to the driver ---

int cSoundEngine::LoadEnvironmentScript(const char* path)
{
    if (!m_pDriver || !path) return 0;
    // The driver gets the script on each call, but the path is remembered once, ignoring case and
    // whatever the result, for Resume to load into a later driver.
    const int result = m_pDriver->LoadEnvironmentScript(path);
    for (const std::string& known : m_environmentScripts)
        if (strcasecmp(known.c_str(), path) == 0) return result;
    m_environmentScripts.emplace_back(path);
    return result;
}

int cSoundEngine::SaveEnvironmentScript(const char* path)
{
    return m_pDriver ? m_pDriver->SaveEnvironmentScript(path) : 0;
}

void cSoundEngine::SetMemoryLimitBytes(int bytes)
{
    m_nMemoryLimit = bytes;
    if (m_pDriver) m_pDriver->Set(FLS_MEMORYLIMIT, static_cast<float>(bytes));
}

void cSoundEngine::BeginPrecache()
{
    if (m_pDriver) m_pDriver->BeginPrecache();
}

void cSoundEngine::PrecacheSample(const char* name, cFile* file)
{
    if (m_pDriver) m_pDriver->PrecacheSample(name, file);
}

void cSoundEngine::EndPrecache()
{
    if (m_pDriver) m_pDriver->EndPrecache();
}
