// Walking a manager's sets of bodies.
#pragma once

#include "quorblet/physics_object_index_set.h"

#include <vector>

// The slots of a set's members, copied: the phases change the sets they walk.
inline std::vector<int32_t> PhysSetMembers(const cPhysIndexSetHolder* holder)
{
    const cPhysIndexSet& set = *holder->set;
    return std::vector<int32_t>(set.items, set.items + set.count);
}
