// cRenderDX: creation, frames and presentation read back in pixels, view and projection, lights,
// gamma, screenshots, the live-object counts and a suspend that keeps every resource.
#include "render_dx/render_dx_fixture.h"

#include "quorblet/render_interface.h"
#include "quorblet/render_screenshot.h"
#include "render/dx/dx_shader_assembly.h"
#include "render/dx/dx_state_cache.h"
#include "render/dx/dx_tables.h"
#include "render/dx/render_dx.h"
#include "render/dx/shader_dx.h"
#include "support/test_support.h"
#include "window/window.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <utility>

namespace
{
using namespace platform;

// Red, green and blue all differ, so a picture read back with its channels swapped does not pass.
constexpr uint32_t kBlue = 0xFF2040C0;

// Channels may differ by one: the gamma ramp scales by 65535 / 256 per step.
::testing::AssertionResult NearColour(uint32_t actual, uint32_t expected)
{
    // Goes through all four bytes, alpha included, so callers whose source has no meaningful alpha
    // must force it to FF first.
    for (int shift = 0; shift < 32; shift += 8)
    {
        // Signed values let the difference fall below zero. 0x40 against 0x41 passes, 0x40 against
        // 0x42 does not.
        const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (a - e > 1 || e - a > 1)
            return ::testing::AssertionFailure() << std::hex << actual << " is not " << expected;
    }
    return ::testing::AssertionSuccess();
}

void ExpectAll(const std::vector<uint32_t>& pixels, uint32_t colour)
{
    // Stops at the first wrong pixel, so a bad picture gives one message and not one for each
    // pixel. The assertion leaves only this helper, and the calling test goes on.
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_TRUE(NearColour(pixels[i], colour)) << "pixel " << i;
}

m4x4 Translation(float x, float y, float z)
{
    // Vectors are rows here, as in Direct3D, so the translation stands in row 3.
    m4x4 m = i4x4;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// The callback is a plain function, so its count is a global, and each test that reads it sets it
// to zero first.
int g_callbacks = 0;
void CountCallback(void*)
{
    ++g_callbacks;
}

// Fixture for tests of the device as a whole. They drive the renderer and then read pixels,
// transforms, lights or states back from the device, so a value the renderer only remembers cannot
// pass for one that was sent. Several tests close, suspend or reopen the renderer, and
// cRenderDX::m_d3dd must be read anew after that because the device behind it changes.
class RenderDXDeviceTest : public test::RenderDXTest
{
protected:
    D3DMATRIX DeviceTransform(D3DTRANSFORMSTATETYPE state)
    {
        D3DMATRIX matrix{};
        EXPECT_EQ(cRenderDX::m_d3dd->GetTransform(state, &matrix), D3D_OK);
        return matrix;
    }
    // A clear of the back buffer, presented.
    void PresentFrame(uint32_t colour)
    {
        ASSERT_EQ(m_render->BeginFrame(colour), 1);
        ASSERT_EQ(m_render->EndFrame(1), 1);
    }
};

TEST_F(RenderDXDeviceTest, InitCreatesTheDeviceWithItsBackBufferAndDepth)
{
    EXPECT_NE(cRenderDX::m_d3d, nullptr);
    EXPECT_NE(cRenderDX::m_d3dd, nullptr);
    EXPECT_STREQ(m_render->GetExtension(), "DX");
    ASSERT_EQ(m_render->GetTargetsCount(), 1);
    const cRenderTarget& back = *m_render->GetTarget(0);
    EXPECT_EQ(back.kind, RENDER_TARGET_BACKBUFFER);
    EXPECT_NE(back.colorSurface, nullptr);
    EXPECT_NE(back.depthSurface, nullptr);
    EXPECT_EQ(back.width, test::kWindowSize);
    // The back buffer is both the first entry of the list and the target selected after Init, so
    // drawing can start without a SetTarget.
    EXPECT_TRUE(back == m_render->GetTarget());
    ASSERT_EQ(m_render->GetZBufferCount(), 1);
    // Slot 0 of the z-buffer list is the back buffer's own depth surface, not a second one.
    EXPECT_EQ(m_render->GetZBuffer(0), back.depthSurface);
    EXPECT_EQ(m_render->GetClippingRect().right, float(test::kWindowSize));
    D3DDISPLAYMODE mode;
    cRenderDX::m_d3dd->GetDisplayMode(&mode);
    // The screen size is that of the display mode and not of the test window.
    EXPECT_EQ(m_render->GetScreenWidth(), int(mode.Width));
    EXPECT_EQ(m_render->GetScreenHeight(), int(mode.Height));
    EXPECT_GT(g_nDXNumStages, 0);
    EXPECT_NE(m_render->GetScratchVertices(), nullptr);
    // Bilinear: linear minification and magnification, point mipmaps.
    EXPECT_EQ(cShaderDX::m_nTextureMinFilter, D3DTEXF_LINEAR);
    EXPECT_EQ(cShaderDX::m_nTextureMagFilter, D3DTEXF_LINEAR);
    EXPECT_EQ(cShaderDX::m_nTextureMipFilter, D3DTEXF_POINT);
}

TEST_F(RenderDXDeviceTest, CapabilitiesComeFromTheAdapter)
{
    const tRenderCapability& caps = m_render->GetCapability();
    D3DCAPS8 device;
    cRenderDX::m_d3dd->GetDeviceCaps(&device);
    // The capability words hold 0 or 1, so the device's flag bit is reduced to that before
    // comparing.
    EXPECT_EQ(caps.word[RENDER_CAP_TNL], (device.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? 1 : 0);
    EXPECT_EQ(caps.word[RENDER_CAP_GAMMA_RAMP], 1);
    EXPECT_EQ(caps.word[RENDER_CAP_TEXTURE_MAX_WIDTH], int(device.MaxTextureWidth));
    EXPECT_EQ(caps.word[RENDER_CAP_CUBEMAP], 1);
    EXPECT_EQ(caps.word[RENDER_CAP_MAX_STAGES], int(device.MaxSimultaneousTextures));
    EXPECT_EQ(caps.word[RENDER_CAP_TEXTURE_MEMORY], int(cRenderDX::m_d3dd->GetAvailableTextureMem()));
    // Word 29 needs both features, while word 37 below follows environment bump mapping alone.
    EXPECT_EQ(caps.word[29], caps.word[RENDER_CAP_ENV_BUMP] && caps.word[RENDER_CAP_PROJECTIVE_TEXTURES]);
    EXPECT_EQ(caps.word[37], caps.word[RENDER_CAP_ENV_BUMP]);
    // These two lists are expected to be fixed: they are compared with constants and not with what
    // the device reports.
    for (int word : {2, 3, 4, 5, 6, 11, 13, 31, 33, 34})
        EXPECT_EQ(caps.word[word], 1) << "word " << word;
    for (int word : {7, 8, 9, 10, 12, 21, 32})
        EXPECT_EQ(caps.word[word], 0) << "word " << word;
}

TEST_F(RenderDXDeviceTest, PostProcessingCapabilityFollowsTheActiveConfiguration)
{
    EXPECT_EQ(m_render->GetCapability().word[RENDER_CAP_POSTPROCESSING], 0) << "no configuration";
    // The interface is a global that the renderer looks at, so the old pointer must be back in
    // place before the test can end.
    cRenderInterface* const saved = renderInterface;
    renderInterface = new cRenderInterface; // default configuration: post-processing on
    // The renderer is closed and opened again so that Init runs with the new interface in place.
    m_render->Close();
    // The result is kept and asserted only after the global is restored. An ASSERT here would
    // return at once, leaving the temporary interface installed for later tests.
    const bool reopened = m_render->Init(test::TestWindow(), test::DefaultParams());
    delete renderInterface;
    renderInterface = saved;
    ASSERT_TRUE(reopened);
    EXPECT_EQ(m_render->GetCapability().word[RENDER_CAP_POSTPROCESSING], 1);
}

TEST_F(RenderDXDeviceTest, AFrameClearedAndPresentedReachesTheFrontBuffer)
{
    EXPECT_EQ(m_render->BeginFrame(), 1);
    // The refused call must leave the first frame open, since the Clear and EndFrame below still
    // belong to it.
    EXPECT_EQ(m_render->BeginFrame(), 0) << "a frame is already begun";
    m_render->Clear(RENDER_CLEAR_COLOR | RENDER_CLEAR_DEPTH, 1.0f, kBlue, 0);
    m_render->EndFrame();
    EXPECT_EQ(m_render->GetFrameBegin(), 0);
    // Read after EndFrame, so the step to frame + 1 can only come from Flip: ending a frame does
    // not count it.
    const unsigned frame = m_render->GetCurrentFrame();
    EXPECT_EQ(m_render->Flip(), 1);
    EXPECT_EQ(m_render->GetCurrentFrame(), frame + 1);
    // The back buffer still holds the picture after it was presented, so it can be compared as
    // well as the front buffer.
    ExpectAll(ReadBackBuffer(), kBlue);
    ExpectAll(ReadFrontBuffer(), kBlue);
}

TEST_F(RenderDXDeviceTest, FlipResetsTheStatistics)
{
    const uint16_t indices[3] = {0, 1, 2};
    const tVXColor vertices[3] = {};
    // These draw calls take their vertex layout from the shader that is set, which must match the
    // tVXColor stride passed below.
    SetDXVertexShader(cRenderDX::m_d3dd, int(g_DXVertexShader[RENDER_VERTEX_COLOR]));
    m_render->BeginFrame();
    // One triangle through the indexed path and one through the plain path make the 2 expected
    // below. All vertices are zero, so no pixel is drawn: the count follows what is submitted.
    m_render->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, vertices, sizeof(tVXColor));
    m_render->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, sizeof(tVXColor));
    EXPECT_EQ(cRender::GetSystemTriangleCount(), 2);
    m_render->EndFrame();
    m_render->Flip();
    EXPECT_EQ(cRender::GetTriangleCount(), 0);
    EXPECT_EQ(cRender::GetFlushesCount(), 0);
}

TEST_F(RenderDXDeviceTest, ViewReachesTheDeviceOnlyWhenDiagonalOrTranslationChange)
{
    const m4x4 view = Translation(1.0f, 2.0f, 3.0f);
    test::cOpenRenderDX* open = m_render;
    open->SetView(view);
    EXPECT_EQ(DeviceTransform(D3DTS_VIEW).m[3][2], 3.0f);
    m4x4 rotated = view;
    // Both changed elements lie off the diagonal and outside the translation row, so SetView takes
    // the matrix for the same one. The renderer's own copy stays old too and keeps agreeing with
    // the device.
    rotated.m[0][1] = 0.5f;
    rotated.m[2][3] = 0.25f;
    open->SetView(rotated);
    EXPECT_EQ(DeviceTransform(D3DTS_VIEW).m[0][1], 0.0f) << "off-diagonal changes are not sent";
    EXPECT_EQ(m_render->GetViewMatrix().m[0][1], 0.0f);
    // Moving y from 2 to 5 is a change SetView does see, and it then sends the whole matrix,
    // including the element it passed over before.
    rotated.m[3][1] = 5.0f;
    open->SetView(rotated);
    EXPECT_EQ(DeviceTransform(D3DTS_VIEW).m[0][1], 0.5f);

    m4x4 proj = i4x4;
    proj.m[0][0] = 2.0f;
    proj.m[2][3] = 1.0f;
    open->SetProj(proj);
    EXPECT_EQ(DeviceTransform(D3DTS_PROJECTION).m[0][0], 2.0f);
    // The full product: the projection's last column is not affine.
    const m4x4& v = m_render->GetViewMatrix();
    // The product is view times projection. For row 3, column 3 it is 3 * 1 + 1 * 1 = 4, as the
    // view's row is (1, 5, 3, 1) and the projection's column (0, 0, 1, 1). A shortcut that took
    // the last column to be 0, 0, 0, 1 would give 1.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += v.m[row][k] * proj.m[k][column];
            EXPECT_FLOAT_EQ(m_render->GetViewProjMatrix().m[row][column], sum) << row << ", " << column;
        }
}

