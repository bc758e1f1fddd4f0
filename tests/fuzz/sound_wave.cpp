// Wave files as content gives them: the header walk and the whole-file walk, then, for an
// MS-ADPCM format, the decoder over the samples found.
#include "dsound/acm_adpcm.h"
#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "sound/ds_wave_file.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
std::string Le(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xff);
    return out;
}

std::string Chunk(const std::string& id, const std::string& content)
{
    return id + Le(static_cast<uint32_t>(content.size()), 4) + content;
}

std::string Riff(const std::string& chunks)
{
    return "RIFF" + Le(static_cast<uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

std::string PcmSeed()
{
    const std::string format = Le(1, 2) + Le(1, 2) + Le(22050, 4) + Le(44100, 4) + Le(2, 2) + Le(16, 2);
    return Riff(Chunk("fmt ", format) + Chunk("LIST", "info") + Chunk("data", std::string(64, '\x10')));
}

std::string AdpcmSeed()
{
    std::string format = Le(2, 2) + Le(1, 2) + Le(22050, 4) + Le(11155, 4) + Le(64, 2) + Le(4, 2) +
                         Le(32, 2) + Le(116, 2) + Le(7, 2);
    for (int c : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232})
        format += Le(static_cast<uint16_t>(c), 2);
    std::string block = Le(1, 1) + Le(300, 2) + Le(100, 2) + Le(50, 2) + std::string(57, '\x3c');
    return Riff(Chunk("fmt ", format) + Chunk("data", block + block));
}

void Decode(const tWaveHeader& header, const std::vector<uint8_t>& data)
{
    auto stream = platform::acm::cAdpcmStream::Open(header.format.bytes.data(), header.format.bytes.size());
    if (!stream) return;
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
    file->Seek(0, 0);
    std::vector<uint8_t> samples;
    if (ReadWholeWave(file, "fuzz.wav", header, samples)) Decode(header, samples);
    file->Destroy();
    return 0;
}
