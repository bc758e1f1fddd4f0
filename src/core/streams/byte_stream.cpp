// cByteStream: the growable bit stream and its quantisers.
#include "quorblet/byte_stream.h"

#include "core/streams/buffer_copy.h"
#include "core/streams/buffer_range.h"
#include "quorblet/debug_system.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <emmintrin.h>
#include <vector>

// Packs integers, floats, angles and positions into a buffer bit by bit, least significant bit
// first, and reads them back. The quantisers turn a value into an integer of at most 32 bits for
// WriteValue and ReadValue, while WriteBits and ReadBits move longer runs. Writes pass MayWriteTo,
// which may swap the buffer for a larger owned one, and then Advance; reads stop at ReadEnd. Both
// directions share one position, so a reader seeks back first and then repeats the writer's calls
// with the same widths, precision and compression point. A failed read or write sets m_bError,
// which later successes leave set.
static_assert(std::endian::native == std::endian::little,
              "streams store the machine's bytes as little-endian");

namespace
{
constexpr int kDefaultGrowStep = 8192;
// Also the step of a stream that was closed and is written again, since Close sets m_nGrowStep to
// 0.
constexpr int kFallbackGrowStep = 1024;
// Positions are 32-bit bit counts, so a stream stays below 2^29 bytes; it grows to at most this.
constexpr uint64_t kMaxStreamBytes = 1u << 28;

// Positions: a 2-bit class, then per coordinate the width of the class, or three floats.
constexpr int kPositionClassBits = 2;
// Doubles as the number of distance classes, so the two tables below are indexed 0 to 2.
constexpr int kAbsolutePositionClass = 3;
constexpr float kPositionClassLimits[kAbsolutePositionClass] = {32768.0f, 131072.0f, 524288.0f};
// Each width is a sign bit plus the bits below the limit: steps under 32768, which is 2^15, take
// 15 + 1 = 16.
constexpr int kPositionClassWidths[kAbsolutePositionClass] = {16, 18, 20};

// Angles: degrees cut to 13 bits of a turn, stored in 12.
constexpr int kAngleBits = 12;
constexpr int kAngleTurnMask = 0x1FFF;
constexpr double kAngleTurnSteps = 8191.0;
constexpr double kAngleStoreFactor = 11.375; // 4095 / 360
constexpr float kAngleReadStep = 360.0f / 4095.0f;

// Packed integers: 7 bits a byte, the high bit says another byte follows.
constexpr int kGroupBits = 7;
constexpr uint8_t kGroupMask = 0x7F;
constexpr uint8_t kMoreGroups = 0x80;

// Needs bits below 32 for the shift to be defined; ValueMask also covers the full 32.
unsigned LowMask(int bits)
{
    return (1u << bits) - 1;
}

// Truncation toward zero; out of range gives the lowest integer instead of undefined behaviour.
int TruncDoubleToInt(double x)
{
    return _mm_cvttsd_si32(_mm_set_sd(x));
}
// Goes through 64 bits because a 32-bit quantum reaches 4294967295, more than a signed 32-bit
// conversion can hold.
uint32_t TruncToLow32(double x)
{
    return static_cast<uint32_t>(_mm_cvttsd_si64(_mm_set_sd(x)));
}

// 2^bits - 1, the largest quantised value of a width.
double QuantumRange(int bits)
{
    return static_cast<double>((uint64_t(1) << bits) - 1);
}

// Copies count bits, least significant first, from source into the buffer at bit pos: the bits
// of the first byte below pos stay, those of the last byte above the last bit are cleared.
void PutBits(uint8_t* buffer, uint64_t pos, const uint8_t* source, uint64_t count)
{
    const uint64_t first = pos >> 3;
    const int shift = static_cast<int>(pos & 7);
    const uint64_t bytes = (count + 7) / 8;
    const int rest = static_cast<int>(count & 7);
    if (shift == 0)
    {
        std::memcpy(buffer + first, source, count / 8);
        if (rest) buffer[first + count / 8] = static_cast<uint8_t>(source[count / 8] & LowMask(rest));
        return;
    }
    // Each source byte is shifted up and its overflow carried into the next buffer byte. Six bits
    // 101011 at pos 5 give 0x2B << 5 = 0x560: byte 0 keeps its low five bits and gains 0x60, and
    // the carry 5 goes to byte 1.
    unsigned carry = buffer[first] & LowMask(shift);
    for (uint64_t i = 0; i < bytes; ++i)
    {
        unsigned bits = source[i];
        if (i + 1 == bytes && rest) bits &= LowMask(rest);
        const unsigned combined = carry | bits << shift;
        buffer[first + i] = static_cast<uint8_t>(combined);
        carry = combined >> 8;
    }
    const uint64_t last = (pos + count - 1) >> 3;
    // The carry gets a byte of its own only if the last bit falls there; otherwise this store
    // would hit a byte outside the range, perhaps outside the buffer.
    if (first + bytes <= last) buffer[first + bytes] = static_cast<uint8_t>(carry);
}

uint32_t ValueMask(int count)
{
    return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
}

// count (at most 32) bits of value into the eight bytes at `bytes`, from bit `shift` (0 to 7) on,
// with the PutBits rules for the bits around them.
void PutWord(uint8_t* bytes, int shift, uint32_t value, int count)
{
    // Rounds up to the end of the last touched byte, so the bits above the value are cleared as in
    // PutBits. Shift 5 and count 6 give 16, which replaces bits 5 to 15; the maximum, 7 + 32 bits,
    // gives 40 and stays within the word.
    const int touchedEnd = (shift + count + 7) & ~7;
    const uint64_t replaced = ((uint64_t(1) << touchedEnd) - 1) & ~((uint64_t(1) << shift) - 1);
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    word = (word & ~replaced) | uint64_t(value & ValueMask(count)) << shift;
    std::memcpy(bytes, &word, sizeof word);
}

uint32_t GetWord(const uint8_t* bytes, int shift, int count)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return static_cast<uint32_t>(word >> shift) & ValueMask(count);
}