TEST_F(RenderDXDeviceTest, LightsReachTheDeviceWithTheirTypeRaisedByOne)
{
    tRenderLight directional{};
    // The renderer numbers light types one below Direct3D, so a type copied over unchanged would
    // give the device the wrong kind of light.
    directional.type = RENDER_LIGHT_DIRECTIONAL;
    directional.diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    directional.direction = {0.0f, 0.0f, 1.0f};
    tRenderLight point{};
    point.type = RENDER_LIGHT_POINT;
    point.range = 10.0f;
    m_render->SetLight(0, directional);
    m_render->SetLight(1, point);
    m_render->SetAmbient(0xFF102030u);
    m_render->ApplyLights(2);
    D3DLIGHT8 light{};
    cRenderDX::m_d3dd->GetLight(0, &light);
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(light.Diffuse.g, 0.5f);
    cRenderDX::m_d3dd->GetLight(1, &light);
    EXPECT_EQ(light.Type, D3DLIGHT_POINT);
    EXPECT_EQ(light.Range, 10.0f);
    // Two lights applied set bits 0 and 1.
    EXPECT_EQ(m_render->GetLightEnableMask(), 0x3u);
    EXPECT_EQ(m_render->GetLightsCount(), 2);
    DWORD ambient = 0;
    cRenderDX::m_d3dd->GetRenderState(D3DRS_AMBIENT, &ambient);
    EXPECT_EQ(ambient, 0xFF102030u);
    // The state cache must hold what the device holds, or later comparisons against it would be
    // made with a wrong value.
    EXPECT_EQ(g_DXRenderState[DXRS_AMBIENT].value, ambient);

    // A smaller count must also switch off what the earlier call switched on: light 1 goes dark
    // and light 0 stays lit.
    m_render->ApplyLights(1);
    // Starts at 1 so that the false below must have been written by the device. It is then 0 when
    // light 0 is read, which makes that check count as well.
    BOOL enabled = 1;
    cRenderDX::m_d3dd->GetLightEnable(1, &enabled);
    EXPECT_FALSE(enabled);
    cRenderDX::m_d3dd->GetLightEnable(0, &enabled);
    EXPECT_TRUE(enabled);
}

