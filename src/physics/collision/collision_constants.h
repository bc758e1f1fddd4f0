// Tolerances and sentinels of the primitive collision tests, gathered in one place.
#pragma once

namespace collision
{
// A direction component at or below this counts as parallel to a plane or face.
constexpr float kParallel = 0.001f;
// The smallest depth a contact must exceed to be reported.
constexpr float kMinDepth = 0.001f;
// Cylinders whose axes are closer than this are coaxial.
constexpr float kCoaxial = 0.001f;
// The face margin of PointRelBoxEps.
constexpr float kPointMargin = 0.001f;
// "No value yet" of the searches that keep the least candidate.
constexpr float kNoValue = 9999999.0f;

// Sphere against box: the edge and corner contact points sit this fraction of the depth inside
// each flagged face (1/sqrt 2 and 1/sqrt 3: the depth measured along the diagonal).
constexpr float kEdgeDiagonal = 0.70710677f;
constexpr float kCornerDiagonal = 0.57735026f;

// Box against box: overlaps at or below the margin separate, and a later axis wins only when it
// beats the best by more than the margin.
constexpr float kBoxMargin = 0.01f;
// Cross axes with a squared length at or below this come from nearly parallel edges.
constexpr float kParallelEdges = 0.01f;
// An edge contact must fall within this part of both edges.
constexpr float kEdgeParamMin = 0.01f;
constexpr float kEdgeParamMax = 0.99f;
// An edge contact's normal must be this close to a face axis of each box.
constexpr float kEdgeNormalAlign = 0.7f;

// Cylinder against box: tolerances relative to the cylinder's size, and the cosine above which a
// cap is taken as facing a box face.
constexpr float kRadiusTolerance = 0.011111111f;
constexpr float kHeightTolerance = 0.016666668f;
constexpr float kCapFacing = 0.999f;
// Distances and dot products within this of zero count as zero in the cylinder-box side tests.
constexpr float kSideMargin = 0.001f;
} // namespace collision
