// cPartHumanLegs: registration, the limits in files and parameters, instancing, the owner's angles
// and the strafe state in game saves.
#include "quorblet/part_human_legs.h"

#include "quorblet/byte_stream.h"
#include "quorblet/model.h"
#include "quorblet/model_file.h"
#include "quorblet/model_part_machine.h"

#include "part_human_record.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Holds the settings and persistent state of the legs, which the turning and physics code work
// from. The three limits travel through definition files, text parameters and clones, while the
// strafe state travels through game saves. Both formats are plain sequences of values, so each
// reader must keep the order of its writer. The torso pointer is never stored; Init and GameLoad
// look it up again in the part's own model.
QB_REGISTER_MODEL_CLASS(cPartHumanLegs, "HumanLegs", &MODEL_REPLICATOR(cModelPart), 32, 8);

// Seconds into a clip during which BlendedVelocity mixes the previous velocity with the new one.
float cPartHumanLegs::g_fStopTransition = 0.35f;
// Seconds the yaw offset needs to cover g_fYawAdjust degrees: 45 in 0.25 is 180 degrees a second.
float cPartHumanLegs::g_fYawTransition = 0.25f;
float cPartHumanLegs::g_fYawAdjust = 45.0f;
// Factors on the clip's vertical and horizontal velocity in a jump or fall; 1 leaves it unchanged.
float cPartHumanLegs::g_fJumpUp = 1.0f;
float cPartHumanLegs::g_fJumpFw = 1.0f;

namespace
{
// Force limit, follow limit, follow speed.
constexpr int kLegsRecordLimits = 3;

// Read and written field by field, so padding between the members does not enter the stream. The
// defaults match legs that walk straight.
struct tLegsGameRecord
{
    int32_t strafeDirection = 0;
    float yawOffset = 0.0f;
    float transitionTime = 0.0f;
    float transitionStep = 0.0f;
    uint8_t alignWithTorso = 1;
};

// Stops at the first short read and may leave the record half filled, so the caller must drop it
// on false.
bool ReadLegsGameRecord(cByteStream& stream, tLegsGameRecord& record)
{
    return stream.Read(&record.strafeDirection, sizeof record.strafeDirection) &&
           stream.Read(&record.yawOffset, sizeof record.yawOffset) &&
           stream.Read(&record.transitionTime, sizeof record.transitionTime) &&
           stream.Read(&record.transitionStep, sizeof record.transitionStep) &&
           stream.Read(&record.alignWithTorso, sizeof record.alignWithTorso);
}

// The direction is multiplied by g_fYawAdjust to get the target offset, so a value outside -1 .. 1
// would swing the legs too far. The finite checks keep NaN and infinity out of the angles and
// times.
bool IsSoundLegsGameRecord(const tLegsGameRecord& record)
{
    return record.strafeDirection >= -1 && record.strafeDirection <= 1 && std::isfinite(record.yawOffset) &&
           std::fabs(record.yawOffset) <= 180.0f && std::isfinite(record.transitionTime) &&
           std::isfinite(record.transitionStep) && record.alignWithTorso <= 1;
}

const char* LegsNameOf(const cModelPart& part)
{
    return part.GetName() ? part.GetName() : "";
}
} // namespace

int cPartHumanLegs::Load(cModelFileLoad* file)
{
    if (!cModelPart::Load(file)) return 0;
    // Read into a local array first, so the limits keep their values when the data is short or not
    // finite.
    float limits[kLegsRecordLimits];
    if (!ReadHumanPartFloats(file, limits))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Damaged legs limits of part '%s'\n", LegsNameOf(*this));
        return 0;
    }
    m_fForceLimit = limits[0];
    m_fFollowLimit = limits[1];
    m_fFollowSpeed = limits[2];
    return 1;
}

void cPartHumanLegs::Save(cModelFileSave* file) const
{
    cModelPart::Save(file);
    file->Write(m_fForceLimit);
    file->Write(m_fFollowLimit);
    file->Write(m_fFollowSpeed);
}

