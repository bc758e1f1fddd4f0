// Extended meshes written with their skin: the level-of-detail writer moves their texture
// coordinates towards zero, and the strip compiler gets the strokes of the skin's default makeup.
#include "../../tools/test_character/character_model.h"

#include "quorblet/mesh_ext.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_makeup.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Saves a whole skin that holds one extended mesh and checks what the save did to the mesh and
// what it handed to the compiler. The compiler callback appends the stroke names to this list,
// which the test empties first and compares at the end.
std::vector<std::string> g_skinSaveStrokes;

// Writes nothing to the file, as only the entries matter here. The cast holds only while the
// entries are makeup strokes.
void RecordSkinSaveStrokes(int, const cMeshCompileData&, const void* const* entries, int count, uint16_t,
                           uint16_t, FILE*)
{
    for (int i = 0; i < count; ++i)
        g_skinSaveStrokes.push_back(static_cast<const tMakeupStroke*>(entries[i])->name);
}

TEST(MeshExtSkinSave, TheSkinWriterOptimisesTexCoordsAndHandsTheCompilerTheDefaultMakeup)
{
    g_skinSaveStrokes.clear();
    cModelDef* def = testchar::BuildCharacterDef();
    cModelSkin& skin = *def->GetSkin(0);
    auto* mesh = static_cast<cMeshRigidExt*>(cMeshRigidExt::CreateModel());
    mesh->CreateGeometry(3, 1, false);
    const tVect2 uvs[] = {{20.25f, 3}, {21, 3.5f}, {20.5f, 4}};
    for (uint16_t v = 0; v < 3; ++v)
        mesh->GetVertTex(v) = uvs[v];
    const uint16_t triangle[] = {0, 1, 2};
    std::copy(triangle, triangle + 3, mesh->GetIndBuffer());
    mesh->SetShaderIndex(0);
    mesh->SetCompiler(RecordSkinSaveStrokes);
    cModelLOD* lod = cModelLOD::Create(0);
    lod->AddMesh(mesh);
    // The test keeps its own pointer to the mesh, now reached through the definition, so the
    // checks have to come before Destroy.
    skin.AddLOD(lod);

    test::TempDir dir;
    skin.Save(dir.File("ext.skin").c_str(), "./hero.model", "ext", 1, 0);
    // Clears the makeup source while the definition still exists, so that no later save asks for
    // its strokes.
    SetMeshExtMakeupSource(nullptr);
    // The expected values are exact in binary, 20.25 - 20 and 4 - 3, so no tolerance is needed.
    EXPECT_EQ(mesh->GetVertTex(0).x, 0.25f) << "moved by trunc((21 + 20) / 2) = 20";
    EXPECT_EQ(mesh->GetVertTex(2).y, 1.0f) << "moved by trunc((4 + 3) / 2) = 3";
    EXPECT_EQ(g_skinSaveStrokes, testchar::MakeupShaders(0));
    cModelDef::Destroy(def);
}
} // namespace
