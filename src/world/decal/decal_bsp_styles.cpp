// The styles as brush-model decals read them: a style's second shader, rectangle and sizes, and the
// style a surface material picks.
#include "quorblet/decal_materials.h"
#include "quorblet/decal_world.h"

bool cWorldDecalManager::GetStyle(int style, tStyle& out) const
{
    const tWorldDecalStyle* record = GetWorldStyle(style);
    if (!record) return false;
    const tDecalStyle& look = record->style;
    out = {record->secondShader, {look.texA, look.texB, look.texC, look.texD}, look.minSize, look.maxSize};
    return true;
}

int cWorldDecalManager::GetMaterialDecal(int material, int style) const
{
    cMaterialBase* base = m_pMaterials ? m_pMaterials->Get(material) : nullptr;
    return base ? base->GetDecal(style) : NO_MATERIAL;
}
