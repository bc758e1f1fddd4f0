// cFXG ("CFXG"): the single geometric particle. One model (a shell case, a piece of debris)
// thrown at Init from a cone around the effect's Z axis with a spin; the effect itself moves
// under gravity and drag, spins or follows rotation keys, bounces off the level until it rests,
// and draws its model scaled by size keys and tinted by colour keys while it plays.
#pragma once

#include "quorblet/fx_base.h"
#include "quorblet/fx_key_array.h"

#include <cstdint>
#include <string>

class cModel;

class cFXG : public cFXBase
{
public:
    cFXG();
    ~cFXG() override;

    int Init() override;
    void Destroy() override;
    int Update(float dt) override;
    int Draw() override;
    void SendCmd(int command) override;

    // A later name replaces the earlier one.
    void SetModelName(const char* name) { m_modelName = name ? name : ""; }
    const std::string& GetModelName() const { return m_modelName; }
    cModel* GetModel() const { return m_pModel; }

    float m_fLightFactor = 1.0f;
    tVect3 m_vVel{0.0f, 0.0f, 0.0f};
    tVect3 m_vSpin{0.0f, 0.0f, 0.0f};
    tVect3 m_vSize{1.0f, 1.0f, 1.0f};
    float m_fScale = 1.0f;
    uint8_t m_nRest = 0;
    uint32_t m_nColour = 0xFFFFFFFFu;
    tVect3 m_vStepStart{0.0f, 0.0f, 0.0f};
    tVect3 m_vGravity{0.0f, 0.0f, 0.0f};
    float m_fFriction = 0.0f;
    int m_nFrictionType = 0;
    int m_nColision = 0;
    float m_fColisionK = 1.0f;
    float m_fColisionJitter = 0.0f;
    float m_fConeAngle = 0.0f;
    float m_fSpeedMin = 0.0f;
    float m_fSpeedMax = 0.0f;
    float m_fSpinRange = 0.0f;
    float m_fSpinVelFactor = 1.0f;
    float m_fSpinFriction = 0.0f;
    float m_fScaleMin = 1.0f;
    float m_fScaleMax = 1.0f;
    int m_bRandomRotation = 0; // kept for the editor; the particle starts with the effect's angles
    int m_bRotAdd = 0;
    cKeyArrayEx m_size{3};
    cKeyArrayEx m_color{4};
    int m_bSizeLoop = 0;
    int m_bColorLoop = 0;
    int m_nLighting = 0;
    cKeyArrayEx m_rotAdd{3};

private:
    void Start();
    void Move(float dt, float t);
    m4x4 ModelMatrix() const;

    std::string m_modelName;
    cModel* m_pModel = nullptr;
};
