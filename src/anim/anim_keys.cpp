// Blending, packing and re-basing of the key records.
#include "quorblet/anim_keys.h"

#include "quorblet/model_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// Blends pairs of cosine and Hermite keys, fills and packs key records from floats, re-bases
// rotation keys on a reference, and swaps or scans raw key arrays. The Blend methods take m from 0
// at key a to 1 at key b and share KeyEase or the Hermite basis. The Offset methods all go through
// InverseReference.
constexpr float HALF_TURN = 3.1415927f;

// The cubic Hermite basis at m: h00, h01, h10, h11.
struct tHermiteBasis
{
    // h00 and h01 weigh the key values, h10 and h11 the tangents. At m = 0.5 they are 0.5, 0.5,
    // 0.125 and -0.125.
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

void OffsetPacked(tPackedQuat& rotation, const tQuat& reference)
{
    const tQuat key = UnpackKeyRotation(rotation);
    rotation = PackKeyRotation(key * InverseReference(reference, key));
}

tQuat QuatFrom(const float* f)
{
    tQuat q(f[0], f[1], f[2], f[3]);
    QuatNor(q);
    return q;
}
} // namespace

uint8_t PackKeyVisibility(float value)
{
    // A value that is not a number fails the first comparison and packs to 0. The cast drops the
    // fraction, so 0.5 gives 127.
    return static_cast<uint8_t>((value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f) * 255.0f);
}

float KeyEase(float m)
{
    // The cosine of theta by its series up to the sixth power: 1 at m = 0.5, and about -0.0009
    // rather than 0 at either end.
    const float theta = (0.5f - m) * HALF_TURN;
    const float t2 = theta * theta;
    return 1.0f - t2 / 2.0f + t2 * t2 / 24.0f - t2 * t2 * t2 / 720.0f;
}

namespace
{
// Reverses each of count words of type W, which need not be aligned.
template <class W, W (*SWAP)(W)> void SwapWords(void* words, int count)
{
    auto* bytes = static_cast<unsigned char*>(words);
    for (int i = 0; i < count; ++i)
    {
        W word;
        std::memcpy(&word, bytes + sizeof(W) * i, sizeof(W));
        word = SWAP(word);
        std::memcpy(bytes + sizeof(W) * i, &word, sizeof(W));
    }
}
} // namespace

// Returns the index of the record, not of the float. size is the stride in bytes; with floats at 0
// no record is read.
int FirstNonFiniteKey(const void* records, int count, size_t size, int floats, bool swapped)
{
    const auto* bytes = static_cast<const unsigned char*>(records);
    for (int i = 0; floats > 0 && i < count; ++i)
        for (int f = 0; f < floats; ++f)
        {
            uint32_t word;
            std::memcpy(&word, bytes + size * static_cast<size_t>(i) + 4 * static_cast<size_t>(f), 4);
            if (swapped) word = ModelSwap32(word);
            if (!std::isfinite(std::bit_cast<float>(word))) return i;
        }
    return -1;
}

void SwapKeyWords32(void* words, int count)
{
    SwapWords<uint32_t, ModelSwap32>(words, count);
}

void SwapKeyWords16(void* words, int count)
{
    SwapWords<uint16_t, ModelSwap16>(words, count);
}

void tCosinePosKey::Blend(const tCosinePosKey& a, const tCosinePosKey& b, float m, tValue& out)
{
    // The offsets bend the straight line between the positions: at m = 0.5 half of a.offset -
    // b.offset is added.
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

void tSimpleRotKey::Offset(const tQuat& reference)
{
    OffsetPacked(rotation, reference);
}

void tCosineRotKey::Fill(const float* f)
{
    rotation = PackKeyRotation(QuatFrom(f));
    ease = f[4];
}

void tCosineRotKey::Blend(const tCosineRotKey& a, const tCosineRotKey& b, float m, tValue& out)
{
    // With m = 0.5, a.ease = 0.4 and b.ease = 0 the slerp runs at 0.7. The clamp keeps large eases
    // from passing either key.
    const float eased = std::clamp(m + KeyEase(m) * (a.ease - m * (a.ease + b.ease)), 0.0f, 1.0f);
    out = KeySlerp(UnpackKeyRotation(a.rotation), UnpackKeyRotation(b.rotation), eased);
}

void tCosineRotKey::Offset(const tQuat& reference)
{
    OffsetPacked(rotation, reference);
}

void tHermiteRotKey::Fill(const float* f)
{
    rotation = QuatFrom(f);
    // Left at its own length, which sets its weight in Blend.
    tangent = tQuat(f[4], f[5], f[6], f[7]);
    tension = f[8];
}

void tHermiteRotKey::Blend(const tHermiteRotKey& a, const tHermiteRotKey& b, float m, tValue& out)
{
    const tHermiteBasis h(m);
    out = a.rotation * h.h00 + b.rotation * h.h01 + a.tangent * (h.h10 * a.tension) + b.tangent * h.h11;
    // A weighted sum of quaternions is not of unit length.
    QuatNor(out);
}

void tHermiteRotKey::Offset(const tQuat& reference)
{
    const tQuat old = rotation;
    // Taken from the old rotation, because the tangent is carried from the old rotation to the new
    // one below.
    tQuat inverseOld = old;
    inverseOld.Invert();
    rotation = old * InverseReference(reference, old);
    const float length = QuatLen(tangent);
    // A zero tangent has no direction to turn, and its length is divided by next.
    if (length == 0.0f) return;
    tangent = (tangent * (1.0f / length)) * inverseOld * rotation * length;
}
