// Received or loaded bytes read through every reader of the bit stream and the data stream. The
// bytes also choose the readers: each step reads a 4-bit operation from the stream itself.
#include "quorblet/byte_stream.h"
#include "quorblet/data_stream.h"
#include "support/fuzz_byte_stream.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr int kMaxSteps = 2000;

// One of the seeds: a stream that a writer made with the operation codes in front of each value.
std::string Seed(int variant)
{
    cByteStream s;
    s.SetCompressionPoint(tVect3(10, 20, 30));
    for (int i = 0; i < 4 + variant; ++i)
    {
        s.WriteBitInt(0, 4);
        s.WriteFlag(i & 1);
        s.WriteBitInt(1, 4);
        s.WriteBitInt(9, 6);
        s.WriteBitSignedInt(-100 * i, 9);
        s.WriteBitInt(3, 4);
        s.WritePosition(tVect3(10.0f + 50 * i * variant, 20, 30), 0.01f);
        s.WriteBitInt(5, 4);
        s.WriteAngle(tVect3(10, -20, 30));
        s.WriteBitInt(6, 4);
        s.WriteDirection(tVect3(1, 2, 3));
        s.WriteBitInt(7, 4);
        s.WritePackedQWord(uint64_t(1) << (7 * i));
        s.WriteBitInt(8, 4);
        s.WriteString("seed", 0);
        s.WriteBitInt(10, 4);
        s.WriteFloat(1.5f);
    }
    return test::SeedOfStream(s);
}

void ReadOne(cByteStream& s, int operation)
{
    tVect3 v;
    float f;
    switch (operation)
    {
    case 0:
        s.ReadFlag();
        break;
    case 1:
    {
        uint8_t bits[8];
        s.ReadBits(s.ReadBitInt(6), bits);
        break;
    }
    case 2:
        s.ReadBitInt(s.ReadBitInt(6));
        break;
    case 3:
        s.ReadPosition(v, 0.01f);
        break;
    case 4:
        s.ReadPosition(f, s.ReadBitInt(2), 0.5f);
        break;
    case 5:
        s.ReadAngle(v);
        break;
    case 6:
        s.ReadDirection(v);
        break;
    case 7:
        s.ReadPackedQWord();
        break;
    case 8:
    {
        std::vector<char> text(static_cast<size_t>(s.GetReadByteSize()) + 1);
        s.ReadString(text.data(), 0);
        break;
    }
    case 9:
    {
        char text[16];
        s.ReadString(text, sizeof text);
        break;
    }
    case 10:
        s.ReadDouble();
        break;
    case 11:
        s.ReadBitSignedInt(s.ReadBitInt(6));
        break;
    case 12:
        s.ReadBitSignedFloat(s.ReadBitInt(5) + 1);
        s.ReadBitFloat(s.ReadBitInt(5) + 1);
        break;
    case 13:
        s.ReadPackedDWord();
        break;
    case 14:
        s.TestBit(s.ReadDWord());
        break;
    default:
        s.SetCurPos(s.GetCurPos() + s.ReadBitInt(5));
        break;
    }
}

void ReadRecords(uint8_t* data, int size)
{
    cDataStream s(data, size);
    _tPlane plane;
    tAABB box;
    m4x4 m;
    while (s.IsValid())
    {
        s.Read(plane);
        s.Read(box);
        s.ReadAlign(4);
        s.Read(m);
        s.ReadShort();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::WriteFuzzSeeds(test::SeedVariants(4, Seed));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exactly the input's bytes, so that any read beyond them is caught.
    std::vector<uint8_t> bytes(data, data + size);
    cByteStream s;
    s.SetCompressionPoint(tVect3(10, 20, 30));
    s.SetBuf(bytes.data(), static_cast<int>(bytes.size()), -1);
    for (int step = 0; step < kMaxSteps && !s.Eos(); ++step)
        ReadOne(s, s.ReadBitInt(4));

    std::vector<uint8_t> records(data, data + size);
    ReadRecords(records.data(), static_cast<int>(records.size()));
    return 0;
}
