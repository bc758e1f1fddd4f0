// The driver's life: the device, sounds and their slots, the wave operations, Update, the
// console entries and the report.
#include "sound/ds_driver.h"

#include "quorblet/console.h"
#include "quorblet/console_var.h"
#include "quorblet/debug_system.h"
#include "quorblet/sound_driver_ds.h"
#include "quorblet/sound_manager.h"

#include "sound/ds_stream.h"

#include <algorithm>
#include <cstdio>

// Runs the sound driver from its creation to its end and keeps its sounds. A sound is known by its
// index in a table of fixed size; it holds an index into the wave table and, while it has one, a
// channel index. Init must succeed before Play can do anything, since it makes the device and
// sizes the channel table. Update is to be called regularly: it moves the clock, applies pending
// volumes, frees ended streams and drives the reverb morph. A channel must not outlive its sound,
// because several loops here look up the channel's sound without a check.
cSndDrvDS* cSndDrvDS::instance = nullptr;
int ds_playingChannels = 0;

namespace
{
// The table's size until Init replaces it; the two limits below then cap what the device reports.
constexpr int kStartChannels = 32;
constexpr int kChannelsWithReverb = 24;
constexpr int kChannelsPlain = 16;
const char* const kConsoleNames[] = {"snd_memory", "snd_playingchannels", "snd_apiReport",
                                     "snd_debug_playing", "snd_debug_playing_refresh"};
} // namespace

cSndDrvBase* NewSndDrvDS()
{
    return new cSndDrvDS;
}

// Defined here, where ds_stream.h is included: the header only declares cDSStream, and a
// unique_ptr needs the full type to delete it.
tDSChannel::~tDSChannel() = default;

// The tables start with empty slots. Those for sounds and environments keep this size, so an index
// stays valid until its entry is freed.
cSndDrvDS::cSndDrvDS()
    : m_channels(kStartChannels), m_sounds(snd_maxNumInstances), m_waves(snd_maxNumWaves),
      m_environments(kDSEnvironments)
{
    instance = this;
    RegisterConsole();
}

cSndDrvDS::~cSndDrvDS()
{
    // Comes first, while the device still exists, since it stops streams and destroys buffers.
    DeleteAll();
    // The console holds pointers to this driver and its methods, so the entries must go before the
    // object does.
    if (console)
        for (const char* name : kConsoleNames)
            console->RemoveSlot(name);
    m_environments.clear();
    // Puts back the volume Init found; this needs the device, which the next step destroys.
    if (m_pDevice) m_pDevice->SetMasterVolume(m_nRestoreVolume);
    m_pDevice.reset();
    // A driver made later has already taken the pointer over, and then it must stay.
    if (instance == this) instance = nullptr;
}

void cSndDrvDS::RegisterConsole()
{
    // Without a console m_pDebugPlaying stays null, which RefreshDebugPlaying checks for.
    if (!console) return;
    console->AddVar("snd_memory", CVAR_INT, nullptr, &ds_waveMemory, "-100000000", "100000000");
    console->AddVar("snd_playingchannels", CVAR_INT, nullptr, &ds_playingChannels, "0", "65536");
    console->AddMemberFunc("snd_apiReport", this, &cSndDrvDS::Report);
    m_pDebugPlaying = console->AddVar("snd_debug_playing", CVAR_STRING, "");
    console->AddMemberFunc("snd_debug_playing_refresh", this, &cSndDrvDS::RefreshDebugPlaying);
}

