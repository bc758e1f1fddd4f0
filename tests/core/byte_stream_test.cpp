/*
 * Exercises cByteStream, mostly by writing values into one stream and reading them back after
 * Rewind or through a second stream set over the raw bytes. Values carry no type or width in the
 * data, so a reader has to repeat the writer's calls in the same order with the same widths,
 * precisions and compression point. The position counts bits, while the size counts whole bytes. A
 * failed read hands back a default and leaves an error flag set, which IsValid reports. Other
 * cases cover growth, callers' buffers, copying and the table of directions.
 */
#include "quorblet/byte_stream.h"
#include "quorblet/random.h"
#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Copies GetSize() bytes, so a last byte that is only partly written is included along with its
// unused high bits.
std::vector<uint8_t> Bytes(cByteStream& stream)
{
    return std::vector<uint8_t>(stream.GetBuf(), stream.GetBuf() + stream.GetSize());
}

// A reader over a copy of the first `size` bytes of a writer's data.
struct Reader
{
    // Has to live as long as the stream, which works directly on this memory. Copying a Reader
    // would leave the new stream pointing into the old vector.
    std::vector<uint8_t> bytes;
    cByteStream stream;

    Reader(cByteStream& writer, size_t size) : bytes(writer.GetBuf(), writer.GetBuf() + size)
    {
        stream.SetBuf(bytes.data(), static_cast<int>(bytes.size()), -1);
    }
};

TEST(ByteStream, BitsGoLeastSignificantFirst)
{
    cByteStream stream;
    stream.WriteBitInt(0b101, 3);
    // The first value fills bits 0 to 2 and this one bits 3 to 7: 5 + 31 * 8 = 253, which is 0xFD.
    stream.WriteBitInt(0b11111, 5);
    EXPECT_EQ(Bytes(stream), std::vector<uint8_t>{0xFD});
    stream.Rewind();
    EXPECT_EQ(stream.ReadBitInt(3), 5); // the stream bits above are masked off
    EXPECT_EQ(stream.ReadBitInt(5), 31);

    // Whole bytes at a byte boundary appear unchanged; typed values are little-endian.
    cByteStream typed;
    typed.WriteDWord(0x11223344);
    typed.WriteWord(0xA55A);
    // A non-zero value is stored as 1, so the byte written here is 0x01 and not 0x07.
    typed.WriteBool(7);
    EXPECT_EQ(Bytes(typed), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x5A, 0xA5, 0x01}));
    EXPECT_EQ(typed.GetBitSize(), 56u);
}

TEST(ByteStream, WritingKeepsBitsBelowAndClearsBitsAboveInTheTouchedBytes)
{
    cByteStream stream;
    const uint32_t ones = 0xFFFFFFFF;
    stream.WriteBits(32, &ones);
    stream.SetCurPos(2);
    stream.WriteBitInt(0, 3); // bits 2 to 4 cleared, 5 to 7 of that byte cleared too
    EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{0x03, 0xFF, 0xFF, 0xFF}));
    stream.SetCurPos(13);
    // Low bit first, 1, 1, 0, 1 go to bits 13 to 16. Byte 1 keeps its low five ones and gains bits
    // 5 and 6, giving 0x7F; byte 2 receives one bit and loses the rest, giving 0x01. Byte 3 is not
    // touched, and the size stays at 32 bits because nothing was extended.
    stream.WriteBitInt(0b1011, 4); // across a byte boundary
    EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{0x03, 0x7F, 0x01, 0xFF}));
    EXPECT_EQ(stream.GetBitSize(), 32u);

    uint8_t bits[2] = {};
    stream.SetCurPos(13);
    ASSERT_EQ(stream.ReadBits(4, bits), 1);
    // Four bits were requested, so only the low four are compared.
    EXPECT_EQ(bits[0] & 0x0F, 0b1011);
}

