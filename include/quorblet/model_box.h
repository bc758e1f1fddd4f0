// Axis-aligned boxes of the model code and their eight corners. Corners 0 to 3 lie on the face
// y = max, 4 to 7 on y = min, each face in the (x, z) order (max, max), (min, max), (min, min),
// (max, min); corner i + 4 lies below corner i.
#pragma once

#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/vector.h"

// Swaps min and max on every axis where min > max.
void NormalizeAABB(tAABB& box);
void AABB2OOBB(const tAABB& box, tVect3 (&corners)[8]);
// The corners transformed by the matrix (row vectors).
void AABB2OOBB(const tAABB& box, tVect3 (&corners)[8], const m4x4& matrix);
void OOBB2AABB(const tVect3 (&corners)[8], tAABB& box);
void OOBB2AABB(const tVect3 (&corners)[8], tAABB& box, const m4x4& matrix);
// The box enclosing the transformed box.
void TransformAABB(const tAABB& box, const m4x4& matrix, tAABB& out);
// Least and greatest dot product of the axis with the box's corners.
void ProjectAABBOnAxis(const tAABB& box, const tVect3& axis, float& min, float& max);

// The twelve edges as debug lines of the renderer, when there is one.
void DrawBox(const tVect3 (&corners)[8], unsigned colour);
void DrawBox(const tAABB& box, unsigned colour);
void DrawBox(const tAABB& box, const m4x4& matrix, unsigned colour);