// The base class sees each key first, even with a null value. Text that is not a number sets the
// limit to 0, as atof returns that.
void cPartHumanLegs::SetParam(const char* key, const char* value)
{
    cModelPart::SetParam(key, value);
    if (!key || !value) return;
    if (std::strcmp(key, "legs_follow_speed") == 0)
        m_fFollowSpeed = static_cast<float>(std::atof(value));
    else if (std::strcmp(key, "legs_follow_limit") == 0)
        m_fFollowLimit = static_cast<float>(std::atof(value));
    else if (std::strcmp(key, "legs_force_limit") == 0)
        m_fForceLimit = static_cast<float>(std::atof(value));
}

cModelPart* cPartHumanLegs::Clone(cModel* model) const
{
    // The cast requires that the base Clone creates an object of this class. Only the limits are
    // copied here; Init finds the clone's torso.
    auto* legs = static_cast<cPartHumanLegs*>(cModelPart::Clone(model));
    if (!legs) return nullptr;
    legs->m_fForceLimit = m_fForceLimit;
    legs->m_fFollowLimit = m_fFollowLimit;
    legs->m_fFollowSpeed = m_fFollowSpeed;
    return legs;
}

// The torso is known by its position alone: part 1, with the legs as part 0.
void cPartHumanLegs::FindTorso()
{
    // A model of one part has no torso.
    m_pTorso = m_pModel && m_pModel->GetPartCount() > 1 ? m_pModel->GetPart(1) : nullptr;
}

int cPartHumanLegs::Init()
{
    FindTorso();
    cModelPart::Init();
    // A machine that reports itself loaded keeps its state instead of being sent to Idle.
    if (m_pMachine && !m_pMachine->IsLoaded()) m_pMachine->GotoState("Idle");
    return 1;
}

void cPartHumanLegs::Reset()
{
    cModelPart::Reset();
    m_nStrafeDirection = 0;
    m_fYawOffset = 0.0f;
    m_fTransitionTime = 0.0f;
    m_fTransitionStep = 0.0f;
}

// The owner's angle takes precedence, so turning the legs turns the whole entity. The stored
// angles count only while there is no owner.
tVect3 cPartHumanLegs::GetRotAngles() const
{
    const cObjEntity* owner = m_pModel ? m_pModel->GetOwner() : nullptr;
    return owner ? owner->GetAngle() : m_vRotAngles;
}

void cPartHumanLegs::SetRotAngles(const tVect3& angles)
{
    m_vRotAngles = angles;
    if (cObjEntity* owner = m_pModel ? m_pModel->GetOwner() : nullptr) owner->SetAngle(angles);
}

int cPartHumanLegs::GameSave(cByteStream& stream)
{
    const tLegsGameRecord record{m_nStrafeDirection, m_fYawOffset, m_fTransitionTime, m_fTransitionStep,
                                 static_cast<uint8_t>(m_bAlignWithTorso)};
    stream.Write(&record.strafeDirection, sizeof record.strafeDirection);
    stream.Write(&record.yawOffset, sizeof record.yawOffset);
    stream.Write(&record.transitionTime, sizeof record.transitionTime);
    stream.Write(&record.transitionStep, sizeof record.transitionStep);
    stream.Write(&record.alignWithTorso, sizeof record.alignWithTorso);
    // The base record follows the legs' own, and GameLoad relies on that order.
    return cModelPart::GameSave(stream);
}

int cPartHumanLegs::GameLoad(cByteStream& stream)
{
    tLegsGameRecord record;
    if (!ReadLegsGameRecord(stream, record))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Legs '%s': game record cut short\n", LegsNameOf(*this));
        return 0;
    }
    if (!IsSoundLegsGameRecord(record))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Legs '%s': damaged game record\n", LegsNameOf(*this));
        return 0;
    }
    // The legs' own members change only after their record has been checked and the base has
    // loaded, so a failure leaves them as they were.
    if (!cModelPart::GameLoad(stream)) return 0;
    FindTorso();
    m_nStrafeDirection = record.strafeDirection;
    m_fYawOffset = record.yawOffset;
    m_fTransitionTime = record.transitionTime;
    m_fTransitionStep = record.transitionStep;
    m_bAlignWithTorso = record.alignWithTorso;
    return 1;
}
