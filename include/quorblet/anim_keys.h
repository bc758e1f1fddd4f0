// The key records of key-frame channels, as they lie in the key block and in files, each with
// what its channel needs to know of it: the value it gives, the data item it is built from, the
// alignment of its arrays, how two keys blend, how it becomes relative to a reference pose and
// how its bytes are swapped.
#pragma once

#include "quorblet/quaternion.h"
#include "quorblet/vector.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

// The u16 truncation of (c + 1) x 32767, c held to [-1, 1]. Inline: every sampled rotation key
// goes through them.
inline uint16_t PackKeyComponent(float c)
{
    const float held = c > -1.0f ? (c < 1.0f ? c : 1.0f) : -1.0f; // not a number: -1
    return static_cast<uint16_t>((held + 1.0f) * 32767.0f);
}
inline tPackedQuat PackKeyRotation(const tQuat& q)
{
    return {PackKeyComponent(q.x), PackKeyComponent(q.y), PackKeyComponent(q.z), PackKeyComponent(q.w)};
}
// As tPackedQuat::Unpack, the four components at once.
inline tQuat UnpackKeyRotation(const tPackedQuat& packed)
{
    static_assert(sizeof(packed) == 8);
    const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&packed));
    const __m128 components = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, _mm_setzero_si128()));
    tQuat out;
    _mm_storeu_ps(&out.x,
                  _mm_sub_ps(_mm_mul_ps(components, _mm_set1_ps(1.0f / 32767.0f)), _mm_set1_ps(1.0f)));
    return out;
}
// A visibility value in [0, 1] as a byte (truncated; values outside are held to the range).
uint8_t PackKeyVisibility(float value);
// Inline: every sampled rotation key blends through these.
namespace anim_keys_detail
{
// sin((1 - t) angle) / sin(angle) and sin(t angle) / sin(angle) as nested polynomials in
// cos(angle) - 1 (xm1), summed from the innermost of the first N terms.
inline constexpr int SLERP_TERMS = 8;
inline constexpr float ONE_PLUS_MU = 1.854f; // the last term stands in for the rest
inline constexpr float SLERP_U[SLERP_TERMS] = {1.0f / (1 * 3),  1.0f / (2 * 5),        1.0f / (3 * 7),
                                               1.0f / (4 * 9),  1.0f / (5 * 11),       1.0f / (6 * 13),
                                               1.0f / (7 * 15), ONE_PLUS_MU / (8 * 17)};
inline constexpr float SLERP_V[SLERP_TERMS] = {1.0f / 3,  2.0f / 5,  3.0f / 7,  4.0f / 9,
                                               5.0f / 11, 6.0f / 13, 7.0f / 15, ONE_PLUS_MU * 8 / 17};

// Always inline: a call to it costs as much as its few terms.
template <int N>
[[gnu::always_inline]] inline tQuat SlerpTerms(__m128 a, __m128 b, float t, __m128 flip, __m128 x)
{
    // The two sums side by side, t in lane 0 and 1 - t in lane 1 (and again in lanes 2 and 3):
    // each lane takes the steps it would take alone, in half the instructions.
    const __m128 ends = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(t), _mm_setr_ps(1.0f, -1.0f, 1.0f, -1.0f)),
                                   _mm_setr_ps(0.0f, 1.0f, 0.0f, 1.0f));
    const __m128 squares = _mm_mul_ps(ends, ends), one = _mm_set1_ps(1.0f);
    __m128 sums = one;
    for (int i = N - 1; i >= 0; --i)
    {
        const __m128 term = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(SLERP_U[i]), squares), _mm_set1_ps(SLERP_V[i]));
        sums = _mm_add_ps(one, _mm_mul_ps(_mm_mul_ps(term, x), sums));
    }
    const __m128 weights = _mm_mul_ps(ends, sums);
    // As QuatSlerp, the start takes the sign: its sign bit flipped, the flip known long before.
    const __m128 start = _mm_xor_ps(_mm_shuffle_ps(weights, weights, 0x55), flip);
    const __m128 end = _mm_shuffle_ps(weights, weights, 0x00);
    // a * start + b * end in four lanes at once (the quaternion operators go two by two).
    tQuat out;
    _mm_storeu_ps(&out.x, _mm_add_ps(_mm_mul_ps(a, start), _mm_mul_ps(b, end)));
    return out;
}

// The dot product in all four lanes: the sums of the pairs, then their sum.
[[gnu::always_inline]] inline __m128 DotInLanes(__m128 a, __m128 b)
{
    const __m128 p = _mm_mul_ps(a, b);
    const __m128 pairs = _mm_add_ps(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(pairs, _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(1, 0, 3, 2)));
}
} // namespace anim_keys_detail

