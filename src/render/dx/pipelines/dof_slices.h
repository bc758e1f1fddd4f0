// The arithmetic of the depth-of-field pipeline: the eight focus slices (view distances and blur
// amounts) around the focus distance, the depth-buffer value of a view distance, and the texture
// coordinates that put a quad's first and last pixel centres on texel centres.
#pragma once

#include "render/dx/pipelines/dof_bloom_frame.h"

struct tFocusSlices
{
    static constexpr int COUNT = 8;
    float distance[COUNT];
    float blur[COUNT];
    int focus; // index of the slice at the focus distance; -1 when the focus is outside the view
};

// Focus F and blur range R (R > 0) within the camera's z-near and z-far (0 < zNear < zFar).
tFocusSlices ComputeFocusSlices(float focus, float range, float zNear, float zFar);

// The depth-buffer value of view distance d under the projection from zNear to zFar, 0 ... 1.
float DepthFromDistance(float distance, float zNear, float zFar);

// A source area from texel (c, d) to (e, f) of an a x b texture over a w x h pixel quad
// (w, h >= 2).
struct tTexelArea
{
    float textureWidth, textureHeight;
    float left, top, right, bottom;
};
tQuadCoordinates MapRectTexelCentres(const tTexelArea& source, float w, float h);
