// Sound prototypes: what a Lua sound script defines for one sound name. A prototype holds up to
// eight samples and two procedures (play and stop) that its sources run.
#pragma once

#include "sound/sound_value.h"

#include <memory>
#include <string>

class cSndDrvBase;

constexpr int kSoundMaxSamples = 8;
constexpr int kSoundMaxSteps = 16;

// Step kinds; the numbers are the order of the script functions that make them.
enum eSoundStep
{
    STEP_REWIND = 0,
    STEP_PLAY = 1,
    STEP_SETSINGLE = 2,
    STEP_STOP = 3,
    STEP_STOPLOOPING = 4,
    STEP_SETSTOPPED = 5,
    STEP_WAITEND = 6,
    STEP_WAIT = 7,
    STEP_SETPLAYING = 8,
    STEP_BEGINLOOP = 9,
    STEP_ENDLOOP = 10,
    STEP_FADEIN = 11,
    STEP_FADEOUT = 12,
    STEP_RANDOMPOS = 13,
};

struct tSoundStep
{
    int kind = STEP_PLAY;
    float first = 0.0f;
    float second = 0.0f;
    int hasSecond = 0; // the script gave the second number
};

struct tSoundProcedure
{
    tSoundStep steps[kSoundMaxSteps];
    int count = 0;
};

enum : unsigned
{
    SAMPLE_3D = 1,
    SAMPLE_HRTF = 2,
    SAMPLE_LOOPABLE = 4,
    SAMPLE_CULLING = 8,
    SAMPLE_STREAMING = 16,
};

// One sample of a prototype. Gain (percent) and pitch (factor) are the products of their values.
struct tSoundSample
{
    std::string wave; // empty until WaveName
    bool hasWave = false;
    int priority = 120;
    unsigned flags = SAMPLE_3D | SAMPLE_CULLING;
    std::unique_ptr<cSoundValue> gain[2];
    std::unique_ptr<cSoundValue> pitch[2];
    float reverbGain = 0.0f; // 0..100
    float minDistance = 1.0f;
    float maxDistance = 20.0f;
    float occlusionFactor = 1.0f;
    float autoStop = 6.0f; // kept for the scripts, not used
    float pseudoStereo = 0.0f;
    float waveLength = 0.0f; // seconds; 0 until known
    // The gain and the pitch while all their values are constants, folded whenever the values
    // change: every voice reads them every frame.
    float constantGain = 100.0f;
    float constantPitch = 1.0f;
    bool varyingGain = false;
    bool varyingPitch = false;

    tSoundSample();
    bool Is(unsigned flag) const { return (flags & flag) != 0; }
    // Folds the values into constantGain and constantPitch, or marks them varying.
    void FoldValues();
    // The first random value among gain and pitch, or null.
    const cSoundValueRandom* FirstRandom() const;
};

enum : unsigned
{
    PROTO_LOAD_ONCE = 1,
    PROTO_PAUSABLE = 2,
    PROTO_FOLLOWS_PITCH = 4,
};

enum
{
    PROC_PLAY = 0,
    PROC_STOP = 1,
    PROC_IDLE = 3,
};

class cSoundProto
{
public:
    cSoundProto(const char* name, int index, float now);
    cSoundProto(const cSoundProto&) = delete;
    cSoundProto& operator=(const cSoundProto&) = delete;

    // Gives back the waves whose length is known.
    void ReleaseWaves(cSndDrvBase* driver);
    void CountSamples();
    bool HasLoopableSample() const;
    tSoundProcedure& Procedure(int which) { return which == PROC_STOP ? m_stop : m_play; }

    std::unique_ptr<tSoundSample> m_samples[kSoundMaxSamples];
    tSoundProcedure m_play;
    tSoundProcedure m_stop;
    int m_nGainClass = 0;
    int m_nSamples = 0;
    int m_nDefinedSamples = 0;              // counter of the definition
    tSoundProcedure* m_pDefining = nullptr; // the procedure being defined
    unsigned m_nFlags = PROTO_PAUSABLE | PROTO_FOLLOWS_PITCH;
    int m_nLastPick = -1; // last random pick of the Play step
    float m_fNextStart;   // engine seconds before which no source starts
    std::string m_name;
    int m_nPriority = 0;
    int m_nRefs = 1;
    int m_nIndex;
};
