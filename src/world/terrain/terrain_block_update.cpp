// The block update: each frame the blocks around the camera are refined down to the detail that
// the distance from the update box demands (integer tests in fixed point), skipping what lies
// behind the update box; then the node cache is rebuilt from the enabled nodes.
#include "quorblet/render.h"
#include "quorblet/terrain.h"
#include "world/terrain/terrain_node_bits.h"
#include "world/terrain/terrain_sign_corners.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Chooses how finely each block is divided for the current camera. Mark passes the camera to
// UpdateBlocks, which either does a full update, with a new update box, new fixed-point values in
// m_update and reset blocks, or keeps these and refines for one more view direction. UpdateBlock
// then descends from the root of each visible block in range and enables the vertices whose error
// matters at their distance. Detail adds up between full updates, and CacheBlocks runs at the end,
// once the refinement is done.
constexpr float kUpdateBoxHalf = 10.0f;
constexpr float kClipSnap = 5.0f;
constexpr float kRadiusMargin = 25.95f;

int32_t RoundToFixed(float v)
{
    return TerClampedInt(std::round(v));
}

bool StrictlyInside(const tVect3& p, const tAABB& box)
{
    return p.x > box.min.x && p.x < box.max.x && p.y > box.min.y && p.y < box.max.y && p.z > box.min.z &&
           p.z < box.max.z;
}

// A face of the update box beyond the clip face, or less than 5 units inside it, moves onto it.
void SnapToClip(tAABB& box, const tAABB& clip)
{
    // A camera outside the clip box ends up outside the snapped box too, so it gets a full update
    // on each call. With a clip minimum of 0, a box minimum of 4 moves to 0 while 5 stays.
    for (int a = 0; a < 3; ++a)
    {
        if (box.min[a] < clip.min[a] + kClipSnap) box.min[a] = clip.min[a];
        if (box.max[a] > clip.max[a] - kClipSnap) box.max[a] = clip.max[a];
    }
}
} // namespace

void cTerrain::Mark(const tVect3& camera)
{
    if (!render) return;
    const cRenderCamera& view = render->GetCamera();
    UpdateBlocks(camera, view.GetZAxis(), view.GetFov(), view.GetPlaneFar());
}

void cTerrain::ResetUpdateState()
{
    m_update = tUpdateState{};
    // The cleared state holds no usable box, so the next update has to be a full one.
    m_visChanged = 1;
}

