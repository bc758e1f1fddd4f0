// What the input modifier rewrites of a particle system: its one-key debit, velocity multiplier,
// scale and particle-life keys and its base colour. Only an effect of a particle-system class
// answers it (KeysOf), so that a modifier never writes another class's fields.
#pragma once

#include "quorblet/fx_base.h"

class cKeyArrayEx;

class cFXParticleKeys
{
public:
    virtual ~cFXParticleKeys() = default;
    virtual cKeyArrayEx& GetDebitKeys() = 0;
    virtual cKeyArrayEx& GetVelMulKeys() = 0;
    virtual cKeyArrayEx& GetScaleKeys() = 0;
    virtual cKeyArrayEx& GetLifeKeys() = 0;
    // Red, green, blue and alpha.
    virtual float* GetBaseColour() = 0;
};

// The effect's keys when it is a particle system, else null.
inline cFXParticleKeys* KeysOf(cFXBase* fx)
{
    return fx && fx->m_nClassId == CLASSID_CFXPS ? dynamic_cast<cFXParticleKeys*>(fx) : nullptr;
}