int cSndDrvDS::Init(tWindowHandle)
{
    // A second call changes nothing and returns 0, the same value as a failure.
    if (m_pDevice) return 0;
    m_pDevice = platform::ds::cDevice::Create();
    if (!m_pDevice)
    {
        cDebugSystem::SendToLog(kDSChannel, "Could not initialize DS primary device\n");
        return 0;
    }
    m_bEAXAvailable = m_pDevice->HasReverb() ? 1 : 0;
    if (m_bEAXAvailable)
        cDebugSystem::SendToLog(kDSChannel, "Successfully initialized Direct Sound with EAX support\n");
    else
        cDebugSystem::SendToLog(kDSChannel, "Cannot set a EAX property. Ignoring EAX properties\n");
    // One copy is kept for the destructor to restore, the other is the driver's working value.
    m_nRestoreVolume = m_nMasterVolume = m_pDevice->MasterVolume();
    m_bCodec = 1; // our own MS-ADPCM decoder is always there
    const int reported = m_pDevice->FreeVoices();
    // With reverb, 64 reported voices give 24 channels and 10 give 10. A report of zero or less
    // gives 16, with reverb or without.
    const int count = reported > 0
                          ? std::min(reported, m_bEAXAvailable ? kChannelsWithReverb : kChannelsPlain)
                          : kChannelsPlain;
    cDebugSystem::SendToLog(kDSChannel, "Num of hardware channels (reported): %d used:\n", reported);
    // Cleared first so that each slot starts empty; a bare resize would keep the old records.
    m_channels.clear();
    m_channels.resize(count);
    return 1;
}

void cSndDrvDS::EnableEAX(int, int morphing)
{
    // SelectEnvironment reads both flags: with the two set a new environment is morphed to, with
    // this one alone it is applied at once.
    m_bEAXInUse = 1;
    m_bMorphSwitch = morphing;
    cDebugSystem::SendToLog(kDSChannel, "Using EAX\n");
}

// Accepts any index and gives null for one out of range or an empty slot, so the public methods
// can pass on what their caller gave them, -1 included.
tDSSound* cSndDrvDS::SoundAt(int sound) const
{
    return sound >= 0 && sound < static_cast<int>(m_sounds.size()) ? m_sounds[sound].get() : nullptr;
}

// Takes the lowest free slot, so the index of a deleted sound is given out again and an old copy
// of it may then name another sound.
int cSndDrvDS::AllocSound()
{
    for (size_t i = 0; i < m_sounds.size(); ++i)
        if (!m_sounds[i])
        {
            m_sounds[i] = std::make_unique<tDSSound>();
            return static_cast<int>(i);
        }
    cDebugSystem::SendToLog(0, "Sound: Too many sounds loaded\n");
    // Reached only when no slot is free, so each entry can be read without a null check.
    for (size_t i = 0; i < m_sounds.size(); ++i)
        cDebugSystem::SendToLog(0, "Sound: %d: '%s'\n", static_cast<int>(i), m_sounds[i]->name.c_str());
    cDebugSystem::SendToLog(0, "Sound: end dump\n");
    return -1;
}

// Loads the wave, then makes a sound that keeps its index. Each failure after the load releases
// the wave again; on success DeleteSound does so later.
int cSndDrvDS::NewSound(const char* wave, int priority, int use3D, int hrtf)
{
    const int index = m_waves.Load(wave);
    if (index == -1) return -1;
    const tWave& loaded = *m_waves.Get(index);
    // A wave sound plays its samples as they are: only PCM the mixer takes can make one.
    if (!IsPlayablePcm(loaded.format, wave))
    {
        m_waves.Release(index);
        return -1;
    }
    // Taken only after the format check, so a refused wave leaves no half-made sound in the table.
    const int sound = AllocSound();
    if (sound == -1)
    {
        m_waves.Release(index);
        cDebugSystem::SendToLog(kDSChannel, "****---Could not load sound: '%s'\n", wave);
        return -1;
    }
    tDSSound& made = *m_sounds[sound];
    made.wave = index;
    made.priority = priority;
    made.name = loaded.name;
    made.duration = loaded.duration;
    // The presence of params is what makes a sound 3D for the rest of the driver. The HRTF flag
    // counts only then: with use3D 0 and hrtf 1 it stays unset.
    if (use3D)
    {
        made.params = std::make_unique<platform::ds::t3DParams>();
        if (hrtf) made.flags |= DSSOUND_HRTF;
    }
    ++m_nSounds;
    return sound;
}

