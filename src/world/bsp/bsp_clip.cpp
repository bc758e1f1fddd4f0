/*
 * Cuts a polygon to the side of a plane where the distance is zero or less, walking its edges once
 * and dropping points beyond capacity.
 */
#include "quorblet/bsp_clip.h"

int ClipPolyByPlane(const tVect3* in, int count, const _tPlane& plane, tVect3* out, int capacity)
{
    if (count < 1) return 0;
    int written = 0;
    const auto put = [&](const tVect3& v)
    {
        if (written < capacity) out[written++] = v;
    };
    const auto distance = [&plane](const tVect3& v) { return Dot(plane.normal, v) - plane.d; };
    float a = distance(in[0]);
    for (int i = 0; i < count; ++i)
    {
        const tVect3& p = in[i];
        const tVect3& q = in[(i + 1) % count];
        const float b = distance(q);
        if (a <= 0.0f) put(p);
        // Distances -1 and 3 give -1 / (-1 - 3) = 0.25 of the way from p to q. Corners on the
        // plane add no second point, since both tests are strict.
        if ((a < 0.0f && b > 0.0f) || (a > 0.0f && b < 0.0f)) put(p + (q - p) * (a / (a - b)));
        a = b;
    }
    return written;
}
