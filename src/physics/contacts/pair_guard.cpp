// What every pair test checks around its contact finder: sound shapes in, sound contacts out.
#include "physics/contacts/pair_tests.h"

#include <algorithm>
#include <cmath>

namespace COLLISION_BRUTE
{
namespace
{
// False for NaN too.
bool Within(const float* values, int count)
{
    return std::all_of(values, values + count, [](float v) { return std::fabs(v) <= kMaxShapeValue; });
}

bool Within(const tVect3& v)
{
    // Reads the vector as an array, which relies on x, y and z lying next to each other.
    return Within(&v.x, 3);
}

bool SizesSound(const cCollGeom& g)
{
    switch (g.GetType())
    {
    case GEOM_SPHERE:
    {
        const float radius = static_cast<const cCollSphere&>(g).GetRadius();
        return Within(&radius, 1);
    }
    case GEOM_BOX:
        return Within(static_cast<const cCollBox&>(g).GetDims());
    case GEOM_CYLINDER:
    {
        const auto& cylinder = static_cast<const cCollCylinder&>(g);
        const float sizes[2] = {cylinder.GetRadius(), cylinder.GetLength()};
        return Within(sizes, 2);
    }
    default:
        // Kinds without a case here count as unsound.
        return false;
    }
}
} // namespace

bool ShapeSound(const cCollGeom& geometry)
{
    // A plane is judged by its normal and offset alone. Other kinds must be placed before their
    // position and rotation are read.
    if (geometry.GetType() == GEOM_PLANE)
    {
        const auto& plane = static_cast<const cCollPlane&>(geometry);
        const float offset = plane.GetOffset();
        return Within(plane.GetNormal()) && Within(&offset, 1);
    }
    if (!geometry.IsPlaced() || !Within(geometry.GetPos(), 3)) return false;
    for (int row = 0; row < 3; ++row)
        if (!Within(geometry.GetRot() + 4 * row, 3)) return false;
    return SizesSound(geometry);
}

// Compacts the array in place, keeping the order, and returns the new count. If the second of
// three contacts holds a NaN, the third moves into its slot and 2 is returned.
int KeepSoundContacts(tPhysContactGeomParam* out, int count)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const tPhysContactGeomParam& c = out[i];
        // Squaring also exposes normals too large to use: a component of 1e20 overflows to
        // infinity and the contact is dropped.
        const float normal2 =
            c.normal[0] * c.normal[0] + c.normal[1] * c.normal[1] + c.normal[2] * c.normal[2];
        const bool finite = std::isfinite(c.pos[0]) && std::isfinite(c.pos[1]) && std::isfinite(c.pos[2]) &&
                            std::isfinite(c.depth) && std::isfinite(normal2);
        if (!finite || !(normal2 > 0.0f)) continue;
        if (kept != i) out[kept] = c;
        ++kept;
    }
    return kept;
}
} // namespace COLLISION_BRUTE
