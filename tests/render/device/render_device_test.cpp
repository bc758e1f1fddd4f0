// The abstract device: handles with the lowest free index reused, refused handles, shared
// z-buffers, frames, pipelines, targets, the device-reset block and the pipeline parameter block.
#include "quorblet/render_pipeline.h"
#include "render/recording_render.h"
#include "support/math_expect.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Each test gets its own initialised recording device. The arrays are members because a buffer
// keeps the address of its source data, so they have to last as long as the buffers are used.
class RenderDevice : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(device.Init(nullptr, tRenderParam{}), 1); }

    test::cRecordingRender device;
    unsigned short indices[6] = {0, 1, 2, 2, 1, 3};
    tVXColor vertices[4] = {};
};

TEST_F(RenderDevice, HandlesReuseTheLowestFreeIndex)
{
    // Index and vertex buffers share one series of handles, so the vertex buffer after this one
    // gets handle 1.
    EXPECT_EQ(device.CreateIndexBuffer(indices, 6), 0);
    EXPECT_EQ(device.CreateVertexBuffer(RENDER_VERTEX_COLOR, vertices, 4), 1);
    EXPECT_EQ(device.CreateIndexBuffer(indices, 3), 2);
    device.DeleteBuffer(1);
    // The count covers live buffers, while the list length also includes freed places: after
    // deleting handle 1 these are 2 and 3.
    EXPECT_EQ(device.GetBuffersCount(), 2);
    EXPECT_EQ(device.GetNumBufferList(), 3);
    EXPECT_EQ(device.CreateVertexBuffer(RENDER_VERTEX_MESH, vertices, 1), 1);
    // The gap at 1 has just been filled, so the list grows and the next handle is 3.
    EXPECT_EQ(device.CreateIndexBuffer(indices, 3), 3);
    EXPECT_EQ(device.GetBuffer(1)->GetType(), RENDER_BUFFER_MESH);
    EXPECT_EQ(device.GetBuffer(1)->GetElemSize(), 32);
    // Six indices of 2 bytes each.
    EXPECT_EQ(device.GetBuffer(0)->GetMemSize(), 12);
    EXPECT_EQ(device.GetBuffersCount(), 4);

    // Tanks are numbered separately from buffers, so the first tank is 0 although buffer 0 exists.
    const int first = device.CreateParticleTank(10);
    const int second = device.CreateParticleTank(20);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    device.DeleteParticleTank(first);
    EXPECT_EQ(device.GetParticleTanksCount(), 1);
    EXPECT_EQ(device.CreateParticleTank(5), 0);
    EXPECT_EQ(device.GetParticleTank(0)->GetNumParticles(), 5);
}

