// Sampling every bone's control of the test character's clips, as key channels and as key-frame
// controls, for many characters a frame, against a straightforward evaluator of the same keys
// (plain floats with their times, a linear search from the first key, a slerp per sample).
// Prints how many times as fast the engine is (the target is 1.67x, a cost of 0.6 or less).
#include "../tools/test_character/character_description.h"
#include "ratio_reporter.h"

#include "quorblet/anim_channel.h"
#include "quorblet/anim_clip.h"
#include "quorblet/anim_control_repl.h"
#include "quorblet/anim_key_frame.h"
#include "quorblet/anim_pak.h"
#include "quorblet/bone.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Evaluates the same animation keys at a set of phases, once through the engine's controls and
// once through a plain evaluator. tCharacterClips converts each described control into an engine
// control and a tPlainControl, pushed together so that both lists have the same length and order.
// The two benchmarks then walk phases and controls in the same nesting, one calling Transform and
// the other SamplePlain. Clips() builds this data on first use and both benchmarks share it,
// reading it without changing phases or plain keys.
constexpr int CHARACTERS = 64;

template <class T> T* New()
{
    return static_cast<T*>(T::CreateModel());
}

// Even spacing from 0 to 1: three keys fall at 0, 0.5 and 1. A lone key gets 0 instead of dividing
// by zero.
float KeyPhase(size_t key, size_t count)
{
    return count > 1 ? static_cast<float>(key) / static_cast<float>(count - 1) : 0.0f;
}

template <class Key, class Fill> cAnimChannelBase* Channel(size_t count, Fill fill)
{
    auto* channel = New<cAnimKeyTimeChannel<Key>>();
    channel->AllocKeys(static_cast<int>(count));
    for (size_t k = 0; k < count; ++k)
    {
        fill(channel->GetKeys()[k], k);
        // Stored as 16 bits with the fraction dropped, so phase 0.5 becomes 32767.
        channel->GetTimes()[k] = static_cast<uint16_t>(KeyPhase(k, count) * 65535.0f);
    }
    return channel;
}

tQuat Normalised(const std::array<float, 4>& r)
{
    tQuat q(r[0], r[1], r[2], r[3]);
    QuatNor(q);
    return q;
}

cAnimControl* ChannelControl(const testchar::tControl& keys)
{
    auto* control = New<cAnimControlRepl>();
    if (!keys.positions.empty())
        control->SetPosChannel(Channel<tSimplePosKey>(
            keys.positions.size(),
            [&](tSimplePosKey& key, size_t k) {
                key.position = {keys.positions[k][0], keys.positions[k][1], keys.positions[k][2]};
            }));
    if (!keys.rotations.empty())
        control->SetRotChannel(
            Channel<tSimpleRotKey>(keys.rotations.size(), [&](tSimpleRotKey& key, size_t k)
                                   { key.rotation = PackKeyRotation(Normalised(keys.rotations[k])); }));
    if (!keys.scales.empty())
        control->SetScaleChannel(Channel<tSimplePosKey>(
            keys.scales.size(),
            [&](tSimplePosKey& key, size_t k) {
                key.position = {keys.scales[k][0], keys.scales[k][1], keys.scales[k][2]};
            }));
    // Visibility is cut to on or off at the same threshold in all three forms: 32767 is hidden,
    // 32768 is visible. Changing it here means changing it in KeyFrameControl and PlainControl as
    // well.
    if (!keys.visibility.empty())
        control->SetVisChannel(Channel<tAnimVisKey>(keys.visibility.size(), [&](tAnimVisKey& key, size_t k)
                                                    { key.value = keys.visibility[k] > 32767 ? 255 : 0; }));
    return control;
}

