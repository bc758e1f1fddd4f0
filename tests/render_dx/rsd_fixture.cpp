// The Direct3D stream-data fixtures.
#include "render_dx/rsd_fixture.h"

#include "quorblet/data_item.h"
#include "quorblet/file.h"
#include "quorblet/model_file.h"
#include "quorblet/shader_manager.h"
#include "support/model_file_bytes.h"

#include <algorithm>
#include <cmath>

namespace test
{
namespace
{
// Stores a value at a row of an item, or of its sub-item field when it is a custom item.
template <class tItem, class tValue> void SetField(cDataItem& item, int field, int row, tValue value)
{
    // A custom item keeps its fields as sub-items and field picks one; otherwise the item itself
    // holds the values and field goes unused. tItem must match the real type, since static_cast
    // checks nothing.
    cDataItem* values =
        item.GetType() == cDataItem::CUSTOM ? static_cast<cDataItemCustom&>(item).GetSubItem(field) : &item;
    static_cast<tItem*>(values)->Set(value, row);
}

// Adds one item under the given key, sizes it, then lets row fill it entry by entry. The count is
// set first because the entries are written by index.
template <class Row>
void AddRows(cDataItemFile_Model& file, cDataItemNode& mesh, const char* key, int count, int width, Row row)
{
    cDataItem* item = mesh.Add(file.GetDefPool().CreateItem(key));
    if (width > 1) item->SetWidth(width);
    item->SetItemCount(count);
    for (int entry = 0; entry < count; ++entry)
        row(*item, entry);
}

// An empty list adds no item, so a source without normals or colours makes a mesh without that
// attribute. fields must not exceed the length of Vector.
template <class Vector>
void AddFloats(cDataItemFile_Model& file, cDataItemNode& mesh, const char* key,
               const std::vector<Vector>& values, int fields)
{
    if (values.empty()) return;
    AddRows(file, mesh, key, int(values.size()), 1,
            [&](cDataItem& item, int row)
            {
                for (int f = 0; f < fields; ++f)
                    SetField<cDataItemFloat>(item, f, row, float(values[size_t(row)][f]));
            });
}

void AddMesh(cDataItemFile_Model& file, const tMeshSource& source)
{
    auto& mesh = static_cast<cDataItemNode&>(*file.GetDataRoot()->Add(file.GetDefPool().CreateItem("mesh")));
    if (!source.bones.empty())
        AddRows(file, mesh, "bone", int(source.bones.size()), 1,
                [&](cDataItem& item, int row)
                { SetField<cDataItemLiteral>(item, 0, row, source.bones[size_t(row)].c_str()); });
    // A row holds two links: fields 0 and 1 are the first weight and bone, fields 2 and 3 the
    // second. {0.3, 0, 0.7, 1} means 0.3 of bone 0 and 0.7 of bone 1, counted in the rows of the
    // bone item above.
    if (!source.links.empty())
        AddRows(file, mesh, "vertex_weight_indexed", int(source.links.size()), 2,
                [&](cDataItem& item, int row)
                {
                    const auto& link = source.links[size_t(row)];
                    SetField<cDataItemFloat>(item, 0, row, link[0]);
                    SetField<cDataItemInt>(item, 1, row, int(link[1]));
                    SetField<cDataItemFloat>(item, 2, row, link[2]);
                    SetField<cDataItemInt>(item, 3, row, int(link[3]));
                });
    std::vector<std::array<float, 3>> positions, normals;
    for (const tVect3& p : source.positions)
        positions.push_back({p.x, p.y, p.z});
    for (const tVect3& n : source.normals)
        normals.push_back({n.x, n.y, n.z});
    std::vector<std::array<float, 2>> uvs;
    for (const tVect2& uv : source.uvs)
        uvs.push_back({uv.x, uv.y});
    AddFloats(file, mesh, "vertex_pos", positions, 3);
    AddFloats(file, mesh, "vertex_nor", normals, 3);
    AddFloats(file, mesh, "vertex_uv", uvs, 2);
    AddFloats(file, mesh, "color_rgba", source.colours, 4);
    // Strip and triangles are written independently, whereas AddTriangles takes the strip alone
    // when both are filled, so a source should fill just one.
    if (!source.strip.empty())
        AddRows(file, mesh, "triangle_strip_indexed", int(source.strip.size()), 1,
                [&](cDataItem& item, int row)
                { SetField<cDataItemInt>(item, 0, row, source.strip[size_t(row)]); });
    if (!source.triangles.empty())
        AddRows(file, mesh, "triangle_indexed", int(source.triangles.size()), 1,
                [&](cDataItem& item, int row)
                {
                    for (int corner = 0; corner < 3; ++corner)
                        SetField<cDataItemInt>(item, corner, row, source.triangles[size_t(row)][corner]);
                });
}

// Corners go left bottom, left top, right bottom, right top, and both forms cover the same two
// triangles. The list writes the second as 2 1 3 to keep the winding of 0 1 2; the strip's 1 2 3
// has the opposite one.
tMeshSource Plate(const char* bone, float left, float right, bool strip)
{
    tMeshSource mesh;
    mesh.bones = {bone};
    mesh.positions = {{left, -0.5f, 0.5f}, {left, 0.5f, 0.5f}, {right, -0.5f, 0.5f}, {right, 0.5f, 0.5f}};
    mesh.normals.assign(4, tVect3{0, 0, -1});
    mesh.uvs = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    if (strip)
        mesh.strip = {0, 1, 2, 3};
    else
        mesh.triangles = {{0, 1, 2}, {2, 1, 3}};
    return mesh;
}

// Projects the point on the segment and clamps t to its ends; length is the squared length. For
// (5, 4) against (0, 0) to (2, 0), t is 10 / 4, clamped to 1, and the distance is hypot(3, 4) = 5.
// A segment of no length gives the distance to a.
float DistanceToSegment(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    const float length = dx * dx + dy * dy;
    const float t = length > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Clip-space x, y to pixel coordinates.
tVect2 ToPixels(const tVect3& p)
{
    // y turns over because clip space counts up and pixel rows count down: 1 maps to row 0 and -1
    // to kWindowSize. There is no divide by w.
    return {(p.x + 1.0f) * 0.5f * kWindowSize, (1.0f - p.y) * 0.5f * kWindowSize};
}

float Edge(const tVect2& a, const tVect2& b, float x, float y)
{
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}
} // namespace

cMeshItems::cMeshItems(const std::vector<tMeshSource>& meshes)
    : m_file(std::make_unique<cDataItemFile_Model>())
{
    m_file->LoadHeader("", "", "Root");
    m_file->DeclareMesh();
    for (const tMeshSource& mesh : meshes)
        AddMesh(*m_file, mesh);
}

// The node belongs to m_file, so use it only while this object lives.
cDataItemNode* cMeshItems::Root() const
{
    return m_file->GetDataRoot();
}

std::vector<tMeshSource> RigidPlates()
{
    return {Plate("Left", -0.8f, -0.2f, false), Plate("Right", 0.2f, 0.8f, true)};
}

std::vector<tMeshSource> SkinnedArm()
{
    tMeshSource arm;
    arm.bones = {"Shoulder", "Elbow"};
    // The weight moves from Shoulder to Elbow over nine columns; column 4 lies at the elbow's x 0
    // with 0.5 each. That makes 18 vertices, and the skinning test relies on it when it reads the
    // hand's third vertex at index 20.
    for (int k = 0; k <= 8; ++k)
    {
        const float x = -0.8f + 0.2f * float(k), t = float(k) / 8.0f;
        for (float y : {-0.15f, 0.15f})
        {
            arm.positions.push_back({x, y, 0.5f});
            arm.uvs.push_back({t, y > 0 ? 0.0f : 1.0f});
            arm.links.push_back({1.0f - t, 0, t, 1});
            arm.strip.push_back(int(arm.strip.size()));
        }
    }
    // Elbow is bone 0 here but bone 1 in the arm, so the bone numbers of one mesh mean nothing in
    // the other.
    tMeshSource hand;
    hand.bones = {"Elbow", "Wrist"};
    hand.positions = {{0.8f, -0.2f, 0.5f}, {0.8f, 0.2f, 0.5f}, {0.95f, 0.0f, 0.5f}};
    hand.uvs = {{0, 0}, {0, 1}, {1, 0}};
    hand.links = {{1, 0, 0, 1}, {1, 0, 0, 1}, {0.3f, 0, 0.7f, 1}};
    hand.triangles = {{0, 1, 2}};
    return {arm, hand};
}

std::unique_ptr<cBoneSkeleton> MakeSkeleton(const std::vector<tBindBone>& bones)
{
    auto skeleton = std::make_unique<cBoneSkeleton>();
    for (const tBindBone& bind : bones)
    {
        auto* bone = static_cast<cBoneStatic*>(cBoneStatic::CreateModel());
        skeleton->AddBone(bone);
        bone->SetName(bind.name);
        // A bone bound at x -0.8 gets a shift of +0.8, which brings a vertex at the bone to the
        // origin before the pose is applied.
        m4x4 inverse = i4x4;
        inverse.m[3][0] = -bind.x;
        bone->SetInvInitTM(inverse);
    }
    return skeleton;
}

std::unique_ptr<cBoneSkeleton> ArmSkeleton()
{
    return MakeSkeleton({{"Shoulder", -0.8f}, {"Elbow", 0.0f}, {"Wrist", 0.8f}});
}

std::vector<uint8_t> SavePayload(const cRSDGeometry& geometry, bool bigEndian)
{
    // The byte order is a setting shared by all savers, so it is put back at the end; otherwise
    // later saves would inherit this one.
    const int previous = cModelFileSave::IsBigEndian();
    cModelFileSave::SetBigEndian(bigEndian);
    const std::string bytes = test::ModelFileBytes(
        [&](cModelFileSave* stream)
        { EXPECT_EQ(geometry.Save(stream), 0u) << "Save reports 0 bytes, as it always did"; });
    cModelFileSave::SetBigEndian(previous);
    return {bytes.begin(), bytes.end()};
}

cPayloadReader::cPayloadReader(const std::vector<uint8_t>& bytes, bool bigEndian)
    : m_bytes(bytes), m_previousOrder(cModelFileSave::IsBigEndian())
{
    // Set before the stream is made and held until the destructor, so overlapping readers must end
    // in reverse order, as nested scopes do.
    cModelFileSave::SetBigEndian(bigEndian);
    m_file = cMemFile::Create(0);
    m_file->Open(m_bytes.data(), static_cast<int64_t>(m_bytes.size()));
    m_stream = cModelFileLoadConvert::Create(m_file);
}

cPayloadReader::~cPayloadReader()
{
    // The stream was made on top of the file, so it goes first.
    m_stream->Destroy();
    m_file->Destroy();
    cModelFileSave::SetBigEndian(m_previousOrder);
}

std::vector<bool> Rasterise(const std::vector<tTriangle>& triangles)
{
    std::vector<bool> cover(size_t(kWindowSize) * kWindowSize, false);
    for (const tTriangle& triangle : triangles)
    {
        const tVect2 a = ToPixels(triangle.a), b = ToPixels(triangle.b), c = ToPixels(triangle.c);
        for (int y = 0; y < kWindowSize; ++y)
            for (int x = 0; x < kWindowSize; ++x)
            {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                const float e0 = Edge(a, b, px, py), e1 = Edge(b, c, px, py), e2 = Edge(c, a, px, py);
                // Taking three signs of either kind makes the winding irrelevant, which strips
                // need. A centre exactly on an edge counts as covered.
                if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0))
                    cover[size_t(y) * kWindowSize + size_t(x)] = true;
            }
    }
    return cover;
}

