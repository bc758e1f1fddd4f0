// The key records of key-frame channels, as they lie in the key block and in files, each with
// what its channel needs to know of it: the value it gives, the data item it is built from, the
// alignment of its arrays, how two keys blend, how it becomes relative to a reference pose and
// how its bytes are swapped.
#pragma once

#include "quorblet/quaternion.h"
#include "quorblet/vector.h"

#include <cstdint>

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
// As tPackedQuat::Unpack.
inline tQuat UnpackKeyRotation(const tPackedQuat& packed)
{
    constexpr float STEP = 1.0f / 32767.0f;
    return {packed.x * STEP - 1.0f, packed.y * STEP - 1.0f, packed.z * STEP - 1.0f, packed.w * STEP - 1.0f};
}
// A visibility value in [0, 1] as a byte (truncated; values outside are held to the range).
uint8_t PackKeyVisibility(float value);
// The spherical blend of two unit rotations along the shorter arc, as QuatSlerp, by a polynomial
// in the cosine of their angle (error below 2e-5, under the 16-bit keys' step of 3e-5), without the
// inverse cosine and three sines.
tQuat KeySlerp(const tQuat& a, const tQuat& b, float t);
// UnpackKeyRotation(PackKeyRotation(q)): q at the precision of a stored key.
tQuat RepackKeyRotation(const tQuat& q);
// About sin(pi m): the series of cos((0.5 - m) pi) to the sixth power.
float KeyEase(float m);
// Reverses the bytes of each of count 32-bit words, or 16-bit words.
void SwapKeyWords32(void* words, int count);
void SwapKeyWords16(void* words, int count);

struct tSimplePosKey
{
    using tValue = tVect3;
    static constexpr const char* NAME = "tSimplePosKey";
    static constexpr const char* ITEM = "key_data3";
    static constexpr int FIELDS = 3;
    static constexpr uint32_t ALIGNMENT = 4;

    tVect3 position;

    void Fill(const float* f) { position = {f[0], f[1], f[2]}; }
    void Get(tValue& out) const { out = position; }
    static void Blend(const tSimplePosKey& a, const tSimplePosKey& b, float m, tValue& out);
    void Offset(const tVect3& reference) { position -= reference; }
    void Swap() { SwapKeyWords32(this, 3); }
};

struct tCosinePosKey
{
    using tValue = tVect3;
    static constexpr const char* NAME = "tCosinePosKey";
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
    static constexpr const char* ITEM = "key_data4";
    static constexpr int FIELDS = 4;
    static constexpr uint32_t ALIGNMENT = 2;

    tPackedQuat rotation;

    void Fill(const float* f);
    void Get(tValue& out) const { out = UnpackKeyRotation(rotation); }
    static void Blend(const tSimpleRotKey& a, const tSimpleRotKey& b, float m, tValue& out);
    void Offset(const tQuat& reference);
    void Swap() { SwapKeyWords16(this, 4); }
};

struct tCosineRotKey
{
    using tValue = tQuat;
    static constexpr const char* NAME = "tCosineRotKey";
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
