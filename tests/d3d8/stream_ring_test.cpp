// The upload ring behind drawing from memory and the uniform blocks: pushes packed at their
// alignment, a fresh store when the ring is full or too small, and a store the driver refuses to
// map failing the push (and the draw) instead of copying through null.
#include "d3d8/stream_ring.h"
#include "d3d8_fixture.h"
#include "support/test_support.h"

#include <epoxy/gl.h>

#include <gmock/gmock.h>

#include <string>

namespace test
{
namespace
{
using namespace platform;
using platform::d3d8::cStreamRing;

// Makes every buffer map fail for as long as it lives.
class cRefusedMaps
{
public:
    cRefusedMaps() : m_previous(epoxy_glMapNamedBufferRange) { epoxy_glMapNamedBufferRange = &Refuse; }
    ~cRefusedMaps() { epoxy_glMapNamedBufferRange = m_previous; }
    cRefusedMaps(const cRefusedMaps&) = delete;
    cRefusedMaps& operator=(const cRefusedMaps&) = delete;

private:
    static void* EPOXY_CALLSPEC Refuse(GLuint, GLintptr, GLsizeiptr, GLbitfield) { return nullptr; }

    decltype(epoxy_glMapNamedBufferRange) m_previous;
};

std::string Contents(GLuint buffer, GLintptr offset, GLsizeiptr bytes)
{
    std::string contents(size_t(bytes), '\0');
    glGetNamedBufferSubData(buffer, offset, bytes, contents.data());
    return contents;
}

using StreamRingTest = D3D8Test;

TEST_F(StreamRingTest, PushesPackAtTheAlignmentUntilTheRingStartsOverInAFreshStore)
{
    cStreamRing ring(64, 16);
    const std::string first(40, 'a'), second(8, 'b'), third(40, 'c');
    EXPECT_EQ(ring.Push(first.data(), UINT(first.size())), 0);
    EXPECT_EQ(ring.Push(second.data(), UINT(second.size())), 48);
    const GLuint full = ring.Buffer();
    EXPECT_EQ(Contents(full, 0, 40), first);
    EXPECT_EQ(Contents(full, 48, 8), second);

    // 8 bytes are left: the next push starts a fresh store at its beginning.
    EXPECT_EQ(ring.Push(third.data(), UINT(third.size())), 0);
    EXPECT_NE(ring.Buffer(), full);
    EXPECT_EQ(Contents(ring.Buffer(), 0, 40), third);

    // Bytes larger than the whole ring grow it.
    const GLuint small = ring.Buffer();
    const std::string large(200, 'd');
    EXPECT_EQ(ring.Push(large.data(), UINT(large.size())), 0);
    EXPECT_NE(ring.Buffer(), small);
    EXPECT_EQ(Contents(ring.Buffer(), 0, 200), large);
}

TEST_F(StreamRingTest, ReserveStartsOverOnlyWhenThePushesWouldNotFit)
{
    cStreamRing ring(64, 4);
    const std::string bytes(24, 'r');
    ring.Push(bytes.data(), UINT(bytes.size()));
    const GLuint before = ring.Buffer();
    ring.Reserve(40);
    EXPECT_EQ(ring.Buffer(), before);
    ring.Reserve(41);
    EXPECT_NE(ring.Buffer(), before);
    EXPECT_EQ(ring.Push(bytes.data(), UINT(bytes.size())), 0);
    EXPECT_EQ(ring.Push(bytes.data(), UINT(bytes.size())), 24);
}

TEST_F(StreamRingTest, ARefusedMapFailsThePushUntilAStoreCanBeMapped)
{
    const std::string bytes(40, 'x');
    LogCapture log;
    {
        const cRefusedMaps refused;
        cStreamRing unmapped(64, 16);
        EXPECT_EQ(unmapped.Push(bytes.data(), UINT(bytes.size())), cStreamRing::kFailed);
        EXPECT_EQ(unmapped.Buffer(), 0u);
    }
    EXPECT_THAT(log.Text(), ::testing::HasSubstr("Stream buffer of 64 bytes cannot be mapped"));

    // A full ring keeps its store when the fresh one is refused, and starts over once maps work.
    cStreamRing ring(64, 16);
    ASSERT_EQ(ring.Push(bytes.data(), UINT(bytes.size())), 0);
    const GLuint full = ring.Buffer();
    {
        const cRefusedMaps refused;
        EXPECT_EQ(ring.Push(bytes.data(), UINT(bytes.size())), cStreamRing::kFailed);
        EXPECT_EQ(ring.Buffer(), full);
    }
    EXPECT_EQ(ring.Push(bytes.data(), UINT(bytes.size())), 0);
    EXPECT_NE(ring.Buffer(), full);
    EXPECT_EQ(Contents(ring.Buffer(), 0, 40), bytes);
}

TEST_F(StreamRingTest, ADeviceWhoseRingsCannotBeMappedRefusesToDrawFromMemoryUntilTheyCan)
{
    const tScreenVertex triangle[3] = {
        {0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {64, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {0, 64, 0, 1, 0xFFFFFFFF, 0, 0}};
    LogCapture log;
    {
        const cRefusedMaps refused;
        ASSERT_EQ(CreateDevice(), D3D_OK);
        ASSERT_EQ(m_device->SetVertexShader(kScreenFvf), D3D_OK);
        EXPECT_NE(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(tScreenVertex)), D3D_OK);
    }
    EXPECT_THAT(log.Text(), ::testing::HasSubstr("cannot be mapped"));
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(tScreenVertex)), D3D_OK);
    EXPECT_EQ(ReadBackBuffer()[kSize + 1], 0xFFFFFFFFu);
}
} // namespace
} // namespace test
