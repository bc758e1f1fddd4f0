// The space limb controls use when no other is installed: limb target bones re-based through
// their own parent space, and the animation's root motion taken out through the bone's part.
#pragma once

#include "quorblet/anim_control_repl.h"

cAnimLimbSpace& LimbTargetSpace();