TEST_F(RenderDevice, HandlesThatNameNothingAreLoggedAndChangeNothing)
{
    const int buffer = device.CreateIndexBuffer(indices, 6);
    const int tank = device.CreateParticleTank(4);
    // Makes a handle that was valid once. The loop tries it along with a negative one and one far
    // past the list.
    const int stale = device.CreateIndexBuffer(indices, 3);
    device.DeleteBuffer(stale);
    const int buffers = device.GetBuffersCount(), tanks = device.GetParticleTanksCount();
    test::LogCapture log;
    for (int handle : {-1, stale, 1000})
    {
        device.DeleteBuffer(handle);
        EXPECT_EQ(device.GetBuffer(handle), nullptr);
        // The bad handle is tried in the vertex place and then in the index place, with a live
        // buffer in the other, so both arguments have to be checked.
        device.DrawBuffer(buffer, handle, i4x4, 0);
        device.DrawBuffer(handle, buffer, i4x4, 0);
        // Tanks have their own numbering, so 7 is used in place of the stale buffer handle; the
        // log is searched for that number below.
        device.DeleteParticleTank(handle == stale ? 7 : handle);
        tRenderParticleTankLockData lock{};
        EXPECT_EQ(device.LockParticleTank(handle == stale ? 7 : handle, RENDER_PTANK_POSITION, lock), 0);
        device.DeleteZBuffer(handle);
        EXPECT_EQ(device.GetZBuffer(handle), nullptr);
    }
    EXPECT_EQ(device.GetBuffersCount(), buffers);
    EXPECT_EQ(device.GetParticleTanksCount(), tanks);
    EXPECT_NE(device.GetParticleTank(tank), nullptr);
    for (const std::string& call : device.calls)
        EXPECT_NE(call.rfind("DrawBuffer", 0), 0u) << call;
    EXPECT_NE(log.Text().find("DeleteBuffer: no buffer with handle 1000"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("no particle tank with handle 7"), std::string::npos);
    EXPECT_NE(log.Text().find("no z-buffer with index -1"), std::string::npos);
}

TEST_F(RenderDevice, DrawBufferCountsTrianglesOfTheIndexBuffer)
{
    const int vb = device.CreateVertexBuffer(RENDER_VERTEX_COLOR, vertices, 4);
    const int ib = device.CreateIndexBuffer(indices, 6);
    device.DrawBuffer(vb, ib, i4x4, 5);
    // The recorded text ends with the triangle count taken from the index buffer, 6 / 3 = 2;
    // before it come the two handles and the 5 passed above.
    EXPECT_EQ(device.CountCalls("DrawBuffer 0 1 5 2"), 1);
}

TEST_F(RenderDevice, FailedCreationsReturnMinusOne)
{
    // Makes the recording device refuse to create resources. The zero counts at the end show that
    // a failed creation leaves no record behind.
    device.failCreations = 1;
    EXPECT_EQ(device.CreateIndexBuffer(indices, 6), -1);
    EXPECT_EQ(device.CreateParticleTank(3), -1);
    EXPECT_EQ(device.CreateZBuffer(64, 64, PF_D16), -1);
    // An unlisted vertex type and, below, a null source must also give -1.
    EXPECT_EQ(device.CreateVertexBuffer(static_cast<_tRenderVertexType>(9), vertices, 1), -1);
    EXPECT_EQ(device.LoadBuffer(nullptr), -1);
    EXPECT_EQ(device.GetBuffersCount(), 0);
    EXPECT_EQ(device.GetParticleTanksCount(), 0);
    EXPECT_EQ(device.GetZBufferCount(), 0);
}

TEST_F(RenderDevice, ZBuffersOfEqualSizeAndFormatAreShared)
{
    // A second request with the same size and format returns the same index and adds a user to the
    // record. A different format gets a record of its own, so three requests leave two records.
    const int a = device.CreateZBuffer(256, 256, PF_D24S8);
    const int b = device.CreateZBuffer(256, 256, PF_D24S8);
    const int other = device.CreateZBuffer(256, 256, PF_D16);
    EXPECT_EQ(a, b);
    EXPECT_NE(other, a);
    EXPECT_EQ(device.GetZBufferCount(), 2);
    void* platformHandle = device.GetZBuffer(a);
    // The first delete only takes away one of the two users, so the surface stays and keeps its
    // platform handle. The second delete releases it.
    device.DeleteZBuffer(a);
    EXPECT_TRUE(device.releasedZBuffers.empty());
    EXPECT_EQ(device.GetZBuffer(a), platformHandle);
    device.DeleteZBuffer(platformHandle); // by the platform handle
    ASSERT_EQ(device.releasedZBuffers.size(), 1u);
    EXPECT_EQ(device.releasedZBuffers[0], platformHandle);
    EXPECT_EQ(device.GetZBufferCount(), 1);
    // The count is 2 again because the D16 buffer of 256 by 256 was never deleted.
    EXPECT_EQ(device.CreateZBuffer(128, 128, PF_D16), a);   // the freed record is taken again
    device.DeleteZBuffer(reinterpret_cast<void*>(0x12345)); // held by no record: nothing
    EXPECT_EQ(device.GetZBufferCount(), 2);
}

TEST_F(RenderDevice, FramesClearOnlyWhenOpenedAndFlipOnlyWhenAsked)
{
    EXPECT_EQ(device.BeginFrame(0xFF00FF00u), 1);
    EXPECT_EQ(device.CountCalls("Clear 3"), 1);
    EXPECT_EQ(device.EndFrame(0), 1);
    EXPECT_EQ(device.CountCalls("Flip"), 0);
    // When a flip is asked for, EndFrame passes on the flip's own result.
    EXPECT_EQ(device.EndFrame(1), device.flipResult);
    EXPECT_EQ(device.CountCalls("Flip"), 1);
    device.beginFrameResult = 0;
    EXPECT_EQ(device.BeginFrame(0u), 0);
    // A frame that fails to open must not clear; the count is still that of the first frame.
    EXPECT_EQ(device.CountCalls("Clear 3"), 1);
}

// Writes its begin and end calls to a log it holds by reference. Two pipelines given the same log
// show the order of their calls relative to each other, and the log must outlive both.
class cRecordingPipeline : public cRenderPipeline
{
public:
    explicit cRecordingPipeline(std::vector<std::string>& log) : m_log(log) {}
    void BeginPipeline() override { m_log.push_back("begin"); }
    void EndPipeline() override { m_log.push_back("end"); }

private:
    std::vector<std::string>& m_log;
};

TEST_F(RenderDevice, PipelineChangesEndTheOldAndBeginTheNew)
{
    std::vector<std::string> log;
    cRecordingPipeline a(log), b(log);
    // The counter is static and may already hold changes from other tests, so only the difference
    // is checked.
    const int changes = cRender::m_nPipelineChanges;
    device.SetPipeline(&a);
    // Selecting the current pipeline again neither ends nor begins it, and is not counted.
    device.SetPipeline(&a);
    EXPECT_EQ(cRender::m_nPipelineChanges, changes + 1);
    // Process reaches the device through this global pointer. It is cleared straight after, so
    // that it does not keep pointing at a device that ends with the test.
    render = &device;
    b.Process(nullptr, nullptr, nullptr, nullptr);
    render = nullptr;
    EXPECT_EQ(device.GetPipeline(), &b);
    // Ends the current pipeline without beginning another, and does not count as a change: only a
    // and b are counted.
    device.ChangePipeline(nullptr);
    EXPECT_EQ(device.GetPipeline(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "end", "begin", "end"}));
    EXPECT_EQ(cRender::m_nPipelineChanges, changes + 2);
}

