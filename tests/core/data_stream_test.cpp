/*
 * Writes values and byte ranges into cDataStream and cMemBuffer and checks positions, capacities
 * and raw bytes afterwards. A cDataStream has separate read and write positions over one buffer,
 * so values written in a row can be read back in the same order without rewinding, and a refused
 * access shows in IsValid(). A cMemBuffer appends at its end, returns the offset where the data
 * went, and edits ranges within what it holds. Both grow in whole steps when they own their
 * memory.
 */
#include "quorblet/data_stream.h"
#include "support/math_expect.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> Bytes(cMemBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.GetBuf(), buffer.GetBuf() + buffer.GetSize());
}

TEST(DataStream, GrowsInWholeUnitsAsWritesNeedThem)
{
    cDataStream stream(0, 64);
    EXPECT_EQ(stream.GetBufferSize(), 0);
    stream.Write(1);
    EXPECT_EQ(stream.GetBufferSize(), 64);
    for (int i = 2; i <= 16; ++i)
        stream.Write(i);
    EXPECT_EQ(stream.GetBufferSize(), 64);
    // Sixteen ints of four bytes fill the 64 exactly. The seventeenth needs 68, which rounds up to
    // two units, 128.
    stream.Write(17);
    EXPECT_EQ(stream.GetBufferSize(), 128);
    EXPECT_EQ(stream.GetWritePos(), 68);

    stream.SetWritePos(300); // beyond the buffer: grows
    // 300 rounds up to five units of 64.
    EXPECT_EQ(stream.GetBufferSize(), 320);
    EXPECT_TRUE(stream.IsValid());
}

TEST(DataStream, AlignmentRoundsPositionsUp)
{
    cDataStream stream(16, 16);
    for (int i = 0; i < 5; ++i)
        stream.Write(static_cast<char>(i));
    // Five bytes are written, so the position goes from 5 to 8. It is then a multiple of 8
    // already, and the next call leaves it alone.
    stream.WriteAlign(4);
    EXPECT_EQ(stream.GetWritePos(), 8);
    stream.WriteAlign(8);
    EXPECT_EQ(stream.GetWritePos(), 8);
    stream.Write(0x12345678);
    stream.ReadChar();
    // One char was read, so the position moves from 1 to 8, where the int was written.
    stream.ReadAlign(8);
    EXPECT_EQ(stream.GetReadPos(), 8);
    EXPECT_EQ(stream.ReadInt(), 0x12345678);
    // 3 is not a power of two, and the request makes the stream invalid.
    stream.WriteAlign(3);
    EXPECT_FALSE(stream.IsValid());
}

