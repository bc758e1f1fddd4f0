// Sources: creation with their voices and driver sounds, play, stop, pause, their values, and
// the per-frame 3D update that turns their state into driver calls.
#include "sound/sound_source.h"

#include "quorblet/font.h"
#include "quorblet/render.h"
#include "quorblet/sound_driver.h"

#include "sound/sound_engine.h"
#include "sound/sound_listener.h"
#include "sound/sound_truncate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Where a new source stands until it is given a position.
const tVect3 kNowhere{-100000.0f, -100000.0f, -99999.0f};

// Driver switches are numbers: -1 for on and 0 for off, the same convention as the use3D and hrtf
// arguments in MakeDriverSound.
float Switch(bool on)
{
    return on ? -1.0f : 0.0f;
}

// A culled sample's gain begins to fall at three quarters of its distance.
float UnculledBound(const tSoundSample& sample)
{
    // Infinity stands for a sample that distance never silences. For a culled one with maxDistance
    // 100 the bound is made from 75, so VoiceGain can skip CullGain while the source is nearer
    // than that.
    if (!sample.Is(SAMPLE_3D) || !sample.Is(SAMPLE_CULLING)) return std::numeric_limits<float>::infinity();
    return tSoundDistance::SquaredBound(0.75f * sample.maxDistance);
}
} // namespace

bool cSoundSource::Create(cSoundProto& proto)
{
    // Refused before any field is touched, so the record stays as it was in the pool.
    if (m_engine.ClockTime() < proto.m_fNextStart) return false;
    m_position = kNowhere;
    m_velocity = {0.0f, 0.0f, 0.0f};
    m_bMoved = 0;
    m_nLeaf = m_nZone = -1;
    m_nRefs = 1;
    m_pProto = &proto;
    m_nVoices = proto.m_nSamples;
    m_nStep = 0;
    m_distance = {};
    m_occlusion = {};
    m_bOcclusionChanged = false;
    m_fWaitTimer = m_fWaitLength = m_fRemaining = m_fSincePlay = m_fPauseTime = 0.0f;
    m_fParam[0] = m_fParam[1] = 0.0f;
    m_nUserId = -1;
    m_nLoopLevel = -1;
    m_nProcedure = PROC_IDLE;
    m_bStopped = true;
    m_bHeld = m_bRunning = m_bWaiting = m_bPaused = m_bAutoRelease = false;
    m_bInUse = true; // taken from the pool; Destroy gives it back
    // Counted before anything can fail, because Destroy, which also cleans up the failures below,
    // releases one reference to the prototype.
    ++proto.m_nRefs;
    if (!m_engine.TakeVoices(m_nVoices))
    {
        // No voices were taken, so the count must be zero before Destroy, or ReleaseVoices would
        // give back voices the engine never handed out.
        m_nVoices = 0;
        Destroy();
        return false;
    }
    for (int i = 0; i < m_nVoices; ++i)
    {
        if (!MakeDriverSound(i))
        {
            // The whole count was taken at once and goes back at once: if the second of three
            // samples fails, the first driver sound is deleted and three voices are returned.
            Destroy();
            return false;
        }
        tSoundVoice& voice = m_voices[i];
        const tSoundSample& sample = *proto.m_samples[i];
        voice.hasRandom = sample.FirstRandom() != nullptr;
        // Each voice has its own random state, because the sample and its value objects belong to
        // the prototype and are shared by all its sources.
        voice.random = cSoundValueRandom::NewState();
        voice.unculledBound = UnculledBound(sample);
    }
    return true;
}

