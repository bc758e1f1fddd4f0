// Where pixels land: Direct3D's pixel centres at integer coordinates, the top-left fill rule on
// shared edges, transformed positions, culling, texel-to-pixel mapping and the depth test.
#include "d3d8_fixture.h"

#include <gmock/gmock.h>

namespace test
{
namespace
{
using namespace platform;

// Draws small shapes through a Direct3D 8 device, reads the back buffer back and compares pixels
// with what the rasterization rules predict. Pixel (x, y) is element y * kSize + x of the vector
// that ReadBackBuffer returns. Many expectations come in pairs on either side of an edge, so an
// image shifted by one pixel fails. The parameterised cases carry a rectangle and its expected
// picture, while the other tests build their geometry in place. Each test clears colour and depth
// before its first draw.
struct tCoverageCase
{
    // Becomes the suffix of the test's name, so it has to be unique in the suite and made of
    // letters, digits or underscores only.
    const char* name;
    // Edges in pixels of screen space. A whole number lies exactly on a row or column of pixel
    // centres, where the fill rule decides.
    float left, top, right, bottom;
    // One string per row from the top, with # for a covered pixel and a dot for an untouched one.
    std::vector<std::string> rows; // pixels 0..5 x 0..5
};

class CoverageTest : public D3D8Test, public ::testing::WithParamInterface<tCoverageCase>
{
};

// A pixel is covered when its centre (x, y) lies inside, or on a top or left edge.
TEST_P(CoverageTest, ScreenQuadCoversThePixelsDirect3DCovers)
{
    const tCoverageCase& quad = GetParam();
    // Depth starts at the far end, 1.0, so under the default less-or-equal comparison the quad is
    // not hidden by anything drawn earlier.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
    DrawQuad(quad.left, quad.top, quad.right, quad.bottom, kRed);
    EXPECT_THAT(CoverageRows(ReadBackBuffer(), kSize, 0, 0, 6, 6), ::testing::ElementsAreArray(quad.rows));
}

// Horizontally, 1 to 3 keeps centre 1 on the left edge and drops centre 3 on the right one, giving
// columns 1 and 2. 0.5 to 2.5 holds the same two centres strictly inside. 1.01 to 3.01 has just
// passed centre 1 but still holds 2 and 3, and 2.2 to 2.8 holds no centre, so nothing is drawn
// although the quad has an area.
INSTANTIATE_TEST_SUITE_P(
    PixelCentres, CoverageTest,
    ::testing::Values(
        tCoverageCase{
            "EdgesOnCentres", 1, 1, 3, 4, {"......", ".##...", ".##...", ".##...", "......", "......"}},
        tCoverageCase{"EdgesBetweenCentres",
                      0.5f,
                      0.5f,
                      2.5f,
                      3.5f,
                      {"......", ".##...", ".##...", ".##...", "......", "......"}},
        tCoverageCase{"JustPastCentres",
                      1.01f,
                      1.01f,
                      3.01f,
                      3.01f,
                      {"......", "......", "..##..", "..##..", "......", "......"}},
        tCoverageCase{"ThinnerThanAPixel",
                      2.2f,
                      1,
                      2.8f,
                      5,
                      {"......", "......", "......", "......", "......", "......"}},
        tCoverageCase{"OnePixel", 4, 4, 5, 5, {"......", "......", "......", "......", "....#.", "......"}}),
    [](const ::testing::TestParamInfo<tCoverageCase>& info) { return std::string(info.param.name); });

// Two quads sharing a horizontal and a vertical edge that run through pixel centres: each
// shared pixel belongs to the quad below or to the right of the edge, never both or neither.
TEST_F(D3D8Test, SharedEdgesFollowTheTopLeftRule)
{
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
    // Red and green meet along y = 4, and blue touches both of them along x = 8.
    DrawQuad(0, 0, 8, 4, kRed);
    DrawQuad(0, 4, 8, 8, kGreen);
    DrawQuad(8, 0, 12, 8, kBlue);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(pixels[3 * kSize + 2], kRed);
    EXPECT_EQ(pixels[4 * kSize + 2], kGreen); // row 4 lies on the shared edge
    EXPECT_EQ(pixels[7 * kSize + 2], kGreen);
    // The lower edge at y = 8 runs through the centres of row 8, and a bottom edge does not own
    // its pixels, so the row keeps the clear colour. Column 12 below is the same case for a right
    // edge.
    EXPECT_EQ(pixels[8 * kSize + 2], kBlack);
    EXPECT_EQ(pixels[2 * kSize + 7], kRed);
    EXPECT_EQ(pixels[2 * kSize + 8], kBlue); // column 8 lies on the shared edge
    EXPECT_EQ(pixels[2 * kSize + 11], kBlue);
    EXPECT_EQ(pixels[2 * kSize + 12], kBlack);
}

// The same rectangle given in clip space covers the same pixels as in screen space.
TEST_F(D3D8Test, TransformedQuadMatchesScreenQuad)
{
    // The members follow the order that the vertex format prescribes, position and then diffuse
    // colour, and the struct's size is the stride. A change here needs a matching change in the
    // format passed to SetVertexShader.
    struct tVertex
    {
        float x, y, z;
        D3DCOLOR colour;
    };
    // Screen x = (ndc + 1) * 32: ndc -0.75 .. -0.5 is pixels 8 to 16, ndc y 0.75 .. 0.5 rows 8 to 16.
    const tVertex quad[4] = {{-0.75f, 0.75f, 0.5f, kGreen},
                             {-0.5f, 0.75f, 0.5f, kGreen},
                             {-0.75f, 0.5f, 0.5f, kGreen},
                             {-0.5f, 0.5f, 0.5f, kGreen}};
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
    // Lighting is on by default in Direct3D and would replace the vertex colours with computed
    // ones.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_LIGHTING, 0), D3D_OK);
    // In Direct3D 8 this call also accepts a vertex format, which selects the fixed-function
    // pipeline. D3DFVF_XYZ positions pass through the transforms, and as none is set here they are
    // taken as clip space.
    ASSERT_EQ(m_device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    // The strip runs upper left, upper right, lower left, lower right, which is clockwise on
    // screen and so survives the default culling.
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tVertex)), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    // The window starts at pixel (6, 6), so the quad's 8 to 16 shows up at 2 to 10 with a margin
    // of two black pixels on every side.
    EXPECT_THAT(CoverageRows(pixels, kSize, 6, 6, 12, 12),
                ::testing::ElementsAre("............", "............", "..########..", "..########..",
                                       "..########..", "..########..", "..########..", "..########..",
                                       "..########..", "..########..", "............", "............"));
}

// A position is multiplied from the left, as position * world * view * projection, which is why
// translations stand in the fourth row. The projection is not set and stays the identity.
TEST_F(D3D8Test, WorldViewProjectionAreRowVectorProducts)
{
    struct tVertex
    {
        float x, y, z;
        D3DCOLOR colour;
    };
    // The unit square extends right and down from the origin, since y points up before the
    // viewport flips it.
    const tVertex quad[4] = {{0, 0, 0, kRed}, {1, 0, 0, kRed}, {0, -1, 0, kRed}, {1, -1, 0, kRed}};
    // Scale by 0.25 (world), move right and down by half the screen (view): pixels 32 to 40.
    D3DMATRIX world{{{0.25f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0.5f, 1}}};
    // Corner (1, -1, 0) becomes (0.25, -0.25, 0.5) in world space and (0.25, -0.75, 0.5) in view
    // space, which is x = 1.25 * 32 = 40 and y = 1.75 * 32 = 56. The origin lands on (32, 48).
    // With the two matrices swapped the offset would be scaled too, and the square would start at
    // row 36.
    D3DMATRIX view{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, -0.5f, 0, 1}}};
    ASSERT_EQ(m_device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    ASSERT_EQ(m_device->SetTransform(D3DTS_VIEW, &view), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_LIGHTING, 0), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tVertex)), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(pixels[48 * kSize + 32], kRed);
    EXPECT_EQ(pixels[55 * kSize + 39], kRed);
    // The direct neighbours above, below, left and right stay black. Row 56 and column 40 lie on
    // the bottom and right edges, which own no pixels.
    EXPECT_EQ(pixels[47 * kSize + 32], kBlack);
    EXPECT_EQ(pixels[56 * kSize + 39], kBlack);
    EXPECT_EQ(pixels[48 * kSize + 31], kBlack);
    EXPECT_EQ(pixels[48 * kSize + 40], kBlack);
}

