// A decal square cut into fragments lying on the world surfaces it covers, each fragment clipped
// to its surface's polygon, flat on its plane and lifted a little off it.
#pragma once

#include "quorblet/box.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/render_types.h"
#include "quorblet/vector.h"

#include <cstdint>

constexpr int DECAL_MAX_FRAGMENTS = 32;
// A surface polygon is cut to its first 32 points; a square clipped by 32 edges keeps at most 36.
constexpr int DECAL_MAX_SURFACE_POINTS = 32;
constexpr int DECAL_MAX_CLIPPED = 4 + DECAL_MAX_SURFACE_POINTS;
// Room for the worst case, so the pool never runs out before the fragments do.
constexpr int DECAL_VERTEX_POOL = DECAL_MAX_FRAGMENTS * DECAL_MAX_CLIPPED;
constexpr int DECAL_MAX_CANDIDATES = 128;
constexpr uint32_t DECAL_SURFACE_MASK = 0x16F737;
constexpr float DECAL_LIFT = 0.008f;
constexpr float DECAL_WELD_DISTANCE = 0.016f;
// cos 45 degrees: steeper surfaces get no fragment.
constexpr float DECAL_MIN_FACING = 0.707106f;

struct tDecalFragment
{
    int32_t leaf;
    int32_t surface;
    int32_t firstVertex;
    int32_t vertexCount;
};

// The square to lay: centre, unit normal, texture rectangle, half side d, turn in degrees.
struct tDecalSquare
{
    tVect3 position;
    tVect3 normal;
    float ua, va, ub, vb;
    float halfSize;
    float angle;
    uint32_t colour;
};

struct tDecalProjection
{
    int count = 0;
    tDecalFragment fragments[DECAL_MAX_FRAGMENTS];
    tVXColor vertices[DECAL_VERTEX_POOL];

    int VertexCount() const
    {
        return count ? fragments[count - 1].firstVertex + fragments[count - 1].vertexCount : 0;
    }
};

// The four corners of the square in the world, (-d, d), (d, d), (d, -d), (-d, -d) in its frame.
void DecalSquareCorners(const tDecalSquare& square, tVXColor corners[4]);
// The box whose surfaces are asked for.
tAABB DecalBox(const tVect3& position, float halfSize);
// Clips the decal polygon (at most DECAL_MAX_CLIPPED vertices) to the convex surface polygon
// (its first DECAL_MAX_SURFACE_POINTS points); the vertices left, into out (room for
// DECAL_MAX_CLIPPED). Below 3 means nothing is left.
int ClipDecalPolygon(const tVect3* points, int pointCount, const tVXColor* decal, int decalCount,
                     tVXColor* out);
// Appends the fragments the square leaves on the candidate surfaces, stopping at 32.
void ProjectDecalOnPolys(const tDecalSquare& square, const tProjSurf* candidates, int candidateCount,
                         int leaf, tDecalProjection& out);
// The fragments on the world's projectable surfaces around the square; none for a bad leaf,
// surface or shader.
void ProjectDecalOnSurfs(cBspTree* world, int leaf, int surface, int shader, const tDecalSquare& square,
                         tDecalProjection& out);
// The fragments on the surfaces of the leaves reached through portals from the start leaf (at
// most DECAL_BSP_MAX_LEAFS) and of their brushes: at most fragmentCapacity fragments (and 32) and
// vertexCapacity vertices; a fragment that does not fit is left out. None for a bad leaf, surface
// or shader.
constexpr int DECAL_BSP_MAX_LEAFS = 64;
void ProjectDecalOnBsp(cBspTree* world, int leaf, int surface, int shader, const tDecalSquare& square,
                       int& fragmentCount, tDecalFragment* fragments, int fragmentCapacity,
                       tVXColor* vertices, int vertexCapacity);
// Vertices of different fragments closer than the weld distance move to their midpoint.
void WeldDecalFragments(tDecalProjection& projection);
