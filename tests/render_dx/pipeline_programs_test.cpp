// The precompiled programs drawn alone over tables of vertices and constants: positions, texture
// coordinates (through a gradient texture), colours and fog against the formulas worked out here.
#include "pipeline_program_fixture.h"
#include "render/dx/pipelines/shader_programs.h"

#include <cmath>

namespace
{
using namespace platform;
using test::Channel;
using test::GradientU;
using test::GradientV;
using test::PixelOf;
using test::tVec4;

constexpr float kStep = 1.5f / test::ProgramTest::kSize; // a texel and a half of the gradient

struct tObjectVertex
{
    float pos[3], nor[3], uv[2];
};
struct tClipVertex
{
    float pos[4], nor[3], uv[2];
};
struct tToonRigidVertex
{
    float pos[3], nor[3];
    uint32_t skipped;
    float uv[2];
};
struct tToonBlendedVertex
{
    float pos[3];
    uint32_t bones; // bone 0, weight of bone 0, bone 1 in bytes 0, 1, 2
    float nor[3];
    uint32_t skipped;
    float uv[2];
};
struct tWarpVertex
{
    float pos[3];
    uint32_t colour;
    float uv[2], warp[2];
};

// Three copies of a vertex around (x, y), their centroid exactly there.
template <class Vertex> std::array<Vertex, 3> Around(Vertex vertex, float x, float y, float r = 0.08f)
{
    std::array<Vertex, 3> triangle{vertex, vertex, vertex};
    const float corners[3][2] = {{x - r, y - r}, {x + r, y - r}, {x, y + 2 * r}};
    for (int i = 0; i < 3; ++i)
    {
        triangle[i].pos[0] = corners[i][0];
        triangle[i].pos[1] = corners[i][1];
    }
    return triangle;
}

// Object space is clip space, with this w.
std::vector<tVec4> Projection(float w)
{
    return {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, w}};
}

