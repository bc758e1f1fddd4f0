// cRender: debug shapes (points, rays, circles, cones, boxes, cylinders, planes, spheres, darts)
// drawn as lines and dimmed filled triangles through the dynamic batch.
#include "quorblet/render.h"

#include "quorblet/collision_shapes.h"

#include <array>
#include <cmath>
#include <numbers>

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;

// Box corners (see _tBox) of each face as a quad, and the twelve edges.
constexpr int kBoxFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                 {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
// The first four edges run round corners 0 to 3, the next four round corners 4 to 7, and the last
// four join corner k to corner k + 4. DrawAABB fills its own corner array to match this numbering.
constexpr int kBoxEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                  {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Point k of a circle of `steps` points around the centre in the plane of the orientation's first
// two rows.
tVect3 CirclePoint(const tVect3& centre, const m4x4& orientation, float radius, int k, int steps)
{
    // Asking for k = steps gives a full turn and so point 0 again, which is how callers close a
    // ring with k + 1. With 16 steps, k = 4 is a quarter turn and p starts as (radius, 0, 0).
    const float angle = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(steps);
    tVect3 p(FastSin(angle) * radius, FastCos(angle) * radius, 0.0f);
    // The rotation comes before the centre is added; the other way round, the whole circle would
    // swing about the origin.
    VectRot4x4(p, orientation, p);
    return centre + p;
}
} // namespace

void cRender::DrawPoint(const tVect3& p, unsigned colour)
{
    for (const tVect3& axis : {xAxis, yAxis, zAxis})
        DrawLine3D(p - axis, p + axis, colour);
}

void cRender::DrawSeg(const _tSegment& segment, unsigned colour)
{
    DrawLine3D(segment.start, segment.end, colour);
}

// The origin is the midpoint of the line, not its end: with a unit dir and a length of 10 the line
// is 20 long.
void cRender::DrawRay(const _tRay& ray, unsigned colour, float length)
{
    DrawLine3D(ray.origin + ray.dir * length, ray.origin - ray.dir * length, colour);
}

void cRender::DrawCircle3D(const tVect3& centre, const tVect3& normal, float radius, unsigned colour)
{
    m4x4 orientation;
    Dir2Mat(Unit(normal), orientation);
    for (int k = 0; k < 16; ++k)
        DrawLine3D(CirclePoint(centre, orientation, radius, k, 16),
                   CirclePoint(centre, orientation, radius, k + 1, 16), colour);
}

// Both radii belong to circles round the base point, and the lines from the apex run to the
// radius1 circle only. Apex and base must differ, since their difference gives the axis.
void cRender::DrawCone3D(const tVect3& apex, const tVect3& base, float radius0, float radius1,
                         unsigned colour)
{
    DrawLine3D(apex, base, colour);
    DrawCircle3D(base, base - apex, radius0, colour);
    DrawCircle3D(base, base - apex, radius1, colour);
    m4x4 orientation;
    Dir2Mat(Unit(base - apex), orientation);
    // Eight steps against the 16 of DrawCircle3D put spoke k on circle point 2k, so each spoke
    // meets a corner of the drawn polygon.
    for (int k = 0; k < 8; ++k)
        DrawLine3D(apex, CirclePoint(base, orientation, radius1, k, 8), colour);
}

void cRender::DrawAABB(const tAABB& box, unsigned colour)
{
    const tVect3 &lo = box.min, &hi = box.max;
    // Corners in the order of _tBox with axis 0 = x, 1 = y, 2 = z.
    const tVect3 corner[8] = {{hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z},
                              {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}};
    for (const auto& edge : kBoxEdges)
        DrawLine3D(corner[edge[0]], corner[edge[1]], colour);
}

void cRender::DrawBox(const _tBox& box, unsigned colour)
{
    _tBox moved = box;
    TransformBox(moved);
    const tVect3* corner = moved.corner;
    for (const auto& face : kBoxFaces)
    {
        DrawTriangle3D(corner[face[0]], corner[face[1]], corner[face[2]], Dim(colour));
        DrawTriangle3D(corner[face[0]], corner[face[2]], corner[face[3]], Dim(colour));
    }
    for (const auto& edge : kBoxEdges)
        DrawLine3D(corner[edge[0]], corner[edge[1]], colour);
}

// The axis runs along y, with the caps halfHeight above and below the centre. Each segment takes
// four triangles and three lines, so 8 segments make 32 triangles and 24 lines.
void cRender::DrawCylinder(const _tCylinder& cylinder, int segments, unsigned colour)
{
    if (segments <= 0) return;
    const tVect3 c = cylinder.center;
    const float r = cylinder.radius, h = cylinder.halfHeight;
    const tVect3 top = c + tVect3(0, h, 0), bottom = c - tVect3(0, h, 0);
    const auto rim = [&](const tVect3& capCentre, int k)
    {
        const float angle = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(segments);
        return capCentre + tVect3(FastCos(angle) * r, 0.0f, FastSin(angle) * r);
    };
    const unsigned dim = Dim(colour);
    for (int k = 1; k <= segments; ++k)
    {
        const tVect3 t0 = rim(top, k - 1), t1 = rim(top, k), b0 = rim(bottom, k - 1), b1 = rim(bottom, k);
        DrawTriangle3D(b0, t0, t1, dim);
        DrawTriangle3D(b0, t1, b1, dim);
        // The caps follow the shared rim edges in the opposite direction to the side triangles,
        // which gives the whole surface one consistent winding.
        DrawTriangle3D(top, t1, t0, dim);
        DrawTriangle3D(bottom, b0, b1, dim);
    }
    for (int k = 1; k <= segments; ++k)
    {
        DrawLine3D(rim(bottom, k), rim(top, k), colour);
        DrawLine3D(rim(top, k - 1), rim(top, k), colour);
        DrawLine3D(rim(bottom, k - 1), rim(bottom, k), colour);
    }
}

void cRender::DrawPlane(const _tPlane& plane, unsigned colour, float size)
{
    const tVect3 n = plane.normal;
    // An axis nearly parallel to the normal would give a cross product close to zero and no usable
    // direction. A normal of (0, 1, 0) takes xAxis; (1, 0, 0) has a dot of 1 with xAxis and moves
    // on to yAxis.
    const tVect3 reference = std::fabs(Dot(n, xAxis)) <= 0.99f   ? xAxis
                             : std::fabs(Dot(n, yAxis)) <= 0.99f ? yAxis
                                                                 : zAxis;
    const tVect3 u = Unit(Cross(n, reference)) * size;
    const tVect3 v = Unit(Cross(n, u)) * size;
    // The plane holds the points with Dot(n, p) = d, so for a unit normal this is its point
    // nearest the origin. As u and v each have length size, the square is 2 * size wide.
    const tVect3 centre = n * plane.d;
    const tVect3 corner[4] = {centre - u - v, centre + u - v, centre + u + v, centre - u + v};
    DrawTriangle3D(corner[0], corner[1], corner[2], Dim(colour));
    DrawTriangle3D(corner[0], corner[2], corner[3], Dim(colour));
    for (int k = 0; k < 4; ++k)
        DrawLine3D(corner[k], corner[(k + 1) % 4], colour);
}

// Halves the triangle until depth 3 and draws what is left, so a call at depth 0 yields 2 * 2 * 2
// = 8 triangles. The corners passed in should already lie on the sphere, because only the new
// midpoints are pushed out to it.
void cRender::DrawSR(const tVect3& centre, const tVect3& p0, const tVect3& p1, const tVect3& p2, float radius,
                     int depth, unsigned colour, int wire)
{
    if (depth > 2)
    {
        if (!wire) return DrawTriangle3D(p0, p1, p2, colour);
        DrawLine3D(p0, p1, colour);
        DrawLine3D(p0, p2, colour);
        DrawLine3D(p2, p1, colour);
        return;
    }
    const tVect3 m = centre + Unit((p0 + p2) * 0.5f - centre) * radius;
    // A triangle is split on the edge between its first and third corners. This corner order makes
    // the halves split p0-p1 and p1-p2 next instead of p0-p2 again, and it keeps the parent's
    // winding.
    DrawSR(centre, p1, m, p0, radius, depth + 1, colour, wire);
    DrawSR(centre, p2, m, p1, radius, depth + 1, colour, wire);
}

// Same subdivision as DrawSR, but centre, radius and corners are in the local space of world,
// which is applied only when drawing. The midpoints are therefore placed on a true sphere even if
// world stretches it. Keep the split the same in both functions.
void cRender::DrawSRWorld(const m4x4& world, const tVect3& centre, const tVect3& p0, const tVect3& p1,
                          const tVect3& p2, float radius, int depth, unsigned colour, int wire)
{
    if (depth > 2)
    {
        if (!wire) return DrawTriangle3DWorld(world, p0, p1, p2, colour);
        DrawLine3DWorld(world, p0, p1, colour);
        DrawLine3DWorld(world, p0, p2, colour);
        DrawLine3DWorld(world, p2, p1, colour);
        return;
    }
    const tVect3 m = centre + Unit((p0 + p2) * 0.5f - centre) * radius;
    DrawSRWorld(world, centre, p1, m, p0, radius, depth + 1, colour, wire);
    DrawSRWorld(world, centre, p2, m, p1, radius, depth + 1, colour, wire);
}

// The cube whose corners lie on the sphere, each face triangle refined three times: first
// filled in the dimmed colour, then as wire frame.
void cRender::DrawUnitSphere(const tVect3& centre, float radius, unsigned colour, const m4x4* world)
{
    // The factor is 1 / sqrt(3): a corner at (half, half, half) lies half * sqrt(3) = radius from
    // the centre, so the cube's corners start on the sphere as DrawSR needs.
    const float half = radius * 0.57735026f;
    _tBox cube;
    MakeBox(half, half, half, cube);
    cube.center = centre;
    TransformBox(cube);
    for (int wire = 0; wire < 2; ++wire)
    {
        const unsigned shade = wire ? colour : Dim(colour);
        for (const auto& face : kBoxFaces)
            for (const auto& [a, b, c] :
                 {std::array<int, 3>{face[0], face[1], face[2]}, {face[0], face[2], face[3]}})
            {
                const tVect3 &p0 = cube.corner[a], &p1 = cube.corner[b], &p2 = cube.corner[c];
                if (world)
                    DrawSRWorld(*world, centre, p0, p1, p2, radius, 0, shade, wire);
                else
                    DrawSR(centre, p0, p1, p2, radius, 0, shade, wire);
            }
    }
}

void cRender::DrawSphere(const _tSphere& sphere, unsigned colour)
{
    if (!m_camera.BoxInView(tAABB(sphere.centre, sphere.radius), CAMERA_PLANES_ALL)) return;
    DrawUnitSphere(sphere.centre, sphere.radius, colour, nullptr);
}

// A sphere of radius 1 round the local origin, which world sizes, turns and places. Unlike
// DrawSphere it makes no view test.
void cRender::DrawElipsoid(const m4x4& world, unsigned colour)
{
    DrawUnitSphere(nullVect, 1.0f, colour, &world);
}

void cRender::DrawDart(const tVect3& origin, const tVect3& direction, unsigned colour, float size)
{
    m4x4 frame;
    Dir2Mat(direction, frame); // its third row follows the direction
    const auto place = [&](float x, float y, float z)
    {
        tVect3 p(x, y, z);
        VectRot4x4(p, frame, p);
        return origin + p;
    };
    const tVect3 tip = place(0, 0, size);
    // For a size of 10 the tip is 10 along the direction, and the four head lines run back to
    // points at 8, each 1 off the shaft.
    const float side = 0.1f * size, back = 0.8f * size;
    DrawLine3D(origin, tip, colour);
    for (const tVect3& head :
         {place(side, 0, back), place(-side, 0, back), place(0, side, back), place(0, -side, back)})
        DrawLine3D(tip, head, colour);
}
