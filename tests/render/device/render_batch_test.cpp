// The dynamic batch: flush and rebase rules, refused pushes, shader and world selection, 2D
// clipping, and what the immediate and debug drawing operations push.
#include "quorblet/collision_shapes.h"
#include "render/recording_render.h"
#include "support/math_expect.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// The two numbers differ, so a line following a triangle also changes the shader. The test of a
// primitive change alone has to make them equal first.
constexpr int kLineShader = 11;
constexpr int kTriangleShader = 12;

// Gives each test a newly initialised recording device. Pushes collect in its batch, and each
// flush adds a record to device.flushes, so a test checks both what was sent and what is still
// held.
class RenderBatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(device.Init(nullptr, tRenderParam{}), 1);
        cRender::SetLineShader(kLineShader);
        cRender::SetTriangleShader(kTriangleShader);
    }
    void TearDown() override
    {
        // The line and triangle shaders are static members of cRender, so without this reset they
        // would carry over into tests of other fixtures.
        cRender::SetLineShader(-1);
        cRender::SetTriangleShader(-1);
    }

    // Pushes zeroed vertices with the given indices. The primitive count is indices / 3 for lines
    // too, and 0 without indices, so these pushes suit checks of batch state and not counts of
    // lines.
    void PushColour(int vertexCount, std::vector<unsigned short> indices = {}, int flags = 1,
                    _tRenderPrimitive primitive = RENDER_PRIMITIVE_TRILIST)
    {
        // This array ends with the call, so the batch must copy the vertices when they are pushed
        // and not at the flush.
        std::vector<tVXColor> vertices(static_cast<size_t>(vertexCount), tVXColor{});
        device.PushDynamicElements(vertices.data(), vertexCount, indices.data(),
                                   static_cast<int>(indices.size()), RENDER_VERTEX_COLOR, primitive,
                                   static_cast<int>(indices.size()) / 3, flags);
    }
    // Primitives of one kind drawn so far, the batch flushed first.
    int Drawn(_tRenderPrimitive primitive)
    {
        // Without this flush the primitives still held would be missed. The sum covers all records
        // since device.flushes was last cleared, so a test that draws several shapes clears it
        // between them.
        device.Flush();
        int count = 0;
        for (const test::tFlushRecord& flush : device.flushes)
            if (flush.primitive == primitive) count += flush.primitives;
        return count;
    }

    test::cRecordingRender device;
};

TEST_F(RenderBatch, VertexArrayFillsExactlyBeforeItFlushes)
{
    // 1320 coloured vertices fill BATCH_VERTEX_BYTES exactly. A full batch is still held; only the
    // next vertex forces the flush and then becomes the first of the new batch.
    PushColour(1320);
    EXPECT_TRUE(device.flushes.empty());
    EXPECT_EQ(device.GetBatchVertexBytes(), cRender::BATCH_VERTEX_BYTES);
    PushColour(1);
    ASSERT_EQ(device.flushes.size(), 1u);
    EXPECT_EQ(device.flushes[0].vertices.size(), 1320u);
    EXPECT_EQ(device.GetBatchVertexCount(), 1);
}

TEST_F(RenderBatch, IndexArrayFillsExactlyBeforeItFlushes)
{
    // BATCH_INDICES - 3 and then 3 more reach the limit exactly without a flush. The third push no
    // longer fits, so the held ones go out and its 3 indices start the next batch.
    PushColour(3, std::vector<unsigned short>(cRender::BATCH_INDICES - 3, 0));
    PushColour(3, {0, 1, 2});
    EXPECT_TRUE(device.flushes.empty());
    PushColour(3, {0, 1, 2});
    EXPECT_EQ(device.flushes.size(), 1u);
    EXPECT_EQ(device.GetBatchIndexCount(), 3);
}

TEST_F(RenderBatch, PushesLargerThanTheBatchAreRefused)
{
    // A valid push comes first, so the checks below can show that a refused push neither flushes
    // nor changes what is held.
    PushColour(3, {0, 1, 2});
    test::LogCapture log;
    // One vertex over the limit, then one index over it, a negative count and an unlisted vertex
    // type. An empty batch could not hold the first two either, so flushing would not help.
    PushColour(1321);
    PushColour(3, std::vector<unsigned short>(cRender::BATCH_INDICES + 1, 0));
    device.PushDynamicElements(nullptr, -1, nullptr, 0, RENDER_VERTEX_COLOR, 1);
    device.PushDynamicElements(nullptr, 1, nullptr, 0, static_cast<_tRenderVertexType>(8), 1);
    EXPECT_TRUE(device.flushes.empty());
    EXPECT_EQ(device.GetBatchVertexCount(), 3);
    EXPECT_NE(log.Text().find("do not fit the batch; refused"), std::string::npos);
}