// Used by Create and again by RemakeDriverSounds after a change of driver, so it sends every
// setting that comes from the sample. Position and velocity are left to the caller or the next
// update.
bool cSoundSource::MakeDriverSound(int index)
{
    cSndDrvBase* driver = m_engine.GetDriver();
    tSoundVoice& voice = m_voices[index];
    tSoundSample& sample = *m_pProto->m_samples[index];
    const int use3D = sample.Is(SAMPLE_3D) ? -1 : 0;
    const int hrtf = sample.Is(SAMPLE_HRTF) ? -1 : 0;
    // Without a driver the result is -1 as well, so the return below covers both cases and the
    // driver pointer is valid after it.
    const int sound = !driver ? -1
                      : sample.Is(SAMPLE_STREAMING)
                          ? driver->NewStreamingSound(sample.wave.c_str(), use3D, hrtf)
                          : driver->NewSound(sample.wave.c_str(), sample.priority & 0xFF, use3D, hrtf);
    voice.driverSound = sound;
    if (sound == -1) return false;
    // The length is stored in the shared sample. UpdateVoice needs it to tell when a sound that
    // does not loop has ended, and Resume to turn a saved position into a fraction.
    driver->GetSound(sound, FLS_DURATION, sample.waveLength);
    driver->SetSound(sound, FLS_LOOP, Switch(sample.Is(SAMPLE_LOOPABLE)));
    driver->SetSound(sound, FLS_MASTERGAIN, 0.0f);
    // Kept in the voice because SendVoice sends it again with every update.
    voice.roomLevel = static_cast<float>(m_engine.GainTableEntry(sample.reverbGain));
    driver->SetSound(sound, FLS_ENVIRONMENT, voice.roomLevel);
    driver->SetSound(sound, FLS_PITCH, 1.0f);
    driver->SetSound(sound, FLS_MINDISTANCE, sample.minDistance);
    driver->SetSound(sound, FLS_MAXDISTANCE, sample.maxDistance);
    driver->SetSound(sound, FLS_PRIORITY, static_cast<float>(sample.priority));
    driver->SetSound(sound, FLS_PSEUDOSTEREO, sample.pseudoStereo);
    voice.priority = static_cast<uint16_t>(sample.priority);
    return true;
}

// Needs m_nVoices as it was when the voices were taken; Destroy sets it to zero only afterwards.
// Resetting the whole record keeps flags and fades from reaching the next user of this source.
void cSoundSource::ReleaseVoices()
{
    cSndDrvBase* driver = m_engine.GetDriver();
    for (int i = 0; i < m_nVoices; ++i)
    {
        tSoundVoice& voice = m_voices[i];
        if (voice.driverSound != -1 && driver) driver->DeleteSound(voice.driverSound);
        voice = tSoundVoice{};
    }
    m_engine.GiveBackVoices(m_nVoices);
}

void cSoundSource::Destroy()
{
    ReleaseVoices();
    m_nVoices = 0;
    m_bInUse = false;
    // The pointer is cleared before the reference is released, so the record no longer points at a
    // prototype that may go away with it.
    cSoundProto* proto = m_pProto;
    m_pProto = nullptr;
    if (proto) m_engine.ReleaseSound(proto->m_nIndex);
}

// Only sets up the play procedure; its steps run from Update. Playing again while it plays cuts
// the voices off and starts from step 0.
void cSoundSource::Play()
{
    if (m_nProcedure == PROC_PLAY) StopNow();
    for (int i = 0; i < m_nVoices; ++i)
    {
        tSoundVoice& voice = m_voices[i];
        // A fade level set ahead of the call survives this one start. The mark is cleared below,
        // so the next Play begins at full level unless it is set again.
        if (voice.driverSound != -1 && !voice.Is(VOICE_FADE_LEVEL_SET)) voice.fadeLevel = 1.0f;
        voice.Clear(VOICE_FADE_LEVEL_SET);
    }
    m_nProcedure = PROC_PLAY;
    m_nStep = 0;
    m_fSincePlay = 0.0f;
    m_fWaitTimer = 0.0f;
    m_bRunning = true;
    m_nLoopLevel = -1;
    // Clearing m_bStopped also keeps MayBeReleased from giving the source up before its first step
    // has run.
    m_bHeld = m_bWaiting = m_bStopped = false;
}

