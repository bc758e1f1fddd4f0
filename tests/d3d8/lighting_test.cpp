// Vertex lighting against a CPU reference of the platform's lighting: directional, point and
// spot lights with attenuation and cones, global and light ambient, emissive, specular, and
// material colours taken from the vertex. The quad's four vertices are lit alike, so the
// interpolated colour equals the per-vertex one.
#include "d3d8_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace test
{
namespace
{
using namespace platform;

struct tVector
{
    float x, y, z;
};

tVector operator-(tVector a, tVector b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float Dot(tVector a, tVector b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Divides by the vector's length, so the vector must not be zero: a zero vector gives NaN
// components. Reference can meet that case for its half vector and keeps the result out of the
// sum.
tVector Normalized(tVector v)
{
    const float length = std::sqrt(Dot(v, v));
    return {v.x / length, v.y / length, v.z / length};
}

// Camera space: the quad lies at z = 0.5 facing the camera (normal -z); view and world are
// identity and the projection orthographic.
constexpr tVector kVertex{1, 1, 0.5f};
// The reference is worked out for the corner (1, 1, 0.5) alone. It holds for the other corners
// too, because the positional lights sit on the z axis, at the same distance and angle from the
// four of them.
constexpr tVector kNormal{0, 0, -1};

// The members follow the order that kFvf prescribes (position, normal, diffuse colour), and
// DrawLit passes sizeof(tVertex) as the stride. A change of layout here needs the matching change
// in kFvf.
struct tVertex
{
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR diffuse;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;
// Opaque green. Reference repeats it as {0, 1, 0, 1}, so the two must change together.
constexpr D3DCOLOR kVertexColour = 0xFF00FF00;

// One light and the render states it is drawn under. The defaults describe a light that is on,
// without specular, with the diffuse colour from the material, so a case spells out just what
// differs.
struct tLightingCase
{
    const char* name;
    D3DLIGHT8 light;
    bool enabled = true;
    bool specular = false;
    DWORD diffuseSource = D3DMCS_MATERIAL;
    bool colourVertex = true;
};

// The values stand in the order diffuse, ambient, specular, emissive, power. Reference reads
// diffuse, emissive and power from here but writes ambient as the factor 1.0f and specular as
// 0.5f, so a change of those two must be made there as well.
const D3DMATERIAL8 kMaterial{
    {0.8f, 0.6f, 0.4f, 0.5f}, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.1f, 0, 0, 0}, 10.0f};
constexpr D3DCOLOR kGlobalAmbient = 0x00202020;

// The platform's formula for one vertex.
std::array<float, 3> Reference(const tLightingCase& entry)
{
    const float global = float(0x20) / 255.0f;
    // The vertex colour replaces the material's only when both the source and the colour-vertex
    // switch ask for it. The last two parameter sets differ in that switch alone and so expect
    // different colours.
    const D3DCOLORVALUE md = entry.diffuseSource == D3DMCS_COLOR1 && entry.colourVertex
                                 ? D3DCOLORVALUE{0, 1, 0, 1}
                                 : kMaterial.Diffuse;
    // Ambient starts at the global level, 32 / 255 or about 0.125, while diffuse and specular
    // start at zero. A disabled light therefore leaves just emissive plus global ambient.
    std::array<float, 3> diffuse{}, ambient{global, global, global}, specular{};
    if (entry.enabled)
    {
        const D3DLIGHT8& light = entry.light;
        tVector toLight;
        float attenuation = 1.0f;
        if (light.Type == D3DLIGHT_DIRECTIONAL)
        {
            // A light's direction is the way its rays travel, so the vector towards the light is
            // its negation: rays along (0, 0, 1) give (0, 0, -1), which equals the quad's normal.
            toLight = Normalized({-light.Direction.x, -light.Direction.y, -light.Direction.z});
        }
        else
        {
            const tVector offset = tVector{light.Position.x, light.Position.y, light.Position.z} - kVertex;
            const float distance = std::sqrt(Dot(offset, offset));
            toLight = Normalized(offset);
            // Beyond the range the light gives nothing, its ambient part included. For the light
            // at z = -1.5 the offset is (-1, -1, -2) and the distance about 2.449: range 1 yields
            // 0, while range 100 yields 1 / (0.5 + 0.245 + 0.12), about 1.156. The factor may
            // exceed 1 and is not clamped here.
            attenuation = distance > light.Range
                              ? 0.0f
                              : 1.0f / (light.Attenuation0 + light.Attenuation1 * distance +
                                        light.Attenuation2 * distance * distance);
            if (light.Type == D3DLIGHT_SPOT)
            {
                // Cosine of the angle between the spot's axis and the ray to the vertex. The minus
                // sign turns toLight round so that both vectors point away from the light; here it
                // is about 0.816.
                const float rho =
                    -Dot(toLight, Normalized({light.Direction.x, light.Direction.y, light.Direction.z}));
                // Theta and Phi are full cone angles, hence the halves. With 40 and 100 degrees
                // the cosines are about 0.940 and 0.643, so 0.816 lies between the cones and the
                // factor is (0.816 - 0.643) / 0.297, about 0.585, with a falloff of 1.
                const float inner = std::cos(light.Theta / 2), outer = std::cos(light.Phi / 2);
                attenuation *= rho > inner    ? 1.0f
                               : rho <= outer ? 0.0f
                                              : std::pow((rho - outer) / (inner - outer), light.Falloff);
            }
        }
        const float nDotL = std::max(Dot(kNormal, toLight), 0.0f);
        const float lightDiffuse[3] = {light.Diffuse.r, light.Diffuse.g, light.Diffuse.b};
        const float lightAmbient[3] = {light.Ambient.r, light.Ambient.g, light.Ambient.b};
        const float lightSpecular[3] = {light.Specular.r, light.Specular.g, light.Specular.b};
        // The direction to the viewer is the constant (0, 0, -1), matching D3DRS_LOCALVIEWER being
        // off in DrawLit. For a light straight from behind, toLight is (0, 0, 1) and the sum is
        // zero, so this vector becomes NaN.
        const tVector half = Normalized({toLight.x, toLight.y, toLight.z - 1.0f}); // non-local viewer
        // The test of nDotL keeps a surface turned away from the light free of highlights, and
        // also skips the NaN half vector of a light from behind. In the Specular case the dot
        // product is about 0.989 and its tenth power about 0.9.
        const float highlight =
            nDotL > 0 ? std::pow(std::max(Dot(kNormal, half), 0.0f), kMaterial.Power) : 0.0f;
        for (int c = 0; c < 3; ++c)
        {
            // Only the diffuse part is scaled by the angle of incidence. Light ambient depends on
            // attenuation alone, and specular carries the angle within the highlight.
            diffuse[c] += attenuation * nDotL * lightDiffuse[c];
            ambient[c] += attenuation * lightAmbient[c];
            specular[c] += attenuation * highlight * lightSpecular[c];
        }
    }
    const float materialDiffuse[3] = {md.r, md.g, md.b};
    const float emissive[3] = {kMaterial.Emissive.r, kMaterial.Emissive.g, kMaterial.Emissive.b};
    std::array<float, 3> result;
    for (int c = 0; c < 3; ++c)
    {
        // The sum is clamped before specular is added, so the order matters when it exceeds 1. For
        // the head-on light red is 0.1 + 0.125 + 0.8 and saturates, while green is 0.125 + 0.6 *
        // 0.5, about 0.425.
        result[c] = std::clamp(emissive[c] + ambient[c] * 1.0f + materialDiffuse[c] * diffuse[c], 0.0f, 1.0f);
        if (entry.specular)
            result[c] = std::min(result[c] + std::clamp(0.5f * specular[c], 0.0f, 1.0f), 1.0f);
    }
    return result;
}

constexpr float kPi = 3.14159265f;

// Leaves light ambient at zero from the value initialisation. The white specular shows only in
// cases that switch specular on.
D3DLIGHT8 Directional(tVector direction, D3DCOLORVALUE diffuse)
{
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = diffuse;
    light.Specular = {1, 1, 1, 1};
    light.Direction = {direction.x, direction.y, direction.z};
    return light;
}

// Serves both point and spot lights: Reference ignores the direction, the cone angles and the
// falloff unless the type is D3DLIGHT_SPOT.
D3DLIGHT8 Positional(D3DLIGHTTYPE type, float range)
{
    D3DLIGHT8 light{};
    light.Type = type;
    light.Diffuse = {1, 0.8f, 0.6f, 1};
    light.Ambient = {0.1f, 0.1f, 0.2f, 1};
    light.Position = {0, 0, -1.5f};
    light.Direction = {0, 0, 1};
    light.Range = range;
    light.Attenuation0 = 0.5f;
    light.Attenuation1 = 0.1f;
    light.Attenuation2 = 0.02f;
    light.Theta = 40 * kPi / 180;
    light.Phi = 100 * kPi / 180;
    light.Falloff = 1.0f;
    return light;
}

// A quad lit by one light at a light index, and the colour it gets.
class LitQuadTest : public D3D8Test
{
protected:
    // Sets the states that a case varies on each call, so one draw does not inherit them from the
    // draw before. The light stays enabled afterwards, which a caller drawing with several indices
    // must undo. The checks are EXPECT rather than ASSERT because an ASSERT cannot be used in a
    // function that returns a value.
    uint32_t DrawLit(const tLightingCase& entry, DWORD index)
    {
        EXPECT_EQ(m_device->SetRenderState(D3DRS_LIGHTING, 1), D3D_OK);
        EXPECT_EQ(m_device->SetRenderState(D3DRS_AMBIENT, kGlobalAmbient), D3D_OK);
        EXPECT_EQ(m_device->SetRenderState(D3DRS_SPECULARENABLE, entry.specular), D3D_OK);
        EXPECT_EQ(m_device->SetRenderState(D3DRS_LOCALVIEWER, 0), D3D_OK);
        EXPECT_EQ(m_device->SetRenderState(D3DRS_COLORVERTEX, entry.colourVertex), D3D_OK);
        EXPECT_EQ(m_device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, entry.diffuseSource), D3D_OK);
        EXPECT_EQ(m_device->SetMaterial(&kMaterial), D3D_OK);
        EXPECT_EQ(m_device->SetLight(index, &entry.light), D3D_OK);
        EXPECT_EQ(m_device->LightEnable(index, entry.enabled), D3D_OK);
        // Leaves x and y alone, so the quad from -1 to 1 fills the viewport, and scales z by 0.1,
        // which puts it at depth 0.05, nearer than the cleared 1.0.
        const D3DMATRIX projection{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.1f, 0}, {0, 0, 0, 1}}};
        EXPECT_EQ(m_device->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0),
                  D3D_OK);
        const tVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, kVertexColour},
                                 {1, 1, 0.5f, 0, 0, -1, kVertexColour},
                                 {-1, -1, 0.5f, 0, 0, -1, kVertexColour},
                                 {1, -1, 0.5f, 0, 0, -1, kVertexColour}};
        EXPECT_EQ(m_device->SetVertexShader(kFvf), D3D_OK);
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tVertex)), D3D_OK);
        return ReadBackBuffer()[20 * kSize + 40];
    }

    // Compares red, green and blue and leaves alpha out. The tolerance of 2 steps in 255 absorbs
    // rounding and the precision of the device's lighting.
    void ExpectReference(uint32_t pixel, const tLightingCase& entry)
    {
        const std::array<float, 3> expected = Reference(entry);
        const int channels[3] = {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(channels[c], std::lround(expected[c] * 255.0f), 2) << "channel " << c;
    }
};