TEST_F(RenderBatch, IndicesAreRebasedOnTheVerticesHeld)
{
    PushColour(10, {0, 1, 2});
    // Indices count from the start of their own push. The batch already holds 10 vertices, so 0,
    // 1, 3 become 10, 11, 13; the primitive counts add up to 1 + 2 = 3.
    PushColour(4, {0, 1, 3, 3, 2, 1});
    device.Flush();
    ASSERT_EQ(device.flushes.size(), 1u);
    EXPECT_EQ(device.flushes[0].indices, (std::vector<unsigned short>{0, 1, 2, 10, 11, 13, 13, 12, 11}));
    EXPECT_EQ(device.flushes[0].primitives, 3);
}

TEST_F(RenderBatch, ChangingPrimitiveFlagsOrTypeFlushes)
{
    const struct
    {
        const char* what;
        int flags;
        _tRenderPrimitive primitive;
        bool flushes;
    } cases[] = {{"same state", 1, RENDER_PRIMITIVE_TRILIST, false},
                 {"other flags", 0, RENDER_PRIMITIVE_TRILIST, true},
                 {"line after triangle", 1, RENDER_PRIMITIVE_LINELIST, true}};
    for (const auto& c : cases)
    {
        device.flushes.clear();
        PushColour(3, {0, 1, 2});
        PushColour(3, {0, 1, 2}, c.flags, c.primitive);
        EXPECT_EQ(device.flushes.size(), c.flushes ? 1u : 0u) << c.what;
        // Empties the batch so that the next case starts without vertices left under this case's
        // state.
        device.Flush();
    }
    device.DrawTriangle3D(nullVect, xAxis, yAxis, 0xFFFFFFFF);
    // Drops only the records; the triangle itself is still held in the batch and is what the line
    // has to flush.
    device.flushes.clear();
    cRender::SetLineShader(kTriangleShader); // same shader: only the primitive changes
    device.DrawLine3D(nullVect, xAxis, 0xFFFFFFFF);
    EXPECT_EQ(device.flushes.size(), 1u);
}

TEST_F(RenderBatch, ShaderChangesFlushAndResetThePass)
{
    device.SetShader(3, 2);
    PushColour(3, {0, 1, 2});
    // Shader and pass are unchanged, so the different third value alone does not flush. The next
    // call leaves the pass out and so keeps pass 2.
    device.SetShader(3, 2, 0.5f);
    EXPECT_TRUE(device.flushes.empty());
    device.SetShader(3);
    EXPECT_TRUE(device.flushes.empty());
    EXPECT_EQ(device.GetBatchPass(), 2);
    device.SetShader(4);
    ASSERT_EQ(device.flushes.size(), 1u);
    // The flushed record carries the shader and pass in force when its vertices were pushed; the
    // new shader then starts with pass -1.
    EXPECT_EQ(device.flushes[0].shader, 3);
    EXPECT_EQ(device.flushes[0].pass, 2);
    EXPECT_EQ(device.GetBatchPass(), -1);
}

TEST_F(RenderBatch, WorldMatrixComparesDiagonalAndTranslationOnly)
{
    m4x4 rotated = i4x4;
    // Changes one element off the diagonal. The comparison does not look there, so the batch keeps
    // its old matrix and does not flush; a caller cannot count on such a change being noticed.
    rotated[0][1] = 0.5f;
    PushColour(3, {0, 1, 2});
    device.SetWorld0(rotated);
    EXPECT_TRUE(device.flushes.empty());
    EXPECT_EQ(device.GetBatchWorld()[0][1], 0.0f);
    m4x4 moved = i4x4;
    // Row 3 holds the translation, which is compared, so the held triangle is flushed under the
    // old matrix before the new one is taken.
    moved[3][1] = 2.0f;
    device.SetWorld0(moved);
    EXPECT_EQ(device.flushes.size(), 1u);
    EXPECT_EQ(device.GetBatchWorld()[3][1], 2.0f);
}

TEST_F(RenderBatch, DrawingWithNoShaderPushesNothing)
{
    // -1 means no shader. Lines and triangles read it from these static settings, while the sprite
    // calls below receive it as an argument.
    cRender::SetLineShader(-1);
    cRender::SetTriangleShader(-1);
    const tRenderRect<float> all{0, 0, 1, 1};
    device.DrawLine3D(nullVect, xAxis, 0);
    device.DrawTriangle3D(nullVect, xAxis, yAxis, 0);
    device.DrawLine2D({1, 1}, {5, 5}, 0);
    device.DrawBar(all, 0);
    device.DrawSprite(all, all, -1, 0);
    device.DrawPointSprite(zAxis, 1, 0, 0, all, -1);
    device.DrawTriangle2D({0, 0}, {1, 0}, {1, 1}, 0);
    EXPECT_EQ(device.GetBatchVertexCount(), 0);
}

