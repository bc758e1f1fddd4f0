// Water and mirror geometry (RSDPertRRDX): payload round trips (striped, unstriped, mixed), damaged
// payloads, the near-plane clipper against a polygon clipper over a table of triangles, the shared
// clip workspace, and the fixed-function draw.
#include "render/dx/render_dx.h"
#include "render/dx/stream/rsd_pertrr_dx.h"
#include "render_dx/rsd_fixture.h"

#include "quorblet/model_file.h"
#include "support/model_file_bytes.h"
#include "support/test_support.h"

#include <cmath>
#include <cstring>

namespace
{
using namespace test;
using namespace platform;

// The corners run bottom left, top left, bottom right, top right, so one vertex order serves both
// forms: the strip 0 1 2 3 stands for triangle 0 1 2 and, with the flip a strip gives its second
// triangle, 2 1 3, the same as the list. Without strip the mesh carries just the list.
tMeshSource PertRRWaterPlate(const char* bone, float left, float right, bool strip)
{
    tMeshSource mesh;
    mesh.bones = {bone};
    mesh.positions = {{left, -0.5f, 0.5f}, {left, 0.5f, 0.5f}, {right, -0.5f, 0.5f}, {right, 0.5f, 0.5f}};
    mesh.normals.assign(4, tVect3{0, 0, -1});
    mesh.uvs = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    mesh.triangles = {{0, 1, 2}, {2, 1, 3}};
    if (strip) mesh.strip = {0, 1, 2, 3};
    return mesh;
}

// The bytes Save wrote; Save's count must match them.
std::vector<uint8_t> SavePertRR(const cRSDPertRRDX& geometry, bool bigEndian)
{
    // The byte order is a static setting that outlives this call, so the old value is kept and put
    // back; otherwise a big-endian case would change the saves that come after it.
    const int previous = cModelFileSave::IsBigEndian();
    cModelFileSave::SetBigEndian(bigEndian);
    unsigned reported = 0;
    const std::string bytes =
        test::ModelFileBytes([&](cModelFileSave* stream) { reported = geometry.Save(stream); });
    cModelFileSave::SetBigEndian(previous);
    EXPECT_EQ(reported, bytes.size());
    return {bytes.begin(), bytes.end()};
}

// The counts are asserted before the arrays because memcmp reads a's number of vertices from both
// sides, and the loops index b by a's sizes. Vertices and mesh records are compared as raw bytes,
// so even a changed sign of zero shows up.
void ExpectSamePertRR(const cRSDPertRRDX& a, const cRSDPertRRDX& b)
{
    EXPECT_EQ(a.IsStriped(), b.IsStriped());
    ASSERT_EQ(a.GetNumVertices(), b.GetNumVertices());
    EXPECT_EQ(
        std::memcmp(a.GetRestVertices(), b.GetRestVertices(), sizeof(tPertRRVertex) * a.GetNumVertices()), 0);
    EXPECT_EQ(
        std::memcmp(a.GetAnimatedVertices(), b.GetRestVertices(), sizeof(tPertRRVertex) * a.GetNumVertices()),
        0);
    EXPECT_EQ(a.GetIndices(), b.GetIndices());
    EXPECT_EQ(a.GetListIndices(), b.GetListIndices());
    ASSERT_EQ(a.GetMeshes().size(), b.GetMeshes().size());
    for (size_t m = 0; m < a.GetMeshes().size(); ++m)
        EXPECT_EQ(std::memcmp(&a.GetMeshes()[m], &b.GetMeshes()[m], sizeof(tPertRRMesh)), 0) << m;
    ASSERT_EQ(a.GetNumBones(), b.GetNumBones());
    for (int bone = 0; bone < a.GetNumBones(); ++bone)
        EXPECT_STREQ(a.GetBoneName(bone), b.GetBoneName(bone));
    EXPECT_EQ(a.GetPrimitiveType(), b.GetPrimitiveType());
    EXPECT_EQ(a.GetMemSize(), b.GetMemSize());
}

class PertRRStream : public RSDTest
{
protected:
    cRSDPertRRDX* Build(const std::vector<tMeshSource>& meshes)
    {
        cMeshItems items(meshes);
        auto* geometry = Make<cRSDPertRRDX>("RSDPertRRDX");
        EXPECT_NE(geometry, nullptr);
        return geometry && geometry->Instance(items.Root(), nullptr) ? geometry : nullptr;
    }
    // Hands the geometry back even when Load is expected to fail (expected 0), so a test can check
    // what state the refusal left and then delete it.
    cRSDPertRRDX* LoadBytes(const std::vector<uint8_t>& bytes, bool bigEndian, int expected)
    {
        cPayloadReader reader(bytes, bigEndian);
        auto* geometry = Make<cRSDPertRRDX>("RSDPertRRDX");
        EXPECT_EQ(geometry->Load(reader.Stream()), expected);
        return geometry;
    }
};

TEST_F(PertRRStream, PayloadsRoundTripStripedUnstripedAndMixed)
{
    const struct
    {
        const char* what;
        // One plate without a strip makes the whole geometry a list: mixed expects striped false
        // although its left plate has one.
        bool leftStrip, rightStrip, striped;
    } cases[] = {
        {"striped", true, true, true}, {"unstriped", false, false, false}, {"mixed", true, false, false}};
    for (const auto& c : cases)
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (bigEndian ? " big-endian" : ""));
            cRSDPertRRDX* source = Build({PertRRWaterPlate("Left", -0.8f, -0.1f, c.leftStrip),
                                          PertRRWaterPlate("Right", 0.1f, 0.8f, c.rightStrip)});
            ASSERT_NE(source, nullptr);
            EXPECT_EQ(source->IsStriped(), c.striped);
            EXPECT_EQ(source->GetPrimitiveType(), c.striped ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLELIST);
            const tPertRRMesh& right = source->GetMeshes()[1];
            EXPECT_EQ(right.bone, 1);
            EXPECT_EQ(right.firstVertex, 4);
            EXPECT_EQ(right.primitiveCount, 2);
            // Clipping works on triangle lists: 2 triangles x 3 = 6 indices, also in the striped
            // case, where the plate's own strip has just 4.
            EXPECT_EQ(source->GetClipIndexCount(right), 6);
            EXPECT_EQ(source->GetClipIndices(right)[0], 4) << "indices carry the mesh's first vertex";
            EXPECT_NE(source->GetVertexBuffer(), nullptr);
            cRSDPertRRDX* loaded = LoadBytes(SavePertRR(*source, bigEndian), bigEndian, 1);
            ExpectSamePertRR(*source, *loaded);
            EXPECT_NE(loaded->GetIndexBuffer(), nullptr);
        }
}

