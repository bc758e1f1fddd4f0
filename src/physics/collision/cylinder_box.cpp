// Upright cylinder against oriented box, face by face. Each box face that the cylinder's axis
// crosses cuts the cylinder in an ellipse; the face rectangle's corners inside the ellipse, its
// edges that cross the ellipse and the cylinder's rim and cap where they pass through the face
// give up to nine candidates, which reduce to one value per face. The face with the least value
// gives the contact, in the manner of a separating-axis search. Where no face gives a candidate
// although the shapes overlap (one deep inside the other, or a side against a side), the contact
// comes from the axis of least overlap instead (cylinder_box_overlap.h).
#include "quorblet/collision.h"

#include "physics/collision/collision_constants.h"
#include "physics/collision/cylinder_box_overlap.h"
#include "physics/collision/finite_shapes.h"
#include "physics/collision/horizontal.h"

#include <algorithm>
#include <cmath>

using collision::Horizontal;
using collision::HorizontalUnit;
using collision::kNoValue;

namespace
{
// Normal kinds besides f + 1 (the negated outward normal of face f).
constexpr int kKindUp = 10;
constexpr int kKindDown = -10;
constexpr int kKindOwn = 101; // the normal stored with the candidate

// Rectangle corner i of face f: the box corner it stands for.
constexpr int kFaceCorner[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 4, 5, 1},
                                   {3, 7, 6, 2}, {0, 3, 7, 4}, {1, 2, 6, 5}};
// Rectangle edge i of face f (corner i to corner i + 1): the other box face along it.
constexpr int kEdgeFace[6][4] = {{2, 5, 3, 4}, {2, 5, 3, 4}, {4, 1, 5, 0},
                                 {4, 1, 5, 0}, {0, 3, 1, 2}, {0, 3, 1, 2}};
// The corners that differ from each box corner in one sign.
constexpr int kNeighbours[8][3] = {{1, 3, 4}, {0, 2, 5}, {1, 3, 6}, {0, 2, 7},
                                   {0, 5, 7}, {1, 4, 6}, {2, 5, 7}, {3, 4, 6}};
// Signs of the face coordinates (s, t) of the rectangle corners.
constexpr float kCornerSigns[4][2] = {{1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, 1.0f}};

constexpr int kSlotCount = 9;
constexpr int kFaceSlot = 8;

// A candidate value with its contact point, normal and normal kind; kNoValue when empty.
struct tCandidate
{
    float value = kNoValue;
    tVect3 point = nullVect;
    tVect3 normal = nullVect;
    int kind = 0;

    bool Empty() const { return value == kNoValue; }
    void Set(float v, const tVect3& p, int k, const tVect3& n = nullVect)
    {
        value = v;
        point = p;
        kind = k;
        normal = n;
    }
};

// The cylinder and box as every face sees them.
struct tScene
{
    const _tCylinder& cylinder;
    const _tBox& box;
    float r;
    float h;
    float tolR;
    float tolH;
    tVect3 up;     // world Y in the box frame
    tVect3 centre; // the cylinder's centre in the box frame
    tVect3 top;    // its top and bottom centres in the box frame
    tVect3 bottom;
};

// One face being examined and the ellipse its plane cuts from the cylinder, in the box frame.
struct tFace
{
    int f;
    int k;         // the box axis of the face
    float sigma;   // its side
    float level;   // sigma * halfSize[k], the face plane's coordinate on axis k
    float e1, e2;  // half-sizes of the rectangle along axes k + 1 and k + 2
    float cosine;  // component of the cylinder's axis along the face normal, a[k]
    tVect3 cut[2]; // where the two generator lines cross the face plane, and their parameters
    float cutT[2];
    tVect3 ellipseCentre;
    tVect3 alpha; // unit directions of the two semi-axes
    tVect3 beta;
    float a2; // squared semi-axes
    float b2;
};

float Behind(const _tPlane& plane, const tVect3& p)
{
    return plane.d - Dot(plane.normal, p);
}

float FaceS(const tFace& face, const tVect3& local)
{
    return local[(face.k + 1) % 3];
}

float FaceT(const tFace& face, const tVect3& local)
{
    return local[(face.k + 2) % 3];
}

bool InRectangle(const tFace& face, float s, float t)
{
    return std::fabs(s) <= face.e1 && std::fabs(t) <= face.e2;
}

// A box-frame point moved onto the face plane, in world space.
tVect3 FaceToWorld(const tScene& scene, const tFace& face, tVect3 local)
{
    local[face.k] = face.level;
    tVect3 world;
    Local2World(local, scene.box.center, scene.box.axis, world);
    return world;
}