cAnimControl* KeyFrameControl(const testchar::tControl& keys)
{
    auto* control = New<cAnimKeyFrame>();
    // The key counts are given before any key is written, because the loops below fill the arrays
    // in place. Unlike ChannelControl, no key times are written here.
    control->Create(0xF, static_cast<int>(keys.positions.size()), static_cast<int>(keys.rotations.size()),
                    static_cast<int>(keys.scales.size()), static_cast<int>(keys.visibility.size()));
    for (size_t k = 0; k < keys.positions.size(); ++k)
        control->GetPosChannel()[k] = {keys.positions[k][0], keys.positions[k][1], keys.positions[k][2]};
    for (size_t k = 0; k < keys.rotations.size(); ++k)
        control->GetRotChannel()[k] = PackKeyRotation(Normalised(keys.rotations[k]));
    for (size_t k = 0; k < keys.scales.size(); ++k)
        control->GetScaleChannel()[k] = {keys.scales[k][0], keys.scales[k][1], keys.scales[k][2]};
    for (size_t k = 0; k < keys.visibility.size(); ++k)
        control->SetVisKey(static_cast<unsigned>(k), keys.visibility[k] > 32767);
    return control;
}

// The straightforward form of one bone's keys.
struct tPlainControl
{
    std::vector<float> positionTimes, rotationTimes, scaleTimes, visibilityTimes;
    std::vector<tVect3> positions, scales;
    std::vector<tQuat> rotations;
    std::vector<int> visibility;
};

tPlainControl PlainControl(const testchar::tControl& keys)
{
    tPlainControl plain;
    for (size_t k = 0; k < keys.positions.size(); ++k)
    {
        plain.positionTimes.push_back(KeyPhase(k, keys.positions.size()));
        plain.positions.push_back({keys.positions[k][0], keys.positions[k][1], keys.positions[k][2]});
    }
    for (size_t k = 0; k < keys.rotations.size(); ++k)
    {
        plain.rotationTimes.push_back(KeyPhase(k, keys.rotations.size()));
        plain.rotations.push_back(Normalised(keys.rotations[k]));
    }
    for (size_t k = 0; k < keys.scales.size(); ++k)
    {
        plain.scaleTimes.push_back(KeyPhase(k, keys.scales.size()));
        plain.scales.push_back({keys.scales[k][0], keys.scales[k][1], keys.scales[k][2]});
    }
    for (size_t k = 0; k < keys.visibility.size(); ++k)
    {
        plain.visibilityTimes.push_back(KeyPhase(k, keys.visibility.size()));
        plain.visibility.push_back(keys.visibility[k] > 32767);
    }
    return plain;
}

// The key before the phase, searched from the first, and the fraction to the next.
bool Find(const std::vector<float>& times, float phase, size_t& i, float& f)
{
    if (times.empty()) return false;
    i = 0;
    // Stops with times[i] < phase <= times[i + 1] when the phase lies between two keys. For times
    // 0, 0.5 and 1, phase 0.8 stops at i = 1 and gives f = (0.8 - 0.5) / 0.5 = 0.6.
    while (i + 1 < times.size() && times[i + 1] < phase)
        ++i;
    // At or before the first key, past the last one, or with a single key there is nothing to
    // interpolate: f is 0 and i names the end key to use, so callers never read key i + 1.
    if (i + 1 == times.size() || phase <= times[0])
    {
        f = 0;
        if (phase > times[0]) i = times.size() - 1;
        return true;
    }
    f = (phase - times[i]) / (times[i + 1] - times[i]);
    return true;
}

tQuat Slerp(const tQuat& a, tQuat b, float t)
{
    float d = Dot(a, b);
    // Flips b, which is a copy, when the quaternions point apart; the negative is the same
    // rotation and gives the shorter arc.
    if (d < 0) d = -d, b = -b;
    // Close to parallel, the sine below approaches zero and the division loses precision, so a
    // straight line stands in. It is not renormalised; at this limit its midpoint is shorter than
    // 1 by about 0.000025.
    if (d > 0.9999f) return a + (b - a) * t;
    const float angle = std::acos(d), sine = std::sin(angle);
    return a * (std::sin((1 - t) * angle) / sine) + b * (std::sin(t * angle) / sine);
}