TEST_F(PertRRStream, DamagedPayloadsAreRefusedWithOneMessage)
{
    cRSDPertRRDX* source =
        Build({PertRRWaterPlate("Left", -0.8f, -0.1f, false), PertRRWaterPlate("Right", 0.1f, 0.8f, false)});
    ASSERT_NE(source, nullptr);
    const std::vector<uint8_t> good = SavePertRR(*source, false);
    const size_t meshes = good.size() - 2 * cRSDPertRRDX::MESH_RECORD_BYTES;
    const size_t indices = meshes - 4 - 12 * 2; // 12 indices
    const size_t vertices = indices - 4 - 8 * sizeof(tPertRRVertex);
    const size_t striped = vertices - 8;
    const auto put32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value)
    { std::memcpy(&bytes[at], &value, 4); };
    // Several values lie just past a limit. A first vertex of 6 plus the plate's 4 makes 10 of 8
    // vertices; a first index of 9 plus 6 makes 15 of 12; 3 primitives need 9 of the mesh's 6
    // indices. Index 5 is inside the 8 vertices but outside the left plate's 0 to 3, so it takes a
    // check against the mesh's own range.
    const struct
    {
        const char* what;
        size_t at;
        unsigned width; // 1, 2 or 4 bytes
        uint32_t value;
    } cases[] = {
        {"strip flag 2", striped, 4, 2},
        {"vertex count past the bytes", striped + 4, 4, 0x10001},
        {"index count past the bytes", indices, 4, 0x40000000},
        {"an index list of 11", indices, 4, 11},
        {"mesh count past the bytes", meshes - 4, 4, 3},
        {"bone 2 of 2", meshes, 1, 2},
        {"first vertex past the vertices", meshes + 6, 2, 6},
        {"first index past the indices", meshes + 18 + 2, 2, 9},
        {"primitive count 3 of 6 indices", meshes + 14, 2, 3},
        {"an index of the other mesh", indices + 4, 2, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        if (c.width == 4)
            put32(bytes, c.at, c.value);
        else if (c.width == 2)
            bytes[c.at] = uint8_t(c.value), bytes[c.at + 1] = uint8_t(c.value >> 8);
        else
            bytes[c.at] = uint8_t(c.value);
        LogCapture log;
        cRSDPertRRDX* loaded = LoadBytes(bytes, false, 0);
        // A refused payload must leave the geometry empty, not half filled with the parts read
        // before the damage.
        EXPECT_EQ(loaded->GetNumVertices(), 0);
        EXPECT_TRUE(loaded->GetMeshes().empty());
        EXPECT_EQ(loaded->GetVertexBuffer(), nullptr);
        EXPECT_NE(log.Text().find("Stream Class: 'RSDPertRRDX'"), std::string::npos) << log.Text();
        rsdManager->DeleteStreamData(loaded);
    }
}

