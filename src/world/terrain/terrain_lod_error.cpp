// The level-of-detail error metric: the world-space error of leaving out each node's centre and
// edge-middle vertices, quantised into 256 levels, and the distance thresholds of those levels.
#include "quorblet/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// Squared distance of p from the line through a and b; 0 when a = b.
float LineDistSq(const tVect3& p, const tVect3& a, const tVect3& b)
{
    const tVect3 ab = a - b;
    const float len = Dot(ab, ab);
    if (len == 0.0f) return 0.0f;
    const tVect3 c = Cross(ab, a - p);
    return Dot(c, c) / len;
}
} // namespace

// The node's centre, x-maximum and z-maximum edge errors into errors; returns the largest.
float cTerrain::NodeError(int block, int depth, int x, int z, float errors[3]) const
{
    const uint16_t* samples = m_blocks[size_t(block)].heights;
    const int cells = 1 << m_levels;
    const int h = 1 << (m_levels - depth - 1);
    const int x0 = 2 * h * x, z0 = 2 * h * z;
    auto point = [&](int sx, int sz)
    {
        return tVect3{float(sx) * m_unitSize.x, float(samples[size_t(sz * m_blockSize + sx)]) * m_unitSize.y,
                      float(sz) * m_unitSize.z};
    };
    const tVect3 centre = point(x0 + h, z0 + h);
    const tVect3 c00 = point(x0, z0), c10 = point(x0 + 2 * h, z0);
    const tVect3 c11 = point(x0 + 2 * h, z0 + 2 * h), c01 = point(x0, z0 + 2 * h);
    const tVect3 right = point(x0 + 2 * h, z0 + h), bottom = point(x0 + h, z0 + 2 * h);
    errors[0] = std::max(LineDistSq(centre, c00, c11), LineDistSq(centre, c10, c01));
    errors[1] = LineDistSq(right, c10, c11);
    if (x0 + 3 * h <= cells)
        errors[1] = std::max(errors[1], LineDistSq(right, centre, point(x0 + 3 * h, z0 + h)));
    errors[2] = LineDistSq(bottom, c11, c01);
    if (z0 + 3 * h <= cells)
        errors[2] = std::max(errors[2], LineDistSq(bottom, centre, point(x0 + h, z0 + 3 * h)));
    return std::max({errors[0], errors[1], errors[2]});
}

void cTerrain::GetMaxErrorRec(int block, int depth, int x, int z, float& maxErr) const
{
    float errors[3];
    maxErr = std::max(maxErr, NodeError(block, depth, x, z, errors));
    if (depth < m_levels - 1)
        for (int i = 0; i < 4; ++i)
            GetMaxErrorRec(block, depth + 1, 2 * x + (i & 1), 2 * z + (i >> 1), maxErr);
}

int cTerrain::SetBlockErrors(int block, int depth, int x, int z)
{
    float errors[3];
    NodeError(block, depth, x, z, errors);
    tTerNode& node = Node(block, depth, x, z);
    node.centerError = uint8_t(ErrorLevel(errors[0]));
    node.rightError = uint8_t(ErrorLevel(errors[1]));
    node.bottomError = uint8_t(ErrorLevel(errors[2]));
    int largest = std::max({node.centerError, node.rightError, node.bottomError});
    if (depth < m_levels - 1)
        for (int i = 0; i < 4; ++i)
            largest = std::max(largest, SetBlockErrors(block, depth + 1, 2 * x + (i & 1), 2 * z + (i >> 1)));
    node.maxError = uint8_t(largest);
    return largest;
}

// The level i with table[i] <= e < table[i + 1] by binary search; a probe equal to e answers at
// once, so a flat terrain's zero errors all land on the first probe.
int cTerrain::ErrorLevel(float e) const
{
    int lo = 0, hi = 255;
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        if (m_errorTable[size_t(mid)] == e) return mid;
        (m_errorTable[size_t(mid)] < e ? lo : hi) = mid;
    }
    return e >= m_errorTable[size_t(hi)] ? hi : lo;
}

void cTerrain::UpdateLodError()
{
    if (!updateLodError) return;
    const double t = 1.0 / std::tan(0.4908738483209163);
    for (size_t i = 0; i < m_errorTable.size(); ++i)
    {
        const float d =
            float(t) * std::sqrt(m_errorTable[i]) / (2.0f * lodError) * scaleStep * m_invUnitSize.x;
        const double squared = double(d) * double(d);
        m_lodDistSq[i] = squared < 2147483648.0 ? std::max(int32_t(squared), int32_t{1}) : INT32_MAX;
    }
    updateLodError = 0;
}

void cTerrain::SetDetail(int level)
{
    const float x = lodDetailTable[std::clamp(level, 0, 4)];
    if (std::fabs(1.0f / x - lodError) > 0.00001f)
    {
        lodError = 1.0f / x;
        updateLodError = 1;
    }
}

void cTerrain::SetLodError(float error)
{
    lodError = error;
    updateLodError = 1;
}
