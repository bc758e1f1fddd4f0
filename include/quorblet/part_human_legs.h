// cPartHumanLegs: the legs of a human character. The torso (the model's part 1) turns with the
// view; the legs stay planted until it has turned past the follow limit, then play a turning
// clip and swing under it at the follow speed, never letting it get further than the force limit.
// Walking diagonally turns the legs up to g_fYawAdjust away from the torso. The legs also turn the
// current clip's velocity into movement commands for the owner entity's physics body.
//
// The legs' yaw is the owner entity's angle when the model has an owner: turning the legs turns
// the character.
#pragma once

#include "quorblet/model_part.h"

class cPartHumanLegs : public cModelPart
{
    QB_MODEL_CLASS(cPartHumanLegs)

public:
    // Seconds over which the movement speed blends after a clip change.
    static float g_fStopTransition;
    // Seconds for a full g_fYawAdjust change of the yaw offset.
    static float g_fYawTransition;
    // Degrees the legs turn away from the torso when walking diagonally.
    static float g_fYawAdjust;
    // Factors on the vertical and horizontal movement while the clip moves up or down.
    static float g_fJumpUp;
    static float g_fJumpFw;

    // The part record, then the three limits.
    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    // The strafe state before the part's own record; a damaged record changes nothing.
    int GameSave(cByteStream& stream) override;
    int GameLoad(cByteStream& stream) override;
    // Always 1.
    int SetCommand(tBodyCommand& command) override;
    cModelPart* Clone(cModel* model) const override;
    // Always 1.
    int Init() override;
    void Reset() override;
    void SetParam(const char* key, const char* value) override;
    tVect3 GetRotAngles() const override;
    void SetRotAngles(const tVect3& angles) override;
    void Update(float dt) override;
    // Brings the legs under the torso at once (keeping the yaw offset).
    virtual void ForceAlign();

    void SetLegsForceLimit(float degrees) { m_fForceLimit = degrees; }
    float GetLegsForceLimit() const { return m_fForceLimit; }
    void SetLegsFollowLimit(float degrees) { m_fFollowLimit = degrees; }
    float GetLegsFollowLimit() const { return m_fFollowLimit; }
    void SetLegsFollowSpeed(float degreesPerSecond) { m_fFollowSpeed = degreesPerSecond; }
    float GetLegsFollowSpeed() const { return m_fFollowSpeed; }
    // 0 switches the turning logic off: the legs then turn with the commands' yaw alone.
    void SetAlignWithTorso(int on) { m_bAlignWithTorso = on ? 1 : 0; }
    int GetAlignWithTorso() const { return m_bAlignWithTorso; }
    cModelPart* GetTorso() const { return m_pTorso; }
    // -1 left, 0 none, 1 right.
    int GetStrafeDirection() const { return m_nStrafeDirection; }
    float GetYawOffset() const { return m_fYawOffset; }
    float GetTransitionTime() const { return m_fTransitionTime; }

protected:
    // The current clip's velocity as movement of the physics body.
    virtual void UpdatePhysics();
    // 1 while the machine is in a state whose name begins with "Turn".
    int AmITurning() const;
    // Back to "Idle", or from a crouching state to the crouching idle the machine's script has.
    void GotoIdle();

private:
    void FindTorso();
    void UpdateStrafeDirection(uint32_t command);
    void UpdateYawOffset(float dt);
    // Starts a turn once the torso is past the follow limit; aligns at once in other states.
    void StartTurn(float torsoYaw);
    void Turn(float torsoYaw, float dt);
    tVect3 BlendedVelocity();

    cModelPart* m_pTorso = nullptr;
    float m_fForceLimit = 70.0f;
    float m_fFollowLimit = 45.0f;
    float m_fFollowSpeed = 150.0f;
    int m_nStrafeDirection = 0;
    float m_fYawOffset = 0.0f;
    float m_fTransitionTime = 0.0f;
    float m_fTransitionStep = 0.0f;
    int m_bAlignWithTorso = 1;
};
