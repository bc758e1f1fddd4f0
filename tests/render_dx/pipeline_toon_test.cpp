// Toon geometry through the toon pipeline: flat faces at chosen angles to the light show texture x
// colour x the ramp band at 0.5 N.L + 0.5; the outline is black exactly where the outline pushed
// along the normals leaves the shaded silhouette; skinned poses cover what processor skinning
// covers; decals take their shader's alpha and blend; refusals, a device reset and hostile script
// inputs.
#include "pipeline_fixture.h"
#include "rsd_fixture.h"

#include "render/dx/pipelines/toon_dx.h"
#include "render/dx/stream/rsd_decal_rigid_dx.h"
#include "render/dx/stream/rsd_toon_dx.h"

#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader.h"
#include "quorblet/shader_function_manager.h"
#include "quorblet/shader_manager.h"
#include "support/test_support.h"
#include "support/tga_bytes.h"

#include <epoxy/gl.h>

#include <cmath>
#include <random>

namespace
{
using namespace test;

constexpr uint32_t kToonBackground = 0xFF203040u;
constexpr uint32_t kSkin = 0x80C08040u;  // alpha 128: the alpha test's edge
constexpr uint32_t kDecal = 0x80FF2020u; // half covering
constexpr int kBands[4] = {64, 128, 192, 255};
// N.L of each face of the strip of faces: the middles of the ramp's four bands.
constexpr float kFaceLight[4] = {-0.75f, -0.25f, 0.25f, 0.75f};

int ToonChannel(uint32_t pixel, int shift)
{
    return int((pixel >> shift) & 0xFF);
}

// Four rows, one band each, from dark (v = 0) to light.
std::vector<unsigned> ToonRamp()
{
    std::vector<unsigned> pixels;
    for (int band : kBands)
        for (int x = 0; x < 4; ++x)
            pixels.push_back(0xFF000000u | unsigned(band) * 0x010101u);
    return pixels;
}

// A quad over x0..x1, y0..y1 at depth z, wound so that counter-clockwise culling keeps it, each
// corner with its normal.
tMeshSource ToonQuad(float x0, float x1, float y0, float y1, const std::array<tVect3, 4>& normals,
                     float z = 0.5f)
{
    tMeshSource quad;
    quad.bones = {"Body"};
    quad.positions = {{x0, y1, z}, {x1, y1, z}, {x1, y0, z}, {x0, y0, z}};
    quad.normals.assign(normals.begin(), normals.end());
    quad.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    quad.triangles = {{0, 1, 2}, {0, 2, 3}};
    return quad;
}

// Four faces side by side, face k turned so that its normal meets (0, 0, 1) at kFaceLight[k].
std::vector<tMeshSource> ToonFaces()
{
    std::vector<tMeshSource> faces;
    for (int k = 0; k < 4; ++k)
    {
        const float d = kFaceLight[k], x = -0.9f + 0.45f * float(k);
        const tVect3 normal{std::sqrt(1 - d * d), 0, d};
        faces.push_back(ToonQuad(x, x + 0.35f, -0.5f, 0.5f, {normal, normal, normal, normal}));
    }
    return faces;
}

// The same faces skinned: every vertex half on each of two bones.
std::vector<tMeshSource> SkinnedToonFaces()
{
    std::vector<tMeshSource> faces = ToonFaces();
    for (tMeshSource& face : faces)
    {
        face.bones = {"Body", "Spine"};
        face.links.assign(face.positions.size(), {0.5f, 0, 0.5f, 1});
    }
    return faces;
}

int FaceColumn(int k)
{
    return int((-0.9f + 0.45f * float(k) + 0.175f + 1.0f) * kWindowSize / 2);
}

// Rotation about z by angle, then a shift.
m4x4 ToonPose(float angle, float x, float y)
{
    m4x4 m = i4x4;
    m.m[0][0] = m.m[1][1] = std::cos(angle);
    m.m[0][1] = std::sin(angle);
    m.m[1][0] = -std::sin(angle);
    m.m[3][0] = x;
    m.m[3][1] = y;
    return m;
}

// The matrices and offsets of a draw, one pair per bone, and the visibility mask.
struct tToonBones
{
    explicit tToonBones(int count) : matrices(size_t(count), i4x4), offsets(size_t(count), i4x4)
    {
        for (int b = 0; b < count; ++b)
        {
            matrixPointers.push_back(&matrices[size_t(b)]);
            offsetPointers.push_back(&offsets[size_t(b)]);
        }
    }
    std::vector<m4x4> matrices, offsets;
    std::vector<m4x4*> matrixPointers, offsetPointers;
    unsigned mask = ~0u;
};

class ToonPipeline : public PipelineTest
{
protected:
    using PipelineTest::PipelineTest;

