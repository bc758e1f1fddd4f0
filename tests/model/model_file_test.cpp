// Model file streams: round trips in both byte orders, the header, chunk framing and lengths, and
// broken chunk files.
#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/model_file.h"
#include "support/model_file_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace
{
using tBytes = std::vector<uint8_t>;

// Bytes written through a cModelFileSaveStd.
tBytes Save(const std::function<void(cModelFileSave&)>& write, int* failed = nullptr)
{
    const std::string bytes = test::ModelFileBytes(
        [&](cModelFileSave* stream)
        {
            write(*stream);
            // The failure flag is asked for inside the callback, while the stream is still at
            // hand.
            if (failed) *failed = stream->HasFailed();
        });
    return tBytes(bytes.begin(), bytes.end());
}

// A converting reader over a copy of the bytes.
class cReader
{
public:
    explicit cReader(tBytes bytes) : m_bytes(std::move(bytes))
    {
        m_pFile = cMemFile::Create(0);
        // The file is opened over the member, not the constructor's argument, so the bytes last as
        // long as the reader.
        m_pFile->Open(m_bytes.data(), static_cast<int64_t>(m_bytes.size()));
        m_pStream = cModelFileLoadConvert::Create(m_pFile);
    }
    ~cReader()
    {
        // The stream reads through the file, so it goes first. It does not destroy a file that was
        // handed to it, hence the second call.
        m_pStream->Destroy();
        m_pFile->Destroy();
    }
    cModelFileLoad* operator->() { return m_pStream; }

private:
    // Has to outlive m_pFile, which is opened on this buffer.
    tBytes m_bytes;
    cMemFile* m_pFile;
    cModelFileLoad* m_pStream;
};

class ByteOrder : public ::testing::TestWithParam<int>
{
protected:
    // The order is static, so it is set before each test writes anything and put back afterwards,
    // even when the test fails.
    void SetUp() override { cModelFileSave::SetBigEndian(GetParam()); }
    void TearDown() override { cModelFileSave::SetBigEndian(0); }
};

// The default values are the test data. The integers wider than a byte have bytes that differ from
// their mirror image, so a missing swap changes the number.
struct tValues
{
    char c = 'q';
    unsigned char uc = 0xFE;
    short s = -12345;
    uint16_t u16 = 0xBEEF;
    int i = -7654321;
    uint32_t u32 = 0xDEADBEEF;
    float f = 3.25f;
    tVect2 v2{1.5f, -2.5f};
    tVect3 v3{4.0f, 5.0f, -6.0f};
    tQuat q{0.5f, -0.5f, 0.25f, 0.75f};
    m3x3 m3{1, 2, 3, 4, 5, 6, 7, 8, 9};
    m4x4 m4;
    tAABB box{-1, -2, -3, 4, 5, 6};
    // Only the normal and the distance are stored in a file; the last two members are not.
    _tPlane plane{{0.0f, 1.0f, 0.0f}, -8.0f, 0, 0};
    tValues()
    {
        // Fills the matrix with sixteen different values, from -3.5 to 11.5, so a swapped row or
        // column is noticed.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m4.m[r][c] = static_cast<float>(r * 4 + c) - 3.5f;
    }
};
} // namespace