// Every writer against its reader, at every bit offset.
TEST(ByteStream, TypedAndQuantisedValuesRoundTripAtAnyBitOffset)
{
    // The reads in the loop below mirror this list line by line; a change of order or width here
    // has to be made there too, or every later value is read from the wrong bits.
    const std::function<void(cByteStream&)> write = [](cByteStream& s)
    {
        s.WriteInt8(-100);
        s.WriteByte(200);
        s.WriteInt16(-30000);
        s.WriteWord(60000);
        s.WriteInt32(-2000000000);
        s.WriteDWord(4000000000u);
        s.WriteFloat(-1.5e-3f);
        s.WriteDouble(1.0 / 3.0);
        s.WriteBitInt(0x2AB, 10);
        s.WriteBitInt(-1, 32);
        s.WriteBitSignedInt(-1234, 12);
        // The magnitude of the smallest int, 2^31, does not fit a positive int, so this value
        // would expose a careless negation.
        s.WriteBitSignedInt(std::numeric_limits<int>::min(), 33);
        s.WriteBitFloat(0.75f, 8);
        s.WriteBitSignedFloat(-0.5f, 9);
        s.WriteFlag(1);
        s.WriteFlag(0);
    };
    for (int offset = 0; offset < 8; ++offset)
    {
        cByteStream stream;
        // Shifts everything after it by offset bits. At offset 0 the width is zero and nothing may
        // be written, since reading then starts at bit 0.
        stream.WriteBitInt(0x55, offset);
        write(stream);
        stream.Rewind();
        stream.SetCurPos(offset);
        EXPECT_EQ(stream.ReadInt8(), -100);
        EXPECT_EQ(stream.ReadByte(), 200);
        EXPECT_EQ(stream.ReadInt16(), -30000);
        EXPECT_EQ(stream.ReadWord(), 60000);
        EXPECT_EQ(stream.ReadInt32(), -2000000000);
        EXPECT_EQ(stream.ReadDWord(), 4000000000u);
        // Float and double keep their full bit patterns, so exact comparison is right here, unlike
        // for the quantised values further down.
        EXPECT_EQ(stream.ReadFloat(), -1.5e-3f);
        EXPECT_EQ(stream.ReadDouble(), 1.0 / 3.0);
        EXPECT_EQ(stream.ReadBitInt(10), 0x2AB);
        EXPECT_EQ(stream.ReadBitInt(32), -1);
        EXPECT_EQ(stream.ReadBitSignedInt(12), -1234);
        EXPECT_EQ(stream.ReadBitSignedInt(33), std::numeric_limits<int>::min());
        // Eight bits divide the range 0 to 1 into 255 steps, and one step is the allowed error.
        // The signed value below gets the range -1 to 1 over 511 steps.
        EXPECT_NEAR(stream.ReadBitFloat(8), 0.75f, 1.0f / 255);
        EXPECT_NEAR(stream.ReadBitSignedFloat(9), -0.5f, 2.0f / 511);
        EXPECT_EQ(stream.ReadFlag(), 1);
        EXPECT_EQ(stream.ReadFlag(), 0);
        EXPECT_TRUE(stream.IsValid()) << "offset " << offset;
        // The fields take 314 bits. Offset 6 therefore ends exactly on byte 40, while other
        // offsets leave up to seven unused bits, which still count as the end.
        EXPECT_TRUE(stream.Eos());
    }
}

