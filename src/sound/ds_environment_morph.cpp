// Level-like values (sizes, times, ratios, references, delays) blend on a logarithmic scale, the
// rest linearly; levels in hundredths of a decibel are already logarithmic.
#include "sound/ds_environment_morph.h"

#include <algorithm>
#include <cmath>

using platform::eax::tEaxListener;
using platform::eax::tEaxVector;

namespace
{
// Blends two reverb records for a step of room morphing. The blend first has both ends pass the
// range check, which also keeps the logarithms defined, then copies an end outright or builds a
// new record field by field with the small helpers. The helpers return the start value untouched
// when both ends agree, so equal fields pick up no rounding error. No state is kept between calls.
bool In(float value, float low, float high)
{
    return value >= low && value <= high;
}

bool In(int32_t value, int32_t low, int32_t high)
{
    // An overload for whole numbers, so that levels are compared exactly and not by way of float.
    return value >= low && value <= high;
}

float Linear(float s, float t, float r)
{
    return s == t ? s : (1.0f - r) * s + r * t;
}

int32_t LinearLevel(int32_t s, int32_t t, float r)
{
    // The cast cuts toward zero: halfway from -1000 to -2001 is -1500.5, which gives -1500.
    return s == t ? s : static_cast<int32_t>((1.0f - r) * static_cast<float>(s) + r * static_cast<float>(t));
}

float Logarithmic(float s, float t, float r)
{
    // Both ends must be above zero, as log has no finite value at 0. Halfway from 1 to 100 gives
    // 10, where a linear blend would give 50.5.
    return s == t ? s : std::exp((1.0f - r) * std::log(s) + r * std::log(t));
}

float LogarithmicDelay(float s, float t, float r)
{
    // A delay may be 0, so both ends are shifted by 0.0001 before the logarithm. The shift stays
    // in the result: halfway from 0 to 0.1 gives about 0.00316.
    return s == t ? s : Logarithmic(s + 0.0001f, t + 0.0001f, r);
}

tEaxVector Unit(const tEaxVector& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Only vectors longer than 1 are shortened; shorter ones keep their length, and a zero vector
    // is never divided by its length.
    return length > 1.0f ? tEaxVector{v.x / length, v.y / length, v.z / length} : v;
}

tEaxVector Pan(const tEaxVector& s, const tEaxVector& t, float r)
{
    const tEaxVector a = Unit(s), b = Unit(t);
    // Equality is tested on the components as given, the blend runs on the shortened ones. Halfway
    // from (2, 0, 0) to (0, 0, 1) gives (0.5, 0, 0.5).
    return {s.x == t.x ? s.x : Linear(a.x, b.x, r), s.y == t.y ? s.y : Linear(a.y, b.y, r),
            s.z == t.z ? s.z : Linear(a.z, b.z, r)};
}
} // namespace

bool IsEaxListenerInRange(const tEaxListener& l)
{
    // The lower bounds above zero for size, times, ratios and references are what lets Logarithmic
    // take them. NaN fails every comparison and so is out of range. The two pan vectors are not
    // looked at here.
    return In(l.lRoom, -10000, 0) && In(l.lRoomHF, -10000, 0) && In(l.lRoomLF, -10000, 0) &&
           l.ulEnvironment < 27 && In(l.flEnvironmentSize, 1.0f, 100.0f) &&
           In(l.flEnvironmentDiffusion, 0.0f, 1.0f) && In(l.flDecayTime, 0.1f, 20.0f) &&
           In(l.flDecayHFRatio, 0.1f, 2.0f) && In(l.flDecayLFRatio, 0.1f, 2.0f) &&
           In(l.lReflections, -10000, 1000) && In(l.flReflectionsDelay, 0.0f, 0.3f) &&
           In(l.lReverb, -10000, 2000) && In(l.flReverbDelay, 0.0f, 0.1f) &&
           In(l.flEchoTime, 0.075f, 0.25f) && In(l.flEchoDepth, 0.0f, 1.0f) &&
           In(l.flModulationTime, 0.04f, 4.0f) && In(l.flModulationDepth, 0.0f, 1.0f) &&
           In(l.flAirAbsorptionHF, -100.0f, 0.0f) && In(l.flHFReference, 1000.0f, 20000.0f) &&
           In(l.flLFReference, 20.0f, 1000.0f) && In(l.flRoomRolloffFactor, 0.0f, 10.0f) && l.ulFlags < 256;
}

