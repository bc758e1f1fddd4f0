// cRenderDX's resources: swap-chain targets and their selection, viewports, shared z-buffers,
// managed buffers and particle tanks.
#include "render_dx/render_dx_fixture.h"

#include "render/dx/render_buffer_dx.h"
#include "render/dx/render_particle_tank_dx.h"

#include <cmath>
#include <cstring>

namespace
{
using namespace platform;

// Fixture for tests that create resources through m_render and then check them from two sides:
// through the renderer's own accessors, and by asking the Direct3D 8 device or the surface itself.
// The selected target and viewport are state the renderer carries from call to call, so tests that
// select a swap chain go back to the back buffer with RestoreTarget. The particle tank fixture
// below builds on this one.
class RenderDXResourcesTest : public test::RenderDXTest
{
protected:
    D3DVIEWPORT8 DeviceViewport()
    {
        // Zeroed first, because EXPECT_EQ reports a failed GetViewport but does not stop, and the
        // caller then compares zeros instead of garbage.
        D3DVIEWPORT8 viewport{};
        EXPECT_EQ(cRenderDX::m_d3dd->GetViewport(&viewport), D3D_OK);
        return viewport;
    }
    // A new swap-chain target on the tests' window.
    cRenderTarget Chain(int width, int height, int withDepth)
    {
        // The record is returned by value, so a test keeps the pointers and sizes even after the
        // renderer has dropped the target from its list. EXPECT is used because a fatal gtest
        // assertion cannot stand in a function that returns a value.
        cRenderTarget target;
        EXPECT_EQ(m_render->CreateTarget(width, height, test::TestWindow(), target, withDepth), 1);
        return target;
    }
};

TEST_F(RenderDXResourcesTest, SwapChainTargetsAreAtLeastOnePixel)
{
    // Zero and a negative size must both come out as 1, in the record and in the surface the
    // device really made. With withDepth at 0 the depth pointer stays null.
    const cRenderTarget target = Chain(0, -5, 0);
    EXPECT_EQ(target.kind, RENDER_TARGET_SWAPCHAIN);
    EXPECT_EQ(target.width, 1);
    EXPECT_EQ(target.height, 1);
    EXPECT_NE(target.swapChain, nullptr);
    EXPECT_EQ(target.depthSurface, nullptr);
    D3DSURFACE_DESC desc;
    ASSERT_NE(target.colorSurface, nullptr);
    static_cast<IDirect3DSurface8*>(target.colorSurface)->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    // The back buffer is target 0, so one swap chain makes two. The chain on the next line is
    // created only after this count, to show that withDepth at 1 does give a depth surface.
    EXPECT_EQ(m_render->GetTargetsCount(), 2);
    EXPECT_NE(Chain(16, 16, 1).depthSurface, nullptr);
}

TEST_F(RenderDXResourcesTest, FullScreenDeviceMakesNoSwapChain)
{
    tRenderParam params = m_render->GetParams();
    // With this word at 0 CreateTarget returns 0 although the window and size are the kind it
    // accepts elsewhere, and the refusal must not leave an entry in the target list.
    params.word[5] = 0;
    m_render->SetParams(params);
    cRenderTarget target;
    EXPECT_EQ(m_render->CreateTarget(16, 16, test::TestWindow(), target, 1), 0);
    EXPECT_EQ(m_render->GetTargetsCount(), 1);
    params.word[5] = 1;
    m_render->SetParams(params);
}

TEST_F(RenderDXResourcesTest, DeletingATargetMovesTheLastIntoItsPlace)
{
    // The sizes 8, 9 and 10 keep the records apart. The list is now back buffer at 0, then the
    // three chains at 1, 2 and 3.
    const cRenderTarget second = Chain(8, 8, 0);
    Chain(9, 9, 0);
    const cRenderTarget fourth = Chain(10, 10, 0);
    ASSERT_EQ(m_render->GetTargetsCount(), 4);
    // A copy is passed, so second keeps its old values and can serve again below as a record that
    // is no longer listed.
    cRenderTarget doomed = second;
    m_render->DeleteTarget(doomed);
    ASSERT_EQ(m_render->GetTargetsCount(), 3);
    // The hole at index 1 is filled by the entry from index 3 instead of shifting the rest down.
    // An index kept across a delete can therefore name another target.
    EXPECT_TRUE(*m_render->GetTarget(1) == fourth);
    cRenderTarget unknown = second;
    m_render->DeleteTarget(unknown); // not listed any more: nothing happens
    EXPECT_EQ(m_render->GetTargetsCount(), 3);
}

TEST_F(RenderDXResourcesTest, SetTargetTakesTheWholeTargetOrItsViewport)
{
    cRenderTarget target = Chain(32, 16, 1);
    // The rectangle is left, top, right, bottom: it starts at 4, 2 and is 20 - 4 = 16 wide and 12
    // - 2 = 10 high. The second argument of SetTarget decides whether it is used: 0 takes the full
    // 32 by 16, 2 takes this rectangle.
    target.viewport = {4.0f, 2.0f, 20.0f, 12.0f};
    m_render->SetTarget(target, 0);
    D3DVIEWPORT8 viewport = DeviceViewport();
    EXPECT_EQ(viewport.X, 0u);
    EXPECT_EQ(viewport.Width, 32u);
    EXPECT_EQ(viewport.Height, 16u);
    EXPECT_EQ(m_render->GetViewPort(), (tRenderRect<float>{0.0f, 0.0f, 32.0f, 16.0f}));
    // 16 is the width of the record's viewport, neither its right edge of 20 nor the target's
    // width of 32. The clipping rectangle thus differs from GetViewPort while the whole target is
    // selected.
    EXPECT_EQ(m_render->GetClippingRect().right, 16.0f) << "clipping follows the record's viewport";
    m_render->SetTarget(target, 2);
    viewport = DeviceViewport();
    EXPECT_EQ(viewport.X, 4u);
    EXPECT_EQ(viewport.Y, 2u);
    EXPECT_EQ(viewport.Width, 16u);
    EXPECT_EQ(viewport.Height, 10u);
    EXPECT_EQ(viewport.MaxZ, 1.0f);

    m_render->RestoreTarget(1);
    EXPECT_EQ(m_render->GetTarget().kind, RENDER_TARGET_BACKBUFFER);
    EXPECT_EQ(DeviceViewport().Width, unsigned(test::kWindowSize));
    // The window is square, so going back to the back buffer must also bring the camera's aspect
    // back to 1 from the 32 by 16 target.
    EXPECT_FLOAT_EQ(m_render->GetCamera().GetAspect(), 1.0f);
}

TEST_F(RenderDXResourcesTest, ClearDrawsIntoTheCurrentTargetAndSkipsAMissingDepth)
{
    const cRenderTarget target = Chain(8, 8, 0);
    m_render->SetTarget(target, 0);
    // Direct3D 8 fails a whole Clear that names a z-buffer when none is attached. Green pixels
    // therefore show that the depth flag was dropped and the colour clear still went through.
    m_render->Clear(RENDER_CLEAR_COLOR | RENDER_CLEAR_DEPTH, 1.0f, 0xFF00FF00u, 0);
    for (uint32_t pixel : ReadPixels(static_cast<IDirect3DSurface8*>(target.colorSurface)))
        ASSERT_EQ(pixel, 0xFF00FF00u);
    EXPECT_EQ(m_render->Flip(), 1) << "a swap chain presents through itself";
    m_render->RestoreTarget(0);
    // A second colour separates the two surfaces: the back buffer turns red only if RestoreTarget
    // really moved drawing away from the chain.
    m_render->Clear(RENDER_CLEAR_COLOR, 1.0f, 0xFFFF0000u, 0);
    for (uint32_t pixel : ReadBackBuffer())
        ASSERT_EQ(pixel, 0xFFFF0000u);
}

TEST_F(RenderDXResourcesTest, ZBuffersAreSharedAndInTheDeviceDepthFormat)
{
    // D16 is asked for, yet the surface below is D24S8. The index is at least 1 because slot 0
    // belongs to the back buffer's depth surface.
    const int index = m_render->CreateZBuffer(32, 32, PF_D16);
    ASSERT_GE(index, 1);
    // An equal request returns the same index and counts as one more user, so it needs its own
    // DeleteZBuffer.
    EXPECT_EQ(m_render->CreateZBuffer(32, 32, PF_D16), index);
    auto* surface = static_cast<IDirect3DSurface8*>(m_render->GetZBuffer(index));
    ASSERT_NE(surface, nullptr);
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_D24S8);
    EXPECT_EQ(desc.Width, 32u);
    // The first delete only gives up one of the two uses and the surface stays. The second removes
    // it, leaving the back buffer's depth as the one entry.
    m_render->DeleteZBuffer(index);
    EXPECT_NE(m_render->GetZBuffer(index), nullptr);
    m_render->DeleteZBuffer(index);
    EXPECT_EQ(m_render->GetZBufferCount(), 1);
}

