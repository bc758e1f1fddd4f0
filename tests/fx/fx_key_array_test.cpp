// Key arrays: both reads at and between keys for every clamp and interpolation mode, degenerate
// key times, the bucket index against a plain scan, and the editing operations.
#include "quorblet/fx_key_array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

namespace
{
// One value per key, from (time, value) pairs.
void Fill(cKeyArrayEx& keys, std::initializer_list<std::pair<float, float>> pairs, int clamp, int interp)
{
    // Init drops the keys of an earlier call, so one array can be filled again and again. The
    // array must have been made with one component, since Add is handed the address of a single
    // float.
    keys.Init(static_cast<int>(pairs.size()));
    for (const auto& [time, value] : pairs)
        keys.Add(time, &value);
    // Both modes are set on every call, so none carries over from one case to the next.
    keys.m_nClamp = static_cast<uint8_t>(clamp);
    keys.m_nInterp = static_cast<uint8_t>(interp);
}

// One read and its expected results. A clamp of 1 holds the end keys outside the range and 0 wraps
// the time into it; an interp of 1 blends linearly and 0 keeps the value of the earlier key. The
// two reads have separate results because they differ exactly at a key without blending: at time 1
// the all-values read gives 10, the one-component read still 0.
struct tReadCase
{
    int clamp;
    int interp;
    float time;
    float all;       // the all-values Get
    float component; // the one-component Get
};

TEST(FxKeyArray, ReadsAtAndBetweenKeysInEveryMode)
{
    // Keys 0 -> 0, 1 -> 10, 2 -> 30.
    const tReadCase cases[] = {
        {1, 1, 0.25f, 2.5f, 2.5f},  {1, 0, 0.25f, 0.0f, 0.0f},  {1, 1, 1.5f, 20.0f, 20.0f},
        {1, 0, 1.5f, 10.0f, 10.0f}, {1, 1, 1.0f, 10.0f, 10.0f}, {1, 0, 1.0f, 10.0f, 0.0f},
        {1, 1, 2.0f, 30.0f, 30.0f}, {1, 1, 9.0f, 30.0f, 30.0f}, {1, 1, -1.0f, 0.0f, 0.0f},
        {1, 0, 0.0f, 0.0f, 0.0f},   {0, 1, 2.5f, 5.0f, 5.0f},   {0, 1, -0.5f, 20.0f, 20.0f},
        {0, 0, 3.5f, 10.0f, 10.0f}, {0, 1, 4.0f, 0.0f, 0.0f},   {0, 1, 5.0f, 10.0f, 10.0f},
    };
    // The wrapped cases use a span of 2: 2.5 becomes 0.5 and reads 5, -0.5 becomes 1.5 and reads
    // 10 + 0.5 * 20 = 20, and 4 becomes 0 and reads 0.
    cKeyArrayEx keys(1);
    for (const tReadCase& c : cases)
    {
        Fill(keys, {{0.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 30.0f}}, c.clamp, c.interp);
        // No case expects -1, so a read that reports success without writing its result fails the
        // comparison.
        float all = -1.0f;
        float one = -1.0f;
        ASSERT_EQ(keys.Get(c.time, &all), 1);
        ASSERT_EQ(keys.Get(c.time, 0, one), 1);
        EXPECT_FLOAT_EQ(all, c.all) << "clamp " << c.clamp << " interp " << c.interp << " at " << c.time;
        EXPECT_FLOAT_EQ(one, c.component)
            << "clamp " << c.clamp << " interp " << c.interp << " at " << c.time;
    }
}

TEST(FxKeyArray, WrapsIntoTheKeyRangeAndReadsEveryComponent)
{
    cKeyArrayEx keys(3);
    keys.Init(2);
    const float first[3] = {0.0f, 10.0f, 100.0f};
    const float second[3] = {2.0f, 20.0f, 300.0f};
    keys.Add(0.0f, first);
    keys.Add(2.0f, second);
    // Only the clamp mode is changed. The expected values are blended ones, so they also rely on
    // linear interpolation being the default.
    keys.m_nClamp = 0;
    // The first component equals the key time, so reads is also the wrapped time: 5 becomes 1 and
    // -0.5 becomes 1.5. The others follow from it; at 1.5 they are 17.5 and 250.
    for (const auto& [time, reads] : {std::pair{5.0f, 1.0f}, std::pair{-0.5f, 1.5f}})
    {
        float out[3];
        ASSERT_EQ(keys.Get(time, out), 1);
        EXPECT_FLOAT_EQ(out[0], reads) << time;
        EXPECT_FLOAT_EQ(out[1], 10.0f + 5.0f * reads) << time;
        EXPECT_FLOAT_EQ(out[2], 100.0f + 100.0f * reads) << time;
    }
    float out = 0.0f;
    // Components run from 0 to 2, so 3 is refused with 0.
    EXPECT_EQ(keys.Get(1.0f, 3, out), 0);
}

TEST(FxKeyArray, ColourReadsBlendEachLaneOnItsOwn)
{
    // Four values a key take the vector blend: every lane differs, so a swapped or shared lane shows.
    cKeyArrayEx keys(4);
    keys.Init(3);
    const float keyed[3][4] = {
        {0.0f, 1.0f, 10.0f, -4.0f}, {1.0f, 0.0f, 30.0f, 4.0f}, {0.5f, 0.5f, 30.0f, 0.0f}};
    keys.Add(0.0f, keyed[0]);
    keys.Add(2.0f, keyed[1]);
    keys.Add(3.0f, keyed[2]);
    struct
    {
        float time;
        float rgba[4];
    } const cases[] = {
        {-1.0f, {0.0f, 1.0f, 10.0f, -4.0f}},  {0.0f, {0.0f, 1.0f, 10.0f, -4.0f}},
        {0.5f, {0.25f, 0.75f, 15.0f, -2.0f}}, {2.0f, {1.0f, 0.0f, 30.0f, 4.0f}},
        {2.5f, {0.75f, 0.25f, 30.0f, 2.0f}},  {9.0f, {0.5f, 0.5f, 30.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        // The fifth float is a guard. A blend that stores more than four values would overwrite
        // its 7.
        float out[5] = {7.0f, 7.0f, 7.0f, 7.0f, 7.0f};
        ASSERT_EQ(keys.Get(c.time, out), 1);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_FLOAT_EQ(out[lane], c.rgba[lane]) << "time " << c.time << " lane " << lane;
        EXPECT_EQ(out[4], 7.0f) << "wrote past the colour at time " << c.time;
    }
}

TEST(FxKeyArray, OneKeyEqualTimesAndAnEmptyArrayNeverDivideByZero)
{
    cKeyArrayEx keys(1);
    float out = -1.0f;
    // An array that never received a key answers 0 in both reads.
    EXPECT_EQ(keys.Get(1.0f, &out), 0);
    EXPECT_EQ(keys.Get(1.0f, 0, out), 0);

    for (int clamp : {0, 1})
    {
        // With one key the range has no length, so both modes must give that key's value at any
        // time.
        Fill(keys, {{3.0f, 7.0f}}, clamp, 1);
        for (float time : {-5.0f, 3.0f, 50.0f})
        {
            ASSERT_EQ(keys.Get(time, &out), 1);
            EXPECT_FLOAT_EQ(out, 7.0f);
        }
        // Every key at one time: the wrap has no span.
        Fill(keys, {{1.0f, 4.0f}, {1.0f, 5.0f}, {1.0f, 6.0f}}, clamp, 1);
        // Which of 4, 5 and 6 comes back is left open; the reads only have to succeed and give a
        // finite number.
        for (float time : {-2.0f, 1.0f, 4.0f})
        {
            ASSERT_EQ(keys.Get(time, &out), 1);
            EXPECT_TRUE(std::isfinite(out)) << time;
            ASSERT_EQ(keys.Get(time, 0, out), 1);
            EXPECT_TRUE(std::isfinite(out)) << time;
        }
    }
    // Two keys at one time inside the range: the later one holds from there.
    Fill(keys, {{0.0f, 0.0f}, {1.0f, 10.0f}, {1.0f, 20.0f}, {2.0f, 40.0f}}, 1, 1);
    for (float time : {0.5f, 1.0f, 1.5f})
    {
        float all = 0.0f;
        float one = 0.0f;
        keys.Get(time, &all);
        keys.Get(time, 0, one);
        EXPECT_TRUE(std::isfinite(all) && std::isfinite(one)) << time;
    }
    // Exactly at the shared time the one-component read uses the interval that ends there, so it
    // gives 10, the first of the two keys, and not 20.
    keys.Get(1.0f, 0, out);
    EXPECT_FLOAT_EQ(out, 10.0f);
    // 2 is neither of the interpolation modes, and the read is refused.
    keys.m_nInterp = 2;
    EXPECT_EQ(keys.Get(0.5f, &out), 0);
}

TEST(FxKeyArray, InsertDeleteAndInitKeepTheKeysInOrder)
{
    cKeyArrayEx keys(1);
    // A request for 100 keys is cut to MAX_KEYS, and below the keys added beyond that limit are
    // dropped.
    keys.Init(100);
    EXPECT_EQ(keys.GetCapacity(), cKeyArrayEx::MAX_KEYS);
    for (int i = 0; i < 70; ++i)
    {
        const float value = static_cast<float>(i);
        keys.Add(value, &value);
    }
    EXPECT_EQ(keys.GetCount(), cKeyArrayEx::MAX_KEYS);

    Fill(keys, {{0.0f, 0.0f}, {1.0f, 1.0f}}, 1, 1);
    keys.Init(4);
    EXPECT_EQ(keys.GetCount(), 0);
    const float values[] = {10.0f, 20.0f, 30.0f, 40.0f};
    keys.Add(0.0f, &values[0]);
    keys.Add(2.0f, &values[1]);
    // A key inserted at a time already in use goes before the existing one, so the values in order
    // become 10, 30, 20. GetKey then finds the first of the equal times, index 1.
    keys.Insert(2.0f, &values[2]);
    EXPECT_EQ(keys.GetKey(2.0f), 1);
    EXPECT_FLOAT_EQ(keys.GetValues(1)[0], 30.0f);
    EXPECT_FLOAT_EQ(keys.GetValues(2)[0], 20.0f);
    keys.Insert(1.0f, &values[3]);
    keys.Insert(3.0f, &values[3]); // full
    EXPECT_EQ(keys.GetCount(), 4);
    // The four keys are now 0, 1, 2 and 2. Removing index 1 takes out the key at time 1 and moves
    // the later ones down.
    keys.Delete(1);
    EXPECT_FLOAT_EQ(keys.GetTime(1), 2.0f);
    // An index past the end removes the last key, here the one with value 20. That leaves the keys
    // with values 10 and 30.
    keys.Delete(99);
    EXPECT_EQ(keys.GetCount(), 2);
    EXPECT_FLOAT_EQ(keys.GetTime(1), 2.0f);
    EXPECT_FLOAT_EQ(keys.GetValues(1)[0], 30.0f);
    keys.Init(0);
    // Deleting from an empty array must not take the count below 0.
    keys.Delete(0);
    EXPECT_EQ(keys.GetCount(), 0);
}
// The last key at or before time, found by walking every key: what the indexed search must give.
float ScannedRead(const std::vector<float>& times, float time)
{
    size_t i = 0;
    // The <= makes a time exactly at a key start at that key and, among keys of equal time, at the
    // last one.
    while (i + 1 < times.size() && times[i + 1] <= time)
        ++i;
    if (i + 1 == times.size() || time < times[0]) return static_cast<float>(time < times[0] ? 0 : i);
    // Here times[i] <= time < times[i + 1], so the divisor is above 0. The result is the key index
    // plus the fraction covered: 2.25 means a quarter of the way from key 2 to key 3.
    const float f = (time - times[i]) / (times[i + 1] - times[i]);
    return static_cast<float>(i) + f;
}

TEST(FxKeyArray, IndexedReadsMatchAScanOverSpreadClusteredAndHugeTimes)
{
    // The fixed seed repeats the same layouts and reads on each run, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Key times: even, random gaps, one dense cluster between sparse keys, and a span near the
    // float range; each key's value is its index, so a read tells which interval it used.
    const std::vector<std::vector<float>> layouts = [&]
    {
        std::vector<std::vector<float>> sets(4);
        float t = 0.0f;
        for (int k = 0; k < 64; ++k)
        {
            sets[0].push_back(static_cast<float>(k));
            sets[1].push_back(t += 0.01f + 3.0f * unit(random));
            // Sixty keys lie between 10 and 10.0059 and the last four from 60000 to 63000. Even 64
            // equal slices of that span would leave all sixty in the first slice, so the search
            // within a bucket has to be right too.
            sets[2].push_back(k < 60 ? 10.0f + 1e-4f * static_cast<float>(k)
                                     : 1000.0f * static_cast<float>(k));
            // The keys run from -1e37 to about 0.9e37. The span fits a float, but multiplied by
            // the 64 keys it would pass the largest float, about 3.4e38.
            sets[3].push_back(-1e37f + 3e35f * static_cast<float>(k));
        }
        return sets;
    }();
    for (const std::vector<float>& times : layouts)
    {
        cKeyArrayEx keys(1);
        keys.Init(64);
        for (size_t k = 0; k < times.size(); ++k)
        {
            const float value = static_cast<float>(k);
            keys.Add(times[k], &value);
        }
        const float span = times.back() - times.front();
        for (int r = 0; r < 4000; ++r)
        {
            // Reads at random times, exactly at keys, and just around them.
            const size_t k = static_cast<size_t>(r) % times.size();
            const float time = r % 3 == 0   ? times.front() + unit(random) * span
                               : r % 3 == 1 ? times[k]
                                            : std::nextafter(times[k], -INFINITY);
            float read = -1.0f;
            ASSERT_EQ(keys.Get(time, &read), 1);
            // Values are key indices, so the tolerance is a thousandth of one interval.
            EXPECT_NEAR(read, ScannedRead(times, time), 1e-3f) << "time " << time;
        }
    }
}
} // namespace