// The spherical blend of two unit rotations along the shorter arc, as QuatSlerp, by a polynomial
// in the cosine of their angle (error below 2e-5, under the 16-bit keys' step of 3e-5), without the
// inverse cosine and three sines.
[[gnu::always_inline]] inline tQuat KeySlerp(const tQuat& a, const tQuat& b, float t)
{
    using namespace anim_keys_detail;
    const __m128 start = _mm_loadu_ps(&a.x), end = _mm_loadu_ps(&b.x);
    // The cosine in every lane, so that neither its magnitude nor its sign needs spreading.
    const __m128 cosine = DotInLanes(start, end), signBit = _mm_set1_ps(-0.0f);
    const __m128 flip = _mm_and_ps(_mm_cmplt_ps(cosine, _mm_setzero_ps()), signBit);
    // The magnitude by its bits rather than by the sign: a compare, a select and a multiply longer
    // on the path every term waits for.
    const __m128 x = _mm_sub_ps(_mm_andnot_ps(signBit, cosine), _mm_set1_ps(1.0f));
    // Each term shrinks the rest by about (1 - cos(angle)) / 2, so keys closer together need fewer
    // terms: the tiers (by the cosine less one of half the angle between the rotations) keep the
    // error under 3e-6, a tenth of a key step.
    const float xm1 = _mm_cvtss_f32(x);
    if (xm1 > -0.034f) return SlerpTerms<2>(start, end, t, flip, x);
    if (xm1 > -0.134f) return SlerpTerms<3>(start, end, t, flip, x);
    if (xm1 > -0.234f) return SlerpTerms<4>(start, end, t, flip, x);
    return SlerpTerms<SLERP_TERMS>(start, end, t, flip, x);
}

// UnpackKeyRotation(PackKeyRotation(q)): q at the precision of a stored key.
inline tQuat RepackKeyRotation(const tQuat& q)
{
    const __m128 held = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(&q.x), _mm_set1_ps(-1.0f)), _mm_set1_ps(1.0f));
    const __m128i packed =
        _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(held, _mm_set1_ps(1.0f)), _mm_set1_ps(32767.0f)));
    const __m128 back =
        _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(packed), _mm_set1_ps(1.0f / 32767.0f)), _mm_set1_ps(1.0f));
    tQuat out;
    _mm_storeu_ps(&out.x, back);
    return out;
}

// About sin(pi m): the series of cos((0.5 - m) pi) to the sixth power.
float KeyEase(float m);
// The index of the first of count records, size bytes apart, whose leading floats (as many as
// floats) are not all finite numbers, read as stored (byte-swapped when swapped); -1 when all are.
int FirstNonFiniteKey(const void* records, int count, size_t size, int floats, bool swapped);
// Reverses the bytes of each of count 32-bit words, or 16-bit words.
void SwapKeyWords32(void* words, int count);
void SwapKeyWords16(void* words, int count);

struct tSimplePosKey
{
    using tValue = tVect3;
    static constexpr const char* NAME = "tSimplePosKey";
    static constexpr int FLOATS = 3; // the leading 32-bit floats of the record
    static constexpr const char* ITEM = "key_data3";
    static constexpr int FIELDS = 3;
    static constexpr uint32_t ALIGNMENT = 4;

    tVect3 position;

    void Fill(const float* f) { position = {f[0], f[1], f[2]}; }
    void Get(tValue& out) const { out = position; }
    // Inline: sampling calls it for every position key pair.
    [[gnu::always_inline]] static void Blend(const tSimplePosKey& a, const tSimplePosKey& b, float m,
                                             tValue& out)
    {
        out = a.position + (b.position - a.position) * m;
    }
    void Offset(const tVect3& reference) { position -= reference; }
    void Swap() { SwapKeyWords32(this, 3); }
};

struct tCosinePosKey
{
    using tValue = tVect3;
    static constexpr const char* NAME = "tCosinePosKey";
    static constexpr int FLOATS = 6; // the leading 32-bit floats of the record
    static constexpr const char* ITEM = "key_data6";
    static constexpr int FIELDS = 6;
    static constexpr uint32_t ALIGNMENT = 4;

    tVect3 offset;
    tVect3 position;

    void Fill(const float* f)
    {
        position = {f[0], f[1], f[2]};
        offset = {f[3], f[4], f[5]};
    }
    void Get(tValue& out) const { out = position; }
    static void Blend(const tCosinePosKey& a, const tCosinePosKey& b, float m, tValue& out);
    void Offset(const tVect3& reference) { position -= reference; }
    void Swap() { SwapKeyWords32(this, 6); }
};

