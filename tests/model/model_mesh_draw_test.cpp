// Model instances drawing: the makeup's shaders per mesh with the fallback to the mesh's own,
// opaque meshes before blended ones, the instance's colour on the shaders, single-shader passes,
// parts updated last to first, and decals only within 20 units of the camera.
#include "model_mesh_fixtures.h"

#include "quorblet/anim_clip.h"
#include "quorblet/bsp_ray_hit.h"
#include "quorblet/model_part.h"
#include "quorblet/shader_manager.h"

#include <algorithm>

// Draws small models through meshes that log themselves and their shader, then compares the log
// with the expected order. SetUp loads the shaders that the makeups name, a RecordingModel
// supplies the definition and skin, and Instance binds that skin to a new instance. DrawnBy
// empties the log, draws the first LOD and returns what was logged. Parts are checked in the same
// way through a log of their own, while decals leave their trace in a shader's colour. Both logs
// are shared by the whole program, so they have to be emptied between uses.
QB_REGISTER_MODEL_CLASS(test::RecordingMesh, "TestRecordingMesh", &MODEL_REPLICATOR(cMeshRigid), 8, 8);
// Static, so meshes of different models write to one log. It keeps plain pointers and owns
// nothing.
std::vector<std::pair<const cMesh*, int>> test::RecordingMesh::drawn;

namespace
{
class ModelMeshDrawTest : public test::ModelManagerTest
{
protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        for (int i = 0; i < test::RecordingModel::SHADER_COUNT; ++i)
        {
            const std::string name = test::RecordingModel::ShaderNames()[i];
            // Defines an empty shader function under the name. This has to run before LoadShader
            // asks for that name, and both before a test looks up the index.
            shaders->ExecuteBuffer(("function " + name + "() BeginShader(); EndShader(); end").c_str());
            shaders->LoadShader(name.c_str(), nullptr);
        }
        test::RecordingMesh::drawn.clear();
    }
    void TearDown() override
    {
        // The meshes of the finished test are gone by now, so the pointers left in the log must
        // not reach the next one.
        test::RecordingMesh::drawn.clear();
        ModelManagerTest::TearDown();
    }

    static int Shader(const char* name) { return shaderManager->GetShaderIndex(name); }
    // A plain instance of the model with its skin bound (renderers kept: nothing to draw with).
    static cModelMesh* Instance(test::RecordingModel& model, const char* name = "/pieces.skin")
    {
        cModelMesh* instance = model.def->CreateInstance(0);
        // A failed binding is reported with the skin's name but doesn't stop the test, so later
        // failures may only be its result.
        EXPECT_EQ(instance->SetSkin(name, MODEL_MESH_KEEP_RENDERERS), 1) << name;
        return instance;
    }
    // Calls DrawLod directly instead of Draw and returns a copy, so a later call can empty the log
    // without changing an earlier result.
    static std::vector<std::pair<const cMesh*, int>> DrawnBy(cModelMesh& instance)
    {
        test::RecordingMesh::drawn.clear();
        instance.DrawLod(instance.GetSkin()->GetLOD(0));
        return test::RecordingMesh::drawn;
    }
};

TEST_F(ModelMeshDrawTest, EachMeshDrawsWithItsStrokeOrItsOwnShaderWhenTheSlotNamesNone)
{
    // Slot 0, slot 1, no slot, a slot past the two strokes, no slot and no default shader.
    test::RecordingModel model({0, 1, MESH_NO_SHADER, 7, MESH_NO_SHADER});
    // Only meshes 2 and 3 get a default shader. Mesh 4 keeps -1 and has no slot either, so it has
    // nothing to draw with and is missing from the expected list.
    for (int i : {2, 3})
        static_cast<test::RecordingMesh*>(model.Mesh(i))->defaultShader = Shader("piece_default");
    cModelMesh* instance = Instance(model);
    const auto drawn = DrawnBy(*instance);
    const std::vector<std::pair<const cMesh*, int>> expected = {{model.Mesh(0), Shader("piece_a")},
                                                                {model.Mesh(1), Shader("piece_b")},
                                                                {model.Mesh(2), Shader("piece_default")},
                                                                {model.Mesh(3), Shader("piece_default")}};
    EXPECT_EQ(drawn, expected);
}