TEST_F(RenderDXDeviceTest, NeutralGammaGivesTheLinearRamp)
{
    D3DGAMMARAMP ramp{};
    cRenderDX::m_d3dd->GetGammaRamp(&ramp);
    for (int i = 0; i < 256; ++i)
    {
        // The step is a 256th and the result is cut, not rounded: entry 128 gives 32767 and entry
        // 255 gives 65279, so even a neutral ramp ends below 65535.
        const WORD expected = WORD(float(i) / 256.0f * 65535.0f);
        ASSERT_EQ(ramp.red[i], expected) << i;
        ASSERT_EQ(ramp.blue[i], expected) << i;
    }
    m_render->SetBrightness(200); // +1.5: every entry saturates
    m_render->ApplyGamma();
    cRenderDX::m_d3dd->GetGammaRamp(&ramp);
    // Entry 0 is the darkest, so when it reaches the maximum the brighter ones have nowhere higher
    // to go.
    EXPECT_EQ(ramp.green[0], 65535);
}

TEST_F(RenderDXDeviceTest, ScreenShotIsRefusedWithoutCallbackOrInsideAFrame)
{
    cRender::RegisterScreenShotCallBack(nullptr);
    cRenderScreenShot shot;
    m_render->TakeScreenShot(&shot, nullptr);
    EXPECT_EQ(shot.GetData(), nullptr);
    // With a callback registered, the open frame is the only reason left for the second refusal.
    // Neither refusal may fill the shot or run the callback.
    cRender::RegisterScreenShotCallBack(CountCallback);
    g_callbacks = 0;
    m_render->BeginFrame();
    m_render->TakeScreenShot(&shot, nullptr);
    m_render->EndFrame();
    EXPECT_EQ(shot.GetData(), nullptr);
    EXPECT_EQ(g_callbacks, 0);
    // The registration is static in cRender and would outlive this test.
    cRender::RegisterScreenShotCallBack(nullptr);
}

