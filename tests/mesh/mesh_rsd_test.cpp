// RSD meshes built by cMeshRSD::Create from the test character's mesh items on the Direct3D
// device: their pixels against the blended and rigid meshes of the same items (which the draw
// tests hold to the skinning formula), rays against every posed triangle, the draw data, decals,
// records, clones, missing bones and oversized geometries.
#include "mesh_fixtures.h"

#include "../../tools/test_character/character_items.h"
#include "render_dx/render_dx_fixture.h"

#include "quorblet/bone_static.h"
#include "quorblet/mesh_rsd.h"
#include "quorblet/rsd_geometry.h"
#include "quorblet/rsd_manager.h"
#include "quorblet/shader_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
using namespace test;

// Two flat shaders: the first loaded takes handle 0, which RSD meshes draw into the shadow map.
const char* const kRSDFlatShaders =
    "function MeshRSDShadowSlot() BeginShader(); BeginStage(); EndStage(); EndShader(); end\n"
    "function MeshRSDFlat() BeginShader(); Cull(SHADER_NONE); BeginStage(); "
    "MaterialDiffuse(1, 1, 1, 1); ColorGen(SHADER_CUSTOM); EndStage(); EndShader(); end\n";
// Opaque black. The flat shader's diffuse is white, and a pixel counts as covered when its whole
// 32-bit value differs from this one.
constexpr uint32_t kRSDClear = 0xFF000000u;

// The makeup: slot i holds shaders[i].
struct ShaderSlots : cMeshShaderSlots
{
    // Names and shaders run in parallel, one entry per slot; FindOrAddShader adds to both, which
    // keeps a slot number valid for either.
    std::vector<std::string> names;
    std::vector<int> shaders;
    // A slot past the end answers -1, the same value as a slot whose shader has not been filled
    // in.
    int GetShader(uint16_t slot) override { return slot < shaders.size() ? shaders[slot] : -1; }
    uint16_t FindOrAddShader(const char* name) override
    {
        // A known name gives back its old slot: after adding two names to an empty makeup, slots 0
        // and 1, asking for the first again returns 0 and adds nothing.
        const auto found = std::find(names.begin(), names.end(), name);
        if (found != names.end()) return uint16_t(found - names.begin());
        names.push_back(name);
        // The new slot has a name but no shader yet; a test that needs one writes its handle into
        // the slot.
        shaders.push_back(-1);
        return uint16_t(names.size() - 1);
    }
};

// One decal style across the whole body.
struct RSDDecalSource : cMeshDecalSource
{
    tDecalStyle style{7, 0, 0, 1, 1, 0.3f, 0.3f, 0};
    // Style 0 is the single one, so a request for number 1 reaches the path for a missing style.
    // The pointer leads into this object, which must outlive its use.
    const tDecalStyle* GetStyle(int number) override { return number == 0 ? &style : nullptr; }
    int AddDecalInBuffer(int, int, int, const tVXMesh*) override { return -1; }
};

// An orthographic view looking down z that fits the points, and the pixel of a point.
// Segment parameter of the crossing with the triangle (either side), if any.
std::optional<float> SegmentMeetsTriangle(const tVect3& from, const tVect3& to, const tVect3 (&t)[3])
{
    // Solves from + k * dir = t[0] + u * e1 + v * e2 by the Möller-Trumbore method, with ^ the
    // cross and | the dot product. For the segment (0.2, 0.2, -5) to (0.2, 0.2, 5) and the
    // triangle (0, 0, 0), (1, 0, 0), (0, 1, 0), det is -10, u and v are 0.2 and k is 0.5, the
    // middle of the segment.
    const tVect3 dir = to - from, e1 = t[1] - t[0], e2 = t[2] - t[0];
    const tVect3 p = dir ^ e2;
    const float det = e1 | p;
    // A determinant near 0 means that the segment runs parallel to the triangle or that the
    // triangle has no area; the divisions below would blow up. The absolute value lets both
    // windings through.
    if (std::fabs(det) < 1e-9f) return std::nullopt;
    const tVect3 s = from - t[0];
    const float u = (s | p) / det;
    const tVect3 q = s ^ e1;
    const float v = (dir | q) / det, k = (e2 | q) / det;
    // A negative u or v, or a sum above 1, is outside the triangle; k outside 0 to 1 is beyond an
    // end of the segment. Points exactly on an edge or an end count as hits.
    if (u < 0 || v < 0 || u + v > 1 || k < 0 || k > 1) return std::nullopt;
    return k;
}

