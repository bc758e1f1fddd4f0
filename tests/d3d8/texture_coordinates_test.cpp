// Texture coordinates of transformed vertices: texture matrices with two and three counted
// components and projection, coordinates generated from camera-space position, normal and
// reflection vector, and one-weight vertex blending. A 2 x 2 texture with four colours shows
// which texel each pixel sampled.
#include "d3d8_fixture.h"
#include "texture_texels.h"

#include <bit>
#include <cstring>

namespace test
{
namespace
{
using namespace platform;

constexpr D3DCOLOR kTexels[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFF00}}; // [row][column]

struct tVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v, w;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0);

// Scale by half and move by half along x and y, with the move in the given row.
D3DMATRIX HalfAndHalf(int translationRow)
{
    D3DMATRIX matrix{{{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    matrix.m[translationRow][0] = matrix.m[translationRow][1] = 0.5f;
    return matrix;
}

class TextureCoordinateTest : public D3D8Test
{
protected:
    void SetUp() override
    {
        D3D8Test::SetUp();
        ASSERT_EQ(m_device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_texture), D3D_OK);
        ASSERT_NO_FATAL_FAILURE(test::WriteTextureRows(
            *m_texture, {kTexels[0][0], kTexels[0][1], kTexels[1][0], kTexels[1][1]}, 2, 2));
        ASSERT_EQ(m_device->SetTexture(0, m_texture), D3D_OK);
        ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), D3D_OK);
        ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
        ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP), D3D_OK);
        ASSERT_EQ(m_device->SetRenderState(D3DRS_LIGHTING, 0), D3D_OK);
        ASSERT_EQ(m_device->SetVertexShader(kFvf), D3D_OK);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0),
                  D3D_OK);
    }
    void TearDown() override
    {
        m_device->SetTexture(0, nullptr);
        m_texture->Release();
        D3D8Test::TearDown();
    }

    // The whole target, coordinates (u, v, w) at the corners times q, normals per side.
    void DrawScreen(float q = 1.0f, float leftNormal = 0.0f, float rightNormal = 0.0f)
    {
        const tVertex quad[4] = {{-1, 1, 0.5f, leftNormal, 0, -1, 0, 0, q},
                                 {1, 1, 0.5f, rightNormal, 0, -1, q, 0, q},
                                 {-1, -1, 0.5f, leftNormal, 0, -1, 0, q, q},
                                 {1, -1, 0.5f, rightNormal, 0, -1, q, q, q}};
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tVertex)), D3D_OK);
    }

    // The texels seen at the centres of the four quarters of the target.
    void ExpectQuarters(D3DCOLOR topLeft, D3DCOLOR topRight, D3DCOLOR bottomLeft, D3DCOLOR bottomRight)
    {
        const std::vector<uint32_t> pixels = ReadBackBuffer();
        EXPECT_EQ(pixels[16 * kSize + 16], topLeft);
        EXPECT_EQ(pixels[16 * kSize + 48], topRight);
        EXPECT_EQ(pixels[48 * kSize + 16], bottomLeft);
        EXPECT_EQ(pixels[48 * kSize + 48], bottomRight);
    }

    IDirect3DTexture8* m_texture = nullptr;
};

TEST_F(TextureCoordinateTest, CoordinatesPassThroughByDefault)
{
    DrawScreen();
    ExpectQuarters(kTexels[0][0], kTexels[0][1], kTexels[1][0], kTexels[1][1]);
}

// Pairs are transformed as (u, v, 1, 0): a pair's translation lies in the third row.
TEST_F(TextureCoordinateTest, TwoCountedComponentsTakeTheThirdRowAsTranslation)
{
    ASSERT_EQ(m_device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1), D3D_OK);
    const D3DMATRIX matrix = HalfAndHalf(2);
    ASSERT_EQ(m_device->SetTransform(D3DTS_TEXTURE0, &matrix), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 2), D3D_OK);
    struct tPairVertex
    {
        float x, y, z, nx, ny, nz, u, v;
    };
    const tPairVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0, 0},
                                 {1, 1, 0.5f, 0, 0, -1, 1, 0},
                                 {-1, -1, 0.5f, 0, 0, -1, 0, 1},
                                 {1, -1, 0.5f, 0, 0, -1, 1, 1}};
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tPairVertex)), D3D_OK);
    ExpectQuarters(kTexels[1][1], kTexels[1][1], kTexels[1][1], kTexels[1][1]); // 0.5 .. 1 only
}

TEST_F(TextureCoordinateTest, ProjectedCoordinatesAreDividedByTheLastComponent)
{
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 3 | 256), D3D_OK);
    DrawScreen(4.0f); // (4u, 4v, 4) projects to (u, v)
    ExpectQuarters(kTexels[0][0], kTexels[0][1], kTexels[1][0], kTexels[1][1]);
    // Unprojected, 4u clamps to the last column beyond a quarter of the way; so does a count past
    // four with the projection flag, which names no component to divide by.
    for (DWORD flags : {DWORD(3), DWORD(5 | 256), DWORD(0xFF | 256)})
    {
        SCOPED_TRACE(flags);
        ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, flags), D3D_OK);
        DrawScreen(4.0f);
        const std::vector<uint32_t> pixels = ReadBackBuffer();
        EXPECT_EQ(pixels[48 * kSize + 48], kTexels[1][1]);
        EXPECT_EQ(pixels[16 * kSize + 16], kTexels[1][1]);
    }
}