// In a window the shot is the window's picture, the size of the back buffer and filled by it,
// wherever the window lies on the screen.
TEST_F(RenderDXDeviceTest, ScreenShotEqualsThePresentedFrame)
{
    PresentFrame(kBlue);
    cRender::RegisterScreenShotCallBack(CountCallback);
    g_callbacks = 0;
    // Read once, before the window is moved, so both shots are held against the same picture.
    const std::vector<uint32_t> front = ReadFrontBuffer();
    // The second position catches a shot that forgets to add the window's offset on the screen.
    for (const auto& [left, top] : {std::pair{0, 0}, std::pair{100, 40}})
    {
        SCOPED_TRACE(left);
        platform::SetWindowPos(test::TestWindow(), left, top, test::kWindowSize, test::kWindowSize, 0);
        cRenderScreenShot shot;
        m_render->TakeScreenShot(&shot, nullptr);
        ASSERT_EQ(shot.GetWidth(), test::kWindowSize);
        ASSERT_EQ(shot.GetHeight(), test::kWindowSize);
        // Compared pixel by pixel with alpha forced to FF on both sides, so only the colours have
        // to agree.
        for (int y = 0; y < test::kWindowSize; ++y)
            for (int x = 0; x < test::kWindowSize; ++x)
                ASSERT_EQ(shot.GetData()[size_t(y) * shot.GetWidth() + x] | 0xFF000000u,
                          front[size_t(y) * test::kWindowSize + x] | 0xFF000000u)
                    << x << ", " << y;
        // The loop only shows that shot and front buffer are equal; this shows that they hold the
        // blue that was presented.
        EXPECT_TRUE(NearColour(shot.GetData()[0] | 0xFF000000u, kBlue));
    }
    // Other tests use the same window, so it goes back to the corner of the screen.
    platform::SetWindowPos(test::TestWindow(), 0, 0, test::kWindowSize, test::kWindowSize, 0);
    cRender::RegisterScreenShotCallBack(nullptr);
    // One callback for each of the two shots.
    EXPECT_EQ(g_callbacks, 2);
}

