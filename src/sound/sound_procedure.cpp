// The procedure machine of a source: the steps of its play and stop procedures, run per frame.
#include "quorblet/sound_driver.h"

#include "sound/sound_engine.h"
#include "sound/sound_source.h"
#include "sound/sound_truncate.h"

#include <algorithm>

// Runs the step list of a source's play or stop procedure, as many steps a frame as it can until a
// wait, a loop jump or the end. RunProcedure keeps the clocks and resumes at m_nStep, RunStep
// carries out one step and tells whether to go on, and Advance moves to the next step or closes
// the procedure. A pause returns before any clock moves, so waits and the remaining play time
// freeze with it. m_fRemaining links the steps: Play and FadeOut set it, WaitEnd and SetSingle
// read it.
bool cSoundSource::RunProcedure(float dt)
{
    if (m_bPaused) return false;
    m_fSincePlay += dt;
    m_fRemaining = std::max(0.0f, m_fRemaining - dt);
    if (!m_bRunning) return true;
    if (m_bWaiting)
    {
        // Most frames of a running procedure only go on with a wait.
        m_fWaitTimer += dt;
        if (m_fWaitTimer < m_fWaitLength) return true;
        // The step index still points at the wait, so Advance both clears the wait and moves past
        // it; the steps behind it run in this same frame.
        if (Advance()) return false;
    }
    // From here no wait is pending: a step that begins one ends the frame's steps.
    const tSoundProcedure& procedure = m_pProto->Procedure(m_nProcedure);
    while (m_bRunning)
    {
        if (m_nStep >= procedure.count)
        {
            if (Advance()) return false; // an empty procedure ends at once
            continue;
        }
        const eRun run = RunStep(procedure.steps[m_nStep]);
        if (run == RUN_RETURN) return false;
        if (run == RUN_WAIT) break;
        if (Advance()) break;
    }
    return true;
}

bool cSoundSource::Advance()
{
    ++m_nStep;
    m_bWaiting = false;
    if (m_nStep < m_pProto->Procedure(m_nProcedure).count) return false;
    m_bRunning = false;
    if (m_nProcedure == PROC_STOP)
    {
        m_bStopped = true;
        m_bHeld = false;
    }
    else if (m_nProcedure == PROC_PLAY)
    {
        // A loopable sample has no end of its own, so the source stays held after its play
        // procedure is over.
        m_bHeld = m_pProto->HasLoopableSample();
    }
    m_nProcedure = PROC_IDLE;
    return true;
}

float cSoundSource::TimeOf(const tSoundStep& step)
{
    return step.hasSecond ? m_engine.RandomIn(step.first, step.second) : step.first;
}

tSoundVoice* cSoundSource::VoiceOf(float sample)
{
    const int index = SoundTruncate(sample);
    return index >= 0 && index < m_nVoices ? &m_voices[index] : nullptr;
}

// With the range 2 to 4 the span is 3 and the pick is 2, 3 or 4, but not the previous one. That
// pick is kept in the prototype, so sources sharing it avoid each other's last sample too.
int cSoundSource::PickSample(const tSoundStep& step)
{
    const int first = SoundTruncate(step.first);
    if (!step.hasSecond) return first;
    const int last = SoundTruncate(step.second);
    const int span = last - first + 1;
    if (span <= 1) return first; // nothing else to pick from
    int pick = first + m_engine.Random() % span;
    while (pick == m_pProto->m_nLastPick)
        pick = first + m_engine.Random() % span;
    m_pProto->m_nLastPick = pick;
    return pick;
}

void cSoundSource::StepPlay(const tSoundStep& step)
{
    const int index = PickSample(step);
    tSoundVoice* voice = VoiceOf(static_cast<float>(index));
    if (!voice) return;
    const tSoundSample& sample = *m_pProto->m_samples[index];
    cSndDrvBase* driver = m_engine.Driver();
    if (driver && voice->driverSound != -1)
    {
        driver->SetSound(voice->driverSound, FLS_PLAYPOSITION, 0.0f);
        driver->SetSound(voice->driverSound, FLS_LOOP, sample.Is(SAMPLE_LOOPABLE) ? -1.0f : 0.0f);
    }
    voice->Clear(VOICE_FADING_IN | VOICE_FADING_OUT | VOICE_PLAYING | VOICE_MUTED);
    voice->Raise(VOICE_START_REQUESTED);
    voice->startTime = m_engine.GetTime();
    // The longest one-shot sets the remaining time; a loopable sample is left out because it has
    // no end to wait for.
    if (!sample.Is(SAMPLE_LOOPABLE) && sample.waveLength > m_fRemaining) m_fRemaining = sample.waveLength;
}

