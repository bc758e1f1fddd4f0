// cModelSkinShaderSlots: what RSD meshes use of their skin: the shaders of the skin's first makeup
// by slot, and slots for shader names, added to that makeup when absent.
#pragma once

#include "quorblet/mesh_rsd.h"

#include <cstdint>

class cModelSkin;

class cModelSkinShaderSlots final : public cMeshShaderSlots
{
public:
    explicit cModelSkinShaderSlots(cModelSkin& skin) : m_skin(skin) {}

    // -1 without a makeup or for a slot it does not have.
    int GetShader(uint16_t slot) override;
    // MESH_NO_SHADER without a makeup.
    uint16_t FindOrAddShader(const char* name) override;

private:
    cModelSkin& m_skin;
};
