// Meshes drawn headless through each renderer kind on the Direct3D device: the covered pixels
// equal those of the same triangles posed on the processor by the skinning formula and filled by
// the tests' small rasteriser, within a pixel at the edges.
#include "mesh_pixels.h"

#include "render_dx/render_dx_fixture.h"

#include "quorblet/bone_static.h"
#include "quorblet/mesh_renderer.h"
#include "quorblet/render_resources.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace test;

// With culling off, triangles of either winding cover pixels, as the comparison with the
// rasterised triangles needs; the white material stands out from the black clear colour.
const char* const kFlatShader =
    "function MeshFlat() BeginShader(); Cull(SHADER_NONE); BeginStage(); "
    "MaterialDiffuse(1, 1, 1, 1); ColorGen(SHADER_CUSTOM); EndStage(); EndShader(); end\n";
// Draw passes this same value to BeginFrame and to CoveredPixels, so a pixel still holding it
// counts as untouched.
constexpr uint32_t kClear = 0xFF000000u;

// The device's transform-and-lighting switch, which picks the blended renderers.
struct CapsAccess : cRender
{
    // Naming the member through the derived class passes the access check, while the resulting
    // pointer to member belongs to cRender and so fits any device. The reference lets a test write
    // the switch and TearDown put it back.
    static int& Tnl(cRender& device) { return (device.*(&CapsAccess::m_caps)).word[RENDER_CAP_TNL]; }
};

class MeshDrawTest : public RenderDXFilesTest
{
protected:
    void SetUp() override
    {
        RenderDXFilesTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one must stop by
        // itself before it touches a device; each test body repeats the check.
        if (IsSkipped()) return;
        // The script defines the function MeshFlat, so it has to run before LoadShader can find
        // that name.
        ASSERT_EQ(shaderManager->ExecuteBuffer(kFlatShader), 1);
        m_shader = shaderManager->LoadShader("MeshFlat");
        ASSERT_GE(m_shader, 0);
        m_savedTnl = CapsAccess::Tnl(*m_device.Render());
        m_skeleton = BuildTestCharacterSkeleton();
        PoseCharacter(*m_skeleton, 35);
    }
    void TearDown() override
    {
        // After a skip there may be no device, and then there is no switch to restore and no
        // shader to delete.
        if (m_device.Ready())
        {
            CapsAccess::Tnl(*m_device.Render()) = m_savedTnl;
            m_meshes.clear(); // renderers go before the device
            shaderManager->DeleteShader(m_shader);
        }
        RenderDXFilesTest::TearDown();
    }

    // Keeps the mesh alive until TearDown. The vector holds owning pointers, so the returned
    // reference survives later additions, but not the removal of its mesh.
    cMesh& Add(MeshPtr mesh)
    {
        m_meshes.push_back(std::move(mesh));
        return *m_meshes.back();
    }

    // Draws the mesh with the flat shader and reads which pixels it covered; compares them with
    // the posed triangles rasterised here.
    void ExpectDrawnAsPosed(cMesh& mesh, const char* renderer)
    {
        SCOPED_TRACE(renderer);
        // Picks the renderer for the switch's present state, so a test can change the switch and
        // call this helper again with the same mesh.
        mesh.CreateMeshRenderer();
        ASSERT_NE(mesh.GetRenderer(), nullptr);
        EXPECT_STREQ(mesh.GetRenderer()->GetClassType(), renderer);
        const std::vector<tTriangle> triangles = PosedTriangles(mesh, *m_skeleton);
        // One projection, fitted to the posed corners, serves both images; otherwise their pixels
        // could not be compared one to one.
        const Projection projection(Corners(triangles));
        ExpectSameCoverage(Draw(mesh, projection), Rasterise(triangles, projection));
    }

    tMask Draw(cMesh& mesh, const Projection& projection)
    {
        cOpenRenderDX* device = m_device.Render();
        // With an identity view the projection alone maps the posed points to pixels, just as in
        // the rasteriser.
        device->SetView(i4x4);
        device->SetProj(projection.Matrix());
        EXPECT_EQ(device->BeginFrame(kClear), 1);
        mesh.Draw(m_shader, m_skeleton->GetBoneArray());
        device->EndFrame();
        return CoveredPixels(m_device.ReadBackBuffer(), kClear);
    }