TEST_F(D3D8Test, CullingRemovesCounterClockwiseTrianglesByDefault)
{
    // Winding is judged on screen with y pointing down: right along the top and then to the lower
    // left is clockwise.
    const tScreenVertex clockwise[3] = {
        {0, 0, 0, 1, kRed, 0, 0}, {16, 0, 0, 1, kRed, 0, 0}, {0, 16, 0, 1, kRed, 0, 0}};
    const tScreenVertex counterClockwise[3] = {
        {32, 0, 0, 1, kGreen, 0, 0}, {32, 16, 0, 1, kGreen, 0, 0}, {48, 0, 0, 1, kGreen, 0, 0}};
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(kScreenFvf), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(tScreenVertex)), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counterClockwise, sizeof(tScreenVertex)),
              D3D_OK);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(pixels[2 * kSize + 2], kRed);
    EXPECT_EQ(pixels[2 * kSize + 34], kBlack);

    // The opposite mode must swap the results, which shows that the green triangle was missing
    // because of its winding and not its position.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW), D3D_OK);
    // Without this clear the red triangle of the first pass would still be there.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(tScreenVertex)), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counterClockwise, sizeof(tScreenVertex)),
              D3D_OK);
    pixels = ReadBackBuffer();
    EXPECT_EQ(pixels[2 * kSize + 2], kBlack);
    EXPECT_EQ(pixels[2 * kSize + 34], kGreen);
}

