// The static-model pixel fixtures.
#include "model_static_pixels_fixture.h"

#include "mesh_fixtures.h"

#include "../../tools/test_character/character_model.h"

#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/mesh_rigid.h"
#include "quorblet/model_def.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_manager.h"
#include "quorblet/model_skin.h"
#include "quorblet/model_static.h"
#include "quorblet/shader_manager.h"

#include "support/tga_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace test::static_pixels
{
namespace
{
// Indexed by LOD, so the colour of a drawn pixel tells which LOD was chosen.
constexpr uint32_t kBoardLODColours[BOARD_LOD_COUNT] = {0xFFE04020u, 0xFF30C050u, 0xFF5060E0u};
constexpr uint32_t kHeroRedColours[3] = {0xFFF02010u, 0xFF901818u, 0xFFC06060u};
constexpr uint32_t kBoardModelCrc = 0x424F4152;
constexpr uint32_t kBoardSkinCrc = 0x424F534B;

// Shader bodies: the stage's colour is the shader's diffuse (which the manager sets from the model's
// colour), times the texture when there is one.
std::string StaticFlatBody()
{
    // Without culling the mesh shows whichever way its faces turn.
    return "Cull(SHADER_NONE); BeginStage(); MaterialDiffuse(1, 1, 1, 1); ColorGen(SHADER_CUSTOM); "
           "EndStage();";
}
std::string StaticTexturedBody(const std::string& texture)
{
    return "Cull(SHADER_NONE); BeginStage(); Texture('" + texture +
           "'); MaterialDiffuse(1, 1, 1, 1); ColorGen(SHADER_CUSTOM); EndStage();";
}

// The name becomes a script function, so it has to be a valid identifier. A failed ASSERT leaves
// only this helper, and the caller goes on with the next shader.
void DefineStaticShader(const std::string& name, const std::string& body)
{
    ASSERT_EQ(shaderManager->ExecuteBuffer(
                  ("function " + name + "() BeginShader(); " + body + " EndShader(); end").c_str()),
              1)
        << name;
}

// A one-pixel texture of the colour in the folder, and a shader drawing it.
void DefineTexturedShader(const TempDir& dir, const std::string& name, uint32_t colour)
{
    const std::string texture = name + ".tga";
    WriteWholeFile(dir.File(texture), EncodeTga({colour}, 1, 1, {2, 32, 0x28}));
    DefineStaticShader(name, StaticTexturedBody(texture));
}

void DefineStaticShaders(const TempDir& dir)
{
    for (int slot = 0; slot < 3; ++slot)
    {
        // The first makeup's colour comes from the diffuse alone; the second makeup's textures
        // give each slot a colour that can be told apart.
        DefineStaticShader(testchar::MakeupShaders(0)[slot], StaticFlatBody());
        DefineTexturedShader(dir, testchar::MakeupShaders(1)[slot], kHeroRedColours[slot]);
    }
    for (int lod = 0; lod < BOARD_LOD_COUNT; ++lod)
        DefineTexturedShader(dir, "board_lod" + std::to_string(lod), kBoardLODColours[lod]);
    // The blend block follows the closed stage, as it belongs to the shader and not to the stage.
    DefineStaticShader("board_glass",
                       StaticFlatBody() + " BeginBlend(SHADER_BLEND + SHADER_ALPHATEST); EndBlend();");
}

cBoneSkeleton* BoardSkeleton()
{
    // The bone is added and named before Rebuild and PostLoad run. Its name is the one the board's
    // squares are bound to, so the two must stay equal.
    auto* skeleton = static_cast<cBoneSkeleton*>(cBoneSkeleton::CreateModel());
    auto* root = static_cast<cBoneStatic*>(cBone::CreateModel());
    skeleton->AddBone(root);
    root->SetName("Root");
    skeleton->Rebuild();
    skeleton->PostLoad();
    return skeleton;
}

// The array reference makes the compiler reject a list of distances of any other length.
cModelSkin* AddBoardSkin(cModelDef& def, const char* name, const float (&distances)[BOARD_LOD_COUNT])
{
    cModelSkin* skin = cModelSkin::Create(&def);
    skin->SetName(name);
    cModelMakeup* makeup = skin->CreateMakeup();
    makeup->SetName("Default");
    // The order of adding matters: a shader's place in the makeup is the index the squares refer
    // to, so LOD 1 with shader index 1 draws board_lod1.
    for (int lod = 0; lod < BOARD_LOD_COUNT; ++lod)
        makeup->AddShader(("board_lod" + std::to_string(lod)).c_str());
    cModelMakeup* glass = skin->CreateMakeup();
    glass->SetName("Glass");
    glass->AddShader("board_glass");
    for (int i = 0; i < BOARD_LOD_COUNT; ++i)
    {
        // A square of side 1 around the origin in the plane z = 0. Both triangles share the edge
        // between vertices 1 and 2 and wind the same way.
        MeshPtr square = MakeMesh(MODEL_REPLICATOR(cMeshRigid), *def.GetBoneSkel(), {"Root"},
                                  {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}},
                                  RENDER_PRIMITIVE_TRILIST, {0, 1, 2, 2, 1, 3});
        square->SetShaderIndex(static_cast<uint16_t>(i));
        cModelLOD* lod = cModelLOD::Create(0);
        lod->SetDistance(distances[i]);
        // release() gives the square up to the LOD; the MeshPtr no longer deletes it.
        lod->AddMesh(square.release());
        skin->AddLOD(lod);
    }
    def.AddSkin(skin);
    return skin;
}

void WriteBoardModel(const TempDir& dir)
{
    cModelDef* def = cModelDef::Create();
    def->SetName("/board.model");
    def->SetBoneSkel(BoardSkeleton());
    const float automatic[BOARD_LOD_COUNT] = {MODEL_LOD_AUTOMATIC, MODEL_LOD_AUTOMATIC, MODEL_LOD_AUTOMATIC};
    const float steps[BOARD_LOD_COUNT] = {10.0f, 30.0f, 60.0f};
    // Both skins have the same squares and makeups and differ only in their distances: automatic
    // ones here, 10, 30 and 60 in the other.
    cModelSkin* board = AddBoardSkin(*def, "/board.skin", automatic);
    cModelSkin* boardSteps = AddBoardSkin(*def, "/board_steps.skin", steps);
    // EXPECT instead of ASSERT lets a failed save still reach Destroy below. The skins were added
    // to the definition, so their pointers are not used after that call.
    EXPECT_EQ(def->Save(dir.File("board.model").c_str(), "board.model", kBoardModelCrc), 1);
    EXPECT_EQ(board->Save(dir.File("board.skin").c_str(), "./board.model", "board.skin", kBoardSkinCrc, 0),
              1);
    EXPECT_EQ(boardSteps->Save(dir.File("board_steps.skin").c_str(), "./board.model", "board_steps.skin",
                               kBoardSkinCrc, 0),
              1);
    cModelDef::Destroy(def);
}

int StaticPixelsChannel(uint32_t colour, int shift)
{
    // For 0xFF30C050 a shift of 8 gives 0xC0, which is 192. The signed result lets callers
    // subtract channels without wrapping.
    return static_cast<int>((colour >> shift) & 0xFFu);
}
} // namespace