TEST_F(RenderDXResourcesTest, BuffersHoldTheirDataAndFormat)
{
    unsigned short indices[6] = {0, 1, 2, 2, 1, 3};
    const int handle = m_render->CreateIndexBuffer(indices, 6);
    auto* buffer = static_cast<cRenderBufferDX*>(m_render->GetBuffer(handle));
    ASSERT_NE(buffer, nullptr);
    EXPECT_NE(buffer->GetIndexBuffer(), nullptr);
    EXPECT_EQ(buffer->GetVertexShader(), 0u);
    EXPECT_EQ(buffer->GetMemSize(), 12);
    void* data = nullptr;
    // Lock takes an offset and a size in bytes. Offset 4 is element 2 of the two-byte indices,
    // whose value is 2.
    ASSERT_EQ(buffer->Lock(&data, 4, 4), 1);
    EXPECT_EQ(static_cast<unsigned short*>(data)[0], 2);
    EXPECT_EQ(buffer->IsLocked(), 1);
    buffer->Unlock();

    tVXMesh vertices[2] = {};
    const int mesh = m_render->CreateVertexBuffer(RENDER_VERTEX_MESH, vertices, 2);
    auto* meshBuffer = static_cast<cRenderBufferDX*>(m_render->GetBuffer(mesh));
    ASSERT_NE(meshBuffer, nullptr);
    // For fixed-function drawing in Direct3D 8 the vertex shader handle is the vertex format code
    // itself, so the same number must appear in the device buffer's description below.
    EXPECT_EQ(meshBuffer->GetVertexShader(), 0x112u);
    D3DVERTEXBUFFER_DESC desc;
    meshBuffer->GetVertexBuffer()->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 2 * sizeof(tVXMesh));
    EXPECT_EQ(desc.FVF, 0x112u);
    // A buffer left locked is unlocked when it is deleted.
    ASSERT_EQ(meshBuffer->Lock(&data, 0, 0), 1);
    m_render->DeleteBuffer(mesh);
}