cSoundSource::eRun cSoundSource::StepEndLoop()
{
    if (m_nLoopLevel < 0) return RUN_ON;
    uint8_t& counter = m_loopCounter[m_nLoopLevel];
    // 255 is -1 stored in a byte, the endless loop, and is not counted down. A count of 3 goes to
    // 2, 1 and 0, so the body runs three times; 200 would drop to 199, read as -57, and stop after
    // one pass.
    if (counter != 255)
    {
        --counter;
        if (static_cast<int8_t>(counter) <= 0)
        {
            --m_nLoopLevel;
            return RUN_ON;
        }
    }
    // RUN_RETURN ends the frame's steps, so a loop without waits makes one pass per frame and an
    // endless one does not spin inside RunProcedure.
    m_nStep = m_loopReturn[m_nLoopLevel];
    m_bWaiting = false;
    return RUN_RETURN;
}

cSoundSource::eRun cSoundSource::RunStep(const tSoundStep& step)
{
    cSndDrvBase* driver = m_engine.Driver();
    tSoundVoice* voice = nullptr;
    switch (step.kind)
    {
    case STEP_REWIND:
        voice = VoiceOf(step.first);
        if (voice && driver && voice->driverSound != -1)
            driver->SetSound(voice->driverSound, FLS_PLAYPOSITION, 0.0f);
        return RUN_ON;
    case STEP_PLAY:
        StepPlay(step);
        return RUN_ON;
    case STEP_SETSINGLE:
        // At clock 10 with 3 seconds remaining, SetSingle(2) holds back new starts until 15, for
        // the whole prototype.
        m_pProto->m_fNextStart = m_engine.ClockTime() + TimeOf(step) + m_fRemaining;
        return RUN_ON;
    case STEP_STOP:
        voice = VoiceOf(step.first);
        if (!voice) return RUN_ON;
        if (driver && voice->driverSound != -1) driver->Stop(voice->driverSound);
        voice->Clear(VOICE_PLAYING | VOICE_START_REQUESTED);
        return RUN_ON;
    case STEP_STOPLOOPING:
        voice = VoiceOf(0.0f);
        if (voice && driver && voice->driverSound != -1) driver->SetSound(voice->driverSound, FLS_LOOP, 0.0f);
        return RUN_ON;
    case STEP_SETSTOPPED:
        m_bStopped = true;
        m_bHeld = false;
        return RUN_ON;
    case STEP_WAITEND:
    case STEP_WAIT:
        m_fWaitTimer = 0.0f;
        m_bWaiting = true;
        // WaitEnd(0.5) with 2 seconds left waits 2.5.
        m_fWaitLength = TimeOf(step) + (step.kind == STEP_WAITEND ? m_fRemaining : 0.0f);
        return RUN_WAIT;
    case STEP_SETPLAYING:
        m_bHeld = true;
        return RUN_ON;
    case STEP_BEGINLOOP:
    {
        if (m_nLoopLevel + 1 >= kSoundLoopLevels) return RUN_ON; // deeper loops run their body once
        const int first = SoundTruncate(step.first);
        const int count =
            step.hasSecond ? first + m_engine.Random() % (SoundTruncate(step.second) - first + 1) : first;
        ++m_nLoopLevel;
        m_loopReturn[m_nLoopLevel] = m_nStep + 1;
        m_loopCounter[m_nLoopLevel] = static_cast<uint8_t>(count);
        return RUN_ON;
    }
    case STEP_ENDLOOP:
        return StepEndLoop();
    case STEP_FADEIN:
        voice = VoiceOf(step.first);
        if (!voice) return RUN_ON;
        voice->Raise(VOICE_FADING_IN);
        voice->Clear(VOICE_FADING_OUT);
        // A voice that already has a fade level fades in from there, so reversing a fade-out does
        // not jump to silence.
        if (!voice->Is(VOICE_FADE_LEVEL_SET))
        {
            voice->fadeLevel = 0.0f;
            voice->Raise(VOICE_FADE_LEVEL_SET);
        }
        voice->TimeFade(m_engine.GetTime(), step.second);
        return RUN_ON;
    case STEP_FADEOUT:
        voice = VoiceOf(step.first);
        if (!voice) return RUN_ON;
        voice->Raise(VOICE_FADING_OUT);
        voice->Clear(VOICE_FADING_IN);
        // Replaces the play time left, so a WaitEnd that follows lasts as long as the fade.
        m_fRemaining = step.second;
        voice->TimeFade(m_engine.GetTime(), step.second);
        return RUN_ON;
    case STEP_RANDOMPOS:
    {
        tVect3 position = m_engine.LastListenerPosition();
        for (int axis = 0; axis < 3; ++axis)
        {
            const float sign = (m_engine.Random() & 1) ? 1.0f : -1.0f;
            position[axis] += sign * m_engine.RandomIn(step.first, step.second);
        }
        SetVector(FLS_POSITION, position);
        return RUN_ON;
    }
    default:
        return RUN_ON;
    }
}
