// The shader slots of a skin's RSD meshes.
#include "quorblet/model_skin_shader_slots.h"

#include "quorblet/model_makeup.h"
#include "quorblet/model_skin.h"

int cModelSkinShaderSlots::GetShader(uint16_t slot)
{
    if (!m_skin.GetMakeupCount()) return -1;
    const cModelMakeup* makeup = m_skin.GetMakeup(0);
    return slot < makeup->GetShaderCount() ? makeup->GetShader(slot) : -1;
}

uint16_t cModelSkinShaderSlots::FindOrAddShader(const char* name)
{
    if (!m_skin.GetMakeupCount()) return MESH_NO_SHADER;
    cModelMakeup* makeup = m_skin.GetMakeup(0);
    int slot = makeup->FindShader(name);
    if (slot < 0) slot = makeup->AddShader(name);
    return slot < MESH_NO_SHADER ? static_cast<uint16_t>(slot) : MESH_NO_SHADER;
}
