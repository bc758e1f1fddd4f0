/*
 * Compares the CRC-16 and MD5 functions with known results, and feeds the same data whole and in
 * pieces to show that the split does not matter. For MD5 the order is MD5Init, any number of
 * MD5Update calls, then MD5Final, with the context carrying the state between them.
 */
#include "quorblet/crc.h"
#include "quorblet/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// An empty or negative length processes nothing, so the result is the starting value 0xFFFF.
TEST(Crc16, MatchesTheCheckValuesOfItsVariant)
{
    struct Case
    {
        const char* text;
        int length;
        unsigned short crc;
    } const cases[] = {
        {"123456789", 9, 0x29B1},
        {"abc", 3, 0x514A},
        {"", 0, 0xFFFF},
        {"abc", -1, 0xFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRC_Block(c.text, c.length), c.crc) << c.text << " (" << c.length << ")";
}

TEST(Crc16, OneByteAtATimeGivesTheBlockValue)
{
    const std::string text = "Models\\Weapons\\rifle.skn";
    unsigned short crc = CRC_INITIAL_VALUE;
    for (char c : text)
        crc = CRC_Byte(crc, static_cast<unsigned char>(c));
    EXPECT_EQ(crc, CRC_Block(text.data(), static_cast<int>(text.size())));
    EXPECT_NE(crc, CRC_Block("Models\\Weapons\\rifle.skm", static_cast<int>(text.size())));
}

// Each call writes two digits and a zero, which the next call overwrites; 32 digits and the last
// zero fill the 33 bytes.
std::string Hex(const unsigned char digest[16])
{
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

// Digest of the text fed in pieces of the given size (0: all at once).
std::string Md5(const std::string& text, std::size_t piece = 0)
{
    tMD5_CTX context;
    MD5Init(&context);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // One more than the length keeps the step above zero and covers the text in a single pass. For
    // an empty text the loop does not run, so MD5Final follows MD5Init directly.
    const std::size_t step = piece ? piece : text.size() + 1;
    for (std::size_t at = 0; at < text.size(); at += step)
        MD5Update(&context, bytes + at, static_cast<unsigned int>(std::min(step, text.size() - at)));
    unsigned char digest[16];
    MD5Final(digest, &context);
    return Hex(digest);
}

TEST(Md5, MatchesTheReferenceTestSuite)
{
    struct Case
    {
        std::string text, digest;
    } const cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Md5(c.text), c.digest) << '"' << c.text << '"';
        // MD5 works on 64-byte blocks, so sizes just below, at and above 64 try the buffering of
        // partial blocks. The larger ones split only the 80-character text.
        for (std::size_t piece : {1, 7, 55, 63, 64, 65})
            EXPECT_EQ(Md5(c.text, piece), c.digest) << '"' << c.text << "\" in pieces of " << piece;
    }
}

TEST(Md5, LengthsAroundThePaddingBoundaryAndFinalClearsTheContext)
{
    // 55 bytes leave room for the length in the last block, 56 and 64 do not (digests from md5sum).
    struct Case
    {
        std::size_t length;
        const char* digest;
    } const cases[] = {{55, "04364420e25c512fd958a70738aa8f72"},
                       {56, "668a72d5ba17f08e62dabcafad6db14b"},
                       {64, "c1bb4f81d892b2d57947682aeb252456"},
                       {1000, "398533d48111e9f664b1f64cb10c4b63"}};
    // Padding adds one marker byte and eight length bytes: 55 + 1 + 8 = 64 fills a block exactly,
    // while 56 spills into another.
    for (const Case& c : cases)
    {
        EXPECT_EQ(Md5(std::string(c.length, 'x')), c.digest) << c.length;
        // 64 is not a multiple of 13, so a piece straddles the block boundary.
        EXPECT_EQ(Md5(std::string(c.length, 'x'), 13), c.digest) << c.length << " in pieces";
    }

    tMD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const unsigned char*>("abc"), 3);
    unsigned char digest[16];
    MD5Final(digest, &context);
    const tMD5_CTX cleared{};
    // MD5Final leaves the context all zero, so it needs MD5Init before it can be used again.
    EXPECT_EQ(std::memcmp(&context, &cleared, sizeof context), 0);
}
} // namespace