TEST(DataStream, ValuesAndRecordsRoundTripInTheirStoredLayout)
{
    _tPlane plane;
    plane.normal = tVect3(0, 0.6f, -0.8f);
    plane.d = 4.5f;
    plane.axis = 7;
    plane.octant = 4;
    tAABB box;
    box.min = tVect3(-1, -2, -3);
    box.max = tVect3(1, 2, 3);
    m3x3 rotation;
    rotation.AnglesToMat3x3(10, 20, 30);
    m4x4 transform;
    transform.AnglesToMat4x4(40, 50, 60);
    transform.SetRow(3, tVect3(7, 8, 9));

    cDataStream stream(0, 32);
    stream.Write('c');
    stream.Write(static_cast<unsigned char>(250));
    stream.Write(static_cast<short>(-12345));
    stream.Write(static_cast<unsigned short>(54321));
    stream.Write(-7);
    // A long has eight bytes on 64-bit Linux but is stored in four, as the sum below shows. Values
    // that need more than 32 bits would not survive the trip.
    stream.Write(-8L);
    stream.Write(4000000000u);
    stream.Write(tVect2(1.5f, -2.5f));
    stream.Write(tVect3(3, 4, 5));
    const int planeAt = stream.GetWritePos();
    stream.Write(plane);
    stream.Write(box);
    stream.Write(rotation);
    stream.Write(transform);
    // The sizes add up without padding: the first int starts at offset 6, straight after the char,
    // the byte and the two 16-bit values.
    EXPECT_EQ(stream.GetWritePos(), 1 + 1 + 2 + 2 + 4 + 4 + 4 + 8 + 12 + 20 + 24 + 36 + 64);

    // The plane as laid out: normal, d, the axial type, the octant.
    float normalY, d;
    uint16_t axis, octant;
    // The plane starts at offset 38, so this float lies at 42, which is no multiple of four.
    // Copying the bytes avoids a misaligned access through a float pointer.
    std::memcpy(&normalY, stream.GetBuffer() + planeAt + 4, 4);
    std::memcpy(&d, stream.GetBuffer() + planeAt + 12, 4);
    std::memcpy(&axis, stream.GetBuffer() + planeAt + 16, 2);
    std::memcpy(&octant, stream.GetBuffer() + planeAt + 18, 2);
    EXPECT_EQ(normalY, 0.6f);
    EXPECT_EQ(d, 4.5f);
    EXPECT_EQ(axis, 7);
    EXPECT_EQ(octant, 4);

    EXPECT_EQ(stream.ReadChar(), 'c');
    EXPECT_EQ(stream.ReadByte(), 250);
    EXPECT_EQ(stream.ReadShort(), -12345);
    EXPECT_EQ(stream.ReadWord(), 54321);
    EXPECT_EQ(stream.ReadInt(), -7);
    EXPECT_EQ(stream.ReadLong(), -8L);
    EXPECT_EQ(stream.ReadDword(), 4000000000u);
    tVect2 v2;
    stream.Read(v2);
    EXPECT_EQ(v2, tVect2(1.5f, -2.5f));
    tVect3 v3;
    stream.Read(v3);
    EXPECT_EQ(v3, tVect3(3, 4, 5));
    _tPlane planeBack;
    stream.Read(planeBack);
    EXPECT_EQ(planeBack.normal, plane.normal);
    EXPECT_EQ(planeBack.d, plane.d);
    EXPECT_EQ(planeBack.axis, 7);
    EXPECT_EQ(planeBack.octant, 4);
    tAABB boxBack;
    stream.Read(boxBack);
    EXPECT_EQ(boxBack.min, box.min);
    EXPECT_EQ(boxBack.max, box.max);
    m3x3 rotationBack;
    stream.Read(rotationBack);
    // A tolerance of zero asks for equal elements, since the values are only stored and loaded,
    // not recomputed.
    EXPECT_TRUE(test::Near(rotationBack, rotation, 0.0f));
    m4x4 transformBack;
    stream.Read(transformBack);
    EXPECT_TRUE(test::Near(transformBack, transform, 0.0f));
    EXPECT_TRUE(stream.IsValid());
}

TEST(DataStream, ReadsPastTheBufferFailWithZeros)
{
    cDataStream stream(8, 8);
    stream.Write(0x01020304);
    // An int at 6 would need bytes 6 to 9 of a buffer of 8. The read gives 0 and leaves the
    // position where it was.
    stream.SetReadPos(6);
    EXPECT_EQ(stream.ReadInt(), 0);
    EXPECT_FALSE(stream.IsValid());
    EXPECT_EQ(stream.GetReadPos(), 6);
    tVect3 v(1, 2, 3);
    stream.SetReadPos(0);
    // The vector needs 12 bytes and the buffer has 8. It becomes zero as a whole, with no partial
    // read and none of its old values kept.
    stream.Read(v);
    EXPECT_EQ(v, nullVect);
    // A negative position can be set, but reads from it are refused.
    stream.SetReadPos(-4);
    EXPECT_EQ(stream.ReadShort(), 0);
    EXPECT_EQ(stream.CheckRead(8), 0);
    stream.SetReadPos(0);
    // The bound is the size of the buffer, not the write position: only four bytes were written,
    // yet eight may be read.
    EXPECT_EQ(stream.CheckRead(8), 1);
}

