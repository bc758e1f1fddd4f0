// cFXSparks ("CFXSPARKS"): short-lived sparks that fly from the effect and leave a ribbon tail.
// Each spark keeps its last positions in the camera space of the moment they were recorded, and
// the effect draws them as camera-facing strips with an identity view. Every property is a base
// value with a random jitter; there are no keys, modifiers or collisions.
#pragma once

#include "quorblet/fx_base.h"

#include <cstdint>
#include <memory>

struct tSparkParticle
{
    tVect3 pos;
    tVect3 vel;
    float time;
    float life;
    float size;
    uint32_t colour;
    uint8_t nodes; // 1 ... the maximum tail nodes
};

class cFXSparks : public cFXBase
{
public:
    // A tail count is a byte.
    static constexpr int MOST_TAIL_NODES = 255;
    // Sparks times tail nodes beyond this would only exhaust memory.
    static constexpr int MOST_TAIL_POINTS = 1 << 20;

    // Holds a reference to the default shader "fx_mytrail", released with the effect.
    cFXSparks();
    ~cFXSparks() override;

    int Init() override;
    void Destroy() override;
    int Update(float dt) override;
    int Draw() override;
    void SendCmd(int command) override;
    void DrawDebugInfo(float x, float y, cFont* font) override;
    int* GetNParticles() override { return &m_nSparks; }
    int* GetMaxParticles() override { return &m_nMaxSparks; }

    void Generate(float dt);
    void Spawn(int count, float span);
    void SpawnParticle(int index, float fraction);
    void UpdateParticle(int index, float dt);
    void RemoveParticle(int index);

    // Cut to 31 characters.
    void SetShaderName(const char* name);
    const char* GetShaderName() const { return m_szShader; }
    const tSparkParticle& Spark(int i) const { return m_pSparks[i]; }
    // The spark's tail, oldest first, in camera space.
    const tVect3* Tail(int i) const { return m_pTails.get() + size_t(i) * size_t(m_nMaxNodes); }

    int m_nMaxSparks = 20;
    int m_nMaxNodes = 10;
    float m_fTailStep = 0.03f;
    tVect3 m_vGravity{0.0f, -15.0f, 0.0f};
    int m_nBurst = 0;
    int m_nBurstJitter = 0;
    float m_fDebit = 10.0f;
    float m_fDebitJitter = 0.0f;
    tVect3 m_vPosJitter{1.0f, 0.0f, 1.0f};
    tVect3 m_vVel{0.0f, 10.0f, 0.0f};
    tVect3 m_vVelJitter{5.0f, 8.0f, 5.0f};
    float m_fSize = 0.1f;
    float m_fSizeJitter = 0.0f;
    float m_fSparkLife = 1.0f;
    float m_fSparkLifeJitter = 2.0f;
    float m_fColor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    float m_fColorJitter[4] = {0.5f, 0.5f, 0.5f, 0.0f};
    int m_nShader = -1;

private:
    void SetAnchor();
    tVect3 ToCamera(const tVect3& p) const;
    void DrawTail(int i) const;

    char m_szShader[NAME_SIZE] = "fx_mytrail";
    int m_nDefaultShader = -1;
    int m_nSparks = 0;
    std::unique_ptr<tSparkParticle[]> m_pSparks;
    std::unique_ptr<tVect3[]> m_pTails;
    float m_fTailTimer = 0.0f;
    float m_fAnchorAge = 0.0f;
    tVect3 m_vAnchorPos{0.0f, 0.0f, 0.0f};
    tVect3 m_vAnchorRot{0.0f, 0.0f, 0.0f};
    int m_bBurstPending = 1;
};
