// A channel's record inside a control's record.
#pragma once

class cAnimChannelBase;
class cDataItemNode;
class cModelFileLoad;

// The class name, the channel made through the registry, its record; null (logged) for an
// unknown class, a class that is no channel, or a damaged record.
cAnimChannelBase* LoadAnimChannel(cModelFileLoad* file);
// The channel of the class named by the node's "anim_channel_class" item, built from the node;
// null (logged) when the class is unknown or the channel cannot be built.
cAnimChannelBase* CreateAnimChannel(cDataItemNode* node);
