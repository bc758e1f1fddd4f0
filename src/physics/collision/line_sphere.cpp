// Lines against a sphere.
#include "quorblet/collision.h"

#include <cmath>

namespace
{
// The point of the line nearest the sphere's centre.
tVect3 NearestToCentre(const _tRay& ray, const _tSphere& sphere)
{
    // This projection needs ray.dir to be of unit length. t is not clamped, so a sphere behind the
    // origin is found as well.
    const float t = Dot(sphere.centre - ray.origin, ray.dir);
    return ray.origin + t * ray.dir;
}
} // namespace

int RayInSphere(const _tRay& ray, const _tSphere& sphere)
{
    const tVect3 nearest = NearestToCentre(ray, sphere);
    return VectLenSquared(nearest - sphere.centre) < sphere.radius * sphere.radius ? 1 : 0;
}

int RayInSphere(const _tRay& ray, const _tSphere& sphere, tVect3& out)
{
    const tVect3 nearest = NearestToCentre(ray, sphere);
    const float offCentre = VectLenSquared(nearest - sphere.centre);
    const float radius2 = sphere.radius * sphere.radius;
    if (offCentre > radius2) return 0;
    // Steps back half the chord to the first crossing along ray.dir: radius 5 and a nearest point
    // 3 from the centre give a step of 4.
    out = nearest - std::sqrt(radius2 - offCentre) * ray.dir;
    return 1;
}
