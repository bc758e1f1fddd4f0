// A channel's record inside a control's record.
#pragma once

class cAnimChannelBase;
class cDataItemNode;
class cModelFileLoad;

// The class name, the channel made through the registry, its record; null (logged) for an
// unknown class, a class that is no channel or gives values of another kind (an eAnimValueKind)
// than the control reads, or a damaged record.
cAnimChannelBase* LoadAnimChannel(cModelFileLoad* file, int kind);
// The channel of the class named by the node's "anim_channel_class" item, built from the node;
// null (logged) when the class is unknown, gives values of another kind, or cannot be built.
cAnimChannelBase* CreateAnimChannel(cDataItemNode* node, int kind);
