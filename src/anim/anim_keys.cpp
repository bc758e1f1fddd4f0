// Blending, packing and re-basing of the key records.
#include "quorblet/anim_keys.h"

#include "quorblet/bone.h"
#include "quorblet/model_file.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr float PACK_SCALE = 32767.0f;
constexpr float HALF_TURN = 3.1415927f;

uint16_t PackComponent(float c)
{
    return static_cast<uint16_t>((std::clamp(c, -1.0f, 1.0f) + 1.0f) * PACK_SCALE);
}

// The cubic Hermite basis at m: h00, h01, h10, h11.
struct tHermiteBasis
{
    float h00, h01, h10, h11;
    explicit tHermiteBasis(float m)
    {
        const float m2 = m * m, m3 = m2 * m;
        h01 = 3 * m2 - 2 * m3;
        h00 = 1 - h01;
        h10 = m3 - 2 * m2 + m;
        h11 = m3 - m2;
    }
};

// The reference on the key's side of the hypersphere, inverted.
tQuat InverseReference(const tQuat& reference, const tQuat& key)
{
    tQuat q = reference;
    q.MakeClosest(key);
    return q.Invert();
}

tQuat QuatFrom(const float* f)
{
    tQuat q(f[0], f[1], f[2], f[3]);
    QuatNor(q);
    return q;
}
} // namespace

tPackedQuat PackKeyRotation(const tQuat& q)
{
    return {PackComponent(q.x), PackComponent(q.y), PackComponent(q.z), PackComponent(q.w)};
}

tQuat UnpackKeyRotation(const tPackedQuat& packed)
{
    tQuat q;
    return tPackedQuat::Unpack(packed, q);
}

uint8_t PackKeyVisibility(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

float KeyEase(float m)
{
    const float theta = (0.5f - m) * HALF_TURN;
    const float t2 = theta * theta;
    return 1.0f - t2 / 2.0f + t2 * t2 / 24.0f - t2 * t2 * t2 / 720.0f;
}

void SwapKeyWords32(void* words, int count)
{
    auto* bytes = static_cast<unsigned char*>(words);
    for (int i = 0; i < count; ++i)
    {
        uint32_t word;
        std::memcpy(&word, bytes + 4 * i, 4);
        word = ModelSwap32(word);
        std::memcpy(bytes + 4 * i, &word, 4);
    }
}

void SwapKeyWords16(void* words, int count)
{
    auto* bytes = static_cast<unsigned char*>(words);
    for (int i = 0; i < count; ++i)
    {
        uint16_t word;
        std::memcpy(&word, bytes + 2 * i, 2);
        word = ModelSwap16(word);
        std::memcpy(bytes + 2 * i, &word, 2);
    }
}

void tSimplePosKey::Blend(const tSimplePosKey& a, const tSimplePosKey& b, float m, tValue& out)
{
    out = a.position + (b.position - a.position) * m;
}

void tCosinePosKey::Blend(const tCosinePosKey& a, const tCosinePosKey& b, float m, tValue& out)
{
    out = a.position + (b.position - a.position) * m + (a.offset - (a.offset + b.offset) * m) * KeyEase(m);
}

void tHermitePosKey::Blend(const tHermitePosKey& a, const tHermitePosKey& b, float m, tValue& out)
{
    const tHermiteBasis h(m);
    out = a.position * h.h00 + b.position * h.h01 + a.tangent * (h.h10 * a.tension) + b.tangent * h.h11;
}

void tSimpleRotKey::Fill(const float* f)
{
    rotation = PackKeyRotation(QuatFrom(f));
}

void tSimpleRotKey::Blend(const tSimpleRotKey& a, const tSimpleRotKey& b, float m, tValue& out)
{
    out = QuatSlerp(UnpackKeyRotation(a.rotation), UnpackKeyRotation(b.rotation), m);
}

void tSimpleRotKey::Offset(const tQuat& reference)
{
    const tQuat key = UnpackKeyRotation(rotation);
    rotation = PackKeyRotation(key * InverseReference(reference, key));
}

void tCosineRotKey::Fill(const float* f)
{
    rotation = PackKeyRotation(QuatFrom(f));
    ease = f[4];
}

void tCosineRotKey::Blend(const tCosineRotKey& a, const tCosineRotKey& b, float m, tValue& out)
{
    const float eased = std::clamp(m + KeyEase(m) * (a.ease - m * (a.ease + b.ease)), 0.0f, 1.0f);
    out = QuatSlerp(UnpackKeyRotation(a.rotation), UnpackKeyRotation(b.rotation), eased);
}

void tCosineRotKey::Offset(const tQuat& reference)
{
    const tQuat key = UnpackKeyRotation(rotation);
    rotation = PackKeyRotation(key * InverseReference(reference, key));
}

void tHermiteRotKey::Fill(const float* f)
{
    rotation = QuatFrom(f);
    tangent = tQuat(f[4], f[5], f[6], f[7]);
    tension = f[8];
}

void tHermiteRotKey::Blend(const tHermiteRotKey& a, const tHermiteRotKey& b, float m, tValue& out)
{
    const tHermiteBasis h(m);
    out = a.rotation * h.h00 + b.rotation * h.h01 + a.tangent * (h.h10 * a.tension) + b.tangent * h.h11;
    QuatNor(out);
}

void tHermiteRotKey::Offset(const tQuat& reference)
{
    const tQuat old = rotation;
    tQuat inverseOld = old;
    inverseOld.Invert();
    rotation = old * InverseReference(reference, old);
    const float length = QuatLen(tangent);
    if (length == 0.0f) return;
    tangent = (tangent * (1.0f / length)) * inverseOld * rotation * length;
}