struct tHermitePosKey
{
    using tValue = tVect3;
    static constexpr const char* NAME = "tHermitePosKey";
    static constexpr int FLOATS = 7; // the leading 32-bit floats of the record
    static constexpr const char* ITEM = "key_data7";
    static constexpr int FIELDS = 7;
    static constexpr uint32_t ALIGNMENT = 4;

    tVect3 tangent;
    tVect3 position;
    float tension;

    void Fill(const float* f)
    {
        position = {f[0], f[1], f[2]};
        tangent = {f[3], f[4], f[5]};
        tension = f[6];
    }
    void Get(tValue& out) const { out = position; }
    static void Blend(const tHermitePosKey& a, const tHermitePosKey& b, float m, tValue& out);
    void Offset(const tVect3& reference) { position -= reference; }
    void Swap() { SwapKeyWords32(this, 7); }
};

struct tSimpleRotKey
{
    using tValue = tQuat;
    static constexpr const char* NAME = "tSimpleRotKey";
    static constexpr int FLOATS = 0; // the leading 32-bit floats of the record
    static constexpr const char* ITEM = "key_data4";
    static constexpr int FIELDS = 4;
    static constexpr uint32_t ALIGNMENT = 2;

    tPackedQuat rotation;

    void Fill(const float* f);
    void Get(tValue& out) const { out = UnpackKeyRotation(rotation); }
    // Inline: sampling calls it for every rotation key pair.
    [[gnu::always_inline]] static void Blend(const tSimpleRotKey& a, const tSimpleRotKey& b, float m,
                                             tValue& out)
    {
        out = KeySlerp(UnpackKeyRotation(a.rotation), UnpackKeyRotation(b.rotation), m);
    }
    void Offset(const tQuat& reference);
    void Swap() { SwapKeyWords16(this, 4); }
};

struct tCosineRotKey
{
    using tValue = tQuat;
    static constexpr const char* NAME = "tCosineRotKey";
    static constexpr int FLOATS = 1; // the leading 32-bit floats of the record
    static constexpr const char* ITEM = "key_data5";
    static constexpr int FIELDS = 5;
    static constexpr uint32_t ALIGNMENT = 4;

    float ease;
    tPackedQuat rotation;

    void Fill(const float* f);
    void Get(tValue& out) const { out = UnpackKeyRotation(rotation); }
    static void Blend(const tCosineRotKey& a, const tCosineRotKey& b, float m, tValue& out);
    void Offset(const tQuat& reference);
    void Swap()
    {
        SwapKeyWords32(&ease, 1);
        SwapKeyWords16(&rotation, 4);
    }
};

struct tHermiteRotKey
{
    using tValue = tQuat;
    static constexpr const char* NAME = "tHermiteRotKey";
    static constexpr int FLOATS = 9; // the leading 32-bit floats of the record
    static constexpr const char* ITEM = "key_data9";
    static constexpr int FIELDS = 9;
    static constexpr uint32_t ALIGNMENT = 4;

    tQuat tangent;
    tQuat rotation;
    float tension;

    void Fill(const float* f);
    void Get(tValue& out) const { out = rotation; }
    static void Blend(const tHermiteRotKey& a, const tHermiteRotKey& b, float m, tValue& out);
    void Offset(const tQuat& reference);
    void Swap() { SwapKeyWords32(this, 9); }
};

struct tAnimVisKey
{
    using tValue = uint8_t;
    static constexpr const char* NAME = "tAnimVisKey";
    static constexpr int FLOATS = 0; // the leading 32-bit floats of the record
    static constexpr const char* ITEM = "key_data1";
    static constexpr int FIELDS = 1;
    static constexpr uint32_t ALIGNMENT = 1;

    uint8_t value;

    void Fill(const float* f) { value = PackKeyVisibility(f[0]); }
    void Get(tValue& out) const { out = value; }
    // A step: a before the next key's time.
    static void Blend(const tAnimVisKey& a, const tAnimVisKey& b, float m, tValue& out)
    {
        out = m < 1.0f ? a.value : b.value;
    }
    void Swap() {}
};

static_assert(sizeof(tSimplePosKey) == 12 && sizeof(tCosinePosKey) == 24 && sizeof(tHermitePosKey) == 28);
static_assert(sizeof(tSimpleRotKey) == 8 && sizeof(tCosineRotKey) == 12 && sizeof(tHermiteRotKey) == 36);
static_assert(sizeof(tAnimVisKey) == 1);