// Each test gets a device, render globals, the two flat shaders, an RSD manager of its own and a
// posed skeleton. SetUp builds them in order of dependence, and TearDown takes them away again
// before the device goes.
class MeshRSDTest : public RenderDXTest
{
protected:
    void SetUp() override
    {
        RenderDXTest::SetUp();
        // Without a device nothing below is made; TearDown tests the same pointer and then has
        // nothing to undo.
        if (!m_render) return;
        m_globals.emplace(m_render);
        ASSERT_EQ(shaderManager->ExecuteBuffer(kRSDFlatShaders), 1);
        // Loaded before the flat shader so that it takes handle 0; the assertion below confirms
        // that the flat shader got a handle above it.
        m_shadowSlot = shaderManager->LoadShader("MeshRSDShadowSlot");
        m_shader = shaderManager->LoadShader("MeshRSDFlat");
        ASSERT_GT(m_shader, 0);
        // The tests count instances, so they work on an empty manager and the global one is put
        // back afterwards.
        m_savedManager = rsdManager;
        rsdManager = new cRSDManager;
        m_skeleton = BuildTestCharacterSkeleton();
        // Posed away from rest, so that a mesh drawn or hit without its bone transforms would be
        // found in the wrong place.
        PoseCharacter(*m_skeleton, 35);
    }
    void TearDown() override
    {
        if (m_render)
        {
            m_meshes.clear(); // geometries go before their manager and the device
            delete rsdManager;
            rsdManager = m_savedManager;
            // The shaders are deleted while the globals that were set up before them still stand.
            shaderManager->DeleteShader(m_shader);
            shaderManager->DeleteShader(m_shadowSlot);
            m_globals.reset();
        }
        RenderDXTest::TearDown();
    }

    // Takes ownership until TearDown. The returned reference survives later calls, because a
    // growing vector moves the owning pointers and not the meshes.
    cMeshRSD& Keep(MeshPtr mesh)
    {
        m_meshes.push_back(std::move(mesh));
        return *Get<cMeshRSD>(m_meshes.back());
    }

    // An RSD mesh of the geometry class built from the items; null when Create refused them.
    cMeshRSD* CreateRSD(const std::vector<testchar::tMesh>& items, const char* geometryClass)
    {
        cDataItemFile_Model file;
        testchar::BuildMeshes(file, items);
        MeshPtr mesh(CreateModelFromReplicator<cMesh>(&MODEL_REPLICATOR(cMeshRSD)));
        auto* rsd = Get<cMeshRSD>(mesh);
        // The skeleton and the slots are set before Create, which registers the item's shader name
        // in the slots and takes its shader index from there.
        rsd->SetBoneSkel(m_skeleton.get(), "hero");
        rsd->SetShaderSlots(&m_slots);
        // On a refusal the local pointer releases the half-built mesh, so nothing of it is kept
        // for TearDown.
        if (!rsd->Create(geometryClass, file.GetDataRoot())) return nullptr;
        return &Keep(std::move(mesh));
    }
    cMeshRSD& CharacterRSD(eCharacterMesh which, const char* geometryClass)
    {
        // The enum value is used as an index, so the enumerators must keep the order of the
        // generated meshes.
        cMeshRSD* mesh = CreateRSD({testchar::ModelMeshes()[which]}, geometryClass);
        EXPECT_NE(mesh, nullptr);
        return *mesh;
    }

    // Which pixels the mesh covers when drawn with the flat shader through the view.
    std::vector<bool> Covered(cMesh& mesh, const m4x4& view, tMeshBones bones)
    {
        cOpenRenderDX* device = m_render;
        // The view passed in already includes the projection, so it goes into the projection slot
        // and the view stays the identity.
        device->SetView(i4x4);
        device->SetProj(view);
        EXPECT_EQ(device->BeginFrame(kRSDClear), 1);
        mesh.Draw(m_shader, bones);
        device->EndFrame();
        std::vector<bool> covered;
        // One entry per pixel in the order of the back buffer, so two results can be compared
        // index by index.
        for (uint32_t pixel : ReadBackBuffer())
            covered.push_back(pixel != kRSDClear);
        return covered;
    }