uint32_t BoardLODColour(int lod)
{
    // There is no range check: lod has to lie between 0 and BOARD_LOD_COUNT - 1.
    return kBoardLODColours[lod];
}

uint32_t HeroRedColour(int slot)
{
    return kHeroRedColours[slot];
}

::testing::AssertionResult ColourNear(uint32_t actual, uint32_t expected, int tolerance)
{
    // Alpha is not compared. The tolerance applies to each channel by itself and is inclusive:
    // with 2, 0x30 against 0x32 passes and 0x33 fails.
    for (int shift : {16, 8, 0})
        if (std::abs(StaticPixelsChannel(actual, shift) - StaticPixelsChannel(expected, shift)) > tolerance)
        {
            char text[64];
            std::snprintf(text, sizeof(text), "colour %06X, expected %06X", actual & 0xFFFFFFu,
                          expected & 0xFFFFFFu);
            return ::testing::AssertionFailure() << text;
        }
    return ::testing::AssertionSuccess();
}

uint32_t Modulated(uint32_t a, uint32_t b)
{
    // The result is opaque whatever the alpha of the inputs. Channels count as fractions of 255,
    // so 255 leaves the other colour as it is, and 128 times 128 gives 64.25, rounded to 64.
    uint32_t result = 0xFF000000u;
    for (int shift : {16, 8, 0})
        result |= static_cast<uint32_t>(
                      std::lround(StaticPixelsChannel(a, shift) * StaticPixelsChannel(b, shift) / 255.0))
                  << shift;
    return result;
}

