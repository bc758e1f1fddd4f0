// Focus slices and depth values of the depth-of-field pipeline.
#include "render/dx/pipelines/dof_slices.h"

#include <algorithm>

namespace
{
// Does the arithmetic for depth of field without touching the device. ComputeFocusSlices picks
// eight view distances and their blur amounts, DepthFromDistance turns a distance into the value
// the depth test compares, and MapRectTexelCentres gives a quad its texture coordinates. The
// functions share no state.
constexpr float kFocusSliceFractions[tFocusSlices::COUNT] = {
    0.0f, 1.0f / 7.0f, 2.0f / 7.0f, 3.0f / 7.0f, 4.0f / 7.0f, 5.0f / 7.0f, 6.0f / 7.0f, 1.0f};

// Eight slices evenly from start to end (the last on the end itself), blurred by distance from
// the focus.
tFocusSlices EvenFocusSlices(float start, float end, float focus, float k)
{
    tFocusSlices slices{};
    for (int i = 0; i < tFocusSlices::COUNT; ++i)
    {
        const float distance =
            i == tFocusSlices::COUNT - 1 ? end : start + (end - start) * kFocusSliceFractions[i];
        slices.distance[i] = distance;
        slices.blur[i] = k * (distance > focus ? distance - focus : focus - distance);
    }
    slices.focus = -1;
    return slices;
}
} // namespace

tFocusSlices ComputeFocusSlices(float focus, float range, float zNear, float zFar)
{
    // Blur grows linearly from 0 at the focus to 1 at range away from it.
    const float k = 1.0f / range;
    if (focus <= zNear) return EvenFocusSlices(zNear, std::min(zFar, focus + range), focus, k);
    if (focus >= zFar) return EvenFocusSlices(std::max(zNear, focus - range), zFar, focus, k);

    const float nearEnd = std::max(zNear, focus - range), farEnd = std::min(zFar, focus + range);
    const float a = std::clamp(k * (focus - nearEnd) / nearEnd, 0.0f, 1.0f);
    const float b = std::clamp(k * (farEnd - focus) / farEnd, 0.0f, 1.0f);
    // Both sides are at least a little blurred, so a + b > 0; the guard keeps a NaN out.
    const int split = a + b > 0.0f ? int(5.0f * a / (a + b)) : 2;
    const int nearCount = 1 + split, farCount = 6 - split;
    tFocusSlices slices{};
    for (int i = 0; i < nearCount; ++i)
    {
        slices.distance[i] = nearEnd + (focus - nearEnd) * float(i) / float(nearCount);
        slices.blur[i] = k * (focus - slices.distance[i]);
    }
    slices.distance[nearCount] = focus;
    slices.blur[nearCount] = 0.0f;
    for (int j = 1; j <= farCount; ++j)
    {
        slices.distance[nearCount + j] = focus + (farEnd - focus) * float(j) / float(farCount);
        slices.blur[nearCount + j] = k * (slices.distance[nearCount + j] - focus);
    }
    slices.focus = nearCount;
    return slices;
}

float DepthFromDistance(float distance, float zNear, float zFar)
{
    if (distance < 0.0f) return 0.0f;
    const float q = zFar / (zFar - zNear);
    // With near 1 and far 100, distance 10 gives about 0.909.
    return std::clamp((distance * q - zNear * q) / distance, 0.0f, 1.0f);
}

tQuadCoordinates MapRectTexelCentres(const tTexelArea& s, float w, float h)
{
    // Stretching by w / (w - 1) makes pixel w - 1 sample exactly at right - 0.5.
    return {(s.left + 0.5f) / s.textureWidth, (s.top + 0.5f) / s.textureHeight,
            (s.left + 0.5f + w * (s.right - 0.5f - (s.left + 0.5f)) / (w - 1)) / s.textureWidth,
            (s.top + 0.5f + h * (s.bottom - 0.5f - (s.top + 0.5f)) / (h - 1)) / s.textureHeight};
}
