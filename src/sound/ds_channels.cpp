// Channels: which one a sound gets (free first, then a stopped one, then the lowest priority),
// its buffer, and starting, stopping and asking about a sound on it.
#include "sound/ds_driver.h"

#include "quorblet/debug_system.h"

#include "sound/ds_stream.h"

#include <algorithm>

namespace
{
// Gives wave sounds a channel and a buffer, and starts, stops and reports on them. Play reuses the
// channel a sound still holds, or else has ChooseChannel empty a slot, puts a new record there,
// and goes through CreateBuffer and StartOnChannel. Sound and channel point at each other by
// index, and FreeChannel clears both sides. A stopped wave sound keeps its channel until another
// sound needs it, while a stopped streaming sound gives it up at once.
constexpr int kCreateWaitMs = 100;
} // namespace

// Returns the index of a slot that is empty by then, or -1 when there are no channels or all are
// held by sounds of higher priority. The caller must fill the slot.
int cSndDrvDS::ChooseChannel(int priority)
{
    const int count = static_cast<int>(m_channels.size());
    if (count == 0) return -1;
    for (int i = 0; i < count; ++i)
        if (!m_channels[i]) return i;
    // Stopped wave sounds first; the later one of the lowest priority.
    int stopped = -1;
    for (int i = 0; i < count; ++i)
    {
        const tDSChannel& channel = *m_channels[i];
        // A channel with a stream is not taken as stopped, whatever its buffer does; it can only
        // lose its place by priority below.
        if (channel.stream || (channel.buffer && channel.buffer->IsPlaying())) continue;
        if (stopped == -1 ||
            m_sounds[channel.sound]->priority <= m_sounds[m_channels[stopped]->sound]->priority)
            stopped = i;
    }
    if (stopped != -1)
    {
        // The displaced sound was not playing, so it is not marked lost.
        FreeChannel(stopped);
        return stopped;
    }
    int lowest = 0;
    // With priorities 100, 80, 80 the `<=` picks channel 2. A new sound of priority 80 then takes
    // it, since equal is enough, and one of 79 gets -1.
    for (int i = 1; i < count; ++i)
        if (m_sounds[m_channels[i]->sound]->priority <= m_sounds[m_channels[lowest]->sound]->priority)
            lowest = i;
    tDSSound& loser = *m_sounds[m_channels[lowest]->sound];
    if (priority < loser.priority) return -1;
    // Lets GetStatus tell a sound cut off by another from one that ended; StartOnChannel clears
    // the mark.
    loser.flags |= DSSOUND_LOST;
    FreeChannel(lowest);
    return lowest;
}

void cSndDrvDS::FreeChannel(int channel)
{
    if (channel < 0 || channel >= static_cast<int>(m_channels.size()) || !m_channels[channel]) return;
    tDSChannel& record = *m_channels[channel];
    // The stream is stopped while its record still exists; the reset at the end destroys stream
    // and buffer together.
    if (record.stream) record.stream->Stop(m_semaphore);
    // SoundAt gives null for a channel whose sound is still -1, so such a record can be freed too.
    if (tDSSound* sound = SoundAt(record.sound)) sound->channel = -1;
    m_channels[channel].reset();
}

int cSndDrvDS::CreateBuffer(int channel, const tDSSound& sound)
{
    // The hold lasts to the end of the function, so it also spans the reset after a failure.
    const cDSSemaphoreHold hold(m_semaphore, kCreateWaitMs);
    const tWave& wave = *m_waves.Get(sound.wave);
    const platform::ds::tBufferFormat format{
        wave.format.Channels(), static_cast<int>(wave.format.SampleRate()), wave.format.BitsPerSample()};
    m_channels[channel]->buffer = platform::ds::cBuffer::CreateStatic(
        format, wave.data.data(), wave.data.size(), sound.params != nullptr);
    if (m_channels[channel]->buffer) return 1;
    cDebugSystem::SendToLog(0, "DS: Could not create secondary buffer. Error: %s\n",
                            GetErrorText(0x80004005));
    // Empties the slot again, so a failed creation leaves no record without a buffer behind. The
    // caller resets the sound's own channel.
    m_channels[channel].reset();
    return 0;
}