bool WorldInRectangle(const tScene& scene, const tFace& face, const tVect3& world)
{
    tVect3 inFace;
    World2Local(world, scene.box.center, scene.box.axis, static_cast<char>(face.k), inFace);
    return InRectangle(face, inFace.y, inFace.z);
}

// The vertical line of the cylinder's side through a world point: its two ends.
tVect3 SideEnd(const tScene& scene, const tVect3& through, float dir)
{
    return tVect3(through.x, scene.cylinder.center.y + dir * scene.h, through.z);
}

// Ellipse coordinates of a box-frame point on the face plane.
void ToEllipse(const tFace& face, const tVect3& local, float& x, float& y)
{
    const tVect3 offset = local - face.ellipseCentre;
    x = Dot(offset, face.alpha);
    y = Dot(offset, face.beta);
}

tVect3 EllipseToWorld(const tScene& scene, const tFace& face, float x, float y)
{
    return FaceToWorld(scene, face, face.ellipseCentre + x * face.alpha + y * face.beta);
}

tVect3 RectangleCorner(const tFace& face, int i)
{
    tVect3 local;
    local[face.k] = face.level;
    local[(face.k + 1) % 3] = kCornerSigns[i][0] * face.e1;
    local[(face.k + 2) % 3] = kCornerSigns[i][1] * face.e2;
    return local;
}

// Sets up face f and its ellipse; false when the face is skipped: the cylinder's axis runs along
// it, or its plane cuts neither of the two generator lines within the cylinder's length.
bool SetUpFace(const tScene& scene, int f, tFace& face)
{
    const int k = f / 2;
    const tVect3& a = scene.up;
    face.f = f;
    face.k = k;
    face.sigma = f % 2 == 0 ? 1.0f : -1.0f;
    face.level = face.sigma * scene.box.halfSize[k];
    face.e1 = scene.box.halfSize[(k + 1) % 3];
    face.e2 = scene.box.halfSize[(k + 2) % 3];
    face.cosine = a[k];
    if (std::fabs(face.cosine) <= collision::kParallel) return false;

    tVect3 u = Cross(axisVect[k], a);
    if (std::fabs(a[(k + 1) % 3]) < collision::kParallel && std::fabs(a[(k + 2) % 3]) < collision::kParallel)
    {
        // The axis stands square on the face: any direction in the face will do.
        u = tVect3(1.0f, 1.0f, 1.0f);
        u[k] = 0.0f;
    }
    VectNor(u);
    const tVect3 w = Unit(Cross(u, a));
    const tVect3 v = Unit(Cross(w, a));

    // Generator lines at the two ends of w, from the top rim down to the bottom rim.
    const tVect3 p1 = scene.top + scene.r * w;
    const tVect3 p3 = scene.top - scene.r * w;
    const tVect3 g1 = Unit((scene.bottom + scene.r * w) - p1);
    const tVect3 g2 = Unit((scene.bottom - scene.r * w) - p3);
    const float g1k = g1[k];
    const float g2k = g2[k];
    if (std::fabs(g1k) <= collision::kParallel || std::fabs(g2k) <= collision::kParallel) return false;
    const float t1 = (face.level - p1[k]) / g1k;
    const float t2 = (face.level - p3[k]) / g2k;
    const float length = 2.0f * scene.h;
    const bool cuts1 = t1 > 0.0f && t1 < length;
    const bool cuts2 = t2 > 0.0f && t2 < length;
    if (!cuts1 && !cuts2) return false;

    face.cut[0] = p1 + t1 * g1;
    face.cut[1] = p3 + t2 * g1;
    face.cutT[0] = t1;
    face.cutT[1] = t2;
    const tVect3 side = scene.top + scene.r * v;
    const tVect3 s3 = side + ((face.level - side[k]) / g1k) * g1;
    face.ellipseCentre = (face.cut[0] + face.cut[1]) * 0.5f;
    const tVect3 alpha = (face.cut[1] - face.cut[0]) * 0.5f;
    const tVect3 beta = face.ellipseCentre - s3;
    face.a2 = VectLenSquared(alpha);
    face.b2 = VectLenSquared(beta);
    face.alpha = Unit(alpha);
    face.beta = Unit(beta);
    return true;
}

