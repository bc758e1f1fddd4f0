// Vertex and index buffers with their lock ranges, the four draw calls, vertex formats and the
// program cache.
#include "d3d8_fixture.h"

#include "d3d8/device.h"

#include <cstring>

namespace test
{
namespace
{
using namespace platform;

// Quad q covers pixels 8q .. 8q + 7 of rows 0 .. 7.
void QuadVertices(tScreenVertex* vertices, UINT quad, D3DCOLOR colour)
{
    // Writes exactly four vertices in strip order: top left, top right, bottom left, bottom right.
    // Quad 2 spans x = 16 to 24.
    const float left = float(quad * 8), right = left + 8;
    vertices[0] = {left, 0, 0, 1, colour, 0, 0};
    vertices[1] = {right, 0, 0, 1, colour, 0, 0};
    vertices[2] = {left, 8, 0, 1, colour, 0, 0};
    vertices[3] = {right, 8, 0, 1, colour, 0, 0};
}

// Starts each test from a black back buffer with the screen-space vertex format set, so a quad
// that was not drawn reads as kBlack.
class GeometryTest : public D3D8Test
{
protected:
    void SetUp() override
    {
        D3D8Test::SetUp();
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
        ASSERT_EQ(m_device->SetVertexShader(kScreenFvf), D3D_OK);
    }
    // The colour of quad q's pixels.
    uint32_t QuadColour(const std::vector<uint32_t>& pixels, UINT quad)
    {
        // Samples row 4, column 4 of the quad, away from its edges. Quad 7 needs column 60, so
        // kSize must be larger than that.
        return pixels[4 * kSize + quad * 8 + 4];
    }
};

TEST_F(GeometryTest, VertexBufferRangesLockAndDraw)
{
    IDirect3DVertexBuffer8* buffer = nullptr;
    // Twelve vertices make three quads.
    ASSERT_EQ(m_device->CreateVertexBuffer(12 * sizeof(tScreenVertex), D3DUSAGE_WRITEONLY, kScreenFvf,
                                           D3DPOOL_MANAGED, &buffer),
              D3D_OK);
    BYTE* data = nullptr;
    // Offset and size of 0 lock the whole buffer.
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    for (UINT quad = 0; quad < 3; ++quad)
        QuadVertices(reinterpret_cast<tScreenVertex*>(data) + quad * 4, quad, kRed);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    // Rewrite only the middle quad's vertices.
    ASSERT_EQ(buffer->Lock(4 * sizeof(tScreenVertex), 4 * sizeof(tScreenVertex), &data, D3DLOCK_NOSYSLOCK),
              D3D_OK);
    QuadVertices(reinterpret_cast<tScreenVertex*>(data), 1, kGreen);
    // A locked buffer refuses a second lock, and below an unlocked one refuses another unlock.
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
    // Starts inside the buffer but ends at vertex 13 of 12, so the range is refused rather than
    // cut short.
    EXPECT_EQ(buffer->Lock(8 * sizeof(tScreenVertex), 5 * sizeof(tScreenVertex), &data, 0),
              D3DERR_INVALIDCALL);

    ASSERT_EQ(m_device->SetStreamSource(0, buffer, sizeof(tScreenVertex)), D3D_OK);
    // The start vertex counts vertices, not bytes: quad 2 starts at vertex 8.
    for (UINT quad = 0; quad < 3; ++quad)
        ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, quad * 4, 2), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(QuadColour(pixels, 0), kRed);
    EXPECT_EQ(QuadColour(pixels, 1), kGreen);
    EXPECT_EQ(QuadColour(pixels, 2), kRed);
    // No draw covers the fourth quad, which shows that the draws stayed within their own vertices.
    EXPECT_EQ(QuadColour(pixels, 3), kBlack);
    D3DVERTEXBUFFER_DESC desc;
    ASSERT_EQ(buffer->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.FVF, kScreenFvf);
    EXPECT_EQ(desc.Size, 12 * sizeof(tScreenVertex));
    buffer->Release();
}

// The dynamic-batch pattern: discard, then append behind what earlier draws still read.
TEST_F(GeometryTest, DynamicBuffersDiscardAndAppend)
{
    IDirect3DVertexBuffer8* buffer = nullptr;
    // Eight vertices hold two quads, while the loop draws six.
    ASSERT_EQ(m_device->CreateVertexBuffer(8 * sizeof(tScreenVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                           kScreenFvf, D3DPOOL_DEFAULT, &buffer),
              D3D_OK);
    ASSERT_EQ(m_device->SetStreamSource(0, buffer, sizeof(tScreenVertex)), D3D_OK);
    const D3DCOLOR colours[6] = {kRed, kGreen, kBlue, kRed, kGreen, kBlue};
    for (UINT quad = 0; quad < 6; ++quad)
    {
        const UINT slot = quad % 2; // two quads fit: every other draw starts the buffer over
        BYTE* data = nullptr;
        // Quad 2 goes back to offset 0, where quad 0 was drawn from. The discard must give it
        // fresh storage, or quad 0 could turn blue before the device has read it.
        ASSERT_EQ(buffer->Lock(slot * 4 * sizeof(tScreenVertex), 4 * sizeof(tScreenVertex), &data,
                               slot ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD),
                  D3D_OK);
        QuadVertices(reinterpret_cast<tScreenVertex*>(data), quad, colours[quad]);
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, slot * 4, 2), D3D_OK);
    }
    // Read once after all six draws, so nothing in the loop waits for the device and hides an
    // overwrite.
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    for (UINT quad = 0; quad < 6; ++quad)
        EXPECT_EQ(QuadColour(pixels, quad), colours[quad]) << quad;
    buffer->Release();
}

