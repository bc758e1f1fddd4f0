// Instances of the test character made by the model manager and drawn headless through the
// Direct3D device: while its parts play the generated clips, the covered pixels equal those of the
// meshes posed on the processor from the generator's curves; the second makeup draws with its own
// shaders, the first-person model with its skin, the makeup and the clips, and a blending stroke
// after the opaque meshes, so that it shows over them.
#include "mesh_pixels.h"

#include "../../tools/test_character/character_model.h"
#include "anim/anim_fixtures.h"
#include "render_dx/render_dx_fixture.h"

#include "quorblet/phys_math.h"

#include "quorblet/model_manager.h"
#include "quorblet/model_mesh.h"
#include "quorblet/model_part.h"
#include "quorblet/shader_manager.h"

#include "support/tga_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace
{
using namespace test;

constexpr uint32_t kModelClear = 0xFF000000u;
constexpr const char* kModelPack = "/hero_moves.ap";
// The colour of each makeup's stroke of the head, the body and the prop.
constexpr uint32_t kModelStrokeColours[2][3] = {{0xFF4060C0u, 0xFF40C060u, 0xFF808080u},
                                                {0xFF00A000u, 0xFFA00000u, 0xFFA04040u}};
constexpr eCharacterMesh kModelMeshes[] = {HEAD, BODY, PROP};

// A shader drawing a texture of one colour; the second makeup's head adds itself onto the frame,
// one layer of it: the faces of the closed box turned one way are culled.
std::string ModelPixelStrokeShader(const std::string& name, bool adds)
{
    return "function " + name + "() BeginShader(); Cull(" + (adds ? "SHADER_CCW" : "SHADER_NONE") +
           "); BeginStage(); Texture('" + name + ".tga'); EndStage(); " +
           (adds ? "BeginBlend(SHADER_BLEND); SrcBlend(SHADER_ONE); DestBlend(SHADER_ONE); EndBlend(); "
                 : "") +
           "EndShader(); end\n";
}

// The clip with its controls in the slots of the part's bones of the same names.
Owned<cModelAnimBone> ModelPixelPartClip(const testchar::tClip& description, const cModelPart& part)
{
    Owned<cModelAnimBone> built = ChannelClip(description);
    Owned<cModelAnimBone> clip = ClipShell(description);
    clip->Create(static_cast<uint16_t>(part.GetBoneCount()));
    for (size_t i = 0; i < description.controls.size(); ++i)
    {
        int slot = part.GetBoneCount() - 1;
        while (slot >= 0 && description.controls[i].bone != part.GetBone(slot)->GetName())
            --slot;
        EXPECT_GE(slot, 0) << description.controls[i].bone;
        if (slot < 0) continue;
        cAnimControl* control = built->GetControl(static_cast<int>(i));
        control->SetParent(clip.get());
        clip->SetControl(slot, control);
    }
    return clip;
}

// True when the pixel and its eight neighbours are set.
bool ModelPixelInside(const tMask& mask, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= kWindowSize || ny >= kWindowSize || !mask[ny * kWindowSize + nx])
                return false;
        }
    return true;
}

