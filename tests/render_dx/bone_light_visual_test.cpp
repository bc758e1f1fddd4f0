// Light visuals drawn through the Direct3D back end with the pixels read back: the test
// character's bulb and torch beam appear where the camera projects their bones, brighter when
// they face the camera.
#include "../../tools/test_character/light_bones.h"
#include "anim/bone_light_doubles.h"
#include "anim/skeleton_fixtures.h"
#include "render_dx/render_dx_fixture.h"

#include "quorblet/bone_light.h"
#include "quorblet/bone_light_visual.h"
#include "quorblet/shader_manager.h"
#include "support/math_expect.h"

#include <cmath>

namespace
{
// Both kinds' shaders add the vertex colour to what is drawn.
const char* const kLightVisualShaders =
    "function AddColour() BeginShader(); BeginStage(); ColorGen(SHADER_VERTEX_COLOR); EndStage(); "
    "BeginBlend(SHADER_BLEND); SrcBlend(SHADER_ONE); DestBlend(SHADER_ONE); EndBlend(); EndShader(); end\n"
    "function fx_light() AddColour() end\n"
    "function notexture() AddColour() end\n"
    "function hero_torch_light() AddColour() end\n";

constexpr uint32_t kLightVisualBlack = 0xFF000000u;

uint32_t GreenOfPixel(uint32_t pixel)
{
    return (pixel >> 8) & 0xFF;
}

// The rotation whose z axis (the direction a light visual looks) is the given unit axis.
m3x3 RotationLookingAlong(const tVect3& z)
{
    const tVect3 x = std::fabs(z.y) > 0.5f ? xAxis : Unit(Cross(yAxis, z));
    const tVect3 y = Cross(z, x);
    return {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z};
}

class BoneLightVisualDraw : public test::RenderDXFilesTest
{
protected:
    void SetUp() override
    {
        RenderDXFilesTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(shaderManager->ExecuteBuffer(kLightVisualShaders), 1);
        m_skeleton = test::NewSkeleton();
        test::AddBone(*m_skeleton, "Bone", "Bip01_Head", -1);
        testchar::AddLightBones(*m_skeleton, "Bip01_Head");
        ASSERT_EQ(m_skeleton->PostLoad(), 1);
        for (const char* name : {testchar::VISUAL_BULB_BONE, testchar::VISUAL_SPOT_BONE})
        {
            auto* visual = dynamic_cast<cBoneLightVisual*>(m_skeleton->GetBone(name));
            ASSERT_NE(visual, nullptr);
            visual->LoadShaders();
            ASSERT_GE(visual->GetShader(0), 0) << name;
        }
    }
    void TearDown() override
    {
        m_skeleton.reset();
        RenderDXFilesTest::TearDown();
    }

    cBoneLightVisual& Visual(const char* name)
    {
        return *dynamic_cast<cBoneLightVisual*>(m_skeleton->GetBone(name));
    }
    cBoneStatic& Bone(const char* name) { return *m_skeleton->GetBone(name); }

    // Looks from the origin towards the point with a 90-degree field of view.
    void LookAt(const tVect3& target)
    {
        cRenderCamera camera;
        camera.SetPerspective(90.0f, 1.0f, 1.0f);
        camera.SetZ(0.1f, 100.0f, 0.1f, 100.0f);
        camera.SetPosRot(nullVect, target, 0.0f);
        m_device.Render()->SetCamera(camera);
    }

    // One frame of the visual drawn a second after the last, so that it has faded in fully.
    std::vector<uint32_t> Frame(cBoneLightVisual& visual)
    {
        m_now += 1000;
        m_ticks.Set(m_now);
        cRenderDX* dx = m_device.Render();
        EXPECT_EQ(dx->BeginFrame(kLightVisualBlack), 1);
        visual.Draw();
        dx->EndFrame();
        EXPECT_EQ(visual.GetFade(), 1.0f);
        return m_device.ReadBackBuffer();
    }

    // The pixel the camera projects the point to.
    static uint32_t PixelAt(const std::vector<uint32_t>& pixels, const tVect3& point)
    {
        float x = -1, y = -1;
        EXPECT_EQ(render->Transform3dTo2dWorldSpace(point, x, y), 1);
        const int column = static_cast<int>(x), row = static_cast<int>(y);
        EXPECT_TRUE(column >= 0 && column < test::kWindowSize && row >= 0 && row < test::kWindowSize)
            << x << ", " << y;
        if (column < 0 || column >= test::kWindowSize || row < 0 || row >= test::kWindowSize) return 0;
        return pixels[size_t(row) * test::kWindowSize + size_t(column)];
    }

