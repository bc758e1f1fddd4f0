// The listener, the driver's global values and the values of one sound: 3D position, distances,
// loop, pitch, play position, priority, volume, and the EAX levels (occlusion as volume without EAX).
#include "sound/ds_driver.h"

#include "quorblet/debug_system.h"

#include "sound/ds_stream.h"

#include <algorithm>
#include <cmath>

namespace
{
// Where the listener's vectors are kept: position, velocity, front, top.
int ListenerSlotOf(FLS_ENUMS what)
{
    // The slots index m_listener, and SetListener relies on front being 2 and top being 3. Other
    // kinds give -1, which the callers must test before indexing.
    switch (what)
    {
    case FLS_POSITION:
        return 0;
    case FLS_VELOCITY:
        return 1;
    case FLS_ORIENTFRONT:
        return 2;
    case FLS_ORIENTTOP:
        return 3;
    default:
        return -1;
    }
}

// A value from the engine as an int within bounds (NaN as the high one).
int ClampedInt(float value, int low, int high)
{
    // clamp would hand NaN through, and turning NaN into an int is undefined, so it is caught
    // first.
    if (std::isnan(value)) return high;
    return static_cast<int>(std::clamp(value, static_cast<float>(low), static_cast<float>(high)));
}
} // namespace

int FrequencyOf(float pitch, int rate)
{
    // Computed in double, so that a large product is not rounded before the test. A pitch of 1.5
    // at 22050 gives 33075; zero, negative, huge and NaN results all give 0.
    const double hertz = static_cast<double>(pitch) * rate;
    return hertz > 0.0 && hertz < 1e9 ? static_cast<int>(hertz) : 0;
}

int cSndDrvDS::SetListener(FLS_ENUMS what, const tVect3& value)
{
    const int slot = ListenerSlotOf(what);
    // An unknown kind, or no device, still returns 1, and the value is not stored.
    if (slot == -1 || !m_pDevice) return 1;
    m_listener[slot] = value;
    if (what == FLS_POSITION) m_pDevice->SetListenerPosition(value);
    if (what == FLS_VELOCITY) m_pDevice->SetListenerVelocity(value);
    // The device takes both vectors together, so the one that did not change is sent again from
    // the slots. Setting front and then top therefore sends two orientations.
    if (what == FLS_ORIENTFRONT || what == FLS_ORIENTTOP)
        m_pDevice->SetListenerOrientation(m_listener[2], m_listener[3]);
    return 1;
}

int cSndDrvDS::GetListener(FLS_ENUMS what, tVect3& value)
{
    const int slot = ListenerSlotOf(what);
    // For an unknown kind the caller's value is left as it was, though the result is 1.
    if (slot != -1) value = m_listener[slot];
    return 1;
}

int cSndDrvDS::Set(FLS_ENUMS what, float value)
{
    switch (what)
    {
    case FLS_ENVIRONMENT:
        SelectEnvironment(static_cast<int>(value));
        break;
    case FLS_VOLUME:
        // Kept in hundredths: -12.5 becomes -1250, values above 0 become 0 and values below -100
        // become -10000. It is remembered even without a device.
        m_nMasterVolume = ClampedInt(value * 100.0f, -10000, 0);
        if (m_pDevice) m_pDevice->SetMasterVolume(m_nMasterVolume);
        break;
    case FLS_MEMORYLIMIT:
        ds_waveMemoryLimit = ClampedInt(value, 0, INT32_MAX);
        break;
    case FLS_ENVIRONMENTSIZE:
        if (m_bEAXInUse)
        {
            // Works on a copy of the current record, so that just the size differs from what is in
            // use.
            platform::eax::tEaxListener listener = m_current;
            listener.flEnvironmentSize = value;
            SetReverbNow(listener);
        }
        break;
    default:
        break;
    }
    return 1;
}

int cSndDrvDS::Get(FLS_ENUMS what, float& value)
{
    // The master volume is the only value that can be asked for; for others the caller's value
    // stays untouched.
    if (what != FLS_VOLUME) return 0;
    value = static_cast<float>(m_nMasterVolume) * 0.01f;
    return 1;
}