TEST_F(RenderDevice, RatioOfTheScreen)
{
    const struct
    {
        int width, height;
        float ratio;
    } cases[] = {{640, 480, 1.0f}, {800, 600, 1.0f}, {1280, 720, 0.75f}, {1280, 1024, 1.0666667f}};
    for (const auto& c : cases)
    {
        device.SetScreen(c.width, c.height);
        EXPECT_FLOAT_EQ(device.GetRatio(), c.ratio) << c.width << "x" << c.height;
    }
}

TEST_F(RenderDevice, ChainsAreFoundByTheirWindow)
{
    auto* window = reinterpret_cast<tWindowHandle>(0x77);
    cRenderTarget target;
    ASSERT_EQ(device.CreateTarget(320, 200, window, target, 1), 1);
    // Entry 0 is the device's own target, so one added chain makes two.
    EXPECT_EQ(device.GetTargetsCount(), 2);
    EXPECT_EQ(device.SetActiveChain(window), 1);
    EXPECT_EQ(device.GetTarget().width, 320);
    // No chain has this window, so the call returns 0. Deleting the same chain twice likewise
    // gives 1 and then 0.
    EXPECT_EQ(device.SetActiveChain(reinterpret_cast<tWindowHandle>(0x78)), 0);
    EXPECT_EQ(device.DeleteChain(window), 1);
    EXPECT_EQ(device.GetTargetsCount(), 1);
    EXPECT_EQ(device.DeleteChain(window), 0);
    EXPECT_EQ(device.GetTarget(5), nullptr);
}