// A component without keys leaves its output as the caller set it, so callers must initialise all
// four.
void SamplePlain(const tPlainControl& c, float phase, tVect3& position, tQuat& rotation, tVect3& scale,
                 int& visible)
{
    size_t i = 0;
    float f = 0;
    if (Find(c.positionTimes, phase, i, f))
        position = f == 0 ? c.positions[i] : c.positions[i] + (c.positions[i + 1] - c.positions[i]) * f;
    if (Find(c.rotationTimes, phase, i, f))
        rotation = f == 0 ? c.rotations[i] : Slerp(c.rotations[i], c.rotations[i + 1], f);
    if (Find(c.scaleTimes, phase, i, f))
        scale = f == 0 ? c.scales[i] : c.scales[i] + (c.scales[i + 1] - c.scales[i]) * f;
    // Visibility is not interpolated: it holds the value of the key Find settled on, and f goes
    // unused.
    if (Find(c.visibilityTimes, phase, i, f)) visible = c.visibility[i];
}

struct tCharacterClips
{
    tCharacterClips()
    {
        // The pack exists already, since member initialisers run before the constructor body. The
        // canvas is set to it before the first clip is created and cleared after the last.
        pack->GetBlock().Resize(16384);
        cModelAnim::SetAnimCanvas(pack);
        for (const testchar::tClip& clip : testchar::Clips())
            for (int form = 0; form < 2; ++form)
            {
                auto* bones = New<cModelAnimBone>();
                bones->SetLength(clip.duration);
                bones->Create(static_cast<uint16_t>(clip.controls.size()));
                for (size_t i = 0; i < clip.controls.size(); ++i)
                {
                    cAnimControl* control =
                        form ? KeyFrameControl(clip.controls[i]) : ChannelControl(clip.controls[i]);
                    control->SetParent(bones);
                    bones->SetControl(static_cast<int>(i), control);
                    controls.push_back(control);
                    plain.push_back(PlainControl(clip.controls[i]));
                }
                pack->AddAnim(0, bones);
            }
        cModelAnim::ClearAnimCanvas();
        for (int c = 0; c < CHARACTERS; ++c)
            phases.push_back(std::fmod(0.618034f * static_cast<float>(c), 1.0f));
    }
    ~tCharacterClips() { pack->Destroy(); }

    cModelAnimPak* pack = New<cModelAnimPak>();
    cBone* bone = New<cBone>();
    std::vector<cAnimControl*> controls;
    std::vector<tPlainControl> plain;
    std::vector<float> phases;
};

tCharacterClips& Clips()
{
    static tCharacterClips clips;
    return clips;
}

void Sampling_Engine(benchmark::State& state)
{
    tCharacterClips& clips = Clips();
    for (auto _ : state)
        for (float phase : clips.phases)
            for (cAnimControl* control : clips.controls)
            {
                // Each sample starts from a fresh pose, as in the reference, so nothing carries
                // over from the previous control. DoNotOptimize keeps the compiler from dropping
                // results that nobody reads.
                tVect3 position = nullVect, scale = nullVect;
                tQuat rotation = nullQuat;
                benchmark::DoNotOptimize(control->Transform(phase, position, rotation, scale, clips.bone, 0));
                benchmark::DoNotOptimize(rotation);
                benchmark::DoNotOptimize(position);
                benchmark::DoNotOptimize(scale);
            }
}

void Sampling_Reference(benchmark::State& state)
{
    tCharacterClips& clips = Clips();
    for (auto _ : state)
        for (float phase : clips.phases)
            for (const tPlainControl& control : clips.plain)
            {
                tVect3 position = nullVect, scale = nullVect;
                tQuat rotation = nullQuat;
                int visible = 1;
                SamplePlain(control, phase, position, rotation, scale, visible);
                benchmark::DoNotOptimize(visible);
                benchmark::DoNotOptimize(rotation);
                benchmark::DoNotOptimize(position);
                benchmark::DoNotOptimize(scale);
            }
}
} // namespace

BENCHMARK(Sampling_Engine)->Apply(bench::Repeated);
BENCHMARK(Sampling_Reference)->Apply(bench::Repeated);

int main(int argc, char** argv)
{
    // Both names must match the registered benchmarks for the ratio to find its two sides.
    return bench::RunWithRatios(
        argc, argv, {{"Sampling_Engine", "Sampling_Reference", "clip sampling, engine vs straightforward"}});
}
