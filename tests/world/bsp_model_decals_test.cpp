// Brush-model decals: split onto the faces that look along the decal within reach, clipped to the
// part and welded at edges; the 80-decal ring with its timers and face chains; drawn in the
// model's frame so they follow it.
#include "brush_model_room.h"
#include "frame_fixture.h"

#include "quorblet/bsp_model_decals.h"
#include "quorblet/shader.h"
#include "support/test_support.h"

namespace
{
constexpr int kMaterial = 3;
constexpr int kStyle = 1;

// Material 3 marks with style 1 by default; other materials are unknown.
class cStylesDouble : public cBspDecalStyles
{
public:
    // Styles 0 to 2 exist, so the 5 passed in the ring test is past the last one.
    int GetLastStyle() const override { return 2; }
    bool GetStyle(int style, tStyle& out) const override
    {
        if (style < 0 || style > 2) return false;
        out = {secondShader, {0, 0, 1, 1}, 0.3f, 0.3f};
        return true;
    }
    int GetMaterialDecal(int material, int style) const override
    {
        if (material != kMaterial) return NO_MATERIAL;
        // Style -1 asks for the material's default. Any other style is handed back unchanged, even
        // one that does not exist, so replacing such a style is left to the decal code.
        return style == -1 ? kStyle : style;
    }
    // Filled in by SetUp, because the shader number is known only after loading.
    int secondShader = -1;
};

class BspModelDecals : public test::FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        const int wall = Shader("DoorWall");
        shaders->LoadShader("DoorWall"); // the builder's tree gives one reference back when it goes
        ASSERT_NE(nullptr, shaders->GetShader(wall));
        styles.secondShader = Shader("BulletHole");
        // The styles are shared by all models through a plain pointer to this fixture's member, so
        // TearDown has to take it back before the member dies.
        cBspModelDecals::SetStyles(&styles);
        // Record 0: the box x 5..7, y 1..3, z 5..9; model space is centred on it.
        model = test::MakeRoomModel(dir.File("decals.bsp").c_str(), 0, wall);
        ASSERT_NE(nullptr, model);
        ASSERT_EQ(1, model->GetNumBrushes());
        for (const tModelSide& side : model->GetBrush(0).sides)
        {
            ASSERT_NE(nullptr, shaders->GetShader(side.shader)) << side.shader << " from " << wall;
            shaders->GetShader(side.shader)->SetMaterial(kMaterial);
        }
    }
    void TearDown() override
    {
        // The model goes first because it gives shader references back, which needs the base
        // fixture's shaders to be still there.
        model.reset();
        cBspModelDecals::SetStyles(nullptr);
        FrameTest::TearDown();
    }
    // Normalises n, so tests may pass plain directions such as (1, 1, 0). Each call overwrites
    // pieces and vertices; the result is the number of pieces, each naming its own range in
    // vertices.
    int Split(const tVect3& p, const tVect3& n, float size = 0.3f)
    {
        const float rect[4] = {0, 0, 1, 1};
        return model->GetDecals().SplitRect(p, Unit(n), rect, size, 0.0f, pieces, vertices.data());
    }
    // Decals on the face chain of the side facing normal.
    int ChainLength(const tVect3& normal)
    {
        // A dot product above 0.99 accepts normals within about 8 degrees, which picks out one
        // face of the box. No such face gives -1, to tell it from an empty chain's 0.
        for (size_t s = 0; s < model->GetBrush(0).sides.size(); ++s)
            if (Dot(model->GetBrush(0).sides[s].plane.normal, normal) > 0.99f)
            {
                int length = 0, previous = -1;
                for (int d = model->DecalHead(0, int(s)); d != -1; d = model->GetDecals().GetDecal(d).next)
                {
                    // The chain is linked both ways, so each decal must point back to the one just
                    // visited, and the head to -1.
                    EXPECT_EQ(previous, model->GetDecals().GetDecal(d).prev);
                    previous = d;
                    ++length;
                }
                return length;
            }
        return -1;
    }

    test::TempDir dir;
    cStylesDouble styles;
    std::unique_ptr<cBspModel> model;
    tModelSplitRectData pieces[cBspModelDecals::MAX_PIECES];
    // Sized for the largest split possible, as SplitRect gets a bare pointer to it.
    std::vector<tVXMesh> vertices{cBspModelDecals::MAX_PIECES * cBspModelDecals::MAX_PIECE_VERTICES};
};

