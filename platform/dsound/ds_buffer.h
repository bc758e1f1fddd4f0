// Stand-in for DirectSound's secondary buffers: an OpenAL source that plays either one static
// buffer of samples (a wave sound) or a queue of segments that its owner refills (a stream, in
// place of a ring buffer with notification positions).
#pragma once

#include "dsound/ds_device.h"
#include "dsound/eax_properties.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace platform::ds
{
struct tBufferFormat
{
    int channels;
    int rate;
    int bits; // 8 or 16
};

// What DirectSound keeps of a 3D buffer.
struct t3DParams
{
    tVect3 position{0, 0, 0};
    tVect3 velocity{0, 0, 0};
    float minDistance = 1.0f;
    float maxDistance = 300.0f;
    bool headRelative = false;
};

class cBuffer
{
public:
    // A buffer holding the samples; null when OpenAL refuses the source or the format.
    static std::unique_ptr<cBuffer> CreateStatic(const tBufferFormat& format, const void* data, size_t bytes,
                                                 bool is3D);
    // A buffer of segments of the size given, all free until queued.
    static std::unique_ptr<cBuffer> CreateStream(const tBufferFormat& format, size_t segmentBytes,
                                                 int segments, bool is3D);
    ~cBuffer();
    cBuffer(const cBuffer&) = delete;
    cBuffer& operator=(const cBuffer&) = delete;

    void Play(bool loop);
    void Stop();
    bool IsPlaying() const;
    bool IsLooping() const { return m_bLoop; }
    void SetVolume(int hundredths);
    // false when the rate is outside what the mixer takes.
    bool SetFrequency(int hertz);
    // Byte offsets into the samples (a stream: into the data queued since it started).
    void SetPlayPosition(size_t bytes);
    size_t PlayPosition() const;
    void Set3D(const t3DParams& params);
    void SetPosition(const tVect3& position);
    void SetVelocity(const tVect3& velocity);
    void SetHeadRelative(bool on);
    // The source's reverb send and filters from its EAX source record.
    void SetEax(const eax::tEaxSource& source, ALuint reverbSlot);

    // Streams: segments that played out and may be filled again, and one filled segment queued.
    int FreeSegments();
    bool QueueSegment(const void* data, size_t bytes);
    // Segments queued and not yet played out.
    int QueuedSegments() const;
    // Bytes of segments that finished playing since the stream started.
    size_t BytesPlayed() const { return m_nBytesDone; }
    size_t SegmentBytes() const { return m_nSegmentBytes; }
    const tBufferFormat& Format() const { return m_format; }

private:
    explicit cBuffer(const tBufferFormat& format) : m_format(format) {}
    bool MakeSource(bool is3D);

    tBufferFormat m_format;
    ALuint m_source = 0;
    std::vector<ALuint> m_buffers;
    std::vector<ALuint> m_free; // stream segments waiting for data
    ALuint m_directFilter = 0;
    ALuint m_sendFilter = 0;
    size_t m_nSegmentBytes = 0;
    std::atomic<size_t> m_nBytesDone = 0; // written by the stream's thread, read by the game's
    bool m_bStream = false;
    bool m_bLoop = false;
};
} // namespace platform::ds
