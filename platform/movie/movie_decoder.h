// The video stream of one movie file decoded with FFmpeg, frame by frame in order. Going back
// means starting again from the first frame. Owns every FFmpeg object it makes.
#pragma once

#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace platform::movie
{
constexpr int kMaxMovieSide = 8192;

class cMovieDecoder
{
public:
    cMovieDecoder() = default;
    ~cMovieDecoder();
    cMovieDecoder(const cMovieDecoder&) = delete;
    cMovieDecoder& operator=(const cMovieDecoder&) = delete;

    // Opens the file's best video stream and decodes its first frame; false with error set.
    bool Open(const char* name);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    uint32_t Frames() const { return m_frames; }
    uint32_t RateNumerator() const { return m_rateNum; }
    uint32_t RateDenominator() const { return m_rateDen; }
    uint32_t DecodedFrame() const { return m_decoded; }

    // Makes frame (1-based) the decoded one; false with error set when it cannot be decoded, and
    // then there is no picture to convert until a frame decodes again.
    bool DecodeFrame(uint32_t frame);
    // Writes the decoded frame at the movie's size as 4-byte BGRA (format 0) or RGB565 (format 1)
    // rows; a frame of another size is scaled to it.
    bool Convert(int format, uint8_t* dest, int pitch, int columns, int rows);

    const std::string& Error() const { return m_error; }

private:
    bool Fail(const std::string& error);
    bool Rewind();
    bool DecodeNext();
    uint32_t CountFrames();

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_scaler = nullptr;
    int m_stream = -1;
    int m_width = 0;
    int m_height = 0;
    uint32_t m_frames = 0;
    uint32_t m_rateNum = 25;
    uint32_t m_rateDen = 1;
    uint32_t m_decoded = 0;     // frames decoded since the start; the last one is in m_frame
    bool m_havePicture = false; // m_frame holds a whole decoded picture
    bool m_drained = false;
    std::string m_error;
};
} // namespace platform::movie