TEST_P(ByteOrder, EveryTypedValueComesBackAsWritten)
{
    const tValues in;
    const tBytes bytes = Save(
        [&](cModelFileSave& s)
        {
            s.Write(in.c), s.Write(in.uc), s.Write(in.s), s.Write(in.u16), s.Write(in.i), s.Write(in.u32);
            s.Write(in.f), s.Write(in.v2), s.Write(in.v3), s.Write(in.q), s.Write(in.m3), s.Write(in.m4);
            s.Write(in.box), s.Write(in.plane);
        });
    // The sum follows the order of the writes. The plane takes 16 bytes: 12 for the normal and 4
    // for the distance.
    EXPECT_EQ(bytes.size(), 1u + 1 + 2 + 2 + 4 + 4 + 4 + 8 + 12 + 16 + 36 + 64 + 24 + 16);
    // The 32-bit value starts at offset 1 + 1 + 2 + 2 + 4 = 10. Its first byte is DE in big-endian
    // order and EF in little-endian order.
    EXPECT_EQ(bytes[10], GetParam() ? 0xDE : 0xEF) << "the first byte of the 32-bit value";

    cReader r(bytes);
    tValues out;
    // A new tValues already holds the expected numbers, so it is cleared first; otherwise a read
    // that did nothing would pass.
    std::memset(static_cast<void*>(&out), 0, sizeof out);
    EXPECT_EQ(r->Read(&out.c, 1) + r->Read(&out.uc, 1) + r->Read(&out.s, 1) + r->Read(&out.u16, 1), 4);
    EXPECT_EQ(r->Read(&out.i, 1) + r->Read(&out.u32, 1) + r->Read(&out.f, 1) + r->Read(&out.v2, 1), 4);
    EXPECT_EQ(r->Read(&out.v3, 1) + r->Read(&out.q, 1) + r->Read(&out.m3, 1) + r->Read(&out.m4, 1), 4);
    EXPECT_EQ(r->Read(&out.box, 1) + r->Read(&out.plane, 1), 2);
    EXPECT_TRUE(r->Eof());
    EXPECT_EQ(out.c, in.c);
    EXPECT_EQ(out.uc, in.uc);
    EXPECT_EQ(out.s, in.s);
    EXPECT_EQ(out.u16, in.u16);
    EXPECT_EQ(out.i, in.i);
    EXPECT_EQ(out.u32, in.u32);
    EXPECT_EQ(out.f, in.f);
    EXPECT_EQ(std::memcmp(&out.v2, &in.v2, sizeof in.v2), 0);
    EXPECT_EQ(std::memcmp(&out.v3, &in.v3, sizeof in.v3), 0);
    EXPECT_EQ(std::memcmp(&out.q, &in.q, sizeof in.q), 0);
    EXPECT_EQ(std::memcmp(&out.m3, &in.m3, sizeof in.m3), 0);
    EXPECT_EQ(std::memcmp(&out.m4, &in.m4, sizeof in.m4), 0);
    EXPECT_EQ(std::memcmp(&out.box, &in.box, sizeof in.box), 0);
    // The plane is compared by its normal and distance alone, because the other members were
    // cleared above and are not in the file.
    EXPECT_EQ(std::memcmp(&out.plane.normal, &in.plane.normal, sizeof in.plane.normal), 0);
    EXPECT_EQ(out.plane.d, in.plane.d);
}