class ModelMeshPixelsTest : public RenderDXFilesTest
{
protected:
    void SetUp() override
    {
        RenderDXFilesTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(testchar::WriteCharacterModel(dir.Path()));
        // The first-person skin the character names: a copy of its by-reference skin.
        WriteWholeFile(dir.File("hero_hands.skin"),
                       ReadWholeFile(dir.File(testchar::SKIN_BY_REFERENCE_FILE)));
        for (int makeup = 0; makeup < 2; ++makeup)
            for (int mesh = 0; mesh < 3; ++mesh)
            {
                const std::string name = testchar::MakeupShaders(makeup)[static_cast<size_t>(mesh)];
                const std::vector<unsigned> texels(16, kModelStrokeColours[makeup][mesh]);
                WriteWholeFile(dir.File(name + ".tga"), EncodeTga(texels, 4, 4, {2, 24, 0x20}));
                ASSERT_EQ(shaderManager->ExecuteBuffer(
                              ModelPixelStrokeShader(name, makeup == 1 && mesh == HEAD).c_str()),
                          1);
            }
        Mount(dir.Path());
        m_manager = std::make_unique<cModelManager>();
        m_previousManager = modelManager;
        modelManager = m_manager.get();
        m_previousFactory = cModelManager::GetInstanceFactory();
        cModelManager::SetInstanceFactory(nullptr);
        m_hero = dynamic_cast<cModelMesh*>(m_manager->GetModel("./hero.skin", 0));
        ASSERT_NE(m_hero, nullptr);
        AddMovesPack(*m_hero->GetModelDef());
        // The manager set the skin once: a second time must not resize the skeleton again.
        ASSERT_EQ(m_hero->SetSkin((std::string("./hero.skin,") + kModelPack).c_str(), 0), 1);
        // The skin's own skeleton puts the head on the neck: its head bone lies at its origin.
        m_reference->GetBone("Bip01_Head")->SetPosRel(nullVect);
        for (eCharacterMesh which : kModelMeshes)
            m_meshes.push_back(MakeCharacterMesh(which, *m_reference));
    }
    void TearDown() override
    {
        if (m_manager)
        {
            cModel* hero = m_hero;
            if (hero) m_manager->RemoveModel(hero, 1);
            m_manager.reset(); // renderers go before the device
            modelManager = m_previousManager;
            cModelManager::SetInstanceFactory(m_previousFactory);
        }
        RenderDXFilesTest::TearDown();
    }

    // The walk for the legs and the blinking hand for the torso, the same pack for first-person
    // models.
    static void AddMovesPack(cModelDef& def)
    {
        Owned<cModelAnimPak> pack = NewPak(CHARACTER_BLOCK_BYTES);
        pack->SetName(kModelPack);
        pack->Set1stPersonFile("self");
        {
            CanvasScope canvas(pack.get());
            const std::vector<testchar::tClip> clips = testchar::Clips();
            testchar::tClip walk = clips[0];
            walk.name = "hero_walk"; // the definition's own placeholder clip is "walk"
            ASSERT_EQ(pack->AddAnim(0, ModelPixelPartClip(walk, *def.GetPart(0)).release()), 1);
            ASSERT_EQ(pack->AddAnim(1, ModelPixelPartClip(clips[2], *def.GetPart(1)).release()), 1);
        }
        ASSERT_EQ(def.AddAnimPak(pack.release()), 1);
    }

    // The reference skeleton where the clips put the character at the time: the walk's root
    // position; the hand is hidden in the middle of the blink.
    bool PoseReference(float time)
    {
        const std::vector<testchar::tClip> clips = testchar::Clips();
        const float walkTime = std::fmod(time, clips[0].duration);
        const auto root = testchar::WalkRootPosition(walkTime);
        m_reference->GetBone("Bip01")->SetPosRel({root[0], root[1], root[2]});
        const float blinkPhase = std::fmod(time, clips[2].duration) / clips[2].duration;
        const int keys = static_cast<int>(clips[2].controls[0].visibility.size());
        return testchar::BlinkVisibility(static_cast<int>(blinkPhase * static_cast<float>(keys - 1))) != 0;
    }

    // The posed triangles of each mesh on the reference skeleton.
    std::vector<std::vector<tTriangle>> Expected()
    {
        std::vector<std::vector<tTriangle>> triangles;
        for (const MeshPtr& mesh : m_meshes)
            triangles.push_back(PosedTriangles(*mesh, *m_reference));
        return triangles;
    }
    static std::vector<tTriangle> Joined(const std::vector<std::vector<tTriangle>>& meshes)
    {
        std::vector<tTriangle> all;
        for (const auto& triangles : meshes)
            all.insert(all.end(), triangles.begin(), triangles.end());
        return all;
    }

    // The instance and the reference where the walk starts.
    void StandAtWalkStart()
    {
        ASSERT_EQ(m_hero->GetPart(0)->SetAnim("hero_walk", 0), 1);
        PoseReference(0.0f);
    }