TEST(DataStream, ACallersBufferIsReadButNeverOverrun)
{
    // The streams are told of 8 bytes, and the last two stand guard behind them. Values are stored
    // low byte first, so 78 56 34 12 reads as 0x12345678.
    uint8_t bytes[10] = {0x78, 0x56, 0x34, 0x12, 1, 2, 3, 4, 0xEE, 0xEE};
    cDataStream reader(bytes, 8);
    EXPECT_EQ(reader.ReadInt(), 0x12345678);
    EXPECT_EQ(reader.ReadInt(), 0x04030201);
    EXPECT_EQ(reader.ReadByte(), 0);
    EXPECT_FALSE(reader.IsValid());

    cDataStream writer(bytes, 8);
    writer.Write(1);
    writer.Write(2);
    // Two ints have filled the 8 bytes. Memory of the caller cannot grow, so this write is refused
    // and the position stays at 8.
    writer.Write(3);
    EXPECT_FALSE(writer.IsValid());
    EXPECT_EQ(writer.GetWritePos(), 8);
    EXPECT_EQ(bytes[8], 0xEE);
    // An owning stream would grow here; this one keeps its position.
    writer.SetWritePos(9);
    EXPECT_EQ(writer.GetWritePos(), 8);
}

TEST(DataStream, CopiesOfAnOwningStreamAreIndependent)
{
    cDataStream original(4, 4);
    original.Write(11);
    cDataStream copy(original);
    copy.SetWritePos(0);
    copy.Write(22);
    cDataStream assigned(0, 1);
    assigned = original;
    EXPECT_EQ(original.ReadInt(), 11);
    EXPECT_EQ(copy.ReadInt(), 22);
    EXPECT_EQ(assigned.ReadInt(), 11);
    EXPECT_NE(copy.GetBuffer(), original.GetBuffer());
}

TEST(DataStream, AStreamThatNeverGrewFreesNothing)
{
    test::LogCapture log;
    {
        cDataStream never(0, 16);
        cDataStream assigned(0, 16);
        assigned = never;
    }
    // Both destructors have run by now, as the inner scope is closed. Freeing a null buffer in
    // them or in the assignment would have left this message in the log.
    EXPECT_EQ(log.Text().find("NULL pointer"), std::string::npos) << log.Text();
}

TEST(MemBuffer, GrowsByWholeStepsAndReturnsOffsets)
{
    cMemBuffer buffer;
    const std::vector<uint8_t> big(3000, 0xAB);
    // The default step is 2048. One byte takes one step, and 3001 bytes take two, 4096.
    EXPECT_EQ(buffer.WriteByte(9), 0);
    EXPECT_EQ(buffer.GetCapacity(), 2048);
    EXPECT_EQ(buffer.Add(big.data(), 3000), 1);
    EXPECT_EQ(buffer.GetCapacity(), 4096);
    EXPECT_EQ(buffer.GetSize(), 3001);
    EXPECT_EQ(buffer.GetBuf()[3000], 0xAB);

    // A step of zero falls back to the default 2048.
    cMemBuffer small(0);
    EXPECT_EQ(small.WriteDWord(0x11223344), 0);
    EXPECT_EQ(small.WriteWord(0x5566), 4);
    // Offsets run on without alignment, so the float lies at 6. 1.0f is 0x3F800000, stored as 00
    // 00 80 3F.
    EXPECT_EQ(small.WriteFloat(1.0f), 6);
    EXPECT_EQ(small.GetCapacity(), 2048);
    EXPECT_EQ(Bytes(small),
              (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x00, 0x00, 0x80, 0x3F}));
}

TEST(MemBuffer, EditsRangesInsideTheData)
{
    cMemBuffer buffer(4);
    const uint8_t ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    buffer.Add(ten, 10);
    // Takes out three bytes from index 2 on and closes the gap, leaving seven.
    EXPECT_EQ(buffer.Remove(2, 3), 1);
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{0, 1, 5, 6, 7, 8, 9}));

    const uint8_t ab[2] = {0xA, 0xB};
    // Set overwrites but does not extend: 5 + 2 reaches the length of 7, while 6 + 2 would pass it
    // and changes nothing.
    EXPECT_EQ(buffer.Set(5, ab, 2), 1); // reaching exactly the length
    EXPECT_EQ(buffer.Set(6, ab, 2), 0); // one byte further
    EXPECT_EQ(buffer.Set(-1, ab, 1), 0);
    EXPECT_EQ(buffer.Remove(6, 2), 0);
    EXPECT_EQ(buffer.Remove(-1, 1), 0);
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{0, 1, 5, 6, 7, 0xA, 0xB}));

    EXPECT_EQ(buffer.Insert(1, ab, 2), 1);
    EXPECT_EQ(buffer.Insert(9, ab, 1), 1); // at the end
    EXPECT_EQ(buffer.Insert(11, ab, 1), 0);
    EXPECT_EQ(buffer.Insert(-1, ab, 1), 0);
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{0, 0xA, 0xB, 1, 5, 6, 7, 0xA, 0xB, 0xA}));
    // Ten bytes took three steps of 4 at the start, and removing some did not shrink the buffer.
    EXPECT_EQ(buffer.GetCapacity(), 12);
}

