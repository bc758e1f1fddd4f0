// cFXL ("CFXL"): the single line-sprite particle. One textured strip from the effect's position
// along its Z axis (a muzzle streak, a beam): length and widths drawn at Init, colour keyed over
// the life, the texture rectangle keyed as an animation.
#pragma once

#include "quorblet/fx_base.h"
#include "quorblet/fx_key_array.h"
#include "quorblet/render_rect.h"

#include <cstdint>

class cFXL : public cFXBase
{
public:
    cFXL() { m_nClassId = CLASSID_CFXL; }

    int Init() override;
    void Destroy() override {}
    int Update(float dt) override;
    int Draw() override;
    void SendCmd(int command) override { BaseCommand(command); }

    // Cut to 31 characters.
    void SetShaderName(const char* name);
    const char* GetShaderName() const { return m_szShader; }
    tVect3 EndPoint() const;

    float m_fLength = 1.0f;
    uint32_t m_nColour = 0xFFFFFFFFu;
    int m_nShader = -1;
    float m_fStartWidth = 0.2f;
    float m_fEndWidth = 0.2f;
    float m_fLengthMin = 1.0f;
    float m_fLengthMax = 1.0f;
    float m_fSize1 = 0.2f;
    float m_fSize2 = 0.2f;
    float m_fScaleMin = 1.0f;
    float m_fScaleMax = 1.0f;
    cKeyArrayEx m_color{4};
    int m_bColorLoop = 0;
    int m_bAnimLoop = 1;
    int m_bAnimSeconds = 0;
    cKeyArrayEx m_rect{4};

private:
    // A life of 0 reads the keys at their start.
    float LifeFraction() const { return m_fLife > 0.0f ? m_fAge / m_fLife : 0.0f; }
    tRenderRect<float> Rectangle();

    char m_szShader[NAME_SIZE] = {};
};
