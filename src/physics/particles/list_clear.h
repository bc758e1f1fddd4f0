// Emptying a cList, which has no call of its own for it.
#pragma once

#include "quorblet/list.h"

namespace particles
{
template <class T> void ClearList(cList<T>& list)
{
    while (list.Count() > 0)
        list.RemoveFast(list.GetLast());
}
} // namespace particles
