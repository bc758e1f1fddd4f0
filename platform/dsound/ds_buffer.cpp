// Secondary buffers as OpenAL sources: a static buffer, or queued segments for streams, with
// DirectSound's volume, frequency, 3D values and the EAX source record as filters and a send.
#include "dsound/ds_buffer.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>

namespace platform::ds
{
namespace
{
ALenum FormatOf(const tBufferFormat& format)
{
    if (format.channels == 1) return format.bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return format.bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

bool Valid(const tBufferFormat& format)
{
    return (format.channels == 1 || format.channels == 2) && (format.bits == 8 || format.bits == 16) &&
           format.rate > 0;
}

// Bytes of one sample for all channels: 16-bit stereo gives 2 * 16 / 8 = 4. Sizes and offsets are
// cut to multiples of this.
size_t FrameBytes(const tBufferFormat& format)
{
    return static_cast<size_t>(format.channels * format.bits / 8);
}

void Lowpass(ALuint filter, float gain, float gainHF)
{
    alFilteri(filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    alFilterf(filter, AL_LOWPASS_GAIN, std::clamp(gain, 0.0f, 1.0f));
    alFilterf(filter, AL_LOWPASS_GAINHF, std::clamp(gainHF, 0.0f, 1.0f));
}
} // namespace

bool cBuffer::MakeSource(bool is3D)
{
    // Clears an error left by earlier calls, so the check below sees only this one.
    alGetError();
    alGenSources(1, &m_source);
    if (alGetError() != AL_NO_ERROR)
    {
        m_source = 0;
        return false;
    }
    // A 2D buffer plays as it is, at the listener.
    alSourcei(m_source, AL_SOURCE_RELATIVE, is3D ? AL_FALSE : AL_TRUE);
    // With no rolloff, distance never lowers the volume of a 2D buffer.
    if (!is3D) alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
    return true;
}

std::unique_ptr<cBuffer> cBuffer::CreateStatic(const tBufferFormat& format, const void* data, size_t bytes,
                                               bool is3D)
{
    if (!Valid(format) || bytes < FrameBytes(format)) return nullptr;
    std::unique_ptr<cBuffer> buffer(new cBuffer(format));
    if (!buffer->MakeSource(is3D)) return nullptr;
    ALuint id = 0;
    alGenBuffers(1, &id);
    // A trailing part of a frame is dropped: 1003 bytes of 16-bit stereo become 1000. The size
    // check above makes sure at least one frame is left.
    const size_t whole = bytes - bytes % FrameBytes(format);
    alBufferData(id, FormatOf(format), data, static_cast<ALsizei>(whole), format.rate);
    // Stored before the error check, so that on failure the destructor deletes the buffer along
    // with the source.
    buffer->m_buffers.push_back(id);
    alSourcei(buffer->m_source, AL_BUFFER, static_cast<ALint>(id));
    if (alGetError() != AL_NO_ERROR) return nullptr;
    return buffer;
}

std::unique_ptr<cBuffer> cBuffer::CreateStream(const tBufferFormat& format, size_t segmentBytes, int segments,
                                               bool is3D)
{
    if (!Valid(format) || segmentBytes == 0 || segments <= 0) return nullptr;
    std::unique_ptr<cBuffer> buffer(new cBuffer(format));
    if (!buffer->MakeSource(is3D)) return nullptr;
    buffer->m_buffers.resize(segments);
    alGenBuffers(segments, buffer->m_buffers.data());
    if (alGetError() != AL_NO_ERROR)
    {
        // The names were not generated, so the destructor must not try to delete them.
        buffer->m_buffers.clear();
        return nullptr;
    }
    // All segments start out free; from here each one moves between m_free and the source's queue,
    // while m_buffers keeps the full list for deletion.
    buffer->m_free = buffer->m_buffers;
    buffer->m_nSegmentBytes = segmentBytes;
    buffer->m_bStream = true;
    return buffer;
}

// The order matters: OpenAL refuses to delete a buffer that is still attached to a source, so the
// source is stopped, detached and deleted before its buffers. Members still at zero or empty are
// skipped, which lets the Create functions drop a half-built object.
cBuffer::~cBuffer()
{
    if (m_source)
    {
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
    }
    if (!m_buffers.empty()) alDeleteBuffers(static_cast<ALsizei>(m_buffers.size()), m_buffers.data());
    if (m_directFilter) alDeleteFilters(1, &m_directFilter);
    if (m_sendFilter) alDeleteFilters(1, &m_sendFilter);
}

void cBuffer::Play(bool loop)
{
    m_bLoop = loop;
    // A stream's queue never loops itself: its owner queues the data again.
    alSourcei(m_source, AL_LOOPING, loop && !m_bStream ? AL_TRUE : AL_FALSE);
    alSourcePlay(m_source);
}

void cBuffer::Stop()
{
    // Pausing keeps the offset, so Play goes on from the same place. A real stop would rewind a
    // static buffer and mark every queued segment of a stream as processed.
    alSourcePause(m_source);
}

bool cBuffer::IsPlaying() const
{
    ALint state = AL_STOPPED;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void cBuffer::SetVolume(int hundredths)
{
    alSourcef(m_source, AL_GAIN, eax::GainOfLevel(static_cast<float>(std::clamp(hundredths, -10000, 0))));
}

// Pitch is relative to the rate of the data: 44100 on a 22050 Hz buffer gives 2.0, twice the
// speed. A value out of range leaves the pitch as it was.
bool cBuffer::SetFrequency(int hertz)
{
    if (hertz < 100 || hertz > 200000) return false;
    alSourcef(m_source, AL_PITCH, static_cast<float>(hertz) / static_cast<float>(m_format.rate));
    return true;
}

void cBuffer::SetPlayPosition(size_t bytes)
{
    const size_t frame = FrameBytes(m_format);
    // Rounded down to a frame start: with 4-byte frames, 10 becomes 8.
    alSourcei(m_source, AL_BYTE_OFFSET, static_cast<ALint>(bytes - bytes % frame));
}

// For a stream, OpenAL counts this from the start of the current queue, so segments already
// unqueued by FreeSegments are not in it; m_nBytesDone adds those up.
size_t cBuffer::PlayPosition() const
{
    ALint offset = 0;
    alGetSourcei(m_source, AL_BYTE_OFFSET, &offset);
    return static_cast<size_t>(std::max(offset, 0));
}

void cBuffer::Set3D(const t3DParams& params)
{
    SetPosition(params.position);
    SetVelocity(params.velocity);
    alSourcef(m_source, AL_REFERENCE_DISTANCE, params.minDistance);
    alSourcef(m_source, AL_MAX_DISTANCE, params.maxDistance);
    SetHeadRelative(params.headRelative);
}

void cBuffer::SetPosition(const tVect3& position)
{
    float v[3];
    ToOpenAl(position, v);
    alSourcefv(m_source, AL_POSITION, v);
}

void cBuffer::SetVelocity(const tVect3& velocity)
{
    float v[3];
    ToOpenAl(velocity, v);
    alSourcefv(m_source, AL_VELOCITY, v);
}

void cBuffer::SetHeadRelative(bool on)
{
    alSourcei(m_source, AL_SOURCE_RELATIVE, on ? AL_TRUE : AL_FALSE);
}

// Levels are summed first and turned into a gain afterwards. With lDirect -1000, lObstruction
// -2000, a ratio of 0.5 and no occlusion, the direct level is -1000 - 1000 = -2000. The
// high-frequency level takes the obstruction in full, without the LF ratio. The filters are made
// at the first call and reused.
void cBuffer::SetEax(const eax::tEaxSource& s, ALuint reverbSlot)
{
    using eax::GainOfLevel;
    if (!m_directFilter) alGenFilters(1, &m_directFilter);
    if (!m_sendFilter) alGenFilters(1, &m_sendFilter);
    // Obstruction dulls the direct path; occlusion both paths; exclusion the reverb only.
    const float occlusion = static_cast<float>(s.lOcclusion);
    Lowpass(
        m_directFilter,
        GainOfLevel(s.lDirect + s.lObstruction * s.flObstructionLFRatio +
                    occlusion * s.flOcclusionLFRatio * s.flOcclusionDirectRatio),
        GainOfLevel(static_cast<float>(s.lDirectHF + s.lObstruction) + occlusion * s.flOcclusionDirectRatio));
    Lowpass(m_sendFilter,
            GainOfLevel(s.lRoom + s.lExclusion * s.flExclusionLFRatio +
                        occlusion * s.flOcclusionLFRatio * s.flOcclusionRoomRatio),
            GainOfLevel(static_cast<float>(s.lRoomHF + s.lExclusion) + occlusion * s.flOcclusionRoomRatio));
    // OpenAL copies a filter's values when it is attached, so both must be attached again after
    // each change to take effect.
    alSourcei(m_source, AL_DIRECT_FILTER, static_cast<ALint>(m_directFilter));
    alSource3i(m_source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(reverbSlot), 0,
               static_cast<ALint>(m_sendFilter));
}

// Takes the played segments back from the queue and returns how many can be filled now. Each one
// adds m_nSegmentBytes to the total, whatever length was queued in it. This is the only place that
// refills m_free, so it has to run before QueueSegment can reuse a segment.
int cBuffer::FreeSegments()
{
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0)
    {
        ALuint done = 0;
        alSourceUnqueueBuffers(m_source, 1, &done);
        m_free.push_back(done);
        m_nBytesDone += m_nSegmentBytes;
    }
    return static_cast<int>(m_free.size());
}

int cBuffer::QueuedSegments() const
{
    ALint queued = 0, processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    // OpenAL's queued count includes processed segments not yet unqueued: 4 queued with 1
    // processed leaves 3 to play.
    return queued - processed;
}

// Returns false when no segment is free. Only a segment outside the queue may be refilled, hence
// the take from m_free; its front is the one that has been free longest. alBufferData copies the
// data, so the caller may reuse its memory at once. Queueing does not start the source: after it
// has run dry, Play is needed again.
bool cBuffer::QueueSegment(const void* data, size_t bytes)
{
    if (m_free.empty()) return false;
    const ALuint id = m_free.front();
    m_free.erase(m_free.begin());
    alGetError();
    alBufferData(id, FormatOf(m_format), data, static_cast<ALsizei>(bytes), m_format.rate);
    alSourceQueueBuffers(m_source, 1, &id);
    return alGetError() == AL_NO_ERROR;
}
} // namespace platform::ds
