// cFXBS ("CFXBS"): the breaking system. The game hands it the pieces of something that breaks
// (models the effect then owns, brush models as a rule); a push throws them outward from the
// effect or along its Z axis, then they fall with a pull that grows with their size, tumble,
// bounce off the level, come to rest and fade out over the end of the effect's life.
#pragma once

#include "quorblet/fx_base.h"

#include <cstdint>
#include <memory>

class cModel;

struct tParticleBS
{
    tVect3 pos;
    tVect3 angles; // degrees
    tVect3 vel;
    tVect3 spin; // degrees per second
    tVect3 oldPos;
    uint8_t rest;  // moves while non-zero
    cModel* model; // owned; null for an empty record
    uint32_t colour;
    float mass;
};

class cFXBS : public cFXBase
{
public:
    cFXBS();
    ~cFXBS() override;

    int Init() override;
    void Destroy() override;
    int Update(float dt) override;
    int Draw() override;
    void SendCmd(int command) override;

    // Takes the pieces (null ones leave empty records); pieces handed over before are released
    // first. A negative count is refused (logged).
    void SetParticles(int count, cModel** models);
    void Push();
    void Push(int type, float force, float radius);
    void PushDir();
    void UpdateOneParticle(tParticleBS& piece, float dt);

    int GetCount() const { return m_nCount; }
    const tParticleBS& Piece(int i) const { return m_pPieces[i]; }

    float m_fLightFactor = 1.0f;
    int m_nPushType = 0; // 0 spherical, 1 along the effect's Z axis
    float m_fPushForce = 0.0f;
    float m_fPushRadius = 1.0f;
    float m_fUnitMass = 1000.0f;
    float m_fFadeTime = 0.0f;
    float m_fSpawnJitter = 0.0f;
    float m_fFriction = 0.0f;
    int m_nFrictionType = 0;
    int m_nColision = 0;
    float m_fColisionK = 1.0f;
    float m_fColisionJitter = 0.0f;
    int m_nLighting = 0;

private:
    void Settle(tParticleBS& piece, float dt);
    void ReleasePieces();
    // The spin each axis gets from a random bit: 0 or -uniform in [low, high].
    static tVect3 RandomSpin(float low, float high);

    int m_nCount = 0;
    std::unique_ptr<tParticleBS[]> m_pPieces;
};
