/*
 * Turns a movie file into pictures on demand: packets of one video stream are read, fed to the
 * FFmpeg decoder, and the resulting frame is converted to the caller's pixel layout. Open must
 * succeed before DecodeFrame or Convert is used. Decoding only runs forward, so m_decoded doubles
 * as the position in the stream, and an earlier frame costs a rewind and a fresh run from the
 * start. Fail stores the reason for a failed step in m_error.
 */
#include "movie/movie_decoder.h"

#include <algorithm>

// FFmpeg's headers are plain C; without this wrapper the linker would look for C++-mangled names.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace platform::movie
{
cMovieDecoder::~cMovieDecoder()
{
    // Each of these calls accepts the null of an object never made, so Open can return at any step
    // and leave the cleaning to the destructor.
    sws_freeContext(m_scaler);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
}

bool cMovieDecoder::Fail(const std::string& error)
{
    m_error = error;
    return false;
}

bool cMovieDecoder::Open(const char* name)
{
    // The log level belongs to the whole process, not to this movie alone.
    av_log_set_level(AV_LOG_QUIET);
    if (avformat_open_input(&m_format, name, nullptr, nullptr) < 0)
        return Fail("cannot open or recognise the file");
    if (avformat_find_stream_info(m_format, nullptr) < 0) return Fail("no stream information");
    const AVCodec* codec = nullptr;
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (m_stream < 0 || !codec) return Fail("no decodable video stream");
    const AVStream* stream = m_format->streams[m_stream];
    m_codec = avcodec_alloc_context3(codec);
    if (!m_codec || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0)
        return Fail("out of memory");
    m_codec->thread_count = 1;
    if (avcodec_open2(m_codec, codec, nullptr) < 0) return Fail("the video decoder does not open");
    m_width = stream->codecpar->width;
    m_height = stream->codecpar->height;
    if (m_width <= 0 || m_height <= 0 || m_width > kMaxMovieSide || m_height > kMaxMovieSide)
        return Fail("bad frame size");
    // The average rate is preferred, then the container's base rate; when neither is usable the
    // 25/1 defaults stay.
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
    {
        m_rateNum = static_cast<uint32_t>(rate.num);
        m_rateDen = static_cast<uint32_t>(rate.den);
    }
    // Both must exist before CountFrames, which reads through m_packet.
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_frame || !m_packet) return Fail("out of memory");
    m_frames = stream->nb_frames > 0 ? static_cast<uint32_t>(stream->nb_frames) : CountFrames();
    if (m_frames == 0) return Fail("the movie has no frames");
    return DecodeFrame(1);
}

// Containers that do not store the count: count the stream's packets, then start again.
uint32_t cMovieDecoder::CountFrames()
{
    uint32_t count = 0;
    while (av_read_frame(m_format, m_packet) >= 0)
    {
        if (m_packet->stream_index == m_stream) ++count;
        av_packet_unref(m_packet);
    }
    // Counting has read the file to its end, so decoding needs the rewind; a failed one gives 0,
    // which Open refuses.
    return Rewind() ? count : 0;
}

bool cMovieDecoder::Rewind()
{
    // The second attempt names no stream and accepts any landing point, aiming at 0.
    if (av_seek_frame(m_format, m_stream, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(m_format, -1, INT64_MIN, 0, INT64_MAX, 0) < 0)
        return Fail("cannot go back to the start");
    // Drops frames buffered from the old position and ends draining; a drained decoder takes no
    // new packets until it is flushed.
    avcodec_flush_buffers(m_codec);
    m_decoded = 0;
    m_havePicture = false;
    m_drained = false;
    return true;
}

bool cMovieDecoder::DecodeNext()
{
    // Receiving a frame drops the previous picture, whatever comes of it.
    m_havePicture = false;
    for (;;)
    {
        const int got = avcodec_receive_frame(m_codec, m_frame);
        if (got == 0)
        {
            if (m_frame->width <= 0 || m_frame->height <= 0 || m_frame->width > kMaxMovieSide ||
                m_frame->height > kMaxMovieSide)
                return Fail("a frame has a bad size");
            ++m_decoded;
            m_havePicture = true;
            return true;
        }
        // EAGAIN only means the decoder wants more input before it can give a frame.
        if (got != AVERROR(EAGAIN)) return Fail("the movie ends early or a frame is damaged");
        if (m_drained) return Fail("the movie ends early");
        const int read = av_read_frame(m_format, m_packet);
        if (read < 0)
        {
            // The decoder may still hold delayed frames at the end of the file; the null packet
            // makes it release them over the next rounds.
            m_drained = true;
            avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        const bool ours = m_packet->stream_index == m_stream;
        const int sent = ours ? avcodec_send_packet(m_codec, m_packet) : 0;
        av_packet_unref(m_packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) return Fail("a frame is damaged");
    }
}

bool cMovieDecoder::DecodeFrame(uint32_t frame)
{
    if (frame == 0 || frame > m_frames) return Fail("no such frame");
    // With m_decoded at 5, frame 8 decodes three more, while frame 3 rewinds to 0 and decodes
    // three from the start.
    if (frame < m_decoded && !Rewind()) return false;
    while (m_decoded < frame)
        if (!DecodeNext()) return false;
    return true;
}

bool cMovieDecoder::Convert(int format, uint8_t* dest, int pitch, int columns, int rows)
{
    if (!m_havePicture) return Fail("no decoded frame to copy");
    if (columns <= 0 || rows <= 0) return false;
    const AVPixelFormat target = format == 0 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGB565LE;
    // The cached context is rebuilt whenever the frame's size or layout differs from the last one.
    m_scaler = sws_getCachedContext(m_scaler, m_frame->width, m_frame->height,
                                    static_cast<AVPixelFormat>(m_frame->format), m_width, m_height, target,
                                    SWS_POINT, nullptr, nullptr, nullptr);
    if (!m_scaler) return Fail("no pixel conversion for this movie");
    // Whole rows go through a frame of the movie's size; only what fits reaches dest.
    uint8_t* planes[4] = {};
    int pitches[4] = {};
    // Rows are padded to 16 bytes: a 565 row of 101 pixels needs 202 bytes but takes 208, hence
    // the row-by-row copy with separate pitches.
    if (av_image_alloc(planes, pitches, m_width, m_height, target, 16) < 0) return Fail("out of memory");
    sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, m_frame->height, planes, pitches);
    // The caller keeps columns within m_width and rows within m_height, as the copy reads from an
    // image of just that size.
    const int bytes = columns * (format == 0 ? 4 : 2);
    for (int row = 0; row < rows; ++row)
        std::copy_n(planes[0] + static_cast<ptrdiff_t>(row) * pitches[0], bytes,
                    dest + static_cast<ptrdiff_t>(row) * pitch);
    av_freep(&planes[0]);
    return true;
}
} // namespace platform::movie
