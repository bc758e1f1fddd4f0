// What the two decal stream-data classes share: the ring each parent mesh owns in the decal's
// vertices, the tests and clip of a parent triangle against the decal box, texture coordinates
// from decal space, and the draw through the decal shader's pipeline.
#pragma once

#include "render/dx/stream/rsd_mesh_dx.h"

#include <vector>

// The decal's vertices split into one share per parent mesh, each reused as a ring so that the
// oldest triangles of a mesh are overwritten once its share is full.
class cRSDDecalRing
{
public:
    // Capacity 3 x meshes x (maxTriangles / meshes) vertices; each range gets its share as an
    // empty triangle list. 0, with nothing set, when the capacity passes what 16-bit indices hold.
    int Init(int meshes, int maxTriangles, std::vector<tRSDMeshRange>& ranges);
    int GetCapacity() const { return m_nCapacity; }
    int GetStart(int mesh) const { return m_starts[size_t(mesh)]; }
    // The share's size in vertices.
    int GetCount(int mesh) const;
    int GetCursor(int mesh) const { return m_cursors[size_t(mesh)]; }
    // The first vertex of the mesh's next triangle: advances its cursor and grows the range's
    // counts until the share is full. -1 for an empty share.
    int Advance(int mesh, tRSDMeshRange& range);

private:
    int m_nCapacity = 0;
    std::vector<int> m_starts;
    std::vector<int> m_cursors;
};

// Room for a triangle clipped by the six faces of a box.
constexpr int DECAL_CLIP_MAX = 3 + 6;

// 1 when the triangle's box overlaps the decal box on every axis (touching is not enough) and
// it faces +z (-z for the reversed triangles of a strip).
bool DecalTriangleFacesBox(const tVect3 (&triangle)[3], bool reversed, const tAABB& box);
// The triangle clipped by the box's six faces into out; the number of corners left.
int ClipDecalTriangle(const tVect3 (&triangle)[3], const tAABB& box, tVect3 (&out)[DECAL_CLIP_MAX]);
// The weights of q (in the triangle's plane) on the three corners.
tVect3 DecalBarycentric(const tVect3 (&triangle)[3], const tVect3& q);
// Texture coordinates of a decal-space point: x and y across the box map onto the rectangle.
tVect2 DecalUV(const tVect3& p, const tAABB& box, const tRenderRect<float>& uv);
// Hands the decal to its decal shader's pipeline with the parameters of the given shader; nothing
// when the decal is empty or either shader or the pipeline is missing.
void DrawDecal(cRSDGeometry* decal, int vertices, int decalShader, int shader, m4x4** matrices,
               m4x4** offsets, const unsigned* mask);
