// cFXGS ("CFXGS"): the geometric particle system. Its particles are model instances taken from a
// pool the effect fills from up to eight model names; they are emitted by bursts and a debit over
// time from a box or sphere, move under gravity, wind, drag and force modifiers, tumble with
// their own angular velocity, bounce off the level until they rest, and are drawn by their models
// with the keyed scale, colour and shader parameter.
#pragma once

#include "quorblet/fx_base.h"
#include "quorblet/fx_key_array.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cModel;

struct tGSParticle
{
    tVect3 pos;
    tVect3 angles; // degrees about x, y and z
    tVect3 vel;
    tVect3 avel; // degrees per second
    tVect3 scaleVec;
    float time;
    float life;
    float scale;
    cModel* model; // from the effect's pool, back to it when the particle goes
    uint8_t moving;
    uint32_t colour;
    tVect3 oldPos;
};

enum eFxGsFlags : uint32_t
{
    GS_BURST_PENDING = 2,
    GS_NO_DUPLICATES = 4,
    GS_SIZE_LOOP = 8,
    GS_COLOUR_LOOP = 16,
};

enum eFxGsRotation
{
    GS_ROT_ALL = 1,
    GS_ROT_X = 2,
    GS_ROT_Y = 4,
    GS_ROT_Z = 8,
    GS_ROT_TANGENT = 16,
    GS_ROT_NO_INITIAL = 32,
};

class cFXGS : public cFXBase
{
public:
    static constexpr int MAX_MODELS = 8;
    // Beyond this a count would only exhaust memory.
    static constexpr int MOST_PARTICLES = 1 << 16;

    cFXGS();
    ~cFXGS() override;

    int Init() override;
    void Destroy() override;
    int Update(float dt) override;
    int Draw() override;
    void SendCmd(int command) override;
    void DrawDebugInfo(float x, float y, cFont* font) override;
    tVect3* GetPPos(int i) override { return &m_pParticles[i].pos; }
    tVect3* GetPOldPos(int i) override { return &m_pParticles[i].oldPos; }
    tVect3* GetPVel(int i) override { return &m_pParticles[i].vel; }
    float* GetPTime(int i) override { return &m_pParticles[i].time; }
    float* GetPLife(int i) override { return &m_pParticles[i].life; }
    float* GetPScale(int i) override { return &m_pParticles[i].scale; }
    uint32_t* GetPColor(int i) override { return &m_pParticles[i].colour; }
    int* GetNParticles() override { return &m_nParticles; }
    int* GetMaxParticles() override { return &m_nMaxParticles; }
    float* GetColisionK() override { return &m_fColisionK; }
    float* GetColisionJitter() override { return &m_fColisionJitter; }

    // Sets the model names (empty ones skipped, the ninth and later ignored) and the clip name.
    void SetModelNames(const char* const* names, int count);
    void SetAnimation(const char* clip);
    int GetModelNameCount() const { return m_nModelNames; }
    const char* GetModelName(int i) const { return m_modelNames[i].c_str(); }
    int GetPoolCount() const { return static_cast<int>(m_pool.size()); }
    const tGSParticle& Particle(int i) const { return m_pParticles[i]; }

    // A pooled instance of the name (taken out of the pool), or a new one; null when the name
    // cannot be loaded.
    cModel* TakeModel(const char* name);
    // Back into the pool while it has room, else destroyed.
    void ReturnModel(cModel* model);

    void Generate(float dt);
    void Spawn(int count, float span);
    void SpawnParticle(int index, float fraction);
    void UpdateParticle(int index, float dt);

    uint32_t m_nFlags = GS_BURST_PENDING;
    float m_fAnchorAge = 0.0f;
    tVect3 m_vAnchorPos{0.0f, 0.0f, 0.0f};
    tVect3 m_vAnchorRot{0.0f, 0.0f, 0.0f};
    float m_fLightFactor = 1.0f;
    int m_nMaxParticles = 16;
    int m_nSpace = 0; // 1: particles live in the effect's frame
    tVect3 m_vGravity{0.0f, 0.0f, 0.0f};
    float m_fWindScale = 0.0f;
    float m_fFriction = 0.0f;
    int m_nFrictionType = 0;
    int m_nColision = 0;
    float m_fColisionK = 1.0f;
    float m_fColisionJitter = 0.0f;
    int m_nGenerator = 0; // when full: 0 wait, 1 the oldest goes, 2 a random one goes
    int m_nBurstMin = 0;
    int m_nBurstMax = 0;
    float m_fBurstTime = 0.0f;
    cKeyArrayEx m_debit{1};
    cKeyArrayEx m_life{2};
    int m_nShapeType = 0; // 0 box, 1 sphere
    tVect3 m_vShapeBox{0.0f, 0.0f, 0.0f};
    float m_fHotSpot = 0.0f;
    float m_fFallOff = 0.0f;
    int m_nVelType = 0; // 0 box, 1 cone
    tVect3 m_vVelBox{0.0f, 0.0f, 0.0f};
    tVect3 m_vVelJitter{0.0f, 0.0f, 0.0f};
    float m_fConeAngle = 0.0f;
    float m_fConeSpeedMin = 0.0f;
    float m_fConeSpeedMax = 0.0f;
    float m_fConeOffset = 0.0f;
    cKeyArrayEx m_velMul{1};
    float m_fVelInherit = 0.0f;
    float m_fAVelRange = 0.0f;
    float m_fAVelFactor = 1.0f;
    float m_fAVelFriction = 0.0f;
    cKeyArrayEx m_scale{2};
    int m_nRotation = 0; // eFxGsRotation
    cKeyArrayEx m_size{3};
    cKeyArrayEx m_color{4};
    float m_fBaseColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int m_nLighting = 0;
    cKeyArrayEx m_shdParam{1};

private:
    float LifeFraction() const { return m_fLife > 0.0f ? m_fAge / m_fLife : 0.0f; }
    void SetAnchor();
    void EmitBurst();
    // Removes the particle, its model back to the pool, the later ones moving down.
    void RemoveParticle(int index);
    void ReturnAllParticles();
    cModBase* SpawnModifier() const;
    tVect3 ForceOf(int index, tVect3& acceleration);
    void Move(tGSParticle& particle, const tVect3& acceleration, float dt);
    void PlaceModel(tGSParticle& particle, float dt);
    void SetShaderParam(cModel& model, float t) const;

    int m_nParticles = 0;
    std::unique_ptr<tGSParticle[]> m_pParticles;
    int m_nModelNames = 0;
    std::string m_modelNames[MAX_MODELS];
    std::string m_animation;
    // At most the maximum particles; owned.
    std::vector<cModel*> m_pool;
    size_t m_nPoolCapacity = 0;
};