int cSndDrvDS::SetSound(int sound, FLS_ENUMS what, const tVect3& value)
{
    tDSSound* record = SoundAt(sound);
    if (!record) return 0;
    // Other kinds are accepted and ignored, while a position or velocity for a sound without 3D
    // parameters is refused with 0.
    if (what != FLS_POSITION && what != FLS_VELOCITY) return 1;
    if (!record->params) return 0;
    tVect3& stored = what == FLS_POSITION ? record->params->position : record->params->velocity;
    // An unchanged vector is not sent to the buffer again.
    if (stored.x == value.x && stored.y == value.y && stored.z == value.z) return 1;
    // Kept in the record even when the sound has no channel, so GetSound returns it either way.
    stored = value;
    const tDSChannel* channel = record->channel != -1 ? m_channels[record->channel].get() : nullptr;
    if (channel && channel->buffer)
    {
        if (what == FLS_POSITION)
            channel->buffer->SetPosition(value);
        else
            channel->buffer->SetVelocity(value);
    }
    return 1;
}

int cSndDrvDS::GetSound(int sound, FLS_ENUMS what, tVect3& value)
{
    const tDSSound* record = SoundAt(sound);
    if (!record) return 0;
    // A sound without 3D parameters still returns 1 but leaves the caller's value alone.
    if ((what == FLS_POSITION || what == FLS_VELOCITY) && record->params)
        value = what == FLS_POSITION ? record->params->position : record->params->velocity;
    return 1;
}

void cSndDrvDS::SetPitch(tDSSound& sound, float pitch)
{
    // Changes too small to matter are dropped: at a pitch of 1.0, 0.9995 is ignored and 1.0002 is
    // applied. The comparison is with the last pitch accepted, so slow drift takes effect once it
    // leaves the band.
    if (pitch > sound.pitch * 0.999f && pitch < sound.pitch * 1.0001f) return;
    sound.pitch = pitch;
    const tDSChannel* channel = sound.channel != -1 ? m_channels[sound.channel].get() : nullptr;
    if (!channel || !channel->buffer) return;
    // Scaled from the rate of the buffer's own format and not from the current frequency, so
    // repeated changes do not multiply up.
    const int frequency = FrequencyOf(pitch, channel->buffer->Format().rate);
    if (!channel->buffer->SetFrequency(frequency))
        cDebugSystem::SendToLog(kDSChannel, "Error setting pitch: %f (%d)\n", pitch, frequency);
}

void cSndDrvDS::SetEaxValue(tDSSound& sound, FLS_ENUMS what, float value)
{
    switch (what)
    {
    case FLS_ENVIRONMENT:
        // The room level may go up to 1000, while the other three only lower the sound and end at
        // 0.
        sound.eax.lRoom = ClampedInt(value, -10000, 1000);
        break;
    case FLS_EXCLUSION:
        sound.eax.lExclusion = ClampedInt(value, -10000, 0);
        break;
    case FLS_OBSTRUCTION:
        sound.eax.lObstruction = ClampedInt(value, -10000, 0);
        break;
    // Occlusion comes here, as SetSound passes on only the four EAX kinds.
    default:
        sound.eax.lOcclusion = ClampedInt(value, -10000, 0);
        break;
    }
    // With EAX the occlusion goes to the buffer as a property, so the volume that replaces it
    // without EAX must not be added as well.
    sound.occlusionVolume = 0;
    const tDSChannel* channel = sound.channel != -1 ? m_channels[sound.channel].get() : nullptr;
    // The whole EAX record is sent and not just the changed level, and only for 3D sounds that
    // have a buffer.
    if (channel && channel->buffer && sound.params)
        channel->buffer->SetEax(sound.eax, m_pDevice->ReverbSlot());
}

