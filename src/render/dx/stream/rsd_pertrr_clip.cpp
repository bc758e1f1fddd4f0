// Near-plane clipping of water and mirror meshes into the shared workspace.
#include "render/dx/stream/rsd_pertrr_clip.h"

#include "render/dx/stream/rsd_pertrr_dx.h"

#include "quorblet/matrix.h"

#include <algorithm>

namespace
{
// Output indices are 16 bits.
constexpr int kPertRRMaxClipVertices = 0x10000;
} // namespace

// Built on the first call and handed to every static method, so all callers write into the same
// arrays. A ClipNear result therefore has to be used before the next ClipNear, AddUser or
// RemoveUser call.
cPertRRClipWorkspace& cPertRRClipWorkspace::Shared()
{
    static cPertRRClipWorkspace workspace;
    return workspace;
}

void cPertRRClipWorkspace::AddUser(int vertices, int indices)
{
    cPertRRClipWorkspace& shared = Shared();
    // The cap keeps each vertex number within uint16_t. A mesh of 30000 vertices and 20000
    // triangles would need 70000, gets 65536, and is then refused by ClipNear.
    const size_t vertexRoom = size_t(std::clamp(vertices, 0, kPertRRMaxClipVertices));
    if (vertexRoom > shared.m_vertices.size())
    {
        shared.m_vertices.resize(vertexRoom);
        shared.m_behind.resize(vertexRoom);
    }
    if (size_t(std::max(indices, 0)) > shared.m_indices.size()) shared.m_indices.resize(size_t(indices));
    ++shared.m_nUsers;
}

void cPertRRClipWorkspace::RemoveUser()
{
    cPertRRClipWorkspace& shared = Shared();
    // The count test makes a surplus call do nothing; assigning a fresh workspace frees the arrays
    // and resets the counters.
    if (shared.m_nUsers > 0 && --shared.m_nUsers == 0) shared = cPertRRClipWorkspace{};
}

tPertRRClipOutput cPertRRClipWorkspace::ClipNear(const tPertRRVertex* vertices, int first, int count,
                                                 const uint16_t* indices, int indexCount, const m4x4& matrix)
{
    cPertRRClipWorkspace& shared = Shared();
    shared.m_nVertices = 0;
    shared.m_nIndices = 0;
    const int triangles = indexCount / 3;
    // The worst case is checked once here, because AddBetween and ClipTriangle write without
    // bounds checks of their own.
    if (count <= 0 || first < 0 || VerticesFor(count, triangles) > int(shared.m_vertices.size()) ||
        IndicesFor(triangles) > int(shared.m_indices.size()))
        return {};
    shared.TransformRange(vertices + first, count, matrix);
    for (int t = 0; t < triangles; ++t)
    {
        uint16_t corners[3];
        for (int c = 0; c < 3; ++c)
        {
            // An index below first wraps to a huge number, so one comparison catches both ends:
            // with first 10 and count 4, index 13 gives 3 and index 9 gives 4294967295.
            const unsigned relative = unsigned(indices[3 * t + c]) - unsigned(first);
            if (relative >= unsigned(count))
            {
                shared.m_nIndices = 0;
                return {};
            }
            corners[c] = uint16_t(relative);
        }
        shared.ClipTriangle(corners);
    }
    return {shared.m_vertices.data(), shared.m_nVertices, shared.m_indices.data(), shared.m_nIndices};
}

void cPertRRClipWorkspace::TransformRange(const tPertRRVertex* vertices, int count, const m4x4& m)
{
    for (int k = 0; k < count; ++k)
    {
        const tVect3& p = vertices[k].position;
        tPertRRClipVertex& out = m_vertices[size_t(k)];
        out.x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
        out.y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
        out.z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
        out.w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
        out.normal = vertices[k].normal;
        out.u = vertices[k].u;
        out.v = vertices[k].v;
        m_behind[size_t(k)] = out.z <= 0.0f ? 1 : 0;
    }
    // AddBetween appends from here, after the transformed vertices, so their numbers stay valid as
    // corners.
    m_nVertices = count;
}

uint16_t cPertRRClipWorkspace::AddBetween(int from, int to, float t)
{
    const tPertRRClipVertex& a = m_vertices[size_t(from)];
    const tPertRRClipVertex& b = m_vertices[size_t(to)];
    const auto mix = [t](float x, float y) { return x + t * (y - x); };
    m_vertices[size_t(m_nVertices)] = {
        mix(a.x, b.x),
        mix(a.y, b.y),
        mix(a.z, b.z),
        mix(a.w, b.w),
        {mix(a.normal.x, b.normal.x), mix(a.normal.y, b.normal.y), mix(a.normal.z, b.normal.z)},
        mix(a.u, b.u),
        mix(a.v, b.v)};
    return uint16_t(m_nVertices++);
}

void cPertRRClipWorkspace::ClipTriangle(const uint16_t corners[3])
{
    const int behind = m_behind[corners[0]] + m_behind[corners[1]] + m_behind[corners[2]];
    uint16_t* out = m_indices.data() + m_nIndices;
    if (behind == 3) return;
    if (behind == 0)
    {
        out[0] = corners[0], out[1] = corners[1], out[2] = corners[2];
        m_nIndices += 3;
        return;
    }
    // The odd corner out: the one in front of two behind, or the one behind two in front.
    const uint8_t odd = behind == 2 ? 0 : 1;
    // Starting at the odd corner and taking the other two in cyclic order keeps the winding.
    const int k = m_behind[corners[0]] == odd ? 0 : m_behind[corners[1]] == odd ? 1 : 2;
    const int a = corners[k], b = corners[(k + 1) % 3], c = corners[(k + 2) % 3];
    const float za = m_vertices[size_t(a)].z, zb = m_vertices[size_t(b)].z, zc = m_vertices[size_t(c)].z;
    if (behind == 2)
    {
        // Here za is above 0 and zb at most 0, so the divisor cannot be zero. With za 1 and zb -3,
        // t is 0.25 and the new z is 1 + 0.25 * -4 = 0.
        const uint16_t first = AddBetween(a, b, za / (za - zb));
        const uint16_t second = AddBetween(a, c, za / (za - zc));
        out[0] = uint16_t(a), out[1] = first, out[2] = second;
        m_nIndices += 3;
        return;
    }
    const uint16_t i1 = AddBetween(b, a, zb / (zb - za));
    const uint16_t i2 = AddBetween(c, a, zc / (zc - za));
    // The remaining quad i1, b, c, i2 is cut along the edge from c to i1. With zb 3 and za -1, i1
    // lies at t 0.75 from b towards a.
    out[0] = i1, out[1] = uint16_t(b), out[2] = uint16_t(c);
    out[3] = uint16_t(c), out[4] = i2, out[5] = i1;
    m_nIndices += 6;
}
