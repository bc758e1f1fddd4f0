// The space limb controls use when no other is installed: limb target bones re-based through
// their own parent space, and the animation's space taken as the model's.
#pragma once

#include "quorblet/anim_control_repl.h"

cAnimLimbSpace& LimbTargetSpace();