    // The RSD mesh covers the pixels the reference mesh covers, within a pixel at edges; the view
    // that fits the reference is returned.
    m4x4 ExpectDrawnAsReference(cMeshRSD& rsd, cMesh& reference)
    {
        // The reference needs its renderer created before it can draw.
        reference.CreateMeshRenderer();
        std::vector<tVect3> posed;
        for (uint16_t v = 0; v < reference.GetVertCount(); ++v)
            posed.push_back(PosedByFormula(reference, *m_skeleton, v));
        // The view is fitted to the reference alone and used for both draws, so an RSD mesh in the
        // wrong place or size shows as a difference instead of being fitted away.
        const m4x4 view = test::FitView(posed);
        const std::vector<bool> expected = Covered(reference, view, m_skeleton->GetBoneArray());
        const std::vector<bool> drawn = Covered(rsd, view, m_skeleton->GetBoneArray());
        // Two blank frames would match, so the reference has to cover more than 30 pixels.
        EXPECT_GT(std::count(expected.begin(), expected.end(), true), 30);
        int differing = 0;
        // The outermost rows and columns are left out, which keeps all four neighbours read below
        // inside the buffer and next to the pixel.
        for (int y = 1; y + 1 < kWindowSize; ++y)
            for (int x = 1; x + 1 < kWindowSize; ++x)
            {
                const int i = y * kWindowSize + x;
                if (drawn[i] == expected[i]) continue;
                // As with the other mesh tests the neighbour is sought in the other frame, but
                // here diagonals do not count.
                const std::vector<bool>& other = drawn[i] ? expected : drawn;
                bool near = false;
                for (int d : {-1, 1, -kWindowSize, kWindowSize})
                    near = near || other[i + d];
                // Only differences without such a neighbour are counted, and not one is allowed;
                // those along an edge are tolerated in any number.
                differing += near ? 0 : 1;
            }
        EXPECT_EQ(differing, 0) << std::count(drawn.begin(), drawn.end(), true) << " drawn, "
                                << std::count(expected.begin(), expected.end(), true) << " expected";
        return view;
    }

    cRSDGeometry* Geometry(const cMeshRSD& mesh) const { return mesh.GetRSDGeometry(); }

    // Optional because the globals need the device, which exists only once the base SetUp has run,
    // and have to go before it does.
    std::optional<cRenderGlobals> m_globals;
    int m_shadowSlot = -1;
    int m_shader = -1;
    ShaderSlots m_slots;
    cRSDManager* m_savedManager = nullptr;
    SkeletonPtr m_skeleton;
    // Holds the meshes handed to Keep; cleared by hand in TearDown, since as a member it would
    // outlive the manager its geometries are registered with.
    std::vector<MeshPtr> m_meshes;
};

// The skinned Direct3D geometry draws only through shader pipelines, which the headless device
// lacks: its posing is held to the formula by the ray test below.
TEST_F(MeshRSDTest, RigidRSDMeshDrawsThePixelsOfTheRigidMeshOfTheSameItemAndNothingWhenHidden)
{
    cMeshRSD& rsd = CharacterRSD(HEAD, "RSDRigidDX");
    // An RSD mesh reports no vertices of its own, as they belong to its geometry; this is why the
    // posed points come from a reference mesh.
    EXPECT_EQ(rsd.GetVertCount(), 0);
    EXPECT_EQ(m_slots.names.at(rsd.GetShaderIndex()), testchar::ModelMeshes()[HEAD].shader);
    MeshPtr reference = MakeCharacterMesh(HEAD, *m_skeleton);
    const m4x4 view = ExpectDrawnAsReference(rsd, *reference);
    EXPECT_EQ(cMeshRSD::m_pDbgMeshPtr, nullptr);

    cBoneStatic* head = m_skeleton->GetBone(rsd.GetBone(0));
    // With flag 1 cleared the head's bone is hidden. The view is the one that just showed the
    // mesh, so an empty frame comes from the flag, and the flag is restored before the check.
    head->ResetFlag(1);
    const std::vector<bool> hidden = Covered(rsd, view, m_skeleton->GetBoneArray());
    head->SetFlag(1);
    EXPECT_EQ(std::count(hidden.begin(), hidden.end(), true), 0);
}

