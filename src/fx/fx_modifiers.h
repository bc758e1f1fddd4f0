// The modifiers that work per particle: forces (magnet, magnets, perturbator), collision with the
// owner bone's collider bones, and spawning (generator, level of detail, speeder). The spawn
// modifiers act only on a particle system.
#pragma once

#include "quorblet/fx_modifier.h"

class cBoneFx;
class cBoneStatic;

// Pulls particles towards the owner bone's magnetic bones.
class cModMagnet : public cModBase
{
public:
    cModMagnet() : cModBase(CLASSID_CMODMAGNET, FX_HOOK_FORCE) {}
    int Apply() override;

    float m_fPower = 0.1f;
    int m_nType = 1;
    int m_bUseBoneScale = 0;
};

// Pulls particles towards one point, in the effect's space or the world's.
class cModMagnets : public cModBase
{
public:
    cModMagnets() : cModBase(CLASSID_CMODMAGNETS, FX_HOOK_FORCE) {}
    int Apply() override;

    tVect3 m_vPos{0.0f, 0.0f, 0.0f};
    float m_fRadius = 1.0f;
    float m_fForce = 1.0f;
    int m_nType = 1;
    int m_bWorld = 0;
};

// Random pushes, at most debit times a second of frame time, and position jitter.
class cModPerturbator : public cModBase
{
public:
    cModPerturbator() : cModBase(CLASSID_CMODPERTURBATOR, FX_HOOK_FORCE) {}
    int Apply() override;

    float m_fDebit = 0.0f;
    float m_fPowerMin = 0.0f;
    float m_fPower = 0.2f;
    // Multipliers of negative x, positive x, negative y, positive y, negative z, positive z.
    float m_fMul[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float m_fJitter = 0.0f;
    float m_fTime = 0.0f;

private:
    float Component(int axis) const;
};

// Bounces particles off the boxes of the owner bone's collider bones.
class cModColider : public cModBase
{
public:
    cModColider() : cModBase(CLASSID_CMODCOLIDER, FX_HOOK_COLLIDE) {}
    int Apply() override;

private:
    void CollideWith(cBoneStatic* bone, const tVect3& previous);
};

// Spawns particles on the vertices of the owner bone's generator meshes.
class cModGenerator : public cModBase
{
public:
    cModGenerator() : cModBase(CLASSID_CMODGENERATOR, FX_HOOK_SPAWN) {}
    int Apply() override;
    virtual void PlaceOnMesh(tVect3& position, tVect3& velocity);

    int m_bUseTris = 0;
};

// Spawns fewer particles the farther the camera is.
class cModLodDebit : public cModBase
{
public:
    cModLodDebit() : cModBase(CLASSID_CMODLODDEBIT, FX_HOOK_SPAWN) {}
    int Apply() override;

    float m_fNear = 4.0f;
    float m_fFar = 20.0f;
};

// Longer-lived, larger, faster particles and a higher debit the faster the effect moves.
class cModSpeeder : public cModBase
{
public:
    cModSpeeder() : cModBase(CLASSID_CMODSPEEDER, FX_HOOK_SPAWN) {}
    int Apply() override;

    float m_fSpeedMin = 0.0f;
    float m_fSpeedMax = 10.0f;
    float m_fDebitMin = 0.0f;
    float m_fDebitMax = 10.0f;
    float m_fAddLife = 0.0f;
    float m_fAddScale = 0.0f;
    float m_fAddVel = 0.0f;
    float m_fSpeed = 0.0f;

private:
    bool Configured() const;
};

// The bone that carries the modifier's effect, or null.
cBoneFx* OwnerBoneOf(const cModBase& mod);
// The bone of the name in the skeleton of the owner bone's root, or null.
cBoneStatic* FindOwnerSkeletonBone(cBoneFx* owner, const char* name);
