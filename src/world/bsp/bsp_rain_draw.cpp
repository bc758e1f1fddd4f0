// cBspRain per frame: the clock and splash starts, the streak quads of the visible leaves, and the
// splash meshes.
#include "quorblet/bsp_rain.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/random.h"
#include "quorblet/render.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
// Draws the rain of one level for a frame. Draw gathers the visible leaves and hands them to
// DrawLeafs, which reads the clock, starts new splashes and stores the camera values the later
// steps use. Each leaf then pushes its streaks as camera-facing quads and queues the splashes
// still running, which are drawn together at the end. A frame number stamped on each streak keeps
// one that is listed in several leaves from being drawn twice.
double SteadySeconds()
{
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A uniform streak index, also for counts past the generator's 15 bits.
int PickDrop(int count)
{
    // Two 15-bit draws are joined into 30 bits once the count passes 32768. The count must not be
    // zero, because it divides below; StartSplashes returns before that.
    const uint32_t r = count > 0x8000 ? uint32_t(Rand()) << 15 | uint32_t(Rand()) : uint32_t(Rand());
    return int(r % uint32_t(count));
}

constexpr unsigned STREAK_WIRE_COLOUR = 0xFFFF0000u;

// Doubles the three low channels, each capped at 255, and leaves the top byte zero so that the
// caller can put its own alpha there: 0xFF40A010 becomes 0x0080FF20.
uint32_t Brightened(uint32_t colour)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= std::min<uint32_t>(((colour >> shift) & 0xFF) * 2, 255) << shift;
    return out;
}
} // namespace

// Clock and time are static, so all rains share them.
cBspRain::tClock cBspRain::m_clock = SteadySeconds;
double cBspRain::m_time = 0.0;

void cBspRain::SetClock(tClock clock)
{
    m_clock = clock ? clock : SteadySeconds;
}

// Builds the splash shape once: three rings of five points, the first collapsed to the centre,
// rising and fading outwards. Five triangles join the centre to the middle ring and ten form the
// outer band, 45 indices in all.
void cBspRain::CreateSlopMesh()
{
    constexpr float radius[3] = {0.0f, 0.125f, 0.25f}, height[3] = {0.0f, 0.07f, 0.25f};
    constexpr uint32_t alpha[3] = {0xFF, 0x88, 0x00};
    for (int ring = 0; ring < 3; ++ring)
        for (int k = 0; k < 5; ++k)
        {
            const float angle = 2.0f * 3.14159265f * float(k) / 5.0f;
            tVXColor& v = m_splashMesh[ring * 5 + k];
            v.pos = tVect3(radius[ring] * std::sin(angle), height[ring], radius[ring] * std::cos(angle));
            v.color = alpha[ring] << 24 | 0xFFFFFF;
            v.u = 0.2f * float(k);
            v.v = 0.5f * float(ring);
        }
    uint16_t* out = m_splashIndices;
    for (int k = 0; k < 5; ++k)
    {
        // The remainder closes the ring: for k = 4 the next point is 0 again.
        const uint16_t a = uint16_t(k), b = uint16_t((k + 1) % 5);
        *out++ = a, *out++ = uint16_t(a + 5), *out++ = uint16_t(b + 5);
    }
    for (int k = 0; k < 5; ++k)
    {
        const uint16_t a = uint16_t(k), b = uint16_t((k + 1) % 5);
        *out++ = uint16_t(a + 5), *out++ = uint16_t(a + 10), *out++ = uint16_t(b + 10);
        *out++ = uint16_t(a + 5), *out++ = uint16_t(b + 10), *out++ = uint16_t(b + 5);
    }
    // The working copy takes its texture coordinates from here; DrawSlops later rewrites just
    // position and colour.
    std::copy(std::begin(m_splashMesh), std::end(m_splashMesh), m_splashWork);
}

// Starts splashes at half the streak count per second, so a streak is picked about once in two
// seconds on average. The starts due are computed from the time passed, not from the number of
// frames.
void cBspRain::StartSplashes(double now)
{
    // On the first call, or when the clock has gone back, counting begins now and nothing is due.
    if (m_lastSpawnTime < 0.0 || now < m_lastSpawnTime) m_lastSpawnTime = now;
    const int count = GetDropCount();
    if (count == 0) return;
    const double rate = double(count) * 0.5;
    double due = (now - m_lastSpawnTime) * rate;
    // After a stall, one pass over the streaks (two seconds' worth) and the clock caught up.
    if (due > double(count))
    {
        due = double(count);
        m_lastSpawnTime = now;
    }
    const int starts = int(due);
    // Moves on by the time of the whole starts only, so the fraction carries over. With 100
    // streaks the rate is 50: after 0.05 s 2.5 are due, 2 start, and the mark advances 0.04 s.
    if (m_lastSpawnTime != now) m_lastSpawnTime += double(starts) / rate;
    for (int n = 0; n < starts; ++n)
    {
        tRainDrop& drop = m_drops[size_t(PickDrop(count))];
        // A pick is spent without effect on a streak that does not splash or whose last splash is
        // still running.
        if ((drop.flags & RAIN_DROP_SPLASHES) && double(drop.splashTime) + SPLASH_LIFE < now)
            drop.splashTime = float(now);
    }
}

bool cBspRain::LeafInReach(int leaf) const
{
    if (m_drawDistance == 0.0f) return true;
    const tAABB& bound = m_level->Level().leafs[size_t(leaf)].bound;
    const int* nearest = tAABB::octLUT[VectOct(m_camDir)][0];
    const tVect3 corner(bound.v(nearest[0]), bound.v(nearest[1]), bound.v(nearest[2]));
    // Compares depth along the view direction, not true distance, so a corner behind the camera
    // gives a negative depth and passes.
    return Dot(m_camDir, corner) - Dot(m_camDir, m_camPos) < m_drawDistance;
}

