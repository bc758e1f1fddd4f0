// cBodyStateMachine: the animation calls scripts make on the machine's part, and on the other
// parts of its model by index.
#include "quorblet/body_state_machine.h"

#include "quorblet/anim_clip.h"
#include "quorblet/debug_system.h"
#include "quorblet/model.h"
#include "quorblet/model_part.h"
#include "quorblet/script_types.h"

// Carries script animation calls to the machine's part, or to another part of the same model that
// ModelPart finds by index. An index outside 0 to the part count less one is logged under the
// calling function's name and gives null; a machine with no part gives null silently. Each call
// checks for a missing part itself, so scripts may run before SetPart, and getters then return a
// fixed value. The calls that set a clip by name use channel 0.
cModelPart* cBodyStateMachine::ModelPart(const char* function, int index) const
{
    cModel* model = m_pPart ? m_pPart->GetModel() : nullptr;
    cModelPart* part = model && index >= 0 && index < model->GetPartCount() ? model->GetPart(index) : nullptr;
    if (!part && m_pPart)
        cDebugSystem::SendToLog(kScriptChannel, "%s: the model has no part %d\n", function, index);
    return part;
}

int cBodyStateMachine::GetPartIndex()
{
    return m_pPart ? m_pPart->GetPartIndex() : -1;
}

void cBodyStateMachine::StopAnim()
{
    if (m_pPart) m_pPart->StopAnimation(0, 0);
}

bool cBodyStateMachine::SetAnim(const char* clip)
{
    return m_pPart && clip && m_pPart->SetAnim(clip, 0) != 0;
}

bool cBodyStateMachine::SetAnimOnPart(int part, const char* clip)
{
    cModelPart* other = ModelPart("SetAnimOnPart", part);
    // The part is looked up before the clip is tested, so a bad index is logged even when the clip
    // is null.
    return other && clip && other->SetAnim(clip, 0) != 0;
}

bool cBodyStateMachine::SetAnimBlend(const char* clip, int milliseconds)
{
    if (!m_pPart || !clip) return false;
    // Scripts give whole milliseconds and the part takes seconds: 250 becomes 0.25.
    const float blend = static_cast<float>(milliseconds) / 1000.0f;
    return m_pPart->SetAnim(m_pPart->GetAnimIndex(clip), 0.0f, blend, 0) != 0;
}

void cBodyStateMachine::CopyAnimFromPart(int part)
{
    const cModelPart* other = ModelPart("CopyAnimFromPart", part);
    // A part found by ModelPart implies m_pPart is set, so it needs no test here. The elapsed time
    // goes where SetAnimBlend passes 0, so the copy joins the clip at the other part's position.
    if (other) m_pPart->SetAnim(other->GetAnimIndex(), other->GetAnimElapsedTime(), -1.0f, 0);
}

void cBodyStateMachine::SetSpeedFromAnim(const char* clip)
{
    // An unknown clip leaves the part's velocity as it was.
    const cModelAnim* anim = m_pPart && clip ? m_pPart->GetAnim(m_pPart->GetAnimIndex(clip)) : nullptr;
    // The clip's velocity comes scaled by its speed factor.
    if (anim) m_pPart->SetVelocity(anim->GetVelocity());
}

bool cBodyStateMachine::SetAnimSmooth(const char* clip)
{
    return m_pPart && clip && m_pPart->SetAnimSmooth(clip, 0) != 0;
}

void cBodyStateMachine::SetAnimSpeedFactor(float factor)
{
    if (m_pPart) m_pPart->SetAnimSpeedFactor(factor);
}

float cBodyStateMachine::GetAnimStatus()
{
    // With no part the status reads as the end of the clip, so a script polling for the end does
    // not wait forever.
    return m_pPart ? m_pPart->GetAnimStatus() : ANIM_TIME_END;
}

float cBodyStateMachine::GetAnimElapsedTime()
{
    return m_pPart ? m_pPart->GetAnimElapsedTime() : 0.0f;
}

void cBodyStateMachine::SetAnimStatus(float status)
{
    // Status is a fraction of the clip's length: 0.5 on a clip of 2 seconds sets 1 second. Without
    // a current clip there is no length to scale, and nothing happens.
    if (const cModelAnim* anim = m_pPart ? m_pPart->GetCurrentAnim() : nullptr)
        m_pPart->SetAnimElapsedTime(status * anim->GetLength());
}

void cBodyStateMachine::SetAnimElapsedTime(float seconds)
{
    if (m_pPart) m_pPart->SetAnimElapsedTime(seconds);
}

float cBodyStateMachine::GetAnimLength()
{
    const cModelAnim* anim = m_pPart ? m_pPart->GetCurrentAnim() : nullptr;
    return anim ? anim->GetLength() : 0.0f;
}