TEST_F(RenderBatch, TriangleInItsOwnSpaceDoesNotMoveWhatCameBefore)
{
    device.DrawTriangle3D(nullVect, xAxis, yAxis, 0xFF00FF00);
    m4x4 scale = i4x4;
    // The ellipsoid is drawn under a matrix of its own. The triangle already held must go out
    // first with the identity matrix and flags 1, or it would be scaled by 3 as well.
    scale[0][0] = scale[1][1] = scale[2][2] = 3.0f;
    device.DrawElipsoid(scale, 0xFFFFFFFF);
    device.Flush();
    ASSERT_GE(device.flushes.size(), 2u);
    EXPECT_EQ(device.flushes[0].flags, 1);
    EXPECT_EQ(device.flushes[0].world[0][0], 1.0f);
    EXPECT_EQ(device.flushes[1].flags, 3);
    EXPECT_EQ(device.flushes[1].world[0][0], 3.0f);
}

TEST_F(RenderBatch, SpritesAreCutAtTheClippingRectangle)
{
    const tRenderRect<float> clip{0, 0, 100, 100};
    device.SetClippingRect(&clip);
    // Half of the 100 pixel width lies left of the clip edge. The cut moves the left side to x = 0
    // and u there to (0 + 50) / 100 = 0.5, so the picture is cropped and not squeezed.
    device.DrawSprite(tRenderRect<float>{-50, 20, 50, 80}, tRenderRect<float>{0, 0, 1, 1}, 5, 0xFFFFFFFF);
    device.Flush();
    ASSERT_EQ(device.flushes.size(), 1u);
    const test::tFlushRecord& quad = device.flushes[0];
    ASSERT_EQ(quad.vertices.size(), 4u);
    EXPECT_EQ(quad.flags, 0);
    EXPECT_EQ(quad.indices, (std::vector<unsigned short>{0, 2, 3, 0, 1, 2}));
    float x, y;
    // Vertices are held as camera space positions, so the corner is projected back to pixels
    // before it is compared.
    ASSERT_EQ(device.Transform3dTo2dCameraSpace(quad.vertices[0].pos, x, y), 1);
    EXPECT_NEAR(x, 0.0f, 1e-3f);
    EXPECT_NEAR(y, 20.0f, 1e-3f);
    EXPECT_FLOAT_EQ(quad.vertices[0].u, 0.5f);
    EXPECT_FLOAT_EQ(quad.vertices[1].u, 1.0f);
    EXPECT_FLOAT_EQ(quad.vertices[2].v, 1.0f);

    // Wholly to the right of the rectangle: nothing is pushed, not even a quad without area.
    device.DrawSprite(tRenderRect<float>{150, 20, 250, 80}, tRenderRect<float>{0, 0, 1, 1}, 5, 0xFFFFFFFF);
    EXPECT_EQ(device.GetBatchVertexCount(), 0);
}

TEST_F(RenderBatch, ClippingRectangleNullMeansTheViewport)
{
    const tRenderRect<float> small{10, 10, 20, 20};
    device.SetClippingRect(&small);
    device.SetViewPort(320.0f, 200.0f, 1);
    // A null rectangle does not switch clipping off; it selects the current 320 by 200 viewport in
    // place of the small rectangle. The line below is therefore cut at x = 320.
    device.SetClippingRect(nullptr);
    EXPECT_EQ(device.GetClippingRect(), (tRenderRect<float>{0, 0, 320, 200}));
    EXPECT_EQ(device.GetClipping(), 1);
    device.DrawLine2D({300, 100}, {400, 100}, 0xFFFFFFFF);
    device.Flush();
    ASSERT_EQ(device.flushes.size(), 1u);
    float x, y;
    device.Transform3dTo2dCameraSpace(device.flushes[0].vertices[1].pos, x, y);
    EXPECT_NEAR(x, 320.0f, 1e-3f);
}

