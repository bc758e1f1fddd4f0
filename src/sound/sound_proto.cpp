// Sound prototypes and their samples.
#include "sound/sound_proto.h"

#include "quorblet/sound_driver.h"

tSoundSample::tSoundSample()
{
    gain[0] = std::make_unique<cSoundValueConst>(100.0f);
    pitch[0] = std::make_unique<cSoundValueConst>(1.0f);
}

const cSoundValueRandom* tSoundSample::FirstRandom() const
{
    for (const auto* values : {gain, pitch})
        for (int i = 0; i < 2; ++i)
            if (values[i] && values[i]->GetInput() == FP_RANDOM)
                return static_cast<const cSoundValueRandom*>(values[i].get());
    return nullptr;
}

cSoundProto::cSoundProto(const char* name, int index, float now)
    : m_fNextStart(now - 1.0f), m_name(name), m_nIndex(index)
{
    m_play.steps[0] = {STEP_PLAY, 0.0f, 0.0f, 0};
    m_play.count = 1;
    m_stop.steps[0] = {STEP_STOP, 0.0f, 0.0f, 0};
    m_stop.count = 1;
}

void cSoundProto::ReleaseWaves(cSndDrvBase* driver)
{
    if (!driver) return;
    for (const auto& sample : m_samples)
        if (sample && sample->waveLength != 0.0f) driver->ReleaseWave(sample->wave.c_str());
}

void cSoundProto::CountSamples()
{
    m_nSamples = 0;
    for (const auto& sample : m_samples)
        if (sample) ++m_nSamples;
}

bool cSoundProto::HasLoopableSample() const
{
    for (const auto& sample : m_samples)
        if (sample && sample->Is(SAMPLE_LOOPABLE)) return true;
    return false;
}