TEST_F(RenderDevice, ViewportSettersAndSizes)
{
    device.SetViewPort(320.0f, 240.0f, 1);
    EXPECT_EQ(device.GetWidth(), 320.0f);
    EXPECT_EQ(device.GetAspect(), 0.75f);
    const tRenderRect<int> rect{10, 20, 110, 70};
    // The corners are left, top, right and bottom, not a position and a size. A null pointer
    // selects the whole 640 by 480 screen again.
    device.SetViewportRect(&rect);
    tRenderRect<int> back;
    device.GetViewportRect(back);
    EXPECT_EQ(back, rect);
    device.SetViewportRect(nullptr);
    EXPECT_EQ(device.GetViewPort(), (tRenderRect<float>{0, 0, 640, 480}));
}

TEST(RenderParticleTank, CreateGivesTheConstructorsValues)
{
    cRenderParticleTank* tank = cRenderParticleTank::Create();
    ASSERT_NE(tank, nullptr);
    // Read while the tank exists, so the check after Destroy can show that its memory went back to
    // the shared allocator.
    const unsigned used = cRenderParticleTank::m_allocator.GetUsedSize();
    EXPECT_TRUE(test::MatricesNear<4>(tank->GetTransform().m, i4x4.m, 0.0f));
    EXPECT_EQ(tank->GetNumParticles() + tank->GetDrawingParticleCount() + tank->GetNumTriangles(), 0);
    EXPECT_EQ(tank->GetFlags(), 0u);
    EXPECT_EQ(tank->GetIndexBuffer(), -1);
    EXPECT_EQ(tank->GetVertexBuffer(), -1);
    tVect2 centre(3, 4);
    // The base class ignores the centre and the drawing count, so both read back as zero; of the
    // three setters used here only SetFlags keeps its value. A tank that needs the others has to
    // override them.
    tank->SetCenter(centre);
    tank->SetDrawingParticleCount(9);
    EXPECT_EQ(tank->GetCenter(), tVect2(0, 0));
    EXPECT_EQ(tank->GetDrawingParticleCount(), 0);
    tank->SetFlags(5);
    EXPECT_EQ(tank->GetFlags(), 5u);
    tank->Destroy();
    EXPECT_LT(cRenderParticleTank::m_allocator.GetUsedSize(), used);
}

TEST(RenderPipelineParam, AccessesOutsideTheBlockAreRefused)
{
    // Set before the device is made, because the block gets its size from this static value. The
    // last line puts 128 back for later tests.
    cRender::m_nPipelineParamSize = 128;
    test::cRecordingRender device;
    device.SetPipelineValue(0, 2.5f);
    device.SetPipelineValue(4, tVect3(1, 2, 3));
    // The matrix takes bytes 64 to 127 and so ends exactly at the end of the block, which is still
    // allowed.
    device.SetPipelineValue(64, i4x4);
    EXPECT_EQ(device.GetPipelineValueFloat(0), 2.5f);
    EXPECT_EQ(device.GetPipelineValueTVect3(4), tVect3(1, 2, 3));
    EXPECT_EQ(device.GetPipelineValueM4x4(64)[3][3], 1.0f);
    test::LogCapture log;
    device.SetPipelineValue(120, tVect3(9, 9, 9)); // 12 bytes from 120 pass the end
    device.SetPipelineValue(-4, 1);
    // An int at 126 would end at byte 130, past the block, so the read gives 0 and the pointer
    // request below gives null.
    EXPECT_EQ(device.GetPipelineValueInt(126), 0);
    EXPECT_EQ(device.GetPipelineMemZone(129), nullptr);
    EXPECT_NE(log.Text().find("outside the block of 128 bytes"), std::string::npos);

    device.RequestPipelineParamSize(64); // never shrinks
    EXPECT_EQ(device.GetPipelineParam()->GetSize(), 128u);
    device.RequestPipelineParamSize(256);
    EXPECT_EQ(device.GetPipelineParam()->GetSize(), 256u);
    // Bytes 240 to 243 lie outside the old 128 byte block, so this works only after the growth.
    device.SetPipelineValue(240, 7);
    EXPECT_EQ(device.GetPipelineValueInt(240), 7);
    cRender::m_nPipelineParamSize = 128;
}