void cBspRain::Draw()
{
    if (!render || !m_level || m_drops.empty()) return;
    const tBspFlush& pass = m_level->GetFlush();
    std::vector<int>& leafs = m_visible;
    leafs.clear();
    for (int i = 0; i < pass.numVisLeafs && size_t(i) < pass.visLeafs.size(); ++i)
        leafs.push_back(pass.visLeafs[size_t(i)].leaf);
    DrawLeafs(leafs.data(), int(leafs.size()));
}

void cBspRain::DrawLeafs(const int* leafs, int count)
{
    if (!render || !m_level || m_drops.empty()) return;
    // The time is fixed once here, so starting, selecting and fading splashes agree within the
    // frame.
    m_time = m_clock();
    StartSplashes(m_time);
    m_camPos = render->GetCameraPos();
    m_camDir = render->GetCameraZAxis();
    // Horizontal and at right angles to the view direction, half a streak's width long; it is
    // taken off one side and added to the other.
    m_sideOffset = Unit(tVect3(m_camDir.z, 0, -m_camDir.x)) * (m_dropWidth * 0.5f);
    m_splashCount = 0;
    const int leafCount = static_cast<int>(m_leafDrops.size());
    if (cBspTree::drawmode & 1)
    {
        render->SetShader(m_rainShader);
        for (int i = 0; i < count; ++i)
            if (leafs[i] >= 0 && leafs[i] < leafCount && LeafInReach(leafs[i])) DrawLeaf(leafs[i]);
    }
    else
    {
        const auto& levelLeafs = m_level->Level().leafs;
        // The wire view ignores the list passed in and takes the leaves stamped with the current
        // draw frame.
        for (int leaf = 0; leaf < leafCount && size_t(leaf) < levelLeafs.size(); ++leaf)
            if (int(levelLeafs[size_t(leaf)].drawFrame) == m_level->GetDrawFrame()) DrawLeafWire(leaf);
    }
    DrawSlops();
}

void cBspRain::DrawLeaf(int leaf)
{
    static uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    const int frame = m_level->GetDrawFrame();
    for (uint16_t index : m_leafDrops[size_t(leaf)])
    {
        tRainDrop& drop = m_drops[index];
        if (drop.drawFrame == frame) continue;
        drop.drawFrame = frame;
        // The corners run round the quad, two at the top and then two at the bottom, as the
        // indices 0 1 2 and 0 2 3 expect.
        tVXBsp v[4] = {drop.top, drop.top, drop.bottom, drop.bottom};
        v[0].pos -= m_sideOffset, v[1].pos += m_sideOffset, v[2].pos += m_sideOffset,
            v[3].pos -= m_sideOffset;
        v[0].u2 = 0.0f, v[1].u2 = 0.5f, v[2].u2 = 0.5f, v[3].u2 = 0.0f;
        render->PushDynamicElements(v, 4, quad, 6, RENDER_VERTEX_BSP, RENDER_PRIMITIVE_TRILIST, 2, 1);
        if (double(drop.splashTime) <= m_time && m_time < double(drop.splashTime) + SPLASH_LIFE)
            AddSlop(drop);
    }
}

void cBspRain::DrawLeafWire(int leaf)
{
    const int frame = m_level->GetDrawFrame();
    for (uint16_t index : m_leafDrops[size_t(leaf)])
    {
        tRainDrop& drop = m_drops[index];
        if (drop.drawFrame == frame) continue;
        drop.drawFrame = frame;
        const tVect3 c[4] = {drop.top.pos - m_sideOffset, drop.top.pos + m_sideOffset,
                             drop.bottom.pos + m_sideOffset, drop.bottom.pos - m_sideOffset};
        for (int k = 0; k < 4; ++k)
            render->DrawLine3D(c[k], c[(k + 1) % 4], STREAK_WIRE_COLOUR);
    }
}

void cBspRain::AddSlop(const tRainDrop& drop)
{
    // Splashes beyond the fixed capacity are dropped for this frame.
    if (m_splashCount >= MAX_SPLASHES) return;
    m_splashes[size_t(m_splashCount++)] = {drop.bottom.pos, drop.splashTime, drop.surface};
}

void cBspRain::DrawSlops()
{
    if (m_splashCount == 0) return;
    render->SetShader(m_splashShader);
    const int surfaces = static_cast<int>(m_level->Level().surfInfos.size());
    for (int i = 0; i < m_splashCount; ++i)
    {
        const tRainSplash& splash = m_splashes[size_t(i)];
        // Falls from 1 to 0 over a tenth of a second: 0.03 s after the start it is 0.7.
        const float fade = std::clamp(1.0f - float(m_time - double(splash.start)) * 10.0f, 0.0f, 1.0f);
        // White stands in when the splash has no valid surface to take a colour from.
        uint32_t colour = 0xFFFFFFFFu;
        if (splash.surface >= 0 && splash.surface < surfaces)
            m_level->GetSurfaceColor(splash.surface, splash.pos, colour);
        const uint32_t rgb = Brightened(colour);
        for (int k = 0; k < SPLASH_VERTICES; ++k)
        {
            m_splashWork[k].pos = m_splashMesh[k].pos + splash.pos;
            // The mesh's own alpha is scaled by the fade: 0x88 at 0.7 gives 95.
            m_splashWork[k].color = uint32_t(float(m_splashMesh[k].color >> 24) * fade) << 24 | rgb;
        }
        render->PushDynamicElements(m_splashWork, SPLASH_VERTICES, m_splashIndices, SPLASH_INDICES,
                                    RENDER_VERTEX_COLOR, RENDER_PRIMITIVE_TRILIST, 15, 1);
    }
}
