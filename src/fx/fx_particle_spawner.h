// What the spawn modifiers ask of a particle system: its own spawning of one particle and its
// debit keys. Only an effect of the particle-system class answers it (SpawnerOf), so that a
// modifier never writes another class's records.
#pragma once

#include "quorblet/fx_base.h"

class cKeyArrayEx;

class cFXParticleSpawner
{
public:
    virtual ~cFXParticleSpawner() = default;
    // Spawns the particle at index the system's own way, at its place in the batch (0 to 1).
    virtual void SpawnParticle(int index, float fraction) = 0;
    virtual cKeyArrayEx& GetDebitKeys() = 0;
};

// The effect as a particle system, or null when it is of another class.
inline cFXParticleSpawner* SpawnerOf(cFXBase* fx)
{
    return fx && fx->m_nClassId == CLASSID_CFXPS ? dynamic_cast<cFXParticleSpawner*>(fx) : nullptr;
}
