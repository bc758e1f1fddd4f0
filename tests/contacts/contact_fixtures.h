// Shared helpers of the contact generator's tests: geometries on bodies or on fixed poses, random
// poses from a fixed seed, and brute-force references (exact separating-axis overlap of boxes,
// distances of segments and boxes by ternary search on convex functions).
#pragma once

#include "quorblet/coll_man.h"
#include "quorblet/phys_body.h"
#include "quorblet/phys_rigid_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace contact_test
{
using namespace COLLISION_BRUTE;
using PHYSICS::cPhysObject;
using PHYSICS::tPhysContactGeomParam;

// Deletes every geometry the manager holds, made or added, and those inside its compounds.
inline void DestroyAll(cCollMan& man)
{
    while (cCollGeom* g = man.GetFirstGeom())
    {
        if (auto* compound = dynamic_cast<cCollComplex*>(g)) DestroyAll(*compound);
        man.DestroyCollGeom(g);
    }
}

// A rotation (rows of four floats) from an axis and an angle.
struct tPose
{
    tVect3 p = nullVect;
    float R[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    float q[4] = {1, 0, 0, 0};

    tPose() = default;
    tPose(const tVect3& position, const tVect3& axis = yAxis, float angle = 0.0f) : p(position)
    {
        const tVect3 a = Unit(axis);
        q[0] = std::cos(0.5f * angle);
        for (int i = 0; i < 3; ++i)
            q[1 + i] = a[i] * std::sin(0.5f * angle);
        PHYSICS::QuatToRot(q, R);
    }
    tVect3 Axis(int j) const { return {R[j], R[4 + j], R[8 + j]}; }
};

// Puts a geometry at a fixed pose in its own buffers (no body).
inline void Place(cCollGeom& g, const tPose& pose)
{
    g.SetFlag(GEOM_OWNS_BUFFERS);
    const float pos[4] = {pose.p.x, pose.p.y, pose.p.z, 0.0f};
    g.SetPos(pos);
    g.SetRot(pose.R);
}

// A body of unit mass at a pose.
inline void Place(cPhysObject& body, const tPose& pose)
{
    PHYSICS::cPhysMass mass;
    mass.SetBox(1.0f, 1.0f, 1.0f, 1.0f);
    body.SetMass(mass);
    body.SetPosition(pose.p);
    body.SetRotation(pose.q);
}

inline std::unique_ptr<cCollBox> MakeBox(const tVect3& dims, const tPose& pose)
{
    auto box = std::make_unique<cCollBox>();
    box->SetDims(dims);
    Place(*box, pose);
    return box;
}
inline std::unique_ptr<cCollSphere> MakeSphere(float radius, const tPose& pose)
{
    auto sphere = std::make_unique<cCollSphere>();
    sphere->SetRadius(radius);
    Place(*sphere, pose);
    return sphere;
}
inline std::unique_ptr<cCollCylinder> MakeCylinder(float radius, float length, int axis, const tPose& pose)
{
    auto cylinder = std::make_unique<cCollCylinder>();
    cylinder->SetRadius(radius);
    cylinder->SetLength(length);
    cylinder->SetAxis(axis);
    Place(*cylinder, pose);
    return cylinder;
}
inline std::unique_ptr<cCollPlane> MakePlane(const tVect3& n, float d)
{
    auto plane = std::make_unique<cCollPlane>();
    plane->SetParam(n.x, n.y, n.z, d);
    return plane;
}

inline tVect3 Pos(const tPhysContactGeomParam& c)
{
    return {c.pos[0], c.pos[1], c.pos[2]};
}
inline tVect3 Normal(const tPhysContactGeomParam& c)
{
    return {c.normal[0], c.normal[1], c.normal[2]};
}

// Random values from a fixed seed, so a failure repeats.
class cDice
{
public:
    explicit cDice(unsigned seed) : m_engine(seed) {}
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_engine); }
    tVect3 Vect(float lo, float hi) { return {Uniform(lo, hi), Uniform(lo, hi), Uniform(lo, hi)}; }
    tPose Pose(float spread)
    {
        tVect3 axis = Vect(-1.0f, 1.0f);
        if (VectLen(axis) < 0.01f) axis = yAxis;
        return tPose(Vect(-spread, spread), axis, Uniform(-3.1f, 3.1f));
    }

private:
    std::mt19937 m_engine;
};