TEST(MemBuffer, EmptyingKeepsOrReleasesTheBuffer)
{
    cMemBuffer buffer;
    buffer.WriteInt32(5);
    buffer.Empty(0);
    EXPECT_EQ(buffer.GetSize(), 0);
    EXPECT_EQ(buffer.GetCapacity(), 2048);
    EXPECT_EQ(buffer.WriteInt16(6), 0);
    // The argument 1 gives the memory back too; the write below then starts a new buffer at offset
    // 0.
    buffer.Empty(1);
    EXPECT_EQ(buffer.GetCapacity(), 0);
    EXPECT_EQ(buffer.GetBuf(), nullptr);
    EXPECT_EQ(buffer.WriteInt8(7), 0);
}

TEST(MemBuffer, CopiesOwnTheirBytes)
{
    cMemBuffer original;
    original.WriteByte(1);
    cMemBuffer copy(original);
    cMemBuffer assigned;
    assigned = original;
    const uint8_t two = 2;
    copy.Set(0, &two, 1);
    EXPECT_EQ(original.GetBuf()[0], 1);
    EXPECT_EQ(assigned.GetBuf()[0], 1);
    EXPECT_EQ(copy.GetBuf()[0], 2);
}

std::vector<uint8_t> Pattern(int size)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // Since 7 is odd, the values repeat only after 256 bytes, so each of the 64 bytes differs and
    // a misplaced one is noticed.
    for (int i = 0; i < size; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

std::vector<uint8_t> Twice(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> both = bytes;
    both.insert(both.end(), bytes.begin(), bytes.end());
    return both;
}

// The source may lie in the buffer that the call grows or shifts.
TEST(MemBuffer, ItsOwnOverlappingBytesCanBeSet)
{
    const std::vector<uint8_t> pattern = Pattern(64);
    for (const int shift : {-7, 7})
    {
        SCOPED_TRACE(shift);
        cMemBuffer buffer(64);
        buffer.Add(pattern.data(), 64);
        // With shift 7 the bytes from 8 go to 15, which a plain forward copy would spoil; with -7
        // those from 16 go to 9, which a backward copy would spoil.
        const int from = shift < 0 ? 16 : 8;
        EXPECT_EQ(buffer.Set(from + shift, buffer.GetBuf() + from, 40), 1);
        std::vector<uint8_t> expected = pattern;
        // Copied from the untouched pattern, so the overlap cannot distort the expected bytes.
        std::copy(pattern.begin() + from, pattern.begin() + from + 40, expected.begin() + from + shift);
        EXPECT_EQ(Bytes(buffer), expected);
    }
}

TEST(MemBuffer, ItsOwnBytesCanBeAddedAndInserted)
{
    const std::vector<uint8_t> pattern = Pattern(64);
    cMemBuffer added(64);
    added.Add(pattern.data(), 64);
    const std::unique_ptr<uint8_t[]> blocker(new uint8_t[64]); // keeps the buffer from growing in place
    // The 64 bytes are full, so the buffer has to grow while the source pointer still refers to
    // its old memory.
    EXPECT_EQ(added.Add(added.GetBuf(), 64), 64);
    EXPECT_EQ(Bytes(added), Twice(pattern));

    // 256 bytes leave room for both halves, so nothing is reallocated. Inserting at 0 instead
    // shifts the very bytes that are the source.
    cMemBuffer inserted(256);
    inserted.Add(pattern.data(), 64);
    EXPECT_EQ(inserted.Insert(0, inserted.GetBuf(), 64), 1);
    EXPECT_EQ(Bytes(inserted), Twice(pattern));
}
} // namespace
