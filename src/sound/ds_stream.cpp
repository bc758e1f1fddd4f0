// Streamed sounds: the thread that refills the queued segments, the decoding of the file step by
// step with looping and the silence after the end, and how the driver makes and plays them.
#include "sound/ds_stream.h"

#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/file_manager.h"
#include "quorblet/pak.h"

#include "sound/ds_driver.h"
#include "sound/ds_semaphore.h"
#include "sound/sound_log.h"

#include <algorithm>
#include <cstring>

namespace
{
// Plays long sounds from disk with little memory. Playing opens the file at a start fraction,
// hands the queued buffer to a channel, fills the first segments on the caller's thread and only
// then starts the refill thread. That thread wakes every few milliseconds, and when a segment is
// free it takes the driver's semaphore, reads compressed steps, decodes them and queues the
// result. Stopping clears the running flag, lets a refill under way finish, stops the buffer and
// joins the thread, in that order.
constexpr int kNotifyWaitMs = 10;
// Bounds the refill thread's wait for the semaphore and also Stop's wait for a refill under way.
constexpr int kRefillWaitMs = 2000;
constexpr int kEndRefills = 5; // refills of silence after the data before the stream stops itself
constexpr size_t kLongestName = 255;

// The header of a file read through the file manager; a data size of 0 when it cannot be read.
uint32_t StreamHeader(const char* name, tWaveHeader& header)
{
    cFile* file = fileManager ? fileManager->Open(name, FILE_MODE_READ) : nullptr;
    if (!file) return 0;
    const uint32_t size = ReadWaveHeader(file, name, header);
    fileManager->Close(file);
    return size;
}
} // namespace

std::unique_ptr<cDSStream> cDSStream::Open(const std::string& name, const tWaveHeader& header, float start,
                                           bool is3D)
{
    // The constructor is private, so make_unique cannot reach it. From here on an early return
    // frees what was opened so far through the destructor.
    std::unique_ptr<cDSStream> stream(new cDSStream);
    stream->m_name = name;
    stream->m_pCodec =
        platform::acm::cAdpcmStream::Open(header.format.bytes.data(), header.format.bytes.size());
    if (!stream->m_pCodec)
    {
        cDebugSystem::SendToLog(0, "SOUND: Cannot open acm stream\n");
        return nullptr;
    }
    const auto& codec = *stream->m_pCodec;
    stream->m_nDecodedBlock = codec.Size(kStreamSourceBlock);
    // A segment holds two decoded steps, so an ordinary refill of one segment reads 8192
    // compressed bytes.
    const size_t segment = 2 * stream->m_nDecodedBlock;
    stream->m_pOwnedBuffer = platform::ds::cBuffer::CreateStream({codec.Channels(), codec.SampleRate(), 16},
                                                                 segment, kStreamSegments, is3D);
    // The plain pointer stays valid for the stream after TakeBuffer has moved the ownership to the
    // channel.
    stream->m_pBuffer = stream->m_pOwnedBuffer.get();
    if (!stream->m_pBuffer)
    {
        cDebugSystem::SendToLog(kDSChannel, "Could not create a sound buffer - %s\n",
                                cSndDrvDS::GetErrorText(0x80004005));
        return nullptr;
    }
    // Bytes of decoded 16-bit sound per second, used to turn bytes into time: stereo at 44100
    // gives 176400.
    stream->m_nAvgBytes = codec.Channels() * 2 * codec.SampleRate();
    stream->m_nDataSize = header.dataSize;
    stream->m_nDataOffset = header.dataOffset;
    // Integer division drops the part step. With 100000 bytes and a start of 0.5, 50000 / 4096 is
    // 12, so playing begins at byte 49152.
    const int64_t startOffset = static_cast<int64_t>(static_cast<double>(header.dataSize) * start) /
                                kStreamSourceBlock * kStreamSourceBlock;
    const int64_t position = std::clamp<int64_t>(startOffset, 0, header.dataSize);
    stream->m_nPosition = position;
    const char* full = fileManager ? fileManager->GetFullPath(name.c_str()) : nullptr;
    stream->m_pFile = full ? PakFopen(full, "rb") : nullptr;
    if (!stream->m_pFile ||
        PakFseek(stream->m_pFile, static_cast<long>(header.dataOffset + position), SEEK_SET))
        return nullptr;
    stream->m_source.resize(kStreamSourceBlock);
    // The decoded size is in bytes but the vector holds 16-bit samples.
    stream->m_decoded.resize(stream->m_nDecodedBlock / sizeof(int16_t));
    return stream;
}

