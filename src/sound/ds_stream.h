// A playing streamed sound: an MS-ADPCM file decoded 4096 compressed bytes at a time into the
// segments of a queued buffer, refilled by a thread of its own whenever segments have played.
#pragma once

#include "dsound/acm_adpcm.h"
#include "dsound/ds_buffer.h"

#include "sound/ds_wave_file.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

constexpr int kStreamSourceBlock = 4096;
constexpr int kStreamSegments = 3;

class cDSStream
{
public:
    // A stream of the file's data from the fraction given (rounded down to a 4096-byte step);
    // null, logged, when the codec, the buffer or the file cannot be had.
    static std::unique_ptr<cDSStream> Open(const std::string& name, const tWaveHeader& header, float start,
                                           bool is3D);
    ~cDSStream();
    cDSStream(const cDSStream&) = delete;
    cDSStream& operator=(const cDSStream&) = delete;

    // Hands the queued buffer to the channel, which outlives the stream; the stream keeps using it.
    std::unique_ptr<platform::ds::cBuffer> TakeBuffer() { return std::move(m_pOwnedBuffer); }
    // The first fill, play and the thread; false when the first fill already failed.
    bool Start(bool loop, std::binary_semaphore& semaphore);
    // Stops the buffer and the thread; the stream may then be freed.
    void Stop(std::binary_semaphore& semaphore);
    bool Running() const { return m_bRunning; }
    // The data is used up (or unreadable) and the thread has stopped the buffer.
    bool Ended() const { return m_bStarted && !m_bRunning; }
    void SetLooping(bool loop) { m_bLoop = loop; }
    float PlaySeconds() const;
    // Compressed bytes decoded so far, from the start of the data.
    int64_t CompressedPosition() const { return m_nPosition; }

private:
    cDSStream() = default;
    void Run(std::binary_semaphore* semaphore);
    void Refill();
    // One 4096-byte step of compressed data decoded onto the staging area; false at the end.
    bool DecodeStep();
    size_t ReadData(uint8_t* into, size_t bytes);
    // Logs why the stream cannot go on and makes it stop.
    void Break(const char* why);

    std::string m_name;
    std::unique_ptr<platform::acm::cAdpcmStream> m_pCodec;
    std::unique_ptr<platform::ds::cBuffer> m_pOwnedBuffer;
    platform::ds::cBuffer* m_pBuffer = nullptr;
    FILE* m_pFile = nullptr;
    int64_t m_nDataSize = 0;
    int64_t m_nDataOffset = 0;
    std::atomic<int64_t> m_nPosition = 0; // read by the game's thread too
    size_t m_nDecodedBlock = 0;
    int m_nEndCount = 0;
    int m_nAvgBytes = 1;
    std::vector<uint8_t> m_source;
    std::vector<int16_t> m_decoded;
    std::vector<uint8_t> m_staging;
    std::atomic<bool> m_bRunning = false;
    std::atomic<bool> m_bLoop = false;
    bool m_bStarted = false;
    bool m_bBroken = false;
    std::mutex m_stopLock;
    std::condition_variable m_stopEvent;
    bool m_bStopSignalled = false;
    std::thread m_thread;

    friend class cSndDrvDS;
};