    void SetUp() override
    {
        PipelineTest::SetUp();
        if (IsSkipped()) return;
        WriteWholeFile(dir.File("toonskin.tga"),
                       EncodeTga(std::vector<unsigned>(4, kSkin), 2, 2, {2, 32, 0x28}));
        WriteWholeFile(dir.File("toonramp.tga"), EncodeTga(ToonRamp(), 4, 4, {2, 32, 0x28}));
        WriteWholeFile(dir.File("toondecal.tga"),
                       EncodeTga(std::vector<unsigned>(4, kDecal), 2, 2, {2, 32, 0x28}));
        Mount(dir.Path());
        m_toon =
            LoadShader("Toon", "BeginPipeline('Toon'); BeginStage(); Texture('toonskin.tga'); EndStage(); "
                               "BeginStage(); Texture('toonramp.tga'); EndStage(); EndPipeline();");
        m_decal = LoadShader("ToonDecal", "BeginPipeline('Decal'); BeginStage(); Texture('toondecal.tga'); "
                                          "EndStage(); EndPipeline();");
        ASSERT_GE(m_toon, 0);
        ASSERT_GE(m_decal, 0);
        ASSERT_STREQ(shaderManager->GetShader(m_toon)->GetRenderPipeline()->GetName(), "ToonDX");
    }
    void TearDown() override
    {
        if (m_toon >= 0) ReleaseShader(m_toon);
        if (m_decal >= 0) ReleaseShader(m_decal);
        if (Render()) Render()->ApplyLights(0);
        cShader::m_bReverseCulling = 0;
        PipelineTest::TearDown();
    }

    cToonDX& Pipeline()
    {
        return static_cast<cToonDX&>(*shaderManager->GetShader(m_toon)->GetRenderPipeline());
    }
    cRenderPipelineScriptParam& Script(int shader)
    {
        return *shaderManager->GetShader(shader)->GetRenderPipelineScriptParam();
    }
    void SetColour(const tColor& c)
    {
        cShaderFunctionManager* functions = cShader::m_pFunctionManager;
        const float values[4] = {c.r, c.g, c.b, c.a};
        cShaderFunction* parts[4];
        for (int i = 0; i < 4; ++i)
            parts[i] = functions->CreateFunction("CONSTANT", &values[i], 1);
        Script(m_toon).SetFunction(cPipelineInterfaceToonDX::COLOR,
                                   functions->CreateFunctionComplex("VECTOR", parts, 4));
    }
    void SetOutline(float outline)
    {
        Script(m_toon).SetFunction(cPipelineInterfaceToonDX::OUTLINE,
                                   cShader::m_pFunctionManager->CreateFunction("CONSTANT", &outline, 1));
    }
    void SetLight(const tVect3& direction, const tColor& colour)
    {
        tRenderLight light{};
        light.type = RENDER_LIGHT_DIRECTIONAL;
        light.diffuse = colour;
        light.direction = direction;
        Render()->SetLight(0, light);
        Render()->ApplyLights(1);
    }