void cSndDrvDS::ApplyStartValues(tDSSound& sound, tDSChannel& channel)
{
    platform::ds::cBuffer& buffer = *channel.buffer;
    // The sum can pass the lowest volume: -9000 with an occlusion of -2000 gives -11000, which is
    // raised to -10000.
    buffer.SetVolume(std::max(sound.volume + sound.occlusionVolume, -10000));
    if (sound.params)
    {
        buffer.Set3D(*sound.params);
        if (m_bEAXInUse) buffer.SetEax(sound.eax, m_pDevice->ReverbSlot());
    }
    if (sound.pitch != 1.0f) buffer.SetFrequency(FrequencyOf(sound.pitch, buffer.Format().rate));
}

int cSndDrvDS::StartOnChannel(int sound, int channel, int restart)
{
    tDSSound& record = *m_sounds[sound];
    tDSChannel& target = *m_channels[channel];
    target.sound = sound;
    ApplyStartValues(record, target);
    // Overwrites the stored position, so later plays without restart begin at the start as well.
    if (restart) record.startPosition = 0.0f;
    target.buffer->Stop();
    const size_t size = m_waves.Get(record.wave)->data.size();
    // The position is a fraction of the wave's bytes: 0.25 of 88200 bytes starts at byte 22050.
    target.buffer->SetPlayPosition(static_cast<size_t>(static_cast<double>(size) * record.startPosition));
    target.buffer->Play(record.Has(DSSOUND_LOOP));
    record.channel = channel;
    record.flags &= ~DSSOUND_LOST;
    return 1;
}

int cSndDrvDS::Play(int sound, int restart)
{
    tDSSound* record = SoundAt(sound);
    if (!record || !m_pDevice) return 0;
    if (record->Has(DSSOUND_STREAMING)) return PlayStreaming(sound, restart);
    // A sound that still has its buffer is started again in place, without competing for a
    // channel.
    if (record->channel != -1 && m_channels[record->channel] && m_channels[record->channel]->buffer)
        return StartOnChannel(sound, record->channel, restart);
    int channel = ChooseChannel(record->priority);
    if (channel == -1) channel = ChooseChannel(record->priority);
    if (channel == -1) return 0;
    m_channels[channel] = std::make_unique<tDSChannel>();
    m_channels[channel]->sound = sound;
    if (!CreateBuffer(channel, *record))
    {
        record->channel = -1;
        return 0;
    }
    return StartOnChannel(sound, channel, restart);
}

int cSndDrvDS::Stop(int sound)
{
    tDSSound* record = SoundAt(sound);
    if (!record) return 0;
    if (record->channel == -1) return 1;
    if (record->Has(DSSOUND_STREAMING))
        FreeChannel(record->channel);
    else if (m_channels[record->channel]->buffer)
        m_channels[record->channel]->buffer->Stop();
    return 1;
}

int cSndDrvDS::GetStatus(int sound)
{
    const tDSSound* record = SoundAt(sound);
    if (!record) return 0;
    const tDSChannel* channel = record->channel != -1 ? m_channels[record->channel].get() : nullptr;
    if (!channel || !channel->buffer) return record->Has(DSSOUND_LOST) ? SNDSTAT_LOST : 0;
    if (channel->stream && !channel->stream->Running()) return 0;
    // For a stream the looping comes from the sound's flag, for a wave sound from the buffer
    // itself.
    if (channel->stream) return SNDSTAT_PLAYING | (record->Has(DSSOUND_LOOP) ? SNDSTAT_LOOPING : 0);
    if (!channel->buffer->IsPlaying()) return 0;
    return SNDSTAT_PLAYING | (channel->buffer->IsLooping() ? SNDSTAT_LOOPING : 0);
}

// The pointer belongs to the channel and dies with it, for example when a sound of higher priority
// takes the channel.
const platform::ds::cBuffer* cSndDrvDS::BufferOf(int sound) const
{
    const tDSSound* record = SoundAt(sound);
    if (!record || record->channel == -1 || !m_channels[record->channel]) return nullptr;
    return m_channels[record->channel]->buffer.get();
}

const cDSStream* cSndDrvDS::StreamOf(int sound) const
{
    const tDSSound* record = SoundAt(sound);
    if (!record || record->channel == -1 || !m_channels[record->channel]) return nullptr;
    return m_channels[record->channel]->stream.get();
}