tCoverCompare CompareCover(const std::vector<uint32_t>& pixels, uint32_t background,
                           const std::vector<tTriangle>& triangles)
{
    const std::vector<bool> cover = Rasterise(triangles);
    tCoverCompare result;
    for (int y = 0; y < kWindowSize; ++y)
        for (int x = 0; x < kWindowSize; ++x)
        {
            const size_t at = size_t(y) * kWindowSize + size_t(x);
            const bool drawn = pixels[at] != background;
            result.covered += drawn ? 1 : 0;
            if (drawn == cover[at]) continue;
            // A mismatch within one pixel of a triangle edge is forgiven, since rasterisers may
            // differ about centres close to an edge. With no triangles nearest stays 1e9, so a
            // drawn pixel counts as differing, which the test with both bones hidden relies on.
            float nearest = 1e9f;
            for (const tTriangle& t : triangles)
            {
                const tVect2 a = ToPixels(t.a), b = ToPixels(t.b), c = ToPixels(t.c);
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                nearest = std::min({nearest, DistanceToSegment(px, py, a.x, a.y, b.x, b.y),
                                    DistanceToSegment(px, py, b.x, b.y, c.x, c.y),
                                    DistanceToSegment(px, py, c.x, c.y, a.x, a.y)});
            }
            if (nearest > 1.0f) ++result.differing;
        }
    return result;
}

