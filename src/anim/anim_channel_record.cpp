// Channels made from their records in model files and from data-item nodes.
#include "anim_channel_record.h"

#include "anim_record.h"

#include "quorblet/anim_channel.h"
#include "quorblet/data_item.h"

namespace
{
// The channel when its values fit the control's slot; else destroyed (logged), null.
cAnimChannelBase* OfKind(cAnimChannelBase* channel, int kind)
{
    if (!channel || channel->GetValueKind() == kind) return channel;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Channel '%s' does not give the values of its slot\n",
                            channel->GetClassType());
    channel->Destroy();
    return nullptr;
}
} // namespace

cAnimChannelBase* LoadAnimChannel(cModelFileLoad* file, int kind)
{
    cAnimChannelBase* channel = OfKind(ReadAnimObject<cAnimChannelBase>(file), kind);
    if (!channel || channel->Load(file)) return channel;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Damaged record of channel '%s'\n", channel->GetClassType());
    channel->Destroy();
    return nullptr;
}

cAnimChannelBase* CreateAnimChannel(cDataItemNode* node, int kind)
{
    const char* className = DataItemText(node->Get("anim_channel_class"), 0, 0);
    cAnimChannelBase* channel = OfKind(CreateAnimObject<cAnimChannelBase>(className ? className : ""), kind);
    if (!channel || channel->Create(node)) return channel;
    channel->Destroy();
    return nullptr;
}