// Fills (count + 7) / 8 bytes from bit pos on; stream bytes from endBytes on read as 0.
void GetBits(const uint8_t* buffer, uint64_t endBytes, uint64_t pos, uint8_t* destination, uint64_t count)
{
    const uint64_t first = pos >> 3;
    const int shift = static_cast<int>(pos & 7);
    const uint64_t bytes = (count + 7) / 8;
    // This path copies whole bytes, so bits above count in the last one come along; ReadValue
    // masks them off.
    if (shift == 0 && first + bytes <= endBytes)
    {
        std::memcpy(destination, buffer + first, bytes);
        return;
    }
    // The shifted path looks one byte ahead, which can lie past the written data, so every access
    // is checked.
    const auto at = [&](uint64_t index) -> unsigned { return index < endBytes ? buffer[index] : 0u; };
    for (uint64_t i = 0; i < bytes; ++i)
        destination[i] = static_cast<uint8_t>(at(first + i) >> shift | at(first + i + 1) << (8 - shift));
}
} // namespace

cByteStream::cByteStream() : cByteStream(kDefaultGrowStep, 0) {}

// Without an initial size nothing is allocated until the first write grows the stream. A maximum
// size of -1 means no cap.
cByteStream::cByteStream(int growStep, int initialSize)
    : m_pBuffer(nullptr), m_nPos(0), m_nCapacity(0), m_bError(0), m_nReadLimit(0), m_nWriteLimit(0),
      m_pStringBuffer(nullptr), m_bCompression(1), m_vCompressionPoint(nullVect),
      m_nGrowStep(growStep > 0 ? growStep : kFallbackGrowStep), m_nWrittenSize(0), m_bOwnsBuffer(0),
      m_nMaxSize(-1)
{
    if (initialSize > 0) Reallocate(static_cast<int>(std::min<uint64_t>(initialSize, kMaxStreamBytes)));
}

cByteStream::cByteStream(const cByteStream& other) : cStream(other)
{
    CopyFrom(other);
}

cByteStream& cByteStream::operator=(const cByteStream& other)
{
    if (this != &other)
    {
        Close();
        CopyFrom(other);
    }
    return *this;
}

cByteStream::~cByteStream()
{
    Close();
}

