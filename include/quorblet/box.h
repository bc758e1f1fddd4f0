// tAABB: an axis-aligned box, min then max. Its plane tests pick one corner by the plane's octant
// instead of testing all eight, so the plane's octant must be current (_tPlane::SetOct).
#pragma once

#include "quorblet/plane.h"

struct tAABB
{
    tVect3 min;
    tVect3 max;

    tAABB() = default;
    constexpr tAABB(const tVect3& lo, const tVect3& hi) : min(lo), max(hi) {}
    constexpr tAABB(float minX, float minY, float minZ, float maxX, float maxY, float maxZ)
        : min{minX, minY, minZ}, max{maxX, maxY, maxZ}
    {
    }
    // A cube of half-size r around c.
    constexpr tAABB(const tVect3& c, float r) : tAABB(c, r, r, r) {}
    // Half-sizes hx, hy, hz around c.
    constexpr tAABB(const tVect3& c, float hx, float hy, float hz)
        : min{c.x - hx, c.y - hy, c.z - hz}, max{c.x + hx, c.y + hy, c.z + hz}
    {
    }

    // Float number i of the six: 0 to 2 the minimum x, y, z, 3 to 5 the maximum x, y, z.
    float& v(int i) { return i < 3 ? min[i] : max[i - 3]; }
    float v(int i) const { return i < 3 ? min[i] : max[i - 3]; }

    // Row o (an octant index): the float numbers of the corner with the smallest dot product
    // with a normal of that octant, then those of the corner with the largest.
    static constexpr int octLUT[8][2][3] = {
        {{0, 1, 2}, {3, 4, 5}}, {{3, 1, 2}, {0, 4, 5}}, {{0, 4, 2}, {3, 1, 5}}, {{3, 4, 2}, {0, 1, 5}},
        {{0, 1, 5}, {3, 4, 2}}, {{3, 1, 5}, {0, 4, 2}}, {{0, 4, 5}, {3, 1, 2}}, {{3, 4, 5}, {0, 1, 2}},
    };

    // The empty box: every point added afterwards sets both bounds.
    void Init()
    {
        min = {EMPTY_BOUND, EMPTY_BOUND, EMPTY_BOUND};
        max = {-EMPTY_BOUND, -EMPTY_BOUND, -EMPTY_BOUND};
    }
    void Add(const tVect3& p)
    {
        for (int i = 0; i < 3; ++i)
        {
            if (p[i] < min[i]) min[i] = p[i];
            if (p[i] > max[i]) max[i] = p[i];
        }
    }
    void Add(const tAABB& b)
    {
        for (int i = 0; i < 3; ++i)
        {
            if (b.min[i] < min[i]) min[i] = b.min[i];
            if (b.max[i] > max[i]) max[i] = b.max[i];
        }
    }
    void Inflate(float r)
    {
        min -= tVect3(r, r, r);
        max += tVect3(r, r, r);
    }
    // 1 when the boxes share a positive volume; a common face, edge or corner is not enough.
    int Touch(const tAABB& b) const
    {
        return max.x > b.min.x && min.x < b.max.x && max.y > b.min.y && min.y < b.max.y && max.z > b.min.z &&
               min.z < b.max.z;
    }
    // 1 when the whole box lies on or in front of the plane.
    int InFront(const _tPlane& pl) const { return Dot(pl.normal, Corner(pl.octant, 0)) >= pl.d; }
    // 1 when the whole box lies on or behind the plane.
    int Behind(const _tPlane& pl) const { return Dot(pl.normal, Corner(pl.octant, 1)) <= pl.d; }

private:
    static constexpr float EMPTY_BOUND = 9999999.0f;

    tVect3 Corner(int octant, int which) const
    {
        const int* pick = octLUT[octant & 7][which];
        return {v(pick[0]), v(pick[1]), v(pick[2])};
    }
};