// The state of a game entity cut at every length: every read before the cut gives what was
// written, the first read across it fails with its default, nothing is read beyond the data.
TEST(ByteStream, TruncatedInputSetsTheErrorFlagAndReadsDefaults)
{
    const tVect3 point(10, 0, 90), position(12.5f, -3.25f, 100.0f), angles(10, -45, 170);
    cByteStream writer;
    // Positions are stored relative to this point, so each reader below has to set the same one
    // before its first read.
    writer.SetCompressionPoint(point);
    writer.WritePosition(position, 0.01f);
    writer.WriteAngle(angles);
    writer.WriteFlag(1);
    writer.WriteBitInt(77, 7);
    writer.WriteDirection(yAxis);
    writer.WriteFloat(2.5f);
    writer.WriteFlag(1); // written last, still counted in the size
    const size_t full = writer.GetSize();

    // kOther stands for a result that is neither the written value nor the default, as when some
    // components of a vector were read and the rest were not.
    enum Outcome
    {
        kOriginal,
        kDefault,
        kOther
    };
    struct Step
    {
        const char* name;
        // True when the value is read in one piece, so that a failure yields exactly its default;
        // false for vectors read by component.
        bool single;
        std::function<Outcome(cByteStream&)> read;
    };
    // The original wins when both conditions hold. The flag steps rely on this: they pass true as
    // the fallback, so whatever is not 1 counts as the default.
    const auto pick = [](bool original, bool fallback) {
        return original ? kOriginal : fallback ? kDefault : kOther;
    };
    // Same order as the writes above. The composite steps pass false as the fallback because a
    // partial read has no single default to compare with.
    const Step steps[] = {
        {"position", false,
         [&](cByteStream& s)
         {
             tVect3 p;
             s.ReadPosition(p, 0.01f);
             return pick(test::Near(p, position, 0.01f), false);
         }},
        {"angles", false,
         [&](cByteStream& s)
         {
             tVect3 a;
             s.ReadAngle(a);
             return pick(test::Near(a, angles, 0.1f), false);
         }},
        {"flag", true, [&](cByteStream& s) { return pick(s.ReadFlag() == 1, true); }},
        {"count", true,
         [&](cByteStream& s)
         {
             const int count = s.ReadBitInt(7);
             return pick(count == 77, count == 0);
         }},
        {"direction", true,
         [&](cByteStream& s)
         {
             tVect3 d;
             s.ReadDirection(d);
             // A failed read acts like index 0, so the default is the first table entry and not
             // the zero vector.
             return pick(d == yAxis, d == cStream::g_vDirections[0]);
         }},
        {"float", true,
         [&](cByteStream& s)
         {
             // A default of -1 differs both from the written 2.5 and from a plain zero, so it
             // shows that the argument itself came back.
             const float f = s.ReadFloat(-1.0f);
             return pick(f == 2.5f, f == -1.0f);
         }},
        {"last flag", true, [&](cByteStream& s) { return pick(s.ReadFlag() == 1, true); }},
    };

    // Runs up to and including the full size, the one length at which all steps must succeed.
    for (size_t cut = 0; cut <= full; ++cut)
    {
        Reader reader(writer, cut);
        cByteStream& s = reader.stream;
        s.SetCompressionPoint(point);
        for (const Step& step : steps)
        {
            const Outcome outcome = step.read(s);
            if (s.IsValid())
            {
                EXPECT_EQ(outcome, kOriginal) << step.name << " cut " << cut;
                continue;
            }
            // A single value gives its default; a composite one fails part-way.
            EXPECT_EQ(outcome, step.single ? kDefault : kOther) << step.name << " cut " << cut;
            // The error flag stays set, so later steps could no longer be told apart from the one
            // that failed first.
            break;
        }
        // The last flag sits in the last byte, so losing even one byte has to make some read fail.
        EXPECT_EQ(s.IsValid(), cut == full ? 1 : 0) << cut;
        EXPECT_LE(s.GetCurPos(), cut * 8);
    }
}

TEST(ByteStream, ReadingBeyondTheWrittenDataFailsEvenWithRoomInTheBuffer)
{
    // Room for 64 bytes, of which two get written: reads must be limited by the data and not by
    // the allocation.
    cByteStream stream(64, 64);
    stream.WriteWord(0xBEEF);
    stream.Rewind();
    EXPECT_EQ(stream.ReadDWord(7), 7u);
    EXPECT_FALSE(stream.IsValid());
    EXPECT_EQ(stream.GetCurPos(), 0u); // the failed read did not move
    // The error flag does not block later reads; those that fit still return real data. Callers
    // therefore have to check IsValid rather than the values.
    EXPECT_EQ(stream.ReadWord(), 0xBEEF);
    EXPECT_EQ(stream.ReadFlag(), 0);
    EXPECT_FALSE(stream.IsValid()); // sticky
}