TEST_F(PertRRStream, EveryTruncationIsRefused)
{
    cRSDPertRRDX* source =
        Build({PertRRWaterPlate("Left", -0.8f, -0.1f, true), PertRRWaterPlate("Right", 0.1f, 0.8f, true)});
    ASSERT_NE(source, nullptr);
    const std::vector<uint8_t> bytes = SavePertRR(*source, false);
    LogCapture quiet;
    // Cuts at each length from 0 to one byte short of the full size, so a cut between two blocks,
    // where what is left looks whole, is tried as well as one inside a field.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        cRSDPertRRDX* loaded = LoadBytes({bytes.begin(), bytes.begin() + long(length)}, false, 0);
        EXPECT_EQ(loaded->GetNumVertices(), 0) << length;
        rsdManager->DeleteStreamData(loaded);
    }
}

TEST_F(PertRRStream, InstanceRefusesIncompleteOrUnrecordableData)
{
    tMeshSource twoBones = PertRRWaterPlate("Left", 0, 1, false);
    twoBones.bones = {"Left", "Right"};
    tMeshSource noNormals = PertRRWaterPlate("Left", 0, 1, false);
    noNormals.normals.clear();
    tMeshSource outside = PertRRWaterPlate("Left", 0, 1, false);
    outside.triangles[1][2] = 4;
    std::vector<tMeshSource> manyBones;
    // The <= makes one plate, each with its own bone, more than MAX_BONES: 257 when the limit is
    // 256, the number of values a one-byte bone field can hold.
    for (int b = 0; b <= cRSDPertRRDX::MAX_BONES; ++b)
        manyBones.push_back(PertRRWaterPlate(("B" + std::to_string(b)).c_str(), 0, 1, false));
    const struct
    {
        const char* what;
        std::vector<tMeshSource> meshes;
        const char* message;
    } cases[] = {
        {"no mesh", {}, "Mesh information was not available in the input data"},
        {"two bones", {twoBones}, "Mesh is linked to more than one bone."},
        {"no normals", {noNormals}, "Input format error! Format should be indexed with pos, nor, mapping"},
        {"an index past the mesh", {outside}, "leaves its vertices"},
        {"257 bones", manyBones, "more than a mesh record can name"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        EXPECT_EQ(Build(c.meshes), nullptr);
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
    }
}

TEST_F(PertRRStream, TheSummaryIsLoggedOutsideAFrameOnly)
{
    LogCapture outside;
    ASSERT_NE(Build({PertRRWaterPlate("Left", 0, 1, true)}), nullptr);
    EXPECT_NE(outside.Text().find("      Striped: 'TRUE'"), std::string::npos) << outside.Text();
    m_render->BeginFrame(kBackground);
    LogCapture inside;
    ASSERT_NE(Build({PertRRWaterPlate("Left", 0, 1, true)}), nullptr);
    m_render->EndFrame();
    EXPECT_EQ(inside.Text().find("Stream class:"), std::string::npos);
}

// --- the near-plane clipper ---

struct tPertRRClipPoint
{
    float x, y, z, w;
};

// Sutherland-Hodgman against z > 0 in clip space.
std::vector<tPertRRClipPoint> PertRRClipPolygon(const std::vector<tPertRRClipPoint>& polygon)
{
    // Walks the edges a to b and writes a when it is in front, then the cut when the edge crosses
    // the plane, which keeps the input's order. A triangle gives 3 points with no corner behind, 4
    // with one, 3 with two and none with three.
    std::vector<tPertRRClipPoint> out;
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        const tPertRRClipPoint& a = polygon[i];
        const tPertRRClipPoint& b = polygon[(i + 1) % polygon.size()];
        // Written as not (z <= 0) so that a NaN, for which <= is false, counts as in front, while
        // z = 0 exactly counts as behind.
        const bool aIn = !(a.z <= 0), bIn = !(b.z <= 0);
        if (aIn) out.push_back(a);
        if (aIn != bIn)
        {
            // One end is in front and the other is not, so for finite z the divisor is not 0. From
            // z 0.5 to -0.5, t = 0.5 / 1 = 0.5. A corner at z = 0 next to one at 0.5 is cut at the
            // corner itself, so it stays in the outline.
            const float t = a.z / (a.z - b.z);
            out.push_back(
                {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w)});
        }
    }
    return out;
}