class LightingTest : public LitQuadTest, public ::testing::WithParamInterface<tLightingCase>
{
};

TEST_P(LightingTest, VertexColoursFollowTheReference)
{
    ExpectReference(DrawLit(GetParam(), 0), GetParam());
}

// Any index holds a light; as many as the device lights at once may be on, one more is refused.
TEST_F(LitQuadTest, LightsOfAnyIndexLightUpToTheLimit)
{
    const tLightingCase headOn{"DirectionalHeadOn", Directional({0, 0, 1}, {1, 0.5f, 0.25f, 1})};
    for (DWORD index : {4u, 9u, 1000u})
    {
        SCOPED_TRACE(index);
        ExpectReference(DrawLit(headOn, index), headOn);
        // Turned off before the next index is tried: lights add up, while the reference knows a
        // single light.
        ASSERT_EQ(m_device->LightEnable(index, 0), D3D_OK);
    }
    D3DCAPS8 caps{};
    ASSERT_EQ(m_device->GetDeviceCaps(&caps), D3D_OK);
    // Spacing the indices by three shows that the limit counts lights that are on, not the highest
    // index. Index 100 is no multiple of 3, so it is not among those enabled here.
    for (DWORD index = 0; index < caps.MaxActiveLights; ++index)
        ASSERT_EQ(m_device->LightEnable(index * 3, 1), D3D_OK);
    EXPECT_EQ(m_device->LightEnable(100, 1), D3DERR_INVALIDCALL);
    // Starts as 1 so that the check for 0 proves the call wrote it: the refused light must have
    // stayed off.
    BOOL enabled = 1;
    ASSERT_EQ(m_device->GetLightEnable(100, &enabled), D3D_OK);
    EXPECT_EQ(enabled, 0);
    // Light 3 is one of those enabled by the loop. Freeing its place lets the index just refused
    // succeed.
    ASSERT_EQ(m_device->LightEnable(3, 0), D3D_OK);
    EXPECT_EQ(m_device->LightEnable(100, 1), D3D_OK);
}

