// cPartHumanTorso: the upper body of a human character. The view's turns, summed by the torso's
// body state machine, turn its yaw bone and bend its pitch bones (pitch within the limits, split
// between two bones when it has a second); the lean input tilts it up to 25 degrees.
//
// A template torso owns its three bone names; instances share them.
#pragma once

#include "quorblet/model_part.h"

class cPartHumanTorso : public cModelPart
{
    QB_MODEL_CLASS(cPartHumanTorso)

public:
    // Degrees the lean reaches, and its speed per unit of lean input.
    static constexpr float LEAN_LIMIT = 25.0f;
    static constexpr float LEAN_SPEED = 45.0f;

    ~cPartHumanTorso() override;

    // The part record, then the bone names and the pitch limits.
    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    // Always 1.
    int SetCommand(tBodyCommand& command) override;
    cModelPart* Clone(cModel* model) const override;
    // Always 1.
    int Init() override;
    void SetParam(const char* key, const char* value) override;
    // Stores the angles and poses the yaw and pitch bones from them.
    void SetRotAngles(const tVect3& angles) override;
    void Update(float dt) override;

    void SetPitchLimitMin(float degrees) { m_fPitchLimitLow = degrees; }
    float GetPitchLimitMin() const { return m_fPitchLimitLow; }
    void SetPitchLimitMax(float degrees) { m_fPitchLimitHigh = degrees; }
    float GetPitchLimitMax() const { return m_fPitchLimitHigh; }
    const char* GetYawBoneName() const { return m_szYawName; }
    const char* GetPitchBoneName() const { return m_szPitchName; }
    const char* GetPitch2BoneName() const { return m_szPitch2Name; }
    // -1, 0 or 1: the lean input of the last command.
    int GetLeanDirection() const { return m_nLeanDirection; }

private:
    // The plain machine a torso without a script runs; none on a network client unless asked.
    void CreatePlainMachine();
    float ClampPitch(float pitch) const;
    float NextLean(float lean, float dt) const;

    cBone* m_pYawBone = nullptr;
    cBone* m_pPitchBone = nullptr;
    cBone* m_pPitch2Bone = nullptr;
    char* m_szYawName = nullptr;
    char* m_szPitchName = nullptr;
    char* m_szPitch2Name = nullptr;
    float m_fPitchLimitLow = -90.0f;
    float m_fPitchLimitHigh = 90.0f;
    int m_nLeanDirection = 0;
};
