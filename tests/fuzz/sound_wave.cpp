// Wave files as content gives them: the header walk and the whole-file walk, then, for an
// MS-ADPCM format, the decoder over the samples found.
#include "dsound/acm_adpcm.h"
#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "sound/ds_wave_file.h"
#include "sound/wave_writer.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// The extra chunk between format and data makes both walks step over one that is neither before
// they reach the samples.
std::string PcmSeed()
{
    return test::RiffWave({test::WaveChunk("fmt ", test::PcmFormat(1, 22050, 16)),
                           test::WaveChunk("LIST", "info"),
                           test::WaveChunk("data", std::string(64, '\x10'))});
}

std::string AdpcmSeed()
{
    using test::LittleEndian;
    // One mono block: a 7-byte preamble (1 + 2 + 2 + 2) and 57 bytes of packed nibbles make the 64
    // bytes that the format below is given. The data chunk holds two such blocks, so its length is
    // a whole number of blocks.
    const std::string block = LittleEndian(1, 1) + LittleEndian(300, 2) + LittleEndian(100, 2) +
                              LittleEndian(50, 2) + std::string(57, '\x3c');
    return test::RiffWave(
        {test::WaveChunk("fmt ", test::AdpcmFormat(1, 22050, 64)), test::WaveChunk("data", block + block)});
}

void Decode(const tWaveHeader& header, const std::vector<uint8_t>& data)
{
    auto stream = platform::acm::cAdpcmStream::Open(header.format.bytes.data(), header.format.bytes.size());
    if (!stream) return;
    // Size counts bytes while the buffer holds 16-bit samples, hence the halving. The added one
    // covers an odd count (5 bytes give 3 samples) and keeps the buffer from being empty when Size
    // is 0.
    std::vector<int16_t> out(stream->Size(data.size()) / 2 + 1);
    size_t written = 0;
    stream->Convert(data.data(), data.size(), out.data(), written);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::WriteFuzzSeeds({PcmSeed(), AdpcmSeed()});
    cDebugSystem::AddChannel(0, "UNKNOWN");
    cDebugSystem::OpenChannel(0, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    cMemFile* file = cMemFile::Create(0);
    file->Open(bytes.data(), static_cast<int64_t>(size));
    tWaveHeader header;
    ReadWaveHeader(file, "fuzz.wav", header);
    // The header walk has moved the file position, so the second walk needs it back at the start.
    // It runs whatever the first one returned.
    file->Seek(0, 0);
    std::vector<uint8_t> samples;
    if (ReadWholeWave(file, "fuzz.wav", header, samples)) Decode(header, samples);
    file->Destroy();
    return 0;
}
