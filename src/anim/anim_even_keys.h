// Keys spread evenly over a clip, without times: which two keys a phase falls between. Shared by
// the key-frame and light controls.
#pragma once

#include "quorblet/anim_clip.h"
#include "quorblet/anim_control.h"
#include "quorblet/anim_keys.h"
#include "quorblet/bone.h"

#include <algorithm>
#include <cstddef>

// Indices as wide as addresses: as two ints, the compiler packs them into one register and takes
// them apart again on the way to the keys.
struct tEvenKeyPair
{
    std::ptrdiff_t i, j;
    float f;
};

// The clip's length and loop flag; 0 and looping without a clip.
struct tEvenKeyClip
{
    float length;
    bool loop;

    explicit tEvenKeyClip(const cModelAnimBone* clip)
        : length(clip ? clip->GetLength() : 0.0f), loop(clip ? clip->GetLoopable() != 0 : true)
    {
    }

    // The one-shot clip has ended: its last key holds.
    bool Ended(float phase) const { return !loop && !(phase * length < length); }

    // Where in the cycle the phase lies, in [0, 1).
    float CyclePhase(float phase) const
    {
        if (!(length > 0.0f)) return 0.0f;
        // The usual phase by a branch: as selects (and a call to floor), the checks would lengthen
        // the chain of dependent steps every key blend waits for.
        if (phase > 0.0f && phase < 1.0f) return phase;
        const float e = loop ? phase - Floor(phase) : phase;
        return e >= 0.0f && e < 1.0f ? e : 0.0f;
    }

    // std::floor without a library call (SSE2 has no rounding instruction), which would make
    // every sample save the registers the call may change. Zeros keep their sign; from 2^23 on
    // every float is whole.
    static float Floor(float x)
    {
        if (x == 0.0f || !(std::fabs(x) < 8388608.0f)) return x;
        const float whole = static_cast<float>(static_cast<int>(x));
        return whole > x ? whole - 1.0f : whole;
    }

    // The key before the phase and the key after it among n > 0 keys.
    tEvenKeyPair Pair(float phase, int n) const;

    // The key that decides a step value such as visibility.
    int StepKey(float phase, int n) const;
};

// Where one phase falls in a clip, worked out once for all the arrays of a control.
struct tEvenKeyCycle
{
    bool loop, ended;
    float e; // in [0, 1)

    tEvenKeyCycle(const tEvenKeyClip& clip, float phase)
        : loop(clip.loop), ended(clip.Ended(phase)), e(clip.CyclePhase(phase))
    {
    }

    // A looping clip spreads n - 1 intervals over the cycle (its last key repeats the first), a
    // one-shot clip n, the last holding over the final one.
    tEvenKeyPair Pair(int n) const { return loop ? PairIn<true>(n) : PairIn<false>(n); }

    // Pair for a clip known to loop or not: callers that branch on the loop flag once keep it off
    // the path from the phase to the keys' addresses (as a select it would head that path, two
    // loads away).
    template <bool LOOP> tEvenKeyPair PairIn(int n) const
    {
        if (Holds<LOOP>(n)) return {n - 1, n - 1, 0.0f};
        return Between<LOOP>(n);
    }

    // Only the last key counts: there is one, or the one-shot clip has ended.
    template <bool LOOP> bool Holds(int n) const { return n == 1 || (!LOOP && ended); }

    // The pair around the place in the cycle, for a clip that does not hold its last key.
    template <bool LOOP> tEvenKeyPair Between(int n) const
    {
        const int intervals = LOOP ? n - 1 : n;
        const float x = e * static_cast<float>(intervals);
        const int i = std::min(static_cast<int>(x), intervals - 1);
        const int j = LOOP ? i + 1 : std::min(i + 1, n - 1);
        return {i, j, x - static_cast<float>(i)};
    }

    int StepKey(int n) const
    {
        if (ended) return n - 1;
        const int intervals = loop ? n - 1 : n;
        return std::clamp(static_cast<int>(e * static_cast<float>(intervals)), 0, n - 1);
    }
};

inline tEvenKeyPair tEvenKeyClip::Pair(float phase, int n) const
{
    return tEvenKeyCycle(*this, phase).Pair(n);
}

inline int tEvenKeyClip::StepKey(float phase, int n) const
{
    return tEvenKeyCycle(*this, phase).StepKey(n);
}

template <class T> [[gnu::always_inline]] inline T EvenKeyBlend(const T* keys, const tEvenKeyPair& pair)
{
    return keys[pair.i] + (keys[pair.j] - keys[pair.i]) * pair.f;
}

// Rotations blend along the sphere and keep the precision of a stored key.
[[gnu::always_inline]] inline tQuat EvenKeyBlend(const tPackedQuat* keys, const tEvenKeyPair& pair)
{
    return RepackKeyRotation(
        KeySlerp(UnpackKeyRotation(keys[pair.i]), UnpackKeyRotation(keys[pair.j]), pair.f));
}

// The blend of n > 0 keys at the cycle's place, for a clip known to loop or not. The held pair
// blends apart: merged with the others, it would hide that a looping clip's second key lies beside
// the first, to be read through the same index.
template <bool LOOP, class T>
[[gnu::always_inline]] inline auto EvenKeyBlendIn(const tEvenKeyCycle& cycle, const T* keys, int n)
{
    if (cycle.Holds<LOOP>(n)) return EvenKeyBlend(keys, tEvenKeyPair{n - 1, n - 1, 0.0f});
    return EvenKeyBlend(keys, cycle.Between<LOOP>(n));
}
