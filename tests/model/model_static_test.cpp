// Static models: transforms and colour, handing out and giving back, rays, segments and boxes
// against the test character's meshes at each model's own place, decal buffers borrowed from the
// decal manager, and the manager's batched queue of static meshes.
#include "model_manager_fixtures.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/bone_static.h"
#include "quorblet/bsp_ray_hit.h"
#include "quorblet/decal_manager.h"
#include "quorblet/mesh.h"
#include "quorblet/mesh_blended.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_skin.h"
#include "quorblet/model_static.h"
#include "quorblet/shader.h"
#include "quorblet/shader_blend.h"
#include "quorblet/shader_pass.h"

#include "support/math_expect.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
TEST(ModelStaticTransform, ScaleAlphaRotationAndPositionChangeOnlyTheirParts)
{
    cModelStatic model;
    EXPECT_EQ(model.GetColor(), 0xFFFFFFFFu);
    EXPECT_EQ(model.GetDecalBuffer(), MODEL_STATIC_NO_DECAL_BUFFER);
    EXPECT_STREQ(model.GetName(), "");
    model.SetPos(tVect3(1, 2, 3));
    model.SetScale(tVect3(1, 2, 1), 0);
    // GetTM hands out a reference to the model's own matrix, so tm follows later setters: the
    // check after SetRot below reads the rotated matrix through the same name.
    const m4x4& tm = model.GetTM();
    EXPECT_EQ(tm[0][0], 1.0f);
    EXPECT_EQ(tm[1][1], 2.0f);
    EXPECT_EQ(tm[2][2], 1.0f);
    EXPECT_EQ(tm[3][1], 2.0f) << "the position row is not scaled";
    model.SetAlpha(0.5f);
    // Half of 255 is 127.5, cut down to 127 (0x7F). The three colour bytes below the alpha keep
    // their 0xFF.
    EXPECT_EQ(model.GetColor(), 0x7FFFFFFFu);
    const struct
    {
        float alpha;
        uint32_t top;
    } outOfRange[] = {{-0.5f, 0u}, {2.0f, 255u}, {1e30f, 255u}, {std::nanf(""), 0u}};
    // Values outside 0 to 1 stop at the nearer end, and NaN counts as 0. NaN fails ordinary
    // comparisons and a float as large as 1e30 does not fit an integer, so both have to be dealt
    // with before the conversion to a byte.
    for (const auto& c : outOfRange)
    {
        model.SetAlpha(c.alpha);
        EXPECT_EQ(model.GetColor() >> 24, c.top) << c.alpha;
    }
    model.SetAlpha(0.5f);
    model.SetRot(tVect3(0, 90, 0));
    // A quarter turn about y takes the x row to minus z, so tm[0][2] is -sin(90) = -1. The x scale
    // is 1 and does not alter the length. The position must come through both the scale and the
    // rotation unchanged.
    EXPECT_NEAR(tm[0][2], -1.0f, 1e-5f);
    EXPECT_EQ(model.GetPos().z, 3.0f);
    model.SetDrawCallback([](cModelStatic*, int) {}); // without a skin: nothing
}

// Draw callbacks record here: the model drawn, the shader, the model the manager calls current,
// the blend type of the shader's first pass (-1 for none).
struct tDrawn
{
    cModelStatic* model;
    int shader;
    bool current;
    int blendType;
};
std::vector<tDrawn> g_staticDrawn;

// Gives -1 when the shader is unknown, has no passes, or its first pass has no blend. The pass
// count is tested before GetPass(0) so that an empty shader is never asked for a pass.
int FirstBlendType(int shader)
{
    const cShader* found = shaderManager->GetShader(shader);
    const cShaderPass* pass = found && found->GetNumPasses() ? found->GetPass(0) : nullptr;
    return pass && pass->GetBlend() ? static_cast<int>(pass->GetBlend()->GetType()) : -1;
}

// Current model and blend type are read during the callback because they hold only while the
// manager draws: after a flush the current model is null again and a changed blend type is back to
// its own.
void RecordStaticDraw(cModelStatic* model, int shader)
{
    g_staticDrawn.push_back(
        {model, shader, modelManager->GetCurrentModelStatic() == model, FirstBlendType(shader)});
}