// Slot 8: where the cylinder's side crosses the face, the deepest end of the side line there;
// with the cylinder's axis square on the face, the cap that faces it.
void FaceCandidate(const tScene& scene, const tFace& face, tCandidate& slot)
{
    const int kind = face.f + 1;
    if (std::fabs(face.cosine) <= collision::kCapFacing)
    {
        const _tPlane& plane = scene.box.face[face.f];
        for (int j = 0; j < 2; ++j)
        {
            const tVect3& cut = face.cut[j];
            const float t = face.cutT[j];
            if (!(t > 0.0f && t < 2.0f * scene.h) || !InRectangle(face, FaceS(face, cut), FaceT(face, cut)))
                continue;
            const tVect3 through = FaceToWorld(scene, face, cut);
            tVect3 end = SideEnd(scene, through, 1.0f);
            float depth = Behind(plane, end);
            const tVect3 lower = SideEnd(scene, through, -1.0f);
            if (Behind(plane, lower) > depth)
            {
                end = lower;
                depth = Behind(plane, lower);
            }
            if (depth > collision::kMinDepth && WorldInRectangle(scene, face, end) &&
                (slot.Empty() || depth > slot.value))
                slot.Set(depth, end, kind);
        }
        return;
    }
    const tVect3& centre = scene.centre;
    if (std::fabs(centre[face.k] - face.level) > scene.h ||
        !InRectangle(face, FaceS(face, centre), FaceT(face, centre)))
        return;
    const tVect3& c = scene.cylinder.center;
    const tVect3 cap = face.sigma * face.cosine > 0.0f ? c - scene.h * yAxis : c + scene.h * yAxis;
    tVect3 local;
    World2Local(cap, scene.box.center, scene.box.axis, local);
    slot.Set(std::fabs(face.level - local[face.k]), cap, kind);
}

// A box corner inside the cylinder: how far it lies inside the cap (when it is the lowest or
// highest corner locally) and inside the side, measured across the box edges that leave it.
void CornerCandidate(const tScene& scene, const tFace& face, int corner, tCandidate& slot)
{
    const _tBox& box = scene.box;
    const tVect3& C = box.corner[corner];
    const tVect3& c = scene.cylinder.center;

    const float upward = C.y <= box.center.y ? 1.0f : -1.0f;
    bool extreme = true;
    for (const int neighbour : kNeighbours[corner])
        if (upward * Unit(box.corner[neighbour] - C).y < -scene.tolH) extreme = false;
    if (extreme)
    {
        if (face.sigma * face.cosine < 0.0f)
            slot.Set(c.y + scene.h - C.y, C, kKindUp);
        else
            slot.Set(C.y - c.y + scene.h, C, kKindDown);
    }

    const tVect3 toAxis = Horizontal(c - C);
    const tVect3 inward = HorizontalUnit(box.center - C);
    tVect3 edges[3];
    int leftOut = -1;
    float mostInward = 0.0f;
    for (int j = 0; j < 3; ++j)
    {
        edges[j] = HorizontalUnit(box.corner[kNeighbours[corner][j]] - C);
        if (Dot(edges[j], inward) > mostInward)
        {
            mostInward = Dot(edges[j], inward);
            leftOut = j;
        }
    }
    bool tookEdge = false;
    for (int j = 0; j < 3; ++j)
    {
        const tVect3& e = edges[j];
        const float along = Dot(toAxis, e);
        if (j == leftOut || along <= collision::kSideMargin) continue;
        tVect3 p(-e.z, 0.0f, e.x);
        if (Dot(p, inward) < collision::kSideMargin) p = tVect3(e.z, 0.0f, -e.x);
        const float offAxis = std::sqrt(std::max(0.0f, VectLenSquared(toAxis) - along * along));
        const bool axisInside = Dot(toAxis, p) >= collision::kSideMargin;
        const float value = axisInside ? offAxis + scene.r : scene.r - offAxis;
        tVect3 point = axisInside ? c - offAxis * p : c + offAxis * p;
        point.y = C.y;
        if (value < slot.value)
        {
            slot.Set(value, point, kKindOwn, p);
            tookEdge = true;
        }
    }
    if (!tookEdge)
    {
        const float value = scene.r - VectLen(toAxis);
        if (value < slot.value) slot.Set(value, C, kKindOwn, HorizontalUnit(C - c));
    }
}

