// The RIFF walk of wave files. Chunk sizes come from content: each is checked against what is
// left of the file before anything is allocated or read.
#include "sound/ds_wave_file.h"

#include "quorblet/debug_system.h"
#include "quorblet/file.h"

#include <cstring>

namespace
{
// Walks the chunks of a RIFF wave from the file's current position, filling a tWaveHeader and, on
// request, a vector of samples. Both public readers share Walk: the header reader returns at the
// first "data" chunk, the whole reader loads the samples and goes on through the chunks behind
// them. A size read from content meets a fixed cap or the count of bytes left before it sizes a
// buffer or a seek. Refusal is told by a returned 0, so an empty "data" chunk answers like a bad
// file.
constexpr uint32_t kLongestFormat = 1024; // MS-ADPCM with its coefficients needs 50

bool ReadExactly(cFile* file, void* buffer, int64_t size)
{
    return file->Read(buffer, size) == size;
}

bool ReadChunkHead(cFile* file, char (&id)[4], uint32_t& size)
{
    uint8_t head[8];
    if (!ReadExactly(file, head, sizeof head)) return false;
    std::memcpy(id, head, 4);
    // Built byte by byte, so the machine's byte order does not matter: 10 00 00 00 gives 16. The
    // top byte is widened to unsigned first, since 128 or more shifted by 24 would reach the sign
    // bit of an int.
    size = head[4] | head[5] << 8 | head[6] << 16 | static_cast<uint32_t>(head[7]) << 24;
    return true;
}

bool IsId(const char (&id)[4], const char* name)
{
    return std::memcmp(id, name, 4) == 0;
}

int64_t Remaining(cFile* file)
{
    return file->GetSize() - file->GetPos();
}

// The byte rate must not be 0 because cWaveTable::Keep divides by it.
bool FormatIsSound(const tWaveFormat& format)
{
    return format.Channels() != 0 && format.BlockAlign() != 0 && format.SampleRate() != 0 &&
           format.AvgBytesPerSec() != 0;
}

bool ReadFormat(cFile* file, const char* name, uint32_t size, tWaveFormat& format)
{
    // The field readers go up to offset 14 plus two bytes, so a record under 16 bytes would read
    // as 0 there.
    if (size < 16 || size > kLongestFormat)
    {
        cDebugSystem::SendToLog(0, "Sound: bad format chunk (%u bytes) in wave %s\n", size, name);
        return false;
    }
    format.bytes.assign(size, 0);
    if (!ReadExactly(file, format.bytes.data(), size)) return false;
    if (FormatIsSound(format)) return true;
    cDebugSystem::SendToLog(0, "Sound: wave %s has no channels, rate or block size\n", name);
    return false;
}

// RIFF pads a chunk of odd size to an even one.
void SkipPad(cFile* file, uint32_t size)
{
    // The last chunk may end the file without its pad byte, so nothing is skipped when nothing is
    // left.
    if ((size & 1) && Remaining(file) > 0) file->Seek(1, 1);
}

// Moves past a chunk's content and the pad byte that follows an odd size.
bool SkipChunk(cFile* file, uint32_t size)
{
    // Summed in 64 bits: 0xFFFFFFFF plus its pad byte would wrap to 0 in 32 bits and pass the test
    // below.
    const int64_t step = static_cast<int64_t>(size) + (size & 1);
    if (step > Remaining(file)) return false;
    file->Seek(step, 1);
    return true;
}

enum class eWalk
{
    kHeader, // stop at "data", log what is unusual
    kWhole,  // read "data" too and go on to the end, quietly
};

uint32_t Walk(cFile* file, const char* name, eWalk how, tWaveHeader& header, std::vector<uint8_t>* data)
{
    header = tWaveHeader{};
    if (!file) return 0;
    uint8_t riff[12];
    if (!ReadExactly(file, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return 0;
    uint32_t found = 0;
    while (Remaining(file) > 0)
    {
        char id[4];
        uint32_t size = 0;
        if (!ReadChunkHead(file, id, size)) return 0;
        if (IsId(id, "fmt "))
        {
            if (!ReadFormat(file, name, size, header.format)) return 0;
            SkipPad(file, size);
            if (how == eWalk::kHeader && header.format.Tag() == kWaveFormatXbox)
                cDebugSystem::SendToLog(0, "Wave '%s' seems to be a XBOX format...\n", name);
            continue;
        }
        if (IsId(id, "data"))
        {
            if (size > Remaining(file))
            {
                cDebugSystem::SendToLog(0, "Sound: data chunk of wave %s runs past the end of the file\n",
                                        name);
                return 0;
            }
            header.dataSize = size;
            // Taken after the chunk head, so it is the position of the first sample byte, to which
            // ReadWaveByName seeks back.
            header.dataOffset = file->GetPos();
            if (how == eWalk::kHeader) return size;
            data->assign(size, 0);
            if (!ReadExactly(file, data->data(), size)) return 0;
            found = size;
            SkipPad(file, size);
            continue;
        }
        if (how == eWalk::kHeader) cDebugSystem::SendToLog(0, "Sound: Unknown chunk in wave %s\n", name);
        // A chunk that claims more than is left ends the walk but keeps the samples already found.
        if (!SkipChunk(file, size)) return found;
    }
    return found;
}
} // namespace

uint32_t ReadWaveHeader(cFile* file, const char* name, tWaveHeader& header)
{
    return Walk(file, name, eWalk::kHeader, header, nullptr);
}

uint32_t ReadWholeWave(cFile* file, const char* name, tWaveHeader& header, std::vector<uint8_t>& data)
{
    const uint32_t size = Walk(file, name, eWalk::kWhole, header, &data);
    // A walk that failed part way may have filled the vector; it is emptied so that 0 goes with no
    // samples.
    if (!size) data.clear();
    return size;
}

bool IsPlayablePcm(const tWaveFormat& format, const char* name)
{
    const uint16_t bits = format.BitsPerSample();
    // The block size has to agree with the other fields: 2 channels of 16 bits need 2 * 16 / 8 = 4
    // bytes.
    if (format.Tag() == kWaveFormatPcm && (bits == 8 || bits == 16) && format.Channels() <= 2 &&
        format.BlockAlign() == format.Channels() * bits / 8)
        return true;
    cDebugSystem::SendToLog(0, "Sound: wave %s is not 8- or 16-bit PCM in one or two channels\n", name);
    return false;
}
