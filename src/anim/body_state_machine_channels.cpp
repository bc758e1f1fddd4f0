// cBodyStateMachine: the calls scripts make on the animation channels and the blend tree of a
// multi-channel part. Channel indices come from scripts: one the part lacks is a logged script
// error and the call does nothing. Node handles are checked by the mixed control.
#include "quorblet/body_state_machine.h"

#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/mixed_anim_control.h"
#include "quorblet/model_anim_channel.h"
#include "quorblet/model_part.h"
#include "quorblet/script_types.h"

namespace
{
// Channel calls take whole thousandths where the part calls take floats: 1500 becomes 1.5 and 250
// becomes 0.25.
float BsmChannelThousandths(int thousandths)
{
    return static_cast<float>(thousandths) / 1000.0f;
}

// Handles are 32-bit patterns; scripts hold them as ints.
int BsmNodeToScript(cMixedAnimControl::tNodeHandle handle)
{
    // A handle with its top bit set reaches the script as a negative int, so scripts should
    // compare with 0, not test the sign.
    return static_cast<int>(handle);
}

cMixedAnimControl::tNodeHandle BsmNodeFromScript(int handle)
{
    // The reverse cast restores the same 32 bits, so a handle survives the trip through a script
    // unchanged.
    return static_cast<cMixedAnimControl::tNodeHandle>(handle);
}
} // namespace

// Gives the channel or null, and callers do nothing on null. With three channels, 0 to 2 pass,
// while -1 and 3 are logged under the script function's name. A machine without a part gives null
// with no log entry, so a non-null result also proves m_pPart is set; several callers rely on
// that.
cModelAnimChannel* cBodyStateMachine::CheckedChannel(const char* function, int channel) const
{
    if (!m_pPart) return nullptr;
    cModelAnimChannel* found =
        channel >= 0 && channel < m_pPart->GetChannelsCount() ? m_pPart->GetAnimChannel(channel) : nullptr;
    if (!found)
        cDebugSystem::SendToLog(kScriptChannel, "%s: the part has no animation channel %d\n", function,
                                channel);
    return found;
}

// Null without a part, and callers also allow for a part that has no controller.
cMixedAnimControl* cBodyStateMachine::MixedControl() const
{
    return m_pPart ? m_pPart->GetAnimController() : nullptr;
}

void cBodyStateMachine::StopAnimOnChannel(int channel)
{
    if (CheckedChannel("StopAnimOnChannel", channel)) m_pPart->StopAnimation(1, channel);
}

bool cBodyStateMachine::SetAnimOnChannel(const char* clip, int channel)
{
    // The clip is tested first, so a null clip returns false without the channel being checked or
    // logged.
    return clip && CheckedChannel("SetAnimOnChannel", channel) && m_pPart->SetAnim(clip, channel) != 0;
}

bool cBodyStateMachine::SetAnimSmoothOnChannel(const char* clip, int channel)
{
    return clip && CheckedChannel("SetAnimSmoothOnChannel", channel) &&
           m_pPart->SetAnimSmooth(clip, channel) != 0;
}

void cBodyStateMachine::SetAnimSpeedFactorOnChannel(int thousandths, int channel)
{
    // The channel closes its blend window for a factor of 0.
    if (cModelAnimChannel* target = CheckedChannel("SetAnimSpeedFactorOnChannel", channel))
        target->SetAnimSpeedFactor(BsmChannelThousandths(thousandths));
}

void cBodyStateMachine::ForceBlendOnChannel(int thousandths, int channel)
{
    // The factor is in thousandths here as well: 500 is passed on as 0.5.
    if (cModelAnimChannel* target = CheckedChannel("ForceBlendOnChannel", channel))
        target->SetAnimForceBlendSpeedFactor(BsmChannelThousandths(thousandths));
}

float cBodyStateMachine::GetAnimStatusOnChannel(int channel)
{
    const cModelAnimChannel* target = CheckedChannel("GetAnimStatusOnChannel", channel);
    // A missing channel reads 0, not the clip end that GetAnimStatus gives without a part. A
    // script loop that polls for the end would not finish on it.
    return target ? target->GetAnimStatus() : 0.0f;
}