// An owned buffer is duplicated; a borrowed one stays shared, so both streams then point at the
// same caller memory. The fields are overwritten without a release, which is why operator= closes
// first.
void cByteStream::CopyFrom(const cByteStream& other)
{
    m_pBuffer = other.m_pBuffer;
    m_nPos = other.m_nPos;
    m_nCapacity = other.m_nCapacity;
    m_bError = other.m_bError;
    m_nReadLimit = other.m_nReadLimit;
    m_nWriteLimit = other.m_nWriteLimit;
    m_pStringBuffer = other.m_pStringBuffer;
    m_bCompression = other.m_bCompression;
    m_vCompressionPoint = other.m_vCompressionPoint;
    m_nGrowStep = other.m_nGrowStep;
    m_nWrittenSize = other.m_nWrittenSize;
    m_bOwnsBuffer = other.m_bOwnsBuffer;
    m_nMaxSize = other.m_nMaxSize;
    if (m_bOwnsBuffer && m_nCapacity > 0)
    {
        m_pBuffer = CopyOwnedBuffer(other.m_pBuffer, m_nCapacity);
        if (!m_pBuffer) Close();
    }
}

// Returns 0 so that callers can fail in one statement. The flag does not stop later calls; Close
// and SetBuf clear it.
inline int cByteStream::Fail()
{
    m_bError = 1;
    return 0;
}

// An owned buffer has its whole capacity as read limit, so the written size is what bounds reads.
// A borrowed one keeps the limit from SetBuf until it is replaced by growth.
inline uint64_t cByteStream::ReadEnd() const
{
    return std::min(m_nReadLimit, m_nWrittenSize);
}

// Rounds the need up to whole grow steps: 8193 bytes at a step of 8192 give 16384. A borrowed
// buffer is replaced by an owned copy even when its capacity would do, because the write went past
// the limit the caller set.
int cByteStream::GrowStream(uint64_t bytesNeeded)
{
    if (m_bOwnsBuffer && bytesNeeded <= uint64_t(m_nCapacity)) return 1;
    if (bytesNeeded > kMaxStreamBytes) return 0;
    const uint64_t step = m_nGrowStep > 0 ? m_nGrowStep : kFallbackGrowStep;
    // Never below the present capacity, since Reallocate copies that many bytes and zeroes the
    // difference.
    const uint64_t wanted = std::max<uint64_t>(bytesNeeded, m_nCapacity);
    return Reallocate(static_cast<int>(std::min((wanted + step - 1) / step * step, kMaxStreamBytes)));
}

int cByteStream::Reallocate(int capacity)
{
    uint8_t* buffer;
    if (m_bOwnsBuffer)
    {
        buffer = static_cast<uint8_t*>(cDebugSystem::SafeRealloc(capacity, m_pBuffer));
    }
    else
    {
        buffer = static_cast<uint8_t*>(cDebugSystem::SafeMalloc(capacity));
        if (buffer && m_nCapacity > 0) std::memcpy(buffer, m_pBuffer, static_cast<size_t>(m_nCapacity));
    }
    if (!buffer) return 0;
    // Fresh bytes are zero, so a gap left by seeking forward never shows old heap contents.
    std::memset(buffer + m_nCapacity, 0, static_cast<size_t>(capacity - m_nCapacity));
    m_pBuffer = buffer;
    m_nCapacity = capacity;
    m_nReadLimit = m_nWriteLimit = static_cast<uint32_t>(capacity) * 8;
    m_bOwnsBuffer = 1;
    return 1;
}

// The cap is tested against what is already written, not against end. With a cap of 80 bits and 76
// written, a 32-bit write still goes through to 108, and the next one that extends the stream
// fails. Rewriting earlier bits is allowed even at the cap.
inline bool cByteStream::MayWriteTo(uint64_t end)
{
    if (end > m_nWrittenSize && m_nMaxSize > 0 && m_nWrittenSize >= m_nMaxSize) return Fail();
    if (end > m_nWriteLimit && !GrowStream((end + 7) / 8)) return Fail();
    return true;
}

// The written size is a high-water mark: seeking back and overwriting does not shorten the stream.
inline void cByteStream::Advance(uint64_t end)
{
    m_nPos = static_cast<uint32_t>(end);
    m_nWrittenSize = std::max(m_nWrittenSize, m_nPos);
}