TEST(ByteStream, MaximumSizeLetsTheFirstCrossingWriteThrough)
{
    cByteStream stream;
    stream.SetMaxSize(1);
    // The limit is compared with the size before the write. At size 0 two bytes pass although the
    // maximum is 1; at size 2 even a single further bit is refused.
    EXPECT_EQ(stream.InternalWrite(2, "ab"), 1);
    EXPECT_TRUE(stream.IsValid());
    EXPECT_EQ(stream.WriteFlag(1), 0);
    EXPECT_FALSE(stream.IsValid());
    EXPECT_EQ(stream.GetSize(), 2u);
    stream.Rewind(); // rewriting what is there does not extend the data
    EXPECT_EQ(stream.WriteByte('x'), 1);
}

TEST(ByteStream, EndOfStreamWhenLessThanAByteRemains)
{
    cByteStream stream;
    stream.WriteBitInt(0, 16);
    for (uint32_t pos = 0; pos <= 16; ++pos)
    {
        stream.SetCurPos(pos);
        // At bit 8 exactly one byte is left, so the end is not reached; at bit 9 only seven bits
        // remain and it is.
        EXPECT_EQ(stream.Eos(), pos > 8 ? 1 : 0) << pos;
    }
}

TEST(ByteStream, AnglesComeBackWithinOneStepInTheHalfOpenRange)
{
    // Twelve bits give 4095 steps over the full circle, about 0.088 degrees each.
    const float step = 360.0f / 4095.0f;
    struct Case
    {
        float in, out;
    };
    // Whole turns are dropped first: 270 becomes -90, 765 becomes 45 and -750 becomes -30. The
    // value 180 keeps its sign.
    const Case cases[] = {{-90, -90},         {270, -90},     {0, 0},       {180, 180},      {179.9f, 179.9f},
                          {-179.9f, -179.9f}, {720 + 45, 45}, {359.99f, 0}, {-720 - 30, -30}};
    cByteStream stream;
    for (const Case& c : cases)
        stream.WriteAngle(c.in);
    EXPECT_EQ(stream.GetBitSize(), 12u * std::size(cases));
    stream.Rewind();
    for (const Case& c : cases)
    {
        float angle;
        stream.ReadAngle(angle);
        EXPECT_NEAR(angle, c.out, 2 * step) << c.in;
        // The range excludes -180 and includes 180, so each heading has one representation. The
        // tolerance above would let -179.9 drift past the end, hence the separate bounds.
        EXPECT_GT(angle, -180.0f);
        EXPECT_LE(angle, 180.0f);
    }
}

