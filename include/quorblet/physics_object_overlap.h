// Geometric tests offered beside the level tests: a sphere swept along a segment against the
// level polygons near its path (hits kept on a stack), two oriented boxes tested for overlap by
// GJK with Johnson's distance sub-algorithm and a contact taken from the first box's witness
// point, and a vertical column against a box. Nothing allocates; the GJK state is the caller's
// (one per call through BoxVsBoxGjk / GjkBoxBox), so the tests are reentrant.
#pragma once

#include "quorblet/box.h"
#include "quorblet/collision_shapes.h"

#include <cstdint>

class cBspTree;

// Hits of swept spheres: depth, sphere centre and plane normal, 32 at most, oldest first. The
// tests only push and pop; hits gather over calls until the owner pops them.
class cPlaneHitStack
{
public:
    static constexpr int kCapacity = 32;

    virtual ~cPlaneHitStack() {}
    // 0 and nothing changes when full.
    int Push(float depth, const tVect3& point, const _tPlane& plane);
    // 0 when empty.
    int Pop();

    int count = 0;
    float depths[kCapacity] = {};
    tVect3 points[kCapacity] = {};
    tVect3 normals[kCapacity] = {};
};

// normal · p - distance.
float PlaneDistance(const tVect3& p, const _tPlane& plane);
// The sphere moving from start to end meets the one-sided plane: a hit of the depth already
// reached at the start (at the end point), or of depth 0 where it first touches. 1 when pushed.
int SweptSphereOnPlane(const tVect3& start, const tVect3& end, float r, const _tPlane& plane,
                       cPlaneHitStack& hits);
// p lies over the level surface's polygon (first 1024 vertices) within up to 2 x margin beyond
// each edge, measured in its plane; the height over the plane does not count.
int PointInPolygonByEdges(const cBspTree& tree, int surface, float margin, const tVect3& p);
// p lies inside the surface polygon by the sum of the angles its vertices span.
int PointInPolygonByAngles(const cBspTree& tree, const tVect3& p, int surface);
// The swept sphere against the surfaces of the leaves near its path (at most 32 leaves) and
// the surfaces their brushes' sides name. 1 when some hit was accepted (left on the stack).
int SweptSphereOnLeafs(cBspTree* tree, const tVect3& start, const tVect3& end, float r, cPlaneHitStack& hits);

// 1 when the vertical span low..high over p's x, z meets the box (strictly inside in x and z).
int ColumnInBox(const tVect3& p, const tAABB& box, float low, float high);

// The working state of one GJK test: the simplex of up to four points of the boxes' difference,
// with the dot products and sub-determinants of its subsets.
struct tGjkState
{
    int simplexMask = 0;
    int testMask = 0;
    int newIndex = 0;
    int newBit = 0;
    unsigned iterations = 0;
    float subDets[16][4] = {};
    tVect3 diffPoints[4] = {};
    tVect3 supportA[4] = {}; // in a's frame
    tVect3 supportB[4] = {}; // in b's frame
    float dots[4][4] = {};
};

// 1 when the boxes overlap, with the witness points on each (world).
int GjkBoxBox(const _tBox& a, const _tBox& b, tVect3& pa, tVect3& pb);
// 1 on overlap with c's point (a's witness point), normal (a's face, edge or corner direction
// there) and depth written; c untouched otherwise. A zero half extent of a counts as tiny.
int BoxVsBoxGjk(const _tBox& a, const _tBox& b, _tColision& c);

// The sub-algorithm's steps on a state.
void GjkUpdateDeterminants(tGjkState& s);
int GjkIsValidSubset(const tGjkState& s, int mask);
void GjkSubsetVector(const tGjkState& s, int mask, tVect3& v);
int GjkClosest(tGjkState& s, tVect3& v);
void GjkWitnessPoints(const tGjkState& s, int mask, tVect3& pa, tVect3& pb);
// The corner of the box (its frame) furthest along d (its frame); a zero component picks +h.
void BoxSupportLocal(tVect3& out, const _tBox& box, const tVect3& d);
// Components below 0.5 in size become 0, then v is normalised (when not zero).
void SnapToAxes(tVect3& v);
void BoxContactNormal(const _tBox& a, const tVect3& p, tVect3& n);
float BoxContactDepth(const _tBox& a, const tVect3& p, const tVect3& n);