void cSoundSource::StopNow()
{
    cSndDrvBase* driver = m_engine.GetDriver();
    for (int i = 0; i < m_nVoices; ++i)
    {
        tSoundVoice& voice = m_voices[i];
        if (voice.driverSound == -1) continue;
        if (driver) driver->Stop(voice.driverSound);
        // MUTED goes too. Left raised, it would make UpdateVoice treat the next start as the
        // return of a silenced voice.
        voice.Clear(VOICE_PLAYING | VOICE_START_REQUESTED | VOICE_MUTED | VOICE_WAS_START_REQUESTED);
    }
    m_nProcedure = PROC_STOP;
    m_bRunning = m_bHeld = false;
    // From here MayBeReleased can be true, for an auto-release source as soon as the driver
    // reports no voice playing.
    m_bStopped = true;
    m_nStep = 0;
    m_fWaitTimer = 0.0f;
}

void cSoundSource::Stop(int immediate)
{
    // A paused source gets no updates of its procedure, so a gradual stop would never advance; it
    // is stopped at once instead.
    if (immediate || m_bPaused)
    {
        StopNow();
    }
    else if (m_nProcedure != PROC_STOP)
    {
        // Starts the prototype's stop procedure, which later updates carry out, so voices may go
        // on sounding for a while. A second Stop during it changes nothing here and does not start
        // it over.
        m_nProcedure = PROC_STOP;
        m_nStep = 0;
        m_fWaitTimer = 0.0f;
        m_bWaiting = false;
        m_bRunning = true;
    }
    m_bPaused = false;
}

// Asks the driver instead of the voice flags, since VOICE_PLAYING stays raised for a voice that is
// only muted. Without a driver nothing plays.
bool cSoundSource::AnyVoicePlaying() const
{
    cSndDrvBase* driver = m_engine.GetDriver();
    if (!driver) return false;
    for (int i = 0; i < m_nVoices; ++i)
        if (m_voices[i].driverSound != -1 && (driver->GetStatus(m_voices[i].driverSound) & SNDSTAT_PLAYING))
            return true;
    return false;
}

void cSoundSource::GetPlayingStatus(int& playing, float& position, float& length) const
{
    cSndDrvBase* driver = m_engine.GetDriver();
    // A starting value for the minimum, and also what the caller gets when nothing plays, so
    // playing must be checked before position is used.
    position = 1.0e7f;
    length = 0.0f;
    playing = 0;
    if (!driver) return;
    for (int i = 0; i < m_nVoices; ++i)
    {
        const int sound = m_voices[i].driverSound;
        if (sound == -1 || !(driver->GetStatus(sound) & SNDSTAT_PLAYING)) continue;
        float at = 0.0f;
        float duration = 1.0f;
        driver->GetSound(sound, FLS_PLAYPOSITION, at);
        driver->GetSound(sound, FLS_DURATION, duration);
        // The earliest position and the longest duration may come from different voices: one at 2
        // of 5 and one at 1 of 8 give position 1 and length 8.
        position = std::min(position, at);
        length = std::max(length, duration);
        playing = 1;
    }
}

void cSoundSource::Pause()
{
    // A second Pause must do nothing: the flags are already cleared by then, and saving them again
    // would lose what has to be resumed.
    if (!(m_pProto->m_nFlags & PROTO_PAUSABLE) || m_bPaused) return;
    cSndDrvBase* driver = m_engine.GetDriver();
    m_fPauseTime = m_engine.GetTime();
    for (int i = 0; i < m_nVoices; ++i)
    {
        tSoundVoice& voice = m_voices[i];
        voice.Clear(VOICE_WAS_PLAYING | VOICE_WAS_START_REQUESTED);
        if (voice.Is(VOICE_PLAYING)) voice.Raise(VOICE_WAS_PLAYING);
        if (voice.Is(VOICE_START_REQUESTED)) voice.Raise(VOICE_WAS_START_REQUESTED);
        // Read before the driver sound is stopped below, while it still has its playing position.
        if (voice.Is(VOICE_PLAYING) && driver && voice.driverSound != -1)
            driver->GetSound(voice.driverSound, FLS_PLAYPOSITION, voice.savedPosition);
        voice.Clear(VOICE_PLAYING | VOICE_START_REQUESTED);
        if (driver && voice.driverSound != -1) driver->Stop(voice.driverSound);
    }
    m_bPaused = true;
}