tVect3 PertRRProjected(const tPertRRClipPoint& p)
{
    return {p.x / p.w, p.y / p.w, 0};
}

// Twice the area, positive when the corners run counter-clockwise with y up: for (-0.5, -0.5),
// (0.5, -0.5), (0, 0.5) it is 1 x 1 - 0 x 0.5 = 1, and swapping two corners gives -1.
float PertRRSignedArea(const tVect3& a, const tVect3& b, const tVect3& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The camera looks down +z; clip w = z + 1, so z = 0 is the near plane and w stays positive.
const m4x4 kPertRRNearProjection{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1};

TEST_F(PertRRStream, ClipNearMatchesAPolygonClipperInCoverageAndWinding)
{
    const float nan = std::nanf("");
    const struct
    {
        const char* what;
        tVect3 corners[3];
    } cases[] = {
        {"all in front", {{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0, 0.5f, 0.5f}}},
        {"one behind", {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {0, 0.5f, 0.5f}}},
        {"two behind", {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.2f}, {0, 0.5f, 0.5f}}},
        {"three behind", {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0, 0.5f, -0.1f}}},
        {"a corner at z = 0", {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.5f}, {0, 0.5f, 0.5f}}},
        {"clockwise, one behind", {{0, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, -0.5f}}},
        {"a NaN corner", {{-0.5f, -0.5f, nan}, {0.5f, -0.5f, 0.5f}, {0, 0.5f, 0.5f}}},
    };
    cRSDPertRRDX* anchor = Build({PertRRWaterPlate("Left", 0, 1, false)}); // a user, so the workspace exists
    ASSERT_NE(anchor, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The empty vertex at 0 pushes the triangle to slots 1 to 3, so the call has to honour a
        // first vertex other than 0, with indices that already include it.
        const tPertRRVertex vertices[4] = {{},
                                           {c.corners[0], {0, 0, 1}, 0, 0},
                                           {c.corners[1], {0, 0, 1}, 1, 0},
                                           {c.corners[2], {0, 0, 1}, 0, 1}};
        const uint16_t indices[3] = {1, 2, 3};
        const tPertRRClipOutput out =
            cPertRRClipWorkspace::ClipNear(vertices, 1, 3, indices, 3, kPertRRNearProjection);

        std::vector<tPertRRClipPoint> polygon;
        for (const tVect3& p : c.corners)
            polygon.push_back({p.x, p.y, p.z, p.z + 1});
        const std::vector<tPertRRClipPoint> clipped = PertRRClipPolygon(polygon);
        std::vector<tTriangle> reference, result;
        // A fan around the first point: 4 points make 2 triangles, and fewer than 3 make none, so
        // a triangle wholly behind has an empty reference.
        for (size_t i = 2; i < clipped.size(); ++i)
            reference.push_back(
                {PertRRProjected(clipped[0]), PertRRProjected(clipped[i - 1]), PertRRProjected(clipped[i])});
        const float inputWinding = PertRRSignedArea(c.corners[0], c.corners[1], c.corners[2]);
        for (int i = 0; i + 2 < out.indexCount; i += 3)
        {
            tVect3 p[3];
            for (int k = 0; k < 3; ++k)
            {
                ASSERT_LT(out.indices[i + k], out.vertexCount);
                const tPertRRClipVertex& v = out.vertices[out.indices[i + k]];
                // The tolerance lets a cut land a rounding error behind z = 0; the negated form
                // lets a NaN through, which a plain >= would fail.
                EXPECT_FALSE(v.z < -1e-6f) << "nothing behind the plane";
                p[k] = {v.x / v.w, v.y / v.w, 0};
            }
            result.push_back({p[0], p[1], p[2]});
            const float winding = PertRRSignedArea(p[0], p[1], p[2]);
            // Triangles without area, as a corner at z = 0 can produce, and NaN ones have no sign
            // to compare.
            if (std::isfinite(winding) && std::fabs(winding) > 1e-6f)
            {
                EXPECT_GT(winding * inputWinding, 0) << i;
            }
        }
        // Covered pixels are compared, not triangles, because the clipper may start at another
        // corner and split the same outline differently.
        EXPECT_EQ(Rasterise(result), Rasterise(reference));
    }
}

