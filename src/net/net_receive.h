// What the network client and server share: reading a channel's payloads into a game state.
#pragma once

class cLanDataChannel;
class cNetGameState;
class cObjManager;

// Every reliable and then every unreliable payload waiting on the channel goes through the
// state's ParseNetSegment and is freed. A payload the state refuses because its queue is full
// stays unread; Flooded tells.
void ReceivePayloads(cLanDataChannel& channel, cNetGameState& state, cObjManager* manager);