// At sixty degrees nDotL is 0.5, which halves the diffuse term: red becomes 0.1 + 0.125 + 0.4. The
// names become parts of test names, so they may contain just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lights, LightingTest,
    ::testing::Values(tLightingCase{"DirectionalHeadOn", Directional({0, 0, 1}, {1, 0.5f, 0.25f, 1})},
                      tLightingCase{"DirectionalAtSixtyDegrees",
                                    Directional({0, 0.866f, 0.5f}, {1, 1, 1, 1})},
                      tLightingCase{"DirectionalFromBehind", Directional({0, 0, -1}, {1, 1, 1, 1})},
                      tLightingCase{"Disabled", Directional({0, 0, 1}, {1, 1, 1, 1}), false},
                      tLightingCase{"PointAttenuated", Positional(D3DLIGHT_POINT, 100)},
                      tLightingCase{"PointOutOfRange", Positional(D3DLIGHT_POINT, 1)},
                      tLightingCase{"SpotBetweenTheCones", Positional(D3DLIGHT_SPOT, 100)},
                      tLightingCase{"Specular", Directional({0, 0.3f, 1}, {0.3f, 0.3f, 0.3f, 1}), true, true},
                      tLightingCase{"DiffuseFromTheVertex", Directional({0, 0, 1}, {1, 1, 1, 1}), true, false,
                                    D3DMCS_COLOR1},
                      tLightingCase{"VertexColoursOff", Directional({0, 0, 1}, {1, 1, 1, 1}), true, false,
                                    D3DMCS_COLOR1, false}),
    [](const ::testing::TestParamInfo<tLightingCase>& info) { return std::string(info.param.name); });

