// cPhysManager: tags.
#include "quorblet/physics_object_manager.h"

int32_t cPhysManager::countManIndex = -1;

cPhysManager::cPhysManager() : tag(++countManIndex) {}