TEST_F(MeshRSDTest, RayHitsTheNearestPosedTriangleInBoneZeroSpace)
{
    cMeshRSD& rsd = CharacterRSD(BODY, "RSDBlendedDX");
    MeshPtr reference = MakeCharacterMesh(BODY, *m_skeleton);
    std::vector<tVect3> posed;
    for (uint16_t v = 0; v < reference->GetVertCount(); ++v)
        posed.push_back(PosedByFormula(*reference, *m_skeleton, v));
    const m4x4& boneZero = m_skeleton->GetBone(reference->GetBone(0))->GetTM();
    // The mesh takes its segments and gives its hit point in bone 0's space, while the posed
    // reference triangles are in world space.
    const m4x4 toBoneZero = InvMat(boneZero);
    int hits = 0;
    for (float x : {-0.3f, -0.1f, 0.0f, 0.12f, 0.3f, 5.0f})
        for (float y : {0.4f, 0.9f, 1.3f, 1.6f})
        {
            const tVect3 from{x, y, -5}, to{x, y, 5};
            std::optional<float> nearest;
            for (const auto& t : FacingTriangles(*reference))
            {
                const tVect3 corners[3] = {posed[t[0]], posed[t[1]], posed[t[2]]};
                const auto k = SegmentMeetsTriangle(from, to, corners);
                // The smallest k is the crossing nearest to the start of the segment.
                if (k && (!nearest || *k < *nearest)) nearest = k;
            }
            tVect3 point, normal;
            const int hit =
                rsd.RayHit(from * toBoneZero, to * toBoneZero, point, normal, m_skeleton->GetBoneArray());
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            // Stops on a disagreement, because nearest is read below whenever the mesh reports a
            // hit.
            ASSERT_EQ(hit, nearest ? 1 : 0);
            if (!hit) continue;
            ++hits;
            // Turns the parameter back into a point: k = 0.4 gives z = -5 + 10 * 0.4 = -1.
            const tVect3 expected = from + (to - from) * *nearest;
            const tVect3 world = point * boneZero;
            EXPECT_NEAR(world.x, expected.x, 5e-3f);
            EXPECT_NEAR(world.y, expected.y, 5e-3f);
            EXPECT_NEAR(world.z, expected.z, 5e-3f);
        }
    // Keeps the test from passing on a grid of misses alone.
    EXPECT_GT(hits, 2);
}

TEST_F(MeshRSDTest, DrawDataMasksHiddenBonesAndAMissingBoneDrawsHiddenWithIdentity)
{
    cMeshRSD& rsd = CharacterRSD(BODY, "RSDBlendedDX");
    ASSERT_EQ(rsd.GetBoneCount(), 2);
    cBoneStatic* second = m_skeleton->GetBone(rsd.GetBone(1));
    tMeshRSDDrawData data;
    rsd.PrepareDrawData(m_skeleton->GetBoneArray(), data);
    // Bit i stands for bone i: with both bones visible the first word is 1 + 2 = 3, and hiding the
    // second leaves 1. The second word stays 0 for a mesh of two bones.
    EXPECT_EQ(data.mask[0], 3u);
    EXPECT_EQ(data.mask[1], 0u);
    // The draw data points at the bone's own transform instead of copying it, so the skeleton has
    // to outlive the data.
    EXPECT_EQ(data.matrices[1], &second->GetTM());
    second->ResetFlag(1);
    rsd.PrepareDrawData(m_skeleton->GetBoneArray(), data);
    EXPECT_EQ(data.mask[0], 1u);
    second->SetFlag(1);

    // Bound to a skeleton holding only the first bone: the second is never looked up.
    SkeletonPtr partial = NewSkeleton();
    // The one bone carries the name of the mesh's first bone, because the lookup that follows goes
    // by name.
    AddBone(*partial, "Bone", m_skeleton->GetBone(rsd.GetBone(0))->GetName(), -1);
    rsd.SetBoneSkel(partial.get(), "partial");
    // A missing bone does not make the lookup fail: it returns 1 and leaves MESH_NO_BONE in that
    // bone's place.
    EXPECT_EQ(rsd.InitBoneLUT(), 1);
    EXPECT_EQ(rsd.GetBone(1), MESH_NO_BONE);
    rsd.PrepareDrawData(partial->GetBoneArray(), data);
    // The bit of the missing bone is clear, just as for a hidden one, and its matrix is the
    // identity and not null, so the pointer can still be followed.
    EXPECT_EQ(data.mask[0], 1u);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(data.matrices[1]->m[r][c], r == c ? 1.0f : 0.0f);
    // The frame's content does not matter here; the draw has to get through with a bone missing.
    EXPECT_FALSE(Covered(rsd, i4x4, partial->GetBoneArray()).empty());

    // Bounds go to the bones that were found only.
    rsd.GenerateBoundingBoxes();
    // The boxes are generated first, then handed to the bones and updated. The second bone has no
    // entry in this skeleton and must be passed over, while the first ends up with a box of some
    // height.
    rsd.InitBoundingBoxes(partial->GetBoneArray());
    rsd.UpdateBoundingBoxes(partial->GetBoneArray());
    tAABB bound;
    partial->GetBone(0)->GetInitBound(bound);
    EXPECT_LT(bound.min.y, bound.max.y);
}