TEST_F(RenderDXDeviceTest, SnapShootWritesADatedBottomUpTga)
{
    PresentFrame(kBlue);
    // The file name depends on the time of the shot and cannot be known beforehand, so it is found
    // as the name that was not in the directory before.
    std::set<std::string> existing;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        existing.insert(entry.path().filename().string());
    m_render->SnapShoot();
    std::string written;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (!existing.count(entry.path().filename().string())) written = entry.path().filename().string();
    // If no file appeared, written is empty and fails the pattern here, before anything is opened
    // or removed.
    ASSERT_TRUE(std::regex_match(written, std::regex("[0-9]{10}\\.tga"))) << written;
    std::ifstream file(written, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    // Removed as soon as it is read, so a failing check below leaves no picture behind to be
    // listed by the next run.
    std::filesystem::remove(written);
    // The picture covers the whole screen and not just the window.
    const int width = m_render->GetScreenWidth(), height = m_render->GetScreenHeight();
    // An 18-byte header and four bytes for each pixel, with nothing after them.
    ASSERT_EQ(bytes.size(), 18 + size_t(width) * height * 4);
    // Type 2 is an uncompressed true-colour image. The sizes that follow are stored low byte
    // first, hence the shift of the second byte.
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[12] | bytes[13] << 8, width);
    EXPECT_EQ(bytes[14] | bytes[15] << 8, height);
    EXPECT_EQ(bytes[16], 32);
    // Eight alpha bits, with the bit for a top-down image clear: the first row in the file is the
    // bottom of the screen.
    EXPECT_EQ(bytes[17], 8);
    // The top-left pixel of the screen is in the last row of the file: blue, green, red, alpha.
    const size_t topLeft = 18 + size_t(height - 1) * width * 4;
    uint32_t pixel;
    // Copied because the offset is not a multiple of four, so the bytes cannot be read in place as
    // an aligned integer. On a little-endian machine blue, green, red, alpha reads as 0xAARRGGBB.
    std::memcpy(&pixel, &bytes[topLeft], 4);
    // Holds because the test window covers the top-left corner of the screen.
    EXPECT_TRUE(NearColour(pixel | 0xFF000000u, kBlue));
}

