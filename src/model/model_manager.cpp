// The model manager global.
#include "quorblet/model_manager.h"

cModelManager* modelManager = nullptr;