    cRSDRigidDX* Rigid(const std::vector<tMeshSource>& meshes, const char* className = "RSDToonRigidDX")
    {
        auto* geometry = dynamic_cast<cRSDRigidDX*>(m_streams.InstanceStreamData(className));
        const cMeshItems items(meshes);
        EXPECT_EQ(geometry->Instance(items.Root(), nullptr), 1);
        return geometry;
    }
    cRSDBlendedDX* Arm(const cBoneSkeleton& skeleton) { return Skinned(SkinnedArm(), skeleton); }
    cRSDBlendedDX* Skinned(const std::vector<tMeshSource>& meshes, const cBoneSkeleton& skeleton)
    {
        auto* geometry = dynamic_cast<cRSDBlendedDX*>(m_streams.InstanceStreamData("RSDToonBlendedDX"));
        const cMeshItems items(meshes);
        EXPECT_EQ(geometry->Instance(items.Root(), const_cast<cBoneSkeleton*>(&skeleton)), 1);
        geometry->Restore(nullptr);
        return geometry;
    }

    // One frame of the geometry drawn with the shader through those bones.
    std::vector<uint32_t> Frame(const cRSDGeometry& geometry, tToonBones& bones, int shader = -1)
    {
        return Frame(
            [&]
            {
                geometry.Draw(shader < 0 ? m_toon : shader, bones.matrixPointers.data(),
                              bones.offsetPointers.data(), &bones.mask);
            });
    }
    template <class Draw> std::vector<uint32_t> Frame(Draw draw)
    {
        EXPECT_EQ(Render()->BeginFrame(kToonBackground), 1);
        Render()->SetView(i4x4);
        Render()->SetProj(m_proj);
        draw();
        Render()->EndFrame();
        std::vector<uint32_t> pixels = m_device.ReadBackBuffer();
        Render()->Flip();
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y)
    {
        return pixels[size_t(y) * kWindowSize + size_t(x)];
    }

    // Each face's middle against texture x C x the band of its N.L with L, the light (0, 0, 1)
    // scaled by lightSign; none drawn when hidden.
    void ExpectFaces(const std::vector<uint32_t>& pixels, const tColor& colour, float lightSign, bool hidden)
    {
        for (int k = 0; k < 4; ++k)
        {
            SCOPED_TRACE(k);
            const uint32_t pixel = At(pixels, FaceColumn(k), kWindowSize / 2);
            if (hidden)
            {
                EXPECT_EQ(pixel, kToonBackground);
                continue;
            }
            const float v = 0.5f * lightSign * kFaceLight[k] + 0.5f;
            const int band = kBands[std::clamp(int(v * 4), 0, 3)];
            const float channels[3] = {colour.r, colour.g, colour.b};
            for (int c = 0; c < 3; ++c)
            {
                const int shift = 16 - 8 * c;
                const float factor = std::floor(std::clamp(channels[c], 0.0f, 1.0f) * 255.0f) / 255.0f;
                EXPECT_NEAR(ToonChannel(pixel, shift), ToonChannel(kSkin, shift) * factor * band / 255.0f, 3)
                    << c;
            }
        }
    }

    // The faces under a table of lights, colours, alpha tests and culling.
    void CheckFaceTable()
    {
        const struct
        {
            const char* what;
            int lights; // 0: none, 1: light 0 with this direction and colour
            tVect3 direction;
            tColor lightColour;
            tColor colour;
            bool alphaTest;
            bool reverseCulling;
            float lightSign; // of the expected N.L
            bool hidden;
        } cases[] = {
            {"no light: L = (0, 0, 1)", 0, {}, {}, {1, 1, 1, 1}, false, false, 1, false},
            {"a light of any length is a unit direction",
             1,
             {0, 0, 3},
             {1, 0.5f, 0.25f, 1},
             {1, 1, 1, 1},
             false,
             false,
             1,
             false},
            {"a light from the other side swaps the bands",
             1,
             {0, 0, -1},
             {1, 1, 1, 1},
             {1, 1, 1, 1},
             false,
             false,
             -1,
             false},
            {"colour channels above 1 clamp", 0, {}, {}, {0.5f, 2.0f, 0.25f, 1}, false, false, 1, false},
            {"alpha 128 x 1 passes the alpha test at 128", 0, {}, {}, {1, 1, 1, 1}, true, false, 1, false},
            {"alpha 128 x 0.5 fails it", 0, {}, {}, {1, 1, 1, 0.5f}, true, false, 1, true},
            {"reverse culling culls these faces", 0, {}, {}, {1, 1, 1, 1}, false, true, 1, true},
        };
        const auto skeleton = MakeSkeleton({{"Body", 0.0f}, {"Spine", 0.0f}});
        cRSDGeometry* rigid = Rigid(ToonFaces());
        cRSDGeometry* skinned = Skinned(SkinnedToonFaces(), *skeleton);
        tToonBones bones(2);
        SetOutline(0);
        for (const auto& c : cases)
            for (const cRSDGeometry* faces : {rigid, skinned})
            {
                SCOPED_TRACE(std::string(c.what) + (faces == rigid ? ", rigid" : ", skinned"));
                Render()->ApplyLights(0);
                if (c.lights) SetLight(c.direction, c.lightColour);
                SetColour(c.colour);
                Script(m_toon).SetState(cPipelineInterfaceToonDX::ALPHA_TEST, c.alphaTest ? 1 : 0);
                cShader::m_bReverseCulling = c.reverseCulling ? 1 : 0;
                const tColor lit{c.colour.r * (c.lights ? c.lightColour.r : 1),
                                 c.colour.g * (c.lights ? c.lightColour.g : 1),
                                 c.colour.b * (c.lights ? c.lightColour.b : 1), c.colour.a};
                ExpectFaces(Frame(*faces, bones), lit, c.lightSign, c.hidden);
            }
    }