int cByteStream::WriteBits(int count, const void* source)
{
    if (count <= 0) return count == 0 ? 1 : Fail();
    // Bytes of this stream's buffer move when it grows: copy them first.
    if (LiesInBuffer(source, m_pBuffer, m_nCapacity))
    {
        const auto* bytes = static_cast<const uint8_t*>(source);
        const std::vector<uint8_t> copy(bytes, bytes + (count + 7) / 8);
        return WriteBits(count, copy.data());
    }
    const uint64_t end = uint64_t(m_nPos) + count;
    if (!MayWriteTo(end)) return 0;
    PutBits(m_pBuffer, m_nPos, static_cast<const uint8_t*>(source), count);
    Advance(end);
    return 1;
}

// A failed read moves neither the position nor any byte of the destination.
int cByteStream::ReadBits(int count, void* destination)
{
    if (count <= 0) return count == 0 ? 1 : Fail();
    // Summed in 64 bits, as Seek can put the position close to the 32-bit limit.
    const uint64_t end = uint64_t(m_nPos) + count;
    if (end > ReadEnd()) return Fail();
    GetBits(m_pBuffer, (m_nWrittenSize + 7) / 8, m_nPos, static_cast<uint8_t*>(destination), count);
    m_nPos = static_cast<uint32_t>(end);
    return 1;
}

// The quantisers' path: one 64-bit access when eight bytes from the position's byte lie inside
// the buffer, else the byte-wise copy; the same bits either way.
inline int cByteStream::WriteValue(uint32_t value, int count)
{
    const uint64_t end = uint64_t(m_nPos) + count;
    if (!MayWriteTo(end)) return 0;
    const uint32_t byte = m_nPos >> 3;
    // Tested after MayWriteTo, which may have changed the capacity. PutWord loads and stores eight
    // bytes: with a capacity of 16, byte 8 can use it and byte 9 cannot. The byte view of value
    // works because the machine is little-endian.
    if (uint64_t(byte) + 8 > uint64_t(m_nCapacity))
        PutBits(m_pBuffer, m_nPos, reinterpret_cast<const uint8_t*>(&value), count);
    else
        PutWord(m_pBuffer + byte, static_cast<int>(m_nPos & 7), value, count);
    Advance(end);
    return 1;
}

// Leaves value untouched on failure, so callers set it to 0 beforehand to get a defined result.
inline int cByteStream::ReadValue(int count, uint32_t& value)
{
    const uint64_t end = uint64_t(m_nPos) + count;
    if (end > ReadEnd()) return Fail();
    const uint32_t byte = m_nPos >> 3;
    if (uint64_t(byte) + 8 > uint64_t(m_nCapacity))
    {
        // Must start at 0 because GetBits fills only the bytes that count needs.
        uint32_t word = 0;
        GetBits(m_pBuffer, (m_nWrittenSize + 7) / 8, m_nPos, reinterpret_cast<uint8_t*>(&word), count);
        value = word & ValueMask(count);
    }
    else
    {
        value = GetWord(m_pBuffer + byte, static_cast<int>(m_nPos & 7), count);
    }
    m_nPos = static_cast<uint32_t>(end);
    return 1;
}

int cByteStream::InternalRead(int count, void* destination)
{
    // Below 2^28 bytes, count * 8 is at most 2147483640 and still fits an int.
    if (count < 0 || uint64_t(count) >= kMaxStreamBytes) return Fail();
    return ReadBits(count * 8, destination);
}

int cByteStream::InternalWrite(int count, const void* source)
{
    if (count < 0 || uint64_t(count) >= kMaxStreamBytes) return Fail();
    return WriteBits(count * 8, source);
}

// Keeps the size cap, the compression flag and the compression point, so they still apply if the
// stream is used again.
void cByteStream::Close()
{
    if (m_bOwnsBuffer) cDebugSystem::SafeFree(m_pBuffer);
    m_pBuffer = nullptr;
    m_bOwnsBuffer = 0;
    m_nPos = 0;
    m_nCapacity = 0;
    m_nReadLimit = m_nWriteLimit = 0;
    m_bError = 0;
    m_nGrowStep = 0;
    m_nWrittenSize = 0;
}

// Zero or a negative size means no cap, as MayWriteTo only looks at a positive m_nMaxSize.
void cByteStream::SetMaxSize(int bytes)
{
    m_nMaxSize = int64_t(bytes) * 8;
}

