// Distance classes of static models: models whose definition has a cull size get a fixed-point
// centre and squared radius and one of 256 classes by size; each class has squared far and near
// limits that follow the field of view. Distances are squared in 64 bits, so cameras and models
// far from the origin compare as they do near it.
#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "world/bsp/bsp_model_flags.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <strings.h>

namespace
{
// 2147418112, just below the int32_t maximum of 2147483647, so the negated squared radius fits its
// field.
constexpr double kMaxRadiusSq = 32767.0 * 65536.0;
constexpr float kRoundBias = 0.49999988f;

int64_t ClampToInt32(double x)
{
    // Written as a negated comparison so that NaN also lands on INT_MIN; converting NaN or an
    // out-of-range double to an integer is undefined.
    if (!(x >= double(INT_MIN))) return INT_MIN;
    return x > double(INT_MAX) ? INT_MAX : int64_t(x);
}

// The draw's roundings: the integer nearest to x -/+ 0.49999988, ties to even.
int64_t RoundDown(float x)
{
    return ClampToInt32(std::nearbyint(x - kRoundBias));
}
// 2.1 goes up to 3, while RoundDown takes 2.9 to 2.
int64_t RoundUp(float x)
{
    return ClampToInt32(std::nearbyint(x + kRoundBias));
}

// Works in tenths of a unit: a distance of 100 becomes 1000 and gives 1000000. At 4634 the square
// is 46340 * 46340 = 2147395600, close to the int32_t maximum, so larger distances and NaN get
// INT_MAX.
int32_t LimitSq(float distance)
{
    if (!(distance < 4634.0f)) return INT_MAX;
    const float scaled = 10.0f * distance;
    return int32_t(scaled * scaled);
}
} // namespace

void cBspTree::SetCtbCullSizeMul(float mul)
{
    // Nothing is computed here. UpdateCtbInfo has to run before UpdateCtb, because the limits are
    // made from the classes it builds.
    ctbCullSizeMul = mul;
    updateCtbInfo = updateCtb = 1;
}

void cBspTree::SetCtbCullSize(const char* name, float size)
{
    tBspModelDef* found = nullptr;
    // Case is ignored and the first match wins. A null name matches nothing and is logged as an
    // empty one.
    for (tBspModelDef& def : m_level.modelDefs)
        if (name && strcasecmp(def.name, name) == 0)
        {
            found = &def;
            break;
        }
    if (!found)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "could not set ctb size for %s !\n", name ? name : "");
        return;
    }
    // The sign picks the kind of class and the size is stored without it: negative marks the
    // inverse class, and 0 turns culling off for the definition.
    found->ctbCullSize = std::fabs(size);
    if (size > 0.0f)
        found->flags |= bspflags::DEF_CTB_CULLED;
    else if (size < 0.0f)
        found->flags |= bspflags::DEF_CTB_CULLED | bspflags::DEF_INVERSE_CLASS;
    else
        found->flags &= ~bspflags::DEF_CTB_CULLED;
    updateCtbInfo = 1;
}

float cBspTree::CtbClassSize(const tBspModel& record) const
{
    const tAABB& b = record.bound;
    const float extent = std::max({b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z});
    // An extent of 200 with multiplier 1 and cull size 2 gives 200 / 2 * 0.05 = 5. A larger cull
    // size gives a smaller class, and so a shorter range.
    return extent / (ctbCullSizeMul * m_level.modelDefs[record.def].ctbCullSize) * 0.05f;
}