// Only the driver sounds go. Flags, fades and the procedure stay, so the source can carry on once
// RemakeDriverSounds has run.
void cSoundSource::DropDriverSounds()
{
    cSndDrvBase* driver = m_engine.GetDriver();
    for (int i = 0; i < m_nVoices; ++i)
    {
        tSoundVoice& voice = m_voices[i];
        if (voice.driverSound != -1 && driver) driver->DeleteSound(voice.driverSound);
        voice.driverSound = -1;
    }
}

void cSoundSource::RemakeDriverSounds()
{
    cSndDrvBase* driver = m_engine.GetDriver();
    for (int i = 0; i < m_nVoices; ++i)
    {
        // Voices that still have a sound are skipped. One that cannot be remade keeps -1, which
        // the other methods pass over. MakeDriverSound fails without a driver, so the calls below
        // have one.
        if (m_voices[i].driverSound != -1 || !MakeDriverSound(i)) continue;
        driver->SetSound(m_voices[i].driverSound, FLS_POSITION, m_position);
        driver->SetSound(m_voices[i].driverSound, FLS_VELOCITY, m_velocity);
    }
}

void cSoundSource::Resume()
{
    if (!(m_pProto->m_nFlags & PROTO_PAUSABLE) || !m_bPaused) return;
    cSndDrvBase* driver = m_engine.GetDriver();
    const float pausedFor = m_engine.GetTime() - m_fPauseTime;
    for (int i = 0; i < m_nVoices; ++i)
    {
        tSoundVoice& voice = m_voices[i];
        // Time spent paused does not count as playing time: a voice started at 10, paused at 12
        // and resumed at 20 gets start time 18 and is still 2 old.
        voice.startTime += pausedFor;
        voice.Clear(VOICE_PLAYING | VOICE_START_REQUESTED);
        if (voice.Is(VOICE_WAS_PLAYING)) voice.Raise(VOICE_PLAYING);
        if (voice.Is(VOICE_WAS_START_REQUESTED)) voice.Raise(VOICE_START_REQUESTED);
        // This is what restarts the sound. The next UpdateVoice sees a muted voice, and if its
        // gain is above zero it raises a start request, on which SendVoice plays the driver sound.
        voice.Raise(VOICE_MUTED);
        if (voice.Is(VOICE_WAS_PLAYING) && driver && voice.driverSound != -1)
        {
            const float length = m_pProto->m_samples[i]->waveLength;
            // The position is set as a fraction of the length, though it was read as a time: 1.5
            // saved from a sound of length 6 is sent as 0.25. An unknown length of 0 starts from
            // the beginning.
            driver->SetSound(voice.driverSound, FLS_PLAYPOSITION,
                             length > 0.0f ? voice.savedPosition / length : 0.0f);
        }
    }
    m_bPaused = false;
}

void cSoundSource::SetValue(FLS_ENUMS what, float value)
{
    switch (what)
    {
    case FLS_ID:
        m_nUserId = SoundTruncate(value);
        break;
    case FLS_AUTORELEASE:
        // Only the lowest bit counts, so -1 turns it on just as 1 does.
        m_bAutoRelease = (SoundTruncate(value) & 1) != 0;
        break;
    case FLS_PARAM1:
        m_fParam[0] = value;
        break;
    case FLS_PARAM2:
        m_fParam[1] = value;
        break;
    default:
        break;
    }
}

// Any other selector leaves value as the caller set it.
void cSoundSource::GetVector(FLS_ENUMS what, tVect3& value) const
{
    if (what == FLS_POSITION) value = m_position;
    if (what == FLS_VELOCITY) value = m_velocity;
}

void cSoundSource::GetValue(FLS_ENUMS what, float& value) const
{
    if (what == FLS_PARAM1) value = m_fParam[0];
    if (what == FLS_PARAM2) value = m_fParam[1];
    // Status here means held, not playing; GetPlayingStatus answers the latter.
    if (what == FLS_STATUS) value = m_bHeld ? 1.0f : 0.0f;
}