void cSndDrvDS::PrecacheSample(const char* name, cFile* file)
{
    cDebugSystem::SendToLog(0, "The mtp loading is not tested on PC\n");
    const int index = m_waves.Load(file, name);
    // The null check covers a load that failed.
    if (tWave* wave = m_waves.Get(index)) wave->state = WAVE_PRECACHED;
}

// Goes through Load, so asking for the length of a wave can bring it into the table. The result is
// 0 when there is no such wave.
float cSndDrvDS::GetWaveLength(const char* wave, int)
{
    const tWave* loaded = m_waves.Get(m_waves.Load(wave));
    return loaded ? loaded->duration : 0.0f;
}

void cSndDrvDS::ReleaseWave(const char* wave)
{
    if (wave) m_waves.Release(m_waves.Find(wave));
}

void cSndDrvDS::DeleteSound(int sound)
{
    tDSSound* record = SoundAt(sound);
    if (!record) return;
    // Must come before the record goes: FreeChannel writes to the sound, and a channel left behind
    // would name an empty slot that Update and ChooseChannel dereference.
    if (record->channel != -1) FreeChannel(record->channel);
    m_waves.Release(record->wave);
    m_sounds[sound].reset();
    --m_nSounds;
}

void cSndDrvDS::DeleteAll()
{
    for (int i = 0; i < static_cast<int>(m_sounds.size()); ++i)
        DeleteSound(i);
    // Comes after the sounds, so no sound is left holding the index of a freed wave.
    m_waves.FreeAll();
}

int cSndDrvDS::Update(float timeStep)
{
    // Advanced before Morph runs below, so the morph sees this step's time.
    m_fClock += timeStep;
    ds_playingChannels = 0;
    for (int i = 0; i < static_cast<int>(m_channels.size()); ++i)
    {
        tDSChannel* channel = m_channels[i].get();
        if (!channel) continue;
        // A volume change is only marked on the channel and reaches the buffer here, so several
        // changes between two updates cost one call.
        if (channel->volumeChanged && channel->buffer)
        {
            const tDSSound& sound = *m_sounds[channel->sound];
            channel->buffer->SetVolume(std::max(sound.volume + sound.occlusionVolume, -10000));
            channel->volumeChanged = false;
        }
        // Kept last in the loop body because it destroys the record that `channel` points to.
        if (channel->stream && channel->stream->Ended()) FreeChannel(i);
    }
    if (m_bMorphing) Morph();
    return 1;
}

const char* cSndDrvDS::GetErrorText(int code)
{
    static const struct
    {
        uint32_t code;
        const char* name;
    } kNames[] = {
        {0x00000000, "DS_OK"},
        {0x0878000A, "DS_NO_VIRTUALIZATION"},
        {0x80004001, "DSERR_UNSUPPORTED"},
        {0x80004002, "DSERR_NOINTERFACE"},
        {0x80004005, "DSERR_GENERIC"},
        {0x80040110, "DSERR_NOAGGREGATION"},
        {0x800401F0, "CO_E_NOTINITIALIZED"},
        {0x80070005, "DSERR_ACCESSDENIED"},
        {0x8007000E, "DSERR_OUTOFMEMORY"},
        {0x80070057, "DSERR_INVALIDPARAM"},
        {0x8878000A, "DSERR_ALLOCATED"},
        {0x8878001E, "DSERR_CONTROLUNAVAIL"},
        {0x88780032, "DSERR_INVALIDCALL"},
        {0x88780046, "DSERR_PRIOLEVELNEEDED"},
        {0x88780064, "DSERR_BADFORMAT"},
        {0x88780078, "DSERR_NODRIVER"},
        {0x88780082, "DSERR_ALREADYINITIALIZED"},
        {0x88780096, "DSERR_BUFFERLOST"},
        {0x887800A0, "DSERR_OTHERAPPHASPRIO"},
        {0x887800AA, "DSERR_UNINITIALIZED"},
        {0x887800B4, "DSERR_BUFFERTOOSMALL"},
        {0x887800BE, "DSERR_DS8_REQUIRED"},
        {0x88781161, "DSERR_OBJECTNOTFOUND"},
    };
    // Compared as unsigned, since codes such as 0x80004005 lie beyond the range of a positive int.
    for (const auto& entry : kNames)
        if (entry.code == static_cast<uint32_t>(code)) return entry.name;
    return "Unknown DS Error";
}