// A quad from -0.5 to size - 0.5 with coordinates 0..1 puts texel i on pixel i.
TEST_F(D3D8Test, TexelsMapOneToOneOntoPixels)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Each texel encodes its own position, x in red and y in green, so a shifted or swapped axis
    // shows up: texel (2, 1) is red 130, green 70. Rows are stepped by Pitch because a locked row
    // may be wider than its texels.
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] =
                0xFF000000 | (x * 60 + 10) << 16 | (y * 60 + 10) << 8;
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
    // Pixel 10 lies half a pixel inside the left edge, so its u is 0.5 / 4 = 0.125, the centre of
    // texel 0. White vertices leave the texel unchanged when the stage multiplies the two.
    DrawQuad(9.5f, 19.5f, 13.5f, 23.5f, 0xFFFFFFFF);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
            EXPECT_EQ(pixels[(20 + y) * kSize + 10 + x],
                      0xFF000000 | (x * 60 + 10) << 16 | (y * 60 + 10) << 8)
                << x << ", " << y;
    // The device holds a reference to a bound texture, so it is unbound before the test gives up
    // its own.
    EXPECT_EQ(m_device->SetTexture(0, nullptr), D3D_OK);
    texture->Release();
}

TEST_F(D3D8Test, DepthTestKeepsTheNearerQuad)
{
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
    DrawQuad(0, 0, 16, 16, kRed, 0.25f);
    DrawQuad(8, 8, 24, 24, kGreen, 0.5f);
    DrawQuad(12, 12, 20, 20, kBlue, 0.1f);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    // Red at 0.25 and green at 0.5 overlap here. Green is drawn later but is farther away, so it
    // loses.
    EXPECT_EQ(pixels[10 * kSize + 10], kRed);
    EXPECT_EQ(pixels[20 * kSize + 20], kGreen);
    EXPECT_EQ(pixels[14 * kSize + 14], kBlue);

    ASSERT_EQ(m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER), D3D_OK);
    // The stored depth at (10, 10) must still be 0.25 for 0.3 to pass as greater. Had the rejected
    // green quad written its 0.5, this draw would fail and the pixel would stay red.
    DrawQuad(0, 0, 32, 32, kGreen, 0.3f);
    EXPECT_EQ(ReadBackBuffer()[10 * kSize + 10], kGreen);
}
} // namespace
} // namespace test