int cSndDrvDS::SetSound(int sound, FLS_ENUMS what, float value)
{
    tDSSound* record = SoundAt(sound);
    if (!record) return 0;
    tDSChannel* channel = record->channel != -1 ? m_channels[record->channel].get() : nullptr;
    // A buffer is found only by way of a channel, so the cases below may use the channel once they
    // know the buffer is there.
    platform::ds::cBuffer* buffer = channel ? channel->buffer.get() : nullptr;
    switch (what)
    {
    case FLS_HEADRELATIVE:
        if (!record->params) return 0;
        record->params->headRelative = value != 0.0f;
        if (buffer) buffer->SetHeadRelative(value != 0.0f);
        return 1;
    case FLS_LOOP:
        record->flags = value != 0.0f ? record->flags | DSSOUND_LOOP : record->flags & ~DSSOUND_LOOP;
        // A stream loops in its decoding, so only its flag changes. A plain buffer must be played
        // again to change its loop mode, which is done only while it plays, so that setting the
        // flag does not start a silent sound.
        if (channel && channel->stream)
            channel->stream->SetLooping(value != 0.0f);
        else if (buffer && buffer->IsPlaying())
            buffer->Play(value != 0.0f);
        return 1;
    case FLS_MINDISTANCE:
    case FLS_MAXDISTANCE:
        // Stored in the record only; no call here passes the distances to a buffer that is
        // playing.
        if (record->params)
            (what == FLS_MINDISTANCE ? record->params->minDistance : record->params->maxDistance) = value;
        return 1;
    case FLS_PITCH:
        SetPitch(*record, value);
        return 1;
    case FLS_PLAYPOSITION:
        // A fraction of the whole sound from 0 to 1, with NaN taken as the start.
        record->startPosition = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
        // Only a plain buffer can jump while playing: 0.25 of 80000 bytes is byte 20000. A stream
        // uses the stored fraction the next time it is opened.
        if (buffer && !channel->stream && buffer->IsPlaying())
            buffer->SetPlayPosition(
                static_cast<size_t>(m_waves.Get(record->wave)->data.size() * record->startPosition));
        return 1;
    case FLS_PRIORITY:
        record->priority = ClampedInt(value, INT32_MIN / 2, INT32_MAX / 2);
        return 1;
    case FLS_VOLUME:
    {
        const int volume = ClampedInt(value * 100.0f, -10000, 0);
        // The buffer is not touched here; the channel is only marked as changed. The test needs
        // the old volume, so it comes before the store.
        if (volume != record->volume && channel) channel->volumeChanged = true;
        record->volume = volume;
        return 1;
    }
    case FLS_PRECACHE:
        record->flags = value != 0.0f ? record->flags | DSSOUND_PRECACHE : record->flags & ~DSSOUND_PRECACHE;
        return 1;
    case FLS_ENVIRONMENT:
    case FLS_EXCLUSION:
    case FLS_OBSTRUCTION:
    case FLS_OCCLUSION:
        // Without EAX only occlusion has an effect; the other three levels still return 1.
        if (m_bEAXInUse)
            SetEaxValue(*record, what, value);
        else if (what == FLS_OCCLUSION)
        {
            // Limited to -8000 and then taken at nine tenths: -5000 gives -4500, and -10000 gives
            // -7200.
            record->occlusionVolume = std::max(ClampedInt(value, -10000, 0), -8000) * 90 / 100;
            // The sum can pass the lowest level: -4000 with -7200 is -11200, which is raised to
            // -10000.
            if (buffer) buffer->SetVolume(std::max(record->volume + record->occlusionVolume, -10000));
        }
        return 1;
    default:
        return 0;
    }
}

int cSndDrvDS::GetSound(int sound, FLS_ENUMS what, float& value)
{
    const tDSSound* record = SoundAt(sound);
    if (!record) return 0;
    const tDSChannel* channel = record->channel != -1 ? m_channels[record->channel].get() : nullptr;
    switch (what)
    {
    case FLS_DURATION:
        value = record->duration;
        break;
    case FLS_SAMPLERATE:
        // When the sound has no wave the caller's value is left alone, although the result is
        // still 1.
        if (const tWave* wave = m_waves.Get(record->wave))
            value = static_cast<float>(wave->format.SampleRate());
        break;
    case FLS_PLAYPOSITION:
        // Returned in seconds, unlike the fraction that SetSound takes. Byte 20000 of 80000 in a
        // sound of 2 seconds gives 0.5, and a sound without a channel gives 0.
        if (!channel || !channel->buffer)
            value = 0.0f;
        else if (channel->stream)
            value = channel->stream->PlaySeconds();
        else
            value = record->duration * static_cast<float>(channel->buffer->PlayPosition()) /
                    static_cast<float>(m_waves.Get(record->wave)->data.size());
        break;
    case FLS_CONSTANT10:
        value = 10.0f;
        break;
    case FLS_STATUS:
        value = static_cast<float>(GetStatus(sound));
        break;
    case FLS_VOLUME:
        value = static_cast<float>(record->volume);
        break;
    default:
        break;
    }
    return 1;
}
