// MS-ADPCM decoding: our decoder against FFmpeg's decoder of the same blocks, in the same
// process. The ratio printed is FFmpeg's time over ours: at 1.0 and above ours is as fast.
#include "dsound/acm_adpcm.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr int kBlockAlign = 1024;
constexpr int kBlocks = 256;
constexpr int kRate = 44100;

// The format record of mono MS-ADPCM in 1024-byte blocks with the standard coefficients.
std::vector<uint8_t> Format()
{
    std::vector<uint8_t> f = {2, 0,    1,    0, 0x44, 0xac, 0, 0,    0x00, 0x58, 0,
                              0, 0x00, 0x04, 4, 0,    32,   0, 0xf4, 7,    7,    0};
    for (int c : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232})
    {
        f.push_back(static_cast<uint8_t>(c & 0xff));
        f.push_back(static_cast<uint8_t>(c >> 8 & 0xff));
    }
    return f;
}

// Blocks with valid headers and varied small corrections, as a coded tone has them (large ones in
// a row would grow the step until FFmpeg warns about every nibble).
const std::vector<uint8_t>& Blocks()
{
    static const std::vector<uint8_t> blocks = []
    {
        std::mt19937 random(7);
        std::vector<uint8_t> data(static_cast<size_t>(kBlocks) * kBlockAlign);
        for (size_t b = 0; b < kBlocks; ++b)
        {
            uint8_t* block = data.data() + b * kBlockAlign;
            block[0] = static_cast<uint8_t>(random() % 7);
            block[1] = 0x40;
            static const uint8_t kNibbles[] = {0, 1, 2, 3, 4, 12, 13, 14, 15};
            for (int i = 7; i < kBlockAlign; ++i)
                block[i] = static_cast<uint8_t>(kNibbles[random() % 9] << 4 | kNibbles[random() % 9]);
        }
        return data;
    }();
    return blocks;
}

void OurDecoder(benchmark::State& state)
{
    const std::vector<uint8_t> format = Format();
    const auto stream = platform::acm::cAdpcmStream::Open(format.data(), format.size());
    const std::vector<uint8_t>& blocks = Blocks();
    std::vector<int16_t> out(stream->Size(blocks.size()) / 2);
    for (auto _ : state)
    {
        size_t written = 0;
        stream->Convert(blocks.data(), blocks.size(), out.data(), written);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(blocks.size()));
}

void FfmpegDecoder(benchmark::State& state)
{
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_MS);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->sample_rate = kRate;
    av_channel_layout_default(&context->ch_layout, 1);
    context->block_align = kBlockAlign;
    if (avcodec_open2(context, codec, nullptr) < 0)
    {
        state.SkipWithError("FFmpeg has no MS-ADPCM decoder");
        return;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<uint8_t> blocks = Blocks();
    for (auto _ : state)
        for (int b = 0; b < kBlocks; ++b)
        {
            packet->data = blocks.data() + static_cast<size_t>(b) * kBlockAlign;
            packet->size = kBlockAlign;
            avcodec_send_packet(context, packet);
            while (avcodec_receive_frame(context, frame) == 0)
                benchmark::DoNotOptimize(frame->data[0]);
        }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(blocks.size()));
    av_frame_free(&frame);
    packet->data = nullptr;
    packet->size = 0;
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

BENCHMARK(OurDecoder)->Apply(bench::Repeated);
BENCHMARK(FfmpegDecoder)->Apply(bench::Repeated);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(argc, argv,
                                {{"OurDecoder", "FfmpegDecoder", "MS-ADPCM decoding, FFmpeg over ours"}});
}