    // A ribbon up the spine: two vertices per row, each row's link given; one strip or a list.
    MeshPtr Ribbon(const std::vector<const char*>& bones, const std::vector<tVertLink>& rowLinks, bool strip)
    {
        // Row r gives vertices 2r and 2r + 1 at x = -0.2 and 0.2 and y = 1 + 0.2r, so row 2 lies
        // at y = 1.4; z leans slightly with x.
        std::vector<tVect3> positions;
        for (size_t row = 0; row < rowLinks.size(); ++row)
            for (float x : {-0.2f, 0.2f})
                positions.push_back({x, 1.0f + 0.2f * float(row), 0.05f * x});
        std::vector<uint16_t> indices;
        // Each v starts one triangle. In the list, odd ones swap their last two corners to keep
        // the strip's alternate winding uniform: v = 2 gives 2, 3, 4 and v = 3 gives 3, 5, 4.
        for (uint16_t v = 0; size_t(v) + 2 < positions.size(); ++v)
            if (strip)
                indices.push_back(v);
            else
                for (uint16_t k : {v, uint16_t(v + 1 + (v & 1)), uint16_t(v + 2 - (v & 1))})
                    indices.push_back(k);
        // The loop stops two vertices early, so a strip still needs its last two: with 8 vertices
        // it pushed 0 to 5, and 6 and 7 follow here.
        if (strip)
            indices.insert(indices.end(), {uint16_t(positions.size() - 2), uint16_t(positions.size() - 1)});
        MeshPtr mesh = MakeMesh(MODEL_REPLICATOR(cMeshBlended), *m_skeleton, bones, positions,
                                strip ? RENDER_PRIMITIVE_TRISTRIP : RENDER_PRIMITIVE_TRILIST, indices);
        // Both vertices of a row share its link: vertices 2 and 3 take rowLinks[1].
        for (uint16_t v = 0; v < positions.size(); ++v)
            Get<cMeshBlended>(mesh)->GetVertLinkBuffer()[v] = rowLinks[v / 2];
        return mesh;
    }

    int m_shader = -1;
    int m_savedTnl = 0;
    SkeletonPtr m_skeleton;
    std::vector<MeshPtr> m_meshes;
};

TEST_F(MeshDrawTest, RigidMeshesFollowTheirBone)
{
    if (IsSkipped()) return;
    ExpectDrawnAsPosed(Add(MakeCharacterMesh(HEAD, *m_skeleton)), "MRHW_Rigid");
    ExpectDrawnAsPosed(Add(MakeCharacterMesh(PROP, *m_skeleton)), "MRHW_Rigid");
}

TEST_F(MeshDrawTest, TheBodyIsSkinnedAlikeOnTheDeviceAndOnTheProcessor)
{
    if (IsSkipped()) return;
    CapsAccess::Tnl(*m_device.Render()) = 1;
    cMesh& body = Add(MakeCharacterMesh(BODY, *m_skeleton));
    // The chunks are made before the renderer, which is first created inside ExpectDrawnAsPosed.
    ASSERT_EQ(Get<cMeshBlended>(m_meshes.back())->GenerateMeshChunks(), 1);
    ExpectDrawnAsPosed(body, "MRHW2_Blended");
    // Mesh, pose and expected pixels stay the same; only the switch changes, so the next call has
    // to replace the device renderer by the processor one.
    CapsAccess::Tnl(*m_device.Render()) = 0;
    ExpectDrawnAsPosed(body, "MRSW_Blended");
}

TEST_F(MeshDrawTest, AStrippedTwoBoneMeshIsDrawnInOneCall)
{
    if (IsSkipped()) return;
    // No chunks are generated for this mesh: one strip over two mesh bones is expected to get the
    // stripped renderer.
    CapsAccess::Tnl(*m_device.Render()) = 1;
    // The first row moves with the second mesh bone: its weight is taken for mesh bone 0.
    ExpectDrawnAsPosed(
        Add(Ribbon({"Bip01_Spine", "Bip01_Spine1"},
                   {{1, 1, MESH_NO_BONE}, {0.25f, 1, 0}, {0.5f, 0, 1}, {1, 0, MESH_NO_BONE}}, true)),
        "MRHW2_BlendedStripped");
}

TEST_F(MeshDrawTest, TrianglesOfThreeBonesAreSkinnedOnTheProcessorBesideTheChunks)
{
    if (IsSkipped()) return;
    CapsAccess::Tnl(*m_device.Render()) = 1;
    // Rows 0 and 1 use mesh bones 0 and 1, rows 2 and 3 use bones 2 and 1. Only the two triangles
    // between rows 1 and 2 (2, 3, 4 and 3, 5, 4) touch all three bones; the others stay within
    // two.
    cMesh& mesh =
        Add(Ribbon({"Bip01_Spine", "Bip01_Spine1", "Bip01_Neck"},
                   {{1, 0, MESH_NO_BONE}, {0.5f, 0, 1}, {1, 2, MESH_NO_BONE}, {0.5f, 2, 1}}, false));
    ASSERT_EQ(Get<cMeshBlended>(m_meshes.back())->GenerateMeshChunks(), 1);
    ExpectDrawnAsPosed(mesh, "MRHW2_Blended");
    // Equal pixels alone would not tell how those triangles were skinned; a count above 0 shows
    // that some vertices took the processor path.
    EXPECT_GT(static_cast<cMRHW2_Blended*>(mesh.GetRenderer())->GetSoftVertCount(), 0);
}