void cTerrain::UpdateBlocks(const tVect3& pos, const tVect3& dir, float fov, float farDistance)
{
    if (m_frozen || m_numBlocks == 0 || m_blockMaps.empty()) return;
    // One sum tests all the inputs, since a NaN or an infinity in any of them carries through.
    if (!std::isfinite(pos.x + pos.y + pos.z + dir.x + dir.y + dir.z + fov + farDistance)) return;
    const float radius = farDistance + kRadiusMargin;
    const float cosHalfFov = std::cos(fov * 0.5f * TER_DEG_TO_RAD);
    bool full = true;
    if (!updateLodError && !m_visChanged && StrictlyInside(pos, m_updateBox))
    {
        // At a field of view of 90 degrees the limit is cos 45. A direction turned less than that
        // from a stored one keeps its view cone in front of the plane that direction was refined
        // against, so there is nothing to add and the function returns.
        const float turnLimit = std::cos((90.0f - fov * 0.5f) * TER_DEG_TO_RAD);
        for (int i = 0; i < m_update.numViewDirs; ++i)
            if (Dot(dir, m_update.viewDirs[size_t(i)]) > turnLimit) return;
        full = false;
    }
    tUpdateState& u = m_update;
    if (full)
    {
        UpdateLodError();
        m_updateBox = tAABB(pos, kUpdateBoxHalf);
        SnapToClip(m_updateBox, m_updateClip);
        m_visChanged = 0;
        const tVect3 lo = (m_updateBox.min - m_pos) * m_invUnitSize,
                     hi = (m_updateBox.max - m_pos) * m_invUnitSize;
        u.boxGrid[0] = lo.x, u.boxGrid[1] = lo.y, u.boxGrid[2] = lo.z;
        u.boxGrid[3] = hi.x, u.boxGrid[4] = hi.y, u.boxGrid[5] = hi.z;
        const tVect3 centre = (m_updateBox.min + m_updateBox.max) * 0.5f;
        // Horizontal fixed-point values are grid steps times scaleStep, the same scale UpdateBlock
        // uses for node centres.
        u.boxCenterX = RoundToFixed((centre.x - m_pos.x) * m_invUnitSize.x * scaleStep);
        u.boxCenterZ = RoundToFixed((centre.z - m_pos.z) * m_invUnitSize.z * scaleStep);
        u.boxHalfX =
            RoundToFixed((m_updateBox.max.x - m_updateBox.min.x) * m_invUnitSize.x * scaleStep * 0.5f);
        u.boxHalfZ =
            RoundToFixed((m_updateBox.max.z - m_updateBox.min.z) * m_invUnitSize.z * scaleStep * 0.5f);
        // Heights are counted in half steps of the node height bytes, so that UpdateBlock can use
        // minHeight + maxHeight as a centre without dividing: sample 32768 becomes 255.
        u.boxCenterY2 = RoundToFixed((centre.y - m_pos.y) * m_invUnitSize.y * 255.0f / 32768.0f);
        u.boxHalfY2 =
            RoundToFixed((m_updateBox.max.y - m_updateBox.min.y) * m_invUnitSize.y * 255.0f / 65536.0f);
        // Turns one such half step, about 128.5 samples, into horizontal fixed-point units. The
        // factor also holds 256, which the shift by 8 in UpdateBlock takes out again.
        u.heightToFixed = RoundToFixed(scaleStep * m_unitSize.y * m_invUnitSize.x * 32896.504f);
        const double range =
            double(m_invUnitSize.x) / double(cosHalfFov) * double(scaleStep) * double(radius);
        // Squared in double, because the result may pass the 32-bit range; it is then held at
        // INT32_MAX. Capping the thresholds with it stops refinement beyond the view range,
        // however large the error.
        const double rangeSq = range * range;
        const int32_t clamp = rangeSq >= 2147483647.0 ? INT32_MAX : int32_t(std::llround(rangeSq));
        for (size_t i = 0; i < m_lodDistSq.size(); ++i)
            m_lodDistSqClamped[i] = std::min(m_lodDistSq[i], clamp);
        u.numViewDirs = 0;
    }
    u.viewDirs[size_t(u.numViewDirs)] = dir;
    // The count goes back to 0 after sixteen directions, and older ones are then no longer
    // compared. That can repeat some refinement but loses no detail.
    u.numViewDirs = (u.numViewDirs + 1) % 16;

    // The plane behind the update box, in fixed-point terms.
    const tVect3 n = -dir;
    int nearCorner[3], farCorner[3];
    terrain_corners::Corners(terrain_corners::SignIndex(n), nearCorner, farCorner);
    const float box[6] = {m_updateBox.min.x, m_updateBox.min.y, m_updateBox.min.z,
                          m_updateBox.max.x, m_updateBox.max.y, m_updateBox.max.z};
    // The plane touches the corner of the update box that lies farthest behind the view, so it
    // holds for any camera position within the box.
    const float dist = terrain_corners::DotCorner(n, box, farCorner);
    // This point lies on the plane only if the view direction has unit length.
    const tVect3 onPlane = n * dist;
    const tVect3 mapped{(onPlane.x - m_pos.x) * m_invUnitSize.x * scaleStep,
                        (onPlane.y - m_pos.y) * m_invUnitSize.y * 255.0f / 32768.0f,
                        (onPlane.z - m_pos.z) * m_invUnitSize.z * scaleStep};
    // The normal is scaled the opposite way to the coordinates, so its dot product with
    // fixed-point positions still measures world units.
    u.backNormal = {n.x * m_unitSize.x / scaleStep, n.y * m_unitSize.y * 128.50197f,
                    n.z * m_unitSize.z / scaleStep};
    u.backDist = Dot(u.backNormal, mapped);
    u.backSign = terrain_corners::SignIndex(u.backNormal);

    // A partial update skips this and so keeps what earlier directions enabled.
    if (full) ResetBlocks();
    const float r = radius / cosHalfFov;
    const float span = float(m_blockSize - 1) * m_unitSize.x, spanZ = float(m_blockSize - 1) * m_unitSize.z;
    const auto first = [](float v) { return std::max(0, TerClampedInt(std::floor(v))); };
    const auto last = [](float v, int count) { return std::clamp(TerClampedInt(std::ceil(v)), 0, count); };
    // The end is exclusive and both ends are held to the grid. With blocks 64 wide, the terrain at
    // 0, the camera at 100 and a reach of 150, columns 0 to 3 are visited.
    const int x0 = first((pos.x - m_pos.x - r) / span), x1 = last((pos.x - m_pos.x + r) / span, m_blocksX);
    const int z0 = first((pos.z - m_pos.z - r) / spanZ), z1 = last((pos.z - m_pos.z + r) / spanZ, m_blocksZ);
    for (int sz = z0; sz < z1; ++sz)
        for (int sx = x0; sx < x1; ++sx)
        {
            const uint16_t b = m_blockGrid[size_t(sx + sz * m_blocksX)];
            if (b == TER_EMPTY_SQUARE || !IsNodeVisible(b, 0, 0, 0)) continue;
            if (full)
            {
                const tTerBlock& block = m_blocks[b];
                // UpdateBlock turns back at invisible nodes, so they are enabled here, once per
                // full update.
                for (int i = 0; i < block.numInvisible; ++i)
                    EnableBlock(b, TerCodeDepth(block.invisible[i]), TerCodeX(block.invisible[i]),
                                TerCodeZ(block.invisible[i]));
            }
            UpdateBlock(b, 0, 0, 0, true);
            tTerNode& root = Node(b, 0, 0, 0);
            // A visible block gets at least its root, even when its errors are too small to enable
            // a vertex.
            if (!(root.flags & TER_NODE_CENTRE))
            {
                root.flags |= TER_NODE_CENTRE;
                if (!(root.flags & TER_NODE_ENABLED)) EnableBlock(b, 0, 0, 0);
            }
        }
    CacheBlocks();
}