TEST_P(ByteOrder, NestedChunksCarryTheLengthsOfTheirBodies)
{
    const tBytes bytes = Save(
        [](cModelFileSave& s)
        {
            s.WriteHeader(MODEL_DEF_SIGNATURE, MODEL_DEF_VERSION, "walker", 0x12345678);
            s.BeginChunk(MCT_SKELETON);
            s.Write(uint32_t{11});
            s.BeginChunk(MCT_BONE);
            s.Write(uint16_t{22});
            s.EndChunk();
            // An empty chunk inside the skeleton chunk checks that a length of 0 is written and
            // read back.
            s.BeginChunk(MCT_MATRIX);
            s.EndChunk();
            s.EndChunk();
            s.BeginChunk(MCT_END);
        });
    // A chunk header is six bytes: a two-byte id, here EFE0, and a four-byte length. The end chunk
    // is never closed and has no body, so its length is 0.
    const uint8_t end[] = {0xE0, 0xEF, 0, 0, 0, 0};
    const uint8_t endBig[] = {0xEF, 0xE0, 0, 0, 0, 0};
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(std::memcmp(&bytes[bytes.size() - 6], GetParam() ? endBig : end, 6), 0);
    if (GetParam())
    {
        // The signature follows the byte order as well, so a big-endian file starts with its
        // highest byte.
        EXPECT_EQ(std::memcmp(bytes.data(), "\x46\x4D\x42\x46", 4), 0);
    }

    cReader r(bytes);
    uint32_t crc = 0;
    ASSERT_EQ(r->CheckHeader(MODEL_DEF_SIGNATURE, MODEL_DEF_VERSION, "walker.mdl", "model", crc),
              MODEL_HEADER_OK);
    EXPECT_EQ(crc, 0x12345678u);
    unsigned length = 0;
    ASSERT_EQ(r->BeginChunk(&length), MCT_SKELETON);
    // A length counts the body with all nested headers, but not the chunk's own header: 4 for the
    // number, 6 + 2 for the bone chunk and 6 for the empty matrix chunk, 18 in all.
    EXPECT_EQ(length, 4u + (6 + 2) + 6);
    uint32_t value = 0;
    EXPECT_EQ(r->Read(&value, 1), 1);
    EXPECT_EQ(value, 11u);
    ASSERT_EQ(r->BeginChunk(&length), MCT_BONE);
    EXPECT_EQ(length, 2u);
    r->EndChunk(); // unread: skipped
    ASSERT_EQ(r->BeginChunk(&length), MCT_MATRIX);
    EXPECT_EQ(length, 0u);
    r->EndChunk();
    // The first EndChunk closes the matrix chunk, and this one closes the skeleton chunk around
    // it.
    r->EndChunk();
    EXPECT_EQ(r->BeginChunk(&length), MCT_END);
    EXPECT_EQ(length, 0u);
    r->EndChunk();
    EXPECT_TRUE(r->Eof());
    EXPECT_FALSE(r->HasFailed());
}

TEST_P(ByteOrder, StringsUpTo254CharactersComeBack)
{
    // The length is kept in one byte, and 254 is the longest text that is stored whole.
    const std::string longest(254, 'x');
    const tBytes bytes = Save(
        [&](cModelFileSave& s)
        {
            s.WriteString(nullptr);
            s.WriteString("");
            s.WriteString("Bip01 Spine");
            s.WriteString(longest.c_str());
        });
    // Each string is a length byte and its characters without a terminator. Null and the empty
    // string take one byte each, Bip01 Spine 1 + 11 and the longest 1 + 254.
    EXPECT_EQ(bytes.size(), 1u + 1 + 12 + 255);
    cReader r(bytes);
    // The pointer starts with a string on the heap, because ReadString replaces what the pointer
    // held before.
    char* text = cDebugSystem::sstrdup_dbg("previous");
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(r->ReadString(text));
        // Null and the empty string can't be told apart after reading: both come back as null, and
        // the read still succeeds.
        EXPECT_EQ(text, nullptr);
    }
    ASSERT_TRUE(r->ReadString(text));
    EXPECT_STREQ(text, "Bip01 Spine");
    char buffer[256];
    ASSERT_TRUE(r->ReadStaticString(buffer));
    EXPECT_EQ(buffer, longest);
    cDebugSystem::SafeFree(text);
}

