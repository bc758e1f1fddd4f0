// Decals on rigid and skinned Direct3D stream data: shares and rings, the box tests and clip,
// the vertices stored, the refused parents and capacities, and the contents across a device
// reset.
#include "render_dx/rsd_fixture.h"

#include "render/dx/stream/rsd_decal_blended_dx.h"
#include "render/dx/stream/rsd_decal_rigid_dx.h"
#include "support/test_support.h"

#include <cstring>

namespace
{
using namespace test;
using namespace platform;

// Decal space is the world turned half round y: the plates, which face -z, face the decal's +z.
constexpr m4x4 kTurned{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
constexpr tRenderRect<float> kUnitUV{0, 0, 1, 1};
// Around the left plate in decal space (x from 0.2 to 0.8), clear of the others.
const tAABB kLeftPlateBox{0.15f, -0.6f, -1.0f, 0.9f, 0.6f, 0.0f};

// Copies from the start of the buffer, so the share of mesh 0 comes first. The buffer must exist
// and hold at least the given number of bytes; a failed lock gives an empty vector.
std::vector<uint8_t> ReadVertices(const cRSDMeshDX& decal, unsigned bytes)
{
    std::vector<uint8_t> out(bytes);
    BYTE* data = nullptr;
    if (decal.GetVertexBuffer()->Lock(0, bytes, &data, D3DLOCK_READONLY) != D3D_OK) return {};
    std::memcpy(out.data(), data, bytes);
    decal.GetVertexBuffer()->Unlock();
    return out;
}

class RSDDecalTest : public RSDTest
{
protected:
    // The plates and a third plate in the middle, all on identity bones.
    cRSDRigidDX* ThreePlates()
    {
        std::vector<tMeshSource> plates = RigidPlates();
        plates.push_back(plates[0]);
        // Squeezes the copy of the left plate from world x -0.8 .. -0.2 to -0.03 .. 0.03, which
        // keeps it outside kLeftPlateBox, whose x starts at 0.15.
        for (tVect3& p : plates[2].positions)
            p.x = p.x * 0.1f + 0.05f;
        return BuildRigid(plates);
    }

    m4x4 m_identity = i4x4;
    // All three entries point at the one matrix, so changing m_identity would move every plate.
    m4x4* m_bones[3] = {&m_identity, &m_identity, &m_identity};
};

// The capacity is asked for in triangles but reported in vertices. 100 triangles over three meshes
// give 33 each, the odd one is dropped, and 33 * 3 = 99 vertices per share make 297.
TEST_F(RSDDecalTest, EachParentMeshOwnsAnEqualShare)
{
    cRSDRigidDX* parent = ThreePlates();
    auto* decal = dynamic_cast<cRSDDecalRigidDX*>(parent->CreateRSDGeometryDecal(-1, 100));
    // The cast gives null both for a refused decal and for one of another class, so this check
    // covers the two cases.
    ASSERT_NE(decal, nullptr);
    EXPECT_STREQ(decal->GetName(), "RSDDecalRigidDX");
    EXPECT_EQ(decal->GetCapacity(), 297);
    EXPECT_EQ(decal->GetPrecacheSize(), 297u * 36u);
    const int starts[3] = {0, 99, 198};
    for (int m = 0; m < 3; ++m)
    {
        EXPECT_EQ(decal->GetMesh(m)->firstVertex, starts[m]);
        EXPECT_EQ(decal->GetMesh(m)->vertexCount, 0);
        EXPECT_EQ(decal->GetMesh(m)->primitiveType, 4u);
    }
    EXPECT_EQ(decal->GetDecalShader(), -1) << "the rigid parent has no default shader";
    EXPECT_EQ(rsdManager->GetIndex(decal) >= 0, true) << "a managed instance of its own";
}

TEST_F(RSDDecalTest, TheOldestTrianglesOfAFullShareAreOverwritten)
{
    cRSDRigidDX* parent = ThreePlates();
    auto* decal = dynamic_cast<cRSDDecalRigidDX*>(parent->CreateRSDGeometryDecal(-1, 100));
    ASSERT_NE(decal, nullptr);
    // Each call adds the left plate's two triangles to mesh 0.
    ASSERT_EQ(decal->AddDecal(kLeftPlateBox, kTurned, kUnitUV, m_bones, nullptr, nullptr), 1);
    const std::vector<uint8_t> first = ReadVertices(*decal, 2 * 3 * 36);
    // With the call above this makes 17 calls of two triangles, 34 in all: one more than the 33 a
    // share holds, so exactly one slot is written again.
    for (int call = 1; call < 17; ++call)
        decal->AddDecal(kLeftPlateBox, kTurned, kUnitUV, m_bones, nullptr, nullptr);
    EXPECT_EQ(decal->GetMesh(0)->vertexCount, 99) << "33 triangles fill the share";
    EXPECT_EQ(decal->GetMesh(0)->primitiveCount, 33);
    EXPECT_EQ(decal->GetMesh(1)->vertexCount, 0);
    EXPECT_EQ(decal->GetMesh(2)->vertexCount, 0);
    // The 34th triangle (the plate's second) went where the first was.
    const std::vector<uint8_t> now = ReadVertices(*decal, 2 * 3 * 36);
    // A triangle takes 3 * 36 = 108 bytes. Slot 0 now equals what slot 1 held at first, the
    // plate's second triangle, while slot 1 has not been reached again and is unchanged.
    EXPECT_EQ(std::memcmp(now.data(), first.data() + 3 * 36, 3 * 36), 0);
    EXPECT_EQ(std::memcmp(now.data() + 3 * 36, first.data() + 3 * 36, 3 * 36), 0);
}

// A call that finds no fitting triangle returns 0 and leaves the share's vertex count as it was,
// which the last check confirms for both calls.
TEST_F(RSDDecalTest, OnlyTrianglesFacingTheBoxAndInsideItAreDecorated)
{
    cRSDRigidDX* parent = ThreePlates();
    auto* decal = dynamic_cast<cRSDDecalRigidDX*>(parent->CreateRSDGeometryDecal(-1, 99));
    ASSERT_NE(decal, nullptr);
    EXPECT_EQ(decal->AddDecal(kLeftPlateBox, i4x4, kUnitUV, m_bones, nullptr, nullptr), 0) << "facing away";
    // The plates lie at z = -0.5 in decal space: a box whose face only touches that plane.
    const tAABB touching{0.15f, -0.6f, -0.5f, 0.9f, 0.6f, 0.0f};
    EXPECT_EQ(decal->AddDecal(touching, kTurned, kUnitUV, m_bones, nullptr, nullptr), 0);
    EXPECT_EQ(decal->GetMesh(0)->vertexCount, 0);
}

TEST_F(RSDDecalTest, ATriangleClippedToAPentagonAddsThreeTriangles)
{
    tMeshSource triangle;
    triangle.bones = {"Bone"};
    triangle.positions = {{0, 0, 0.5f}, {0, 1, 0.5f}, {1, 0, 0.5f}};
    triangle.normals.assign(3, tVect3{0, 0, -1});
    // Parent uvs of zero make sure that the uvs checked below come from the decal box and not from
    // the mesh.
    triangle.uvs.assign(3, tVect2{0, 0});
    triangle.colours.assign(3, {0.5f, 1.0f, 1.0f, 1.0f});
    triangle.triangles = {{0, 1, 2}};
    cRSDRigidDX* parent = BuildRigid({triangle});
    auto* decal = dynamic_cast<cRSDDecalRigidDX*>(parent->CreateRSDGeometryDecal(-1, 10));
    ASSERT_NE(decal, nullptr);
    // In decal space the corners are (0, 0), (0, 1) and (-1, 0): the box cuts off two of them.
    const tAABB box{-0.8f, -0.5f, -1.0f, 0.5f, 0.8f, 0.0f};
    ASSERT_EQ(decal->AddDecal(box, kTurned, kUnitUV, m_bones, nullptr, nullptr), 1);
    // The cuts at y 0.8 and x -0.8 leave the corners (0, 0), (0, 0.8), (-0.2, 0.8), (-0.8, 0.2)
    // and (-0.8, 0). Five corners make 5 - 2 = 3 triangles, stored as 9 separate vertices.
    ASSERT_EQ(decal->GetMesh(0)->vertexCount, 9);
    const std::vector<uint8_t> bytes = ReadVertices(*decal, 9 * 36);
    for (int v = 0; v < 9; ++v)
    {
        tVXTMesh vertex;
        std::memcpy(&vertex, &bytes[size_t(v) * 36], 36);
        EXPECT_NEAR(vertex.pos.z, 0.5f, 1e-6f) << "in the parent's mesh space";
        // Stored positions are in mesh space, so x is negated to compare it with the box. The
        // small margin allows for rounding at the cut edges.
        EXPECT_GE(-vertex.pos.x, box.min.x - 1e-6f);
        EXPECT_LE(vertex.pos.y, box.max.y + 1e-6f);
        EXPECT_NEAR(vertex.nor.z, -1.0f, 1e-6f);
        // Red 0.5 gives 127.5, cut to 127 or 0x7F, and the product repeats it as 0x7F7F7F7F. The
        // other channels are 1.0 in the source, so a byte taken from them would show up.
        EXPECT_EQ(vertex.color, (vertex.color & 0xFF) * 0x01010101u) << "every byte from the red channel";
        EXPECT_NEAR(double(vertex.color & 0xFF), 127.0, 1.0) << "red 0.5, truncated";
        // The box is 1.3 wide and 1.3 high. The uncut corner (0, 0) gets u = 0.8 / 1.3 and v = 0.5
        // / 1.3, about 0.615 and 0.385.
        EXPECT_NEAR(vertex.u, (-vertex.pos.x - box.min.x) / 1.3f, 1e-5f);
        EXPECT_NEAR(vertex.v, (vertex.pos.y - box.min.y) / 1.3f, 1e-5f);
    }
}

TEST_F(RSDDecalTest, RefusedParentsAndCapacities)
{
    std::vector<tMeshSource> plates = RigidPlates();
    plates[0].normals.clear();
    cRSDRigidDX* withoutNormals = BuildRigid(plates);
    cRSDRigidDX* parent = BuildRigid(RigidPlates());
    LogCapture log;
    EXPECT_EQ(withoutNormals->CreateRSDGeometryDecal(-1, 100), nullptr);
    EXPECT_NE(log.Text().find("has no normals"), std::string::npos) << log.Text();
    // 30000 triangles need 90000 vertices, more than the 65536 a 16-bit index can tell apart.
    EXPECT_EQ(parent->CreateRSDGeometryDecal(-1, 30000), nullptr);
    EXPECT_NE(log.Text().find("pass what 16-bit indices hold"), std::string::npos) << log.Text();
    // The two instances left are the parents.
    EXPECT_EQ(rsdManager->GetNumInstances(), 2) << "the refused decals were deleted";

    // One triangle for two meshes: both shares are empty and take nothing.
    auto* empty = dynamic_cast<cRSDDecalRigidDX*>(parent->CreateRSDGeometryDecal(-1, 1));
    // A capacity too small to share out is not refused: 1 / 2 rounds down to 0 triangles per mesh,
    // and the caller still gets a decal it may use.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetCapacity(), 0);
    EXPECT_EQ(empty->AddDecal(kLeftPlateBox, kTurned, kUnitUV, m_bones, nullptr, nullptr), 0);
    empty->Draw(m_flat, m_bones, nullptr, nullptr); // nothing to draw, no shader: no effect
}

// Unlike the rigid decal, which stores clipped pieces, this one keeps parent triangles uncut, so
// each stored vertex can be looked up in the parent and compared byte for byte.
TEST_F(RSDDecalTest, SkinnedDecalsCopyWholeParentTrianglesWithTheirBlendData)
{
    const auto skeleton = ArmSkeleton();
    cRSDBlendedDX* parent = BuildBlended(SkinnedArm(), skeleton.get());
    auto* decal = dynamic_cast<cRSDDecalBlendedDX*>(parent->CreateRSDGeometryDecal(-1, 40));
    ASSERT_NE(decal, nullptr);
    EXPECT_STREQ(decal->GetName(), "RSDDecalBlendedDX");
    EXPECT_EQ(decal->GetCapacity(), 120);
    // The arm at rest: offsets are the bind inverses, matrices the bind transforms.
    m4x4 matrices[3], offsets[3];
    m4x4 *matrixPointers[3], *offsetPointers[3];
    // The arrays have room for three bones, so the arm must not have more. With identity in both
    // matrices, blending by weights that add up to 1 leaves each position where the mesh has it.
    for (int b = 0; b < parent->GetNumBones(); ++b)
    {
        matrices[b] = offsets[b] = i4x4;
        matrixPointers[b] = &matrices[b];
        offsetPointers[b] = &offsets[b];
    }
    // Around the elbow: x from -0.1 to 0.1 in world, -0.1 to 0.1 in decal space.
    const tAABB box{-0.1f, -0.3f, -1.0f, 0.1f, 0.3f, 0.0f};
    ASSERT_EQ(decal->AddDecal(box, kTurned, kUnitUV, matrixPointers, offsetPointers, nullptr), 1);
    const int vertices = decal->GetMesh(0)->vertexCount;
    EXPECT_EQ(vertices, 4 * 3) << "the two quads that reach the box, whole";
    EXPECT_EQ(decal->GetMesh(1)->vertexCount, 0) << "the hand is out of reach";
    const std::vector<uint8_t> bytes = ReadVertices(*decal, unsigned(vertices) * 40);
    for (int v = 0; v < vertices; ++v)
    {
        // A vertex is 40 bytes: position at 0, blend bytes at 12, normal at 16 and uv at 32.
        const uint8_t* vertex = &bytes[size_t(v) * 40];
        int found = -1;
        // Takes the first parent vertex with the same position bits. Parent vertices that share a
        // position must therefore share blend bytes and normal too, or the comparisons below could
        // pick the wrong one.
        for (int p = 0; p < parent->GetNumVertexes() && found < 0; ++p)
            if (std::memcmp(vertex, parent->GetVertexField(0) + p * 12, 12) == 0) found = p;
        // Has to stop the test, since an index of -1 would make the next comparisons read in front
        // of the parent's arrays.
        ASSERT_GE(found, 0) << "a parent position";
        EXPECT_EQ(std::memcmp(vertex + 12, parent->GetVertexField(1) + found * 4, 4), 0) << "blend bytes";
        EXPECT_EQ(std::memcmp(vertex + 16, parent->GetVertexField(2) + found * 12, 12), 0) << "normal";
        float uv[2];
        std::memcpy(uv, vertex + 32, 8);
        tVect3 position;
        std::memcpy(&position, vertex, 12);
        // The box is 0.2 wide. As triangles are not cut, a corner may lie outside it and get a uv
        // outside 0 .. 1: x = -0.2 would give 0.3 / 0.2 = 1.5.
        EXPECT_NEAR(uv[0], (-position.x + 0.1f) / 0.2f, 1e-5f);
    }
}

TEST_F(RSDDecalTest, DecalsSurviveADeviceReset)
{
    cRSDRigidDX* parent = ThreePlates();
    auto* decal = dynamic_cast<cRSDDecalRigidDX*>(parent->CreateRSDGeometryDecal(-1, 30));
    ASSERT_NE(decal, nullptr);
    ASSERT_EQ(decal->AddDecal(kLeftPlateBox, kTurned, kUnitUV, m_bones, nullptr, nullptr), 1);
    // Reads the whole buffer, 30 triangles * 3 * 36 = 3240 bytes, although only the first 6
    // vertices have been filled.
    const std::vector<uint8_t> before = ReadVertices(*decal, decal->GetPrecacheSize());

    std::vector<unsigned char> block(rsdManager->GetPrecacheSize());
    // The block is as large as the decal's data alone, so the parent keeps nothing in it and has
    // to refill its buffer by itself.
    ASSERT_EQ(block.size(), decal->GetPrecacheSize());
    // The order matters: the contents are saved while the buffers still exist, the buffers are
    // released before their device closes, and Restore needs the new device as well as the saved
    // block.
    rsdManager->Precache(block.data());
    rsdManager->DestroyPlatformData();
    EXPECT_EQ(decal->GetVertexBuffer(), nullptr);
    m_render->Close();
    ASSERT_EQ(m_render->Init(TestWindow(), DefaultParams()), 1);
    rsdManager->Restore(block.data());
    ASSERT_NE(decal->GetVertexBuffer(), nullptr);
    EXPECT_EQ(ReadVertices(*decal, decal->GetPrecacheSize()), before);
    EXPECT_EQ(decal->GetMesh(0)->vertexCount, 6);
    EXPECT_NE(parent->GetVertexBuffer(), nullptr) << "the parent rebuilt its own";
}
} // namespace