// Compares the node's distance from the update box with the threshold for its error, first for the
// whole subtree and then for its own vertices, and goes on to the children. Everything is measured
// from the box rather than the camera, so the result holds while the camera stays inside it.
void cTerrain::UpdateBlock(int block, int depth, int x, int z, bool backPlaneTest)
{
    if (!IsNodeVisible(block, depth, x, z)) return;
    const tTerNode& node = Node(block, depth, x, z);
    if (node.flags & (TER_NODE_INVISIBLE | TER_NODE_SETTLED)) return;
    const tUpdateState& u = m_update;
    const int64_t step = TerClampedInt(scaleStep);
    // Half the node's side in fixed point, while side below is the full side in grid steps: with 5
    // levels and a block size of 33, a node at depth 1 has 8 and 16.
    const int64_t g = int64_t((m_blockSize - 1) >> (depth + 1)) * step;
    const int64_t side = int64_t(1) << (m_levels - depth);
    const tTerBlock& record = m_blocks[size_t(block)];
    const int64_t cx = ((int64_t(record.x) << m_levels) + x * side) * step + g;
    const int64_t cz = ((int64_t(record.z) << m_levels) + z * side) * step + g;
    // The gap between node and box along x: centres 100 apart with half sizes of 20 and 30 leave
    // 50. Zero or less means they overlap on this axis, which then adds nothing to the distance.
    const int64_t dx = std::llabs(cx - u.boxCenterX) - u.boxHalfX - g;
    const int64_t dz = std::llabs(cz - u.boxCenterZ) - u.boxHalfZ - g;
    // Thresholds are 32-bit: a node farther than their root in x or z is out of reach.
    constexpr int64_t kReach = 46341;
    if (dx > kReach || dz > kReach) return;
    int64_t d2 = (dx > 0 ? dx * dx : 0) + (dz > 0 ? dz * dz : 0);
    // Ends the whole branch, which is right only while maxError is no smaller than the errors of
    // the nodes below.
    if (m_lodDistSqClamped[node.maxError] < d2) return;
    // In half steps of the height bytes, the sum is the node's centre and the difference its half
    // height: bounds 10 and 30 give 40 and 20.
    const int64_t dy = std::llabs(int64_t(node.maxHeight) + node.minHeight - u.boxCenterY2) - u.boxHalfY2 -
                       (node.maxHeight - node.minHeight);
    if (dy > 0)
    {
        const int64_t h = (int64_t(u.heightToFixed) * dy) >> 8;
        if (h > kReach) return;
        d2 += h * h;
        if (m_lodDistSqClamped[node.maxError] < d2) return;
    }
    if (backPlaneTest)
    {
        const float box[6] = {float(cx - g), 2.0f * node.minHeight, float(cz - g),
                              float(cx + g), 2.0f * node.maxHeight, float(cz + g)};
        int nearCorner[3], farCorner[3];
        terrain_corners::Corners(u.backSign, nearCorner, farCorner);
        // The plane's normal points backwards, so a node whose nearest corner reaches the plane
        // lies wholly behind it and can wait for another view direction.
        if (terrain_corners::DotCorner(u.backNormal, box, nearCorner) >= u.backDist) return;
        if (terrain_corners::DotCorner(u.backNormal, box, farCorner) <= u.backDist)
        {
            // The node lies wholly in front, so its whole branch is refined in this call without
            // further plane tests. Later partial updates can skip it, because the box and
            // thresholds stay the same.
            Node(block, depth, x, z).flags |= TER_NODE_SETTLED;
            backPlaneTest = false;
        }
    }
    const struct
    {
        uint16_t bit;
        uint8_t tTerNode::*error;
        int vertex;
    } vertices[3] = {{TER_NODE_RIGHT_MIDDLE, &tTerNode::rightError, 3},
                     {TER_NODE_BOTTOM_MIDDLE, &tTerNode::bottomError, 4},
                     {TER_NODE_CENTRE, &tTerNode::centerError, 0}};
    for (const auto& v : vertices)
        if (!(Node(block, depth, x, z).flags & v.bit) && d2 < m_lodDistSqClamped[node.*v.error])
            EnableVertex(block, depth, x, z, v.vertex);
    if (depth < m_levels - 1)
        for (int i = 0; i < 4; ++i)
            UpdateBlock(block, depth + 1, 2 * x + (i & 1), 2 * z + (i >> 1), backPlaneTest);
}
