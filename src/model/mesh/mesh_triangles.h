// Walks the triangles of a mesh's groups in order: list triangles with a step of 3, strip
// triangles with a step of 1, skipping strip triangles with two equal indices.
#pragma once

#include "quorblet/mesh.h"

// A triangle as stored and where it lies: in a strip, at an odd position its winding is the
// opposite of its index order.
struct tMeshTriangle
{
    uint16_t i0, i1, i2;
    bool strip;
    bool odd;
    uint16_t group;
    // The indices in the order that faces the same way as the list triangles.
    void Facing(uint16_t& a, uint16_t& b, uint16_t& c) const
    {
        a = odd ? i2 : i0;
        b = i1;
        c = odd ? i0 : i2;
    }
};

// Calls visit(triangle) for each triangle until it returns false; false when it was stopped.
template <class Visit> bool ForEachMeshTriangle(const cMesh& mesh, Visit&& visit)
{
    const uint16_t* indices = mesh.GetIndBuffer();
    unsigned first = 0;
    for (uint16_t group = 0; group < mesh.GetPrimGroupCount(); ++group)
    {
        const uint16_t step = mesh.GetPrimGroupIndStep(group);
        const unsigned count = mesh.GetPrimGroupIndCount(group);
        const bool strip = step == 1;
        for (unsigned j = 0; step && j + 3 <= count; j += step)
        {
            const uint16_t* t = indices + first + j;
            if (strip && cMesh::IsDegenerate(t[0], t[1], t[2])) continue;
            if (!visit(tMeshTriangle{t[0], t[1], t[2], strip, strip && (j & 1u), group})) return false;
        }
        first += count;
    }
    return true;
}