// The offset is in bytes and may lie past the written data: reads there fail, while a write grows
// the stream and makes the gap part of it. A refused offset returns 0 without setting m_bError.
int cByteStream::Seek(int offset)
{
    if (offset < 0 || uint64_t(offset) * 8 > UINT32_MAX) return 0;
    m_nPos = static_cast<uint32_t>(offset) * 8;
    return 1;
}

// The first size bytes count as already written and can be read at once. A negative writeLimit
// means size. With size 0 and writeLimit 256 nothing is readable, 256 bytes can be written in
// place, and a write beyond them moves the data to an owned buffer.
void cByteStream::SetBuf(uint8_t* buffer, int size, int writeLimit)
{
    if (m_bOwnsBuffer) cDebugSystem::SafeFree(m_pBuffer);
    const int clampedSize = buffer ? static_cast<int>(std::clamp<int64_t>(size, 0, kMaxStreamBytes)) : 0;
    const int limit =
        writeLimit < 0 ? clampedSize
                       : static_cast<int>(std::clamp<int64_t>(writeLimit, 0, buffer ? kMaxStreamBytes : 0));
    m_pBuffer = buffer;
    m_bOwnsBuffer = 0;
    m_nCapacity = std::max(clampedSize, limit);
    m_nWrittenSize = m_nReadLimit = static_cast<uint32_t>(clampedSize) * 8;
    m_nWriteLimit = static_cast<uint32_t>(limit) * 8;
    m_nPos = 0;
    m_bError = 0;
}

// Returns the bit written, so 0 can mean a cleared flag or a failed write; m_bError tells them
// apart.
int cByteStream::WriteFlag(int flag)
{
    const int bit = flag != 0;
    return WriteValue(bit, 1) ? bit : 0;
}

int cByteStream::ReadFlag()
{
    uint32_t bit = 0;
    ReadValue(1, bit);
    return static_cast<int>(bit);
}

// Bounded by the capacity, not by the written size. It neither grows the stream nor moves the
// position or the written size, so a bit set past the written data is seen by TestBit but not by
// the reading calls.
void cByteStream::SetBit(unsigned index, int flag)
{
    if (index >= uint64_t(m_nCapacity) * 8)
    {
        Fail();
        return;
    }
    const uint8_t mask = static_cast<uint8_t>(1u << (index & 7));
    m_pBuffer[index >> 3] =
        static_cast<uint8_t>(flag ? m_pBuffer[index >> 3] | mask : m_pBuffer[index >> 3] & ~mask);
}

int cByteStream::TestBit(unsigned index)
{
    if (index >= uint64_t(m_nCapacity) * 8) return Fail();
    return m_pBuffer[index >> 3] >> (index & 7) & 1;
}

// Keeps the low bits only, and a width of 0 writes nothing.
void cByteStream::WriteBitInt(int value, int bits)
{
    if (bits < 0 || bits > 32)
    {
        Fail();
        return;
    }
    if (bits > 0) WriteValue(static_cast<uint32_t>(value), bits);
}

// The sign is not extended: -1 written in 8 bits comes back as 255.
int cByteStream::ReadBitInt(int bits)
{
    if (bits < 0 || bits > 32) return Fail();
    uint32_t word = 0;
    if (bits > 0) ReadValue(bits, word);
    return static_cast<int>(word);
}

// Stores a sign bit, then the magnitude in the remaining bits: -5 in 4 bits is 1 followed by 5 in
// three bits. A width of 33 is allowed because the magnitude alone may take 32. Larger magnitudes
// lose their high bits, so 9 in 4 bits reads back as 1.
inline void cByteStream::PutSigned(int value, int bits)
{
    if (bits < 1 || bits > 33)
    {
        Fail();
        return;
    }
    const bool negative = value < 0;
    uint32_t magnitude = static_cast<uint32_t>(value);
    // Negating as unsigned is defined for the lowest int too, whose magnitude is 0x80000000.
    if (WriteValue(negative, 1) && negative) magnitude = 0u - magnitude;
    if (bits > 1) WriteValue(magnitude, bits - 1);
}

inline int cByteStream::GetSigned(int bits)
{
    if (bits < 1 || bits > 33) return Fail();
    uint32_t negative = 0, magnitude = 0;
    ReadValue(1, negative);
    if (bits > 1) ReadValue(bits - 1, magnitude);
    return static_cast<int>(negative ? 0u - magnitude : magnitude);
}

void cByteStream::WriteBitSignedInt(int value, int bits)
{
    PutSigned(value, bits);
}