INSTANTIATE_TEST_SUITE_P(ModelFile, ByteOrder, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

TEST(ModelFile, BigEndianValuesNeedTheConvertingReader)
{
    cModelFileSave::SetBigEndian(1);
    const tBytes bytes = Save([](cModelFileSave& s) { s.Write(uint32_t{0x01020304}); });
    std::vector<uint8_t> copy = bytes;
    cMemFile* file = cMemFile::Create(0);
    file->Open(copy.data(), static_cast<int64_t>(copy.size()));
    cModelFileLoad* plain = cModelFileLoadPak::Create(file);
    uint32_t value = 0;
    EXPECT_EQ(plain->Read(&value, 1), 1);
    // The bytes in the file are 01 02 03 04. The plain reader takes them as they stand, so a
    // little-endian machine sees 0x04030201, and the read itself reports no error.
    EXPECT_EQ(value, 0x04030201u);
    // Both are destroyed here, the stream before the file it reads from.
    plain->Destroy();
    file->Destroy();
    cModelFileSave::SetBigEndian(0);
}

TEST(ModelFile, AStringOver254CharactersIsCutSoTheFileStaysReadable)
{
    const std::string tooLong(255, 'y');
    const tBytes bytes = Save(
        [&](cModelFileSave& s)
        {
            s.WriteString(tooLong.c_str());
            // A marker behind the string. If the length byte and the number of characters written
            // disagreed, this value would be read from the wrong place.
            s.Write(uint16_t{0x4242});
        });
    cReader r(bytes);
    char buffer[256];
    ASSERT_TRUE(r->ReadStaticString(buffer));
    EXPECT_EQ(std::strlen(buffer), 254u);
    uint16_t after = 0;
    EXPECT_EQ(r->Read(&after, 1), 1);
    EXPECT_EQ(after, 0x4242);
}

TEST(ModelFile, HeaderChecks)
{
    const tBytes skin = Save([](cModelFileSave& s) { s.WriteHeader(MODEL_DEF_SIGNATURE, 0x410, "old", 1); });
    uint32_t crc = 0;
    {
        cReader r(skin);
        // The signature is right, but the version is not one the reader accepts, which gives the
        // general header error.
        EXPECT_EQ(r->CheckHeader(MODEL_DEF_SIGNATURE, MODEL_DEF_VERSION, "old.mdl", "model", crc),
                  MODEL_HEADER_BAD);
    }
    {
        cReader r(skin);
        // The same bytes read as a skin file: a wrong signature has a result of its own.
        EXPECT_EQ(r->CheckHeader(MODEL_SKIN_SIGNATURE, MODEL_SKIN_VERSION, "old.mdl", "skin", crc),
                  MODEL_HEADER_WRONG_SIGNATURE);
    }
    // Cut anywhere inside the header.
    const tBytes full = Save([](cModelFileSave& s) { s.WriteHeader(MODEL_DEF_SIGNATURE, 0x411, "name", 1); });
    // Starts with an empty file and ends one byte short of the full header. Which error comes back
    // may depend on the cut, so only success is ruled out.
    for (size_t size = 0; size < full.size(); ++size)
    {
        cReader r(tBytes(full.begin(), full.begin() + static_cast<long>(size)));
        EXPECT_NE(r->CheckHeader(MODEL_DEF_SIGNATURE, MODEL_DEF_VERSION, "cut", "model", crc),
                  MODEL_HEADER_OK)
            << size;
    }
}

namespace
{
// A chunk header in little-endian order.
void PutChunk(tBytes& bytes, uint16_t id, uint32_t length)
{
    // The header is put together by hand, low byte first, because the writer would fill in correct
    // lengths and these tests need wrong ones.
    bytes.push_back(static_cast<uint8_t>(id));
    bytes.push_back(static_cast<uint8_t>(id >> 8));
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(length >> (8 * i)));
}
} // namespace

namespace
{
// Chunk headers one after the other, then padding bytes (a negative count cuts the last ones).
tBytes Headers(std::initializer_list<std::pair<uint16_t, uint32_t>> chunks, int padding)
{
    tBytes bytes;
    for (const auto& [id, length] : chunks)
        PutChunk(bytes, id, length);
    // Done in int so that a negative padding works. One header and a padding of -1 gives 5 bytes,
    // while a positive count adds zeros.
    bytes.resize(static_cast<size_t>(static_cast<int>(bytes.size()) + padding));
    return bytes;
}
} // namespace