TEST_F(PertRRStream, TheClipOutputInterpolatesNormalsAndCoordinates)
{
    cRSDPertRRDX* anchor = Build({PertRRWaterPlate("Left", 0, 1, false)});
    ASSERT_NE(anchor, nullptr);
    const tPertRRVertex vertices[3] = {
        {{0, 0, 1}, {1, 0, 0}, 0, 0}, {{1, 0, -1}, {0, 1, 0}, 1, 0}, {{0, 1, 1}, {0, 0, 1}, 0, 1}};
    const uint16_t indices[3] = {0, 1, 2};
    const tPertRRClipOutput out =
        cPertRRClipWorkspace::ClipNear(vertices, 0, 3, indices, 3, kPertRRNearProjection);
    // Corner 1 is behind: two corners and two cuts leave a quad, so 2 triangles and 6 indices. The
    // cuts take slots 3 and 4, after one slot for each input vertex, which makes 5.
    ASSERT_EQ(out.vertexCount, 5);
    ASSERT_EQ(out.indexCount, 6);
    // Cuts on 2 -> 1, then 0 -> 1, each half way (z 1 -> -1).
    EXPECT_FLOAT_EQ(out.vertices[3].z, 0.0f);
    EXPECT_FLOAT_EQ(out.vertices[3].v, 0.5f);
    const tPertRRClipVertex& cut = out.vertices[4];
    EXPECT_FLOAT_EQ(cut.z, 0.0f);
    EXPECT_FLOAT_EQ(cut.u, 0.5f);
    // Half way from (1, 0, 0) to (0, 1, 0) is (0.5, 0.5, 0), about 0.71 long: the cut's normal is
    // interpolated without being made unit length again.
    EXPECT_FLOAT_EQ(cut.normal.x, 0.5f);
    EXPECT_FLOAT_EQ(cut.normal.y, 0.5f);
    EXPECT_FLOAT_EQ(cut.w, 1.0f);
}

