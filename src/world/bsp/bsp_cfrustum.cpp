// The compiled frustum of marking: box tests against masked planes, and the sorted entity lists.
#include "quorblet/bsp_flush.h"

#include <utility>

namespace
{
// A box as six coordinates, minimum then maximum, that a plane's corner indices pick without
// branching.
struct tCorners
{
    float v[6];
};

tCorners CornersOf(const tAABB& box)
{
    return {{box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z}};
}

float Dot(const tCPlane& plane, const tCorners& box, const int (&idx)[3])
{
    return plane.normal.x * box.v[idx[0]] + plane.normal.y * box.v[idx[1]] + plane.normal.z * box.v[idx[2]];
}
} // namespace

void tCPlane::Compile(const tVect3& n, float distance)
{
    normal = n;
    d = distance;
    nearIdx[0] = n.x < 0 ? 3 : 0;
    nearIdx[1] = n.y < 0 ? 4 : 1;
    nearIdx[2] = n.z < 0 ? 5 : 2;
    farIdx[0] = 3 - nearIdx[0];
    farIdx[1] = 5 - nearIdx[1];
    farIdx[2] = 7 - nearIdx[2];
}

int BoxInCFrustum(const tAABB& bound, const tCFrustum& frustum, uint32_t mask)
{
    const tCorners box = CornersOf(bound);
    const int count = int(mask >> 24);
    for (int i = 0; i < count; ++i)
    {
        const tCPlane& plane = frustum.planes[(mask >> (4 * i)) & 0xF];
        if (Dot(plane, box, plane.nearIdx) > plane.d) return 0;
    }
    return 1;
}

// One pass over the masked planes: the near corner decides whether the box is outside, the far
// corner whether the plane still cuts it.
int ClipBoxCFrustum(const tAABB& bound, const tCFrustum& frustum, uint32_t& mask)
{
    const tCorners box = CornersOf(bound);
    const int count = int(mask >> 24);
    uint32_t kept = 0;
    int numKept = 0;
    for (int i = 0; i < count; ++i)
    {
        const uint32_t index = (mask >> (4 * i)) & 0xF;
        const tCPlane& plane = frustum.planes[index];
        if (Dot(plane, box, plane.nearIdx) > plane.d) return 0;
        if (Dot(plane, box, plane.farIdx) > plane.d) kept |= index << (4 * numKept++);
    }
    mask = kept | uint32_t(numKept) << 24;
    return 1;
}

bool cSortList::Add(tBspEntityLinks* entity, float key)
{
    if (m_count >= CAPACITY) return false;
    m_pairs[m_count++] = {entity, key};
    return true;
}

void cSortList::SortRange(int lo, int hi)
{
    while (lo < hi)
    {
        const float pivot = m_pairs[(lo + hi) / 2].key;
        int i = lo, j = hi;
        while (i <= j)
        {
            while (m_pairs[i].key > pivot)
                ++i;
            while (m_pairs[j].key < pivot)
                --j;
            if (i <= j) std::swap(m_pairs[i++], m_pairs[j--]);
        }
        if (lo < j) SortRange(lo, j);
        lo = i;
    }
}