// Each position costs 2 bits for the class plus three components. The class follows the length of
// the offset, not its largest component: at distance 400 the largest component is 26667 steps,
// which would fit a signed 16-bit number, yet the length of 40000 calls for 18 bits.
TEST(ByteStream, PositionsTakeTheSmallestClassThatHoldsTheirOffset)
{
    const tVect3 point(1000, -50, 20);
    struct Case
    {
        float distance;
        uint32_t bits;
        float tolerance;
    };
    const Case cases[] = {
        {100, 2 + 3 * 16, 0.011f},  // 10000 steps
        {400, 2 + 3 * 18, 0.011f},  // 40000
        {3000, 2 + 3 * 20, 0.011f}, // 300000
        {6000, 2 + 3 * 32, 0.0f},   // 600000: absolute floats
    };
    for (const Case& c : cases)
    {
        // The direction (-2, 1, 2) has length 3, so the offset is exactly c.distance long and has
        // components of both signs.
        const tVect3 position = point + c.distance * Unit(tVect3(-2, 1, 2));
        cByteStream stream;
        stream.SetCompressionPoint(point);
        stream.WritePosition(position, 0.01f);
        EXPECT_EQ(stream.GetBitSize(), c.bits) << c.distance;
        stream.Rewind();
        tVect3 back;
        stream.ReadPosition(back, 0.01f);
        EXPECT_TRUE(test::Near(back, position, c.tolerance)) << c.distance;
    }

    cByteStream stream;
    stream.SetCompressionPoint(point);
    // Writes one coordinate alone; the index 1 selects y, so it is measured from the y of the
    // compression point.
    stream.WritePosition(point.y - 123.456f, 1, 0.001f);
    stream.ClearCompression();
    stream.WritePosition(tVect3(1, 2, 3), 0.5f);
    stream.Rewind();
    // The reader has to set and clear the point at the same places in the sequence as the writer
    // did.
    stream.SetCompressionPoint(point);
    float y;
    stream.ReadPosition(y, 1, 0.001f);
    EXPECT_NEAR(y, point.y - 123.456f, 0.001f);
    stream.ClearCompression();
    tVect3 small;
    stream.ReadPosition(small, 0.5f);
    // 1, 2 and 3 are whole multiples of the 0.5 step, so nothing is lost to rounding and exact
    // comparison holds.
    EXPECT_EQ(small, tVect3(1, 2, 3));
}

TEST(ByteStream, DirectionsPickTheNearestTableEntry)
{
    cByteStream stream;
    stream.WriteDirection(zAxis);
    stream.WriteDirection(nullVect);
    stream.WriteDirection(tVect3(0, 0, 7));
    // One past the last valid index. Reading it gives the zero vector, which WriteDirection does
    // not produce: it turns a zero vector into index 0.
    stream.WriteByte(cStream::DIRECTION_COUNT);
    EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{5, 0, 5, 162}));
    stream.Rewind();
    tVect3 d;
    stream.ReadDirection(d);
    EXPECT_EQ(d, zAxis);
    stream.ReadDirection(d);
    EXPECT_EQ(d, cStream::g_vDirections[0]); // the zero vector does not survive
    stream.ReadDirection(d);
    stream.ReadDirection(d);
    EXPECT_EQ(d, nullVect);

    // Any direction comes back within the table's spacing.
    SetSrand(5);
    for (int trial = 0; trial < 2000; ++trial)
    {
        tVect3 v(Rand() - 16384.0f, Rand() - 16384.0f, Rand() - 16384.0f);
        // Normalises v, which makes the dot product below the cosine of the angle, and skips a
        // zero vector, which has no direction.
        if (!VectNor(v)) continue;
        cByteStream one;
        one.WriteDirection(v);
        one.Rewind();
        one.ReadDirection(d);
        // A cosine of 0.95 allows about 18 degrees between the vector and the entry chosen for it.
        ASSERT_GT(Dot(d, v), 0.95f) << trial;
    }
}