TEST_F(RenderBatch, LineClipping)
{
    const tRenderRect<float> clip{0, 0, 100, 100};
    device.SetClippingRect(&clip);
    // A kept line keeps its direction, as the reversed case shows. The diagonal from (50, 50) to
    // (100, 150) gains 2 in y per x and meets y = 100 at x = 75. The line near the corner follows
    // x + y = 30, so both ends move. The nearly vertical case has a width of only 0.0005, which
    // must not upset the division.
    const struct
    {
        const char* what;
        tVect2 p0, p1;
        int kept;
        tVect2 q0, q1;
    } cases[] = {
        {"inside", {10, 10}, {90, 90}, 1, {10, 10}, {90, 90}},
        {"both left", {-10, 10}, {-5, 90}, 0, {}, {}},
        {"crossing left", {-50, 50}, {50, 50}, 1, {0, 50}, {50, 50}},
        {"crossing right, reversed", {150, 20}, {50, 20}, 1, {100, 20}, {50, 20}},
        {"vertical across the top", {40, -30}, {40.0005f, 60}, 1, {40, 0}, {40.0005f, 60}},
        {"diagonal across the bottom", {50, 50}, {100, 150}, 1, {50, 50}, {75, 100}},
        {"passing beside the corner", {-20, 50}, {50, -20}, 1, {0, 30}, {30, 0}},
    };
    for (const auto& c : cases)
    {
        // ClipLine changes its end points in place, so it works on copies. For a refused line the
        // points are not checked.
        tVect2 p0 = c.p0, p1 = c.p1;
        ASSERT_EQ(device.ClipLine(p0, p1), c.kept) << c.what;
        if (!c.kept) continue;
        EXPECT_NEAR(p0.x, c.q0.x, 1e-3f) << c.what;
        EXPECT_NEAR(p0.y, c.q0.y, 1e-3f) << c.what;
        EXPECT_NEAR(p1.x, c.q1.x, 1e-3f) << c.what;
        EXPECT_NEAR(p1.y, c.q1.y, 1e-3f) << c.what;
    }
}

TEST_F(RenderBatch, PolygonClipping)
{
    const tRenderRect<float> clip{0, 0, 100, 100};
    device.SetClippingRect(&clip);
    // Each of the four clip edges can add one corner to a convex polygon, so four corners may grow
    // to eight, and the array needs room for them.
    tVect2 square[8] = {{-10, -10}, {110, -10}, {110, 110}, {-10, 110}};
    int count = 4;
    device.ClipPolygon(square, count);
    ASSERT_EQ(count, 4);
    // The search accepts the corners in any order, since clipping may change which one comes
    // first.
    for (const tVect2& corner : {tVect2(0, 0), tVect2(100, 0), tVect2(100, 100), tVect2(0, 100)})
        EXPECT_NE(std::find(square, square + 4, corner), square + 4) << corner.x << ", " << corner.y;

    // Each tip sticks out past one edge and is replaced by two points, so 4 corners become 8.
    tVect2 diamond[8] = {{50, -20}, {120, 50}, {50, 120}, {-20, 50}};
    count = 4;
    device.ClipPolygon(diamond, count);
    EXPECT_EQ(count, 8);

    tVect2 outside[8] = {{200, 200}, {300, 200}, {300, 300}};
    count = 3;
    device.ClipPolygon(outside, count);
    EXPECT_EQ(count, 0);
    // Five corners cut by four edges could need nine places, one more than the array has; the call
    // is expected to set the count to 0.
    count = 5;
    device.ClipPolygon(outside, count);
    EXPECT_EQ(count, 0);
}

TEST_F(RenderBatch, SphereIsNinetySixTrianglesAndTheirEdges)
{
    device.DrawSphere(_tSphere{tVect3(0, 0, 10), 1.0f}, 0xFFFFFFFF);
    EXPECT_EQ(Drawn(RENDER_PRIMITIVE_TRILIST), 96);
    // Three edges for each of the 96 triangles make 288 lines; an edge shared by two triangles is
    // drawn twice.
    EXPECT_EQ(Drawn(RENDER_PRIMITIVE_LINELIST), 288);
    for (const test::tFlushRecord& flush : device.flushes)
        for (const tVXColor& vertex : flush.vertices)
            EXPECT_NEAR(VectLen(vertex.pos - tVect3(0, 0, 10)), 1.0f, 1e-5f);
    // The faces are pushed first and in a dimmed colour.
    EXPECT_EQ(device.flushes[0].vertices[0].color, cRender::Dim(0xFFFFFFFF));

    device.flushes.clear();
    device.DrawSphere(_tSphere{tVect3(0, 0, -10), 1.0f}, 0xFFFFFFFF); // behind the camera
    EXPECT_EQ(Drawn(RENDER_PRIMITIVE_TRILIST) + Drawn(RENDER_PRIMITIVE_LINELIST), 0);
}

