// cSndDrvDS: the sound driver that plays through the DirectSound stand-in (OpenAL Soft), with
// EAX 3 reverb as EFX, a table of hardware-sized channels with priorities, the wave table,
// reverb environments and streamed MS-ADPCM sounds on threads of their own.
#pragma once

#include "dsound/ds_buffer.h"
#include "dsound/ds_device.h"
#include "dsound/eax_properties.h"
#include "quorblet/sound_driver.h"

#include "sound/ds_semaphore.h"
#include "sound/ds_wave_table.h"

#include <memory>
#include <string>
#include <vector>

class cConsoleVar;
class cDSStream;

// Sound flags.
enum
{
    DSSOUND_LOST = 2,
    DSSOUND_HRTF = 4,
    DSSOUND_LOOP = 8,
    DSSOUND_STREAMING = 16,
    DSSOUND_PRECACHE = 32,
};

struct tDSSound
{
    std::string name;
    int wave = -1;
    int priority = 120;
    int volume = 0;                                  // hundredths of a decibel, -10000..0
    int occlusionVolume = 0;                         // without EAX only
    std::unique_ptr<platform::ds::t3DParams> params; // null for a 2D sound
    int channel = -1;
    float startPosition = 0.0f; // fraction of the wave
    float pitch = 1.0f;
    float duration = 0.0f;
    int flags = 0;
    platform::eax::tEaxSource eax;

    bool Has(int flag) const { return (flags & flag) != 0; }
};

struct tDSChannel
{
    int sound = -1;
    std::unique_ptr<platform::ds::cBuffer> buffer;
    std::unique_ptr<cDSStream> stream; // streaming sounds only
    bool volumeChanged = false;

    ~tDSChannel();
};

struct tDSEnvironment
{
    std::string name;
    platform::eax::tEaxListener record;
    int refs = 1;
};

constexpr int kDSEnvironments = 64;

class cSndDrvDS : public cSndDrvBase
{
public:
    cSndDrvDS();
    ~cSndDrvDS() override;
    cSndDrvDS(const cSndDrvDS&) = delete;
    cSndDrvDS& operator=(const cSndDrvDS&) = delete;

    // The driver made last and not yet deleted.
    static cSndDrvDS* instance;

    int Init(tWindowHandle window) override;
    int IsEAXAvailable() override { return m_bEAXAvailable; }
    void EnableEAX(int use, int morphing) override;
    int NewSound(const char* wave, int priority, int use3D, int hrtf) override;
    int NewStreamingSound(const char* file, int use3D, int unused) override;
    void PrecacheSample(const char* name, cFile* file) override;
    float GetWaveLength(const char* wave, int unused) override;
    void ReleaseWave(const char* wave) override;
    void BeginPrecache() override { m_waves.BeginPrecache(); }
    void EndPrecache() override { m_waves.EndPrecache(); }
    int Play(int sound, int restart) override;
    int Stop(int sound) override;
    int GetStatus(int sound) override;
    int Update(float timeStep) override;
    void DeleteSound(int sound) override;
    void DeleteAll() override;
    int SetData(FLS_ENUMS what, void* data, int size) override;
    int SetListener(FLS_ENUMS what, const tVect3& value) override;
    int Set(FLS_ENUMS what, float value) override;
    int SetSound(int sound, FLS_ENUMS what, const tVect3& value) override;
    int SetSound(int sound, FLS_ENUMS what, float value) override;
    int GetData(FLS_ENUMS what, void* data, int size) override;
    int GetListener(FLS_ENUMS what, tVect3& value) override;
    int Get(FLS_ENUMS what, float& value) override;
    int GetSound(int sound, FLS_ENUMS what, tVect3& value) override;
    int GetSound(int sound, FLS_ENUMS what, float& value) override;
    int AddEnvironment(const char* name, const void* block) override;
    int FindEnvironment(const char* name) override;
    void ReleaseEnvironment(int environment) override;
    int LoadEnvironmentScript(const char* path) override;
    int SaveEnvironmentScript(const char* path) override;

    static const char* GetErrorText(int code);
    const void* GetWaveData(int sound) const;
    int GetWaveSize(int sound) const;
    const tWaveFormat* GetWaveFormat(int sound) const;

    int ChannelCount() const { return static_cast<int>(m_channels.size()); }
    // The buffer a sound plays on, while it has a channel.
    const platform::ds::cBuffer* BufferOf(int sound) const;
    const cDSStream* StreamOf(int sound) const;
    const tDSEnvironment* Environment(int index) const;
    const platform::eax::tEaxListener& ListenerBlock() const { return m_current; }
    const platform::ds::cDevice* Device() const { return m_pDevice.get(); }
    void Report();
    void RefreshDebugPlaying();
    // The script function "Set": one field of the environment being filled.
    void SetEnvironmentField(const char* key, const char* value);

private:
    friend class cDSStream;

    tDSSound* SoundAt(int sound) const;
    int AllocSound();
    int ChooseChannel(int priority);
    void FreeChannel(int channel);
    int CreateBuffer(int channel, const tDSSound& sound);
    int StartOnChannel(int sound, int channel, int restart);
    void ApplyStartValues(tDSSound& sound, tDSChannel& channel);
    int PlayStreaming(int sound, int restart);
    void SetEaxValue(tDSSound& sound, FLS_ENUMS what, float value);
    void SetPitch(tDSSound& sound, float pitch);
    void SetReverbNow(const platform::eax::tEaxListener& listener);
    void SelectEnvironment(int environment);
    void Morph();
    int NewEnvironment(const char* name);
    void RegisterConsole();

    std::vector<std::unique_ptr<tDSChannel>> m_channels;
    std::vector<std::unique_ptr<tDSSound>> m_sounds;
    cWaveTable m_waves;
    std::vector<std::unique_ptr<tDSEnvironment>> m_environments;
    int m_nEnvironment = -1;
    int m_nFilling = -1;
    platform::eax::tEaxListener m_morphStart = platform::eax::kGenericListener;
    platform::eax::tEaxListener m_current = platform::eax::kGenericListener;
    float m_fMorphStart = 0.0f;
    int m_bMorphing = 0;
    float m_fClock = 0.0f;
    std::unique_ptr<platform::ds::cDevice> m_pDevice;
    tVect3 m_listener[4] = {}; // position, velocity, front, top
    int m_nRestoreVolume = 0;
    int m_nMasterVolume = 0;
    int m_bEAXAvailable = 0;
    int m_bEAXInUse = 0;
    int m_bMorphSwitch = 0;
    int m_bCodec = 0;
    int m_nSounds = 0;
    cConsoleVar* m_pDebugPlaying = nullptr;
    std::binary_semaphore m_semaphore{1};
};

// The buffer frequency of a pitch over a rate; 0 for a pitch that gives no frequency (NaN,
// negative, or beyond any rate).
int FrequencyOf(float pitch, int rate);

// Bound to "snd_playingchannels".
extern int ds_playingChannels;
