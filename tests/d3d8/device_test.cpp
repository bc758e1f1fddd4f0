// Frames and presentation: clears, viewports, scenes, transforms, the front buffer, surface
// copies, additional swap chains, gamma and reference counts.
#include "d3d8_fixture.h"
#include "windowed_parameters.h"

#include "window/window.h"

#include <epoxy/gl.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <limits>

namespace test
{
namespace
{
using namespace platform;

TEST_F(D3D8Test, ClearFillsTheTargetWithTheColour)
{
    // The three colour bytes differ, so channels swapped in the clear or in the readback would
    // show.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF123456,
                              1.0f, 0),
              D3D_OK);
    EXPECT_THAT(ReadBackBuffer(), ::testing::Each(0xFF123456u));
}

TEST_F(D3D8Test, ClearStaysInsideTheViewportAndRectangles)
{
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
    // Covers x 8 to 23 and y 4 to 11; the red clear below passes no rectangles and must still stop
    // at these edges.
    const D3DVIEWPORT8 viewport{8, 4, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
    // The viewport cuts the first rectangle to x 8 to 9, y 4 to 5, and the second to x 20 to 23, y
    // 10 to 11.
    const D3DRECT rects[2] = {{0, 0, 10, 6}, {20, 10, 40, 40}}; // both cut by the viewport
    ASSERT_EQ(m_device->Clear(2, rects, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    // Indices are y * kSize + x. The black samples lie one pixel outside the viewport on its top,
    // left, right and bottom sides. (9, 6) is inside the viewport but just below the first
    // rectangle, so it keeps the red.
    EXPECT_EQ(pixels[3 * kSize + 8], kBlack);
    EXPECT_EQ(pixels[4 * kSize + 7], kBlack);
    EXPECT_EQ(pixels[4 * kSize + 8], kGreen);
    EXPECT_EQ(pixels[5 * kSize + 9], kGreen);
    EXPECT_EQ(pixels[6 * kSize + 9], kRed);
    EXPECT_EQ(pixels[11 * kSize + 23], kGreen);
    EXPECT_EQ(pixels[11 * kSize + 24], kBlack);
    EXPECT_EQ(pixels[12 * kSize + 23], kBlack);
}

TEST_F(D3D8Test, ClearingDepthNeedsADepthSurface)
{
    // D3DFMT_UNKNOWN makes the fixture create a device without a depth surface. Asking for depth
    // then fails the combined clear, while the target alone can still be cleared.
    ASSERT_EQ(CreateDevice(D3DFMT_UNKNOWN), D3D_OK);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kRed, 1.0f, 0),
              D3DERR_INVALIDCALL);
    IDirect3DSurface8* depth = nullptr;
    EXPECT_EQ(m_device->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
    // D16 has depth but no stencil bits, so a stencil clear has nothing to act on.
    ASSERT_EQ(CreateDevice(D3DFMT_D16), D3D_OK);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_STENCIL, kRed, 1.0f, 0), D3DERR_INVALIDCALL);
}

TEST_F(D3D8Test, ScreenPositionsAreRelativeToTheScreenNotTheViewport)
{
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
    // Covers 16 to 47 both ways. Were positions taken relative to the viewport, the quad would
    // land at x 24 to 39, y 36 to 39, and the pixel at (16, 20) would stay black.
    const D3DVIEWPORT8 viewport{16, 16, 32, 32, 0.0f, 1.0f};
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    DrawQuad(8, 20, 24, 24, kRed); // clipped to the viewport on the left
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(pixels[20 * kSize + 15], kBlack);
    EXPECT_EQ(pixels[20 * kSize + 16], kRed);
    EXPECT_EQ(pixels[23 * kSize + 23], kRed);
    EXPECT_EQ(pixels[24 * kSize + 23], kBlack);
}