// The table is the icosahedron with quartered edges on the unit sphere, rebuilt here.
TEST(ByteStream, DirectionTableIsTheSubdividedIcosahedron)
{
    // a² + b² = 1, so the twelve vertices built from them, three for each pair of signs, already
    // lie on the unit sphere.
    const float a = 0.525731112f, b = 0.850650808f;
    std::vector<tVect3> vertices;
    for (float s1 : {1.0f, -1.0f})
        for (float s2 : {1.0f, -1.0f})
            for (const tVect3& v :
                 {tVect3(s1 * a, 0, s2 * b), tVect3(0, s1 * b, s2 * a), tVect3(s1 * b, s2 * a, 0)})
                vertices.push_back(v);
    std::vector<tVect3> expected;
    // Pushes the point out to the sphere, then drops it if it is already present. Neighbouring
    // faces share corners and edge points, which would otherwise be counted several times.
    const auto addUnique = [&](tVect3 p)
    {
        VectNor(p);
        for (const tVect3& q : expected)
            if (VectLen(p - q) < 1e-4f) return;
        expected.push_back(p);
    };
    // For example, (a, 0, b) and (-a, 0, b) are neighbours at distance 2a. Three vertices that are
    // all this far apart form a face, which picks 20 of the 220 triples.
    const float edge = 2 * a;
    for (size_t i = 0; i < 12; ++i)
        for (size_t j = i + 1; j < 12; ++j)
            for (size_t k = j + 1; k < 12; ++k)
            {
                const tVect3 &A = vertices[i], &B = vertices[j], &C = vertices[k];
                if (std::fabs(VectLen(A - B) - edge) > 1e-4f || std::fabs(VectLen(B - C) - edge) > 1e-4f ||
                    std::fabs(VectLen(A - C) - edge) > 1e-4f)
                    continue;
                // u, v and 4 - u - v are weights that sum to 4, giving 15 points per face. Without
                // duplicates that leaves 12 corners, 3 points on each of 30 edges and 3 inside
                // each of 20 faces: 162.
                for (int u = 0; u <= 4; ++u)
                    for (int v = 0; v <= 4 - u; ++v)
                        addUnique((u * A + v * B + (4 - u - v) * C) / 4.0f);
            }
    ASSERT_EQ(expected.size(), size_t(cStream::DIRECTION_COUNT));

    // Each rebuilt point can be claimed once, so a repeated table entry finds no partner and the
    // final count falls short.
    std::vector<bool> matched(expected.size(), false);
    for (const tVect3& d : cStream::g_vDirections)
    {
        EXPECT_NEAR(VectLen(d), 1.0f, 2e-6f);
        for (size_t i = 0; i < expected.size(); ++i)
            if (!matched[i] && test::Near(d, expected[i], 2e-6f))
            {
                matched[i] = true;
                break;
            }
    }
    EXPECT_EQ(std::count(matched.begin(), matched.end(), true), cStream::DIRECTION_COUNT);
    // The matching above ignores order, but the stream stores indices, so a reordered table would
    // change the meaning of existing data. Three fixed entries guard against that.
    EXPECT_EQ(cStream::g_vDirections[0], tVect3(-0.525731f, 0, 0.850651f));
    EXPECT_EQ(cStream::g_vDirections[5], zAxis);
    EXPECT_EQ(cStream::g_vDirections[161], tVect3(-0.688191f, -0.587785f, -0.425325f));
}

TEST(ByteStream, PackedIntegersReadBackWhatWasWritten)
{
    struct Case
    {
        uint64_t value;
        size_t bytes;
    };
    // Each byte carries seven bits of the value: 127 fits in one, 128 needs two, 16384 needs
    // three, and 32 bits need five.
    const Case dwords[] = {{0, 1},   {127, 1},   {128, 2},   {255, 2},
                           {256, 2}, {16383, 2}, {16384, 3}, {0xFFFFFFFF, 5}};
    const Case qwords[] = {{0, 1}, {(1ull << 40) - 1, 6}, {1ull << 40, 6}, {~0ull, 10}};
    cByteStream stream;
    stream.WriteFlag(1); // off the byte boundary
    size_t size = 0;
    for (const Case& c : dwords)
    {
        stream.WritePackedDWord(static_cast<uint32_t>(c.value));
        // Subtracting 1 removes the leading flag bit. After 0, 127 and 128 the position is 33, so
        // 32 / 8 - 2 gives the two bytes of the last value.
        EXPECT_EQ((stream.GetCurPos() - 1) / 8 - size, c.bytes) << c.value;
        size += c.bytes;
    }
    for (const Case& c : qwords)
    {
        stream.WritePackedQWord(c.value);
        EXPECT_EQ((stream.GetCurPos() - 1) / 8 - size, c.bytes) << c.value;
        size += c.bytes;
    }
    stream.Rewind();
    stream.ReadFlag();
    for (const Case& c : dwords)
        EXPECT_EQ(stream.ReadPackedDWord(), c.value);
    for (const Case& c : qwords)
        EXPECT_EQ(stream.ReadPackedQWord(), c.value);
    EXPECT_TRUE(stream.IsValid());
}