TEST_F(D3D8Test, LightsAndMaterialAreKept)
{
    D3DLIGHT8 light;
    // Light 2 has not been set yet, so the values checked next are defaults, not something stored
    // earlier.
    ASSERT_EQ(m_device->GetLight(2, &light), D3D_OK);
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL); // the platform's default light
    EXPECT_EQ(light.Direction.z, 1.0f);
    light.Type = D3DLIGHTTYPE(7);
    EXPECT_EQ(m_device->SetLight(2, &light), D3DERR_INVALIDCALL);
    BOOL enabled = 1;
    // Asking about a light that was never set succeeds and reports it as off. Enabling it without
    // a SetLight must work too.
    ASSERT_EQ(m_device->GetLightEnable(3, &enabled), D3D_OK);
    EXPECT_EQ(enabled, 0);
    ASSERT_EQ(m_device->LightEnable(3, 1), D3D_OK);
    ASSERT_EQ(m_device->GetLightEnable(3, &enabled), D3D_OK);
    EXPECT_EQ(enabled, 1);
    ASSERT_EQ(m_device->SetMaterial(&kMaterial), D3D_OK);
    D3DMATERIAL8 material;
    ASSERT_EQ(m_device->GetMaterial(&material), D3D_OK);
    EXPECT_EQ(material.Power, 10.0f);
}
} // namespace
} // namespace test