    std::vector<uint32_t> DrawFrame(cModel& model, const Projection& projection)
    {
        cOpenRenderDX* device = m_device.Render();
        device->SetView(i4x4);
        device->SetProj(projection.Matrix());
        EXPECT_EQ(device->BeginFrame(kModelClear), 1);
        model.Draw();
        device->EndFrame();
        return m_device.ReadBackBuffer();
    }

    // Inside each mesh's own pixels (away from the others) the frame shows the makeup's colour.
    static void ExpectStrokeColours(const std::vector<uint32_t>& frame, const std::vector<tMask>& masks,
                                    int makeup)
    {
        for (eCharacterMesh which : {HEAD, BODY})
        {
            int checked = 0;
            for (int y = 0; y < kWindowSize; ++y)
                for (int x = 0; x < kWindowSize; ++x)
                {
                    bool alone = ModelPixelInside(masks[which], x, y);
                    for (eCharacterMesh other : kModelMeshes)
                        alone = alone && (other == which || !NearSet(masks[other], x, y));
                    if (!alone) continue;
                    ++checked;
                    EXPECT_EQ(frame[static_cast<size_t>(y * kWindowSize + x)],
                              kModelStrokeColours[makeup][which])
                        << "mesh " << which << " pixel " << x << ", " << y;
                }
            EXPECT_GT(checked, 4) << "mesh " << which;
        }
    }

    std::unique_ptr<cModelManager> m_manager;
    cModelManager* m_previousManager = nullptr;
    cModelManager::tInstanceFactory m_previousFactory = nullptr;
    cModelMesh* m_hero = nullptr;
    SkeletonPtr m_reference = BuildTestCharacterSkeleton();
    std::vector<MeshPtr> m_meshes;
};

// An oblique view, so that the walk's steps forward show.
m4x4 ModelPixelObliqueView()
{
    m3x3 turn;
    turn.AnglesToMat3x3(0, 15, 40);
    return Mat3x3ToMat4x4(turn);
}

TEST_F(ModelMeshPixelsTest, AnInstancePlayingClipsCoversThePixelsOfThePoseFromTheCurves)
{
    if (IsSkipped()) return;
    ASSERT_EQ(m_hero->GetPart(0)->SetAnim("hero_walk", 0), 1);
    ASSERT_EQ(m_hero->GetPart(1)->SetAnim("hand_blink", 0), 1);
    // Frame times on keys of the walk: the prop shows, hides twice, shows after the loop.
    const float steps[] = {0.0f, 0.3f, 0.3f, 0.3f, 0.5f};
    std::vector<std::vector<tTriangle>> frames;
    std::vector<tVect3> corners;
    float time = 0.0f;
    for (float step : steps)
    {
        time += step;
        const bool propShows = PoseReference(time);
        auto meshes = Expected();
        const std::vector<tVect3> all = Corners(Joined(meshes));
        corners.insert(corners.end(), all.begin(), all.end());
        if (!propShows) meshes[PROP].clear();
        frames.push_back(Joined(meshes));
    }
    const Projection projection(corners, ModelPixelObliqueView());
    std::vector<tMask> expected;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        m_hero->Update(steps[i]);
        expected.push_back(Rasterise(frames[i], projection));
        ExpectSameCoverage(CoveredPixels(DrawFrame(*m_hero, projection), kModelClear), expected.back());
    }
    EXPECT_GT(CountSet(expected[1]), CountSet(expected[2])) << "the prop hides";
    EXPECT_NE(expected[0], expected[1]) << "the walk moves the body";
}

TEST_F(ModelMeshPixelsTest, TheSecondMakeupDrawsTheSamePixelsWithItsOwnShaders)
{
    if (IsSkipped()) return;
    StandAtWalkStart();
    const auto meshes = Expected();
    const Projection projection(Corners(Joined(meshes)));
    std::vector<tMask> masks;
    for (const auto& triangles : meshes)
        masks.push_back(Rasterise(triangles, projection));
    for (int makeup : {0, 1})
    {
        SCOPED_TRACE(makeup);
        if (makeup)
        {
            ASSERT_EQ(m_hero->SetMakeup("Red"), 1);
        }
        const std::vector<uint32_t> frame = DrawFrame(*m_hero, projection);
        ExpectSameCoverage(CoveredPixels(frame, kModelClear), Rasterise(Joined(meshes), projection));
        ExpectStrokeColours(frame, masks, makeup);
    }
}

