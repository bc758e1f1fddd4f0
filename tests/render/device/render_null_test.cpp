// cRenderNULL: a device that accepts every call, keeps handles and particle channels, answers
// formats that let every texture kind load, and draws nothing.
#include "quorblet/render_null.h"
#include "quorblet/render_null_resources.h"
#include "quorblet/texture_manager.h"

#include "render/device_factory_guard.h"
#include "support/tga_bytes.h"
#include "support/vfs_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

// The fixture mounts a temporary folder, starts a null device with windowed parameters and
// publishes it through the global render pointer. The tests then call the device directly, or load
// textures through a texture manager, and check return values, counts and stored data, as there is
// no picture to look at. Setting up follows a fixed order, with the file system first and the
// device after it, and TearDown undoes it in reverse.
class RenderNull : public test::VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        Mount(dir.Path());
        ASSERT_EQ(device.Init(nullptr, Params(1)), 1);
        render = &device;
    }
    void TearDown() override
    {
        // The global pointer is cleared before Close, so nothing can reach a closed device through
        // it.
        render = nullptr;
        device.Close();
        VfsTest::TearDown();
    }
    // All other words stay 0. Targets can be created only while word 5 is 1, which the target test
    // uses to switch them off.
    static tRenderParam Params(int windowed)
    {
        tRenderParam params{};
        params.word[5] = windowed;
        return params;
    }

    // Members are destroyed in reverse order, so the guard declared here outlives the device
    // below.
    test::tDeviceFactoryGuard factories;
    cRenderNULL device;
};

TEST_F(RenderNull, AnswersItsCapabilitiesAndFramesWithoutDrawing)
{
    EXPECT_STREQ(device.GetExtension(), "NULL");
    const tRenderCapability& caps = device.GetCapability();
    EXPECT_EQ(caps.word[RENDER_CAP_TEXTURE_MAX_WIDTH], 256);
    EXPECT_EQ(caps.word[RENDER_CAP_MAX_STAGES], 2);
    EXPECT_EQ(caps.word[RENDER_CAP_TEXTURE_MEMORY], 0x2000000);
    EXPECT_EQ(device.GetTargetsCount(), 1) << "entry 0 is the device's own target";

    ASSERT_EQ(device.BeginFrame(0xFF000000u), 1);
    // BeginFrame has just succeeded, yet this device does not report an open frame.
    EXPECT_EQ(device.GetFrameBegin(), 0);
    const tVect3 a{0, 0, 0}, b{1, 1, 1};
    cRender::SetLineShader(3);
    device.DrawLine3D(a, b, 0xFFFFFFFFu);
    // The flush count is static and shared by all devices, so the test compares against a starting
    // value instead of a fixed number.
    const int flushes = cRender::GetFlushesCount();
    device.Flush();
    EXPECT_EQ(device.GetBatchVertexCount(), 0);
    EXPECT_EQ(cRender::GetFlushesCount(), flushes + 1);
    // The line shader is static too, and a value left here would carry over into later tests.
    cRender::SetLineShader(-1);
    const unsigned frame = device.GetCurrentFrame();
    EXPECT_EQ(device.EndFrame(1), 1);
    // The second EndFrame has no BeginFrame before it and still succeeds and advances the frame
    // number.
    EXPECT_EQ(device.EndFrame(1), 1);
    EXPECT_EQ(device.GetCurrentFrame(), frame + 2);
}

TEST_F(RenderNull, BuffersHaveNoStorageButLocksGiveWritableMemory)
{
    unsigned short indices[6] = {0, 1, 2, 2, 1, 3};
    const int handle = device.CreateIndexBuffer(indices, 6);
    ASSERT_GE(handle, 0);
    cRenderBuffer* buffer = device.GetBuffer(handle);
    // The memory size is 0 because nothing is stored, while GetSize still answers the number of
    // indices.
    EXPECT_EQ(buffer->GetMemSize(), 0);
    EXPECT_EQ(buffer->GetSize(), 6);
    // The buffer keeps the caller's pointer and not a copy, so the array has to stay alive as long
    // as the source is used.
    EXPECT_EQ(buffer->GetSource(), indices);
    void* data = nullptr;
    // The offset counts indices, not bytes, and a size of 0 means up to the end: 6 - 2 leaves 4
    // indices to write.
    ASSERT_EQ(buffer->Lock(&data, 2, 0), 1);
    ASSERT_NE(data, nullptr);
    std::fill_n(static_cast<unsigned short*>(data), 4, 0xABCD); // offset 2 to the end
    EXPECT_EQ(buffer->IsLocked(), 1);
    buffer->Unlock();
    EXPECT_EQ(buffer->IsLocked(), 0);
    EXPECT_EQ(buffer->Lock(&data, 7, 0), 0) << "an offset past the end";
    device.DeleteBuffer(handle);
    EXPECT_EQ(device.GetBuffersCount(), 0);
}