TEST_F(RenderBatch, DebugShapesPushTheirLinesAndFaces)
{
    const struct
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each receives
        // the device as its base class cRender.
        void (*draw)(cRender&);
        int triangles, lines;
    } cases[] = {
        {"point", [](cRender& r) { r.DrawPoint(nullVect, 1); }, 0, 3},
        {"aabb", [](cRender& r) { r.DrawAABB(tAABB(nullVect, 1.0f), 1); }, 0, 12},
        {"box",
         [](cRender& r)
         {
             _tBox box;
             MakeBox(1, 2, 3, box);
             r.DrawBox(box, 1);
         },
         12, 12},
        {"circle", [](cRender& r) { r.DrawCircle3D(nullVect, tVect3(0, 5, 0), 2.0f, 1); }, 0, 16},
        {"cone", [](cRender& r) { r.DrawCone3D(nullVect, zAxis, 1.0f, 2.0f, 1); }, 0, 41},
        {"cylinder",
         [](cRender& r) {
             // With 6 sides the walls take 12 triangles and the two caps 6 each, 24 in all. The
             // lines are 6 around each end and 6 along the sides, 18 in all.
             r.DrawCylinder(_tCylinder{nullVect, yAxis, 1, 2, 3}, 6, 1);
         },
         24, 18},
        {"plane",
         [](cRender& r) {
             r.DrawPlane(_tPlane{yAxis, 2.0f, 1, 0}, 1, 5.0f);
         },
         2, 4},
        {"dart", [](cRender& r) { r.DrawDart(nullVect, xAxis, 1, 2.0f); }, 0, 5},
    };
    for (const auto& c : cases)
    {
        device.flushes.clear();
        c.draw(device);
        EXPECT_EQ(Drawn(RENDER_PRIMITIVE_TRILIST), c.triangles) << c.what;
        EXPECT_EQ(Drawn(RENDER_PRIMITIVE_LINELIST), c.lines) << c.what;
    }
}

TEST_F(RenderBatch, CircleLiesAroundItsCentreAcrossTheNormal)
{
    // The normal has length 4, which must not affect the radius. The 16 segments take two vertices
    // each, so the circle fills vertices 0 to 31 and the dart starts at 32.
    device.DrawCircle3D(tVect3(1, 2, 3), tVect3(0, 0, 4), 2.0f, 1);
    device.DrawDart(nullVect, tVect3(0, 3, 0), 1, 2.0f);
    device.Flush();
    ASSERT_EQ(device.flushes.size(), 1u);
    const std::vector<tVXColor>& v = device.flushes[0].vertices;
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_NEAR(v[i].pos.z, 3.0f, 1e-5f);
        EXPECT_NEAR(VectLen(v[i].pos - tVect3(1, 2, 3)), 2.0f, 1e-5f);
    }
    EXPECT_TRUE(test::Near(v[33].pos, tVect3(0, 2, 0), 1e-5f)); // the dart's tip along its direction
}

TEST_F(RenderBatch, PointSpriteFacesTheCamera)
{
    cRenderCamera camera;
    // The camera looks along +z, so quads facing it lie in one plane of constant z.
    camera.SetPosRot(tVect3(0, 0, -5), nullVect, 0.0f);
    device.SetCamera(camera);
    device.DrawPointSprite(tVect3(0, 0, 5), 1.0f, 0.0f, 0xFFFFFFFF, tRenderRect<float>{0, 0, 1, 1}, 3);
    device.DrawLineSprite(tVect3(-1, 0, 5), tVect3(1, 0, 5), 0.5f, 0.5f, 0xFFFFFFFF,
                          tRenderRect<float>{0, 0, 1, 1}, 3);
    device.Flush();
    ASSERT_EQ(device.flushes.size(), 1u);
    for (const tVXColor& vertex : device.flushes[0].vertices)
        EXPECT_NEAR(vertex.pos.z, 5.0f, 1e-5f);
    // The size of a point sprite is the distance from centre to corner, while a line sprite's
    // width is measured to each side of the line. Vertex 4 is the first of the second quad.
    EXPECT_NEAR(VectLen(device.flushes[0].vertices[0].pos - tVect3(0, 0, 5)), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(device.flushes[0].vertices[4].pos.y), 0.5f, 1e-5f);
}

TEST_F(RenderBatch, MeshesGoToTheDeviceAsTriangleLists)
{
    tVXMesh vertices[3] = {};
    unsigned short indices[6] = {0, 1, 2, 0, 2, 1};
    device.DrawMesh(i4x4, vertices, 3, indices, 6, 4);
    // The recorded number is the triangle count: 6 indices / 3 = 2.
    EXPECT_EQ(device.CountCalls("DrawMesh 2"), 1);
}
} // namespace
