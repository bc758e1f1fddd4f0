// The value of a key channel at a clip phase: the two keys around it, found among the u16 key
// times, and their blend. Inline, for the channels themselves and for the controls that sample
// the common channel kinds without a virtual call.
#pragma once

#include "quorblet/anim_channel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <immintrin.h>

namespace key_sampling
{
// Key times are the clip phase times this.
inline constexpr float TIME_SCALE = 65535.0f;

// Channels up to this many keys find the key after the phase by counting the times before it:
// independent loads in place of a chain of dependent ones.
inline constexpr int COUNTED_KEYS = 16;

// The first whole time at or after x, for x within the u16 times.
inline int WholeTimeFrom(float x)
{
    const int whole = static_cast<int>(x);
    return whole + (static_cast<float>(whole) < x);
}

// For times[0] < x < times[n - 1]: the first key whose time is not before x, searched. Whole
// times compare as x does with the integer times. Inline: a call costs as much as counting a
// short channel.
[[gnu::always_inline]] inline int SearchKeyAfter(const uint16_t* times, int n, int whole)
{
    if (n <= COUNTED_KEYS)
    {
        int after = 1;
        for (int i = 1; i < n - 1; ++i)
            after += times[i] < whole;
        return after;
    }
    int lo = 0, hi = n - 1;
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        if (whole <= times[mid])
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

// The blend of keys lo and lo + 1 at x, the phase times 65535.
template <class T>
[[gnu::always_inline]] inline void BlendKeysFrom(const T* keys, const uint16_t* times, int lo, float x,
                                                 typename T::tValue& out)
{
    const float m = (x - times[lo]) / static_cast<float>(times[lo + 1] - times[lo]);
    T::Blend(keys[lo], keys[lo + 1], m, out);
}

// The value of n keys at the phase; out stays as it is without keys. Always inline: the channel's
// GetValue and Sample each take the whole of it rather than a call into the other.
template <class T>
[[gnu::always_inline]] inline void SampleKeys(const T* keys, const uint16_t* times, int n, float phase,
                                              typename T::tValue& out)
{
    if (n == 0) return;
    const float x = phase * TIME_SCALE;
    if (n == 1) return keys[0].Get(out);
    // Keys are mostly spread evenly over the clip, and then the phase names the pair: its keys
    // are read at once while a predictable branch confirms it, rather than after a search, and
    // before the ends: a phase strictly between the pair's times is at neither end and a number.
    // (The conversion gives INT_MIN outside the ints, held to the pairs.) Each way blends apart:
    // merged, the index would be rebuilt on the way to the keys.
    const int even = std::clamp(_mm_cvttss_si32(_mm_set_ss(phase * static_cast<float>(n - 1))), 0, n - 2);
    if (times[even] < x && x < times[even + 1]) return BlendKeysFrom(keys, times, even, x, out);
    if (times[n - 1] <= x) return keys[n - 1].Get(out);
    if (x <= times[0]) return keys[0].Get(out);
    // A phase that is not a number compares as past every time.
    if (std::isnan(x)) return BlendKeysFrom(keys, times, n - 2, x, out);
    BlendKeysFrom(keys, times, SearchKeyAfter(times, n, WholeTimeFrom(x)) - 1, x, out);
}

// The channel's value at the phase; out stays as it is without keys.
template <class T>
[[gnu::always_inline]] inline void SampleChannel(const cAnimKeyTimeChannel<T>& channel, float phase,
                                                 typename T::tValue& out)
{
    SampleKeys(channel.GetKeys(), channel.GetTimes(), channel.GetKeyCount(), phase, out);
}
} // namespace key_sampling