// Past the right edge, sizes that wrap around when added to the corner, empty ones.
TEST_F(D3D8Test, ViewportOutsideTheTargetIsRefused)
{
    // As an unsigned value this is 4294967286, and 20 plus it wraps round to 10. A check that only
    // compared the sum with 64 would accept it; likewise 0xFFFFFFF0 + 32 gives 16.
    const DWORD wrapped = DWORD(-10);
    const D3DVIEWPORT8 refused[] = {{60, 0, 8, 8, 0.0f, 1.0f},
                                    {20, 20, wrapped, wrapped, 0.0f, 1.0f},
                                    {0, 0, 0xFFFFFFFFu, 8, 0.0f, 1.0f},
                                    {0xFFFFFFF0u, 0, 32, 8, 0.0f, 1.0f},
                                    {0, 0, 0, 8, 0.0f, 1.0f}};
    for (const D3DVIEWPORT8& viewport : refused)
    {
        SCOPED_TRACE(testing::Message()
                     << viewport.X << " " << viewport.Y << " " << viewport.Width << " " << viewport.Height);
        EXPECT_EQ(m_device->SetViewport(&viewport), D3DERR_INVALIDCALL);
        // A refused call must leave the full-target viewport in force. The GL error check shows
        // that the bad values did not reach GL and fail there.
        D3DVIEWPORT8 current;
        ASSERT_EQ(m_device->GetViewport(&current), D3D_OK);
        EXPECT_EQ(current.Width, kSize);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Every pixel of a lockable 32-bit surface set to the colour.
void FillSurface(IDirect3DSurface8* surface, D3DCOLOR colour)
{
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    // Pitch is in bytes and may be larger than Width * 4, so each row's start is found on a byte
    // pointer before the cast to pixels.
    for (UINT y = 0; y < desc.Height; ++y)
        std::fill_n(reinterpret_cast<uint32_t*>(static_cast<BYTE*>(locked.pBits) + size_t(y) * locked.Pitch),
                    desc.Width, colour);
    surface->UnlockRect();
}

TEST_F(D3D8Test, ScenesDoNotNest)
{
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
    // A new device is in no scene, so there is nothing to end. The refused second BeginScene
    // further down must leave the first scene open, or the final EndScene would fail.
    EXPECT_EQ(m_device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->EndScene(), D3D_OK);
}

TEST_F(D3D8Test, TransformSlotsKeepTheirMatrices)
{
    // All sixteen values differ, so a transposed matrix is noticed: m[3][1] is 14, while its
    // mirror m[1][3] is 8.
    const D3DMATRIX matrix{{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
    for (D3DTRANSFORMSTATETYPE slot :
         {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE7, D3DTS_WORLD, D3DTS_WORLD1})
    {
        ASSERT_EQ(m_device->SetTransform(slot, &matrix), D3D_OK);
        D3DMATRIX read;
        ASSERT_EQ(m_device->GetTransform(slot, &read), D3D_OK);
        EXPECT_EQ(read.m[3][1], 14.0f);
    }
    // The value 1 names no transform; D3DTS_VIEW, the lowest one used here, is 2.
    EXPECT_EQ(m_device->SetTransform(D3DTRANSFORMSTATETYPE(1), &matrix), D3DERR_INVALIDCALL);
}

// The front buffer holds what the last Present showed, whatever is drawn after it.
TEST_F(D3D8Test, FrontBufferReturnsThePresentedImage)
{
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
    DrawQuad(0, 0, 8, 8, kRed);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // This changes the back buffer only. Green in the pixels read below would mean the front
    // buffer was taken from the wrong image.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(m_device->GetDisplayMode(&mode), D3D_OK);
    IDirect3DSurface8* screen = nullptr;
    // GetFrontBuffer fills a surface the size of the display mode, not of the window, so the rows
    // below are mode.Width pixels long.
    ASSERT_EQ(m_device->CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, &screen), D3D_OK);
    ASSERT_EQ(m_device->GetFrontBuffer(screen), D3D_OK);
    const std::vector<uint32_t> pixels = ReadPixels(screen);
    // The window lies at the desktop's origin.
    EXPECT_EQ(pixels[0], kRed);
    EXPECT_EQ(pixels[7 * mode.Width + 7], kRed);
    EXPECT_EQ(pixels[8 * mode.Width + 8], kBlue);
    // The window's last pixel, (63, 63), shows that the whole 64 x 64 image arrived and not only
    // its corner.
    EXPECT_EQ(pixels[(kSize - 1) * mode.Width + kSize - 1], kBlue);
    screen->Release();

    IDirect3DSurface8* wrongFormat = nullptr;
    // The front buffer is handed out as A8R8G8B8 only; a 16-bit surface is refused rather than
    // converted.
    ASSERT_EQ(m_device->CreateImageSurface(kSize, kSize, D3DFMT_R5G6B5, &wrongFormat), D3D_OK);
    EXPECT_EQ(m_device->GetFrontBuffer(wrongFormat), D3DERR_INVALIDCALL);
    wrongFormat->Release();
}

TEST_F(D3D8Test, CopyRectsMovesRectanglesToPoints)
{
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
    DrawQuad(0, 0, 4, 4, kRed);
    DrawQuad(4, 0, 8, 4, kGreen);
    IDirect3DSurface8* backBuffer = nullptr;
    ASSERT_EQ(m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(m_device->CreateImageSurface(16, 16, D3DFMT_X8R8G8B8, &image), D3D_OK);
    // Rectangle i goes to point i. The red square lands on x 12 to 15, y 12 to 15 and the green
    // one on x 0 to 3, y 8 to 11; the checks read two opposite corners of each.
    const tRect rects[2] = {{0, 0, 4, 4}, {4, 0, 8, 4}};
    const tPoint points[2] = {{12, 12}, {0, 8}};
    ASSERT_EQ(m_device->CopyRects(backBuffer, rects, 2, image, points), D3D_OK);
    const std::vector<uint32_t> copied = ReadPixels(image);
    EXPECT_EQ(copied[12 * 16 + 12], kRed);
    EXPECT_EQ(copied[15 * 16 + 15], kRed);
    EXPECT_EQ(copied[8 * 16 + 0], kGreen);
    EXPECT_EQ(copied[11 * 16 + 3], kGreen);

    // And back into the back buffer, GPU side.
    const tRect from{12, 12, 16, 16};
    // The red square at 12 to 15 moves to 32 to 35, so (33, 33) lies inside the copy.
    const tPoint to{32, 32};
    ASSERT_EQ(m_device->CopyRects(image, &from, 1, backBuffer, &to), D3D_OK);
    EXPECT_EQ(ReadBackBuffer()[33 * kSize + 33], kRed);

    // The right and bottom edges at 20 pass the end of the 16 x 16 image. The copy is refused, not
    // clipped.
    const tRect outside{8, 8, 20, 20};
    EXPECT_EQ(m_device->CopyRects(image, &outside, 1, backBuffer, nullptr), D3DERR_INVALIDCALL);
    IDirect3DSurface8* otherFormat = nullptr;
    // Both formats have 32 bits a pixel and differ only in alpha, yet CopyRects does not convert,
    // so the pair is refused.
    ASSERT_EQ(m_device->CreateImageSurface(16, 16, D3DFMT_A8R8G8B8, &otherFormat), D3D_OK);
    EXPECT_EQ(m_device->CopyRects(image, nullptr, 0, otherFormat, nullptr), D3DERR_INVALIDCALL);
    otherFormat->Release();
    image->Release();
    backBuffer->Release();
}

// Inverted, empty or out-of-surface rectangles, and points that put them outside the destination
// (or past the largest coordinate), are refused before anything is copied, even after good ones.
TEST_F(D3D8Test, CopyRectsRefusesBadRectanglesBeforeCopyingAny)
{
    IDirect3DSurface8* source = nullptr;
    IDirect3DSurface8* destination = nullptr;
    ASSERT_EQ(m_device->CreateImageSurface(16, 16, D3DFMT_X8R8G8B8, &source), D3D_OK);
    ASSERT_EQ(m_device->CreateImageSurface(16, 16, D3DFMT_X8R8G8B8, &destination), D3D_OK);
    FillSurface(source, kRed);
    FillSurface(destination, kBlack);
    const tRect good{0, 0, 4, 4};
    const tPoint origin{0, 0};
    // Adding the rectangle's width of 4 to a point this large overflows a signed 32-bit
    // coordinate. A wrapped sum is negative and would look smaller than the surface's 16 pixels,
    // so the bounds check has to survive it. The plain case is x 14, where 14 + 4 = 18 exceeds 16.
    const int32_t largest = std::numeric_limits<int32_t>::max();
    const struct
    {
        tRect rect;
        tPoint point;
    } refused[] = {{{8, 8, 4, 4}, origin},           {{4, 4, 4, 8}, origin},      {{-4, 0, 4, 4}, origin},
                   {{0, 0, 17, 4}, origin},          {{0, 0, 4, 4}, {14, 0}},     {{0, 0, 4, 4}, {-1, 0}},
                   {{0, 0, 4, 4}, {largest - 1, 0}}, {{0, 0, 4, 4}, {0, largest}}};
    for (const auto& bad : refused)
    {
        SCOPED_TRACE(testing::Message()
                     << bad.rect.left << " " << bad.rect.top << " " << bad.rect.right << " "
                     << bad.rect.bottom << " at " << bad.point.x << " " << bad.point.y);
        // The good rectangle comes first on purpose. Code that checked and copied one rectangle at
        // a time would leave a red 4 x 4 corner in the destination before refusing the second.
        const tRect rects[2] = {good, bad.rect};
        const tPoint points[2] = {origin, bad.point};
        EXPECT_EQ(m_device->CopyRects(source, rects, 2, destination, points), D3DERR_INVALIDCALL);
        EXPECT_THAT(ReadPixels(destination), ::testing::Each(kBlack));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    destination->Release();
    source->Release();
}

TEST_F(D3D8Test, AdditionalSwapChainDrawsIntoItsOwnBackBuffer)
{
    // The window class is the one the fixture registers in SetUp; its name is repeated here
    // because the constant is private to the fixture's source.
    const tWindowHandle second = CreateWindow("D3D8Test", "second", WS_POPUP, 0, 0, 32, 16, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(32, 16, second);
    IDirect3DSwapChain8* swapChain = nullptr;
    ASSERT_EQ(m_device->CreateAdditionalSwapChain(&parameters, &swapChain), D3D_OK);
    IDirect3DSurface8* chainBuffer = nullptr;
    ASSERT_EQ(swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &chainBuffer), D3D_OK);
    // This reference keeps the device's own target at hand, so that it can be set again once the
    // swap chain has been drawn to.
    IDirect3DSurface8* deviceBuffer = nullptr;
    ASSERT_EQ(m_device->GetRenderTarget(&deviceBuffer), D3D_OK);

    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(chainBuffer, nullptr), D3D_OK);
    D3DVIEWPORT8 viewport;
    ASSERT_EQ(m_device->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.Width, 32u); // a new target resets the viewport
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
    DrawQuad(0, 0, 16, 16, kRed);
    ASSERT_EQ(swapChain->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Drawing goes on into the swap chain after its Present.
    DrawQuad(16, 0, 32, 16, kGreen);
    // The chain's buffer is 32 pixels wide, so rows are 32 long. Red at (5, 5) was drawn before
    // the Present and must still be there after it; green at (20, 5) was drawn afterwards.
    const std::vector<uint32_t> chain = ReadPixels(chainBuffer);
    EXPECT_EQ(chain[5 * 32 + 5], kRed);
    EXPECT_EQ(chain[5 * 32 + 20], kGreen);

    // Returning to the first target must show its blue untouched by the clear and quads sent to
    // the chain.
    ASSERT_EQ(m_device->SetRenderTarget(deviceBuffer, nullptr), D3D_OK);
    EXPECT_EQ(ReadBackBuffer()[5 * kSize + 5], kBlue);
    deviceBuffer->Release();
    chainBuffer->Release();
    // The device has already let go of the chain's buffer and chainBuffer is released, so a count
    // of 0 shows that no other reference to the chain remains. Its window is destroyed only after
    // that.
    EXPECT_EQ(swapChain->Release(), 0u);
    DestroyWindow(second);
}

// A pixel of the picture presented in the window (x, y from the top left), read from the window's
// own front buffer in the device's context.
uint32_t PresentedPixel(UINT x, UINT y, UINT height)
{
    // The device works in this same context, so the read binding is saved here and put back after
    // the read.
    GLint readFramebuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The read buffer belongs to the framebuffer currently bound, so framebuffer 0 must be bound
    // first.
    glReadBuffer(GL_FRONT);
    uint8_t rgba[4] = {};
    // GL counts rows from the bottom: with a height of 64, y 1 is read from row 62. height must
    // therefore be the window's own client height.
    glReadPixels(GLint(x), GLint(height - 1 - y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    // Packs the bytes in A8R8G8B8 order, with alpha forced to 0xFF so that the result compares
    // directly with the colour constants.
    return 0xFF000000u | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
}

TEST_F(D3D8Test, GammaRampIsKept)
{
    D3DGAMMARAMP ramp;
    m_device->GetGammaRamp(&ramp);
    // The ramp a new device starts with maps each level to itself. Multiplying by 257 spreads 0 to
    // 255 over the full 16 bits: 255 * 257 = 65535.
    EXPECT_EQ(ramp.red[255], 0xFFFF);
    EXPECT_EQ(ramp.green[128], 128 * 257);
    // An inverting ramp: entry 0 becomes 65535 and entry 255 becomes 0. Any place where it is
    // applied changes the picture beyond doubt.
    for (UINT i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD(65535 - i * 257);
    m_device->SetGammaRamp(D3DSGR_NO_CALIBRATION, &ramp);
    D3DGAMMARAMP read;
    m_device->GetGammaRamp(&read);
    EXPECT_EQ(read.blue[0], 65535);
    // Windowed, the ramp does not reach the presented image.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // With the ramp applied this pixel would be cyan, so plain red shows the windowed image
    // bypasses it.
    EXPECT_EQ(PresentedPixel(1, 1, kSize), kRed);
}

// In full screen the ramp is applied by a pass of its own; drawing goes on as before after it.
TEST_F(D3D8Test, FullScreenGammaPassLeavesTheDeviceStatesAlone)
{
    // Only one device may exist at a time, so the fixture's windowed one goes first. The pointer
    // is nulled in case an assertion fails before the new device is stored in it.
    m_device->Release();
    m_device = nullptr;
    D3DDISPLAYMODE mode;
    ASSERT_EQ(m_d3d->EnumAdapterModes(0, 0, &mode), D3D_OK);
    D3DPRESENT_PARAMETERS parameters{};
    // The back buffer takes the adapter's first mode, so the pixel indices below use mode.Width
    // instead of kSize.
    parameters.BackBufferWidth = mode.Width;
    parameters.BackBufferHeight = mode.Height;
    parameters.BackBufferFormat = mode.Format;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = m_window;
    parameters.EnableAutoDepthStencil = 1;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, 0, &parameters, &m_device), D3D_OK);
    D3DGAMMARAMP ramp;
    for (UINT i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD(65535 - i * 257);
    m_device->SetGammaRamp(D3DSGR_NO_CALIBRATION, &ramp);
    // Clockwise culling stays on through the Present, so the ramp's pass runs while the device has
    // a state that drops quads wound like DrawQuad's.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kRed, 1.0f, 0), D3D_OK);
    DrawQuad(0, 0, 4, 4, kBlue); // clockwise: culled
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    // Nothing is cleared after the Present, so these quads rely on the red and the depth of 1.0
    // from before it. At (9, 9) the quads overlap and 0.5 wins over 0.75; (13, 13) is covered by
    // the blue one alone. Wrong depth or cull states after the pass would change one of them.
    DrawQuad(8, 8, 12, 12, kGreen, 0.5f);
    DrawQuad(8, 8, 16, 16, kBlue, 0.75f); // behind the green one where they overlap
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(pixels[0], kRed);
    EXPECT_EQ(pixels[9 * mode.Width + 9], kGreen);
    EXPECT_EQ(pixels[13 * mode.Width + 13], kBlue);
    IDirect3DSurface8* screen = nullptr;
    ASSERT_EQ(m_device->CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, &screen), D3D_OK);
    ASSERT_EQ(m_device->GetFrontBuffer(screen), D3D_OK);
    EXPECT_EQ(ReadPixels(screen)[9 * mode.Width + 9], kRed); // the image before the ramp
    screen->Release();
    // The window shows it through the inverting ramp: red becomes cyan.
    const tRect client = platform::GetClientRect(m_window);
    // Each channel is inverted, so 0xFFFF0000 turns into 0xFF00FFFF. The green quad at this place
    // was drawn after the Present and so is not in the window.
    EXPECT_EQ(PresentedPixel(9, 9, UINT(client.bottom - client.top)), 0xFF00FFFFu);
}

TEST_F(D3D8Test, ReferencesCountBindingsAndContainers)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(
        m_device->CreateTexture(8, 8, 0, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture),
        D3D_OK);
    // Asking for 0 levels gives the full chain down to one pixel: 8, 4, 2, 1.
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    // The count runs 1 from creation, 2 with the level, 3 here and 2 after the Release. Binding to
    // stage 1 makes it 3 again, then releasing the level and the texture leaves 1, held by the
    // device.
    EXPECT_EQ(texture->AddRef(), 3u); // the level's reference is the texture's
    EXPECT_EQ(texture->Release(), 2u);
    ASSERT_EQ(m_device->SetTexture(1, texture), D3D_OK);
    EXPECT_EQ(level->Release(), 2u); // the device holds one
    EXPECT_EQ(texture->Release(), 1u);
    IDirect3DBaseTexture8* bound = nullptr;
    // GetTexture adds a reference for the caller, so bound must be released, or unbinding would
    // not destroy the texture. After the unbinding, texture, level and bound all point to a
    // destroyed object and must not be used.
    ASSERT_EQ(m_device->GetTexture(1, &bound), D3D_OK);
    EXPECT_EQ(bound, texture);
    bound->Release();
    ASSERT_EQ(m_device->SetTexture(1, nullptr), D3D_OK); // the last reference: destroyed
    IDirect3DSurface8* missing = nullptr;
    // Back buffers are numbered from 0, and this device has no second one.
    EXPECT_EQ(m_device->GetBackBuffer(1, D3DBACKBUFFER_TYPE_MONO, &missing), D3DERR_INVALIDCALL);
}
} // namespace
} // namespace test