void InterpolateEaxListener(const tEaxListener& s, const tEaxListener& t, float r, tEaxListener& out)
{
    // Checked before the ratio, so a bad record is refused even when r would only copy the other
    // one.
    if (!IsEaxListenerInRange(s) || !IsEaxListenerInRange(t)) return;
    // At the ends the whole record is copied, so the target's own environment number and flags
    // arrive unblended at the last step.
    if (r >= 1.0f)
    {
        out = t;
        return;
    }
    if (r <= 0.0f)
    {
        out = s;
        return;
    }
    tEaxListener m;
    // A blend belongs to neither preset, so it takes neither number; 26 is the highest the range
    // check accepts.
    m.ulEnvironment = 26;
    m.flEnvironmentSize = Logarithmic(s.flEnvironmentSize, t.flEnvironmentSize, r);
    m.flEnvironmentDiffusion = Linear(s.flEnvironmentDiffusion, t.flEnvironmentDiffusion, r);
    m.lRoom = LinearLevel(s.lRoom, t.lRoom, r);
    m.lRoomHF = LinearLevel(s.lRoomHF, t.lRoomHF, r);
    m.lRoomLF = LinearLevel(s.lRoomLF, t.lRoomLF, r);
    m.flDecayTime = Logarithmic(s.flDecayTime, t.flDecayTime, r);
    m.flDecayHFRatio = Logarithmic(s.flDecayHFRatio, t.flDecayHFRatio, r);
    m.flDecayLFRatio = Logarithmic(s.flDecayLFRatio, t.flDecayLFRatio, r);
    m.lReflections = LinearLevel(s.lReflections, t.lReflections, r);
    m.flReflectionsDelay = LogarithmicDelay(s.flReflectionsDelay, t.flReflectionsDelay, r);
    m.vReflectionsPan = Pan(s.vReflectionsPan, t.vReflectionsPan, r);
    m.lReverb = LinearLevel(s.lReverb, t.lReverb, r);
    m.flReverbDelay = LogarithmicDelay(s.flReverbDelay, t.flReverbDelay, r);
    m.vReverbPan = Pan(s.vReverbPan, t.vReverbPan, r);
    m.flEchoTime = Logarithmic(s.flEchoTime, t.flEchoTime, r);
    m.flEchoDepth = Linear(s.flEchoDepth, t.flEchoDepth, r);
    m.flModulationTime = Logarithmic(s.flModulationTime, t.flModulationTime, r);
    m.flModulationDepth = Linear(s.flModulationDepth, t.flModulationDepth, r);
    m.flAirAbsorptionHF = Linear(s.flAirAbsorptionHF, t.flAirAbsorptionHF, r);
    m.flHFReference = Logarithmic(s.flHFReference, t.flHFReference, r);
    m.flLFReference = Logarithmic(s.flLFReference, t.flLFReference, r);
    m.flRoomRolloffFactor = Linear(s.flRoomRolloffFactor, t.flRoomRolloffFactor, r);
    // A flag survives only when both records set it: 0x3F and 0x21 give 0x21.
    m.ulFlags = s.ulFlags & t.ulFlags;
    // The 0.0001 left in by LogarithmicDelay can lift a blend near the upper bound over it, so
    // both delays are cut back to the limits of the range check.
    m.flReflectionsDelay = std::min(m.flReflectionsDelay, 0.3f);
    m.flReverbDelay = std::min(m.flReverbDelay, 0.1f);
    out = m;
}
