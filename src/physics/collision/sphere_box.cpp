// Sphere against oriented box, by the region of the sphere's centre in the box's frame: inside,
// beyond one face, beyond an edge or beyond a corner.
#include "quorblet/collision.h"

#include "physics/collision/collision_constants.h"
#include "physics/collision/finite_shapes.h"

#include <cmath>

namespace
{
// One face the centre lies beyond: its axis, its side (+1 or -1) and how far beyond it.
struct tFlaggedFace
{
    int axis;
    float side;
    float beyond;
};

// The faces a box-frame point lies beyond, in axis order.
int FlaggedFaces(const tVect3& local, const _tBox& box, tFlaggedFace faces[3])
{
    const char code = PointRelBox(local, box);
    int count = 0;
    for (int i = 0; i < 3; ++i)
    {
        const int bits = (code >> (2 * i)) & 3;
        if (bits == 0) continue;
        const float side = bits == 1 ? 1.0f : -1.0f;
        faces[count++] = {i, side, side * local[i] - box.halfSize[i]};
    }
    return count;
}

// The centre is inside: the sphere leaves through the nearest face (ties go to the lower axis,
// and a centre on the mid-plane to the positive face).
void InsideContact(const _tSphere& sphere, const tVect3& local, const _tBox& box, tVect3& n, _tColision& out)
{
    int axis = 0;
    float least = box.halfSize[0] - std::fabs(local.x);
    for (int i = 1; i < 3; ++i)
    {
        const float room = box.halfSize[i] - std::fabs(local[i]);
        if (room < least)
        {
            least = room;
            axis = i;
        }
    }
    n = local[axis] >= 0.0f ? box.axis[axis] : -box.axis[axis];
    out.depth = least + sphere.radius;
    out.point = sphere.centre - sphere.radius * n;
}

// Beyond one face: the sphere's point deepest behind that face.
void FaceContact(const _tSphere& sphere, const tVect3& local, const _tBox& box, const tFlaggedFace& face,
                 tVect3& n, _tColision& out)
{
    if (face.beyond >= sphere.radius) return;
    out.depth = sphere.radius - face.beyond;
    n = face.side * box.axis[face.axis];
    tVect3 deepest = local;
    deepest[face.axis] -= face.side * sphere.radius;
    Local2World(deepest, box.center, box.axis, out.point);
}

// Beyond an edge or a corner: the depth is measured from the edge or corner, the normal is the
// diagonal of the flagged faces and the point sits just inside the box along that diagonal.
void DiagonalContact(const _tSphere& sphere, const tVect3& local, const _tBox& box, const tFlaggedFace* faces,
                     int count, tVect3& n, _tColision& out)
{
    float gap2 = 0.0f;
    for (int f = 0; f < count; ++f)
        gap2 += faces[f].beyond * faces[f].beyond;
    if (gap2 >= sphere.radius * sphere.radius) return;
    out.depth = sphere.radius - std::sqrt(gap2);
    const float inset = out.depth * (count == 2 ? collision::kEdgeDiagonal : collision::kCornerDiagonal);
    tVect3 point = local;
    n = nullVect;
    for (int f = 0; f < count; ++f)
    {
        const tFlaggedFace& face = faces[f];
        n += face.side * box.axis[face.axis];
        point[face.axis] = face.side * (box.halfSize[face.axis] - inset);
    }
    VectNor(n);
    Local2World(point, box.center, box.axis, out.point);
}
} // namespace

int SphereVsBox(const _tSphere& sphere, _tBox& box, _tColision& out, int update)
{
    if (!collision::IsFinite(sphere) || !collision::IsFinite(box)) return 0;
    if (update) TransformBox(box);
    out.depth = -1.0f;
    tVect3 local;
    World2Local(sphere.centre, box.center, box.axis, local);

    tFlaggedFace faces[3];
    const int count = FlaggedFaces(local, box, faces);
    tVect3 n = nullVect;
    if (count == 0)
        InsideContact(sphere, local, box, n, out);
    else if (count == 1)
        FaceContact(sphere, local, box, faces[0], n, out);
    else
        DiagonalContact(sphere, local, box, faces, count, n, out);
    // The normal leaves the sphere towards the box.
    out.normal = -n;
    return out.depth > collision::kMinDepth ? 1 : 0;
}