void RSDTest::SetUp()
{
    RenderDXTest::SetUp();
    if (!m_render) return;
    m_globals.emplace(m_render);
    rsdManager = new cRSDManager;
    // Culling is off in this shader so that the alternating triangles of a strip show whichever
    // way they are wound.
    ASSERT_EQ(
        shaderManager->ExecuteBuffer("function Flat() BeginShader(); Cull(SHADER_NONE); BeginStage(); "
                                     "MaterialDiffuse(1, 1, 1, 1); ColorGen(SHADER_CUSTOM); EndStage(); "
                                     "EndShader(); end"),
        1);
    m_flat = shaderManager->LoadShader("Flat");
    ASSERT_GE(m_flat, 0);
}

void RSDTest::TearDown()
{
    if (m_render)
    {
        // The tests leave their geometry to this loop, which deletes the first instance until none
        // is left. Instances go before their manager, and the shader before the globals and the
        // base fixture's teardown.
        while (rsdManager->GetNumInstances())
            rsdManager->DeleteStreamData(rsdManager->GetInstance(0));
        delete rsdManager;
        rsdManager = nullptr;
        if (m_flat >= 0) shaderManager->DeleteShader(m_flat);
        m_globals.reset();
    }
    RenderDXTest::TearDown();
}

cRSDRigidDX* RSDTest::BuildRigid(const std::vector<tMeshSource>& meshes)
{
    auto* rigid = Make<cRSDRigidDX>("RSDRigidDX");
    // items is destroyed on return, so the geometry has to be done with the tree once Instance
    // ends. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    const cMeshItems items(meshes);
    EXPECT_EQ(rigid->Instance(items.Root(), nullptr), 1);
    return rigid;
}

cRSDBlendedDX* RSDTest::BuildBlended(const std::vector<tMeshSource>& meshes, cBoneSkeleton* skeleton)
{
    auto* blended = Make<cRSDBlendedDX>("RSDBlendedDX");
    const cMeshItems items(meshes);
    EXPECT_EQ(blended->Instance(items.Root(), skeleton), 1);
    blended->Restore(nullptr);
    return blended;
}
} // namespace test
