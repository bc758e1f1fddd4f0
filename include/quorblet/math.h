// The whole math library: scalars, vectors, matrices, quaternions, planes, boxes, rays, spheres,
// angle helpers and random numbers.
#pragma once

#include "quorblet/angles.h"
#include "quorblet/box.h"
#include "quorblet/generic_matrix.h"
#include "quorblet/geometry.h"
#include "quorblet/math_util.h"
#include "quorblet/matrix.h"
#include "quorblet/plane.h"
#include "quorblet/quaternion.h"
#include "quorblet/random.h"
#include "quorblet/vector.h"