// Decal buffers lent to one owner at a time, the oldest taken when none is free.
class FakeDecalManager : public cDecalManager
{
public:
    // Installs itself as the global decal manager and as the meshes' decal source, and the
    // destructor clears both. Only one may live at a time: a second would replace the first, and
    // whichever died first would clear the globals for both. Copying is ruled out for the same
    // reason.
    explicit FakeDecalManager(int buffers) : owners(static_cast<size_t>(buffers), nullptr)
    {
        // Tests pick a style by its place in this list: 0 is the usable one, 1 the one whose
        // shader number is -1.
        styles.push_back({7, 0, 1, 0, 1, 0.1f, 0.2f, 0});
        styles.push_back({-1, 0, 1, 0, 1, 0.1f, 0.2f, 0}); // no shader
        decalManager = this;
        SetMeshDecalSource(this);
    }
    ~FakeDecalManager() override
    {
        decalManager = nullptr;
        SetMeshDecalSource(nullptr);
    }
    FakeDecalManager(const FakeDecalManager&) = delete;
    FakeDecalManager& operator=(const FakeDecalManager&) = delete;

    const tDecalStyle* GetStyle(int number) override
    {
        return number >= 0 && number < static_cast<int>(styles.size()) ? &styles[static_cast<size_t>(number)]
                                                                       : nullptr;
    }
    // Counts the triangle and keeps nothing of its vertices. An unknown buffer, or a vertex count
    // other than three, gives -1 and leaves the count alone.
    int AddDecalInBuffer(int buffer, int, int vertexCount, const tVXMesh*) override
    {
        if (buffer < 0 || buffer >= static_cast<int>(owners.size()) || vertexCount != 3) return -1;
        ++triangles;
        return 0;
    }
    // Takes the first buffer without an owner, otherwise goes round the buffers in turn. The
    // previous owner is not told; it can find out only by comparing GetBufferOwner with itself.
    // Nothing here gives a buffer back, so with one buffer the second request already takes it
    // over. At least one buffer is needed, as the turn is taken modulo their number.
    int FindFreeBuffer(const void* owner, int, int) override
    {
        for (size_t i = 0; i < owners.size(); ++i)
            if (!owners[i])
            {
                owners[i] = owner;
                return static_cast<int>(i);
            }
        const size_t oldest = next++ % owners.size();
        owners[oldest] = owner;
        return static_cast<int>(oldest);
    }
    // Null means either a number out of range or a buffer not lent yet.
    const void* GetBufferOwner(int buffer) const override
    {
        return buffer >= 0 && buffer < static_cast<int>(owners.size()) ? owners[static_cast<size_t>(buffer)]
                                                                       : nullptr;
    }
    // Only the buffer number is recorded, which is enough to tell which models' decals reached the
    // manager.
    void DrawDBuffer(int buffer, const m4x4&) override { drawn.push_back(buffer); }
    void FlushDBuffers() override { ++flushes; }

    std::vector<tDecalStyle> styles;
    std::vector<const void*> owners;
    std::vector<int> drawn;
    size_t next = 0;
    int triangles = 0;
    int flushes = 0;
};

class ModelStaticTest : public test::ModelManagerTest
{
protected:
    void SetUp() override
    {
        // The base SetUp has to come first, since manager is used right after it. The record of
        // draws is a global that outlives each test, so it is emptied here. Three static models is
        // a limit the first test below uses up completely.
        ModelManagerTest::SetUp();
        g_staticDrawn.clear();
        manager->SetStaticModelCount(3);
    }

    // A static model of the character at x.
    cModelStatic* Placed(float x, const char* name = "./hero.skin")
    {
        cModelStatic* model = manager->GetModelStatic(name, 0, nullptr);
        EXPECT_NE(model, nullptr);
        // A null result is reported but still returned, so callers assert on it before they use
        // the model.
        if (model) model->SetPos(tVect3(x, 0, 0));
        return model;
    }
    // The world centre of the head box of the model, posed.
    static tVect3 HeadCentre(const cModelStatic& model)
    {
        // The skeleton is reached through the skin, which several models can share, so its bones
        // hold the place of whichever model was posed last. Posing right before the read makes the
        // head's matrix that of this model.
        model.Pose();
        const cBoneSkeleton* skeleton = model.GetSkin()->GetModelDef()->GetBoneSkel();
        // The offset is in the head bone's own space. The point stands left of the matrix, which
        // carries the translation in its last row, so the result is in world space.
        return tVect3(0, 0.125f, 0) * skeleton->GetBone("Bip01_Head")->GetTM();
    }
    // In the test character mesh 0 is the head, 1 the blended body and 2 the prop; there is no
    // mesh 3.
    static cMesh* LOD0Mesh(const cModelStatic& model, int index)
    {
        return model.GetSkin()->GetLOD(0)->GetMesh(index);
    }
};

