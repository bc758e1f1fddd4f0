// Brush models drawn through a device double: from render buffers with hardware transform, else
// through the dynamic batch.
#include "brush_model_room.h"

#include "quorblet/render_null.h"
#include "render/device_factory_guard.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace
{
// Records what the model asks the device to draw.
class cDrawRecorder : public cRenderNULL
{
public:
    using cRender::DrawBuffer;
    using cRender::DrawMesh;

    // Keeps every buffer draw in order but only the latest world matrix, and passes nothing on to
    // the base class.
    void DrawBuffer(int vertexBuffer, int indexBuffer, const m4x4& world, int shader, int primitives,
                    _tRenderPrimitive) override
    {
        buffers.push_back({vertexBuffer, indexBuffer, shader, primitives});
        lastWorld = world;
    }
    // Call it before Make: the model decides on render buffers when it is built, as the buffer
    // count right after Make shows.
    void SetTnl(int on) { m_caps.word[RENDER_CAP_TNL] = on; }

    struct tDraw
    {
        int vertexBuffer, indexBuffer, shader, primitives;
    };
    std::vector<tDraw> buffers;
    m4x4 lastWorld = o4x4;
};

class BspBrushModelDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tRenderParam params{};
        params.word[5] = 1; // windowed
        ASSERT_EQ(1, device.Init(nullptr, params));
        // The model reaches the device through this global, so it is set before Make and cleared
        // in TearDown before the device closes.
        render = &device;
    }
    // The 5 is the shader, which both tests expect to see again in the draw.
    std::unique_ptr<cBspModel> Make() { return test::MakeRoomModel(dir.File("models.bsp").c_str(), 0, 5); }
    void TearDown() override
    {
        render = nullptr;
        device.Close();
    }

    test::TempDir dir;
    test::tDeviceFactoryGuard factories;
    cDrawRecorder device;
};

TEST_F(BspBrushModelDraw, WithHardwareTransformTheMeshesComeFromRenderBuffers)
{
    device.SetTnl(1);
    {
        // The scope ends the model's life while the device is still open, so the buffer count can
        // be checked afterwards.
        const std::unique_ptr<cBspModel> model = Make();
        ASSERT_TRUE(model);
        EXPECT_EQ(2, device.GetBuffersCount());
        model->SetPos({1, 2, 3});
        model->Draw();
        ASSERT_EQ(1u, device.buffers.size());
        EXPECT_EQ(5, device.buffers[0].shader);
        // A box: six faces of two triangles each. The batch test sees the same mesh as 24 vertices
        // and 36 indices.
        EXPECT_EQ(12, device.buffers[0].primitives);
        // Row 3 of the matrix holds the translation, so [3][2] is the z given to SetPos.
        EXPECT_FLOAT_EQ(3.0f, device.lastWorld[3][2]);
    }
    EXPECT_EQ(0, device.GetBuffersCount()) << "the model gives its buffers back";
}

TEST_F(BspBrushModelDraw, WithoutBuffersLevelVertexMeshesGoThroughTheBatch)
{
    device.SetTnl(0);
    const std::unique_ptr<cBspModel> model = Make();
    ASSERT_TRUE(model);
    EXPECT_EQ(0, device.GetBuffersCount());
    model->Draw();
    EXPECT_TRUE(device.buffers.empty());
    // Draw only queues into the batch, so the counts are read before Flush.
    EXPECT_EQ(24, device.GetBatchVertexCount());
    EXPECT_EQ(36, device.GetBatchIndexCount());
    EXPECT_EQ(5, device.GetBatchShader());
    // SetPos was not called, so this is the x where the level places the model.
    EXPECT_FLOAT_EQ(6.0f, device.GetBatchWorld()[3][0]);
    device.Flush();
}
} // namespace