    test::cInjectedTicks m_ticks;
    unsigned m_now = 0;
    test::SkeletonPtr m_skeleton;
};

// The bulb's glow covers the pixel its bone projects to and leaves the far corner dark; looked at
// squarely, its close halo makes it brighter than seen from 15 degrees aside.
TEST_F(BoneLightVisualDraw, ABulbsCoronaAppearsAtItsBoneBrighterWhenFaced)
{
    Bone(testchar::LIGHT_OMNI_BONE).SetPosRel(tVect3(0, 0, 3));
    cBoneLightVisual& bulb = Visual(testchar::VISUAL_BULB_BONE);
    const tVect3 at = bulb.GetPos();
    LookAt(at);
    const std::vector<uint32_t> faced = Frame(bulb);
    const uint32_t facedPixel = PixelAt(faced, at);
    EXPECT_NE(facedPixel, kLightVisualBlack);
    EXPECT_EQ(faced[0], kLightVisualBlack);

    LookAt(tVect3(std::tan(15.0f * 0.017453292f) * 3.0f, 0, 3));
    const std::vector<uint32_t> aside = Frame(bulb);
    const uint32_t asidePixel = PixelAt(aside, at);
    EXPECT_NE(asidePixel, kLightVisualBlack);
    EXPECT_GT(GreenOfPixel(facedPixel), GreenOfPixel(asidePixel));
}

// Seen from the side, the torch's beam lights the pixels along its axis; turned towards the
// camera, its glow makes the bone's pixel brighter than the side view did.
TEST_F(BoneLightVisualDraw, ASpotConeAppearsAlongItsBoneBrighterWhenFaced)
{
    cBoneStatic& torch = Bone(testchar::LIGHT_SPOT_BONE);
    cBoneLightVisual& beam = Visual(testchar::VISUAL_SPOT_BONE);
    torch.SetPosRel(tVect3(2, -0.5f, 3));
    torch.SetRotRel(RotationLookingAlong(yAxis));
    LookAt(tVect3(0, 0, 1));
    const tVect3 at = beam.GetPos();
    const std::vector<uint32_t> side = Frame(beam);
    EXPECT_TRUE(test::Near(beam.GetDirection(), yAxis, 1e-5f));
    const uint32_t sidePixel = PixelAt(side, at + yAxis * 0.5f);
    EXPECT_NE(sidePixel, kLightVisualBlack);
    EXPECT_EQ(PixelAt(side, at - yAxis * 0.5f), kLightVisualBlack) << "behind the light";
    EXPECT_EQ(side[size_t(2) * test::kWindowSize + 2], kLightVisualBlack);

    torch.SetRotRel(RotationLookingAlong(Unit(-at)));
    const std::vector<uint32_t> faced = Frame(beam);
    EXPECT_GT(GreenOfPixel(PixelAt(faced, at)), GreenOfPixel(PixelAt(side, at)));
}
// Read from a skeleton block, a visual loads its kind's shaders and a light bone its named one.
TEST_F(BoneLightVisualDraw, ReadingTheBonesLoadsTheirShaders)
{
    test::SkeletonPtr read = test::ReadSkeletonBlock(test::SkeletonBlockBytes(*m_skeleton, 0));
    ASSERT_NE(read, nullptr);
    auto* beam = dynamic_cast<cBoneLightVisual*>(read->GetBone(testchar::VISUAL_SPOT_BONE));
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->GetShader(0), shaderManager->GetShaderIndex("fx_light"));
    EXPECT_EQ(beam->GetShader(1), shaderManager->GetShaderIndex("notexture"));
    auto* torch = dynamic_cast<cBoneLight*>(read->GetBone(testchar::LIGHT_SPOT_BONE));
    ASSERT_NE(torch, nullptr);
    EXPECT_GE(torch->GetShader(), 0);
    EXPECT_EQ(torch->GetShader(), shaderManager->GetShaderIndex(testchar::LIGHT_SPOT_SHADER));
}
} // namespace