uint32_t Blended(uint32_t src, unsigned alpha, uint32_t dst)
{
    // Alpha runs from 0, which keeps dst, to 255, which gives src. With alpha 128, a channel of
    // 200 over 100 comes to 150.2 and is rounded to 150.
    const double a = alpha / 255.0;
    uint32_t result = 0xFF000000u;
    for (int shift : {16, 8, 0})
        result |= static_cast<uint32_t>(std::lround(StaticPixelsChannel(src, shift) * a +
                                                    StaticPixelsChannel(dst, shift) * (1 - a)))
                  << shift;
    return result;
}

void StaticPixelsTest::SetUp()
{
    RenderDXFilesTest::SetUp();
    // A skipped test leaves m_manager null, which TearDown checks before it restores anything.
    if (IsSkipped()) return;
    ASSERT_TRUE(testchar::WriteCharacterModel(dir.Path()));
    // The model, skin and texture files are all written before the folder is mounted.
    WriteBoardModel(dir);
    DefineStaticShaders(dir);
    Mount(dir.Path());
    m_manager = std::make_unique<cModelManager>();
    // The global pointer is kept here so that TearDown can put it back; in between, code that uses
    // the global reaches this test's manager.
    m_previousManager = modelManager;
    modelManager = m_manager.get();
    m_manager->SetStaticModelCount(8);
    m_manager->SetVisibleStaticModelCount(32);
}

void StaticPixelsTest::TearDown()
{
    if (m_manager)
    {
        // Skins release their shaders and renderers while the device and managers still live.
        modelManager = m_previousManager;
        m_manager.reset();
    }
    RenderDXFilesTest::TearDown();
}

cModelStatic* StaticPixelsTest::Place(const char* name, const tVect3& position)
{
    cModelStatic* model = m_manager->GetModelStatic(name, 0, nullptr);
    // A failed load is reported but does not stop the test, so the caller may get null.
    EXPECT_NE(model, nullptr) << name;
    if (model) model->SetPos(position);
    return model;
}

void StaticPixelsTest::LookFrom(const tVect3& position, float size)
{
    // The view is parallel, looks down the z axis with y up, and is equally wide and high, so
    // distance does not change the drawn size.
    m_camera.SetParallelPosAndRot(size, size, position, tVect3(0, 0, -1), tVect3(0, 1, 0));
    // The scene lies around z = 0, however far the camera goes.
    m_camera.SetZ(0.1f, position.z * 2 + 10, 0.1f, position.z * 2 + 10);
}

std::vector<uint32_t> StaticPixelsTest::Frame(const std::function<void()>& queue, uint32_t clear)
{
    cOpenRenderDX* device = m_device.Render();
    EXPECT_EQ(device->BeginFrame(clear), 1);
    device->SetCamera(m_camera);
    // The callback runs after the camera is set. FlushMeshes has to follow it and come before
    // EndFrame, so that what it queued is drawn into this frame.
    queue();
    m_manager->FlushMeshes();
    device->EndFrame();
    return m_device.ReadBackBuffer();
}

uint32_t StaticPixelsTest::PixelAt(const std::vector<uint32_t>& frame, const tVect3& point) const
{
    // A parallel projection leaves w at 1, so no division is needed to get coordinates from -1 to
    // 1.
    const tVect3 clip = point * m_camera.GetViewMatrix() * m_camera.GetProjMatrix();
    // floor keeps a point just left of the view at -1, where the check below catches it; a plain
    // cast would turn it into column 0.
    const int x = static_cast<int>(std::floor((clip.x + 1) * 0.5f * kWindowSize));
    // The sign of y is turned because rows count from the top: clip y = 1 is row 0.
    const int y = static_cast<int>(std::floor((1 - clip.y) * 0.5f * kWindowSize));
    EXPECT_TRUE(x >= 0 && y >= 0 && x < kWindowSize && y < kWindowSize)
        << "outside the view: " << x << ", " << y;
    // EXPECT does not stop the function, so clamping keeps the read inside the frame for a point
    // out of view.
    return frame[static_cast<size_t>(std::clamp(y, 0, kWindowSize - 1) * kWindowSize +
                                     std::clamp(x, 0, kWindowSize - 1))];
}
} // namespace test::static_pixels
