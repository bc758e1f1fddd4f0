// The three decal shapes of the decal-carrying mesh kinds: a textured quad, a quad of positions
// and a clip volume of six inward planes around the decal's position.
#include "quorblet/mesh.h"

#include "quorblet/random.h"

#include <cmath>

namespace
{
constexpr float DEG_TO_RAD = 3.14159265358979f / 180.0f;
constexpr float DECAL_HALF_DEPTH = 0.1f;

// R x M with R the turn about z by a random whole number of degrees.
void RandomlyTurn(m4x4& matrix)
{
    const float angle = static_cast<float>(Rand() % 360) * DEG_TO_RAD;
    const float c = std::cos(angle), s = std::sin(angle);
    const m4x4 turn{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    matrix = turn * matrix;
}

// The quad's corners (-h, -h), (h, -h), (h, h), (-h, h) in the decal's plane, through the matrix.
void QuadCorners(const tDecalStyle& style, m4x4& matrix, tVect3 (&corner)[4])
{
    const float h = style.minSize * 0.5f;
    if (style.randomRotation) RandomlyTurn(matrix);
    const tVect3 local[4] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    for (int i = 0; i < 4; ++i)
        corner[i] = local[i] * matrix;
}

_tPlane InwardPlane(const tVect3& normal, const tVect3& through)
{
    _tPlane plane;
    plane.normal = normal;
    plane.d = normal | through;
    plane.SetOct();
    return plane;
}
} // namespace

void cMesh::MakeDecal(tVXMesh (&quad)[4], const tDecalStyle& style, m4x4 matrix, const tVect3& normal)
{
    tVect3 corner[4];
    QuadCorners(style, matrix, corner);
    const float u[4] = {style.texC, style.texA, style.texA, style.texC};
    const float v[4] = {style.texD, style.texD, style.texB, style.texB};
    for (int i = 0; i < 4; ++i)
        quad[i] = {corner[i], normal, u[i], v[i]};
}

void cMesh::MakeDecal(tVect3 (&quad)[4], const tDecalStyle& style, m4x4 matrix)
{
    QuadCorners(style, matrix, quad);
}

void cMesh::MakeDecal(const tDecalStyle& style, const tVect3& position, const tVect3& direction,
                      _tPlane (&planes)[6], m4x4& matrix)
{
    Dir2Mat(direction, matrix);
    const float r = static_cast<float>(Rand()) * (1.0f / 32767.0f);
    const float half = (style.minSize + r * (style.maxSize - style.minSize)) * 0.5f;
    if (style.randomRotation) RandomlyTurn(matrix);
    const float scale[3] = {half, half, DECAL_HALF_DEPTH};
    for (int row = 0; row < 3; ++row)
        matrix.SetRow(row, matrix.Row(row) * scale[row]);
    matrix.SetRow(3, position);
    for (int row = 0; row < 3; ++row)
    {
        const tVect3 axis = matrix.Row(row);
        planes[2 * row] = InwardPlane(axis, position - axis);
        planes[2 * row + 1] = InwardPlane(-axis, position + axis);
    }
}