TEST_F(ModelMeshPixelsTest, TheFirstPersonModelDrawsItsSkinWithTheMakeupAndTheClipsOfTheName)
{
    if (IsSkipped()) return;
    ASSERT_EQ(m_hero->SetSkin((std::string("./hero.skin$Red,") + kModelPack).c_str(), 0), 1);
    auto* hands = dynamic_cast<cModelMesh*>(m_hero->Get1stPersonModel());
    ASSERT_NE(hands, nullptr);
    ASSERT_STREQ(hands->GetSkin()->GetName(), "/hero_hands.skin");
    ASSERT_EQ(hands->GetPart(0)->SetAnim("hero_walk", 0), 1);
    hands->Update(0.6f);
    PoseReference(0.6f); // the torso plays nothing: the prop shows
    const auto meshes = Expected();
    const Projection projection(Corners(Joined(meshes)), ModelPixelObliqueView());
    std::vector<tMask> masks;
    for (const auto& triangles : meshes)
        masks.push_back(Rasterise(triangles, projection));
    const std::vector<uint32_t> frame = DrawFrame(*hands, projection);
    ExpectSameCoverage(CoveredPixels(frame, kModelClear), Rasterise(Joined(meshes), projection));
    ExpectStrokeColours(frame, masks, 1);
}

TEST_F(ModelMeshPixelsTest, ABlendingHeadDrawsAfterTheOpaquePropBehindItAndAddsOntoIt)
{
    if (IsSkipped()) return;
    ASSERT_EQ(m_hero->SetMakeup("Red"), 1);
    ASSERT_EQ(m_hero->GetBlend() & 1, 1);
    StandAtWalkStart();
    // The right forearm folds back behind the head, so that the prop (the last mesh of the LOD)
    // lies behind the head (the first), seen from the front.
    for (float fold : {150.0f, -150.0f})
    {
        m3x3 turn;
        AxisAngleToMat3x3(xAxis, turn, fold);
        m_hero->GetTag("Bip01_R_Forearm")->SetRotRel(turn);
        m_reference->GetBone("Bip01_R_Forearm")->SetRotRel(turn);
        if (m_reference->GetBone("Bip01_R_Hand")->GetTM().Row(3).z > 0.05f) break;
    }
    const auto meshes = Expected();
    const Projection projection(Corners(Joined({meshes[HEAD], meshes[PROP]})));
    const tMask head = Rasterise(meshes[HEAD], projection), prop = Rasterise(meshes[PROP], projection);
    const std::vector<uint32_t> frame = DrawFrame(*m_hero, projection);
    ExpectSameCoverage(CoveredPixels(frame, kModelClear), Rasterise(Joined(meshes), projection));
    // The same frame without the head shows what lies behind it.
    m_hero->GetTag("Bip01_Head")->ResetFlag(BONE_VISIBLE);
    const std::vector<uint32_t> behind = DrawFrame(*m_hero, projection);
    const uint32_t added = kModelStrokeColours[1][HEAD];
    int overlapping = 0;
    for (int y = 0; y < kWindowSize; ++y)
        for (int x = 0; x < kWindowSize; ++x)
        {
            if (!ModelPixelInside(head, x, y) || !ModelPixelInside(prop, x, y)) continue;
            ++overlapping;
            const size_t i = static_cast<size_t>(y * kWindowSize + x);
            for (int shift : {0, 8, 16})
                EXPECT_EQ((frame[i] >> shift) & 0xFF,
                          std::min(0xFFu, ((behind[i] >> shift) & 0xFF) + ((added >> shift) & 0xFF)))
                    << "pixel " << x << ", " << y << " channel " << shift;
        }
    EXPECT_GT(overlapping, 10);
}
} // namespace
