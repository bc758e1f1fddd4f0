// The nearest rotation to a bone's (possibly scaled) world rotation, by Gram-Schmidt on its rows.
#pragma once

#include "quorblet/matrix.h"

inline m3x3 DynaOrthonormal(const m3x3& rotation)
{
    const tVect3 x = Unit(rotation.Row(0));
    const tVect3 y = Unit(rotation.Row(1) - x * Dot(x, rotation.Row(1)));
    m3x3 result;
    result.SetRow(0, x);
    result.SetRow(1, y);
    result.SetRow(2, Cross(x, y));
    return result;
}
