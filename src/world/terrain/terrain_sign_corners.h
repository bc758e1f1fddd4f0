// The box corners that minimise and maximise normal · p, by the signs of the normal. Boxes are
// six values: min x, min y, min z, max x, max y, max z.
#pragma once

#include "quorblet/vector.h"

namespace terrain_corners
{
// Bit 0 for x < 0, bit 1 for y < 0, bit 2 for z < 0.
inline int SignIndex(const tVect3& n)
{
    return (n.x < 0.0f ? 1 : 0) | (n.y < 0.0f ? 2 : 0) | (n.z < 0.0f ? 4 : 0);
}

// The indices of the minimising (near) and maximising (far) corner of a six-value box.
inline void Corners(int sign, int near[3], int far[3])
{
    near[0] = sign & 1 ? 3 : 0;
    near[1] = sign & 2 ? 4 : 1;
    near[2] = sign & 4 ? 5 : 2;
    for (int i = 0; i < 3; ++i)
        far[i] = near[i] < 3 ? near[i] + 3 : near[i] - 3;
}

template <class T> float DotCorner(const tVect3& n, const T* box, const int corner[3])
{
    return n.x * float(box[corner[0]]) + n.y * float(box[corner[1]]) + n.z * float(box[corner[2]]);
}
} // namespace terrain_corners