// The pointer leads into the wave table's own data, so it must not be used after the wave is
// released. An unknown sound or one without a wave gives null.
const void* cSndDrvDS::GetWaveData(int sound) const
{
    const tDSSound* record = SoundAt(sound);
    const tWave* wave = record ? m_waves.Get(record->wave) : nullptr;
    return wave ? wave->data.data() : nullptr;
}

int cSndDrvDS::GetWaveSize(int sound) const
{
    const tDSSound* record = SoundAt(sound);
    const tWave* wave = record ? m_waves.Get(record->wave) : nullptr;
    return wave ? static_cast<int>(wave->data.size()) : 0;
}

const tWaveFormat* cSndDrvDS::GetWaveFormat(int sound) const
{
    const tDSSound* record = SoundAt(sound);
    const tWave* wave = record ? m_waves.Get(record->wave) : nullptr;
    return wave ? &wave->format : nullptr;
}

void cSndDrvDS::Report()
{
    cDebugSystem::SendToLog(0, "                                       |\n");
    cDebugSystem::SendToLog(
        0, "/------------------------------ Begin DS Report ------------------------------\\\n");
    for (size_t i = 0; i < m_sounds.size(); ++i)
    {
        const tDSSound* sound = m_sounds[i].get();
        if (!sound) continue;
        const bool precache = sound->Has(DSSOUND_PRECACHE);
        if (sound->Has(DSSOUND_STREAMING))
            cDebugSystem::SendToLog(0, "%d: streaming%s: %s\n", static_cast<int>(i),
                                    precache ? " Precache" : "", sound->name.c_str());
        else
            cDebugSystem::SendToLog(0, "%d: %s%s\n", static_cast<int>(i), precache ? "Precache " : "",
                                    sound->name.c_str());
    }
    int used = 0;
    for (size_t i = 0; i < m_channels.size(); ++i)
    {
        const tDSChannel* channel = m_channels[i].get();
        // A record without a sound has no entry to look up and is not counted as used. Stopped
        // sounds that still hold a channel are counted.
        if (!channel || channel->sound == -1) continue;
        const tDSSound& sound = *m_sounds[channel->sound];
        cDebugSystem::SendToLog(0, "channel %d: '%s' prio %d\n", static_cast<int>(i), sound.name.c_str(),
                                sound.priority);
        ++used;
    }
    // Both memory figures are divided by 1048576, so 3145728 prints as 3.00.
    cDebugSystem::SendToLog(0, "nSounds: %d; nWaves: %d; used mem: %.2f/%.2f; channels: %d\n", m_nSounds,
                            m_waves.Count(), ds_waveMemory / 1048576.0, ds_waveMemoryLimit / 1048576.0, used);
    cDebugSystem::SendToLog(
        0, "\\------------------------------- End DS Report -------------------------------/\n");
}

// Builds a snapshot with one name per line; the variable keeps it until this runs again.
void cSndDrvDS::RefreshDebugPlaying()
{
    std::string text;
    for (const auto& channel : m_channels)
        if (channel && channel->buffer && channel->buffer->IsPlaying())
            text += m_sounds[channel->sound]->name + "\n";
    if (m_pDebugPlaying) m_pDebugPlaying->SetString(text.c_str());
}
