// cScriptedBodyStateMachine: the latent waits of its script for an animation status, polled by
// the class manager on the script object.
#include "quorblet/body_state_machine_scripted.h"

#include "quorblet/anim_clip.h"
#include "quorblet/model_anim_channel.h"
#include "quorblet/model_part.h"

void cScriptedBodyStateMachine::WaitForAnim(float status)
{
    m_fWaitThreshold = status;
    SetLatent(LATENT_ANIM_STATUS);
}

void cScriptedBodyStateMachine::WaitForAnimFix(int thousandths)
{
    WaitForAnim(static_cast<float>(thousandths) / 1000.0f);
}

void cScriptedBodyStateMachine::WaitForAnimFixOnChannel(int thousandths, int channel)
{
    // A wait on a channel the part lacks would never end: it does not start.
    if (!CheckedChannel("WaitForAnimFixOnChannel", channel)) return;
    m_fWaitThreshold = static_cast<float>(thousandths) / 1000.0f;
    m_nWaitChannel = channel;
    SetLatent(LATENT_CHANNEL_STATUS);
}

float cScriptedBodyStateMachine::PartStatus() const
{
    return m_pPart ? m_pPart->GetAnimStatus() : ANIM_TIME_END;
}

float cScriptedBodyStateMachine::WaitChannelStatus() const
{
    // A saved game keeps no wait channel and a part may lose its channels: a wait on a channel
    // that is not there reads as the end of the clip, so that it ends.
    const bool known = m_pPart && m_nWaitChannel >= 0 && m_nWaitChannel < m_pPart->GetChannelsCount();
    const cModelAnimChannel* channel = known ? m_pPart->GetAnimChannel(m_nWaitChannel) : nullptr;
    return channel ? channel->GetAnimStatus() : ANIM_TIME_END;
}

int cScriptedBodyStateMachine::LatentCare()
{
    const int kind = GetLatentKind();
    if (kind != LATENT_ANIM_STATUS && kind != LATENT_CHANNEL_STATUS) return cBaseClass::LatentCare();
    const float status = kind == LATENT_ANIM_STATUS ? PartStatus() : WaitChannelStatus();
    if (!(status >= m_fWaitThreshold)) return cBaseClass::LatentCare();
    UnSetLatent(static_cast<char>(kind));
    return 1;
}

void cScriptedBodyStateMachine::LatentKill()
{
    if (cScriptedBodyStateMachine* object = GetObjectA())
        object->LatentKill();
    else
        cBaseClass::LatentKill();
}