// Every unlock of a dynamic buffer makes a new version of it, a plain lock's as well as a
// discard's: earlier draws keep what they read, also when the versions start over in a fresh
// store, and indexed draws read the current index version from their start index on.
TEST_F(GeometryTest, DynamicBufferVersionsKeepEarlierDraws)
{
    IDirect3DVertexBuffer8* vertices = nullptr;
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(4 * sizeof(tScreenVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                           kScreenFvf, D3DPOOL_DEFAULT, &vertices),
              D3D_OK);
    // The size is in bytes: twelve indices of two bytes each.
    ASSERT_EQ(m_device->CreateIndexBuffer(12 * 2, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                          D3DPOOL_DEFAULT, &indices),
              D3D_OK);
    ASSERT_EQ(m_device->SetStreamSource(0, vertices, sizeof(tScreenVertex)), D3D_OK);
    ASSERT_EQ(m_device->SetIndices(indices, 0), D3D_OK);
    const D3DCOLOR colours[3] = {kRed, kGreen, kBlue};
    // The first six indices all name vertex 0 and form triangles without area. A draw that ignored
    // its start index would leave the quad black.
    const WORD list[12] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 1, 3}; // the second six draw the quad
    for (UINT quad = 0; quad < 8; ++quad)                       // more versions than a store holds
    {
        BYTE* data = nullptr;
        // Vertex and index locks alternate in opposite phase: on even quads the vertices discard
        // and the indices lock plainly, on odd quads the reverse. Each draw thus combines one
        // buffer of each kind.
        ASSERT_EQ(vertices->Lock(0, 0, &data, quad % 2 ? 0u : DWORD(D3DLOCK_DISCARD)), D3D_OK);
        QuadVertices(reinterpret_cast<tScreenVertex*>(data), quad, colours[quad % 3]);
        ASSERT_EQ(vertices->Unlock(), D3D_OK);
        ASSERT_EQ(indices->Lock(0, 0, &data, quad % 2 ? DWORD(D3DLOCK_DISCARD) : 0u), D3D_OK);
        std::memcpy(data, list, sizeof list);
        ASSERT_EQ(indices->Unlock(), D3D_OK);
        // After the primitive type come the lowest index, the vertex count, the start index 6 and
        // two triangles.
        ASSERT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 6, 2), D3D_OK);
    }
    // One read after the loop: all eight quads must have kept their colours although each lock
    // rewrote the same vertices.
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    for (UINT quad = 0; quad < 8; ++quad)
        EXPECT_EQ(QuadColour(pixels, quad), colours[quad % 3]) << quad;
    vertices->Release();
    indices->Release();
}

