// The driver's waves: sample data loaded from wave files, shared by name and reference counted,
// with the process-wide count of wave memory and the limit above which loading warns.
#pragma once

#include "quorblet/log_channels.h"
#include "sound/ds_wave_file.h"

#include <memory>
#include <string>
#include <vector>

class cFile;

constexpr int kDSChannel = LOG_CHANNEL_DS; // "DS"

// Bytes of wave data loaded ("snd_memory") and the level that makes loading warn.
extern int ds_waveMemory;
extern int ds_waveMemoryLimit;

enum eWaveState : uint8_t
{
    WAVE_MARKED = 0,    // by BeginPrecache
    WAVE_BY_NAME = 1,   // loaded by name
    WAVE_PRECACHED = 2, // loaded from an open file
};

struct tWave
{
    std::vector<uint8_t> data;
    tWaveFormat format;
    std::string name;
    int refs = 0;
    float duration = 0.0f;
    uint8_t state = WAVE_BY_NAME;
};

// Names match as paths: same length, equal ignoring case once backslashes are slashes.
bool SameWaveName(const std::string& a, const char* b);

class cWaveTable
{
public:
    explicit cWaveTable(int slots) : m_waves(slots > 0 ? slots : 0) {}
    ~cWaveTable() { FreeAll(); }
    cWaveTable(const cWaveTable&) = delete;
    cWaveTable& operator=(const cWaveTable&) = delete;

    // The wave's index with one more reference, loading it by name first; -1 when it cannot be.
    int Load(const char* name);
    // The same from an already open file; a wave loaded already keeps its references.
    int Load(cFile* file, const char* name);
    // One reference less; the wave goes at 0.
    void Release(int index);
    int Find(const char* name) const;
    const tWave* Get(int index) const;
    tWave* Get(int index);
    int Count() const;
    void BeginPrecache();
    void EndPrecache();
    // Frees every wave whatever its references.
    void FreeAll();

private:
    int FreeSlot() const;
    int Keep(std::unique_ptr<tWave> wave, int slot);

    std::vector<std::unique_ptr<tWave>> m_waves;
};