TEST(ModelFile, BrokenChunkFilesFailTheStream)
{
    struct tCase
    {
        const char* name;
        tBytes bytes;
        // How many BeginChunk calls succeed before the one that must fail.
        int chunksBeforeFailure;
    };
    // In the first case 100 bytes are claimed and 99 follow. In the second the parent has 8 bytes,
    // the child's header uses 6, and 3 are claimed where 2 are left, although the file itself has
    // more. In the third the parent's 4 bytes can't hold a header of 6. The nested lengths 24, 18,
    // 12, 6, 0 all fit, so only the depth is wrong there.
    std::vector<tCase> cases = {
        {"longer than the file", Headers({{MCT_BONE, 100}}, 99), 0},
        {"longer than its parent", Headers({{MCT_SKELETON, 8}, {MCT_BONE, 3}}, 10), 1},
        {"header cut by the parent's end", Headers({{MCT_SKELETON, 4}}, 4), 1},
        {"file ends inside the header", Headers({{MCT_BONE, 0}}, -1), 0},
        {"fifth nested chunk",
         Headers({{MCT_BONE, 24}, {MCT_BONE, 18}, {MCT_BONE, 12}, {MCT_BONE, 6}, {MCT_BONE, 0}}, 0), 4},
        {"id 0", Headers({{0, 0}}, 0), 0},
    };
    for (tCase& c : cases)
    {
        cReader r(c.bytes);
        for (int i = 0; i < c.chunksBeforeFailure; ++i)
            ASSERT_NE(r->BeginChunk(), MCT_INVALID) << c.name << " chunk " << i;
        EXPECT_EQ(r->BeginChunk(), MCT_INVALID) << c.name;
        // Broken framing fails the whole stream, because the reader can no longer tell where the
        // next chunk starts.
        EXPECT_TRUE(r->HasFailed()) << c.name;
        EXPECT_EQ(r->BeginChunk(), MCT_INVALID) << c.name << ": failure sticks";
        // Closing the chunks that were opened stays inside the data.
        for (int i = 0; i < c.chunksBeforeFailure; ++i)
            r->EndChunk();
        EXPECT_LE(r->GetPos(), c.bytes.size()) << c.name;
    }
}

TEST(ModelFile, ReadsStopAtTheEndOfTheInnermostChunk)
{
    tBytes b;
    PutChunk(b, MCT_MESH_CLASS, 3);
    b.push_back(10); // a string of 10 characters in a body of 3 bytes
    b.push_back('a');
    b.push_back('b');
    PutChunk(b, MCT_END, 0);
    cReader r(b);
    ASSERT_EQ(r->BeginChunk(), MCT_MESH_CLASS);
    EXPECT_EQ(r->GetRemaining(), 3u);
    char buffer[256];
    // After the length byte two bytes are left in the chunk, fewer than the 10 the string claims.
    EXPECT_FALSE(r->ReadStaticString(buffer));
    // Goes to the end of the chunk by its stored length, wherever the failed read stopped. A bad
    // string therefore does not fail the stream as broken framing does.
    r->EndChunk();
    EXPECT_EQ(r->BeginChunk(), MCT_END);
}

TEST(ModelFile, TheFifthNestedChunkFailsTheWriter)
{
    int failed = 0;
    const tBytes bytes = Save(
        [](cModelFileSave& s)
        {
            for (int depth = 0; depth < 5; ++depth)
                s.BeginChunk(MCT_BONE);
            // One call more than there are open chunks, since the fifth was never put on the
            // stack.
            for (int depth = 0; depth < 5; ++depth)
                s.EndChunk();
        },
        &failed);
    EXPECT_TRUE(failed);
    // The four chunks that fit still have their lengths.
    cReader r(bytes);
    unsigned length = 0;
    ASSERT_EQ(r->BeginChunk(&length), MCT_BONE);
    // The header of the fifth chunk is still written, so the outermost body holds the headers of
    // the four chunks inside it, 24 bytes.
    EXPECT_EQ(length, 4u * 6);
}