// Coordinates generated from camera-space vectors (x, y, z, 1): the translation lies in the
// fourth row. Camera y grows upwards, so the top of the screen reads the texture's second row.
TEST_F(TextureCoordinateTest, CameraSpaceVectorsGenerateCoordinates)
{
    const struct
    {
        const char* source;
        DWORD index;
        float leftNormal, rightNormal;
        D3DCOLOR topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {"position", 0x20000, 0, 0, kTexels[1][0], kTexels[1][1], kTexels[0][0], kTexels[0][1]},
        // Normal x from -1 on the left to 1 on the right; y = 0.
        {"normal", 0x10000, -1, 1, kTexels[1][0], kTexels[1][1], kTexels[1][0], kTexels[1][1]},
        // The view vector mirrored about the normal: facing the camera, x and y keep their signs.
        {"reflection vector", 0x30000, 0, 0, kTexels[1][0], kTexels[1][1], kTexels[0][0], kTexels[0][1]},
    };
    const D3DMATRIX matrix = HalfAndHalf(3);
    ASSERT_EQ(m_device->SetTransform(D3DTS_TEXTURE0, &matrix), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 2), D3D_OK);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.source);
        ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.index), D3D_OK);
        DrawScreen(1.0f, c.leftNormal, c.rightNormal);
        ExpectQuarters(c.topLeft, c.topRight, c.bottomLeft, c.bottomRight);
    }
}

// A bump stage moves the next stage's coordinates by its texel (du, dv) through its matrix; a
// luminance bump stage also scales the next texel by its luminance.
TEST_F(TextureCoordinateTest, BumpStagesPerturbTheNextStage)
{
    IDirect3DTexture8* bump = nullptr;
    ASSERT_EQ(m_device->CreateTexture(1, 1, 1, 0, D3DFMT_X8L8V8U8, D3DPOOL_MANAGED, &bump), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(bump->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const BYTE texel[4] = {64, 0, 128, 0}; // du 0.5, dv 0, luminance 0.5
    std::memcpy(locked.pBits, texel, sizeof texel);
    ASSERT_EQ(bump->UnlockRect(0), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(0, bump), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(1, m_texture), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, std::bit_cast<DWORD>(1.0f)), D3D_OK);
    for (D3DTEXTURESTAGESTATETYPE state : {D3DTSS_BUMPENVMAT01, D3DTSS_BUMPENVMAT10, D3DTSS_BUMPENVMAT11})
        ASSERT_EQ(m_device->SetTextureStageState(0, state, 0), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(1, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP), D3D_OK);
    DrawScreen();
    ExpectQuarters(kTexels[0][1], kTexels[0][1], kTexels[1][1], kTexels[1][1]); // moved half a texture right

    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAPLUMINANCE), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_BUMPENVLSCALE, std::bit_cast<DWORD>(1.0f)), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_BUMPENVLOFFSET, 0), D3D_OK);
    DrawScreen();
    const uint32_t green = (ReadBackBuffer()[16 * kSize + 16] >> 8) & 0xFF; // half of 0xFF00FF00's green
    EXPECT_NEAR(int(green), 128, 1);
    ASSERT_EQ(m_device->SetTexture(1, nullptr), D3D_OK);
    bump->Release();
}

// Positions blend two world matrices: weight x world 0 + (1 - weight) x world 1.
TEST_F(D3D8Test, OneWeightVertexBlending)
{
    struct tBlendVertex
    {
        float x, y, z, weight;
        D3DCOLOR colour;
    };
    ASSERT_EQ(m_device->SetRenderState(D3DRS_LIGHTING, 0), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_VERTEXBLEND, 1), D3D_OK);
    const D3DMATRIX moved{
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1.0f, 0, 0, 1}}}; // half the screen right
    ASSERT_EQ(m_device->SetTransform(D3DTS_WORLD1, &moved), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(D3DFVF_XYZB1 | D3DFVF_DIFFUSE), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    // A quad over x -1 .. -0.5 (pixels 0 .. 15); weight 0.5 moves it by a quarter screen.
    const tBlendVertex quad[4] = {{-1, 1, 0.5f, 0.5f, 0xFFFF0000},
                                  {-0.5f, 1, 0.5f, 0.5f, 0xFFFF0000},
                                  {-1, -1, 0.5f, 0.5f, 0xFFFF0000},
                                  {-0.5f, -1, 0.5f, 0.5f, 0xFFFF0000}};
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tBlendVertex)), D3D_OK);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(pixels[32 * kSize + 15], 0xFF000000u);
    EXPECT_EQ(pixels[32 * kSize + 16], 0xFFFF0000u);
    EXPECT_EQ(pixels[32 * kSize + 31], 0xFFFF0000u);
    EXPECT_EQ(pixels[32 * kSize + 32], 0xFF000000u);

    ASSERT_EQ(m_device->SetRenderState(D3DRS_VERTEXBLEND, 0), D3D_OK); // world 0 alone
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tBlendVertex)), D3D_OK);
    pixels = ReadBackBuffer();
    EXPECT_EQ(pixels[32 * kSize + 0], 0xFFFF0000u);
}
} // namespace
} // namespace test
