// The effect manager's global and switch, kept here until the effects subsystem owns them: null
// and off, so that effect bones do only their bone work.
#include "quorblet/fx_manager.h"

cFXManager* fxManager = nullptr;
int cFXManager::debugdraw = 0;
