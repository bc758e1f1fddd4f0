/*
 * Clips a segment against the six planes of a box in turn, each plane working on the ends the
 * earlier ones left.
 */
#include "world/bsp/bsp_segment.h"

bool SegmentVsAABB(tVect3 a, tVect3 b, const tAABB& box)
{
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 3; ++k)
        {
            // Distance outside the slab plane: positive outside.
            const float e = side ? a[k] - box.max[k] : box.min[k] - a[k];
            const float d = side ? b[k] - box.max[k] : box.min[k] - b[k];
            if (e > 0.0f && d > 0.0f) return false;
            // Moves the outer end onto the plane: from -2 to 2 against a min of -1, e = 1 and d =
            // -3, so a moves a quarter of the way, to -1.
            if (e > 0.0f)
                a = a + (b - a) * (e / (e - d));
            else if (d > 0.0f)
                b = b + (a - b) * (d / (d - e));
        }
    return true;
}

int RayEnterAABB(const tAABB& box, tVect3 a, tVect3 b, tVect3& point)
{
    bool entered = false;
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 3; ++k)
        {
            const float e = side ? a[k] - box.max[k] : box.min[k] - a[k];
            const float d = side ? b[k] - box.max[k] : box.min[k] - b[k];
            // An end b exactly on the plane (d = 0) is a miss here, while SegmentVsAABB accepts
            // it.
            if (e * d >= 0.0f && e > 0.0f) return 0;
            if (e > 0.0f && d <= 0.0f)
            {
                a = a + (b - a) * (e / (e - d));
                entered = true;
            }
            else if (d > 0.0f && e <= 0.0f)
                b = b + (a - b) * (d / (d - e));
        }
    if (!entered) return -1;
    point = a;
    return 1;
}