TEST_F(MeshRSDTest, GeometryOfMoreThan64BonesIsRefused)
{
    std::vector<testchar::tMesh> items;
    // Makes 65 items of one triangle each, side by side along x, every one on a bone of its own
    // name, Piece0 to Piece64, so the built geometry needs one bone more than the limit.
    for (int b = 0; b < MESH_MAX_BONES + 1; ++b)
    {
        const float x = float(b);
        testchar::tMesh item{
            testchar::tMesh::RIGID, "MeshRSDFlat", {"Piece" + std::to_string(b)}, {}, {{0, 1, 2}}};
        for (const auto& p : {std::array<float, 3>{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}})
            item.vertices.push_back({p, {0, 0, 1}, {0, 0}, {0, 0, 0}, 1});
        items.push_back(item);
    }
    EXPECT_EQ(CreateRSD(items, "RSDRigidDX"), nullptr);
    // A refused mesh must leave no geometry behind in the manager.
    EXPECT_EQ(rsdManager->GetNumInstances(), 0);
    // Dropping one item gives exactly 64 bones, the largest count still accepted, so the limit is
    // tested from both sides.
    items.pop_back();
    cMeshRSD* accepted = CreateRSD(items, "RSDRigidDX");
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->GetBoneCount(), MESH_MAX_BONES);
}

TEST_F(MeshRSDTest, CloneSharesTheGeometryWithoutOwningIt)
{
    cMeshRSD& source = CharacterRSD(BODY, "RSDBlendedDX");
    MeshPtr clone(source.Clone(nullptr));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Get<cMeshRSD>(clone)->GetRSDGeometry(), Geometry(source));
    EXPECT_EQ(clone->GetBone(1), source.GetBone(1));
    // Releases the clone while the source lives on: the shared geometry must still be registered,
    // and the count must stay at 1, for cloning adds no instance and releasing removes none.
    clone.reset();
    EXPECT_GE(rsdManager->GetIndex(Geometry(source)), 0);
    EXPECT_EQ(rsdManager->GetNumInstances(), 1);
}

TEST_F(MeshRSDTest, RecordRoundTripsInBothByteOrdersAndACutRecordIsRefused)
{
    cMeshRSD& source = CharacterRSD(BODY, "RSDBlendedDX");
    source.SetFlags(MESH_FLAG_SHADOW);
    for (int bigEndian : {0, 1})
    {
        const std::string bytes = MeshRecordBytes(source, bigEndian);
        MeshPtr loaded = ReadMeshRecord(bytes);
        ASSERT_NE(loaded, nullptr) << bigEndian;
        auto* rsd = Get<cMeshRSD>(loaded);
        ASSERT_NE(rsd->GetRSDGeometry(), nullptr);
        EXPECT_STREQ(rsd->GetRSDGeometry()->GetName(), "RSDBlendedDX");
        EXPECT_EQ(rsd->GetShaderIndex(), source.GetShaderIndex());
        EXPECT_EQ(rsd->GetFlags(), MESH_FLAG_SHADOW);
        // A loaded mesh has bone names but no skeleton; it has to be bound before InitBoneLUT can
        // turn the names into indices.
        rsd->SetBoneSkel(m_skeleton.get(), "hero");
        EXPECT_EQ(rsd->InitBoneLUT(), 1);
        EXPECT_EQ(rsd->GetBone(1), source.GetBone(1));
        // Cuts close to the start, in the middle and one byte before the end.
        for (size_t cut : {size_t(12), bytes.size() / 2, bytes.size() - 1})
            EXPECT_EQ(ReadMeshRecord(bytes.substr(0, cut)), nullptr) << cut;
    }
    // The loaded meshes were released at the end of each pass, so the source's geometry is the one
    // left; a refused record that kept its geometry would raise the count.
    EXPECT_EQ(rsdManager->GetNumInstances(), 1);
}

