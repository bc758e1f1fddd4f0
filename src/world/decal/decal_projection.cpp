// Decal squares laid onto the surfaces around them.
#include "quorblet/decal_projection.h"

#include "quorblet/bsp_tree.h"

#include <cmath>

namespace
{
// Lays a flat decal square onto nearby surfaces. The square's four corners are built once in a
// frame turned about its normal; for each surface facing the same way they are flattened onto its
// plane, clipped to its outline and appended to a shared pool as one fragment. ProjectDecalOnPolys
// adds to what the pool holds, while ProjectDecalOnSurfs empties it first. Welding is a separate
// pass for after the fragments are collected.
constexpr float kDegreesToRadians = 0.017453292f;

struct tDecalFrame
{
    tVect3 x, y;
};

tDecalFrame TurnedFrame(const tVect3& normal, float angle)
{
    tDecalFrame frame{xAxis, yAxis};
    const tVect3 z = Unit(normal);
    // A zero normal gives no direction, so the world axes are returned and the angle is ignored.
    if (VectLenSquared(z) == 0.0f) return frame;
    const float h = std::sqrt(z.x * z.x + z.z * z.z);
    // The x axis is kept horizontal and square to the normal. A normal straight up or down has h
    // of 0 and would divide by zero, so the world x axis stands in.
    frame.x = h > 0.0f ? tVect3{z.z / h, 0.0f, -z.x / h} : xAxis;
    frame.y = Cross(z, frame.x);
    const float c = std::cos(angle * kDegreesToRadians), s = std::sin(angle * kDegreesToRadians);
    // Turns the pair within its plane: at 90 degrees the new x is the old y and the new y is the
    // old x negated.
    return {frame.x * c + frame.y * s, frame.y * c - frame.x * s};
}

// The fragment of one surface, appended to the pool; 0 when nothing is left of the square.
int AddFragment(const tVXColor corners[4], const tProjSurf& surface, const tVect3& m, int leaf,
                tDecalProjection& out)
{
    const float e = Dot(m, surface.vertices[0]);
    tVXColor flat[4];
    for (int k = 0; k < 4; ++k)
    {
        flat[k] = corners[k];
        // Moves the corner along m onto the plane, which needs m of unit length. With m (0, 1, 0),
        // e 4 and a corner at y 7, the distance is 3 and the corner lands at y 4.
        flat[k].pos = corners[k].pos - m * (Dot(m, corners[k].pos) - e);
    }
    const int first = out.VertexCount();
    tVXColor* dest = out.vertices + first;
    const int kept = ClipDecalPolygon(surface.vertices, surface.vertexCount, flat, 4, dest);
    // The clipper writes straight into the pool, but out.count has not moved yet, so a rejected
    // result is never claimed.
    if (kept < 3) return 0;
    // Lifted only after clipping; lying exactly in the surface's plane, the decal would fight it
    // for depth.
    for (int k = 0; k < kept; ++k)
        dest[k].pos = dest[k].pos + m * DECAL_LIFT;
    out.fragments[out.count++] = {leaf, surface.surface, first, kept};
    return 1;
}
} // namespace

void DecalSquareCorners(const tDecalSquare& square, tVXColor corners[4])
{
    const tDecalFrame frame = TurnedFrame(square.normal, square.angle);
    const float d = square.halfSize;
    // The corners run round the square, as clipping needs neighbours in order; ua goes with -x and
    // va with +y.
    const struct
    {
        float x, y, u, v;
    } local[4] = {{-d, d, square.ua, square.va},
                  {d, d, square.ub, square.va},
                  {d, -d, square.ub, square.vb},
                  {-d, -d, square.ua, square.vb}};
    for (int k = 0; k < 4; ++k)
        corners[k] = {square.position + frame.x * local[k].x + frame.y * local[k].y, square.colour,
                      local[k].u, local[k].v};
}

tAABB DecalBox(const tVect3& position, float halfSize)
{
    // Half the diagonal, so a level square fits at any angle. A half size of 10 reaches about
    // 14.14 in x and z, but 20 down and 10 up in y.
    const float side = halfSize * 1.4142135f;
    return {{position.x - side, position.y - 2.0f * halfSize, position.z - side},
            {position.x + side, position.y + halfSize, position.z + side}};
}

void ProjectDecalOnPolys(const tDecalSquare& square, const tProjSurf* candidates, int candidateCount,
                         int leaf, tDecalProjection& out)
{
    tVXColor corners[4];
    DecalSquareCorners(square, corners);
    const tVect3 n = Unit(square.normal);
    for (int i = 0; i < candidateCount && out.count < DECAL_MAX_FRAGMENTS; ++i)
    {
        const tProjSurf& surface = candidates[i];
        if (surface.vertexCount < 3 || Dot(n, surface.normal) < DECAL_MIN_FACING) continue;
        AddFragment(corners, surface, surface.normal, leaf, out);
    }
}

void ProjectDecalOnSurfs(cBspTree* world, int leaf, int surface, int shader, const tDecalSquare& square,
                         tDecalProjection& out)
{
    out.count = 0;
    if (!world || shader < 0 || leaf < 0 || leaf >= world->GetNumLeafs() || surface < 0 ||
        surface >= world->GetNumSurfaces())
        return;
    tProjSurf candidates[DECAL_MAX_CANDIDATES];
    int count = 0;
    world->ProjSurfsInBound(DecalBox(square.position, square.halfSize), candidates, count,
                            DECAL_MAX_CANDIDATES, DECAL_SURFACE_MASK);
    ProjectDecalOnPolys(square, candidates, count, leaf, out);
}

void WeldDecalFragments(tDecalProjection& projection)
{
    const float limit = DECAL_WELD_DISTANCE * DECAL_WELD_DISTANCE;
    for (int i = 0; i < projection.count; ++i)
        for (int j = i + 1; j < projection.count; ++j)
        {
            const tDecalFragment& a = projection.fragments[i];
            const tDecalFragment& b = projection.fragments[j];
            for (int va = a.firstVertex; va < a.firstVertex + a.vertexCount; ++va)
                for (int vb = b.firstVertex; vb < b.firstVertex + b.vertexCount; ++vb)
                {
                    tVect3& p = projection.vertices[va].pos;
                    tVect3& q = projection.vertices[vb].pos;
                    if (VectLenSquared(p - q) >= limit) continue;
                    // Both vertices move to the midpoint, so x 0 and 0.1 would meet at 0.05. Later
                    // pairs compare the moved positions, which makes the result depend on the
                    // order.
                    p = q = (p + q) * 0.5f;
                }
        }
}
