// cModelStatic: binding to a skin, the transform, the colour and the posing of the shared skeleton.
#include "quorblet/model_static.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/bone_static.h"
#include "quorblet/debug_system.h"
#include "quorblet/mesh.h"
#include "quorblet/model_def.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_path.h"
#include "quorblet/model_skin.h"

// Binds a model to a skin and makeup of a shared definition and keeps what is its own: transform,
// colour, flags and decal buffer index. Init resets these fields, and SetSkin then fills in the
// binding; until it succeeds the getters fall back to an empty name, blend 0 or the mesh's own
// shader. The skeleton belongs to the definition, so Pose has to write this model's matrix into it
// before bone positions are read.
void cModelStatic::Init()
{
    m_mTM = i4x4;
    m_pMakeup = nullptr;
    m_pSkin = nullptr;
    m_wFlags = 0;
    m_wDecalBuffer = MODEL_STATIC_NO_DECAL_BUFFER;
    // White and opaque: the top byte is the alpha that SetAlpha replaces.
    m_nColor = 0xFFFFFFFFu;
    m_wIndex = 0;
}

tAABB cModelStatic::EmptyBox()
{
    return EmptyBoneBound();
}

// Skin and makeup are both found before either member is written, so a failed call returns 0 and
// leaves the earlier binding intact.
int cModelStatic::SetSkin(cModelDef* def, const char* name, unsigned flags)
{
    QB_ASSERT(def != nullptr);
    if (!def) return 0;
    char skinPath[MODEL_PATH_SIZE];
    char makeupName[MODEL_PATH_SIZE];
    if (!SplitModelName(name, skinPath, sizeof(skinPath), makeupName, sizeof(makeupName))) return 0;
    cModelSkin* skin = def->GetSkin(skinPath);
    cModelMakeup* makeup = skin ? skin->GetMakeup(makeupName, 1) : nullptr;
    if (!makeup) return 0;
    m_pMakeup = makeup;
    m_pSkin = skin;
    if (!(flags & MODEL_STATIC_KEEP_RENDERERS)) skin->RegenMeshRenderers();
    if (skin->GetLODCount() > 0) InitMeshBounds();
    return 1;
}

// Switches to another skin of the definition already bound, so it needs an earlier successful
// bind.
int cModelStatic::SetSkin(const char* name, unsigned flags)
{
    QB_ASSERT(m_pSkin != nullptr);
    return m_pSkin ? SetSkin(m_pSkin->GetModelDef(), name, flags) : 0;
}

void cModelStatic::InitMeshBounds() const
{
    const cBoneSkeleton* skeleton = m_pSkin->GetModelDef()->GetBoneSkel();
    if (!skeleton) return;
    const tVect3 origin(0, 0, 0);
    // Each bone restarts from a point box at the origin, so bounds from an earlier bind do not
    // carry over. The bones are shared, so this affects every model of the definition.
    for (unsigned i = 0; i < skeleton->GetBoneCount(); ++i)
        skeleton->GetBone(static_cast<int>(i))->SetInitBound(tAABB(origin, origin));
    cBoneStatic* const* bones = skeleton->GetBoneArray();
    for (int l = 0; l < m_pSkin->GetLODCount(); ++l)
        for (uint16_t m = 0; m < m_pSkin->GetLOD(l)->GetMeshCount(); ++m)
            m_pSkin->GetLOD(l)->GetMesh(m)->InitBoundingBoxes(bones);
    // A separate pass: updating starts only after the meshes of all levels have initialised their
    // boxes.
    for (int l = 0; l < m_pSkin->GetLODCount(); ++l)
        for (uint16_t m = 0; m < m_pSkin->GetLOD(l)->GetMeshCount(); ++m)
            m_pSkin->GetLOD(l)->GetMesh(m)->UpdateBoundingBoxes(bones);
}

void cModelStatic::SetPos(const tVect3& position)
{
    m_mTM[3][0] = position.x;
    m_mTM[3][1] = position.y;
    m_mTM[3][2] = position.z;
}

// Overwrites the whole 3x3 part, scale included, so SetScale has to come after SetRot.
void cModelStatic::SetRot(const m3x3& rotation)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m_mTM[row][column] = rotation[row][column];
}

void cModelStatic::SetRot(const tVect3& angles)
{
    m3x3 rotation;
    rotation.AnglesToMat3x3(angles.z, angles.x, angles.y);
    SetRot(rotation);
}

// Multiplies the current rows, so calls accumulate: scaling by 2 twice gives 4. The position row
// is untouched.
void cModelStatic::SetScale(const tVect3& scale, int)
{
    const float factors[3] = {scale.x, scale.y, scale.z};
    for (int row = 0; row < 3; ++row)
        if (factors[row] != 1.0f)
            for (int column = 0; column < 3; ++column)
                m_mTM[row][column] *= factors[row];
}

void cModelStatic::SetAlpha(float alpha)
{
    // Out of range or NaN would make the conversion undefined: held to 0..255, NaN to 0.
    const float scaled = alpha * 255.0f;
    // Fractions are cut off: alpha 0.5 gives 127.5, then 127, and turns 0xFFFFFFFF into
    // 0x7FFFFFFF.
    const uint32_t top = scaled >= 255.0f ? 255u : scaled > 0.0f ? static_cast<uint32_t>(scaled) : 0u;
    m_nColor = (m_nColor & 0x00FFFFFFu) | (top << 24);
}

const char* cModelStatic::GetName() const
{
    return m_pSkin ? m_pSkin->GetName() : "";
}

unsigned cModelStatic::GetBlend() const
{
    return m_pMakeup ? m_pMakeup->GetBlend() : 0;
}

void cModelStatic::SetDrawCallback(tDrawCallback callback)
{
    // The callback is stored on the skin, so it applies to other models bound to that skin too.
    if (m_pSkin) m_pSkin->SetDrawCallback(callback);
}

int cModelStatic::GetMeshShader(const cMesh* mesh) const
{
    // A slot outside this makeup falls back to the mesh's own shader.
    const uint16_t slot = mesh->GetShaderIndex();
    // A makeup entry of -1 also means the mesh's own shader.
    const int shader = m_pMakeup && slot < m_pMakeup->GetShaderCount() ? m_pMakeup->GetShader(slot) : -1;
    return shader != -1 ? shader : mesh->GetDefaultShader();
}

cBoneStatic* const* cModelStatic::GetBones() const
{
    const cBoneSkeleton* skeleton = m_pSkin ? m_pSkin->GetModelDef()->GetBoneSkel() : nullptr;
    // A non-null result guarantees a bound skin and at least one bone; callers rely on it to use
    // m_pSkin and bones[0] unchecked.
    return skeleton && skeleton->GetBoneCount() ? skeleton->GetBoneArray() : nullptr;
}

void cModelStatic::Pose() const
{
    if (cBoneStatic* const* bones = GetBones()) bones[0]->SetTM(m_mTM);
}
