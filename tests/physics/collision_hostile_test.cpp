// Contact tests fed shapes holding NaN or infinity: every pair gives no contact.
#include "physics/collision_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

using collision_test::Box;
using collision_test::Cylinder;
using collision_test::Plane;
using collision_test::Sphere;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Overlapping shapes, so that a sound version of each pair would report a contact.
struct tShapes
{
    // Only sphere, box, cylinder and plane are ever spoilt; the shapes numbered 2 stay finite and
    // serve as partners for pairs of the same kind.
    _tSphere sphere = Sphere(tVect3(0, 0.5f, 0), 1);
    _tSphere sphere2 = Sphere(tVect3(0.5f, 0.5f, 0), 1);
    _tBox box = Box(tVect3(0, 0, 0), tVect3(1, 1, 1));
    _tBox box2 = Box(tVect3(0.5f, 0.8f, 0.2f), tVect3(1, 1, 1));
    _tCylinder cylinder = Cylinder(tVect3(0.2f, 0.5f, 0), 0.8f, 1);
    _tCylinder cylinder2 = Cylinder(tVect3(0.6f, 0.7f, 0), 0.8f, 1);
    // All three shapes tested against this plane have their centres behind it; the sphere, for
    // one, reaches down to y = -0.5, a depth of 1.3.
    _tPlane plane = Plane(yAxis, 0.8f);
};

// One way of spoiling the shapes.
struct tSpoil
{
    // Must begin with the lower-case name of the shape it spoils, because Reads matches on that
    // prefix.
    std::string name;
    std::function<void(tShapes&)> apply;
};

// Builds one spoil per field and bad value, ten fields times three values, so that a failure names
// the single number responsible.
std::vector<tSpoil> Spoils()
{
    std::vector<tSpoil> spoils;
    for (const float bad : {kNaN, kInf, -kInf})
    {
        // NaN is tested first: it compares false with 0 and would otherwise be labelled "-inf".
        const std::string v = std::isnan(bad) ? "NaN" : (bad > 0 ? "+inf" : "-inf");
        // The value is captured by copy, since these functions run after the loop variable is
        // gone.
        spoils.push_back({"sphere centre " + v, [bad](tShapes& s) { s.sphere.centre.y = bad; }});
        spoils.push_back({"sphere radius " + v, [bad](tShapes& s) { s.sphere.radius = bad; }});
        spoils.push_back({"box centre " + v, [bad](tShapes& s) { s.box.center.x = bad; }});
        spoils.push_back({"box half-size " + v, [bad](tShapes& s) { s.box.halfSize[1] = bad; }});
        spoils.push_back({"box axis " + v, [bad](tShapes& s) { s.box.axis[2].z = bad; }});
        spoils.push_back({"cylinder centre " + v, [bad](tShapes& s) { s.cylinder.center.z = bad; }});
        spoils.push_back({"cylinder height " + v, [bad](tShapes& s) { s.cylinder.halfHeight = bad; }});
        spoils.push_back({"cylinder radius " + v, [bad](tShapes& s) { s.cylinder.radius = bad; }});
        spoils.push_back({"plane normal " + v, [bad](tShapes& s) { s.plane.normal.x = bad; }});
        spoils.push_back({"plane distance " + v, [bad](tShapes& s) { s.plane.d = bad; }});
    }
    return spoils;
}

// Gives routines with different parameters one common signature, so the tests can loop over them.
struct tPair
{
    const char* name;
    std::function<int(tShapes&, _tColision&)> test;
};

// Where both shapes are of one kind, the spoilt one goes second, except in the first sphere pair,
// which covers the other order. BoxVsPlane gets an update flag of 1 so that its corners follow a
// spoilt centre; corners placed before the spoiling would still lie behind the plane.
const tPair kPairs[] = {
    {"SphereVsPlane", [](tShapes& s, _tColision& c) { return SphereVsPlane(s.sphere, s.plane, c); }},
    {"BoxVsPlane", [](tShapes& s, _tColision& c) { return BoxVsPlane(s.box, s.plane, c, 1); }},
    {"CylinderVsPlane", [](tShapes& s, _tColision& c) { return CylinderVsPlane(s.cylinder, s.plane, c); }},
    {"SphereVsSphere", [](tShapes& s, _tColision& c) { return SphereVsSphere(s.sphere, s.sphere2, c); }},
    {"SphereVsSphere, spoilt second",
     [](tShapes& s, _tColision& c) { return SphereVsSphere(s.sphere2, s.sphere, c); }},
    {"SphereVsCylinder", [](tShapes& s, _tColision& c) { return SphereVsCylinder(s.sphere, s.cylinder, c); }},
    {"CylinderVsCylinder",
     [](tShapes& s, _tColision& c) { return CylinderVsCylinder(s.cylinder2, s.cylinder, c); }},
    {"SphereVsBox", [](tShapes& s, _tColision& c) { return SphereVsBox(s.sphere, s.box, c, 1); }},
    {"CylinderVsBox", [](tShapes& s, _tColision& c) { return CylinderVsBox(s.cylinder, s.box, c, 1); }},
    {"BoxVsBox", [](tShapes& s, _tColision& c) { return BoxVsBox(s.box2, s.box, nullVect, nullVect, c, 0); }},
};

// Whether the spoil touches a shape the pair reads.
bool Reads(const tPair& pair, const tSpoil& spoil)
{
    // For example, "SphereVsBox" reads "box axis NaN" because it contains "Box" and the spoil
    // starts with "box", but it does not read "plane normal NaN".
    const std::string pairName = pair.name, spoilName = spoil.name;
    for (const char* shape : {"Sphere", "Box", "Cylinder", "Plane"})
    {
        std::string lower = shape;
        lower[0] = char(lower[0] - 'A' + 'a');
        if (pairName.find(shape) != std::string::npos && spoilName.rfind(lower, 0) == 0) return true;
    }
    return false;
}

// The control for the test below: without it, a pair that never met could pass there by returning
// 0 for the wrong reason.
TEST(HostileShapes, SoundShapesMeet)
{
    for (const tPair& pair : kPairs)
    {
        tShapes shapes;
        _tColision c{};
        EXPECT_EQ(pair.test(shapes, c), 1) << pair.name;
    }
}

TEST(HostileShapes, NonFiniteShapeGivesNoContact)
{
    for (const tPair& pair : kPairs)
    {
        for (const tSpoil& spoil : Spoils())
        {
            // A pair that does not use the spoilt shape would rightly still report contact and
            // fail the check.
            if (!Reads(pair, spoil)) continue;
            // Fresh shapes each time, so that spoils do not add up.
            tShapes shapes;
            spoil.apply(shapes);
            // Zeroed so that the depth printed on failure is defined even if the routine wrote
            // nothing.
            _tColision c{};
            EXPECT_EQ(pair.test(shapes, c), 0)
                << pair.name << " with " << spoil.name << ": depth " << c.depth;
        }
    }
}
} // namespace