    m4x4 m_proj = i4x4;
    int m_toon = -1;
    int m_decal = -1;
};

TEST_F(ToonPipeline, FacesShowTextureTimesColourTimesTheirRampBand)
{
    CheckFaceTable();
}

// A device without shader versions runs the programs with software vertex processing.
class ToonWithoutShaderVersions : public ToonPipeline
{
protected:
    ToonWithoutShaderVersions() : ToonPipeline(platform::d3d8::tCapsFilter{0, true}) {}
};

TEST_F(ToonWithoutShaderVersions, FacesShowTheSameBands)
{
    CheckFaceTable();
}

// The shading needs the ramp's stage: a one-stage device draws no toon geometry.
class ToonOnOneStage : public ToonPipeline
{
protected:
    ToonOnOneStage() : ToonPipeline(platform::d3d8::tCapsFilter{1}) {}
};

TEST_F(ToonOnOneStage, DrawsNothing)
{
    cRSDGeometry* faces = Rigid(ToonFaces());
    tToonBones bones(1);
    ExpectFaces(Frame(*faces, bones), {1, 1, 1, 1}, 1, true);
}

// A quad whose corners' normals lean outward, seen through a projection that keeps the pushed-back
// outline inside the depth range.
TEST_F(ToonPipeline, TheOutlineIsBlackWhereThePushedOutlineLeavesTheSilhouette)
{
    m_proj.m[2][2] = 0.1f;
    const float outline = 0.15f;
    SetOutline(outline);
    const float corners[4][2] = {{-0.4f, 0.4f}, {0.4f, 0.4f}, {0.4f, -0.4f}, {-0.4f, -0.4f}};
    std::array<tVect3, 4> normals;
    for (int i = 0; i < 4; ++i)
    {
        normals[size_t(i)] = {corners[i][0], corners[i][1], -0.3f};
        VectNor(normals[size_t(i)]);
    }
    const tMeshSource quad = ToonQuad(-0.4f, 0.4f, -0.4f, 0.4f, normals);
    cRSDGeometry* geometry = Rigid({quad});
    tToonBones bones(1);
    const std::vector<uint32_t> pixels = Frame(*geometry, bones);

    const auto triangles = [&](float push)
    {
        std::vector<tVect3> p;
        for (int i = 0; i < 4; ++i)
            p.push_back(quad.positions[size_t(i)] + normals[size_t(i)] * push);
        return std::vector<tTriangle>{{p[0], p[1], p[2]}, {p[0], p[2], p[3]}};
    };
    const std::vector<bool> shaded = Rasterise(triangles(0)), pushed = Rasterise(triangles(outline));
    const auto region = [&](int x, int y)
    {
        const size_t at = size_t(y) * kWindowSize + size_t(x);
        return shaded[at] ? 2 : pushed[at] ? 1 : 0;
    };
    // Inside: shaded; the rim: black; outside: the background.
    const auto expected = [](int region, uint32_t pixel)
    {
        const bool black = (pixel & 0xFFFFFFu) == 0;
        return region == 2   ? !black && pixel != kToonBackground
               : region == 1 ? black
                             : pixel == kToonBackground;
    };
    int rim = 0, wrong = 0;
    for (int y = 1; y + 1 < kWindowSize; ++y)
        for (int x = 1; x + 1 < kWindowSize; ++x)
        {
            const int r = region(x, y);
            if (region(x - 1, y) != r || region(x + 1, y) != r || region(x, y - 1) != r ||
                region(x, y + 1) != r)
                continue; // within a pixel of an edge
            rim += r == 1;
            wrong += !expected(r, At(pixels, x, y));
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(rim, 100);

    for (float none : {0.0f, -0.2f})
    {
        SetOutline(none);
        const std::vector<uint32_t> plain = Frame(*geometry, bones);
        int black = 0;
        for (size_t at = 0; at < plain.size(); ++at)
            black += !shaded[at] && (plain[at] & 0xFFFFFFu) == 0;
        EXPECT_EQ(black, 0) << "no outline for " << none;
    }
}

// Skinned meshes posed by two bones cover what the processor's skinning of the same arrays covers.
TEST_F(ToonPipeline, TwoBonePosesCoverWhatProcessorSkinningCovers)
{
    const auto skeleton = ArmSkeleton();
    cRSDBlendedDX* arm = Arm(*skeleton);
    ASSERT_NE(arm->GetVertexBuffer(), nullptr);
    const struct
    {
        float shoulder, elbow, wrist;
    } poses[] = {{0, 0, 0}, {0.4f, -0.6f, 0.3f}, {-0.3f, 1.2f, -0.8f}};
    for (const auto& pose : poses)
    {
        SCOPED_TRACE(pose.elbow);
        tToonBones bones(arm->GetNumBones());
        const float angles[3] = {pose.shoulder, pose.elbow, pose.wrist};
        for (int b = 0; b < arm->GetNumBones(); ++b)
        {
            bones.matrices[size_t(b)] = ToonPose(angles[b % 3], 0.05f * float(b), -0.1f * float(b));
            bones.offsets[size_t(b)].m[3][0] = 0.3f * float(b - 1);
        }
        std::vector<tVect3> skinned(size_t(arm->GetNumVertexes()));
        arm->DoSkinning(bones.matrixPointers.data(), bones.offsetPointers.data(), ~uint64_t(0),
                        skinned.data());
        std::vector<tTriangle> triangles;
        for (int m = 0; m < arm->GetNumMeshes(); ++m)
            ForEachMeshTriangle(
                *arm->GetMesh(m), arm->GetIndexes(),
                [&](int a, int b, int c, bool) {
                    triangles.push_back({skinned[size_t(a)], skinned[size_t(b)], skinned[size_t(c)], true});
                });
        const tCoverCompare compare = CompareCover(Frame(*arm, bones), kToonBackground, triangles);
        EXPECT_EQ(compare.differing, 0);
        EXPECT_GT(compare.covered, 200);
    }
}

TEST_F(ToonPipeline, RefusesWhatItCannotDraw)
{
    cRSDGeometry* faces = Rigid(ToonFaces());
    tToonBones bones(1);
    const std::vector<uint32_t> drawn = Frame(*faces, bones);
    ASSERT_NE(At(drawn, FaceColumn(0), 32), kToonBackground);
    const auto nothing = [&](const std::vector<uint32_t>& pixels)
    { return std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == kToonBackground; }); };