// Discard and no-overwrite locks of sub-ranges, several in one frame: each draw reads what its
// lock wrote, a discard leaves earlier draws their contents, and a plain lock afterwards sees (and
// keeps) what the ring locks wrote.
TEST_F(GeometryTest, DynamicSubRangeLocksReadBackWhatWasWritten)
{
    IDirect3DVertexBuffer8* buffer = nullptr;
    constexpr UINT kQuadBytes = 4 * sizeof(tScreenVertex);
    ASSERT_EQ(m_device->CreateVertexBuffer(4 * kQuadBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kScreenFvf,
                                           D3DPOOL_DEFAULT, &buffer),
              D3D_OK);
    ASSERT_EQ(m_device->SetStreamSource(0, buffer, sizeof(tScreenVertex)), D3D_OK);
    struct tStep
    {
        UINT slot;
        DWORD flags;
        D3DCOLOR colour;
    };
    // Two discard cycles. The second rewrites slots 0 and 1 only, so slot 2 holds nothing to rely
    // on until the plain lock below fills it.
    const tStep steps[] = {{0, D3DLOCK_DISCARD, kRed},      {1, D3DLOCK_NOOVERWRITE, kGreen},
                           {2, D3DLOCK_NOOVERWRITE, kBlue}, {0, D3DLOCK_DISCARD, kGreen},
                           {1, D3DLOCK_NOOVERWRITE, kBlue}};
    // A copy of what each step wrote, for the comparison with the buffer's contents later.
    tScreenVertex written[5][4];
    for (UINT quad = 0; quad < 5; ++quad)
    {
        const tStep& step = steps[quad];
        BYTE* data = nullptr;
        ASSERT_EQ(buffer->Lock(step.slot * kQuadBytes, kQuadBytes, &data, step.flags), D3D_OK);
        // The position comes from quad and the place in the buffer from the slot, so step 3 reuses
        // slot 0 but draws quad 3 beside the earlier ones.
        QuadVertices(written[quad], quad, step.colour);
        std::memcpy(data, written[quad], kQuadBytes);
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, step.slot * 4, 2), D3D_OK);
    }
    std::vector<uint32_t> pixels = ReadBackBuffer();
    for (UINT quad = 0; quad < 5; ++quad)
        EXPECT_EQ(QuadColour(pixels, quad), steps[quad].colour) << quad;

    BYTE* data = nullptr;
    // Slot 0 was last written by step 3 and slot 1 by step 4; the contents from before the second
    // discard must not come back.
    ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(data, written[3], kQuadBytes), 0);
    EXPECT_EQ(std::memcmp(data + kQuadBytes, written[4], kQuadBytes), 0);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);

    // A plain lock of one slot makes a whole new version: the ring-written slots must be in it.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
    ASSERT_EQ(buffer->Lock(2 * kQuadBytes, kQuadBytes, &data, 0), D3D_OK);
    QuadVertices(reinterpret_cast<tScreenVertex*>(data), 5, kRed);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    // Slots 0 to 2 hold the vertices of quads 3, 4 and 5 by now. Quads 0 to 2 therefore stay
    // black, and 3 and 4 appear only if the plain lock carried slots 0 and 1 over.
    for (UINT slot = 0; slot < 3; ++slot)
        ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, slot * 4, 2), D3D_OK);
    pixels = ReadBackBuffer();
    const D3DCOLOR expected[6] = {kBlack, kBlack, kBlack, kGreen, kBlue, kRed};
    for (UINT quad = 0; quad < 6; ++quad)
        EXPECT_EQ(QuadColour(pixels, quad), expected[quad]) << quad;
    buffer->Release();
}