// Where the line through two ellipse points crosses the ellipse x^2/A^2 + y^2/B^2 = 1; the
// number of crossings (0 or 2), the one with +sqrt first.
int EllipseCrossings(const tScene& scene, const tFace& face, float x0, float y0, float x1, float y1,
                     float xs[2], float ys[2])
{
    if (std::fabs(x1 - x0) <= scene.tolR)
    {
        const float under = 1.0f - x0 * x0 / face.a2;
        if (under < 0.0f) return 0;
        const float y = std::sqrt(face.b2) * std::sqrt(under);
        xs[0] = xs[1] = x0;
        ys[0] = y;
        ys[1] = -y;
        return 2;
    }
    const float m = (y1 - y0) / (x1 - x0);
    const float b0 = y0 - m * x0;
    const float qa = m * m / face.b2 + 1.0f / face.a2;
    const float qb = 2.0f * m * b0 / face.b2;
    const float qc = b0 * b0 / face.b2 - 1.0f;
    const float discriminant = qb * qb - 4.0f * qa * qc;
    if (discriminant < 0.0f) return 0;
    const float root = std::sqrt(discriminant);
    xs[0] = (-qb + root) / (2.0f * qa);
    xs[1] = (-qb - root) / (2.0f * qa);
    for (int j = 0; j < 2; ++j)
        ys[j] = m * xs[j] + b0;
    return 2;
}

// Rectangle edge i (corner i to corner i + 1) crossing the ellipse: the depth of the side line's
// end through each crossing, and the radial depth of the part of the edge inside the cylinder.
void EdgeCandidate(const tScene& scene, const tFace& face, int i, tCandidate& slot)
{
    const int next = (i + 1) % 4;
    float x0, y0, x1, y1;
    ToEllipse(face, RectangleCorner(face, i), x0, y0);
    ToEllipse(face, RectangleCorner(face, next), x1, y1);
    const float length = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    if (length == 0.0f) return;
    const float ux = (x1 - x0) / length;
    const float uy = (y1 - y0) / length;
    float xs[2];
    float ys[2];
    if (!EllipseCrossings(scene, face, x0, y0, x1, y1, xs, ys)) return;

    // A crossing beyond an end of the edge is replaced by that end: the part of the edge inside
    // the ellipse ends there.
    const tVect3& c = scene.cylinder.center;
    tVect3 crossing[2];
    bool valid[2];
    for (int j = 0; j < 2; ++j)
    {
        const float along = (xs[j] - x0) * ux + (ys[j] - y0) * uy;
        const bool onEdge = along > 0.0f && along < length;
        crossing[j] = onEdge ? EllipseToWorld(scene, face, xs[j], ys[j])
                             : FaceToWorld(scene, face, RectangleCorner(face, along <= 0.0f ? i : next));
        valid[j] = onEdge && std::fabs(crossing[j].y - c.y) - scene.h < scene.tolH;
    }
    if (!valid[0] && !valid[1]) return;

    const _tPlane& plane = scene.box.face[face.f];
    const _tPlane& second = scene.box.face[kEdgeFace[face.f][i]];
    for (int j = 0; j < 2; ++j)
    {
        if (!valid[j]) continue;
        tVect3 end = SideEnd(scene, crossing[j], -1.0f);
        const tVect3 upper = SideEnd(scene, crossing[j], 1.0f);
        if (Behind(plane, upper) > Behind(plane, end)) end = upper;
        if (Behind(plane, end) < -scene.tolR || -Behind(second, end) > scene.tolR) continue;
        const float value = std::fabs(end.y - crossing[j].y);
        if (slot.Empty() || value > slot.value) slot.Set(value, end, kKindOwn, Unit(end - crossing[j]));
    }

    tVect3 middle = (crossing[0] + crossing[1]) * 0.5f;
    tVect3 fromAxis = middle - c;
    if (std::fabs(fromAxis.y) > scene.h)
    {
        // The middle lies beyond a cap: slide it along the chord to that cap's height.
        const float nearer = std::min(std::fabs(crossing[0].y - c.y), std::fabs(crossing[1].y - c.y));
        const float rise = crossing[1].y - crossing[0].y;
        if (nearer > scene.h || std::fabs(rise) < collision::kSideMargin) return;
        const float height = fromAxis.y <= 0.0f ? c.y - scene.h : c.y + scene.h;
        middle = crossing[0] + ((height - crossing[0].y) / rise) * (crossing[1] - crossing[0]);
        fromAxis = middle - c;
    }
    const tVect3 out = HorizontalUnit(fromAxis);
    const float offAxis = Dot(fromAxis, out);
    const tVect3 towardsBox = HorizontalUnit(scene.box.center - middle);
    const bool boxOutward = Dot(out, towardsBox) >= collision::kSideMargin;
    const float value = boxOutward ? scene.r - offAxis : offAxis + scene.r;
    if (value < slot.value) slot.Set(value, middle, kKindOwn, boxOutward ? out : -out);
}

