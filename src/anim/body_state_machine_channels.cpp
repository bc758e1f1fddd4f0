// cBodyStateMachine: the calls scripts make on the animation channels and the blend tree of a
// multi-channel part. Indices are checked first (a bad one is a logged script error); channels
// and mixed controls are not built yet, so a valid call is logged and does nothing until they are.
#include "quorblet/body_state_machine.h"

#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_part.h"
#include "quorblet/script_types.h"

namespace
{
void LogChannelCallPending(const char* function)
{
    cDebugSystem::SendToLog(kScriptChannel, "%s: animation channels are not available yet\n", function);
}
} // namespace

bool cBodyStateMachine::CheckChannel(const char* function, int channel) const
{
    if (!m_pPart) return false;
    if (channel >= 0 && channel < m_pPart->GetChannelsCount() && m_pPart->GetAnimChannel(channel))
        return true;
    cDebugSystem::SendToLog(kScriptChannel, "%s: the part has no animation channel %d\n", function, channel);
    return false;
}

void cBodyStateMachine::LogMixedControlCall(const char* function) const
{
    if (m_pPart && m_pPart->GetAnimController()) LogChannelCallPending(function);
}

void cBodyStateMachine::StopAnimOnChannel(int channel)
{
    if (CheckChannel("StopAnimOnChannel", channel)) LogChannelCallPending("StopAnimOnChannel");
}

bool cBodyStateMachine::SetAnimOnChannel(const char*, int channel)
{
    if (CheckChannel("SetAnimOnChannel", channel)) LogChannelCallPending("SetAnimOnChannel");
    return false;
}

bool cBodyStateMachine::SetAnimSmoothOnChannel(const char*, int channel)
{
    if (CheckChannel("SetAnimSmoothOnChannel", channel)) LogChannelCallPending("SetAnimSmoothOnChannel");
    return false;
}

void cBodyStateMachine::SetAnimSpeedFactorOnChannel(int, int channel)
{
    if (CheckChannel("SetAnimSpeedFactorOnChannel", channel))
        LogChannelCallPending("SetAnimSpeedFactorOnChannel");
}

void cBodyStateMachine::ForceBlendOnChannel(int, int channel)
{
    if (CheckChannel("ForceBlendOnChannel", channel)) LogChannelCallPending("ForceBlendOnChannel");
}

float cBodyStateMachine::GetAnimStatusOnChannel(int channel)
{
    if (CheckChannel("GetAnimStatusOnChannel", channel)) LogChannelCallPending("GetAnimStatusOnChannel");
    return 0.0f;
}

void cBodyStateMachine::SetAnimStatusOnChannel(int, int channel)
{
    if (CheckChannel("SetAnimStatusOnChannel", channel)) LogChannelCallPending("SetAnimStatusOnChannel");
}

float cBodyStateMachine::GetAnimElapsedTimeOnChannel(int channel)
{
    if (CheckChannel("GetAnimElapsedTimeOnChannel", channel))
        LogChannelCallPending("GetAnimElapsedTimeOnChannel");
    return 0.0f;
}

void cBodyStateMachine::SetAnimElapsedTimeOnChannel(int, int channel)
{
    if (CheckChannel("SetAnimElapsedTimeOnChannel", channel))
        LogChannelCallPending("SetAnimElapsedTimeOnChannel");
}

float cBodyStateMachine::GetAnimLengthOnChannel(int channel)
{
    if (CheckChannel("GetAnimLengthOnChannel", channel)) LogChannelCallPending("GetAnimLengthOnChannel");
    return 0.0f;
}

int cBodyStateMachine::CreateNode(int)
{
    LogMixedControlCall("CreateNode");
    return 0;
}

int cBodyStateMachine::CreateBlendNode()
{
    LogMixedControlCall("CreateBlendNode");
    return 0;
}

int cBodyStateMachine::CreateAdditiveNode()
{
    LogMixedControlCall("CreateAdditiveNode");
    return 0;
}

void cBodyStateMachine::AddToNode(int, int)
{
    LogMixedControlCall("AddToNode");
}

void cBodyStateMachine::SetNodeWeightPercentage(int, int)
{
    LogMixedControlCall("SetNodeWeightPercentage");
}

void cBodyStateMachine::SetRoot(int)
{
    LogMixedControlCall("SetRoot");
}

void cBodyStateMachine::LinkChannel(int object, int theirChannel, int myChannel)
{
    cObjRecord* record = g_pClassManager ? g_pClassManager->GetObjectA(object) : nullptr;
    auto* other = record ? dynamic_cast<cBodyStateMachine*>(g_pClassManager->TakeObject(record)) : nullptr;
    if (!other)
    {
        cDebugSystem::SendToLog(kScriptChannel, "LinkChannel: object %d is no body state machine\n", object);
        return;
    }
    // This part's channel is checked only when it has channels: without them the other follows nothing.
    const bool mine = !m_pPart || m_pPart->GetChannelsCount() == 0 || CheckChannel("LinkChannel", myChannel);
    if (other->CheckChannel("LinkChannel", theirChannel) && mine) LogChannelCallPending("LinkChannel");
}