TEST_F(MeshRSDTest, ShadowDrawsUseTheSlotShaderOrTheGeometryDefault)
{
    cMeshRSD& rsd = CharacterRSD(HEAD, "RSDRigidDX");
    // Slots start at -1, so without this line the mesh would find no shader in its slot.
    m_slots.shaders.at(rsd.GetShaderIndex()) = m_shader;
    const tMeshBones bones = m_skeleton->GetBoneArray();
    // The flat shader draws nothing into a shadow map: these draw only what their paths allow.
    rsd.Draw(0, bones);
    rsd.DrawShadowed(m_shader, bones, i4x4, 1.0f);
    EXPECT_EQ(cMeshRSD::m_pDbgMeshPtr, nullptr);

    // Either letter case of a parameter name is taken. The bias goes to the geometry and the strip
    // method stays on the mesh.
    rsd.SetParam("MIPMAP_BIAS", "0.5");
    EXPECT_FLOAT_EQ(Geometry(rsd)->GetMipMapBias(), 0.5f);
    rsd.SetParam("stripmethod", "3");
    EXPECT_EQ(rsd.GetStripMethod(), 3);
    // No decal source is set and the result follows the last argument: 3 is answered with 1, and
    // -1 with 0.
    EXPECT_EQ(rsd.AddDecal(nullVect, nullVect, 0, bones, 3), 1);
    EXPECT_EQ(rsd.AddDecal(nullVect, nullVect, 0, bones, -1), 0);
}

TEST_F(MeshRSDTest, DecalMeshTakesDecalsOnTheBody)
{
    cMeshRSD& body = CharacterRSD(BODY, "RSDBlendedDX");
    m_slots.shaders.at(body.GetShaderIndex()) = m_shader;
    MeshPtr decal(body.CreateDecalMesh(16, body.GetShaderIndex()));
    ASSERT_NE(decal, nullptr);
    auto* rsdDecal = Get<cMeshRSDDecal>(decal);
    ASSERT_NE(rsdDecal->GetRSDGeometry(), nullptr);
    // The decal mesh remembers the body it was made from and uses the same bone indices, so it
    // follows the same pose.
    EXPECT_EQ(decal->GetOriginal(), &body);
    EXPECT_EQ(decal->GetBone(1), body.GetBone(1));

    RSDDecalSource source;
    const tMeshBones bones = m_skeleton->GetBoneArray();
    // The two refusals are tested in the order in which they can occur: first without a source,
    // then with one that has no style 1.
    EXPECT_EQ(rsdDecal->AddDecal(nullVect, {0, 0, 1}, 0, bones, -1), 0); // no decal manager
    SetMeshDecalSource(&source);
    EXPECT_EQ(rsdDecal->AddDecal(nullVect, {0, 0, 1}, 1, bones, -1), 0); // no such style
    // A point on the body in bone 0's space, facing the viewer.
    const tVect3 world = PosedByFormula(*MakeCharacterMesh(BODY, *m_skeleton), *m_skeleton, 0);
    const tVect3 local = world * InvMat(m_skeleton->GetBone(body.GetBone(0))->GetTM());
    EXPECT_EQ(rsdDecal->AddDecal(local, {0, 0, -1}, 0, bones, -1), 1);
    // The source is a local object and the setting is global, so it is cleared before the pointer
    // goes stale.
    SetMeshDecalSource(nullptr);
}
} // namespace
