// MD5 as RFC 1321 describes it: 64-byte blocks, four rounds of sixteen steps, little-endian words.
#include "quorblet/md5.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace
{
// floor(|sin(i + 1)| * 2^32)
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left rotations of each round, four per round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The remaining 63 bytes are zero. MD5Final takes between 1 and 64 bytes from here, so the table
// must not be shorter.
constexpr unsigned char kPadding[64] = {0x80};

// The bytes 01 02 03 04 give 0x04030201 on any host. Widening to 32 bits unsigned first keeps the
// shift by 24 out of the sign bit of int.
std::uint32_t LoadLittle(const unsigned char* bytes)
{
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

void StoreLittle(unsigned char* bytes, const std::uint32_t* words, int count)
{
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<unsigned char>(words[i] >> (8 * b));
}

// Mixes one 64-byte block into the state. Additions wrap modulo 2^32, which the algorithm relies
// on.
void Transform(std::uint32_t state[4], const unsigned char block[64])
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLittle(block + 4 * i);

    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int step = 0; step < 64; ++step)
    {
        const int round = step / 16;
        std::uint32_t mix;
        int word;
        switch (round)
        {
        case 0:
            mix = (b & c) | (~b & d);
            word = step;
            break;
        case 1:
            mix = (b & d) | (c & ~d);
            // Each round reads all sixteen words in its own order: steps 16, 17 and 18 take words
            // 1, 6 and 11.
            word = (5 * step + 1) % 16;
            break;
        case 2:
            mix = b ^ c ^ d;
            word = (3 * step + 5) % 16;
            break;
        default:
            mix = c ^ (b | ~d);
            word = (7 * step) % 16;
            break;
        }
        // Computed before the registers move, as it needs the old a and b. The four assignments
        // below must keep their order, or a value is overwritten before it is passed on.
        const std::uint32_t rotated = b + std::rotl(a + mix + x[word] + kSine[step], kShift[round][step % 4]);
        a = d;
        d = c;
        c = b;
        b = rotated;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}
} // namespace

void MD5Init(tMD5_CTX* context)
{
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

void MD5Update(tMD5_CTX* context, const unsigned char* input, unsigned int length)
{
    if (!length) return;
    // The count is in bits, so dividing by 8 modulo 64 gives the bytes waiting in the buffer. It
    // must be read before the count grows.
    unsigned int index = (context->count[0] >> 3) & 0x3F;
    const unsigned int bits = length << 3;
    context->count[0] += bits;
    // A sum smaller than what was added means the low word wrapped. The three bits lost by the
    // shift are added to the high word through length >> 29.
    if (context->count[0] < bits) ++context->count[1];
    context->count[1] += length >> 29;

    const unsigned int room = 64 - index;
    unsigned int done = 0;
    // With 10 bytes waiting and 70 new ones, 54 fill the buffer and are transformed, and the last
    // 16 are kept for the next call.
    if (length >= room)
    {
        std::memcpy(context->buffer + index, input, room);
        Transform(context->state, context->buffer);
        for (done = room; done + 63 < length; done += 64)
            Transform(context->state, input + done);
        index = 0;
    }
    std::memcpy(context->buffer + index, input + done, length - done);
}

void MD5Final(unsigned char digest[16], tMD5_CTX* context)
{
    unsigned char bitCount[8];
    // Saved before padding, because MD5Update counts the padding bytes too.
    StoreLittle(bitCount, context->count, 2);

    // Pad to 56 bytes modulo 64, then append the length.
    const unsigned int index = (context->count[0] >> 3) & 0x3F;
    // At least one byte is added: 3 waiting bytes take 53, while 60 take 60 and spill into a
    // second block. The 8 length bytes then complete a block.
    const unsigned int padding = index < 56 ? 56 - index : 120 - index;
    MD5Update(context, kPadding, padding);
    MD5Update(context, bitCount, 8);

    StoreLittle(digest, context->state, 4);
    // The context is wiped, so MD5Init must run before it is used again.
    std::memset(context, 0, sizeof *context);
}