TEST_F(GeometryTest, IndexedDrawsUseTheBaseVertexAndStartIndex)
{
    IDirect3DVertexBuffer8* vertices = nullptr;
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(
        m_device->CreateVertexBuffer(8 * sizeof(tScreenVertex), 0, kScreenFvf, D3DPOOL_DEFAULT, &vertices),
        D3D_OK);
    ASSERT_EQ(
        m_device->CreateIndexBuffer(12 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices),
        D3D_OK);
    // 32-bit indices are refused. The call gets the pointer of the buffer made above, which is
    // still used below, so the refusal must leave it alone.
    EXPECT_EQ(m_device->CreateIndexBuffer(12, 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &indices),
              D3DERR_INVALIDCALL);
    BYTE* data = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, &data, 0), D3D_OK);
    QuadVertices(reinterpret_cast<tScreenVertex*>(data), 1, kGreen);
    QuadVertices(reinterpret_cast<tScreenVertex*>(data) + 4, 2, kBlue);
    ASSERT_EQ(vertices->Unlock(), D3D_OK);
    // A 9 lies beyond the eight vertices, with or without the base vertex, so the first half is
    // not meant to be drawn.
    const WORD list[12] = {9, 9, 9, 9, 9, 9, 0, 1, 2, 2, 1, 3}; // the second six draw one quad
    ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, list, sizeof list);
    ASSERT_EQ(indices->Unlock(), D3D_OK);
    ASSERT_EQ(m_device->SetStreamSource(0, vertices, sizeof(tScreenVertex)), D3D_OK);
    // The base vertex is added to each index: 0 to 3 become 4 to 7, the blue quad. Without it the
    // green quad 1 would appear, which the check for black catches.
    ASSERT_EQ(m_device->SetIndices(indices, 4), D3D_OK);
    ASSERT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 6, 2), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(QuadColour(pixels, 1), kBlack);
    EXPECT_EQ(QuadColour(pixels, 2), kBlue);
    vertices->Release();
    indices->Release();
}

TEST_F(GeometryTest, DrawingFromMemoryUnsetsTheStreams)
{
    tScreenVertex quads[8];
    QuadVertices(quads, 0, kRed);
    QuadVertices(quads + 4, 3, kGreen);
    // A fan goes around the outline, so the last two corners are swapped compared with the strip
    // order. The indices count from the start of the array, and 4 to 7 are the green quad.
    const WORD fan[4] = {4, 5, 7, 6};
    ASSERT_EQ(m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLEFAN, 4, 4, 2, fan, D3DFMT_INDEX16, quads,
                                               sizeof(tScreenVertex)),
              D3D_OK);
    const WORD strip[4] = {0, 1, 2, 3};
    // Refused for its 32-bit index format, just like the creation of such an index buffer.
    EXPECT_EQ(m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 4, 2, strip, D3DFMT_INDEX32, quads,
                                               sizeof(tScreenVertex)),
              D3DERR_INVALIDCALL);
    // Uses the first four vertices only, the red quad 0.
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quads, sizeof(tScreenVertex)), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(QuadColour(pixels, 0), kRed);
    EXPECT_EQ(QuadColour(pixels, 3), kGreen);
    // Both kinds of draw from memory leave stream 0 unset, so code that mixes them with buffer
    // draws has to set its stream again.
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL); // no stream left
}

TEST_F(GeometryTest, MemoryDrawsLargerThanTheUploadRingGrowIt)
{
    // 160000 vertices (4.5 MB) of empty triangles, the last one blue over quad 0.
    std::vector<tScreenVertex> big(160000, tScreenVertex{100, 100, 0, 1, kRed, 0, 0});
    // 53333 triangles use 159999 vertices, so the last triangle starts at index 159996 and the
    // final vertex is left over. The blue triangle covers quad 0's sample but not quad 1's, as
    // 12.5 + 4.5 is more than 16.
    big[159996] = {0, 0, 0, 1, kBlue, 0, 0};
    big[159997] = {16, 0, 0, 1, kBlue, 0, 0};
    big[159998] = {0, 16, 0, 1, kBlue, 0, 0};
    tScreenVertex quad[4];
    QuadVertices(quad, 1, kGreen);
    // A small draw comes before each large one, so its vertices have to survive whatever the large
    // upload does to the ring.
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tScreenVertex)), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 53333, big.data(), sizeof(tScreenVertex)),
                  D3D_OK);
    }
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(QuadColour(pixels, 0), kBlue);
    EXPECT_EQ(QuadColour(pixels, 1), kGreen);
}