TEST(ByteStream, HostilePackedIntegersAreRefused)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        bool quad;
    };
    // In the second case four bytes supply 28 bits and 0x1F five more, 33 in all. In the third,
    // nine bytes supply 63 bits and 0x02 sets the 65th.
    const Case cases[] = {
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, false}, // too long
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, false},       // more than 32 bits
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, true},
        {{0x80, 0x80}, true}, // ends inside the value
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = c.bytes;
        cByteStream stream;
        stream.SetBuf(bytes.data(), static_cast<int>(bytes.size()), -1);
        EXPECT_EQ(c.quad ? stream.ReadPackedQWord() : stream.ReadPackedDWord(), 0u);
        EXPECT_FALSE(stream.IsValid());
    }
}

TEST(ByteStream, StringsStayTerminatedAndBoundedByWhatRemains)
{
    cByteStream stream;
    // Where char is signed, 0xFF reads as -1, which must not be mistaken for an end or error mark.
    stream.WriteString("h\xFFllo", 0);
    stream.WriteString("", 0);
    stream.WriteString("truncated", 0);
    stream.Rewind();
    char text[16];
    // Size 0 sets no limit of its own: reading runs to the terminator or the end of the data, so
    // the destination has to be large enough for that.
    EXPECT_EQ(stream.ReadString(text, 0), 1);
    EXPECT_STREQ(text, "h\xFFllo");
    EXPECT_EQ(stream.ReadString(text, sizeof text), 1);
    EXPECT_STREQ(text, "");
    // A cut string still returns 1, so the return value does not reveal the cut. The next read
    // continues inside the same string.
    EXPECT_EQ(stream.ReadString(text, 4), 1); // size - 1 characters, the rest stays in the stream
    EXPECT_STREQ(text, "tru");
    EXPECT_EQ(stream.ReadString(text, 0), 1);
    EXPECT_STREQ(text, "ncated");

    // Without the terminating zero: size 0 stops where the data ends.
    std::vector<uint8_t> raw = {'a', 'b', 'c'};
    cByteStream reader;
    reader.SetBuf(raw.data(), 3, -1);
    // One byte more than remains in the stream, for the terminator. The 'x' filling would show if
    // that zero were not written.
    std::vector<char> exact(reader.GetReadByteSize() + 1, 'x');
    EXPECT_EQ(reader.ReadString(exact.data(), 0), 0);
    EXPECT_STREQ(exact.data(), "abc");
    EXPECT_FALSE(reader.IsValid());
}

TEST(ByteStream, ACallersBufferIsWrittenUpToItsLimitThenLeftBehind)
{
    uint8_t buffer[8];
    std::memset(buffer, 0xEE, sizeof buffer);
    cByteStream stream;
    // Offers only four of the eight bytes; the other four keep 0xEE and reveal a write past the
    // limit.
    stream.SetBuf(buffer, 0, 4);
    stream.WriteDWord(0x04030201);
    EXPECT_EQ(stream.GetBuf(), buffer);
    stream.WriteByte(5); // past the limit: moved into a buffer of the stream's own
    EXPECT_NE(stream.GetBuf(), buffer);
    EXPECT_EQ(buffer[4], 0xEE);
    EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    stream.Close();
    EXPECT_EQ(stream.GetBuf(), nullptr);
    EXPECT_EQ(stream.WriteByte(9), 1); // a closed stream grows again
    EXPECT_EQ(stream.GetSize(), 1u);
}