cDSStream::~cDSStream()
{
    // Only reached with a live thread when Stop was not called. A std::thread destroyed while
    // joinable ends the program, so it is signalled and joined here.
    if (m_thread.joinable())
    {
        m_bRunning = false;
        {
            // The flag changes under the lock, so the thread cannot miss the signal between
            // testing the flag and going to sleep.
            const std::lock_guard<std::mutex> lock(m_stopLock);
            m_bStopSignalled = true;
        }
        m_stopEvent.notify_all();
        m_thread.join();
    }
    // Comes after the join, since the thread reads from this file.
    if (m_pFile) PakFclose(m_pFile);
}

bool cDSStream::Start(bool loop, std::binary_semaphore& semaphore)
{
    // Set before the first fill, because DecodeStep already uses it when the data is shorter than
    // that fill.
    m_bLoop = loop;
    // Runs before the thread exists, so no other refill can overlap it.
    Refill();
    m_bRunning = !m_bBroken;
    // From now on Refill asks the buffer for its free segments, and Ended() can become true.
    m_bStarted = true;
    if (!m_bRunning) return false;
    m_pBuffer->Play(true);
    m_thread = std::thread(&cDSStream::Run, this, &semaphore);
    return true;
}

void cDSStream::Stop(std::binary_semaphore& semaphore)
{
    // Cleared first, so that no refill starts after the one the semaphore lets finish.
    m_bRunning = false;
    {
        // Taken and given back at once: the point is only to wait for a refill under way. It must
        // be free again before the join, as the thread may be waiting for it too.
        const cDSSemaphoreHold hold(semaphore, kRefillWaitMs);
    }
    m_pBuffer->Stop();
    {
        const std::lock_guard<std::mutex> lock(m_stopLock);
        m_bStopSignalled = true;
    }
    m_stopEvent.notify_all();
    // Every wait of the thread is bounded, so it ends soon; it must have ended before the
    // stream's memory goes.
    if (m_thread.joinable()) m_thread.join();
}

void cDSStream::Run(std::binary_semaphore* semaphore)
{
    while (m_bRunning)
    {
        std::unique_lock<std::mutex> lock(m_stopLock);
        // True only when the stop was signalled; a timeout returns false and the thread goes on to
        // look for free segments.
        if (m_stopEvent.wait_for(lock, std::chrono::milliseconds(kNotifyWaitMs),
                                 [this] { return m_bStopSignalled; }))
        {
            std::printf("Thread: got the finish event... notify the main process and exit\n");
            return;
        }
        // Released before the refill, so that Stop can set its flag without waiting for the
        // decoding.
        lock.unlock();
        if (m_pBuffer->FreeSegments() == 0) continue;
        const cDSSemaphoreHold hold(*semaphore, kRefillWaitMs);
        // Tested again because Stop may have cleared it while this thread waited for the
        // semaphore.
        if (m_bRunning) Refill();
    }
    std::printf("Thread exit\n");
}

// Only marks the stream; Refill sees the mark, stops the buffer and ends the thread's loop.
void cDSStream::Break(const char* why)
{
    cDebugSystem::SendToLog(kDSChannel, "Sound: stream '%s' %s; it stops\n", m_name.c_str(), why);
    m_bBroken = true;
}

size_t cDSStream::ReadData(uint8_t* into, size_t bytes)
{
    // Reading stops at the data size from the header, so chunks after the sound data are not
    // decoded. Data of 10000 bytes comes as 4096, 4096, 1808 and then 0.
    const auto left = static_cast<size_t>(std::max<int64_t>(m_nDataSize - m_nPosition, 0));
    const size_t wanted = std::min(bytes, left);
    const size_t read = wanted ? std::fread(into, 1, wanted, m_pFile) : 0;
    m_nPosition += static_cast<int64_t>(read);
    // Less than the header promised: the file was cut short or went away.
    if (read < wanted) Break("could not be read");
    return read;
}