int cByteStream::ReadBitSignedInt(int bits)
{
    return GetSigned(bits);
}

// Maps 0 to 1 onto 0 to 2^bits - 1, truncating: 0.5 in 8 bits is 127.5, stored as 127 and read as
// about 0.498. Values outside the range are not clamped; their low bits are stored.
void cByteStream::WriteBitFloat(float value, int bits)
{
    if (bits < 1 || bits > 32)
    {
        Fail();
        return;
    }
    WriteValue(TruncToLow32(value * QuantumRange(bits)), bits);
}

float cByteStream::ReadBitFloat(int bits)
{
    if (bits < 1 || bits > 32) return static_cast<float>(Fail());
    uint32_t stored = 0;
    ReadValue(bits, stored);
    return static_cast<float>(stored / QuantumRange(bits));
}

// Shifts -1 to 1 into 0 to 1 first. Both ends come back exactly but zero does not: in 8 bits it is
// stored as 127 and read as about -0.004.
void cByteStream::WriteBitSignedFloat(float value, int bits)
{
    if (bits < 1 || bits > 32)
    {
        Fail();
        return;
    }
    WriteValue(TruncToLow32((value + 1.0) * 0.5 * QuantumRange(bits)), bits);
}

// A failed read leaves 0 stored and so returns -1, while a bad width returns 0.
float cByteStream::ReadBitSignedFloat(int bits)
{
    if (bits < 1 || bits > 32) return static_cast<float>(Fail());
    uint32_t stored = 0;
    ReadValue(bits, stored);
    return static_cast<float>(2.0 * stored / QuantumRange(bits) - 1.0);
}

// Steps are the offset's length in units of the precision. At precision 0.125 a length of 5000 is
// 40000 steps, which passes the first limit and gives class 1 with 18 bits. No component exceeds
// the length, so every one fits the width.
inline int cByteStream::PositionClass(float steps) const
{
    if (!m_bCompression) return kAbsolutePositionClass;
    for (int positionClass = 0; positionClass < kAbsolutePositionClass; ++positionClass)
        if (steps < kPositionClassLimits[positionClass]) return positionClass;
    return kAbsolutePositionClass;
}

void cByteStream::WriteCoordinates(int count, const float* offsets, const float* absolute, float length,
                                   float precision)
{
    const float scale = 1.0f / precision;
    const int positionClass = PositionClass(length * scale);
    // Written even with compression off, so the reader can go by the class alone.
    WriteValue(positionClass, kPositionClassBits);
    for (int i = 0; i < count; ++i)
    {
        if (positionClass == kAbsolutePositionClass)
            WriteFloat(absolute[i]);
        else
            PutSigned(TruncToInt(offsets[i] * scale), kPositionClassWidths[positionClass]);
    }
}

void cByteStream::ReadCoordinates(int count, float* coordinates, const float* origin, float precision)
{
    // If the class cannot be read it stays 0, the offsets read as 0, and the coordinates become
    // the origin.
    uint32_t positionClass = 0;
    ReadValue(kPositionClassBits, positionClass);
    for (int i = 0; i < count; ++i)
    {
        if (positionClass == kAbsolutePositionClass)
            coordinates[i] = ReadFloat();
        else
            coordinates[i] = GetSigned(kPositionClassWidths[positionClass]) * precision + origin[i];
    }
}

void cByteStream::WritePosition(const tVect3& position, float precision)
{
    const tVect3 offset = position - m_vCompressionPoint;
    const float offsets[3] = {offset.x, offset.y, offset.z};
    const float absolute[3] = {position.x, position.y, position.z};
    WriteCoordinates(3, offsets, absolute, VectLen(offset), precision);
}

void cByteStream::ReadPosition(tVect3& position, float precision)
{
    const float origin[3] = {m_vCompressionPoint.x, m_vCompressionPoint.y, m_vCompressionPoint.z};
    float coordinates[3];
    ReadCoordinates(3, coordinates, origin, precision);
    position = {coordinates[0], coordinates[1], coordinates[2]};
}

void cByteStream::WritePosition(float coordinate, int component, float precision)
{
    if (component < 0 || component > 2)
    {
        Fail();
        return;
    }
    const float offset = coordinate - m_vCompressionPoint[component];
    WriteCoordinates(1, &offset, &coordinate, FastAbs(offset), precision);
}