    // Geometry of another class.
    cRSDGeometry* plain = Rigid(ToonFaces(), "RSDRigidDX");
    EXPECT_TRUE(nothing(Frame(*plain, bones))) << "a plain rigid geometry";

    // Hidden bones: rigid and skinned.
    bones.mask = 0;
    EXPECT_TRUE(nothing(Frame(*faces, bones))) << "a hidden bone";
    const auto skeleton = ArmSkeleton();
    cRSDBlendedDX* arm = Arm(*skeleton);
    tToonBones armBones(arm->GetNumBones());
    EXPECT_FALSE(nothing(Frame(*arm, armBones)));
    armBones.mask = 0;
    EXPECT_TRUE(nothing(Frame(*arm, armBones))) << "skinned, no visible palette bone";
    bones.mask = ~0u;

    // Released programs (handle 0) until they are made again.
    Pipeline().DestroyPlatformData();
    int triangles = -1;
    EXPECT_TRUE(nothing(Frame(
        [&]
        {
            const int before = cRender::GetTnlTriangleCount();
            faces->Draw(m_toon, bones.matrixPointers.data(), bones.offsetPointers.data(), &bones.mask);
            triangles = cRender::GetTnlTriangleCount() - before;
        })))
        << "released programs";
    EXPECT_EQ(triangles, 0) << "no draw is even tried";
    Pipeline().Restore(nullptr);
    EXPECT_EQ(Frame(*faces, bones), drawn);
}