std::vector<tVec4> Joined(std::vector<tVec4> a, const std::vector<tVec4>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

uint32_t At(const std::vector<uint32_t>& pixels, test::tPixel p)
{
    return pixels[size_t(p.y) * test::ProgramTest::kSize + p.x];
}

int Byte(float value)
{
    return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
}

class PipelinePrograms : public test::ProgramTest
{
};

// The four screen-projected programs: the position divided by w, the perturbation map's
// coordinates divided by w and projected back by the stage.
TEST_F(PipelinePrograms, ScreenProgramsProjectPositionAndMapCoordinates)
{
    const struct
    {
        const DWORD* program;
        bool clipped;
        int mapConstant; // c5 or c7
    } programs[] = {{vsPertScreen, false, 5},
                    {vsPertScreenClipped, true, 5},
                    {vsPertScreenFresnel, false, 7},
                    {vsPertScreenFresnelClipped, true, 7}};
    const tVec4 map = {0.5f, 1.0f, 0.25f, 0.125f};
    for (const auto& program : programs)
        for (float w : {1.0f, 2.0f})
        {
            SCOPED_TRACE(testing::Message() << "program c" << program.mapConstant << " clipped "
                                            << program.clipped << " w " << w);
            std::vector<tVec4> constants = Projection(program.clipped ? 1.0f : w);
            constants.resize(14, tVec4{0.5f, 0.5f, 0.5f, 0.5f});
            constants[4] = {0, 0, -100, 1};
            constants[program.mapConstant] = map;
            UseVertexShader(program.clipped ? declPertClip : declPertObject, program.program, constants);
            ShowCoordinates(0, 0, true);
            const float x = 0.4f * w, y = -0.3f * w, u = 0.5f, v = 0.25f, r = 0.08f * w;
            std::vector<uint32_t> pixels;
            if (program.clipped)
                pixels = Draw(Around(tClipVertex{{0, 0, 0.5f * w, w}, {0, 0, -1}, {u, v}}, x, y, r));
            else
                pixels = Draw(Around(tObjectVertex{{0, 0, 0.5f}, {0, 0, -1}, {u, v}}, x, y, r));
            const uint32_t pixel = At(pixels, PixelOf({x, y, 0, w}));
            EXPECT_NEAR(GradientU(pixel), u * map[0] + map[2], kStep);
            EXPECT_NEAR(GradientV(pixel), v * map[1] + map[3], kStep);
            EXPECT_EQ(At(pixels, PixelOf({-x, -y, 0, w})), 0u); // nothing where w was not divided out
            Reset();
        }
}

// (1 - |V . N|)^4 in every channel, for normals at chosen angles to the eye.
TEST_F(PipelinePrograms, FresnelProgramsColourByTheAngleToTheEye)
{
    const DWORD* programs[] = {vsPertEnv, vsPertScreenFresnel, vsPertScreenFresnelClipped};
    const struct
    {
        float normal[3];
        float d;
    } normals[] = {
        {{0, 0, -1}, 1}, {{1, 0, 0}, 0}, {{0.8660254f, 0, -0.5f}, 0.5f}, {{0, -0.8660254f, 0.5f}, -0.5f}};
    for (const DWORD* program : programs)
        for (const auto& n : normals)
        {
            const bool clipped = program == vsPertScreenFresnelClipped;
            std::vector<tVec4> constants = Projection(1);
            constants.resize(14, tVec4{});
            constants[4] = {0, 0, -1000, 1}; // the eye, far on the view axis
            constants[9] = {0.5f, 0.5f, 0.5f, 0.5f};
            UseVertexShader(clipped ? declPertClip : declPertObject, program, constants);
            const std::vector<uint32_t> pixels =
                clipped
                    ? Draw(Around(tClipVertex{{0, 0, 0.5f, 1}, {n.normal[0], n.normal[1], n.normal[2]}, {}},
                                  0, 0))
                    : Draw(Around(tObjectVertex{{0, 0, 0.5f}, {n.normal[0], n.normal[1], n.normal[2]}, {}}, 0,
                                  0));
            const float fresnel = std::pow(1 - std::fabs(n.d), 4.0f);
            const uint32_t pixel = At(pixels, PixelOf({0, 0, 0, 1}));
            for (int shift : {0, 8, 16, 24})
                EXPECT_NEAR(Channel(pixel, shift), Byte(fresnel), 2) << "d " << n.d;
            Reset();
        }
}

// Fog from w: p.w c.x + c.y, clamped, shown as white faded to black.
TEST_F(PipelinePrograms, FogFollowsWOfThePosition)
{
    const float w = 2.0f;
    const tVec4 fog = {0.25f, 0.125f, 0, 0}; // 0.625 at w = 2
    const float expected = w * fog[0] + fog[1];
    {
        std::vector<tVec4> constants = Projection(w);
        constants.resize(14, tVec4{});
        constants[13] = fog;
        UseVertexShader(declPertObject, vsPertEnv, constants);
        ShowFog();
        const auto pixels = Draw(Around(tObjectVertex{{0, 0, 0.5f}, {0, 0, -1}, {}}, 0.2f, 0.2f));
        EXPECT_NEAR(Channel(At(pixels, PixelOf({0.2f, 0.2f, 0, w})), 16), Byte(expected), 2);
    }
    Reset();
    {
        std::vector<tVec4> constants = Projection(w);
        constants.resize(6, tVec4{});
        constants[4] = fog;
        constants[5] = {0, 1, 1, 0};
        UseVertexShader(declToonRigid, toon00dx_vs, constants);
        ShowFog();
        const auto pixels = Draw(Around(tToonRigidVertex{{0, 0, 0.5f}, {0, 0, -1}, 0, {}}, 0.2f, 0.2f));
        EXPECT_NEAR(Channel(At(pixels, PixelOf({0.2f, 0.2f, 0, w})), 16), Byte(expected), 2);
    }
}

// The reflection pixel shaders: the image at the screen position, shifted by the perturbation
// matrix times the map's signed x and y, then tinted.
TEST_F(PipelinePrograms, PixelShadersLookUpThePerturbedScreenPosition)
{
    const struct
    {
        const DWORD* program;
        D3DCOLOR map;
        tVec4 tint;
        float du, dv;
        float red, alpha; // the image's red and alpha at the looked-up texel are scaled by these
        float alphaAdd;   // ... then this is added to the alpha
    } cases[] = {
        {psPertPlain, 0xFF8080FF, {}, 0, 0, 1, 1, 0},
        {psPertPlain, 0xFFFF80FF, {}, 0.25f, 0.125f, 1, 1, 0},
        {psPertTint, 0xFF8080FF, {0.5f, 1, 1, 0.25f}, 0, 0, 0.5f, 0, 0.25f},
        {psPertTintAlpha, 0xFF8080FF, {0.5f, 1, 1, 0.25f}, 0, 0, 0.5f, 0, 0.25f + (2 * (0xC0 / 255.0f) - 1)},
    };
    for (const auto& c : cases)
    {
        // The fresnel program writes its colour, 0 for a face seen head-on.
        std::vector<tVec4> constants = Projection(1);
        constants.resize(14, tVec4{});
        constants[4] = {0, 0, -1000, 1};
        constants[8] = {c.du, 0, c.dv, 0};
        constants[9] = {0.5f, 0.5f, 0.5f, 0.5f};
        UseVertexShader(declPertObject, vsPertScreenFresnel, constants);
        UsePixelShader(c.program, {c.tint});
        SetFlatTexture(0, c.map);
        SetGradientTexture(2, 0xC0);
        const float x = -0.25f, y = 0.4f;
        const auto pixels = Draw(Around(tObjectVertex{{0, 0, 0.5f}, {0, 0, -1}, {}}, x, y, 0.04f));
        const uint32_t pixel = At(pixels, PixelOf({x, y, 0, 1}));
        const float u = x * 0.5f + 0.5f + c.du, v = y * 0.5f + 0.5f + c.dv;
        EXPECT_NEAR(Channel(pixel, 16), Byte(c.red * u), 4 * c.red + 3);
        EXPECT_NEAR(GradientV(pixel), v, kStep);
        EXPECT_NEAR(Channel(pixel, 24), Byte(c.alpha * 0xC0 / 255.0f + c.alphaAdd), 2);
        Reset();
    }
}

// Rigid outline: the position pushed along the unit normal by c5.x; colour (c5.y, c5.y, c5.y,
// c5.z). With c5.x = 0 it covers exactly the pixels of the shading program.
TEST_F(PipelinePrograms, ToonRigidOutlinePushesAlongTheNormal)
{
    const struct
    {
        float outline;
        float normal[3];
        float dx, dy;
    } cases[] = {{0, {0, 0, -1}, 0, 0}, {0.5f, {2, 0, 0}, 0.5f, 0}, {0.25f, {0, -3, 0}, 0, -0.25f}};
    for (const auto& c : cases)
    {
        std::vector<tVec4> constants = Projection(1);
        constants.push_back({});
        constants.push_back({c.outline, 0.25f, 0.75f, 0});
        UseVertexShader(declToonRigid, toon00dx_vs, constants);
        const auto pixels = Draw(Around(
            tToonRigidVertex{{0, 0, 0.5f}, {c.normal[0], c.normal[1], c.normal[2]}, 0, {}}, -0.3f, 0.1f));
        const uint32_t pixel = At(pixels, PixelOf({-0.3f + c.dx, 0.1f + c.dy, 0, 1}));
        EXPECT_NEAR(Channel(pixel, 16), Byte(0.25f), 1);
        EXPECT_NEAR(Channel(pixel, 24), Byte(0.75f), 1);
        if (c.outline > 0)
        {
            EXPECT_EQ(At(pixels, PixelOf({-0.3f, 0.1f, 0, 1})), 0u);
        }
        Reset();
    }

    const auto triangle = Around(tToonRigidVertex{{0, 0, 0.5f}, {0.3f, 0.2f, -1}, 0, {}}, 0.1f, 0.2f, 0.3f);
    std::vector<tVec4> outline = Projection(1);
    outline.push_back({});
    outline.push_back({0, 1, 1, 0});
    UseVertexShader(declToonRigid, toon00dx_vs, outline);
    const auto outlined = Draw(triangle);
    Reset();
    std::vector<tVec4> shading =
        Joined(Projection(1), {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -1, 0}, {}, {1, 0.5f, 0, 0}});
    UseVertexShader(declToonRigid, toon01dx_vs, shading);
    const auto shaded = Draw(triangle);
    for (size_t i = 0; i < shaded.size(); ++i)
        ASSERT_EQ(outlined[i] != 0, shaded[i] != 0) << "pixel " << i;
}