namespace
{
// Picks what the value is a function of: time since Play, one of the two parameters, or the
// voice's random state. The cast relies on FP_RANDOM being the input of cSoundValueRandom alone. A
// value with no such input is read at 0.
float VaryingValueOf(const cSoundValue& value, tSoundVoice& voice, cSoundEngine& engine, float sincePlay,
                     const float* param)
{
    switch (value.GetInput())
    {
    case FP_TIME:
        return value.Get(sincePlay);
    case FP_PARAM1:
        return value.Get(param[0]);
    case FP_PARAM2:
        return value.Get(param[1]);
    case FP_RANDOM:
        return static_cast<const cSoundValueRandom&>(value).Evaluate(voice.random, engine);
    default:
        return value.Get(0.0f);
    }
}

// The product of a sample's gain or pitch values while one of them varies: off the common path.
[[gnu::noinline]] float ProductOfValues(const std::unique_ptr<cSoundValue> (&values)[2], tSoundVoice& voice,
                                        cSoundEngine& engine, float sincePlay, const float* param)
{
    // Starting from 1 makes an empty slot neutral: a constant 0.5 beside a varying 0.8 gives 0.4,
    // and two empty slots give 1.
    float product = 1.0f;
    for (const auto& value : values)
        if (value)
            product *= value->IsConstant() ? value->ConstantValue()
                                           : VaryingValueOf(*value, voice, engine, sincePlay, param);
    return product;
}

// Where the listener may be near the far end of a culled sample: its gain falls linearly over
// the last quarter of the distance. False when the sample is out of range.
[[gnu::noinline]] bool CullGain(const tSoundSample& sample, tSoundDistance& distance, float& gain)
{
    // VoiceGain also gets here when its quick test cannot rule out the fading zone, so samples
    // without culling must pass unchanged.
    if (!sample.Is(SAMPLE_3D) || !sample.Is(SAMPLE_CULLING)) return true;
    const float far = sample.maxDistance;
    const float fadeFrom = 0.75f * far;
    const float length = distance.Length();
    if (length > far) return false;
    // With maxDistance 100, a length of 75 keeps the gain, 80 multiplies it by 20 / 25 = 0.8, and
    // 100 gives 0. A maxDistance of 0 never reaches the division, because any length above 0 has
    // already returned false.
    if (length > fadeFrom) gain *= (far - length) / (0.25f * far);
    return true;
}

// Moves the voice's fades on to now and gives its fade level, kept in a register for the gain.
float ApplyFade(tSoundVoice& voice, float now)
{
    if (!voice.Is(VOICE_FADING_OUT | VOICE_FADING_IN)) return voice.fadeLevel;
    // The rate is level per unit of time: 0.5 over 0.1 moves the level by 0.05. A negative rate
    // gives a step of 1, which completes the fade in this call.
    const float step = voice.fadeRate >= 0.0f ? (now - voice.lastFadeTime) * voice.fadeRate : 1.0f;
    float level = voice.fadeLevel;
    voice.lastFadeTime = now;
    if (voice.Is(VOICE_FADING_OUT))
    {
        level -= step;
        if (level <= 0.0f)
        {
            level = 0.0f;
            // The flag goes once the end is reached, so later calls take the early return with the
            // final level.
            voice.Clear(VOICE_FADING_OUT);
        }
    }
    if (voice.Is(VOICE_FADING_IN))
    {
        level += step;
        if (level >= 1.0f)
        {
            level = 1.0f;
            voice.Clear(VOICE_FADING_IN);
        }
    }
    voice.fadeLevel = level;
    return level;
}

// The decibel level of a voice's gain: a logarithm, worked out again only when the gain changed.
float LevelOf(tSoundVoice& voice, float gain)
{
    // An exact comparison is enough, since a steady gain is computed from the same numbers each
    // frame and comes out identical.
    if (gain != voice.levelGain)
    {
        voice.levelGain = gain;
        voice.level = cSoundEngine::DecibelOf(gain);
    }
    return voice.level;
}

// After a move of the source or the listener through a level.
[[gnu::noinline]] void SendOcclusion(cSndDrvBase& driver, int sound, const tSoundSample& sample,
                                     const tSoundOcclusion& occlusion)
{
    // Only occlusion is scaled by the sample's own factor; obstruction and exclusion go out as the
    // level gave them.
    driver.SetSound(sound, FLS_OCCLUSION, static_cast<float>(occlusion.occlusion) * sample.occlusionFactor);
    driver.SetSound(sound, FLS_OBSTRUCTION, static_cast<float>(occlusion.obstruction));
    driver.SetSound(sound, FLS_EXCLUSION, static_cast<float>(occlusion.exclusion));
}
} // namespace