// The device counts the triangles it draws, once: the shading pass and, with an outline, the
// outline pass each draw every triangle of the faces.
TEST_F(ToonPipeline, DrawnTrianglesAreCountedOnce)
{
    const cRSDRigidDX* faces = Rigid(ToonFaces());
    int perPass = 0;
    for (int m = 0; m < faces->GetNumMeshes(); ++m)
        perPass += faces->GetMesh(m)->primitiveCount;
    ASSERT_GT(perPass, 0);
    tToonBones bones(1);
    for (const float outline : {0.0f, 0.15f})
    {
        SetOutline(outline);
        int triangles = -1;
        Frame(
            [&]
            {
                const int before = cRender::GetTnlTriangleCount();
                faces->Draw(m_toon, bones.matrixPointers.data(), bones.offsetPointers.data(), &bones.mask);
                triangles = cRender::GetTnlTriangleCount() - before;
            });
        EXPECT_EQ(triangles, outline > 0 ? 2 * perPass : perPass) << outline;
    }
}

TEST_F(ToonPipeline, AShaderWithoutItsRampDrawsNothing)
{
    const int noRamp =
        LoadShader("ToonNoRamp", "BeginPipeline('Toon'); BeginStage(); Texture('toonskin.tga'); "
                                 "EndStage(); BeginStage(); Texture('missing.tga'); EndStage(); "
                                 "EndPipeline();");
    ASSERT_GE(noRamp, 0);
    cRSDGeometry* faces = Rigid(ToonFaces());
    tToonBones bones(1);
    ExpectFaces(Frame(*faces, bones, noRamp), {1, 1, 1, 1}, 1, true);
    ReleaseShader(noRamp);
}

TEST_F(ToonPipeline, DrawsTheSamePixelsAfterADeviceReset)
{
    cRSDGeometry* faces = Rigid(ToonFaces());
    const auto skeleton = ArmSkeleton();
    cRSDBlendedDX* arm = Arm(*skeleton);
    tToonBones bones(1), armBones(arm->GetNumBones());
    armBones.matrices[0] = ToonPose(0.3f, 0, 0.2f);
    const auto both = [&]
    {
        return Frame(
            [&]
            {
                faces->Draw(m_toon, bones.matrixPointers.data(), bones.offsetPointers.data(), &bones.mask);
                arm->Draw(m_toon, armBones.matrixPointers.data(), armBones.offsetPointers.data(),
                          &armBones.mask);
            });
    };
    const std::vector<uint32_t> before = both();
    ResetDeviceData();
    EXPECT_EQ(both(), before);
}

