// Shape builders and membership predicates shared by the collision tests. The predicates are the
// oracle's ground truth: a point inside a shape shrunk (negative margin) or grown (positive
// margin) by a distance.
#pragma once

#include "quorblet/collision.h"
#include "support/math_expect.h"

#include <cmath>
#include <random>

namespace collision_test
{
inline m3x3 Rotation(float z, float x, float y)
{
    m3x3 m;
    m.AnglesToMat3x3(z, x, y);
    return m;
}

inline _tBox Box(const tVect3& center, const tVect3& half, const m3x3& rotation = i3x3)
{
    _tBox box;
    MakeBox(half.x, half.y, half.z, box);
    box.center = center;
    TransformBoxAbs(box, rotation);
    return box;
}

inline _tCylinder Cylinder(const tVect3& center, float radius, float halfHeight)
{
    _tCylinder cylinder;
    MakeCylinder(radius, halfHeight, cylinder);
    cylinder.center = center;
    return cylinder;
}

inline _tSphere Sphere(const tVect3& centre, float radius)
{
    return {centre, radius};
}

// A plane with its octant set; `axis` 3 marks a general plane.
inline _tPlane Plane(const tVect3& normal, float d, uint16_t axis = 3)
{
    _tPlane plane;
    plane.normal = normal;
    plane.d = d;
    plane.axis = axis;
    plane.SetOct();
    return plane;
}

inline bool InBox(const tVect3& p, const _tBox& box, float margin)
{
    for (int k = 0; k < 3; ++k)
        if (std::fabs(Dot(p - box.center, box.axis[k])) > box.halfSize[k] + margin) return false;
    return true;
}

inline bool InSphere(const tVect3& p, const _tSphere& sphere, float margin)
{
    return VectLen(p - sphere.centre) <= sphere.radius + margin;
}

inline bool InCylinder(const tVect3& p, const _tCylinder& cylinder, float margin)
{
    const tVect3 d = p - cylinder.center;
    return std::fabs(d.y) <= cylinder.halfHeight + margin &&
           std::sqrt(d.x * d.x + d.z * d.z) <= cylinder.radius + margin;
}

// Random shapes for the oracle, from a fixed seed so that a failure repeats.
class cShapeDice
{
public:
    explicit cShapeDice(unsigned seed) : m_engine(seed) {}

    float Uniform(float low, float high)
    {
        return std::uniform_real_distribution<float>(low, high)(m_engine);
    }
    tVect3 Point(float extent)
    {
        return tVect3(Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent));
    }
    m3x3 Turn()
    {
        return Rotation(Uniform(-180.0f, 180.0f), Uniform(-90.0f, 90.0f), Uniform(-180.0f, 180.0f));
    }

    _tBox Box(float extent)
    {
        const tVect3 half(Uniform(0.2f, 1.5f), Uniform(0.2f, 1.5f), Uniform(0.2f, 1.5f));
        return collision_test::Box(Point(extent), half, Turn());
    }
    _tCylinder Cylinder(float extent)
    {
        return collision_test::Cylinder(Point(extent), Uniform(0.2f, 1.5f), Uniform(0.2f, 1.5f));
    }
    _tSphere Sphere(float extent) { return {Point(extent), Uniform(0.2f, 1.5f)}; }
    tVect3 Direction()
    {
        tVect3 d;
        do
            d = Point(1.0f);
        while (VectLenSquared(d) < 0.01f);
        return Unit(d);
    }

private:
    std::mt19937 m_engine;
};
} // namespace collision_test