// --- brute-force references (double precision) ---

// The smallest overlap of two boxes over the fifteen axes; negative when some axis separates them.
inline double BoxOverlap(const cCollBox& a, const cCollBox& b)
{
    tVect3 axes[15];
    int n = 0;
    for (int i = 0; i < 3; ++i)
        axes[n++] = a.Axis(i);
    for (int i = 0; i < 3; ++i)
        axes[n++] = b.Axis(i);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            tVect3 c = Cross(a.Axis(i), b.Axis(j));
            if (VectLen(c) > 1e-3f) axes[n++] = Unit(c);
        }
    const tVect3 ha = a.GetDims() * 0.5f, hb = b.GetDims() * 0.5f;
    const tVect3 d = b.Position() - a.Position();
    double least = 1e30;
    for (int k = 0; k < n; ++k)
    {
        double extent = 0.0;
        for (int i = 0; i < 3; ++i)
            extent += ha[i] * std::fabs(double(Dot(axes[k], a.Axis(i)))) +
                      hb[i] * std::fabs(double(Dot(axes[k], b.Axis(i))));
        least = std::min(least, extent - std::fabs(double(Dot(axes[k], d))));
    }
    return least;
}

// The minimum of a convex function on [lo, hi].
template <class tFn> double ConvexMin(tFn f, double lo, double hi, double* at = nullptr)
{
    for (int i = 0; i < 200; ++i)
    {
        const double m1 = lo + (hi - lo) / 3.0, m2 = hi - (hi - lo) / 3.0;
        if (f(m1) < f(m2))
            hi = m2;
        else
            lo = m1;
    }
    if (at) *at = 0.5 * (lo + hi);
    return f(0.5 * (lo + hi));
}

// Distance of a point from a solid box.
inline double PointBoxDistance(const tVect3& p, const cCollBox& box)
{
    const tVect3 rel = p - box.Position();
    double sq = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        const double t = Dot(rel, box.Axis(i));
        const double h = 0.5 * box.GetDims()[i];
        const double out = std::max(0.0, std::fabs(t) - h);
        sq += out * out;
    }
    return std::sqrt(sq);
}

inline tVect3 Lerp(const tVect3& a, const tVect3& b, double t)
{
    return a + (b - a) * float(t);
}

// Distance of a point from a segment.
inline double PointSegmentDistance(const tVect3& p, const tVect3& a, const tVect3& b)
{
    const tVect3 ab = b - a;
    const double l2 = Dot(ab, ab);
    const double t = l2 > 0.0 ? std::clamp(double(Dot(p - a, ab)) / l2, 0.0, 1.0) : 0.0;
    return VectLen(p - Lerp(a, b, t));
}

inline void CapsuleEnds(const cCollCylinder& c, tVect3& e1, tVect3& e2)
{
    const tVect3 half = c.GetAxisVector() * (0.5f * c.GetLength());
    e1 = c.Position() + half;
    e2 = c.Position() - half;
}

inline double SegmentSegmentDistance(const tVect3& a1, const tVect3& a2, const tVect3& b1, const tVect3& b2)
{
    return ConvexMin([&](double t) { return PointSegmentDistance(Lerp(a1, a2, t), b1, b2); }, 0.0, 1.0);
}

inline double SegmentBoxDistance(const tVect3& a1, const tVect3& a2, const cCollBox& box)
{
    return ConvexMin([&](double t) { return PointBoxDistance(Lerp(a1, a2, t), box); }, 0.0, 1.0);
}
} // namespace contact_test
