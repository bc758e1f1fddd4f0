// The processor-side near-plane clipper of the water and mirror geometry, and the workspace it
// writes into: one per process, shared by every cRSDPertRRDX, sized as each geometry arrives and
// never shrunk while one of them still uses it, so that clipping a mesh allocates nothing.
#pragma once

#include "quorblet/vector.h"

#include <cstdint>
#include <vector>

struct tPertRRVertex;
struct m4x4;

// A clip-space vertex as the clipped programs read it: 36 bytes.
struct tPertRRClipVertex
{
    float x, y, z, w;
    tVect3 normal;
    float u, v;
};
static_assert(sizeof(tPertRRClipVertex) == 36);

// What ClipNear left in the workspace: a triangle list over the vertices.
struct tPertRRClipOutput
{
    const tPertRRClipVertex* vertices = nullptr;
    int vertexCount = 0;
    const uint16_t* indices = nullptr;
    int indexCount = 0;
};

class cPertRRClipWorkspace
{
public:
    // The room a mesh of that many vertices and triangles needs: a triangle with one corner behind
    // the plane adds two vertices and becomes two triangles.
    static int VerticesFor(int vertices, int triangles) { return vertices + 2 * triangles; }
    static int IndicesFor(int triangles) { return 6 * triangles; }

    // A new user whose largest mesh needs that room: each capacity grows to the larger need.
    static void AddUser(int vertices, int indices);
    // The last user to leave frees the arrays.
    static void RemoveUser();
    static int GetUserCount() { return Shared().m_nUsers; }
    static int GetVertexCapacity() { return int(Shared().m_vertices.size()); }
    static int GetIndexCapacity() { return int(Shared().m_indices.size()); }

    // Transforms the vertices first .. first + count - 1 by the matrix (row vectors, w from the
    // fourth column) and clips the triangle list (absolute vertex numbers) at z = 0, keeping each
    // triangle's winding; z <= 0 is behind, a NaN z in front. A mesh larger than the workspace,
    // or an index outside the range, gives an empty output.
    static tPertRRClipOutput ClipNear(const tPertRRVertex* vertices, int first, int count,
                                      const uint16_t* indices, int indexCount, const m4x4& matrix);

private:
    static cPertRRClipWorkspace& Shared();
    void TransformRange(const tPertRRVertex* vertices, int count, const m4x4& matrix);
    // Appends the point at t along from -> to.
    uint16_t AddBetween(int from, int to, float t);
    void ClipTriangle(const uint16_t corners[3]);

    std::vector<tPertRRClipVertex> m_vertices;
    std::vector<uint16_t> m_indices;
    std::vector<uint8_t> m_behind; // one byte per vertex: cheaper to test than a bit
    int m_nVertices = 0;
    int m_nIndices = 0;
    int m_nUsers = 0;
};