float cSoundSource::ProductOf(const std::unique_ptr<cSoundValue> (&values)[2], tSoundVoice& voice)
{
    return ProductOfValues(values, voice, m_engine, m_fSincePlay, m_fParam);
}

// The per-voice members are folded into Update by force: its flattening folds in only the calls
// it makes itself, and these are called from what it folds in.

// A voice out of its sample's range is silent, and its fades wait until it is back.
[[gnu::always_inline]] inline float cSoundSource::VoiceGain(float now, tSoundVoice& voice,
                                                            const tSoundSample& sample)
{
    // The flag tells whether the product has to be worked out now; otherwise the sample holds it
    // ready.
    float gain = sample.varyingGain ? ProductOf(sample.gain, voice) : sample.constantGain;
    // The cheap distance test comes first and settles the matter for near sources. Failing it does
    // not mean out of range, so CullGain then decides with the true length.
    if (!m_distance.SurelyWithin(voice.unculledBound) && !CullGain(sample, m_distance, gain)) return 0.0f;
    return gain * ApplyFade(voice, now);
}

// The voice's values go to its driver sound, and a voice asked to start starts.
[[gnu::always_inline]] inline void cSoundSource::SendVoice(const tVoiceFrame& frame, tSoundVoice& voice,
                                                           const tSoundSample& sample, float gain)
{
    cSndDrvBase* driver = frame.driver;
    const int sound = voice.driverSound;
    // A voice without a driver sound still has its flags and fades kept up by the caller; only the
    // sending is skipped.
    if (!driver || sound == -1) return;
    const float pitch = sample.varyingPitch ? ProductOf(sample.pitch, voice) : sample.constantPitch;
    // The class share is multiplied in before the conversion to decibels: a gain of 0.8 in a class
    // at 50 is sent as the level of 0.4.
    driver->SetSound(sound, FLS_VOLUME, LevelOf(voice, gain * frame.volumeScale));
    driver->SetSound(sound, FLS_ENVIRONMENT, voice.roomLevel);
    driver->SetSound(sound, FLS_PITCH, pitch * frame.pitchFactor);
    driver->SetSound(sound, FLS_POSITION, m_position);
    driver->SetSound(sound, FLS_VELOCITY, m_velocity);
    // Sent only after a new measurement, as the driver sound keeps its last values in between.
    if (m_bOcclusionChanged && sample.Is(SAMPLE_3D)) SendOcclusion(*driver, sound, sample, m_occlusion);
    if (voice.Is(VOICE_START_REQUESTED))
    {
        // A sound the driver is already playing is left to run on instead of being started a
        // second time.
        if (!(driver->GetStatus(sound) & SNDSTAT_PLAYING)) driver->Play(sound, 0);
        voice.Raise(VOICE_PLAYING);
    }
}