TEST_F(GeometryTest, VertexFormatsDecodeEveryComponent)
{
    EXPECT_EQ(m_device->SetVertexShader(0), D3DERR_INVALIDCALL);                  // no position
    // Bits 8 to 11 of the format hold the number of coordinate sets, and eight is the limit.
    EXPECT_EQ(m_device->SetVertexShader(D3DFVF_XYZ | 0x900), D3DERR_INVALIDCALL); // nine coordinate sets
    // The last format, 0x844, has eight coordinate sets, the most allowed. It also stays set,
    // which the query below checks.
    for (DWORD fvf : {0x212u, 0x142u, 0x112u, 0x152u, 0x116u, 0x111Cu, 0x252u, 0x156u, 0x1C4u, 0x844u})
        EXPECT_EQ(m_device->SetVertexShader(fvf), D3D_OK) << std::hex << fvf;
    DWORD fvf = 0;
    ASSERT_EQ(m_device->GetVertexShader(&fvf), D3D_OK);
    EXPECT_EQ(fvf, 0x844u);
}

// A vertex with every kind of component still places its position and colour right.
TEST_F(GeometryTest, ComponentsBeforeTheColourAreSkipped)
{
    // The fields follow the order of the flags in fvf: position, one weight, normal, colour, two
    // coordinate pairs. The colour starts at byte 28, so a decoder that skipped the weight or the
    // normal would read a float as colour.
    struct tVertex
    {
        float x, y, z, weight;
        float normal[3];
        D3DCOLOR colour;
        float u, v, s, t;
    };
    const DWORD fvf = D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2;
    const tVertex quad[4] = {{-1, 1, 0.5f, 1, {0, 0, 1}, kGreen, 0, 0, 0, 0},
                             {1, 1, 0.5f, 1, {0, 0, 1}, kGreen, 0, 0, 0, 0},
                             {-1, -1, 0.5f, 1, {0, 0, 1}, kGreen, 0, 0, 0, 0},
                             {1, -1, 0.5f, 1, {0, 0, 1}, kGreen, 0, 0, 0, 0}};
    // With lighting on, the colour would come from lights and material instead of the vertex.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_LIGHTING, 0), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(fvf), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tVertex)), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    // The first and last pixels are opposite corners of the back buffer, one in each triangle of
    // the strip, so a misplaced corner shows.
    EXPECT_EQ(pixels[0], kGreen);
    EXPECT_EQ(pixels[kSize * kSize - 1], kGreen);
}

TEST_F(GeometryTest, ProgramsAreCachedByState)
{
    // ProgramCount belongs to the concrete device class and not to the interface the other calls
    // go through.
    auto* device = static_cast<d3d8::cDevice*>(m_device);
    tScreenVertex quad[4];
    QuadVertices(quad, 0, kRed);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tScreenVertex)), D3D_OK);
    // Taken after a draw, so the program for the plain quad is already counted.
    const size_t afterFirst = device->ProgramCount();
    // A format that is set but not drawn with must not add a program.
    ASSERT_EQ(m_device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(kScreenFvf), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tScreenVertex)), D3D_OK);
    EXPECT_EQ(device->ProgramCount(), afterFirst); // same state, same program
    IDirect3DTexture8* texture = nullptr;
    // The texels are never written; the textured draws are only counted, and the one colour check
    // comes while the stage is disabled.
    ASSERT_EQ(m_device->CreateTexture(1, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tScreenVertex)), D3D_OK);
    // Binding a texture changes the stage's result, so this draw needs a program of its own.
    EXPECT_EQ(device->ProgramCount(), afterFirst + 1);
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tScreenVertex)), D3D_OK);
    EXPECT_EQ(ReadBackBuffer()[0], kRed); // a disabled first stage passes the diffuse colour
    // Counted anew, so the test doesn't depend on whether the disabled stage needed another
    // program.
    const size_t afterDisable = device->ProgramCount();
    // Modulate is stage 0's default, so this returns to the state of the first textured draw.
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tScreenVertex)), D3D_OK);
    EXPECT_EQ(device->ProgramCount(), afterDisable); // back to a state seen before
    // Unbound before the release, so the device doesn't keep the texture in use.
    ASSERT_EQ(m_device->SetTexture(0, nullptr), D3D_OK);
    texture->Release();
}
} // namespace
} // namespace test