void cBspTree::UpdateCtbInfo()
{
    if (!updateCtbInfo) return;
    // With m_treeScale 0.01 the factor is 10, the same ten cells per unit that CtbDistanceSq uses
    // for the camera.
    const float mul = 0.1f / m_treeScale;
    float lo = FLT_MAX, hi = -FLT_MAX;
    for (tBspModel& record : m_level.models)
    {
        const int32_t defFlags = m_level.modelDefs[record.def].flags;
        if (!(defFlags & bspflags::DEF_CTB_CULLED)) continue;
        record.flags |= bspflags::MODEL_CLASSED |
                        (defFlags & bspflags::DEF_INVERSE_CLASS ? bspflags::MODEL_INVERSE_CLASS : 0);
        const tVect3 centre = (record.bound.min + record.bound.max) * 0.5f;
        record.cullX = int32_t(RoundDown(centre.x * mul));
        record.cullZ = int32_t(RoundDown(centre.z * mul));
        const int64_t y = RoundDown(centre.y * mul);
        QB_ASSERT(std::llabs(y) < 32768);
        // The height has just 16 bits, unlike the other two axes, so it is clamped.
        record.cullY = int16_t(std::clamp<int64_t>(y, -32767, 32767));
        float v = CtbClassSize(record);
        const double r = double(RoundUp(v * mul * 0.5f));
        // Caps the size at a radius of 46340 cells, whose square 2147395600 still fits under
        // kMaxRadiusSq.
        if (!(r * r <= kMaxRadiusSq)) v = 46340.0f / (mul * 0.5f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        const int64_t radius = RoundUp(v * mul * 0.5f);
        QB_ASSERT(double(radius) * double(radius) <= kMaxRadiusSq);
        record.negCullRadiusSq = int32_t(-std::min<int64_t>(radius * radius, int64_t(kMaxRadiusSq)));
    }
    if (lo != FLT_MAX)
    {
        for (int i = 0; i < 256; ++i)
        {
            const float f = float(i) / 255.0f;
            // Cubic steps put more classes among the small sizes: from 1 to 9, class 128 stands at
            // about 2.01 and class 255 at 9.
            m_ctbClasses[i] = lo + (hi - lo) * (f * f * f);
        }
        // Needs a second pass, since the table depends on the smallest and largest size over all
        // classed models.
        for (tBspModel& record : m_level.models)
            if (record.flags & bspflags::MODEL_CLASSED)
                record.distClass = uint8_t(BinarySearchFloat(m_ctbClasses, CtbClassSize(record), 0, 255));
        updateCtb = 1;
    }
    updateCtbInfo = 0;
}

// A new field of view is taken up only while updateCtb is set; otherwise the old limits stay.
void cBspTree::UpdateCtb(float fov)
{
    if (!updateCtb) return;
    // 0.375 * fov is turned from degrees to radians: 120 gives 45 degrees and k = 1, and a
    // narrower view gives a larger k and longer limits.
    const float k = 1.0f / std::tan(fov * 0.375f * 0.017453292f);
    for (int i = 0; i < 256; ++i)
    {
        const float farLimit = m_ctbClasses[i] * 10.0f * k;
        // The fade band is 2000 tree scales wide: size 5 with k = 1 and scale 0.01 gives far 50
        // and near 30, stored as 250000 and 90000.
        const float nearLimit = std::max(farLimit - m_treeScale * 2000.0f, 0.0f);
        m_ctbLimits[i][0] = LimitSq(farLimit);
        m_ctbLimits[i][1] = LimitSq(nearLimit);
    }
    updateCtb = 0;
}

int64_t cBspTree::CtbDistanceSq(int model, const tVect3& camera) const
{
    const tBspModel& record = m_level.models[size_t(model)];
    const int64_t cell[3] = {ClampToInt32(double(camera.x) * 10.0), ClampToInt32(double(camera.y) * 10.0),
                             ClampToInt32(double(camera.z) * 10.0)};
    // Beyond 2^30 cells on an axis everything is culled anyway; the clamp keeps the sum in range.
    const auto axis = [](int64_t d) { return std::clamp<int64_t>(d, -(int64_t(1) << 30), int64_t(1) << 30); };
    const int64_t dx = axis(cell[0] - record.cullX), dy = axis(cell[1] - record.cullY),
                  dz = axis(cell[2] - record.cullZ);
    // Squared distance less squared radius, so it is negative inside the sphere: 300 cells away
    // with radius 100 gives 90000 - 10000 = 80000.
    return dx * dx + dy * dy + dz * dz + record.negCullRadiusSq;
}

// Returns -1 for a model not to be drawn, otherwise an alpha from 0 to 255. Models without a class
// get 255.
int cBspTree::CtbFadeAlpha(int model, const tVect3& camera) const
{
    const tBspModel& record = m_level.models[size_t(model)];
    if (!(record.flags & bspflags::MODEL_CLASSED)) return 255;
    const int64_t d2 = CtbDistanceSq(model, camera);
    const int64_t farSq = m_ctbLimits[record.distClass][0], nearSq = m_ctbLimits[record.distClass][1];
    float c = 1.0f;
    if (record.flags & bspflags::MODEL_INVERSE_CLASS)
    {
        // The inverse class is hidden up close and appears with distance: with limits 90000 and
        // 250000, a value of 130000 gives c = 0.25 and alpha 63.
        if (d2 < nearSq) return -1;
        if (d2 < farSq) c = 1.0f - float(d2 - farSq) / float(nearSq - farSq);
    }
    else
    {
        if (d2 > farSq) return -1;
        // The same value of 130000 gives c = 0.75 and alpha 191 here. When both limits are equal
        // no value lies between them, so the division by zero is not reached.
        if (d2 > nearSq) c = 1.0f - float(d2 - nearSq) / float(farSq - nearSq);
    }
    return int(255.0f * c);
}
