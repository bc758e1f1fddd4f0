// libjpeg reports errors by calling back, and the callback must not return, so it jumps back to
// the decode step that called the library. Each step is a function holding nothing with a
// destructor, so the jump skips no C++ clean-up; the output memory is taken between steps.
#include "d3dx8/jpeg_reader.h"

#include "quorblet/debug_system.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace platform::d3dx8
{
namespace
{
constexpr JDIMENSION kMaxJpegEdge = 8192;
// A progressive file may hold any number of scans; real ones hold a dozen or so.
constexpr int kMaxScans = 256;
// Every 8 x 8 block of the first component codes at least its DC value: one bit or more with
// Huffman codes. Arithmetic coding goes lower; a limit still keeps a tiny file from claiming a
// huge picture.
constexpr uint64_t kHuffmanBlocksPerByte = 8;
constexpr uint64_t kArithmeticBlocksPerByte = 256;

struct tDecoder
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = "";

    tDecoder() = default;
    tDecoder(const tDecoder&) = delete;
    tDecoder& operator=(const tDecoder&) = delete;
    ~tDecoder() { jpeg_destroy_decompress(&info); } // safe on a never-created decoder
};

tDecoder& DecoderOf(j_common_ptr info)
{
    return *static_cast<tDecoder*>(info->client_data);
}

[[noreturn]] void OnError(j_common_ptr info)
{
    tDecoder& decoder = DecoderOf(info);
    info->err->format_message(info, decoder.message);
    std::longjmp(decoder.jump, 1);
}

// Level -1 is a warning about damaged data; higher levels are traces, which are dropped.
void OnMessage(j_common_ptr info, int level)
{
    if (level < 0) OnError(info);
}

void OnProgress(j_common_ptr info)
{
    tDecoder& decoder = DecoderOf(info);
    if (decoder.info.input_scan_number <= kMaxScans) return;
    std::snprintf(decoder.message, sizeof(decoder.message), "more than %d scans", kMaxScans);
    std::longjmp(decoder.jump, 1);
}

// Creates the decoder and reads the headers up to the first scan.
bool ReadHeader(tDecoder& decoder, const BYTE* data, size_t size)
{
    decoder.info.err = jpeg_std_error(&decoder.errors);
    decoder.errors.error_exit = OnError;
    decoder.errors.emit_message = OnMessage;
    decoder.info.client_data = &decoder; // kept by the create call, which may itself fail
    if (setjmp(decoder.jump)) return false;
    jpeg_create_decompress(&decoder.info);
    decoder.progress.progress_monitor = OnProgress;
    decoder.info.progress = &decoder.progress;
    jpeg_mem_src(&decoder.info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&decoder.info, TRUE);
    return true;
}

// Decodes every row as B, G, R, A bytes (little-endian A8R8G8B8) into texels.
bool DecodeRows(tDecoder& decoder, uint32_t* texels)
{
    if (setjmp(decoder.jump)) return false;
    decoder.info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&decoder.info);
    while (decoder.info.output_scanline < decoder.info.output_height)
    {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(texels + size_t(decoder.info.output_scanline) *
                                                               decoder.info.output_width);
        jpeg_read_scanlines(&decoder.info, &row, 1);
    }
    jpeg_finish_decompress(&decoder.info);
    return true;
}

bool FailJpeg(const char* name, const char* reason)
{
    cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "JPEG file %s: %s\n", name, reason);
    return false;
}

// Reads the headers and checks the size they claim: within the edge limit, and no more blocks
// than the data can code.
bool ReadCheckedHeader(tDecoder& decoder, const BYTE* data, size_t size, const char* name)
{
    if (!IsJpeg(data, size)) return FailJpeg(name, "not a JPEG file");
    if (!ReadHeader(decoder, data, size)) return FailJpeg(name, decoder.message);
    const JDIMENSION width = decoder.info.image_width, height = decoder.info.image_height;
    if (width == 0 || height == 0 || width > kMaxJpegEdge || height > kMaxJpegEdge)
        return FailJpeg(name, "image size out of range");
    const uint64_t blocks = uint64_t(width + 7) / 8 * ((height + 7) / 8);
    const uint64_t perByte = decoder.info.arith_code ? kArithmeticBlocksPerByte : kHuffmanBlocksPerByte;
    if (blocks > uint64_t(size) * perByte) return FailJpeg(name, "image size larger than its data can hold");
    return true;
}
} // namespace

bool IsJpeg(const BYTE* data, size_t size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool ReadJpeg(const BYTE* data, size_t size, const char* name, tArgbImage* image)
{
    tDecoder decoder;
    if (!ReadCheckedHeader(decoder, data, size, name)) return false;
    const JDIMENSION width = decoder.info.image_width, height = decoder.info.image_height;
    tArgbImage decoded{width, height, std::vector<uint32_t>(size_t(width) * height)};
    if (!DecodeRows(decoder, decoded.texels.data())) return FailJpeg(name, decoder.message);
    *image = std::move(decoded);
    return true;
}

bool ReadJpegSize(const BYTE* data, size_t size, const char* name, UINT* width, UINT* height)
{
    tDecoder decoder;
    if (!ReadCheckedHeader(decoder, data, size, name)) return false;
    *width = decoder.info.image_width;
    *height = decoder.info.image_height;
    return true;
}
} // namespace platform::d3dx8