TEST(ByteStream, CopiesOfAnOwningStreamAreIndependent)
{
    cByteStream original;
    original.WriteDWord(1);
    // An owning stream is copied with its bytes, so the write of 2 into the copy must leave the 1
    // in the original and in the assigned stream.
    cByteStream copy(original);
    copy.Rewind();
    copy.WriteDWord(2);
    cByteStream assigned;
    assigned = original;
    original.Rewind();
    EXPECT_EQ(original.ReadDWord(), 1u);
    EXPECT_EQ(copy.GetBuf()[0], 2);
    assigned.Rewind();
    EXPECT_EQ(assigned.ReadDWord(), 1u);

    uint8_t shared[4] = {7, 0, 0, 0};
    cByteStream reader;
    reader.SetBuf(shared, 4, -1);
    // Here no bytes are copied, so the caller's buffer has to outlive the view as well as the
    // reader.
    cByteStream view(reader); // over a caller's buffer: the same bytes
    EXPECT_EQ(view.GetBuf(), shared);
    EXPECT_EQ(view.ReadDWord(), 7u);
}

// The source may lie in the buffer that the write grows.
TEST(ByteStream, ItsOwnBytesCanBeWrittenWhileItGrows)
{
    std::vector<uint8_t> expected(64);
    // Multiplying by 5 gives 64 different byte values, so a shifted or repeated block cannot pass
    // unnoticed.
    for (int i = 0; i < 64; ++i)
        expected[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 5 + 3);
    cByteStream stream(64, 0);
    ASSERT_EQ(stream.Write(expected.data(), 64), 1);
    const std::unique_ptr<uint8_t[]> blocker(new uint8_t[64]); // keeps the buffer from growing in place
    // The source pointer is taken before the write enlarges the buffer. If the old block were
    // released before its bytes were copied, the source would be gone.
    EXPECT_EQ(stream.Write(stream.GetBuf(), 64), 1);
    // A vector may not insert a range of its own elements, so the copy is needed first.
    const std::vector<uint8_t> once = expected;
    expected.insert(expected.end(), once.begin(), once.end());
    ASSERT_EQ(stream.GetSize(), 128u);
    EXPECT_EQ(std::vector<uint8_t>(stream.GetBuf(), stream.GetBuf() + 128), expected);
}

TEST(ByteStream, SingleBitsAreBoundedByTheBuffer)
{
    cByteStream stream(16, 2); // two bytes at once, more in steps of 16
    stream.SetBit(9, 1);
    stream.SetBit(0, 1);
    EXPECT_EQ(stream.TestBit(9), 1);
    EXPECT_EQ(stream.TestBit(8), 0);
    // SetBit and TestBit address bits directly and leave the read and write position alone.
    EXPECT_EQ(stream.GetCurPos(), 0u);
    EXPECT_TRUE(stream.IsValid());
    // Bit 16 is the first one beyond the two bytes; testing it answers 0.
    EXPECT_EQ(stream.TestBit(2 * 8), 0);
    // This bit lies 2^28 bytes in. The request is refused and flagged instead of growing the
    // buffer that far.
    stream.SetBit(1u << 31, 1);
    EXPECT_FALSE(stream.IsValid());
}

TEST(ByteStream, PositionQueries)
{
    cByteStream stream;
    stream.WriteBitInt(0, 20);
    // Twenty bits reach into the third byte, so the byte position is rounded up. Seek below takes
    // bytes and lands on a byte boundary.
    EXPECT_EQ(stream.GetPos(), 3u);
    EXPECT_EQ(stream.GetSize(), 3u);
    EXPECT_EQ(stream.Seek(1), 1);
    EXPECT_EQ(stream.GetCurPos(), 8u);
    EXPECT_EQ(stream.GetReadByteSize(), 1); // whole bytes: 8 of the 12 bits left
    EXPECT_EQ(stream.GetBytePtr(), stream.GetBuf() + 1);
    EXPECT_EQ(stream.Seek(-1), 0);
    EXPECT_FALSE(stream.IsFull());
    // One byte beyond 8192, where IsFull already reports true.
    stream.SetCurPos(8193 * 8);
    EXPECT_TRUE(stream.IsFull());
    stream.Empty();
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_EQ(stream.GetCurPos(), 0u);
}
} // namespace