TEST_F(RenderDXDeviceTest, HelpersCountLiveObjects)
{
    const int vertexBuffers = m_render->GetVertexBufferCount();
    const int indexBuffers = m_render->GetIndexBufferCount();
    const tVXColor vertices[3] = {};
    unsigned short indices[3] = {0, 1, 2};
    const int vb = m_render->CreateVertexBuffer(RENDER_VERTEX_COLOR, const_cast<tVXColor*>(vertices), 3);
    const int ib = m_render->CreateIndexBuffer(indices, 3);
    EXPECT_EQ(m_render->GetVertexBufferCount(), vertexBuffers + 1);
    EXPECT_EQ(m_render->GetIndexBufferCount(), indexBuffers + 1);
    m_render->DeleteBuffer(vb);
    m_render->DeleteBuffer(ib);
    EXPECT_EQ(m_render->GetVertexBufferCount(), vertexBuffers);
    EXPECT_EQ(m_render->GetIndexBufferCount(), indexBuffers);

    // A stream the device refuses: the handle becomes -1 and nothing is counted.
    const DWORD badTokens[3] = {0xFFFF0101, 0x12345678, 0x0000FFFF};
    DWORD handle = 0;
    EXPECT_NE(m_render->CreatePixelShader(badTokens, &handle), D3D_OK);
    EXPECT_EQ(handle, DWORD(-1));
    EXPECT_EQ(m_render->GetPixelShaderCount(), 0);
    // The handle left by the failed creation is refused, and the count must stay at 0 and not fall
    // to -1.
    EXPECT_EQ(m_render->DeletePixelShader(DWORD(-1)), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_render->GetPixelShaderCount(), 0);
    // Unlike a failed CreatePixelShader, which sets the handle to -1, a file that cannot be loaded
    // gives 0. Callers have to test for the value of the function they used.
    EXPECT_EQ(m_render->LoadPixelShader("missing.psh"), 0u);

    // Assembled programs are created on the device and counted until deleted.
    std::vector<DWORD> pixelTokens;
    const std::string pixelText = "ps.1.1\nmov r0, v0\n";
    ASSERT_EQ(DXAssembleShader(pixelText.data(), UINT(pixelText.size()), pixelTokens), D3D_OK);
    ASSERT_EQ(m_render->CreatePixelShader(pixelTokens.data(), &handle), D3D_OK);
    EXPECT_EQ(m_render->GetPixelShaderCount(), 1);
    EXPECT_EQ(m_render->DeletePixelShader(handle), D3D_OK);
    EXPECT_EQ(m_render->GetPixelShaderCount(), 0);

    std::vector<DWORD> vertexTokens;
    const std::string vertexText = "vs.1.1\nmov oPos, v0\n";
    ASSERT_EQ(DXAssembleShader(vertexText.data(), UINT(vertexText.size()), vertexTokens), D3D_OK);
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    // The declaration feeds one three-float position from stream 0 into v0, the single input the
    // program reads.
    ASSERT_EQ(m_render->CreateVertexShader(declaration, vertexTokens.data(), &handle, 0), D3D_OK);
    EXPECT_EQ(m_render->GetVertexShaderCount(), 1);
    EXPECT_EQ(m_render->DeleteVertexShader(handle), D3D_OK);
    EXPECT_EQ(m_render->GetVertexShaderCount(), 0);
}

TEST_F(RenderDXDeviceTest, SuspendAndRestoreKeepEveryResource)
{
    tVXColor vertices[3] = {{{1.0f, 2.0f, 3.0f}, 0xFF00FF00u, 0.5f, 0.25f},
                            {{4.0f, 5.0f, 6.0f}, 0xFFFF0000u, 1.0f, 0.0f},
                            {{7.0f, 8.0f, 9.0f}, 0xFF0000FFu, 0.0f, 1.0f}};
    const int vb = m_render->CreateVertexBuffer(RENDER_VERTEX_COLOR, vertices, 3);
    const int tank = m_render->CreateParticleTank(8);
    const int zbuffer = m_render->CreateZBuffer(32, 32, PF_D24S8);
    ASSERT_GE(vb, 0);
    ASSERT_GE(tank, 0);
    ASSERT_GE(zbuffer, 0);
    tRenderParticleTankLockData lock;
    ASSERT_EQ(m_render->LockParticleTank(tank, RENDER_PTANK_POSITION, lock), 1);
    // One particle well inside the tank gets a value that is looked for after the device has been
    // replaced.
    static_cast<tVect3*>(lock.data)[5] = {1.0f, 2.0f, 3.0f};
    m_render->UnlockParticleTank(tank);

    // Suspending gives up the device itself, so whatever is to survive has to be kept outside it
    // and put back by RenderRestore.
    EXPECT_EQ(m_render->RenderSuspend(), 1);
    EXPECT_EQ(cRenderDX::m_d3dd, nullptr);
    EXPECT_EQ(m_render->GetCurrentFrame() % 2, 0u) << "presentation ends on the first buffer";
    m_render->RenderRestore();
    ASSERT_NE(cRenderDX::m_d3dd, nullptr);

    // Looked up again by handle: handles stay valid over a suspend, and the buffer must hold the
    // same bytes as before.
    cRenderBuffer* buffer = m_render->GetBuffer(vb);
    ASSERT_NE(buffer, nullptr);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(&data, 0, buffer->GetMemSize()), 1);
    EXPECT_EQ(std::memcmp(data, vertices, sizeof vertices), 0);
    buffer->Unlock();
    ASSERT_NE(m_render->GetParticleTank(tank), nullptr);
    EXPECT_EQ(m_render->GetParticleTank(tank)->GetNumParticles(), 8);
    ASSERT_EQ(m_render->LockParticleTank(tank, RENDER_PTANK_POSITION, lock), 1);
    EXPECT_EQ(static_cast<tVect3*>(lock.data)[5].z, 3.0f);
    // Values kept from the old device would claim states that the new one was never given.
    EXPECT_EQ(g_DXRenderState[DXRS_ZENABLE].value, DX_STATE_UNKNOWN)
        << "a new device starts with an unknown cache";
    // The restored device must also draw and present, not merely exist.
    PresentFrame(kBlue);
    ExpectAll(ReadFrontBuffer(), kBlue);
}
} // namespace