void cByteStream::ReadPosition(float& coordinate, int component, float precision)
{
    if (component < 0 || component > 2)
    {
        Fail();
        return;
    }
    const float origin = m_vCompressionPoint[component];
    ReadCoordinates(1, &coordinate, &origin, precision);
}

void cByteStream::SetCompressionPoint(const tVect3& point)
{
    m_vCompressionPoint = point;
    m_bCompression = 1;
}

// Compression stays on: SetCompressionPoint sets the flag, so positions are still quantised, now
// relative to nullVect as in a new stream.
void cByteStream::ClearCompression()
{
    SetCompressionPoint(nullVect);
}

inline void cByteStream::PutAngle(float angle)
{
    // The mask wraps negative angles into a turn: -90 gives -2047, which becomes 6145 and is
    // stored as 3072. An angle of 90 gives 2047 and is stored as 1023.
    const int turn = TruncDoubleToInt(angle * kAngleTurnSteps / 360.0) & kAngleTurnMask;
    WriteValue(TruncDoubleToInt(turn * (360.0 / kAngleTurnSteps) * kAngleStoreFactor), kAngleBits);
}

inline float cByteStream::GetAngle()
{
    uint32_t stored = 0;
    ReadValue(kAngleBits, stored);
    const float angle = static_cast<float>(stored) * kAngleReadStep;
    // Brings the upper half turn back to negative angles: 3072 reads as about 270.07 and returns
    // about -89.93.
    return angle > 180.0f ? angle - 360.0f : angle;
}

void cByteStream::WriteAngle(float angle)
{
    PutAngle(angle);
}

void cByteStream::ReadAngle(float& angle)
{
    angle = GetAngle();
}

void cByteStream::WriteAngle(const tVect3& angles)
{
    for (int i = 0; i < 3; ++i)
        PutAngle(angles[i]);
}

void cByteStream::ReadAngle(tVect3& angles)
{
    for (int i = 0; i < 3; ++i)
        angles[i] = GetAngle();
}

void cByteStream::WriteGroups(uint64_t value)
{
    // The loop body runs at least once, so 0 still takes one byte. 300 becomes 0xAC, its low seven
    // bits 44 plus the continuation bit, and then 0x02.
    do
    {
        uint8_t group = value & kGroupMask;
        value >>= kGroupBits;
        if (value) group |= kMoreGroups;
        WriteByte(group);
    } while (value);
}

// Check, then use: every group must fit in the value's width and the encoding must end within
// the bytes that width needs.
bool cByteStream::ReadGroups(uint64_t& value, int valueBits)
{
    value = 0;
    const int maxBytes = (valueBits + kGroupBits - 1) / kGroupBits;
    for (int i = 0; i < maxBytes; ++i)
    {
        uint8_t byte;
        if (!InternalRead(1, &byte)) return false;
        const uint64_t group = byte & kGroupMask;
        const int room = valueBits - kGroupBits * i;
        // For 32 bits the fifth byte has room for 32 - 28 = 4 bits, so a group above 15 fails
        // instead of losing bits.
        if (room < kGroupBits && group >> room) return Fail();
        value |= group << (kGroupBits * i);
        if (!(byte & kMoreGroups)) return true;
    }
    return Fail();
}

void cByteStream::WritePackedDWord(uint32_t value)
{
    WriteGroups(value);
}

// Returns 0 on a failed read as well, so only m_bError separates that from a stored 0.
uint32_t cByteStream::ReadPackedDWord()
{
    uint64_t value;
    return ReadGroups(value, 32) ? static_cast<uint32_t>(value) : 0;
}

void cByteStream::WritePackedQWord(uint64_t value)
{
    WriteGroups(value);
}

uint64_t cByteStream::ReadPackedQWord()
{
    uint64_t value;
    return ReadGroups(value, 64) ? value : 0;
}

// Counts whole bytes only, rounding the end down and the position up: at bit 9 of 40 the result is
// 5 - 2 = 3.
int cByteStream::GetReadByteSize() const
{
    const uint64_t endBytes = ReadEnd() / 8;
    const uint64_t pos = (uint64_t(m_nPos) + 7) / 8;
    return endBytes > pos ? static_cast<int>(endBytes - pos) : 0;
}
