// The pair tests of the contact generator and the two-sphere contact they share. Each writes at
// most `room` contacts (position, normal, depth; the bodies are the caller's) and returns how
// many; a room of 0 or less, or a shape that is not sound, writes nothing. The normal points into the first
// argument when the two kinds are equal or the second is a plane, into the second otherwise
// (NormalIntoFirst).
#pragma once

#include "quorblet/coll_geom.h"

namespace COLLISION_BRUTE
{
using PHYSICS::tPhysContactGeomParam;

void SetContact(tPhysContactGeomParam& contact, const tVect3& position, const tVect3& normal, float depth);

// Spheres (p1, r1) and (p2, r2); the normal points from the second into the first. 0 when apart.
int TwoSphereContact(const tVect3& p1, float r1, const tVect3& p2, float r2, tPhysContactGeomParam& out);

// The contact finders behind the pair tests; they take sound shapes only.
int SpherePlaneContacts(const cCollGeom& sphere, const cCollGeom& plane, tPhysContactGeomParam* out,
                        int room);
int SphereSphereContacts(const cCollGeom& a, const cCollGeom& b, tPhysContactGeomParam* out, int room);
int SphereBoxContacts(const cCollGeom& sphere, const cCollGeom& box, tPhysContactGeomParam* out, int room);
int BoxPlaneContacts(const cCollGeom& box, const cCollGeom& plane, tPhysContactGeomParam* out, int room);
int BoxBoxContacts(const cCollGeom& a, const cCollGeom& b, tPhysContactGeomParam* out, int room);
int CylPlaneContacts(const cCollGeom& cylinder, const cCollGeom& plane, tPhysContactGeomParam* out, int room);
int CylSphContacts(const cCollGeom& cylinder, const cCollGeom& sphere, tPhysContactGeomParam* out, int room);
int CylBoxContacts(const cCollGeom& cylinder, const cCollGeom& box, tPhysContactGeomParam* out, int room);
int CylCylContacts(const cCollGeom& a, const cCollGeom& b, tPhysContactGeomParam* out, int room);

// No coordinate or size of a shape a pair test takes lies beyond this: past it single precision
// leaves too few digits for a contact, and the step would fling what touches it.
constexpr float kMaxShapeValue = 1e6f;

// Whether the geometry is placed and all its numbers (position, rotation, sizes; a plane's normal
// and offset) are finite and within kMaxShapeValue.
bool ShapeSound(const cCollGeom& geometry);
// Drops the contacts whose position, normal or depth is not finite or whose normal is zero; the
// number kept.
int KeepSoundContacts(tPhysContactGeomParam* out, int count);

// A pair test: the finder runs only on two sound shapes, and only sound contacts come out.
template <tPairTest find>
int CheckedPairTest(const cCollGeom& a, const cCollGeom& b, tPhysContactGeomParam* out, int room)
{
    if (room < 1 || !ShapeSound(a) || !ShapeSound(b)) return 0;
    return KeepSoundContacts(out, find(a, b, out, room));
}

inline constexpr tPairTest TestSpherePlane = CheckedPairTest<SpherePlaneContacts>;
inline constexpr tPairTest TestSphereSphere = CheckedPairTest<SphereSphereContacts>;
inline constexpr tPairTest TestSphereBox = CheckedPairTest<SphereBoxContacts>;
inline constexpr tPairTest TestBoxPlane = CheckedPairTest<BoxPlaneContacts>;
inline constexpr tPairTest TestBoxBox = CheckedPairTest<BoxBoxContacts>;
inline constexpr tPairTest TestCylPlane = CheckedPairTest<CylPlaneContacts>;
inline constexpr tPairTest TestCylSph = CheckedPairTest<CylSphContacts>;
inline constexpr tPairTest TestCylBox = CheckedPairTest<CylBoxContacts>;
inline constexpr tPairTest TestCylCyl = CheckedPairTest<CylCylContacts>;

// Closest points of the segment e1-e2 and the solid box (centre, rotation rows R, side lengths).
void SegmentBoxClosest(const tVect3& e1, const tVect3& e2, const tVect3& centre, const float* R,
                       const tVect3& sides, tVect3& onSegment, tVect3& onBox);
} // namespace COLLISION_BRUTE