TEST_F(MeshDrawTest, AHiddenFirstBoneDrawsNothing)
{
    if (IsSkipped()) return;
    CapsAccess::Tnl(*m_device.Render()) = 1;
    cMesh& head = Add(MakeCharacterMesh(HEAD, *m_skeleton));
    cMesh& body = Add(MakeCharacterMesh(BODY, *m_skeleton));
    ASSERT_EQ(Get<cMeshBlended>(m_meshes.back())->GenerateMeshChunks(), 1);
    for (cMesh* mesh : {&head, &body})
    {
        mesh->CreateMeshRenderer();
        // GetBone(0) turns the mesh's first bone into a skeleton bone number, and the flag is
        // cleared on the skeleton's bone.
        m_skeleton->GetBone(mesh->GetBone(0))->ResetFlag(BONE_VISIBLE);
        // The view is a fixed box, x from -1 to 1 and y from -1 to 3, and not one fitted to posed
        // triangles.
        const tMask mask = Draw(*mesh, Projection({{-1, -1, -1}, {1, 3, 1}}));
        EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), 0) << mesh->GetClassType();
    }
}

TEST_F(MeshDrawTest, RebuildingRenderersReplacesOnlyThoseThatNoLongerFitTheDevice)
{
    if (IsSkipped()) return;
    CapsAccess::Tnl(*m_device.Render()) = 1;
    cMesh& body = Add(MakeCharacterMesh(BODY, *m_skeleton));
    ASSERT_EQ(Get<cMeshBlended>(m_meshes.back())->GenerateMeshChunks(), 1);
    body.CreateMeshRenderer();
    const cMeshRenderer* first = body.GetRenderer();
    EXPECT_STREQ(first->GetClassType(), "MRHW2_Blended");
    body.CreateMeshRenderer();
    EXPECT_EQ(body.GetRenderer(), first) << "a fitting renderer is kept";
    CapsAccess::Tnl(*m_device.Render()) = 0;
    // The old renderer is replaced here, so first must not be read after this call; the new one is
    // checked by its class name.
    body.CreateMeshRenderer();
    EXPECT_STREQ(body.GetRenderer()->GetClassType(), "MRSW_Blended");
}

TEST_F(MeshDrawTest, TheDefaultShaderLivesWhileAnyRendererDoes)
{
    if (IsSkipped()) return;
    cMesh& head = Add(MakeCharacterMesh(HEAD, *m_skeleton));
    cMesh& prop = Add(MakeCharacterMesh(PROP, *m_skeleton));
    head.CreateMeshRenderer();
    prop.CreateMeshRenderer();
    const int shader = head.GetDefaultShader();
    ASSERT_GE(shader, 0);
    EXPECT_EQ(prop.GetDefaultShader(), shader);
    // Two renderers exist but the shader holds one reference: they share a single load and do not
    // add one each.
    EXPECT_EQ(shaderManager->GetShader(shader)->GetRef(), 1) << "loaded once for all renderers";
    // Destroys the head and its renderer, so the reference head is dead from here on; the prop's
    // renderer still holds the shader.
    m_meshes.erase(m_meshes.begin());
    EXPECT_NE(shaderManager->GetShader("DefaultMESHShader"), nullptr);
    m_meshes.clear();
    EXPECT_EQ(shaderManager->GetShader("DefaultMESHShader"), nullptr) << "released with the last renderer";
}

TEST_F(MeshDrawTest, UpdatingARigidMeshCopiesTheVertexRangeIntoItsBuffer)
{
    if (IsSkipped()) return;
    cMesh& head = Add(MakeCharacterMesh(HEAD, *m_skeleton));
    head.CreateMeshRenderer();
    for (uint16_t v = 0; v < head.GetVertCount(); ++v)
        head.GetVertPos(v) = {float(v), 0, 0};
    // The end is exclusive: vertices 10 to 19 are copied, while 9 and 20 keep the values from when
    // the renderer was created, although the mesh's own vertices have all changed.
    head.UpdateMeshRenderer(10, 20);
    // The renderer's vertex buffer is the device's first: the draws read this copy.
    cRenderBuffer* buffer = m_device.Render()->GetBuffer(0);
    ASSERT_NE(buffer, nullptr);
    void* data = nullptr;
    // 32 is the size of one vertex in bytes, so the lock spans the whole mesh.
    ASSERT_EQ(buffer->Lock(&data, 0, head.GetVertCount() * 32), 1);
    const tVXMesh* vertices = static_cast<const tVXMesh*>(data);
    EXPECT_EQ(vertices[10].pos.x, 10.0f);
    EXPECT_EQ(vertices[19].pos.x, 19.0f);
    EXPECT_NE(vertices[9].pos.x, 9.0f) << "outside the range nothing is copied";
    EXPECT_NE(vertices[20].pos.x, 20.0f);
    // Unlocked before the next update writes to the same buffer; the data pointer is fetched again
    // by the second lock.
    buffer->Unlock();
    // A range past either end is cut to the mesh's vertices.
    head.UpdateMeshRenderer(-5, 100000);
    ASSERT_EQ(buffer->Lock(&data, 0, head.GetVertCount() * 32), 1);
    vertices = static_cast<const tVXMesh*>(data);
    EXPECT_EQ(vertices[0].pos.x, 0.0f);
    EXPECT_EQ(vertices[head.GetVertCount() - 1].pos.x, float(head.GetVertCount() - 1));
    buffer->Unlock();
}
} // namespace
