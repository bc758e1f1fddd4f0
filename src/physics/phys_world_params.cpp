// Object physics' world parameters; nothing sets them until object physics starts.
#include "quorblet/phys_world_params.h"

tWorld world{};
