// The draw profiler: from a sample point in every leaf, the level is drawn in 16 directions and
// each direction's mean draw time is logged and written to the profile file.
#include "quorblet/bsp_tree.h"
#include "quorblet/log_channels.h"

#include "quorblet/clock.h"
#include "quorblet/debug_system.h"
#include "quorblet/render.h"
#include "quorblet/render_camera.h"
#include "quorblet/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
// Measures how long drawing takes around the level. DrawProfile picks an open point in each leaf
// that isn't flagged out, puts a 90-degree camera there and lets TimeProfileLeaf turn it through
// the directions. The results gather in one array with a fixed block per leaf and are written
// after the last leaf, behind a three-integer header. Draw mode, switches and camera are changed
// for the run, so they are saved before it and put back at the end.
constexpr uint32_t kProfileMagic = 0xEEEEEEE1u;
constexpr int kDirections = 16;
constexpr int kOffsets = 225;
constexpr uint32_t kSolidMask = 0x107ABD;

// Lets unique_ptr close the file on each way out. It doesn't call the deleter for a null pointer,
// so no test is needed here.
struct tFileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Writes the lowest byte first whatever the machine's own order: 0xEEEEEEE1 is stored as E1 EE EE
// EE.
void PutInt(std::FILE* file, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    std::fwrite(bytes, 1, 4, file);
}

// Offsets ((i + 1) / 16, (j + 1) / 16), nearest to the middle first; x and z interleaved.
void MakeOffsets(float* out)
{
    struct tOffset
    {
        float x, z;
    } offsets[kOffsets];
    for (int i = 0; i < 15; ++i)
        for (int j = 0; j < 15; ++j)
            offsets[i * 15 + j] = {float(i + 1) / 16.0f, float(j + 1) / 16.0f};
    // The middle point, i = j = 7, gives 8 / 16 = 0.5 on both axes and sorts first. Many points
    // share a distance; the stable sort keeps those in grid order, so the choice of sample points
    // is repeatable.
    std::stable_sort(offsets, offsets + kOffsets,
                     [](const tOffset& a, const tOffset& b)
                     { return std::hypot(a.x - 0.5f, a.z - 0.5f) < std::hypot(b.x - 0.5f, b.z - 0.5f); });
    for (int k = 0; k < kOffsets; ++k)
    {
        out[2 * k] = offsets[k].x;
        out[2 * k + 1] = offsets[k].z;
    }
}

// Directions 0 to 7 are level and 8 to 15 repeat the same headings tilted down. Direction 8 is (1,
// -1, 0) scaled to unit length, 45 degrees below level; the diagonal headings tilt less, since
// their level part is longer.
tVect3 Direction(int d)
{
    static const float kXZ[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    tVect3 v{kXZ[d & 7][0], d < 8 ? 0.0f : -1.0f, kXZ[d & 7][1]};
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return v * (1.0f / length);
}
} // namespace

// Tries the middle of the leaf first (k = -1), then the offsets outward from it, and returns false
// when none is open. The point left behind by a failure is not usable.
bool cBspTree::ProfilePoint(int leaf, float height, const float* offsets, tVect3& point) const
{
    const tAABB& box = m_level.leafs[size_t(leaf)].bound;
    for (int k = -1; k < kOffsets; ++k)
    {
        const float fx = k < 0 ? 0.5f : offsets[2 * k], fz = k < 0 ? 0.5f : offsets[2 * k + 1];
        point = {box.min.x + (box.max.x - box.min.x) * fx, 0.0f, box.min.z + (box.max.z - box.min.z) * fz};
        float ground = 0.0f;
        const bool hasGround = m_terrain && m_terrain->GetHeight(point.x, point.z, ground);
        point.y = hasGround ? ground + height : (box.min.y + box.max.y) * 0.5f;
        // Keeps the point half a unit inside the box. In a box less than one unit high the upper
        // limit would fall below the lower, which std::clamp does not allow, so the max raises it:
        // for 0 to 0.6 both limits become 0.5.
        point.y = std::clamp(point.y, box.min.y + 0.5f, std::max(box.min.y + 0.5f, box.max.y - 0.5f));
        // The clamp may have pushed the point down to or under the terrain, so it must also clear
        // the ground by 0.1.
        if (!PointInSolid(point, kSolidMask) && !(hasGround && ground + 0.1f > point.y)) return true;
    }
    return false;
}