// Fills a device with resources of every kind, saves it, rebuilds a new device from the block and
// compares.
TEST_F(RenderDevice, PrecacheAndRestoreKeepEveryHandleAndSetting)
{
    const int b0 = device.CreateIndexBuffer(indices, 6);
    const int b1 = device.CreateVertexBuffer(RENDER_VERTEX_COLOR, vertices, 4);
    const int gone = device.CreateIndexBuffer(indices, 3);
    const int tank = device.CreateParticleTank(3); // makes buffers 3 and 4 of its own
    // Deleting handle 2 after the tank has taken 3 and 4 leaves a gap in the middle. The saved
    // list has 5 places but only 4 live buffers, which matters for the handles after the restore.
    device.DeleteBuffer(gone);
    tRenderParticleTankLockData lock{};
    ASSERT_EQ(device.LockParticleTank(tank, RENDER_PTANK_POSITION, lock), 1);
    // Positions are three floats per particle, so element 4 is 1 * 3 + 1.
    static_cast<float*>(lock.data)[4] = 42.0f; // particle 1, y
    ASSERT_EQ(device.LockParticleTank(tank, RENDER_PTANK_COLOR, lock), 1);
    static_cast<uint32_t*>(lock.data)[2] = 0xDEADBEEF;
    device.UnlockParticleTank(tank);
    tVect2 centre(1.5f, -2.5f);
    device.GetParticleTank(tank)->SetCenter(centre);
    device.GetParticleTank(tank)->SetDrawingParticleCount(2);
    const int z = device.CreateZBuffer(64, 32, PF_D24S8);
    cRenderTarget target;
    device.CreateTarget(100, 50, reinterpret_cast<tWindowHandle>(0x99), target, 1);
    device.EnableFog(0x123456, 10.0f, 90.0f);
    device.SetGamma(75);
    device.SetBrightness(100);
    tRenderLight light{};
    light.type = RENDER_LIGHT_SPOT;
    light.range = 12.0f;
    device.SetLight(1, light);
    device.SetAmbient(0x80402010u);
    // Sets the number of active lights to 2, which includes light 1 set above.
    device.ApplyLights(2);
    cRenderCamera camera;
    camera.SetPosRot(tVect3(1, 2, 3), tVect3(4, 5, 6), 0.0f);
    device.SetCamera(camera);
    // A static switch that goes into the block. It is cleared after the save, so only Restore can
    // bring back the 1 checked at the end.
    cRender::m_bShowTris = 1;

    const unsigned size = device.GetPrecacheSize();
    // The filling value is not zero, so a field that Precache failed to write would not pass for
    // an empty one.
    std::vector<unsigned char> block(size, 0xCD);
    device.Precache(block.data());
    cRender::m_bShowTris = 0;

    test::cRecordingRender restored;
    ASSERT_EQ(restored.Init(nullptr, tRenderParam{}), 1);
    tRenderCapability caps{};
    // Without the gamma ramp capability the new device could not be expected to apply the restored
    // gamma, which is counted below.
    caps.word[RENDER_CAP_GAMMA_RAMP] = 1;
    restored.SetCaps(caps);
    restored.Restore(block.data());

    EXPECT_EQ(restored.GetBuffersCount(), device.GetBuffersCount());
    ASSERT_NE(restored.GetBuffer(b0), nullptr);
    // The block stores the address of the source data and not a copy, so the arrays must still
    // exist when Restore runs.
    EXPECT_EQ(restored.GetBuffer(b0)->GetSource(), indices);
    EXPECT_EQ(restored.GetBuffer(b1)->GetType(), RENDER_BUFFER_COLOR);
    // The tank makes its own buffers again, in the lowest free handles; nothing is made twice.
    EXPECT_EQ(restored.GetBuffer(gone)->GetType(), RENDER_BUFFER_COLOR);
    // The tank's own buffers were at 3 and 4 but are now at 2 and 3, filling the gap. Handles of
    // buffers made by a tank can therefore change across a restore, while the tank's own handle
    // does not.
    EXPECT_EQ(restored.GetNumBufferList(), 4);
    cRenderParticleTank* again = restored.GetParticleTank(tank);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetNumParticles(), 3);
    EXPECT_EQ(again->GetDrawingParticleCount(), 2);
    EXPECT_EQ(again->GetCenter(), centre);
    ASSERT_EQ(restored.LockParticleTank(tank, RENDER_PTANK_POSITION, lock), 1);
    // The particle contents themselves come back, not just the number of particles.
    EXPECT_EQ(static_cast<float*>(lock.data)[4], 42.0f);
    restored.LockParticleTank(tank, RENDER_PTANK_COLOR, lock);
    EXPECT_EQ(static_cast<uint32_t*>(lock.data)[2], 0xDEADBEEFu);
    EXPECT_EQ(restored.GetZBufferCount(), 0); // z-buffers belong to their owners, who create them again
    EXPECT_EQ(z, 0);
    ASSERT_EQ(restored.GetTargetsCount(), 2);
    EXPECT_EQ(restored.GetTarget(1)->width, 100);
    // The second target is created again together with its depth surface.
    EXPECT_NE(restored.GetTarget(1)->depthSurface, nullptr);
    EXPECT_EQ(restored.GetTarget(0)->colorSurface, nullptr); // entry 0 is the new device's own
    EXPECT_EQ(restored.GetFogColor(), 0x123456u);
    EXPECT_EQ(restored.GetFogEnd(), 90.0f);
    EXPECT_TRUE(restored.FogEnabled());
    EXPECT_EQ(restored.GetGamma()[1], 0.5f);
    EXPECT_EQ(restored.GetBrightness()[2], 0.5f);
    EXPECT_EQ(restored.CountCalls("ApplyGamma"), 1);
    EXPECT_EQ(restored.GetLightsCount(), 2);
    EXPECT_EQ(restored.GetLight(1).range, 12.0f);
    EXPECT_EQ(restored.GetAmbient(), 0x80402010u);
    EXPECT_EQ(restored.GetLightTypeCount(RENDER_LIGHT_SPOT), 1);
    EXPECT_TRUE(
        test::MatricesNear<4>(restored.GetCamera().GetViewMatrix().m, camera.GetViewMatrix().m, 0.0f));
    EXPECT_EQ(cRender::m_bShowTris, 1);
    cRender::m_bShowTris = 0;
}

TEST_F(RenderDevice, ReallocBuffersKeepsOnlyTheDeviceDepthBuffer)
{
    // This buffer has the size and format of the device's own depth buffer and has to survive; the
    // smaller D16 one has to go.
    const int z = device.CreateZBuffer(640, 480, PF_D24S8);
    device.CreateZBuffer(64, 64, PF_D16);
    void* depth = device.GetZBuffer(z);
    // Creating and deleting a buffer leaves an empty place in the list, so the check for length 0
    // shows that the list itself is emptied.
    device.DeleteBuffer(device.CreateIndexBuffer(indices, 3));
    device.ReallocBuffers();
    EXPECT_EQ(device.GetNumBufferList(), 0);
    EXPECT_EQ(device.GetNumParticleTankList(), 0);
    EXPECT_EQ(device.GetNumZBufferList(), 1);
    EXPECT_EQ(device.GetZBufferCount(), 1);
    // The surviving depth buffer is the same platform surface and not a new one of equal size.
    EXPECT_EQ(device.GetZBuffer(0), depth);
}
} // namespace
