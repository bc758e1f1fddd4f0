// cKeyArrayEx: keyed float tuples with bisection, clamping or wrapping, step or linear reads.
#include "quorblet/fx_key_array.h"

#include "quorblet/debug_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Stores keys in one heap block, cut into times, inverse spans, values and a byte per time bucket,
// and reads a component at a given time. Init allocates the block and empties the array; Add,
// Insert and Delete change the keys and then rebuild the index through IndexTimes. Reads rely on
// ascending times: Insert finds the right place, while Add appends without sorting, so its caller
// must supply keys in order. Get wraps or clamps the time, picks an interval and reads it stepped
// or linearly.
cKeyArrayEx::cKeyArrayEx(int valuesPerKey) : m_nValues(static_cast<uint8_t>(std::clamp(valuesPerKey, 1, 255)))
{
}

cKeyArrayEx::~cKeyArrayEx()
{
    // The debug heap reports a null block as a fault: an empty array has none.
    if (m_pTimes) cDebugSystem::SafeFree(m_pTimes);
}

void cKeyArrayEx::Init(int capacity)
{
    if (m_pTimes) cDebugSystem::SafeFree(m_pTimes);
    m_pTimes = nullptr;
    m_pInverseSpans = nullptr;
    m_pValues = nullptr;
    m_pBucketFirst = nullptr;
    m_nCount = 0;
    m_nCapacity = static_cast<uint8_t>(std::clamp(capacity, 0, MAX_KEYS));
    if (!m_nCapacity) return;
    // A key takes a time, an inverse span and its values: 4 keys of 3 values need 4 * 5 * 4 = 80
    // bytes. The bucket bytes go last so the floats stay aligned.
    const int floats = m_nCapacity * (2 + m_nValues) * static_cast<int>(sizeof(float));
    m_pTimes = static_cast<float*>(cDebugSystem::SafeMalloc(floats + TIME_BUCKETS));
    m_pInverseSpans = m_pTimes + m_nCapacity;
    m_pValues = m_pInverseSpans + m_nCapacity;
    m_pBucketFirst = reinterpret_cast<uint8_t*>(m_pValues + m_nCapacity * m_nValues);
    IndexTimes();
}

void cKeyArrayEx::IndexTimes()
{
    m_fBucketScale = 0.0f;
    if (m_nCount > 1)
    {
        const float span = m_pTimes[m_nCount - 1] - m_pTimes[0];
        const float scale = static_cast<float>(TIME_BUCKETS) / span;
        // The scale stays zero for a zero or non-finite span, such as when the keys share one
        // time.
        if (span > 0.0f && std::isfinite(span) && std::isfinite(scale)) m_fBucketScale = scale;
    }
    m_bInverseSpans = true;
    for (int k = 0; k + 1 < m_nCount; ++k)
    {
        m_pInverseSpans[k] = 1.0f / (m_pTimes[k + 1] - m_pTimes[k]);
        // A single pair of equal times gives an infinite inverse and clears the flag for the whole
        // array.
        m_bInverseSpans = m_bInverseSpans && std::isnormal(m_pInverseSpans[k]) && m_pInverseSpans[k] > 0.0f;
    }
    int perBucket[TIME_BUCKETS] = {};
    for (int k = 0; k < m_nCount; ++k)
        ++perBucket[BucketOf(m_pTimes[k])];
    int before = 0;
    int most = 0;
    for (int b = 0; b < TIME_BUCKETS; ++b)
    {
        // Holds the last key before the bucket, or 0 when there is none: bucket counts 2, 0, 3
        // give 0, 1, 1.
        m_pBucketFirst[b] = static_cast<uint8_t>(before > 0 ? before - 1 : 0);
        before += perBucket[b];
        most = std::max(most, perBucket[b]);
    }
    m_nFirstStep = 0;
    // Ends at the largest power of two not above the fullest bucket: 3 keys give 2, 5 give 4.
    for (int step = 1; step <= most; step *= 2)
        m_nFirstStep = static_cast<uint8_t>(step);
}

void cKeyArrayEx::Add(float time, const float* values)
{
    if (m_nCount >= m_nCapacity) return;
    m_pTimes[m_nCount] = time;
    std::memcpy(GetValues(m_nCount), values, m_nValues * sizeof(float));
    ++m_nCount;
    IndexTimes();
}

void cKeyArrayEx::Insert(float time, const float* values)
{
    if (m_nCount >= m_nCapacity) return;
    // A key with an equal time already present ends up after the new one.
    const int at = GetKey(time);
    std::memmove(m_pTimes + at + 1, m_pTimes + at, (m_nCount - at) * sizeof(float));
    std::memmove(GetValues(at + 1), GetValues(at), (m_nCount - at) * m_nValues * sizeof(float));
    m_pTimes[at] = time;
    std::memcpy(GetValues(at), values, m_nValues * sizeof(float));
    ++m_nCount;
    IndexTimes();
}

void cKeyArrayEx::Delete(int index)
{
    if (!m_nCount) return;
    // An index out of range removes the last key.
    if (index < 0 || index >= m_nCount) index = m_nCount - 1;
    const int after = m_nCount - index - 1;
    std::memmove(m_pTimes + index, m_pTimes + index + 1, after * sizeof(float));
    std::memmove(GetValues(index), GetValues(index + 1), after * m_nValues * sizeof(float));
    --m_nCount;
    IndexTimes();
}

int cKeyArrayEx::GetKey(float time) const
{
    int i = 0;
    while (i < m_nCount && m_pTimes[i] < time)
        ++i;
    return i;
}

float cKeyArrayEx::Wrapped(float time) const
{
    const float first = m_pTimes[0];
    const float last = m_pTimes[m_nCount - 1];
    const float span = last - first;
    // All keys at one time: nothing to wrap into.
    if (!(span > 0.0f)) return time;
    // fmod keeps the sign of its first operand, hence the two cases. With keys from 2 to 6, time 7
    // becomes 3 and time 1 becomes -1 + 6 = 5.
    const float c = std::fmod(time - first, span);
    return c < 0.0f ? c + last : c + first;
}

int cKeyArrayEx::IntervalEnding(float time) const
{
    // A time exactly on a key belongs to the interval that ends there: with keys at 0, 1 and 2,
    // time 1 gives interval 0.
    const int i = GetKey(time);
    return i > 0 ? i - 1 : 0;
}

float cKeyArrayEx::Between(int i, float time, int component) const
{
    const float* a = GetValues(i);
    if (m_nInterp == 0) return a[component];
    const float* b = GetValues(i + 1);
    // Equal key times: the later key holds from that time on.
    if (!(m_pTimes[i + 1] - m_pTimes[i] > 0.0f)) return b[component];
    return a[component] + Fraction(i, time) * (b[component] - a[component]);
}

int cKeyArrayEx::Get(float time, int component, float& out) const
{
    // On failure out is left untouched, so a default set by the caller survives.
    if (!m_nCount || m_nInterp > 1 || component < 0 || component >= m_nValues) return 0;
    if (m_nClamp == 0 && m_nCount > 1) time = Wrapped(time);
    const int last = m_nCount - 1;
    // Times beyond the ends take the end key, which also guarantees Between a following key.
    if (time >= m_pTimes[last] || time < m_pTimes[0])
    {
        out = GetValues(time >= m_pTimes[last] ? last : 0)[component];
        return 1;
    }
    out = Between(IntervalEnding(time), time, component);
    return 1;
}