// Only buffers that exist are counted: a failed creation, direct or through a managed buffer, and
// the delete of nothing leave the counts alone.
TEST_F(RenderDXResourcesTest, OnlyCreatedBuffersAreCounted)
{
    // The renderer may own buffers of its own already, so each check is made relative to these
    // starting counts.
    const int vertexBuffers = m_render->GetVertexBufferCount();
    const int indexBuffers = m_render->GetIndexBufferCount();
    auto expectCounts = [&](int vertices, int indices)
    {
        EXPECT_EQ(m_render->GetVertexBufferCount(), vertexBuffers + vertices);
        EXPECT_EQ(m_render->GetIndexBufferCount(), indexBuffers + indices);
    };
    IDirect3DVertexBuffer8* vertexBuffer = nullptr;
    IDirect3DIndexBuffer8* indexBuffer = nullptr;
    EXPECT_NE(m_render->CreateVertexBuffer(0, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vertexBuffer), D3D_OK);
    // The length is sound here, 12 bytes for three 32-bit indices, and the creation is still
    // expected to fail, whereas the vertex buffer above has no length at all.
    EXPECT_NE(
        m_render->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &indexBuffer),
        D3D_OK);
    m_render->DeleteVertexBuffer(nullptr);
    m_render->DeleteIndexBuffer(nullptr);
    expectCounts(0, 0);

    unsigned short indices[3] = {0, 1, 2};
    // No indices still gives a valid handle and a managed object, but no device buffer behind it.
    // Code that takes a buffer by handle must expect GetIndexBuffer to be null.
    const int empty = m_render->CreateIndexBuffer(indices, 0);
    ASSERT_NE(m_render->GetBuffer(empty), nullptr);
    EXPECT_EQ(static_cast<cRenderBufferDX*>(m_render->GetBuffer(empty))->GetIndexBuffer(), nullptr);
    expectCounts(0, 0);
    const int made = m_render->CreateIndexBuffer(indices, 3);
    expectCounts(0, 1);
    // Only the second of these deletes may lower the count. If deleting the empty buffer lowered
    // it as well, the result would be one below the start.
    m_render->DeleteBuffer(empty);
    m_render->DeleteBuffer(made);
    expectCounts(0, 0);

    ASSERT_EQ(m_render->CreateVertexBuffer(12, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vertexBuffer),
              D3D_OK);
    expectCounts(1, 0);
    m_render->DeleteVertexBuffer(vertexBuffer);
    expectCounts(0, 0);
}