[[gnu::always_inline]] inline void cSoundSource::UpdateVoice(const tVoiceFrame& frame, tSoundVoice& voice,
                                                             const tSoundSample& sample)
{
    // Idle voices cost nothing more than this test. A silenced voice passes it, since it keeps
    // VOICE_PLAYING, and so its gain goes on being watched.
    if (!voice.Is(VOICE_PLAYING | VOICE_START_REQUESTED)) return;
    // A sound that does not loop is over once its age exceeds its length, whether or not it was
    // audible. Looping ones last until they are stopped.
    if (!sample.Is(SAMPLE_LOOPABLE) && frame.now - voice.startTime > sample.waveLength)
        voice.Clear(VOICE_PLAYING);
    const float gain = VoiceGain(frame.now, voice, sample);
    // Back from silence: the start request is raised before SendVoice runs, so values and start
    // reach the driver in this same update.
    if (voice.Is(VOICE_MUTED) && gain > 0.0f)
    {
        voice.Clear(VOICE_MUTED);
        voice.Raise(VOICE_START_REQUESTED);
    }
    else if (!voice.Is(VOICE_MUTED) && gain <= 0.0f)
    {
        // The voice falls silent and its driver sound is stopped, but VOICE_PLAYING stays. A voice
        // asked to start while inaudible gets VOICE_PLAYING in the else branch, because its
        // request is cleared below; it then starts once its gain rises above zero.
        voice.Raise(VOICE_MUTED);
        if (voice.Is(VOICE_PLAYING) && frame.driver && voice.driverSound != -1)
            frame.driver->Stop(voice.driverSound);
        else
            voice.Raise(VOICE_PLAYING);
    }
    if (!voice.Is(VOICE_MUTED)) SendVoice(frame, voice, sample, gain);
    // Cleared last, because SendVoice reads it to decide whether to start the sound.
    voice.Clear(VOICE_START_REQUESTED);
}

// Runs only while the source is not paused (the procedure runner stops first).
void cSoundSource::Update3d()
{
    const cSoundListener* listener = m_engine.RefreshListener();
    // Distance and occlusion depend on both ends, so a move of either makes them stale. When both
    // stand still the results of the last measurement are used again.
    if ((m_bMoved || m_engine.ListenerMoved()) && listener)
    {
        const tVect3& ear = static_cast<const cSoundObject*>(listener)->GetPosition();
        m_distance.Measure(m_position - ear);
        if (m_engine.GetLevel())
        {
            m_engine.ComputeOcclusion(*this, m_occlusion.occlusion, m_occlusion.exclusion,
                                      m_occlusion.obstruction);
            m_bOcclusionChanged = true;
        }
    }
    const bool followsPitch = (m_pProto->m_nFlags & PROTO_FOLLOWS_PITCH) != 0;
    // Read once for all voices, which therefore share one time and one volume scale within the
    // update.
    const tVoiceFrame frame{m_engine.Driver(), m_engine.GetTime(),
                            m_engine.RefreshVolumeScale(m_pProto->m_nGainClass),
                            followsPitch ? m_engine.PitchFactor() : 1.0f};
    for (int i = 0; i < m_nVoices; ++i)
        UpdateVoice(frame, m_voices[i], *m_pProto->m_samples[i]);
    // Cleared only after the loop, so each voice has had the chance to send the new occlusion.
    m_bOcclusionChanged = false;
    m_bMoved = 0;
}

// Flattened: the procedure runner and the 3D part are folded in, two calls less per source and frame.
[[gnu::flatten]] void cSoundSource::Update(float dt)
{
    // The procedure goes first, so a voice it starts is sent to the driver in the same update.
    // When it returns false, this update leaves the voices alone.
    if (RunProcedure(dt)) Update3d();
}

void cSoundSource::DebugDraw(cFont* font)
{
    if (render)
    {
        // Not running is tested before held, so a stopped source shows as stopped.
        const unsigned colour = !m_bRunning ? 0xFFFF0000u : m_bHeld ? 0xFF00FF00u : 0xFFFFFF00u;
        // Three crossing lines, each two units long and centred on the source.
        for (int axis = 0; axis < 3; ++axis)
        {
            tVect3 from = m_position;
            tVect3 to = m_position;
            from[axis] -= 1.0f;
            to[axis] += 1.0f;
            render->DrawLine3D(from, to, colour);
        }
    }
    if (font && m_pProto)
    {
        tVect3 above = m_position;
        above.y += 1.0f;
        // The name is passed as an argument and not as the format, so a percent sign in it is
        // printed as it stands.
        font->Printf3D(above, "%s", m_pProto->m_name.c_str());
    }
}
