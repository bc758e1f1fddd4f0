// The mesh test fixtures.
#include "mesh_fixtures.h"

#include "../../tools/test_character/character_description.h"

#include "quorblet/bone_static.h"
#include "quorblet/model_file.h"

#include <algorithm>
#include <cstring>

namespace test
{
namespace
{
// Builds small meshes bound to a skeleton, passes them through their saved record, and works out
// posed vertices and facing triangles by plain formulas to compare against. Both makers keep one
// order: bone names, vertices, triangles, bone links for blended kinds, and Bind last, since the
// bounding boxes need the finished geometry. The kind of a character mesh is chosen here, and one
// that is neither rigid nor prelit becomes blended.
cModelReplicator& KindOf(const testchar::tMesh& item)
{
    switch (item.kind)
    {
    case testchar::tMesh::RIGID:
        return MODEL_REPLICATOR(cMeshRigid);
    case testchar::tMesh::RIGID_PRELIT:
        return MODEL_REPLICATOR(cMeshRigidPrelit);
    default:
        return MODEL_REPLICATOR(cMeshBlended);
    }
}

// Packs the colour as opaque alpha, red, green, blue from the top byte down: {255, 128, 0} gives
// 0xFFFF8000. The parts must lie in 0 to 255, as a larger one would spill into its neighbour.
uint32_t Colour(const std::array<int, 3>& c)
{
    return 0xFF000000u | (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | uint32_t(c[2]);
}

// The skeleton is set first because the bone table is built against it, and the boxes come last.
// The mesh keeps working with this skeleton, so the skeleton should outlive it.
void Bind(cMesh& mesh, cBoneSkeleton& skeleton)
{
    mesh.SetBoneSkel(&skeleton, "hero");
    EXPECT_EQ(mesh.InitBoneLUT(), 1);
    mesh.GenerateBoundingBoxes();
}
} // namespace

// The enum value is the index into ModelMeshes, so the two must stay in the same order.
MeshPtr MakeCharacterMesh(eCharacterMesh which, cBoneSkeleton& skeleton)
{
    const testchar::tMesh item = testchar::ModelMeshes()[which];
    MeshPtr mesh(CreateModelFromReplicator<cMesh>(&KindOf(item)));
    // These pointers lead into the strings of item, which lives until the end of the function.
    std::vector<const char*> names;
    for (const std::string& name : item.bones)
        names.push_back(name.c_str());
    mesh->SetBoneNames(names.data(), uint16_t(names.size()));
    mesh->CreateVertices(uint16_t(item.vertices.size()));
    for (uint16_t v = 0; v < item.vertices.size(); ++v)
    {
        const testchar::tVertex& vertex = item.vertices[v];
        mesh->GetVertPos(v) = {vertex.position[0], vertex.position[1], vertex.position[2]};
        mesh->GetVertNor(v) = {vertex.normal[0], vertex.normal[1], vertex.normal[2]};
        mesh->GetVertTex(v) = {vertex.uv[0], vertex.uv[1]};
        mesh->GetVertCol(v) = Colour(vertex.color);
    }
    // CreateTriList takes the number of triangles, not of indices; triangle t then fills places 3t
    // to 3t + 2.
    mesh->CreateTriList(uint16_t(item.triangles.size()));
    for (size_t t = 0; t < item.triangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            mesh->GetIndBuffer()[3 * t + k] = uint16_t(item.triangles[t][k]);
    if (auto* blended = dynamic_cast<cMeshBlended*>(mesh.get()))
    {
        blended->CreateVertLinks();
        for (uint16_t v = 0; v < item.vertices.size(); ++v)
        {
            // A vertex of the second bone alone is linked to it with weight 1.
            const float w = item.vertices[v].firstWeight;
            // A first weight of 1 links to bone 0 alone and 0.3 gives bone 0 a share of 0.3 and
            // bone 1 the other 0.7. Single links are stored with weight 1 because PosedByFormula
            // takes that as the sign that there is no second bone.
            tVertLink& link = blended->GetVertLinkBuffer()[v];
            if (w == 1.0f || w == 0.0f)
                link = {1.0f, uint16_t(w == 0.0f), MESH_NO_BONE};
            else
                link = {w, 0, 1};
        }
    }
    Bind(*mesh, skeleton);
    return mesh;
}

// Normals all point along z, and blended vertices hang on the first bone alone. Texture
// coordinates and colours are not set here.
MeshPtr MakeMesh(cModelReplicator& kind, cBoneSkeleton& skeleton, const std::vector<const char*>& bones,
                 const std::vector<tVect3>& positions, uint16_t groupType,
                 const std::vector<uint16_t>& indices)
{
    MeshPtr mesh(CreateModelFromReplicator<cMesh>(&kind));
    mesh->SetBoneNames(bones.data(), uint16_t(bones.size()));
    mesh->CreateVertices(uint16_t(positions.size()));
    for (uint16_t v = 0; v < positions.size(); ++v)
    {
        mesh->GetVertPos(v) = positions[v];
        mesh->GetVertNor(v) = zAxis;
    }
    // Any type other than a list is built as a strip, where n indices make n - 2 triangles. A
    // strip therefore needs at least 3 indices; with 1 the subtraction would wrap round.
    if (groupType == RENDER_PRIMITIVE_TRILIST)
        mesh->CreateTriList(uint16_t(indices.size() / 3));
    else
        mesh->CreateTriStrip(uint16_t(indices.size() - 2));
    std::copy(indices.begin(), indices.end(), mesh->GetIndBuffer());
    if (auto* blended = dynamic_cast<cMeshBlended*>(mesh.get()))
    {
        blended->CreateVertLinks();
        for (uint16_t v = 0; v < positions.size(); ++v)
            blended->GetVertLinkBuffer()[v] = {1.0f, 0, MESH_NO_BONE};
    }
    Bind(*mesh, skeleton);
    return mesh;
}

// Turns the bones about different axes, so that mixed-up axes or bones change the result. An angle
// of 0 sets all these rotations to zero.
void PoseCharacter(cBoneSkeleton& skeleton, float degrees)
{
    skeleton.GetBone("Bip01_Spine")->SetRotRel(tVect3{0, 0, degrees});
    skeleton.GetBone("Bip01_Spine1")->SetRotRel(tVect3{degrees, 0, -degrees});
    skeleton.GetBone("Bip01_Head")->SetRotRel(tVect3{0, degrees, 0});
    skeleton.GetBone("Bip01_R_Hand")->SetRotRel(tVect3{0, 0, degrees * 0.5f});
}

// Vectors are rows here, so the matrix on the left acts first. A blended vertex is taken into the
// bone's space by the inverse initial matrix and out again by the current one. A vertex of another
// kind is already in the space of the mesh's first bone and needs the current matrix alone.
tVect3 PosedByFormula(cMesh& mesh, cBoneSkeleton& skeleton, uint16_t vertex)
{
    const tVect3 p = mesh.GetVertPos(vertex);
    auto bone = [&](uint16_t meshBone) { return skeleton.GetBone(mesh.GetBone(meshBone)); };
    auto skin = [&](uint16_t meshBone)
    {
        const m4x4 s = bone(meshBone)->GetInvInitTM() * bone(meshBone)->GetTM();
        return p * s;
    };
    auto* blended = dynamic_cast<cMeshBlended*>(&mesh);
    if (!blended) return p * bone(0)->GetTM();
    const tVertLink& link = blended->GetVertLinkBuffer()[vertex];
    // With weight 1 the second bone may be MESH_NO_BONE, which must not be looked up.
    if (link.weight == 1.0f) return skin(link.bone0);
    return skin(link.bone0) * link.weight + skin(link.bone1) * (1.0f - link.weight);
}

std::string MeshRecordBytes(const cMesh& mesh, int bigEndian)
{
    return WriteModelBytes(bigEndian, [&](cModelFileSave* stream) { mesh.Save(stream); });
}

// The class name at the start decides which kind is created, and that mesh loads the rest. The
// result is null when the name cannot be read or Load refuses the data.
MeshPtr ReadMeshRecord(const std::string& bytes)
{
    const cFuzzModelStream input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    char className[MODEL_STRING_MAX + 2];
    MeshPtr mesh;
    if (input.Stream()->ReadStaticString(className))
        mesh.reset(CreateModelFromReplicator<cMesh>(cModelReplicator::Find(className)));
    if (mesh && !mesh->Load(input.Stream())) mesh.reset();
    // The byte order is static state of the stream class, so it goes back to little endian for
    // whatever runs next, after a refusal as well.
    cModelFileSave::SetBigEndian(0);
    return mesh;
}

// Lists the triangles of all groups with one winding, so that strips and lists can be compared.
std::vector<std::array<uint16_t, 3>> FacingTriangles(const cMesh& mesh)
{
    std::vector<std::array<uint16_t, 3>> triangles;
    const uint16_t* indices = mesh.GetIndBuffer();
    for (uint16_t g = 0; g < mesh.GetPrimGroupCount(); ++g)
    {
        const uint16_t* group = indices + mesh.GetPrimGroupFirstInd(g);
        const unsigned count = mesh.GetPrimGroupIndCount(g);
        const bool strip = mesh.GetPrimGroupRenderType(g) == RENDER_PRIMITIVE_TRISTRIP;
        // Written as j + 3 <= count because count - 3 would wrap for a group of fewer than 3
        // indices.
        for (unsigned j = 0; j + 3 <= count; j += strip ? 1 : 3)
        {
            const uint16_t a = group[j], b = group[j + 1], c = group[j + 2];
            // Triangles with a repeated vertex have no area and are left out. j still counts them,
            // so the winding of those after them stays right.
            if (a == b || b == c || a == c) continue;
            // In a strip every second triangle is wound the other way and is turned round: 0, 1,
            // 2, 3 gives {0, 1, 2} and {3, 2, 1}.
            if (strip && (j & 1))
                triangles.push_back({c, b, a});
            else
                triangles.push_back({a, b, c});
        }
    }
    return triangles;
}

// Scales x and y alike about the centre of the points and puts depth between 0.1 and 0.9, with the
// translation in the last row. There must be at least one point.
m4x4 FitView(const std::vector<tVect3>& points)
{
    tVect3 lo = points[0], hi = points[0];
    for (const tVect3& p : points)
        for (int a = 0; a < 3; ++a)
            lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
    // 0.55 of the larger extent is a little over half, which leaves a margin: an extent of 2 gives
    // 1.101, so the outermost points land at about 0.91. The small addition keeps the division
    // valid when all points coincide.
    const float half = std::max(hi.x - lo.x, hi.y - lo.y) * 0.55f + 1e-3f;
    const float depth = hi.z - lo.z + 1e-3f;
    return m4x4{1 / half,
                0,
                0,
                0,
                0,
                1 / half,
                0,
                0,
                0,
                0,
                0.8f / depth,
                0,
                -(lo.x + hi.x) * 0.5f / half,
                -(lo.y + hi.y) * 0.5f / half,
                0.1f - lo.z * 0.8f / depth,
                1};
}
} // namespace test
