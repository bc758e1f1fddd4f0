// Loading, sharing and freeing waves, and the precache marks that let a level change keep the
// waves both levels use.
#include "sound/ds_wave_table.h"

#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/file_manager.h"

#include "sound/sound_log.h"

#include <cctype>
#include <climits>

// Keeps waves in a fixed number of slots and hands out slot indices, finding a wave by name before
// loading it. A load takes a free slot, reads the file and passes the wave to Keep, which sets its
// duration and first reference and adds its bytes to ds_waveMemory. Release and FreeAll subtract
// the current data size, so a held wave's data must not change length. A precache round is one
// BeginPrecache, the loads, then one EndPrecache.
int ds_waveMemory = 0;
int ds_waveMemoryLimit = INT_MAX;

namespace
{
char PathChar(char c)
{
    // tolower takes no negative value but EOF, and a plain char above 127 can be negative, hence
    // the cast.
    return c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The samples of the wave named, read through the file manager; false (logged) when it cannot
// be read or holds no sound.
bool ReadWaveByName(const char* name, tWave& wave)
{
    cFile* file = fileManager ? fileManager->Open(name, FILE_MODE_READ) : nullptr;
    if (!file)
    {
        cDebugSystem::SendToLog(kSoundChannel, "File %s not found\n", name);
        return false;
    }
    tWaveHeader header;
    const uint32_t size = ReadWaveHeader(file, name, header);
    bool read = size != 0 && !header.format.Empty();
    if (!read)
        cDebugSystem::SendToLog(kDSChannel, "File '%s' not found or invalid\n", name);
    else
    {
        // Going over the limit only warns and the load goes on; the 64-bit sum cannot overflow.
        if (static_cast<int64_t>(ds_waveMemory) + size > ds_waveMemoryLimit)
            cDebugSystem::SendToLog(kDSChannel, "You use too much sound memory\n");
        wave.data.resize(size);
        file->Seek(header.dataOffset, 0);
        read = file->Read(wave.data.data(), size) == size;
        if (!read) cDebugSystem::SendToLog(kSoundChannel, "Error in file. NOTE: file exists\n");
    }
    // Reached with a refused header or a short read too, so an opened file is closed on each path.
    fileManager->Close(file);
    wave.format = std::move(header.format);
    return read;
}
} // namespace

bool SameWaveName(const std::string& a, const char* b)
{
    // "Sfx\Hit.wav" matches "sfx/hit.WAV". Testing b[i] first stops the loop at the end of a
    // shorter b, and the last test refuses a longer one.
    size_t i = 0;
    for (; i < a.size(); ++i)
        if (!b[i] || PathChar(a[i]) != PathChar(b[i])) return false;
    return b[i] == '\0';
}

int cWaveTable::Find(const char* name) const
{
    for (size_t i = 0; i < m_waves.size(); ++i)
        if (m_waves[i] && SameWaveName(m_waves[i]->name, name)) return static_cast<int>(i);
    return -1;
}

int cWaveTable::FreeSlot() const
{
    for (size_t i = 0; i < m_waves.size(); ++i)
        if (!m_waves[i]) return static_cast<int>(i);
    return -1;
}

int cWaveTable::Keep(std::unique_ptr<tWave> wave, int slot)
{
    const uint32_t size = static_cast<uint32_t>(wave->data.size());
    // Keeps the int counter from overflowing: with 2147483000 bytes in use, a wave above 647 bytes
    // is refused.
    if (size > static_cast<uint32_t>(INT_MAX - ds_waveMemory))
    {
        cDebugSystem::SendToLog(kDSChannel, "Wave '%s' does not fit in the sound memory\n",
                                wave->name.c_str());
        return -1;
    }
    // In seconds: 88200 bytes at 44100 bytes per second last 2.0.
    wave->duration = static_cast<float>(size) / static_cast<float>(wave->format.AvgBytesPerSec());
    wave->refs = 1;
    ds_waveMemory += static_cast<int>(size);
    m_waves[slot] = std::move(wave);
    return slot;
}

int cWaveTable::Load(const char* name)
{
    if (!name) return -1;
    const int found = Find(name);
    if (found != -1)
    {
        ++m_waves[found]->refs;
        return found;
    }
    // Looked up before the file is opened, so a full table costs no reading.
    const int slot = FreeSlot();
    if (slot == -1) return -1;
    auto wave = std::make_unique<tWave>();
    wave->name = name;
    if (!ReadWaveByName(name, *wave)) return -1;
    return Keep(std::move(wave), slot);
}

int cWaveTable::Load(cFile* file, const char* name)
{
    if (!name) return -1;
    const int found = Find(name);
    if (found != -1) return found;
    const int slot = FreeSlot();
    if (slot == -1) return -1;
    auto wave = std::make_unique<tWave>();
    wave->name = name;
    tWaveHeader header;
    if (!ReadWholeWave(file, name, header, wave->data) || header.format.Empty()) return -1;
    wave->format = std::move(header.format);
    // Marks the first reference as one that EndPrecache takes back; unless a load by name adds
    // another before then, the wave goes.
    wave->state = WAVE_PRECACHED;
    return Keep(std::move(wave), slot);
}

void cWaveTable::Release(int index)
{
    tWave* wave = Get(index);
    if (!wave || --wave->refs > 0) return;
    ds_waveMemory -= static_cast<int>(wave->data.size());
    m_waves[index].reset();
}

const tWave* cWaveTable::Get(int index) const
{
    return index >= 0 && index < static_cast<int>(m_waves.size()) ? m_waves[index].get() : nullptr;
}

tWave* cWaveTable::Get(int index)
{
    return index >= 0 && index < static_cast<int>(m_waves.size()) ? m_waves[index].get() : nullptr;
}

int cWaveTable::Count() const
{
    int count = 0;
    for (const auto& wave : m_waves)
        count += wave ? 1 : 0;
    return count;
}

void cWaveTable::BeginPrecache()
{
    // The extra reference carries a wave over the change: one at 1 goes to 2, back to 1 when the
    // old level releases it, to 2 when the new level loads it, and EndPrecache leaves 1.
    for (auto& wave : m_waves)
        if (wave)
        {
            wave->state = WAVE_MARKED;
            ++wave->refs;
        }
}

void cWaveTable::EndPrecache()
{
    // Waves loaded by name since BeginPrecache hold no extra reference and are passed over.
    // Release empties a slot without resizing the table, so the loop may go on.
    for (size_t i = 0; i < m_waves.size(); ++i)
        if (m_waves[i] && m_waves[i]->state != WAVE_BY_NAME) Release(static_cast<int>(i));
}

void cWaveTable::FreeAll()
{
    for (auto& wave : m_waves)
        if (wave)
        {
            ds_waveMemory -= static_cast<int>(wave->data.size());
            wave.reset();
        }
}