TEST_F(PertRRStream, TheClipWorkspaceIsSharedGrowsAndGoesWithItsLastUser)
{
    // The workspace is static, so a user left by an earlier test would shift the counts and
    // capacities expected below.
    ASSERT_EQ(cPertRRClipWorkspace::GetUserCount(), 0);
    cRSDPertRRDX* small = Build({PertRRWaterPlate("Left", 0, 1, false)});
    ASSERT_NE(small, nullptr);
    // Room for the 4 vertices plus 2 cuts for each of the 2 triangles; a cut triangle becomes at
    // most 2, so it needs up to 6 indices.
    EXPECT_EQ(cPertRRClipWorkspace::GetVertexCapacity(), 4 + 2 * 2);
    EXPECT_EQ(cPertRRClipWorkspace::GetIndexCapacity(), 6 * 2);
    tMeshSource big = PertRRWaterPlate("Big", 0, 1, false);
    big.positions.resize(40, tVect3{0, 0, 1});
    big.normals.resize(40);
    big.uvs.resize(40);
    cRSDPertRRDX* large = Build({big});
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(cPertRRClipWorkspace::GetUserCount(), 2);
    EXPECT_EQ(cPertRRClipWorkspace::GetVertexCapacity(), 40 + 2 * 2);
    EXPECT_EQ(cPertRRClipWorkspace::GetIndexCapacity(), 12);
    cRSDPertRRDX* another = Build({PertRRWaterPlate("Left", 0, 1, false)});
    EXPECT_EQ(cPertRRClipWorkspace::GetVertexCapacity(), 44) << "a smaller user shrinks nothing";
    rsdManager->DeleteStreamData(large);
    rsdManager->DeleteStreamData(another);
    EXPECT_EQ(cPertRRClipWorkspace::GetUserCount(), 1);
    // The largest user is gone, yet the capacity stays until the last user leaves.
    EXPECT_EQ(cPertRRClipWorkspace::GetVertexCapacity(), 44);
    rsdManager->DeleteStreamData(small);
    EXPECT_EQ(cPertRRClipWorkspace::GetUserCount(), 0);
    EXPECT_EQ(cPertRRClipWorkspace::GetVertexCapacity(), 0);
}

// Without a pipeline the shader's fixed passes draw each visible mesh with its bone's matrix.
TEST_F(PertRRStream, AShaderWithoutAPipelineDrawsTheVisibleMeshes)
{
    cRSDPertRRDX* plates =
        Build({PertRRWaterPlate("Left", -0.8f, -0.1f, true), PertRRWaterPlate("Right", 0.1f, 0.8f, true)});
    ASSERT_NE(plates, nullptr);
    m4x4 left = i4x4, right = i4x4;
    m4x4* matrices[2] = {&left, &right};
    // Bit 0 is the bone of the left plate; bit 1 is clear, so the right plate is hidden. The
    // reference below has the left plate alone, so a pixel drawn for the right one counts as
    // differing.
    const unsigned onlyLeft = 1;
    const std::vector<uint32_t> pixels = Frame([&] { plates->Draw(m_flat, matrices, matrices, &onlyLeft); });
    const tCoverCompare cover =
        CompareCover(pixels, kBackground,
                     {{{-0.8f, -0.5f, 0.5f}, {-0.8f, 0.5f, 0.5f}, {-0.1f, -0.5f, 0.5f}},
                      {{-0.1f, -0.5f, 0.5f}, {-0.8f, 0.5f, 0.5f}, {-0.1f, 0.5f, 0.5f}}});
    EXPECT_EQ(cover.differing, 0);
    EXPECT_GT(cover.covered, 0);
}

// After a failed rebuild the arrays stay, so the next Restore brings the geometry back; the device
// counts only buffers that exist.
TEST_F(PertRRStream, RestoreRebuildsTheBuffersFromTheArrays)
{
    cRSDPertRRDX* plates = Build({PertRRWaterPlate("Left", -0.8f, -0.1f, false)});
    ASSERT_NE(plates, nullptr);
    auto* device = static_cast<cRenderDX*>(render);
    // Taken after Build, so it includes this geometry's buffer; comparing against it leaves out
    // whatever else the device holds.
    const int buffers = device->GetVertexBufferCount();
    plates->DestroyPlatformData();
    EXPECT_EQ(device->GetVertexBufferCount(), buffers - 1);
    EXPECT_EQ(plates->GetVertexBuffer(), nullptr);
    EXPECT_EQ(plates->GetNumVertices(), 4) << "the arrays stay";
    plates->Restore(nullptr);
    EXPECT_NE(plates->GetVertexBuffer(), nullptr);
    EXPECT_EQ(device->GetVertexBufferCount(), buffers);
}
} // namespace