// Rigid shading: the ramp coordinate (c9.y, 0.5 N.L + 0.5) for the normal through c4..c6 and a
// unit light; colour c9.x; the image coordinates pass through.
TEST_F(PipelinePrograms, ToonRigidShadingReadsTheRampAtHalfNDotLPlusHalf)
{
    const struct
    {
        float normal[3];
        tVec4 rows[3]; // c4..c6
        tVec4 light;   // c7, any length
        float d;
    } cases[] = {
        {{0, 0, -1}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {0, 0, -2, 0}, 1},
        {{0, 0, -1}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {3, 0, 0, 0}, 0},
        {{0, 0, -1}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {0, 0, 5, 0}, -1},
        {{0, 0, -1}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {0, 1, -1, 0}, 0.70710677f},
        {{4, 0, 0}, {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}}, {0, 0, -1, 0}, 1}, // turned by the rows
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "d " << c.d);
        const std::vector<tVec4> constants =
            Joined(Projection(1), {c.rows[0], c.rows[1], c.rows[2], c.light, {}, {0.6f, 0.5f, 0, 0}});
        UseVertexShader(declToonRigid, toon01dx_vs, constants);
        ShowCoordinates(0, 1, false);
        const auto ramp = Draw(
            Around(tToonRigidVertex{{0, 0, 0.5f}, {c.normal[0], c.normal[1], c.normal[2]}, 0, {}}, 0, 0));
        const uint32_t pixel = At(ramp, PixelOf({0, 0, 0, 1}));
        EXPECT_NEAR(GradientU(pixel), 0.5f, kStep);
        EXPECT_NEAR(GradientV(pixel), std::min(0.5f * c.d + 0.5f, 1 - 0.5f / kSize), kStep);
        Reset();
    }
    const std::vector<tVec4> constants = Joined(
        Projection(1), {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -1, 0}, {}, {0.6f, 0.5f, 0, 0}});
    UseVertexShader(declToonRigid, toon01dx_vs, constants);
    auto pixels = Draw(Around(tToonRigidVertex{{0, 0, 0.5f}, {0, 0, -1}, 0, {}}, 0, 0));
    EXPECT_NEAR(Channel(At(pixels, PixelOf({0, 0, 0, 1})), 8), Byte(0.6f), 1);
    ShowCoordinates(0, 0, false);
    pixels = Draw(Around(tToonRigidVertex{{0, 0, 0.5f}, {0, 0, -1}, 0, {0.3f, 0.7f}}, 0, 0));
    EXPECT_NEAR(GradientU(At(pixels, PixelOf({0, 0, 0, 1}))), 0.3f, kStep);
    EXPECT_NEAR(GradientV(At(pixels, PixelOf({0, 0, 0, 1}))), 0.7f, kStep);
}