TEST_F(ModelMeshDrawTest, ABlendingStrokeDrawsAfterEveryOpaqueMeshAndTheColourStaysOnTheShader)
{
    // Under "Glass" slot 1 is the blending stroke, so meshes 0 and 2 wait for mesh 1: LOD order 0,
    // 1, 2 is drawn as 1, 0, 2. Blended meshes keep their order among themselves.
    test::RecordingModel model({1, 0, 1});
    shaderManager->GetShader(Shader("piece_glass"))->SetBlend(1);
    // The part after the dollar sign picks the makeup along with the skin.
    cModelMesh* instance = Instance(model, "/pieces.skin$Glass");
    EXPECT_EQ(instance->GetBlend() & 1, 1);
    // Alpha is the top byte, then red, green and blue: 0x80 gives 128/255, about 0.502, 0xFF gives
    // red 1 and 0x00 gives green 0.
    instance->SetColor(0x80FF0000u);
    const auto drawn = DrawnBy(*instance);
    const std::vector<std::pair<const cMesh*, int>> expected = {{model.Mesh(1), Shader("piece_a")},
                                                                {model.Mesh(0), Shader("piece_glass")},
                                                                {model.Mesh(2), Shader("piece_glass")}};
    EXPECT_EQ(drawn, expected);
    const tColor& colour = shaderManager->GetMatDiffuse(Shader("piece_glass"));
    EXPECT_EQ(colour.r, 1.0f);
    EXPECT_EQ(colour.g, 0.0f);
    EXPECT_FLOAT_EQ(colour.a, 128.0f / 255.0f);
    // The same model under the opaque makeup keeps LOD order.
    ASSERT_EQ(instance->SetMakeup("Default"), 1);
    // Slot 1 now names "piece_b", which doesn't blend here, so mesh 0 comes first again.
    EXPECT_EQ(DrawnBy(*instance).front().first, model.Mesh(0));
}

TEST_F(ModelMeshDrawTest, SingleShaderPassesSkipBlendedMeshesAndShaderMinusOneDrawsNothing)
{
    test::RecordingModel model({0, 1});
    cShader* glass = shaderManager->GetShader(Shader("piece_b"));
    glass->SetBlend(1);
    cModelMesh* instance = Instance(model);
    instance->Draw(-1);
    EXPECT_TRUE(test::RecordingMesh::drawn.empty());
    // The shader passed in replaces the stroke of mesh 0. Mesh 1 is still left out because its own
    // stroke blends, whatever the pass draws with. The log isn't emptied in between, so the list
    // also relies on the first pass having added nothing.
    instance->Draw(Shader("piece_default"));
    const std::vector<std::pair<const cMesh*, int>> expected = {{model.Mesh(0), Shader("piece_default")}};
    EXPECT_EQ(test::RecordingMesh::drawn, expected);
}

TEST_F(ModelMeshDrawTest, MakeupsByNameKeepTheOldOneWhenTheSkinLacksTheName)
{
    test::RecordingModel model({0});
    cModelMesh* instance = Instance(model);
    cModelMakeup* first = instance->GetMakeup();
    EXPECT_EQ(instance->SetMakeup("Default"), 1);
    EXPECT_EQ(instance->SetMakeup(""), 1);
    EXPECT_EQ(instance->GetMakeup(), first);
    // An unknown name returns 0 and leaves the bound makeup alone, so the instance is never left
    // without one by this call.
    EXPECT_EQ(instance->SetMakeup("Chrome"), 0);
    EXPECT_EQ(instance->GetMakeup(), first);
    EXPECT_EQ(instance->SetMakeup("Glass"), 1);
    EXPECT_STREQ(instance->GetMakeup()->GetName(), "Glass");

    // An instance without a skin must answer with null or 0 and draw nothing, so callers can use
    // it before SetSkin.
    cModelMesh* bare = model.def->CreateInstance(0);
    EXPECT_EQ(bare->GetCurrentLOD(), nullptr);
    EXPECT_EQ(bare->GetMesh("Root", 0), nullptr);
    EXPECT_EQ(bare->GetBlend(), 0);
    EXPECT_EQ(bare->SetMakeup("Glass"), 0);
    bare->Draw();
    EXPECT_TRUE(test::RecordingMesh::drawn.empty());
    EXPECT_EQ(instance->GetMesh("Root", 0), model.Mesh(0));
    // The model has a single mesh in a single LOD, so index 1 finds nothing.
    EXPECT_EQ(instance->GetMesh("Root", 1), nullptr);
}