TEST_F(BspModelDecals, SplitsOntoFacingFacesWithinReachAndWeldsAtEdges)
{
    ASSERT_EQ(1, Split({1, 0, 0}, {1, 0, 0}));
    ASSERT_EQ(4, pieces[0].vertexCount);
    for (int k = 0; k < 4; ++k)
    {
        // The box is 2 by 2 by 4 around the origin, so its +x face lies at 1; the piece floats
        // 0.008 in front of it.
        EXPECT_NEAR(1.008f, vertices[size_t(k)].pos.x, 1e-5f);
        EXPECT_NEAR(0.3f, std::fabs(vertices[size_t(k)].pos.y), 1e-5f);
        EXPECT_NEAR(0.3f, std::fabs(vertices[size_t(k)].pos.z), 1e-5f);
    }
    EXPECT_EQ(0, Split({1.5f, 0, 0}, {1, 0, 0})) << "farther in front of the face than the size";
    // A unit (1, 1, 1) has a dot product of 0.577 with each axis, about 54.7 degrees. The (1, 1,
    // 0) used next is 45 degrees from two faces and passes.
    EXPECT_EQ(0, Split({1, 0, 0}, {1, 1, 1})) << "more than 49 degrees from every face";

    // On the edge of the +x and +y faces: one piece each, clipped to the part, then welded.
    const int count = Split({1, 1, 0}, {1, 1, 0});
    ASSERT_EQ(2, count);
    for (int p = 0; p < count; ++p)
        for (int k = 0; k < pieces[p].vertexCount; ++k)
        {
            const tVect3& v = vertices[size_t(pieces[p].firstVertex + k)].pos;
            // Unclipped, a square reaching 0.3 from the edge would run well past 1; what may
            // remain is the 0.008 offset and a little rounding.
            EXPECT_LE(v.x, 1.0081f);
            EXPECT_LE(v.y, 1.0081f);
        }
    cBspModelDecals::Weld(pieces, count, vertices.data());
    int shared = 0;
    for (int i = 0; i < pieces[0].vertexCount; ++i)
        for (int j = 0; j < pieces[1].vertexCount; ++j)
            shared += vertices[size_t(pieces[0].firstVertex + i)].pos ==
                      vertices[size_t(pieces[1].firstVertex + j)].pos;
    // The pieces meet along one edge, whose two ends must be equal bit for bit after welding,
    // hence the exact comparison.
    EXPECT_EQ(2, shared);
}

TEST_F(BspModelDecals, TheRingKeepsEightyAndFadesTheOldestPastNinetyPercent)
{
    cBspModelDecals& decals = model->GetDecals();
    decals.AddDecal({1, 0, 0}, {1, 0, 0}, 5, 1.0f); // a style past the last is the default
    ASSERT_EQ(1, decals.GetCount());
    EXPECT_EQ(kStyle, decals.GetDecal(0).style);
    EXPECT_EQ(styles.secondShader, decals.GetDecal(0).shader);
    for (int i = 1; i < 72; ++i)
        decals.AddDecal({1, 0, 0}, {1, 0, 0}, -1, 1.0f);
    // 72 of 80 is exactly ninety percent, and the timers start only beyond it, with the 73rd
    // decal.
    EXPECT_FALSE(decals.GetDecal(0).timed) << "72 of 80: no timer yet";
    decals.AddDecal({1, 0, 0}, {1, 0, 0}, -1, 1.0f);
    EXPECT_TRUE(decals.GetDecal(0).timed);
    EXPECT_FLOAT_EQ(2.0f, decals.GetDecal(0).life);
    for (int i = 73; i < 81; ++i)
        decals.AddDecal({1, 0, 0}, {1, 0, 0}, -1, 1.0f);
    EXPECT_EQ(80, decals.GetCount()) << "the 81st removed the oldest";
    EXPECT_EQ(1, decals.GetOldest());
    EXPECT_EQ(80, ChainLength({1, 0, 0}));
    decals.AddDecal({0, 1, 0}, {0, 1, 0}, -1, 1.0f); // another face's chain
    EXPECT_EQ(1, ChainLength({0, 1, 0}));
    EXPECT_EQ(79, ChainLength({1, 0, 0}));

    decals.Update(1.9f);
    EXPECT_EQ(80, decals.GetCount());
    decals.Update(0.2f);
    // 82 decals were added. The 10 past the 72nd each started a timer and 2 of those timed decals
    // were pushed out, so 8 are left to expire after 1.9 + 0.2 = 2.1 seconds of a life of 2. The
    // newest, on the +y face, is untimed and stays.
    EXPECT_EQ(80 - 8, decals.GetCount()) << "every timed decal ran out";
    EXPECT_FALSE(decals.GetDecal(decals.GetOldest()).timed);
    EXPECT_EQ(71, ChainLength({1, 0, 0}));
    EXPECT_EQ(1, ChainLength({0, 1, 0}));
}

TEST_F(BspModelDecals, DecalsFollowTheModelAndNeedTheMaterialsStyle)
{
    model->GetDecals().AddDecal({0, 0, 2}, {0, 0, 1}, -1, 1.0f);
    ASSERT_EQ(1, model->GetDecals().GetCount());
    for (const tVect3& at : {tVect3(6, 2, 7), tVect3(30, -4, 2)})
    {
        model->SetPos(at);
        // Drops the batches of the previous position, which would otherwise satisfy the search.
        device.batches.clear();
        model->Draw();
        device.Flush();
        bool found = false;
        for (const auto& batch : device.batches)
            if (batch.shader == styles.secondShader)
            {
                found = true;
                EXPECT_EQ(RENDER_VERTEX_MESH, batch.type);
                // The decal's place shows in the translation row of the world matrix, so moving
                // the model needs no new vertices.
                EXPECT_EQ(at, tVect3(batch.world[3][0], batch.world[3][1], batch.world[3][2]));
            }
        EXPECT_TRUE(found);
    }
    for (const tModelSide& side : model->GetBrush(0).sides)
        shaders->GetShader(side.shader)->SetMaterial(7);
    model->GetDecals().AddDecal({0, 0, 2}, {0, 0, 1}, -1, 1.0f);
    EXPECT_EQ(1, model->GetDecals().GetCount()) << "an unknown material takes no decal";
}
} // namespace
