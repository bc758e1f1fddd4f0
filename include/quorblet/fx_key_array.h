// cKeyArrayEx: an effect property that changes over time, as a short list of time keys, each
// with a fixed number of float values, read by interpolation. Times, the reciprocals of the
// intervals, values and a bucket index of the times live in one allocation of at most 64 keys; a
// read finds its bucket by one multiply, compares only the keys that bucket can hold, in a fixed
// number of halvings, and never allocates. Keys are added in ascending time. The array owns its
// storage and is never copied.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

class cKeyArrayEx
{
public:
    static constexpr int MAX_KEYS = 64;
    // Equal time slices between the first and last key that index the keys: two a key, so that
    // keys at even distances hold at most one key a slice.
    static constexpr int TIME_BUCKETS = 2 * MAX_KEYS;

    explicit cKeyArrayEx(int valuesPerKey);
    ~cKeyArrayEx();
    cKeyArrayEx(const cKeyArrayEx&) = delete;
    cKeyArrayEx& operator=(const cKeyArrayEx&) = delete;

    // Frees the keys and makes room for capacity keys (at most 64); the array is empty.
    void Init(int capacity);
    // Appends a key of GetNV() values; ignored when full.
    void Add(float time, const float* values);
    // Inserts before the first key whose time is at least time; ignored when full.
    void Insert(float time, const float* values);
    // Removes the key (the last one for an index past the end).
    void Delete(int index);
    // Index of the first key whose time is at least time; the count when all are earlier.
    int GetKey(float time) const;
    int GetNV() const { return m_nValues; }
    int GetCount() const { return m_nCount; }
    int GetCapacity() const { return m_nCapacity; }
    float GetTime(int index) const { return m_pTimes[index]; }
    const float* GetValues(int index) const { return m_pValues + index * m_nValues; }
    float* GetValues(int index) { return m_pValues + index * m_nValues; }

    // All values at time into out (GetNV() floats); 0 for an empty array or an unknown
    // interpolation. At a key's time it reads that key. Inline: it is read for every particle.
    [[gnu::always_inline]] inline int Get(float time, float* out) const
    {
        // Sizes, vectors and colours take loops unrolled for their count.
        switch (m_nValues)
        {
        case 1:
            return Read(time, out, std::integral_constant<int, 1>{});
        case 3:
            return Read(time, out, std::integral_constant<int, 3>{});
        case 4:
            return Read(time, out, std::integral_constant<int, 4>{});
        default:
            return Read(time, out, static_cast<int>(m_nValues));
        }
    }
    // The same read for an array known to hold N values a key (0 when it holds another
    // number): the copy and blend loops are unrolled for the caller's fixed count.
    template <int N> [[gnu::always_inline]] inline int GetN(float time, float (&out)[N]) const
    {
        if (m_nValues != N) return 0;
        return Read(time, out, std::integral_constant<int, N>{});
    }
    // GetN for count times into out; entries are left as they are where GetN would return 0.
    // Two clamped linear keys, the common case, take a loop without branches.
    template <int N> void GetBlock(const float* times, int count, float (*out)[N]) const;
    // One value at time; at a key's time (not the first) it reads the interval ending there, so
    // step mode gives the previous key's value.
    int Get(float time, int component, float& out) const;

    uint8_t m_nClamp = 1;  // 1: ends hold outside the keys; 0: times wrap into the key range
    uint8_t m_nInterp = 1; // 1 linear, 0 step

private:
    // Get for a value count that is an int or a compile-time constant.
    template <class Count> [[gnu::always_inline]] inline int Read(float time, float* out, Count values) const;
    // Time brought into the key range when the array wraps.
    float Wrapped(float time) const;
    // Index of the key that starts the interval holding time (bisection); the first key is at
    // or before time.
    inline int IntervalStart(float time) const;
    // Bucket of a time at or after the first key's; monotonic in time, so a key of a later bucket
    // is later than every time of this one.
    inline int BucketOf(float time) const;
    // Rebuilds the bucket index after the times changed.
    void IndexTimes();
    // Index of the key that starts the interval ending at or after time (forward scan).
    int IntervalEnding(float time) const;
    // Value of component between keys i and i + 1 at time.
    float Between(int i, float time, int component) const;
    // How far time lies from key i towards key i + 1 (1 when both share one time).
    inline float Fraction(int i, float time) const;