// A part that logs the order parts are updated in.
std::vector<const cModelPart*> g_meshPartUpdates;
class OrderedPart : public cModelPart
{
    QB_MODEL_CLASS(OrderedPart)

public:
    void Update(float dt) override
    {
        // Logged before the base class runs, so the entry marks when the part's turn began.
        g_meshPartUpdates.push_back(this);
        cModelPart::Update(dt);
    }
};
} // namespace

QB_REGISTER_MODEL_CLASS(OrderedPart, "TestOrderedPart", &MODEL_REPLICATOR(cModelPart), 8, 8);

namespace
{
TEST_F(ModelMeshDrawTest, PartsUpdateFromTheLastToTheFirst)
{
    test::RecordingModel model({0});
    for (const char* name : {"a", "b"})
    {
        auto* part = static_cast<cModelPart*>(OrderedPart::CreateModel());
        part->SetName(name);
        part->SetParam("base", "Root");
        // The parts must be in the definition before CreateInstance, which gives the instance its
        // own. The log holds the instance's parts, so the expected list is read from the instance
        // and not from these pointers.
        model.def->AddPart(part);
    }
    cModelMesh* instance = model.def->CreateInstance(0);
    ASSERT_EQ(instance->GetPartCount(), 2);
    g_meshPartUpdates.clear();
    instance->Update(0.1f);
    const std::vector<const cModelPart*> expected = {instance->GetPart(1), instance->GetPart(0)};
    EXPECT_EQ(g_meshPartUpdates, expected);
    // The parts don't outlive the test, but the vector does.
    g_meshPartUpdates.clear();
}

TEST_F(ModelMeshDrawTest, DecalsDrawWithinTwentyUnitsOfTheCameraAndGoWithTheSkin)
{
    test::RecordingModel model({0});
    // Becomes the global device for the rest of the test. It is declared after the model and so
    // destroyed before it.
    test::CameraRender device;
    test::OneStyleDecals decals(Shader("piece_decal"));
    cModelMesh* instance = Instance(model);
    EXPECT_EQ(instance->AddDecal(tVect3(0.25f, 0.25f, 0), tVect3(0, 0, 1), 1, 0), 0) << "no mesh 1";
    EXPECT_EQ(instance->AddDecal(tVect3(0.25f, 0.25f, 0), tVect3(0, 0, 1), 0, 1), 0)
        << "a style without shader";
    EXPECT_EQ(instance->AddDecal(tVect3(0.25f, 0.25f, 0), tVect3(0, 0, 1), 0, 5), 0) << "no such style";
    // The point lies over the triangle with corners (0,0), (1,0) and (0,1), since 0.25 + 0.25 is
    // below 1, and 0.01 off its plane is still close enough.
    EXPECT_EQ(instance->AddDecal(tVect3(0.25f, 0.25f, 0.01f), tVect3(0, 0, 1), 0, 0), 1);
    ASSERT_NE(instance->GetDecalHolder(), nullptr);
    const int decalShader = Shader("piece_decal");
    const tColor grey{0.5f, 0.5f, 0.5f, 0.5f};
    const struct
    {
        float distance;
        bool drawn;
    } cases[] = {{20.01f, false}, {20.0f, true}};
    for (const auto& c : cases)
    {
        // Reset before each draw, or white left by one case would count as a draw in the next. Red
        // stays 0.5 at 20.01 and becomes 1 at 20.0, so the limit itself is included.
        shaderManager->SetDiffuse(decalShader, grey);
        device.Place(tVect3(c.distance, 0, 0));
        instance->Draw();
        // Drawing a decal sets its shader's colour (white here) first.
        EXPECT_EQ(shaderManager->GetMatDiffuse(decalShader).r == 1.0f, c.drawn) << c.distance;
    }
    // Another skin's meshes take no decals of the old one's.
    ASSERT_EQ(instance->SetSkin("/pieces.skin", MODEL_MESH_KEEP_RENDERERS), 1);
    EXPECT_NE(instance->GetDecalHolder(), nullptr) << "the same skin keeps its decals";
    // With the flag set, binding the same name no longer counts as keeping the same skin, so the
    // decal holder must go.
    model.skin->SetMustClone(1);
    ASSERT_EQ(instance->SetSkin("/pieces.skin", MODEL_MESH_KEEP_RENDERERS), 1);
    EXPECT_EQ(instance->GetDecalHolder(), nullptr);
    model.skin->SetMustClone(0);
}
} // namespace
