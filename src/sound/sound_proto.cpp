// Sound prototypes and their samples.
#include "sound/sound_proto.h"

#include "quorblet/sound_driver.h"

namespace
{
// The product of the values, multiplied in the order the refresh multiplies them; false when
// one of them is not a constant.
bool FoldProduct(const std::unique_ptr<cSoundValue> (&values)[2], float& product)
{
    product = 1.0f;
    for (const auto& value : values)
    {
        // An empty slot counts as 1, so 100 and 0.5 give 50 and 100 alone stays 100.
        if (!value) continue;
        if (!value->IsConstant()) return false;
        product *= value->ConstantValue();
    }
    return true;
}
} // namespace

tSoundSample::tSoundSample()
{
    gain[0] = std::make_unique<cSoundValueConst>(100.0f);
    pitch[0] = std::make_unique<cSoundValueConst>(1.0f);
    FoldValues();
}

// Must run again after a value is replaced. A varying product may be left half multiplied, so test
// the varying flag before reading the constant.
void tSoundSample::FoldValues()
{
    varyingGain = !FoldProduct(gain, constantGain);
    varyingPitch = !FoldProduct(pitch, constantPitch);
}

// Gain is searched before pitch. The cast relies on FP_RANDOM being reported by cSoundValueRandom
// only; the sample keeps ownership of the result.
const cSoundValueRandom* tSoundSample::FirstRandom() const
{
    for (const auto* values : {gain, pitch})
        for (int i = 0; i < 2; ++i)
            if (values[i] && values[i]->GetInput() == FP_RANDOM)
                return static_cast<const cSoundValueRandom*>(values[i].get());
    return nullptr;
}

// The start time lies one second back so that a new prototype may start at once, and the default
// procedures play and stop sample 0 until a script defines others.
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