bool cDSStream::DecodeStep()
{
    size_t read = ReadData(m_source.data(), kStreamSourceBlock);
    // A looping stream fills the rest of the step from the start of the data, so there is no gap
    // at the seam: after 1808 last bytes it reads 2288 from the front, and the position becomes
    // 2288.
    if (read < kStreamSourceBlock && m_bLoop && !m_bBroken)
    {
        PakFseek(m_pFile, static_cast<long>(m_nDataOffset), SEEK_SET);
        m_nPosition = 0;
        read += ReadData(m_source.data() + read, kStreamSourceBlock - read);
    }
    if (m_bBroken) return false;
    size_t written = 0;
    // Nothing read is the plain end of the data and no error; then nothing is decoded or added.
    if (read > 0 &&
        (m_pCodec->Convert(m_source.data(), read, m_decoded.data(), written) != platform::acm::ACM_OK ||
         written == 0))
    {
        Break("holds a bad block");
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(m_decoded.data());
    m_staging.insert(m_staging.end(), bytes, bytes + written);
    // A looping stream has no end; one that does not loop ends with its last short step.
    return m_bLoop || read == kStreamSourceBlock;
}

void cDSStream::Refill()
{
    const size_t segment = m_pBuffer->SegmentBytes();
    // The first fill leaves one of the three segments free and queues two.
    const int free = m_bStarted ? m_pBuffer->FreeSegments() : kStreamSegments - 1;
    for (int s = 0; s < free && !m_bBroken; ++s)
    {
        m_staging.clear();
        // The work is done in the condition. Once the end has been counted nothing more is
        // decoded, so later segments are all silence.
        while (m_staging.size() < segment && m_nEndCount == 0 && DecodeStep())
        {
        }
        if (m_staging.size() < segment)
        {
            // The segment in which the data ends counts as 1 and each silent one after it adds 1,
            // so the stream stops at 6, after five segments of pure silence.
            if (m_nEndCount == 0 || m_staging.empty()) ++m_nEndCount;
            // Zero is silence in 16-bit sound, so the padding makes no noise.
            m_staging.resize(segment, 0);
        }
        m_pBuffer->QueueSegment(m_staging.data(), segment);
    }
    if (m_nEndCount > kEndRefills || m_bBroken)
    {
        // Stopping here gives the queued silence time to push the last real sound out first.
        // Clearing the flag ends Run and makes Ended() true.
        m_pBuffer->Stop();
        m_bRunning = false;
        return;
    }
    // A segment that ran dry stops the source; it goes on once there is data again.
    if (m_bStarted && m_bRunning && !m_pBuffer->IsPlaying()) m_pBuffer->Play(true);
}

float cDSStream::PlaySeconds() const
{
    // The start fraction is not added, so the time does not tell the place in the file. With
    // 176400 bytes a second, 352800 bytes give 2 seconds.
    return static_cast<float>(m_pBuffer->BytesPlayed() + m_pBuffer->PlayPosition()) /
           static_cast<float>(m_nAvgBytes);
}

// Only registers the sound and returns its number, or -1; the stream itself is opened by
// PlayStreaming.
int cSndDrvDS::NewStreamingSound(const char* file, int use3D, int)
{
    if (!m_bCodec || !file) return -1;
    // Opened only to learn whether the file exists. A name over the length limit is treated as not
    // found.
    cFile* opened =
        std::strlen(file) <= kLongestName && fileManager ? fileManager->Open(file, FILE_MODE_READ) : nullptr;
    if (!opened)
    {
        cDebugSystem::SendToLog(kDSChannel, "**** file not found: '%s'\n", file);
        return -1;
    }
    fileManager->Close(opened);
    const int sound = AllocSound();
    if (sound == -1)
    {
        cDebugSystem::SendToLog(kDSChannel, "**** no space for streaming sound: '%s'\n", file);
        return -1;
    }
    tDSSound& made = *m_sounds[sound];
    made.flags |= DSSOUND_STREAMING;
    made.name = file;
    // The presence of these parameters is what marks the sound as 3D when it is played.
    if (use3D) made.params = std::make_unique<platform::ds::t3DParams>();
    tWaveHeader header;
    if (!StreamHeader(file, header) || header.format.Empty())
    {
        // The slot is given back before the sound is counted, so m_nSounds stays right.
        m_sounds[sound].reset();
        return -1;
    }
    // Compressed bytes over compressed bytes per second: 441000 / 22050 gives 20 seconds.
    made.duration = static_cast<float>(header.dataSize) / static_cast<float>(header.format.AvgBytesPerSec());
    ++m_nSounds;
    return sound;
}

int cSndDrvDS::PlayStreaming(int sound, int restart)
{
    tDSSound* record = SoundAt(sound);
    if (!record) return 0;
    // A sound that already plays gives up its channel first, so playing it again does not occupy
    // two.
    if (record->channel != -1) FreeChannel(record->channel);
    const int channel = ChooseChannel(record->priority);
    if (channel == -1) return 0;
    tWaveHeader header;
    if (!StreamHeader(record->name.c_str(), header) || header.format.Empty()) return 0;
    // Overwrites the stored fraction, so later plays without restart begin at the front too.
    if (restart) record->startPosition = 0.0f;
    std::unique_ptr<cDSStream> stream =
        cDSStream::Open(record->name, header, record->startPosition, record->params != nullptr);
    if (!stream) return 0;
    m_channels[channel] = std::make_unique<tDSChannel>();
    tDSChannel& target = *m_channels[channel];
    target.sound = sound;
    target.stream = std::move(stream);
    // The channel owns the buffer from here, while the stream goes on filling it through its plain
    // pointer.
    target.buffer = target.stream->TakeBuffer();
    // Applied before Start, so the first audible samples already have the sound's own values.
    ApplyStartValues(*record, target);
    record->flags &= ~DSSOUND_LOST;
    record->channel = channel;
    if (target.stream->Start(record->Has(DSSOUND_LOOP), m_semaphore)) return 1;
    FreeChannel(channel); // its first block could not be decoded
    return 0;
}