// A decal on the middle of a face, in a decal space that looks at the face from the front, drawn
// with the toon model's colour and ramp and the decal shader's texture, alpha test and blend.
TEST_F(ToonPipeline, DecalsUseTheDecalShadersAlphaAndBlend)
{
    SetOutline(0);
    const tVect3 normal{0, 0, -1}; // N.L = -1: the darkest band
    cRSDRigidDX* face = Rigid({ToonQuad(-0.5f, 0.5f, -0.5f, 0.5f, {normal, normal, normal, normal})});
    auto* decal = static_cast<cRSDDecalRigidDX*>(face->CreateRSDGeometryDecal(m_toon, 16));
    ASSERT_NE(decal, nullptr);
    tToonBones bones(1);
    m4x4 lookFromFront = i4x4;
    lookFromFront.m[0][0] = lookFromFront.m[2][2] = -1;
    ASSERT_EQ(decal->AddDecal(tAABB{{-0.2f, -0.2f, -1}, {0.2f, 0.2f, 0}}, lookFromFront,
                              tRenderRect<float>{0, 0, 1, 1}, bones.matrixPointers.data(),
                              bones.offsetPointers.data(), &bones.mask),
              1);

    const int band = kBands[0];
    const auto shade = [&](uint32_t texel, int shift) { return ToonChannel(texel, shift) * band / 255.0f; };
    const float alpha = ToonChannel(kDecal, 24) / 255.0f;
    const struct
    {
        const char* what;
        unsigned alphaFunc, alphaRef, srcBlend, dstBlend;
        float decalShare; // of the decal's colour in the pixel
    } cases[] = {
        {"the default: alpha blended, no alpha test", SHADER_ALWAYS, 128, SHADER_SRCALPHA, SHADER_INVSRCALPHA,
         alpha},
        {"one and zero: no blending", SHADER_ALWAYS, 128, SHADER_ONE, SHADER_ZERO, 1.0f},
        {"the alpha test discards alpha 128 below 200", SHADER_GREATEREQUAL, 200, SHADER_ONE, SHADER_ZERO,
         0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const unsigned states[4] = {c.alphaFunc, c.alphaRef, c.srcBlend, c.dstBlend};
        for (int s = 0; s < 4; ++s)
            Script(m_decal).SetState(s, states[s]);
        const std::vector<uint32_t> pixels = Frame(
            [&]
            {
                face->Draw(m_toon, bones.matrixPointers.data(), bones.offsetPointers.data(), &bones.mask);
                decal->Draw(m_decal, bones.matrixPointers.data(), bones.offsetPointers.data(), &bones.mask);
            });
        for (int shift : {16, 8, 0})
        {
            const float expected =
                c.decalShare * shade(kDecal, shift) + (1 - c.decalShare) * shade(kSkin, shift);
            EXPECT_NEAR(ToonChannel(At(pixels, 32, 32), shift), expected, 3) << shift;
            EXPECT_NEAR(ToonChannel(At(pixels, 20, 20), shift), shade(kSkin, shift), 3)
                << "outside the decal";
        }
    }
}

// Every state and parameter given hostile values: the draws neither crash nor upset the device.
TEST_F(ToonPipeline, HostileScriptInputsDrawSafely)
{
    cRSDGeometry* faces = Rigid(ToonFaces());
    const auto skeleton = ArmSkeleton();
    cRSDBlendedDX* arm = Arm(*skeleton);
    tToonBones bones(1), armBones(arm->GetNumBones());
    cRenderPipelineScriptParam& script = Script(m_toon);
    std::mt19937 random(48);
    LogCapture log;
    for (int round = 0; round < 8; ++round)
    {
        for (int state = 0; state < script.GetNumStates(); ++state)
            script.SetState(state, round % 2 ? random() : random() % 16);
        const float values[] = {std::nanf(""), -1e30f, 1e30f, float(random() % 7) - 3};
        for (int parameter = 0; parameter < script.GetNumFunctions(); ++parameter)
            script.SetFunction(parameter, cShader::m_pFunctionManager->CreateFunction(
                                              "CONSTANT", &values[(round + parameter) % 4], 1));
        Render()->EnableFog(0xFF808080u, float(round), float(round)); // an empty fog range
        Frame(
            [&]
            {
                faces->Draw(m_toon, bones.matrixPointers.data(), bones.offsetPointers.data(), &bones.mask);
                arm->Draw(m_toon, armBones.matrixPointers.data(), armBones.offsetPointers.data(),
                          &armBones.mask);
            });
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    Render()->DisableFog();
    EXPECT_NE(log.Text().find("Pipeline 'ToonDX': script"), std::string::npos);
}
} // namespace