TEST_F(ModelStaticTest, GetModelStaticHandsOutBoundModelsAndFreesTheArrayWithTheLast)
{
    // A null name and a name without the leading "./" are both turned down without taking a model.
    EXPECT_EQ(manager->GetModelStatic(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(manager->GetModelStatic("hero.skin", 0, nullptr), nullptr);
    // A skin that does not load says why, once.
    test::WriteWholeFile(dir.File("swapped.skin"), test::ReadWholeFile(dir.File("hero.model")));
    // The first name has no file. The second is a model file copied under a skin's name, so it is
    // found and then fails on its signature. Clearing the log in each round makes the count of one
    // cover that round alone.
    for (const auto& [name, logged] :
         {std::pair{"./nobody.skin", "WARNING: Skin ./nobody.skin not found!"},
          {"./swapped.skin", "Invalid skin file signature 464d4246 (expected 46534246)"}})
    {
        log.Clear();
        EXPECT_EQ(manager->GetModelStatic(name, 0, nullptr), nullptr);
        EXPECT_EQ(test::Occurrences(log.Text(), logged), 1u) << log.Text();
    }
    EXPECT_EQ(manager->GetModelStatic("./hero.skin$Blue", 0, nullptr), nullptr) << "the target comes back";
    // All three can be had only if the failed requests above left no model taken. What follows the
    // $ chooses the makeup and is not part of the model's name.
    cModelStatic* models[3] = {Placed(0), Placed(1, "./hero.skin$Red"), Placed(2)};
    ASSERT_TRUE(models[0] && models[1] && models[2]);
    EXPECT_STREQ(models[1]->GetName(), "./hero.skin");
    EXPECT_STREQ(models[1]->GetMakeup()->GetName(), "Red");
    EXPECT_EQ(manager->GetModelStatic("./hero.skin", 0, nullptr), nullptr) << "all three are out";
    // A static model holds its skin against release by instances.
    cModel* instance = manager->GetModel("./hero.skin", 0);
    manager->RemoveModel(instance, 1);
    EXPECT_NE(manager->FindModelSkin("./hero.skin"), nullptr);
    // The loop variable refers to the array's own pointers, so the null that RemoveModel writes
    // can be seen in models[2] afterwards. Giving back the last model frees the whole array, and
    // the capacity drops from 3 to 0.
    for (cModelStatic*& model : models)
        manager->RemoveModel(model, 0);
    EXPECT_EQ(models[2], nullptr);
    EXPECT_EQ(manager->GetStaticModelCapacity(), 0);
}

TEST_F(ModelStaticTest, TwoModelsOfOneSkinAnswerRaysAndSegmentsAtTheirOwnPlaces)
{
    // The models stand 10 apart on x while the segments below run along z, so a segment through
    // one head passes well clear of the other model.
    cModelStatic* near = Placed(0);
    cModelStatic* far = Placed(10);
    ASSERT_TRUE(near && far);
    // The meshes answer only when the skin has no mesh collision model.
    near->GetSkin()->SetMeshCollModel(nullptr);
    for (cModelStatic* target : {near, far})
    {
        cModelStatic* other = target == near ? far : near;
        // HeadCentre leaves the skeleton posed for target. The other model is asked first, and it
        // must answer from its own place; relying on the pose left behind would give it a hit on
        // target's head.
        const tVect3 centre = HeadCentre(*target);
        const tVect3 start = centre + tVect3(0, 0, 5), end = centre - tVect3(0, 0, 5);
        tRayHitInfo hit;
        EXPECT_EQ(other->RayHit(start, end, hit, 0), 0);
        // The segment starts 5 in front on z and runs backwards, so the first face met looks
        // towards positive z: its normal has z = 1 and the hit lies in front of the head's centre.
        ASSERT_EQ(target->RayHit(start, end, hit, 0), 1);
        EXPECT_NEAR(hit.point.x, centre.x, 1e-4f);
        EXPECT_GT(hit.point.z, centre.z) << "the nearest face";
        EXPECT_NEAR(hit.normal.z, 1.0f, 1e-4f);
        EXPECT_EQ(hit.surface, 0) << "the head mesh";
        // Point2Point answers the opposite way to RayHit: 0 when the model blocks the segment, 1
        // when the way is clear.
        EXPECT_EQ(target->Point2Point(start, end, 0), 0);
        EXPECT_EQ(other->Point2Point(start, end, 0), 1);
    }
}

TEST_F(ModelStaticTest, BoxesFollowTheTransform)
{
    cModelStatic* model = Placed(0);
    ASSERT_NE(model, nullptr);
    tAABB atOrigin, moved;
    model->GetAABB(atOrigin);
    EXPECT_LT(atOrigin.min.y, atOrigin.max.y);
    // A box whose two corners are the same point turns the touch test into a test of whether the
    // point lies inside.
    EXPECT_TRUE(atOrigin.Touch(tAABB(HeadCentre(*model), HeadCentre(*model))));
    model->SetPos(tVect3(10, 0, 0));
    model->GetAABB(moved);
    const tVect3 head = HeadCentre(*model);
    // The head need not sit exactly over the model's origin, hence the wide tolerance. The box's
    // edge is held to a tight one, because a pure move by 10 must shift it by exactly that.
    EXPECT_NEAR(head.x, 10.0f, 1.0f);
    EXPECT_TRUE(moved.Touch(tAABB(head, head)));
    EXPECT_NEAR(moved.max.x, atOrigin.max.x + 10, 1e-4f);
    tVect3 corners[8];
    model->GetOOBB(corners);
    // Only x is compared, the axis the model was moved along. The small margin allows for rounding
    // between the two ways of working out the box.
    for (const tVect3& corner : corners)
    {
        EXPECT_GE(corner.x, moved.min.x - 1e-3f);
        EXPECT_LE(corner.x, moved.max.x + 1e-3f);
    }
}

TEST_F(ModelStaticTest, ADecalBufferTakenOverIsForgottenOnDrawAndRenewedOnTheNextDecal)
{
    // With a single buffer, the second model's decal has to take over the one the first is using.
    FakeDecalManager decals(1);
    cModelStatic* first = Placed(0);
    cModelStatic* second = Placed(10);
    ASSERT_TRUE(first && second);
    // Confirms that mesh 1 really is blended; otherwise the refusal checked next could have some
    // other cause.
    const int blended = LOD0Mesh(*first, 1)->IsKindOf(MODEL_REPLICATOR(cMeshBlended)) ? 1 : -1;
    ASSERT_EQ(blended, 1);
    EXPECT_EQ(first->AddDecal(HeadCentre(*first), tVect3(0, 0, 1), 1, 0), 0)
        << "blended meshes take no decals";
    EXPECT_EQ(first->AddDecal(HeadCentre(*first), tVect3(0, 0, 1), 0, 1), 0) << "a style without a shader";
    EXPECT_EQ(first->AddDecal(HeadCentre(*first), tVect3(0, 0, 1), 3, 0), 0) << "no such mesh";
    // The refused decals must not have claimed a buffer on the way.
    EXPECT_EQ(first->GetDecalBuffer(), MODEL_STATIC_NO_DECAL_BUFFER);

    // The point is moved 0.15 from the head's centre along the decal's direction, towards the
    // surface that is to take it.
    EXPECT_EQ(first->AddDecal(HeadCentre(*first) + tVect3(0, 0, 0.15f), tVect3(0, 0, 1), 0, 0), 1);
    EXPECT_EQ(first->GetDecalBuffer(), 0);
    EXPECT_GT(decals.triangles, 0);
    second->AddDecal(HeadCentre(*second) + tVect3(0, 0, 0.15f), tVect3(0, 0, 1), 0, 0);
    EXPECT_EQ(decals.GetBufferOwner(0), second);
    // The first model still holds number 0 but no longer owns the buffer, so it drops the number
    // and draws nothing. The second draws, which leaves exactly one entry in drawn. Without the
    // owner check the buffer would be drawn twice, once with the wrong model's transform.
    first->DrawDecals();
    second->DrawDecals();
    EXPECT_EQ(first->GetDecalBuffer(), MODEL_STATIC_NO_DECAL_BUFFER);
    EXPECT_EQ(decals.drawn, std::vector<int>{0});
    first->AddDecal(HeadCentre(*first) + tVect3(0, 0, 0.15f), tVect3(0, 0, 1), 0, 0);
    EXPECT_EQ(decals.GetBufferOwner(0), first);
    manager->ClearDecals();
    EXPECT_EQ(first->GetDecalBuffer(), MODEL_STATIC_NO_DECAL_BUFFER);
}

TEST_F(ModelStaticTest, TheQueueGroupsUsesOfOneMeshAndFlushesBeforeItFills)
{
    cModelStatic* first = Placed(0);
    cModelStatic* second = Placed(10);
    ASSERT_TRUE(first && second);
    // One callback for every static model of the skin.
    first->SetDrawCallback(&RecordStaticDraw);
    // The callback is kept by the skin, so setting it through one model sets it for the other too.
    EXPECT_EQ(second->GetSkin()->GetDrawCallback(), &RecordStaticDraw);
    cMesh* head = LOD0Mesh(*first, 0);
    cMesh* body = LOD0Mesh(*first, 1);
    cMesh* prop = LOD0Mesh(*first, 2);

    // Room for four entries: adding the fourth first draws the three waiting, then queues the new
    // one, which leaves a count of 1.
    manager->SetVisibleStaticModelCount(4);
    manager->AddMeshEntry(head, first);
    manager->AddMeshEntry(body, first);
    manager->AddMeshEntry(head, second);
    EXPECT_TRUE(g_staticDrawn.empty());
    manager->AddMeshEntry(prop, second); // the fourth: the first three are drawn first
    ASSERT_EQ(g_staticDrawn.size(), 3u);
    EXPECT_EQ(manager->GetQueuedMeshCount(), 1);
    // Added as head, body, head, but drawn as head, head, body: the second use of the head joins
    // the first, and meshes keep the order in which they first came.
    const std::vector<std::pair<cModelStatic*, int>> order = {{first, first->GetMeshShader(head)},
                                                              {second, second->GetMeshShader(head)},
                                                              {first, first->GetMeshShader(body)}};
    for (size_t i = 0; i < order.size(); ++i)
    {
        EXPECT_EQ(g_staticDrawn[i].model, order[i].first) << i;
        EXPECT_EQ(g_staticDrawn[i].shader, order[i].second) << i;
        EXPECT_TRUE(g_staticDrawn[i].current) << i;
    }
    manager->FlushMeshes();
    EXPECT_EQ(g_staticDrawn.size(), 4u);
    // A flush leaves no model current and unlinks each mesh it drew. A link left on the head would
    // tie its next use to an entry already drawn.
    EXPECT_EQ(manager->GetCurrentModelStatic(), nullptr);
    EXPECT_EQ(head->GetQueueEntry(), MODEL_NO_ENTRY);

    // Drawing a model queues the meshes of its level of detail.
    first->Draw(1);
    EXPECT_EQ(manager->GetQueuedMeshCount(), first->GetCurrentLOD()->GetMeshCount());
    EXPECT_EQ(first->GetTrueStripClipping(), 1);
    manager->FlushMeshes();

    // Without room for a batch every entry draws at once.
    manager->SetVisibleStaticModelCount(1);
    manager->AddMeshEntry(head, second);
    // Four draws from before, one for each mesh queued by Draw, and one for the head that was
    // drawn at once.
    EXPECT_EQ(g_staticDrawn.size(), 4u + first->GetCurrentLOD()->GetMeshCount() + 1u);
    EXPECT_EQ(manager->GetQueuedMeshCount(), 0);
    first->SetDrawCallback(nullptr);
}

TEST_F(ModelStaticTest, AnOpaqueColourDrawsAnAdditiveFirstPassBlendedForThatDrawOnly)
{
    cModelStatic* model = Placed(0);
    ASSERT_NE(model, nullptr);
    cMesh* head = LOD0Mesh(*model, 0);
    const int shader = model->GetMeshShader(head);
    // Passes come from the device's compiler; without a device the test gives the shader one.
    cShaderPass* pass = cShaderPass::m_pInstanceFunction();
    shaderManager->GetShader(shader)->AddPass(1, pass);
    pass->SetBlend(SHADER_ADD);
    ASSERT_NE(pass->GetBlend(), nullptr);
    pass->GetBlend()->SetType(3);
    // Shows that the added pass is the shader's first, the one whose blend type the callback
    // reports.
    ASSERT_EQ(FirstBlendType(shader), 3);
    model->SetDrawCallback(&RecordStaticDraw);
    manager->SetVisibleStaticModelCount(8);
    // The colours have alpha 0xFF (255) and 0xFA (250). Flushing in each round draws the head
    // while the model still has that round's colour.
    for (const uint32_t color : {0xFFFFFFFFu, 0xFA00FF00u})
    {
        model->SetColor(color);
        manager->AddMeshEntry(head, model);
        manager->FlushMeshes();
    }
    ASSERT_EQ(g_staticDrawn.size(), 2u);
    EXPECT_EQ(g_staticDrawn[0].blendType, 2) << "alpha 255";
    EXPECT_EQ(g_staticDrawn[1].blendType, 3) << "alpha 250";
    // The change to type 2 must last for the one draw only. If it stayed on the shader's pass, the
    // second draw and later uses of the shader would see it.
    EXPECT_EQ(FirstBlendType(shader), 3);
    model->SetDrawCallback(nullptr);
}
} // namespace
