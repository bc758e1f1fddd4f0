// cModelMesh: the frame: updating attached models, bones, parts and the ragdoll; choosing the LOD
// and drawing its meshes with the makeup's shaders (opaque before blended), the decals near the
// camera, single-shader geometry passes and shadows.
#include "quorblet/model_mesh.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/mesh.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_part.h"
#include "quorblet/model_skin.h"
#include "quorblet/render.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

namespace
{
// Tested alike in the blend flags of the makeup, of a mesh and of a shader.
constexpr unsigned kModelMeshBlendBit = 1;

// Compares without tolerance: the colour write may be skipped only when the shader already holds
// exactly this colour.
bool ModelMeshSameColour(const tColor& a, const tColor& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
} // namespace

void cModelMesh::Update(float dt)
{
    for (cModel* model : m_attached)
        model->Update(dt);
    // Most skeletons have no bone that asks for a frame update.
    for (int i = 0; !m_updateMask.IsEmpty() && i < BoneCount(); ++i)
        if (m_updateMask.IsSet(i)) Bones()[i]->Update(dt);
    for (int i = static_cast<int>(m_parts.size()) - 1; i >= 0; --i)
        m_parts[static_cast<size_t>(i)]->Update(dt);
    // Comes last, so that bones driven by active physics are invalidated after the bones and parts
    // have had their own update.
    UpdateRagdoll(dt);
}

// The definition's callback picks the level from the skin and a box of no size at the model's
// position. Null means no skin, definition or callback, and the callers then draw no level.
cModelLOD* cModelMesh::GetCurrentLOD()
{
    if (!m_pSkin || !m_pDef || !m_pDef->GetLODCallback()) return nullptr;
    const tVect3 position = GetPos();
    return m_pDef->GetLODCallback()(m_pSkin, tAABB(position, position));
}

void cModelMesh::Draw()
{
    cBoneMask all;
    all.SetAll(1);
    for (cModel* model : m_attached)
    {
        if (cBoneSkeleton* skeleton = model->GetBoneSkel())
        {
            // Whatever pose the attached skeleton has cached is dropped, so it is evaluated afresh
            // for this draw. Attached models are drawn even when m_bDrawMeshes is off.
            skeleton->InvalidateAnim(all);
            skeleton->InvalidateTM(all);
        }
        model->Draw();
    }
    if (m_bDrawMeshes)
    {
        if (cModelLOD* lod = GetCurrentLOD()) DrawLod(lod);
        DrawDecals();
        for (int i = 0; i < BoneCount(); ++i)
            if (m_drawMask.IsSet(i)) Bones()[i]->Draw();
    }
    DrawDebug();
}

void cModelMesh::DrawMesh(cMesh* mesh, int shader)
{
    if (!shaderManager || !shaderManager->GetShader(shader)) return;
    // The renderer looks at the first bone's visibility, which its clip decides only when the
    // bone is brought up to date: a hidden key would show a frame late.
    const uint16_t first = mesh->GetBone(0);
    if (first < BoneCount()) Bones()[first]->GetTM();
    // The shader is shared: the colour stays on it for the next user.
    if (!ModelMeshSameColour(shaderManager->GetMatDiffuse(shader), m_color))
        shaderManager->SetDiffuse(shader, m_color);
    mesh->Draw(shader, Bones());
}

void cModelMesh::DrawLod(cModelLOD* lod)
{
    if (!lod) return;
    // Two sweeps are needed only if the makeup blends somewhere; otherwise one sweep draws the
    // meshes in their own order.
    const bool sweeps = m_pMakeup && (m_pMakeup->GetBlend() & kModelMeshBlendBit);
    for (int sweep = 0; sweep < (sweeps ? 2 : 1); ++sweep)
        for (uint16_t i = 0; i < lod->GetMeshCount(); ++i)
        {
            cMesh* mesh = lod->GetMesh(i);
            if (!mesh) continue;
            const bool blends = (GetMeshBlend(mesh) & kModelMeshBlendBit) != 0;
            // Sweep 0 takes the opaque meshes and sweep 1 the blended ones, so that blending finds
            // the opaque surfaces already drawn. Opaque A, blended B and opaque C come out as A,
            // C, B.
            if (sweeps && blends != (sweep == 1)) continue;
            const int shader = GetMeshShader(mesh);
            if (shader != -1) DrawMesh(mesh, shader);
        }
}

void cModelMesh::DrawLod(cModelLOD* lod, int shader)
{
    if (!lod || shader == -1 || !shaderManager) return;
    for (uint16_t i = 0; i < lod->GetMeshCount(); ++i)
    {
        cMesh* mesh = lod->GetMesh(i);
        const cShader* own = mesh ? shaderManager->GetShader(GetMeshShader(mesh)) : nullptr;
        if (!own) continue;
        // The mesh's own shader only decides whether it takes part; the drawing uses the shader
        // passed in. Blended meshes stay out of the pass unless their shader has parameter
        // functions.
        if (!(own->GetBlend() & kModelMeshBlendBit) || own->GetParamFunctions()) mesh->Draw(shader, Bones());
    }
}

void cModelMesh::Draw(int shader)
{
    if (!m_pSkin) return;
    for (cModel* model : m_attached)
        model->Draw(shader);
    const int count = m_pSkin->GetLODCount();
    int index = 0;
    if (count > 0)
    {
        // g_fMinLod sets the lowest index allowed and g_fShadowLod moves between that and the last
        // level; the 0.5 rounds to the nearest. With 4 levels and g_fMinLod 0.5, start is 1;
        // g_fShadowLod 1 then gives level 1, 0.5 gives 2 and 0 gives 3.
        const int start = static_cast<int>(static_cast<float>(count - 1) * g_fMinLod);
        index = static_cast<int>(static_cast<float>(count - start - 1) * (1.0f - g_fShadowLod) +
                                 static_cast<float>(start) + 0.5f);
    }
    // With no levels index stays 0 and fails the test against count, so GetLOD is not asked for a
    // level that does not exist.
    if (m_bDrawMeshes && index >= 0 && index < count) DrawLod(m_pSkin->GetLOD(index), shader);
}

void cModelMesh::DrawShadowed(int light, m4x4& matrix, float value)
{
    cModelLOD* lod = GetCurrentLOD();
    if (!lod) return;
    for (uint16_t i = 0; i < lod->GetMeshCount(); ++i)
        if (cMesh* mesh = lod->GetMesh(i)) mesh->DrawShadowed(light, Bones(), matrix, value);
}

void cModelMesh::DrawDecals()
{
    if (!m_pDecals || !render) return;
    const tVect3 offset = render->GetCameraPos() - GetPos();
    // Both sides are squares, which saves the root: a limit of 30 units is held as 900.
    if (Dot(offset, offset) > g_fDecalDistanceSquared) return;
    tColor colour{1.0f, 1.0f, 1.0f, 1.0f};
    // Decals take the colour of the makeup's first shader, so they follow its tint and alpha.
    // Without such a shader they stay opaque white.
    const int first = m_pMakeup && m_pMakeup->GetShaderCount() ? m_pMakeup->GetShader(0) : -1;
    if (first != -1 && shaderManager && shaderManager->GetShader(first))
        shaderManager->GetDiffuse(first, 0, colour.a, colour.r, colour.g, colour.b);
    for (uint16_t i = 0; i < m_pDecals->GetMeshCount(); ++i)
    {
        cMesh* decal = m_pDecals->GetMesh(i);
        if (!decal || decal->GetShaderIndex() == MESH_NO_SHADER) continue;
        const int shader = decal->GetShaderIndex();
        if (shaderManager && shaderManager->GetShader(shader))
            shaderManager->SetDiffuse(shader, 0, colour.a, colour.r, colour.g, colour.b);
        decal->Draw(shader, Bones());
    }
}