void cBspTree::TimeProfileLeaf(int leaf, int repeats, int32_t* times)
{
    cRenderCamera camera = render->GetCamera();
    const unsigned background = m_level.fog.on ? m_level.fog.color : 0xFF000000u;
    const auto frame = [&]()
    {
        render->SetCamera(camera);
        // Without useFlush the timing covers Draw alone, with no clear or flip.
        if (!useFlush)
        {
            Draw();
            return;
        }
        render->BeginFrame();
        render->Clear(3, 1.0f, background, 0);
        Draw();
        render->EndFrame();
        render->Flip();
    };
    // One frame is drawn untimed before measuring starts.
    frame();
    // With useFlush, three more rounds wrap past the last direction: rounds 16 to 18 time
    // directions 0 to 2 again and overwrite their first results.
    const int timed = useFlush ? kDirections + 3 : kDirections;
    for (int t = 0; t < timed; ++t)
    {
        const int d = t % kDirections;
        camera.SetRotation(Direction(d), 0.0f);
        const unsigned start = SystemTimeMs();
        for (int r = 0; r < repeats; ++r)
            frame();
        // The mean is in whole milliseconds, rounded down: 50 ms over 8 repeats gives 6. The max
        // keeps a repeat count of 0 from dividing by zero.
        times[d] = int32_t((SystemTimeMs() - start) / unsigned(std::max(repeats, 1)));
    }
    cDebugSystem::SendToLog(
        LOG_CHANNEL_BSP, "leaf %d/%d; times %d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", leaf,
        GetNumLeafs(), times[0], times[1], times[2], times[3], times[4], times[5], times[6], times[7],
        times[8], times[9], times[10], times[11], times[12], times[13], times[14], times[15]);
}

void cBspTree::DrawProfile(const char* path, float height, int repeats)
{
    if (!render) return;
    std::unique_ptr<std::FILE, tFileCloser> file;
    // A null path still runs the profile and logs it. A file that can't be opened ends the call
    // before any setting has changed.
    if (path)
    {
        file.reset(std::fopen(path, "wb"));
        if (!file) return;
        PutInt(file.get(), kProfileMagic);
        PutInt(file.get(), uint32_t(m_level.info.buildId));
        PutInt(file.get(), kDirections);
    }
    float offsets[2 * kOffsets];
    MakeOffsets(offsets);
    const cRenderCamera restore = render->GetCamera();
    cRenderCamera profiling = restore;
    profiling.SetFov(90.0f);
    const int savedMode = drawmode;
    const uint32_t savedFlags = GetDrawFlags();
    drawmode = 1;
    SetDrawFlags(PROFILE_DRAW_FLAGS);
    // Must follow SetDrawFlags, which writes drawEnts too. Restoring the saved word later brings
    // the old setting back.
    drawEnts = 0;
    // Leaves that are skipped keep -1 in their 16 slots, so positions stay fixed: leaf n starts at
    // byte 12 + 64 * n of the file.
    std::vector<int32_t> times(size_t(GetNumLeafs()) * kDirections, -1);
    for (int leaf = 0; leaf < GetNumLeafs(); ++leaf)
    {
        if (m_level.leafs[size_t(leaf)].flags & 0x1) continue;
        tVect3 point;
        if (!ProfilePoint(leaf, height, offsets, point))
        {
            cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "leaf %d/%d in solid\n", leaf, GetNumLeafs());
            continue;
        }
        profiling.SetPosition(point);
        render->SetCamera(profiling);
        TimeProfileLeaf(leaf, repeats, times.data() + size_t(leaf) * kDirections);
    }
    if (file)
        for (int32_t t : times)
            PutInt(file.get(), uint32_t(t));
    drawmode = savedMode;
    SetDrawFlags(savedFlags);
    render->SetCamera(restore);
}
