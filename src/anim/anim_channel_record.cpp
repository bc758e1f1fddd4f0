// Channels made from their records in model files and from data-item nodes.
#include "anim_channel_record.h"

#include "anim_record.h"

#include "quorblet/anim_channel.h"
#include "quorblet/data_item.h"

cAnimChannelBase* LoadAnimChannel(cModelFileLoad* file)
{
    cAnimChannelBase* channel = ReadAnimObject<cAnimChannelBase>(file);
    if (!channel || channel->Load(file)) return channel;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Damaged record of channel '%s'\n", channel->GetClassType());
    channel->Destroy();
    return nullptr;
}

cAnimChannelBase* CreateAnimChannel(cDataItemNode* node)
{
    const char* className = DataItemText(node->Get("anim_channel_class"), 0, 0);
    cAnimChannelBase* channel = CreateAnimObject<cAnimChannelBase>(className ? className : "");
    if (!channel || channel->Create(node)) return channel;
    channel->Destroy();
    return nullptr;
}