    uint8_t m_nCount = 0;
    uint8_t m_nCapacity = 0;
    uint8_t m_nValues;
    float* m_pTimes = nullptr;
    // m_pInverseSpans[i]: 1 / (time of key i + 1 - time of key i).
    float* m_pInverseSpans = nullptr;
    float* m_pValues = nullptr;
    // m_pBucketFirst[b]: the last key of the buckets before b, or the first key (TIME_BUCKETS
    // entries).
    uint8_t* m_pBucketFirst = nullptr;
    // The first halving's step: the largest power of two not above the most keys a bucket holds
    // (0 when none holds a key). The same for every read of the array.
    uint8_t m_nFirstStep = 0;
    // Whether every interval's reciprocal is a normal number, so that a multiply gives the
    // fraction as closely as a divide (not so for equal times and spans near the float limits).
    bool m_bInverseSpans = false;
    // Buckets per unit of time; 0 when the keys span no finite time (one bucket holds all).
    float m_fBucketScale = 0.0f;
};

int cKeyArrayEx::BucketOf(float time) const
{
    // NaN (only from an infinite span) falls into the first bucket like everything at scale 0.
    const float x = (time - m_pTimes[0]) * m_fBucketScale;
    return x > 0.0f ? (x < static_cast<float>(TIME_BUCKETS - 1) ? static_cast<int>(x) : TIME_BUCKETS - 1) : 0;
}

int cKeyArrayEx::IntervalStart(float time) const
{
    // The answer is the bucket's first key or one of the keys inside the bucket; keys further on
    // are later than time, and the last key is later than every time searched here.
    const int last = m_nCount - 1;
    const int first = m_pBucketFirst[BucketOf(time)];
    // At most one key a bucket (keys at even distances): one comparison, added where a choice
    // could become a branch that guesses wrong on every other read.
    if (m_nFirstStep <= 1) return first + static_cast<int>(m_pTimes[first + 1] <= time);
    int i = first;
    for (int step = m_nFirstStep; step > 0; step >>= 1)
    {
        const int next = i + step < last ? i + step : last;
        i = m_pTimes[next] <= time ? next : i;
    }
    return i;
}

float cKeyArrayEx::Fraction(int i, float time) const
{
    if (m_bInverseSpans) return (time - m_pTimes[i]) * m_pInverseSpans[i];
    const float span = m_pTimes[i + 1] - m_pTimes[i];
    return span > 0.0f ? (time - m_pTimes[i]) / span : 1.0f;
}

template <class Count> int cKeyArrayEx::Read(float time, float* out, Count values) const
{
    if (!m_nCount || m_nInterp > 1) return 0;
    if (m_nClamp == 0 && m_nCount > 1) time = Wrapped(time);
    const int last = m_nCount - 1;
    int i = 0;
    if (time >= m_pTimes[last])
        i = last;
    else if (time >= m_pTimes[0])
        i = IntervalStart(time);
    const int n = values;
    const float* a = m_pValues + i * n;
    // Step mode, the ends, and equal key times (the later key holds from that time on).
    if (m_nInterp == 0 || time < m_pTimes[0] || i == last)
    {
        for (int k = 0; k < n; ++k)
            out[k] = a[k];
        return 1;
    }
    const float* b = a + n;
    const float f = Fraction(i, time);
    if constexpr (std::is_same_v<Count, std::integral_constant<int, 4>>)
    {
        // Colours blend as one vector of four lanes.
        typedef float tLanes [[gnu::vector_size(16)]];
        tLanes from, to;
        std::memcpy(&from, a, sizeof from);
        std::memcpy(&to, b, sizeof to);
        const tLanes blend = from + f * (to - from);
        std::memcpy(out, &blend, sizeof blend);
    }
    else
    {
        for (int k = 0; k < n; ++k)
            out[k] = a[k] + f * (b[k] - a[k]);
    }
    return 1;
}

template <int N> void cKeyArrayEx::GetBlock(const float* times, int count, float (*out)[N]) const
{
    if (m_nValues != N || !m_nCount || m_nInterp > 1) return;
    if (m_nCount != 2 || m_nClamp == 0 || m_nInterp == 0)
    {
        for (int p = 0; p < count; ++p)
            Read(times[p], out[p], std::integral_constant<int, N>{});
        return;
    }
    // What Read gives for two keys: the first before them, the last from its time on, and
    // the blend between them (the last key alone when both share one time).
    const float t0 = m_pTimes[0], t1 = m_pTimes[1];
    float a[N], b[N];
    for (int k = 0; k < N; ++k)
        a[k] = m_pValues[k], b[k] = m_pValues[N + k];
    for (int p = 0; p < count; ++p)
    {
        const float time = times[p];
        const float f = Fraction(0, time);
        for (int k = 0; k < N; ++k)
        {
            const float blend = a[k] + f * (b[k] - a[k]);
            out[p][k] = time >= t1 ? b[k] : (time < t0 ? a[k] : blend);
        }
    }
}