// The face's value: the largest corner value, then any smaller edge or face value.
const tCandidate* ChooseForFace(const tCandidate slots[kSlotCount])
{
    const tCandidate* chosen = nullptr;
    float value = 0.0f;
    for (int s = 0; s < 4; ++s)
    {
        if (!slots[s].Empty() && slots[s].value > value)
        {
            chosen = &slots[s];
            value = slots[s].value;
        }
    }
    if (!chosen) value = kNoValue;
    for (int s = 4; s < kSlotCount; ++s)
    {
        if (!slots[s].Empty() && slots[s].value < value)
        {
            chosen = &slots[s];
            value = slots[s].value;
        }
    }
    return chosen;
}

const tCandidate* ExamineFace(const tScene& scene, const tFace& face, tCandidate slots[kSlotCount])
{
    FaceCandidate(scene, face, slots[kFaceSlot]);
    // A cylinder without radius cuts no ellipse: only its side line or cap can reach the face.
    if (!(face.a2 > 0.0f && face.b2 > 0.0f)) return ChooseForFace(slots);
    for (int i = 0; i < 4; ++i)
    {
        const tVect3& C = scene.box.corner[kFaceCorner[face.f][i]];
        float x, y;
        ToEllipse(face, RectangleCorner(face, i), x, y);
        if (x * x / face.a2 + y * y / face.b2 < 1.0f && std::fabs(scene.cylinder.center.y - C.y) < scene.h)
            CornerCandidate(scene, face, kFaceCorner[face.f][i], slots[i]);
        else
            EdgeCandidate(scene, face, i, slots[4 + i]);
    }
    return ChooseForFace(slots);
}

tVect3 NormalOfKind(const _tBox& box, const tCandidate& best)
{
    switch (best.kind)
    {
    case kKindUp:
        return yAxis;
    case kKindDown:
        return yNegAxis;
    case kKindOwn:
        return best.normal;
    default:
    {
        // Kind f + 1: the negated outward normal of face f.
        const int f = best.kind - 1;
        return f % 2 == 0 ? -box.axis[f / 2] : box.axis[f / 2];
    }
    }
}
} // namespace

namespace
{
// Whether the shapes' axis-aligned bounds are apart, so that no face needs a look. The cylinder's
// reach counts the tolerances within which the face tests already take it as touching.
bool AxisBoundsApart(const _tCylinder& cylinder, const _tBox& box)
{
    const float radius =
        cylinder.radius * (1.0f + 2.0f * collision::kRadiusTolerance) + collision::kSideMargin;
    const float height =
        cylinder.halfHeight * (1.0f + 2.0f * collision::kHeightTolerance) + collision::kSideMargin;
    const float cylinderReach[3] = {radius, height, radius};
    const float gap[3] = {cylinder.center.x - box.center.x, cylinder.center.y - box.center.y,
                          cylinder.center.z - box.center.z};
    for (int i = 0; i < 3; ++i)
    {
        float boxReach = 0.0f;
        for (int k = 0; k < 3; ++k)
            boxReach += box.halfSize[k] * std::fabs((&box.axis[k].x)[i]);
        if (std::fabs(gap[i]) > boxReach + cylinderReach[i]) return true;
    }
    return false;
}
} // namespace

int CylinderVsBox(const _tCylinder& cylinder, _tBox& box, _tColision& out, int update)
{
    if (!collision::IsFinite(cylinder) || !collision::IsFinite(box)) return 0;
    if (update) TransformBox(box);
    out.depth = 0.0f;
    if (AxisBoundsApart(cylinder, box)) return 0;

    const float r = cylinder.radius;
    const float h = cylinder.halfHeight;
    tScene scene{cylinder, box, r,  h, r * collision::kRadiusTolerance, h * collision::kHeightTolerance,
                 {},       {},  {}, {}};
    World2Local(yAxis, box.axis, scene.up);
    World2Local(cylinder.center, box.center, box.axis, scene.centre);
    scene.top = scene.centre + h * scene.up;
    scene.bottom = scene.centre - h * scene.up;

    tCandidate best;
    for (int f = 0; f < 6; ++f)
    {
        tFace face;
        if (!SetUpFace(scene, f, face)) continue;
        tCandidate slots[kSlotCount];
        const tCandidate* chosen = ExamineFace(scene, face, slots);
        if (chosen && chosen->value < best.value) best = *chosen;
    }
    if (best.Empty())
    {
        // No face gave a candidate, which also happens when one shape lies deep inside the other.
        if (!collision::CylinderOverlapsBox(cylinder, box)) return 0;
        _tColision contact = out;
        collision::LeastOverlapContact(cylinder, box, contact);
        if (!(contact.depth > collision::kMinDepth)) return 0;
        out = contact;
        return 1;
    }
    out.depth = best.value;
    out.normal = NormalOfKind(box, best);
    out.point = best.point;
    return out.depth > collision::kMinDepth ? 1 : 0;
}