TEST_F(RenderNull, ParticleChannelsKeepWhatIsWritten)
{
    const int handle = device.CreateParticleTank(3);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(device.GetParticleTanksCount(), 1);
    // Each particle is drawn as two triangles, so 3 particles give 6.
    EXPECT_EQ(device.GetParticleTank(handle)->GetNumTriangles(), 6);
    tRenderParticleTankLockData lock{};
    ASSERT_EQ(device.LockParticleTank(handle, RENDER_PTANK_COLOR, lock), 1);
    EXPECT_EQ(lock.stride, 4);
    // With a stride of 4 bytes the colours can be indexed as an array of unsigned, and index 2 is
    // the last of the three particles.
    static_cast<unsigned*>(lock.data)[2] = 0x12345678u;
    device.UnlockParticleTank(handle);
    tRenderParticleTankLockData again{};
    // The channel is locked a second time through a new record, so the value must come from the
    // tank and not from the old lock data.
    device.LockParticleTank(handle, RENDER_PTANK_COLOR, again);
    EXPECT_EQ(static_cast<unsigned*>(again.data)[2], 0x12345678u);
}

TEST_F(RenderNull, TargetsOnlyInWindowedParametersWithMarkerHandles)
{
    cRenderTarget target;
    ASSERT_EQ(device.CreateTarget(0, 20, nullptr, target, 1), 1);
    // A width of 0 is raised to 1, while the height of 20 is kept.
    EXPECT_EQ(target.width, 1);
    EXPECT_EQ(target.height, 20);
    EXPECT_EQ(target.kind, RENDER_TARGET_SWAPCHAIN);
    EXPECT_NE(target.depthSurface, nullptr);
    EXPECT_EQ(device.GetTargetsCount(), 2);

    // Changing the parameters of a running device is enough to make CreateTarget refuse. The
    // refused target is not counted, and the one made before stays.
    device.SetParams(Params(0));
    cRenderTarget fullScreen;
    EXPECT_EQ(device.CreateTarget(64, 64, nullptr, fullScreen, 0), 0);
    EXPECT_EQ(device.GetTargetsCount(), 2);
}

// Validation asks the device for a format per texture kind: every kind must be answered, also
// after new parameters, or textured stages would vanish on this device.
TEST_F(RenderNull, EveryTextureKindValidatesAndLoadsAsData)
{
    test::WriteWholeFile(dir.File("rock.tga"), test::EncodeTga({0xFF808080u}, 1, 1, {2, 32, 0x20}));
    cTextureManager textures;
    device.SetParams(Params(1));
    // The kinds are passed as plain numbers, so a new texture kind needs this bound raised to be
    // covered.
    for (unsigned kind = 0; kind < 8; ++kind)
        EXPECT_EQ(textures.CheckValidation(TEXTURE_SOURCE_EMPTY, kind, "target"), 1) << "kind " << kind;
    // Flags that refine a kind are checked apart from the loop, as they may ask for another format
    // than the bare kind.
    EXPECT_EQ(textures.CheckValidation(TEXTURE_SOURCE_EMPTY, TEXTURE_TARGET | TEXTURE_TARGET_ZBUFFER, "z"),
              1);
    EXPECT_EQ(textures.CheckValidation(TEXTURE_SOURCE_EMPTY, TEXTURE_BUMP | TEXTURE_BUMP_LUMINANCE, "b"), 1);

    const int rock = textures.LoadTexture(TEXTURE_SOURCE_FILE, 0, "rock.tga", nullptr, -1, -1, 1);
    ASSERT_GE(rock, 0);
    cTexture* texture = textures.GetTexture(rock);
    EXPECT_STREQ(texture->GetName(), "rock.tga");
    void* bits = nullptr;
    int pitch = 0;
    // Loading gives a handle and a name, but Lock answers 0, so callers must check its result
    // before they touch the bits.
    EXPECT_EQ(texture->Lock(nullptr, &bits, &pitch, 0, 0), 0) << "kept as data, no pixels";
    textures.DeleteTexture(rock);
}
} // namespace