// Gives each test a tank of four particles, all set to be drawn. Tests write particle data through
// channel locks, draw the tank, and read the finished quads back from its vertex buffer.
class RenderDXParticleTankTest : public RenderDXResourcesTest
{
protected:
    void SetUp() override
    {
        RenderDXResourcesTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the tank
        // would be created on a renderer that was never set up.
        if (IsSkipped()) return;
        m_handle = m_render->CreateParticleTank(4);
        ASSERT_GE(m_handle, 0);
        m_tank = static_cast<cRenderParticleTankDX*>(m_render->GetParticleTank(m_handle));
        m_tank->SetDrawingParticleCount(4);
    }
    // T must be the element type of the channel, since the cast is unchecked. Each call also marks
    // the tank dirty, which the rebuild test relies on.
    template <class T> T* Channel(_tRenderParticleTankFlag channel)
    {
        tRenderParticleTankLockData lock;
        EXPECT_EQ(m_render->LockParticleTank(m_handle, channel, lock), 1);
        return static_cast<T*>(lock.data);
    }
    // Particle 0 at p, 2 wide and 4 high, with a texture rectangle.
    void PlaceFirstParticle(const tVect3& p, float angle)
    {
        Channel<tVect3>(RENDER_PTANK_POSITION)[0] = p;
        Channel<tVect2>(RENDER_PTANK_SIZE)[0] = {2.0f, 4.0f};
        Channel<uint32_t>(RENDER_PTANK_COLOR)[0] = 0xFF123456u;
        Channel<float>(RENDER_PTANK_ANGLE)[0] = angle;
        Channel<tRenderRect<float>>(RENDER_PTANK_UVRECT)[0] = {0.0f, 0.0f, 1.0f, 1.0f};
    }
    // The quads as drawn: from the tank's managed vertex buffer.
    std::vector<tVXColor> Quads()
    {
        cRenderBuffer* buffer = m_render->GetBuffer(m_tank->GetIndexBuffer()); // the crossed name
        // Four particles of four vertices. The vector has its full size before anything can fail,
        // so a test that goes on after a failed lock indexes zeroed vertices and not past the end.
        std::vector<tVXColor> quads(16);
        void* data = nullptr;
        EXPECT_NE(buffer, nullptr);
        if (!buffer || !buffer->Lock(&data, 0, buffer->GetMemSize())) return quads;
        // Copied before Unlock, because the locked pointer may not be used afterwards.
        std::memcpy(quads.data(), data, quads.size() * sizeof(tVXColor));
        buffer->Unlock();
        return quads;
    }

    int m_handle = -1;
    cRenderParticleTankDX* m_tank = nullptr;
};

TEST_F(RenderDXParticleTankTest, BuffersAreMadeWithCrossedAccessors)
{
    // The two accessors return each other's handles: GetIndexBuffer gives the vertex buffer and
    // GetVertexBuffer the index buffer. Drawing code and tests must ask for the opposite name.
    cRenderBuffer* vertices = m_render->GetBuffer(m_tank->GetIndexBuffer());
    cRenderBuffer* indices = m_render->GetBuffer(m_tank->GetVertexBuffer());
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(vertices->GetType(), RENDER_BUFFER_COLOR);
    EXPECT_EQ(vertices->GetSize(), 16);
    EXPECT_EQ(indices->GetType(), RENDER_BUFFER_INDEX);
    const auto* index = static_cast<const unsigned short*>(indices->GetSource());
    // The indices of the second quad, which start at element 6. Less its base of 4 the pattern is
    // 0, 1, 2 and 1, 3, 2: two triangles sharing the edge between vertices 1 and 2.
    const unsigned short second[6] = {4, 5, 6, 5, 7, 6};
    EXPECT_EQ(std::memcmp(index + 6, second, sizeof second), 0);
    const int buffers = m_render->GetBuffersCount();
    m_render->DeleteParticleTank(m_handle);
    // Deleting the tank must also delete both managed buffers it made.
    EXPECT_EQ(m_render->GetBuffersCount(), buffers - 2);
}

TEST_F(RenderDXParticleTankTest, UnturnedQuadSpansTheCameraAxes)
{
    const tVect3 p{10.0f, 20.0f, 30.0f};
    PlaceFirstParticle(p, 0.0f);
    m_render->DrawParticleTank(m_handle, -1);
    const std::vector<tVXColor> quads = Quads();
    const tVect3 x = m_render->GetCameraXAxis(), y = m_render->GetCameraYAxis();
    // Half the width is 1 along X and half the height is 2 along Y. The order is top left, top
    // right, bottom left, bottom right.
    const tVect3 corners[4] = {p - x + y * 2.0f, p + x + y * 2.0f, p - x - y * 2.0f, p + x - y * 2.0f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(quads[i].pos.x, corners[i].x, 1e-4f) << "vertex " << i;
        EXPECT_NEAR(quads[i].pos.y, corners[i].y, 1e-4f) << "vertex " << i;
        EXPECT_NEAR(quads[i].pos.z, corners[i].z, 1e-4f) << "vertex " << i;
        EXPECT_EQ(quads[i].color, 0xFF123456u);
    }
    // Vertex 1 is a right corner and so gets u = 1; vertex 2 is a bottom corner and gets v = 1, so
    // v grows downwards.
    EXPECT_EQ(quads[1].u, 1.0f);
    EXPECT_EQ(quads[2].v, 1.0f);
}

