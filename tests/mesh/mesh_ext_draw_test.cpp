// Extended meshes are never drawn on this platform: drawn headless through the same device and
// shader as the plain mesh of the same data, which covers part of the view, they leave the frame
// clear, in normal and in shadow passes.
#include "mesh_ext_fixtures.h"

#include "render_dx/render_dx_fixture.h"

#include "quorblet/shader_manager.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace test;

const char* const kExtFlatShader =
    "function MeshExtFlat() BeginShader(); Cull(SHADER_NONE); BeginStage(); "
    "MaterialDiffuse(1, 1, 1, 1); ColorGen(SHADER_CUSTOM); EndStage(); EndShader(); end\n";
constexpr uint32_t kExtClear = 0xFF000000u;

class MeshExtDrawTest : public RenderDXFilesTest
{
protected:
    void SetUp() override
    {
        RenderDXFilesTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(shaderManager->ExecuteBuffer(kExtFlatShader), 1);
        m_shader = shaderManager->LoadShader("MeshExtFlat");
        ASSERT_GE(m_shader, 0);
        PoseCharacter(*m_skeleton, 35);
    }
    void TearDown() override
    {
        if (m_device.Ready())
        {
            m_meshes.clear(); // renderers go before the device
            shaderManager->DeleteShader(m_shader);
        }
        RenderDXFilesTest::TearDown();
    }

    // Pixels the mesh covers, drawn normally or in a shadow pass, in a view fitting the points.
    long CoveredPixels(cMesh& mesh, const std::vector<tVect3>& fit, bool shadowPass)
    {
        cOpenRenderDX* device = m_device.Render();
        device->SetView(i4x4);
        device->SetProj(FitView(fit));
        EXPECT_EQ(device->BeginFrame(kExtClear), 1);
        if (shadowPass)
            mesh.DrawShadowed(m_shader, m_skeleton->GetBoneArray(), i4x4, 1.0f);
        else
            mesh.Draw(m_shader, m_skeleton->GetBoneArray());
        device->EndFrame();
        const std::vector<uint32_t> pixels = m_device.ReadBackBuffer();
        return std::count_if(pixels.begin(), pixels.end(), [](uint32_t pixel) { return pixel != kExtClear; });
    }

    cMesh& Keep(MeshPtr mesh)
    {
        m_meshes.push_back(std::move(mesh));
        return *m_meshes.back();
    }

    int m_shader = -1;
    SkeletonPtr m_skeleton = BuildTestCharacterSkeleton();
    std::vector<MeshPtr> m_meshes;
};

TEST_F(MeshExtDrawTest, ExtendedMeshesLeaveTheFrameThatThePlainMeshCovers)
{
    if (IsSkipped()) return;
    for (eCharacterMesh which : {HEAD, BODY})
    {
        SCOPED_TRACE(which);
        cMesh& plain = Keep(MakeCharacterMesh(which, *m_skeleton));
        cMesh& ext = Keep(MakeExtMeshOf(plain, *m_skeleton, false));
        plain.SetFlags(MESH_FLAG_SHADOW);
        ext.SetFlags(MESH_FLAG_SHADOW);
        plain.CreateMeshRenderer();
        ext.CreateMeshRenderer();
        std::vector<tVect3> posed;
        for (uint16_t v = 0; v < plain.GetVertCount(); ++v)
            posed.push_back(plain.GetVertPos(m_skeleton->GetBoneArray(), v));
        EXPECT_GT(CoveredPixels(plain, posed, false), 30);
        EXPECT_EQ(CoveredPixels(ext, posed, false), 0);
        EXPECT_EQ(CoveredPixels(ext, posed, true), 0);
    }
}
} // namespace