// The palette: bone j in c[3j]..c[3j + 2] as the rows of a 3 x 4 transform.
std::vector<tVec4> Palette(int bone, const tVec4 (&rows)[3], int other, const tVec4 (&otherRows)[3])
{
    std::vector<tVec4> constants(72, tVec4{});
    for (int j = 0; j < 24; ++j)
    {
        const tVec4(&r)[3] = j == bone ? rows : j == other ? otherRows : rows;
        for (int k = 0; k < 3; ++k)
            constants[size_t(3 * j + k)] = r[k];
    }
    return constants;
}

uint32_t Bones(int bone0, int weight, int bone1)
{
    return uint32_t(bone0) | uint32_t(weight) << 8 | uint32_t(bone1) << 16;
}

// Two-bone skinning with weights (w, 1 - w) from the packed bytes, up to bone 23; the outline
// pushes along the normal before skinning.
TEST_F(PipelinePrograms, ToonSkinnedProgramsBlendTwoBones)
{
    const tVec4 right[3] = {{1, 0, 0, 0.5f}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const tVec4 left[3] = {{1, 0, 0, -0.5f}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const struct
    {
        int weight;
        float outline;
        float x; // where the centroid lands
    } cases[] = {{255, 0, 0.5f},
                 {0, 0, -0.5f},
                 {64, 0, 0.5f * (64 / 255.0f) - 0.5f * (1 - 64 / 255.0f)},
                 {255, 0.25f, 0.75f}};
    for (const DWORD* program : {toon10dx_vs, toon11dx_vs})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "weight " << c.weight << " outline " << c.outline);
            const bool outline = program == toon10dx_vs;
            if (!outline && c.outline > 0) continue;
            std::vector<tVec4> constants = Joined(Palette(23, right, 4, left), Projection(1));
            constants.push_back(outline ? tVec4{} : tVec4{0, 0, -1, 0});                         // c76
            constants.push_back(outline ? tVec4{765.005859375f, 1, 0.25f, c.outline} : tVec4{}); // c77
            constants.push_back({765.005859375f, 1, 0.5f, 0});                                   // c78
            UseVertexShader(declToonBlended, program, constants);
            const auto pixels = Draw(
                Around(tToonBlendedVertex{{0, 0, 0.5f}, Bones(23, c.weight, 4), {1, 0, 0}, 0, {}}, 0, 0.1f));
            const uint32_t pixel = At(pixels, PixelOf({c.x, 0.1f, 0, 1}));

            EXPECT_NEAR(Channel(pixel, 16), Byte(outline ? 0.25f : 1.0f), 1);
            EXPECT_EQ(Channel(pixel, 24), 255);
            EXPECT_EQ(At(pixels, PixelOf({0, 0.1f, 0, 1})), 0u);
            Reset();
        }
}