TEST_F(RenderDXParticleTankTest, QuarterTurnSwapsTheAxes)
{
    PlaceFirstParticle({0.0f, 0.0f, 0.0f}, float(M_PI / 2));
    m_render->DrawParticleTank(m_handle, -1);
    const std::vector<tVXColor> quads = Quads();
    // R = -Y, U = X at a quarter turn: vertex 0 = Y w/2 + X h/2.
    const tVect3 x = m_render->GetCameraXAxis(), y = m_render->GetCameraYAxis();
    // Half the width, 1, now goes along Y and half the height, 2, along X.
    const tVect3 expected = y * 1.0f + x * 2.0f;
    EXPECT_NEAR(quads[0].pos.x, expected.x, 1e-3f);
    EXPECT_NEAR(quads[0].pos.y, expected.y, 1e-3f);
}

TEST_F(RenderDXParticleTankTest, QuadsAreRebuiltOnlyWhenSomethingChanged)
{
    PlaceFirstParticle({0.0f, 0.0f, 0.0f}, 0.0f);
    m_render->DrawParticleTank(m_handle, -1);
    m_render->DrawParticleTank(m_handle, -1);
    // The five channel locks came before the first draw and cost one rebuild together. The second
    // draw reuses the quads.
    EXPECT_EQ(m_tank->GetRebuildCount(), 1);
    // Nothing is written through the pointer: taking the lock is enough, as the tank does not
    // compare the data.
    Channel<float>(RENDER_PTANK_ANGLE);
    m_render->DrawParticleTank(m_handle, -1);
    EXPECT_EQ(m_tank->GetRebuildCount(), 2) << "a lock marks the tank dirty";
    m4x4 moved = i4x4;
    moved.m[3][0] = 5.0f;
    m_tank->SetTransform(moved);
    m_render->DrawParticleTank(m_handle, -1);
    EXPECT_EQ(m_tank->GetRebuildCount(), 2) << "a translation alone keeps the quads";
    cRenderCamera camera = m_render->GetCamera();
    // The corners are built from the camera axes, so turning the camera makes the stored quads
    // stale although the tank itself is unchanged.
    camera.SetRotation(tVect3{1.0f, 0.0f, 0.0f}, tVect3{0.0f, 1.0f, 0.0f});
    m_render->SetCamera(camera);
    m_render->DrawParticleTank(m_handle, -1);
    EXPECT_EQ(m_tank->GetRebuildCount(), 3) << "the camera turned";
}

TEST_F(RenderDXParticleTankTest, FacingPlaneAndTransformSetTheAxes)
{
    PlaceFirstParticle({0.0f, 0.0f, 0.0f}, 0.0f);
    // The first vector carries the height and the second the width: vertex 0 is -1 * (1, 0, 0) + 2
    // * (0, 0, 1) = (-1, 0, 2).
    m_tank->SetFacingPlane(tVect3{0.0f, 0.0f, 1.0f}, tVect3{1.0f, 0.0f, 0.0f});
    m_render->DrawParticleTank(m_handle, -1);
    std::vector<tVXColor> quads = Quads();
    EXPECT_NEAR(quads[0].pos.x, -1.0f, 1e-4f);
    EXPECT_NEAR(quads[0].pos.z, 2.0f, 1e-4f);
    // A transform turning x into y: the axes are turned back by its inverse.
    m4x4 turn = i4x4;
    turn.m[0][0] = 0.0f;
    turn.m[0][1] = 1.0f;
    turn.m[1][0] = -1.0f;
    turn.m[1][1] = 0.0f;
    m_tank->SetTransform(turn);
    m_render->DrawParticleTank(m_handle, -1);
    quads = Quads();
    // The inverse turns the width axis (1, 0, 0) into (0, -1, 0) and leaves z alone, so vertex 0
    // becomes (0, 1, 2). The tank's transform then brings it back to (-1, 0, 2).
    EXPECT_NEAR(quads[0].pos.y, 1.0f, 1e-4f);
    EXPECT_NEAR(quads[0].pos.x, 0.0f, 1e-4f);
}
} // namespace