void cBodyStateMachine::SetAnimStatusOnChannel(int percent, int channel)
{
    cModelAnimChannel* target = CheckedChannel("SetAnimStatusOnChannel", channel);
    // Percent of the clip's length: 50 on a clip of 2 seconds sets 1 second. A channel that is not
    // playing is left alone.
    if (target && target->IsPlaying())
        target->SetAnimElapsedTime(target->GetAnimLength() * static_cast<float>(percent) * 0.01f);
}

float cBodyStateMachine::GetAnimElapsedTimeOnChannel(int channel)
{
    const cModelAnimChannel* target = CheckedChannel("GetAnimElapsedTimeOnChannel", channel);
    return target ? target->GetAnimElapsedTime() : 0.0f;
}

void cBodyStateMachine::SetAnimElapsedTimeOnChannel(int thousandths, int channel)
{
    // Unlike SetAnimStatusOnChannel, this does not ask whether the channel is playing.
    if (cModelAnimChannel* target = CheckedChannel("SetAnimElapsedTimeOnChannel", channel))
        target->SetAnimElapsedTime(BsmChannelThousandths(thousandths));
}

float cBodyStateMachine::GetAnimLengthOnChannel(int channel)
{
    const cModelAnimChannel* target = CheckedChannel("GetAnimLengthOnChannel", channel);
    return target ? target->GetAnimLength() : 0.0f;
}

int cBodyStateMachine::CreateNode(int channel)
{
    cMixedAnimControl* control = MixedControl();
    // A missing control is found first and returns 0 quietly; a bad channel is logged and returns
    // 0 too. Scripts can take 0 as no node.
    if (!control || !CheckedChannel("CreateNode", channel)) return 0;
    return BsmNodeToScript(control->CreateNode(channel));
}

int cBodyStateMachine::CreateBlendNode()
{
    cMixedAnimControl* control = MixedControl();
    // Blend and additive nodes are made without a channel; their input comes from the children
    // given to AddToNode.
    return control ? BsmNodeToScript(control->CreateBlendNode()) : 0;
}

int cBodyStateMachine::CreateAdditiveNode()
{
    cMixedAnimControl* control = MixedControl();
    return control ? BsmNodeToScript(control->CreateAdditiveNode()) : 0;
}

void cBodyStateMachine::AddToNode(int node, int child)
{
    // Both handles go through unchecked here, because the control checks them. Without a control
    // the call is dropped without a log entry.
    if (cMixedAnimControl* control = MixedControl())
        control->AddToNode(BsmNodeFromScript(node), BsmNodeFromScript(child));
}

void cBodyStateMachine::SetNodeWeightPercentage(int node, int percent)
{
    if (cMixedAnimControl* control = MixedControl())
        control->SetNodeWeightPercentage(BsmNodeFromScript(node), percent);
}

void cBodyStateMachine::SetRoot(int node)
{
    if (cMixedAnimControl* control = MixedControl()) control->SetRootNode(BsmNodeFromScript(node));
}

// Makes a channel of another machine's part follow a channel of this one. Both ends are resolved
// before anything changes, so a bad index on either side leaves an existing link as it was.
void cBodyStateMachine::LinkChannel(int object, int theirChannel, int myChannel)
{
    cObjRecord* record = g_pClassManager ? g_pClassManager->GetObjectA(object) : nullptr;
    // The cast also accepts scripted machines, since they derive from this class; any other
    // object, or none, ends in the log entry below.
    auto* other = record ? dynamic_cast<cBodyStateMachine*>(g_pClassManager->TakeObject(record)) : nullptr;
    if (!other)
    {
        cDebugSystem::SendToLog(kScriptChannel, "LinkChannel: object %d is no body state machine\n", object);
        return;
    }
    // The other machine checks the index against its own part, not against this one's. Without a
    // part on this side the call ends silently.
    cModelAnimChannel* follower = m_pPart ? other->CheckedChannel("LinkChannel", theirChannel) : nullptr;
    if (!follower) return;
    // Without channels of its own this part leads nothing: the other channel follows nothing.
    cModelAnimChannel* leader = nullptr;
    if (m_pPart->GetChannelsCount() > 0)
    {
        // Once this part has channels, a bad index is an error and must not fall through as a null
        // leader, which would undo the link.
        leader = CheckedChannel("LinkChannel", myChannel);
        if (!leader) return;
    }
    follower->SetSyncWith(leader);
}
