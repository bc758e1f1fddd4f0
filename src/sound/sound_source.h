// cSoundSource: one playing instance of a prototype, one voice per sample. Records live in the
// engine's source pool: Create takes one, Destroy gives it back with its voices and driver sounds.
// The voices live in the record, beside the state the refresh reads with them; the engine only
// counts how many are out.
#pragma once

#include "sound/sound_distance.h"
#include "sound/sound_object.h"
#include "sound/sound_proto.h"
#include "sound/sound_voice.h"

#include <cstdint>
#include <memory>

constexpr int kSoundLoopLevels = 4;

// What the level lets through from a source to the first listener, as the driver takes it.
struct tSoundOcclusion
{
    int occlusion = 0;
    int exclusion = 0;
    int obstruction = 0;
};

// Members that only the engine's refresh calls. Hidden from the library's exports, calls to them
// are direct and may be inlined, where calls to exported members go through the symbol table.
#define SOUND_REFRESH_ONLY [[gnu::visibility("hidden")]]

class alignas(64) cSoundSource final : public cSoundObject
{
public:
    explicit cSoundSource(cSoundEngine& engine) : cSoundObject(engine, SOUND_OBJECT_SOURCE) {}

    // Takes voices and driver sounds for every sample; false (with everything given back) when
    // the prototype waits out its single-start window, or voices or driver sounds run out.
    bool Create(cSoundProto& proto);
    void Destroy();
    bool InUse() const { return m_bInUse; }

    SOUND_REFRESH_ONLY void Update(float dt) override;
    void SetVector(FLS_ENUMS what, const tVect3& value) override
    {
        if (what == FLS_POSITION)
        {
            if (MoveTo(value)) m_bMoved = 1;
        }
        else if (what == FLS_VELOCITY)
        {
            m_velocity = value;
        }
    }
    void SetValue(FLS_ENUMS what, float value) override;
    void GetVector(FLS_ENUMS what, tVect3& value) const override;
    void GetValue(FLS_ENUMS what, float& value) const override;
    void DebugDraw(cFont* font) override;

    void Play();
    void Stop(int immediate);
    // Inline: the refresh asks it of every source every frame.
    bool MayBeReleased() const
    {
        return m_bStopped && (m_nVoices == 0 || (m_bAutoRelease && !AnyVoicePlaying()));
    }
    void Pause();
    void Resume();
    // Around a change of driver: the sounds of the old driver are deleted, and every voice
    // gets a sound of the new one, with the source's settings sent again.
    void DropDriverSounds();
    void RemakeDriverSounds();
    bool IsStopped() const { return m_bStopped; }
    bool IsRunning() const { return m_bRunning; }
    bool IsHeld() const { return m_bHeld; }
    bool AnyVoicePlaying() const;
    void GetPlayingStatus(int& playing, float& position, float& length) const;

    cSoundProto* m_pProto = nullptr; // first of what the refresh reads: see the private fields
    int m_nUserId = -1;

private:
    bool MakeDriverSound(int index);
    void StopNow();
    void ReleaseVoices();

    // The procedure machine.
    enum eRun
    {
        RUN_ON,     // the step ran; go on
        RUN_WAIT,   // a wait began; the update goes on with the 3D part
        RUN_RETURN, // a loop jumped back; the update ends here
    };
    SOUND_REFRESH_ONLY bool RunProcedure(float dt); // false when the update ends without the 3D part
    SOUND_REFRESH_ONLY eRun RunStep(const tSoundStep& step);
    SOUND_REFRESH_ONLY bool Advance(); // true when the procedure is over
    SOUND_REFRESH_ONLY void StepPlay(const tSoundStep& step);
    SOUND_REFRESH_ONLY int PickSample(const tSoundStep& step);
    SOUND_REFRESH_ONLY float TimeOf(const tSoundStep& step);
    SOUND_REFRESH_ONLY tSoundVoice* VoiceOf(float sample);
    SOUND_REFRESH_ONLY eRun StepEndLoop();

    // The 3D part of the update, and its work for each voice with what a frame reads for all voices.
    struct tVoiceFrame
    {
        cSndDrvBase* driver;
        float now;
        float volumeScale; // the gain class's share of full gain: class gain / 100
        float pitchFactor; // 1 unless the sound follows the engine's pitch
    };
    SOUND_REFRESH_ONLY void Update3d();
    SOUND_REFRESH_ONLY void UpdateVoice(const tVoiceFrame& frame, tSoundVoice& voice,
                                        const tSoundSample& sample);
    SOUND_REFRESH_ONLY float VoiceGain(float now, tSoundVoice& voice, const tSoundSample& sample);
    SOUND_REFRESH_ONLY void SendVoice(const tVoiceFrame& frame, tSoundVoice& voice,
                                      const tSoundSample& sample, float gain);
    // The product of a sample's gain or pitch values while one of them varies.
    SOUND_REFRESH_ONLY float ProductOf(const std::unique_ptr<cSoundValue> (&values)[2], tSoundVoice& voice);

    // What a frame reads and writes of a source comes first, then its voices: a source of up to
    // two samples keeps all of it in the first four cache lines of its record.
    tSoundDistance m_distance;
    float m_fWaitTimer = 0.0f;
    float m_fWaitLength = 0.0f;
    float m_fRemaining = 0.0f;
    float m_fSincePlay = 0.0f;
    int m_nVoices = 0;
    int m_nStep = 0;
    int m_nProcedure = PROC_IDLE;
    bool m_bRunning = false;
    bool m_bWaiting = false;
    bool m_bStopped = true;
    bool m_bPaused = false;
    bool m_bOcclusionChanged = false;
    tSoundVoice m_voices[kSoundMaxSamples];
    tSoundOcclusion m_occlusion;
    float m_fPauseTime = 0.0f;
    float m_fParam[2] = {0.0f, 0.0f};
    int m_loopReturn[kSoundLoopLevels] = {};
    uint8_t m_loopCounter[kSoundLoopLevels] = {};
    int m_nLoopLevel = -1; // -1: no loop open
    bool m_bHeld = false;
    bool m_bAutoRelease = false;
    bool m_bInUse = false;
};