// Skinned shading: the normal through the blended rows, the ramp at 0.5 N.c76 + 0.5 in both
// coordinates.
TEST_F(PipelinePrograms, ToonSkinnedShadingTurnsTheNormalWithTheBones)
{
    const tVec4 straight[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    // A turn of 60 degrees about y through (0, 0, 0.5), where the vertices lie.
    const float c = 0.5f, s = 0.8660254f;
    const tVec4 turned[3] = {{c, 0, s, -0.5f * s}, {0, 1, 0, 0}, {-s, 0, c, 0.5f - 0.5f * c}};
    const struct
    {
        int weight;
        float d;
    } cases[] = {{255, 1}, {0, c}};
    for (const auto& turn : cases)
    {
        std::vector<tVec4> constants = Joined(Palette(1, straight, 2, turned), Projection(1));
        constants.push_back({0, 0, -1, 0});
        constants.push_back({});
        constants.push_back({765.005859375f, 1, 0.5f, 0});
        UseVertexShader(declToonBlended, toon11dx_vs, constants);
        ShowCoordinates(0, 1, false);
        const auto pixels = Draw(Around(
            tToonBlendedVertex{{0, 0, 0.5f}, Bones(1, turn.weight, 2), {0, 0, -1}, 0, {}}, 0, -0.2f, 0.16f));
        const uint32_t pixel = At(pixels, PixelOf({0, -0.2f, 0, 1}));

        const float ramp = std::min(0.5f * turn.d + 0.5f, 1 - 0.5f / kSize);
        EXPECT_NEAR(GradientU(pixel), ramp, kStep);
        EXPECT_NEAR(GradientV(pixel), ramp, kStep);
        Reset();
    }
}

// The warp: the frame copy's coordinate at the pixel's own screen position, moved by the warp
// vector times (c5.x + c5.z, c5.y + c5.w); the colour passes through.
TEST_F(PipelinePrograms, WarpProgramShiftsTheScreenCoordinate)
{
    const struct
    {
        float warp[2];
        float w;
    } cases[] = {{{0, 0}, 1}, {{1, -1}, 1}, {{0.5f, 1}, 2}};
    const tVec4 scale = {0.1f, 0.05f, 0.15f, 0.05f};
    for (const auto& c : cases)
    {
        const std::vector<tVec4> constants = Joined(Projection(c.w), {{0.5f, -0.5f, 0.5f, 0.5f}, scale});
        UseVertexShader(declWarp, vsWarp, constants);
        ShowCoordinates(0, 0, true);
        const float x = 0.3f * c.w, y = 0.2f * c.w;
        const auto pixels =
            Draw(Around(tWarpVertex{{0, 0, 0.5f}, 0xFF336699, {}, {c.warp[0], c.warp[1]}}, x, y, 0.05f));
        const uint32_t pixel = At(pixels, PixelOf({x, y, 0, c.w}));
        EXPECT_NEAR(GradientU(pixel), 0.5f * x / c.w + 0.5f + c.warp[0] * (scale[0] + scale[2]), kStep);
        EXPECT_NEAR(GradientV(pixel), -0.5f * y / c.w + 0.5f + c.warp[1] * (scale[1] + scale[3]), kStep);
        Reset();
    }
    UseVertexShader(declWarp, vsWarp, Joined(Projection(1), {{0.5f, -0.5f, 0.5f, 0.5f}, scale}));
    const auto pixels = Draw(Around(tWarpVertex{{0, 0, 0.5f}, 0xFF336699, {}, {}}, 0, 0));
    EXPECT_EQ(At(pixels, PixelOf({0, 0, 0, 1})), 0xFF336699u);
}
} // namespace