namespace
{
// Every call the game may make while the device is missing, none of which may reach it.
void CallEverything(test::cOpenRenderDX& render)
{
    render.Clear(RENDER_CLEAR_COLOR | RENDER_CLEAR_DEPTH, 1.0f, 0, 0);
    // SetView is not called by name in this function, though its refusal is looked for in the log;
    // it is reached from inside other calls such as this one.
    render.SetCamera(cRenderCamera());
    render.SetViewPort(tRenderRect<float>{0.0f, 0.0f, 8.0f, 8.0f}, 1);
    render.RestoreTarget(1);
    render.ApplyLights(2);
    render.ApplyGamma();
    tVXColor vertex = {{0.0f, 0.0f, 0.0f}, 0xFFFFFFFFu, 0.0f, 0.0f};
    // The result is not checked here or on the next line: these calls only have to return without
    // touching the missing device.
    render.CreateVertexBuffer(RENDER_VERTEX_COLOR, &vertex, 1);
    render.CreateZBuffer(8, 8, PF_D24S8);
    cRenderTarget target;
    EXPECT_EQ(render.CreateTarget(8, 8, test::TestWindow(), target, 1), 0);
    EXPECT_EQ(render.BeginFrame(), 0);
    render.EndFrame();
    EXPECT_EQ(render.Flip(), 0);
    // A second suspend is refused as well, so the first one's saved state is not overwritten by an
    // empty one.
    EXPECT_EQ(render.RenderSuspend(), 0);
}
} // namespace

TEST_F(RenderDXDeviceTest, CallsWhileSuspendedAreRefusedAndLogged)
{
    ASSERT_EQ(m_render->RenderSuspend(), 1);
    // Capturing starts after the successful suspend, so the log holds only what the refused calls
    // write.
    test::LogCapture log;
    CallEverything(*m_render);
    for (const char* call :
         {"Clear", "SetView", "SetViewPort", "ApplyLights", "CreateTarget", "BeginFrame", "RenderSuspend"})
        EXPECT_NE(log.Text().find(std::string(call) + " refused: no render device"), std::string::npos)
            << call << "\n"
            << log.Text();
    // The refused calls must not have spoiled what was saved: the restore still has to give a
    // device that presents a frame.
    m_render->RenderRestore();
    ASSERT_NE(cRenderDX::m_d3dd, nullptr);
    PresentFrame(kBlue);
    ExpectAll(ReadFrontBuffer(), kBlue);
}

TEST_F(RenderDXDeviceTest, RestoreWithoutASuspendKeepsTheDevice)
{
    test::LogCapture log;
    // With a device in place the call must do nothing but log. The frame below shows that the
    // device was neither dropped nor left half rebuilt.
    m_render->RenderRestore();
    EXPECT_NE(log.Text().find("RenderRestore refused: the device is not suspended"), std::string::npos)
        << log.Text();
    ASSERT_NE(cRenderDX::m_d3dd, nullptr);
    PresentFrame(kBlue);
    ExpectAll(ReadFrontBuffer(), kBlue);
}

TEST_F(RenderDXDeviceTest, CallsAfterAFailedInitAreRefused)
{
    // The fixture has already opened the renderer, so it is closed first and the failing Init
    // starts without a device.
    m_render->Close();
    tRenderParam params = test::DefaultParams();
    params.word[RPARAM_WIDTH] = 0; // no back buffer of no size
    params.word[RPARAM_HEIGHT] = 0;
    ASSERT_EQ(m_render->Init(nullptr, params), 0);
    test::LogCapture log;
    // A failed Init is not a suspend, so the restore must not create a device either; the null
    // pointer is checked below, after all the other calls.
    m_render->RenderRestore();
    CallEverything(*m_render);
    EXPECT_EQ(cRenderDX::m_d3dd, nullptr);
    EXPECT_NE(log.Text().find("Clear refused"), std::string::npos) << log.Text();
}
