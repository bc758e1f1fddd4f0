// Rain and projected shadows.
// Rain: 10,000 streaks over a grid of rooms, the streaks of 200 visible leaves drawn per frame into
// a device that draws nothing, against writing all 10,000 quads with no leaf lists and no culling
// (the "quads" counter gives the work of each side, and the ratio per quad).
// Shadows: directional shadows of 100 objects on a 64k-triangle heightfield through the bucketed
// receiver, against the brute-force projection: every triangle tested against the shadow volume
// and clipped, for each object. Both sides produce the same triangles (checked before timing).
#include "bsp_grid_level.h"
#include "ratio_reporter.h"

#include "quorblet/bsp_clip.h"
#include "quorblet/bsp_rain.h"
#include "quorblet/bsp_shadows.h"
#include "quorblet/render_camera.h"
#include "quorblet/render_null.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
constexpr int kStreaks = 10000;
constexpr int kVisibleLeafs = 200;
constexpr int kObjects = 100;
constexpr int kGround = 181; // cells a side: 2 x 181 x 181 = 65,522 triangles

// The rain object keeps working with the tree it is given in SetMap, so both live here together.
// quads holds four corners per streak in streak order, for the side that draws without leaf lists.
struct tRainWorld
{
    cRenderNULL device;
    cBspTree tree;
    cBspRain rain;
    std::vector<int> leafs;
    std::vector<tVXBsp> quads;
    std::vector<uint16_t> quadIndices;
};

// Built on the first call and shared by both rain benchmarks, so the set-up stays out of their
// timed loops. The world is never deleted, which keeps the global render pointer valid until the
// process ends.
tRainWorld& RainWorld()
{
    static tRainWorld* world = []
    {
        auto* w = new tRainWorld;
        tRenderParam params{};
        params.word[5] = 1;
        w->device.Init(nullptr, params);
        render = &w->device;
        cRenderCamera camera;
        camera.SetProjection(90.0f, 0.75f, 1.0f, 0.1f, 500.0f);
        camera.SetPosRot({5, 2, 5}, {40, 2, 40}, 0.0f);
        w->device.SetCamera(camera);
        std::string text = bench::GridOfRooms(6);
        // One rain box per room, with the same bounds as the room's open box. 10,000 streaks over
        // 36 rooms is 277 each with 28 left over, so rooms 0 to 27 get 278 and the other eight
        // 277: 7,784 + 2,216 = 10,000.
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                text += "rain " + std::to_string(i * 10) + " 0 " + std::to_string(j * 10) + " " +
                        std::to_string(i * 10 + 9) + " 4 " + std::to_string(j * 10 + 9) + " " +
                        std::to_string(kStreaks / 36 + (i * 6 + j < kStreaks % 36)) + "\n";
        mapbuilder::tDescription description;
        std::string error;
        mapbuilder::Parse(text, description, error);
        // The level is built straight into the tree without a file. RainChunk reads that finished
        // level, so it has to come after Build.
        mapbuilder::cLevelBuilder(description).Build(w->tree.EditLevel());
        const std::vector<uint8_t> chunk = mapbuilder::RainChunk(description.rains, w->tree.Level());
        w->rain.SetMap(&w->tree);
        if (!w->rain.Load(chunk.data(), chunk.size(), 0)) std::abort();
        // The visible leaves: the largest lists first, each leaf kept while it brings streaks not
        // yet listed, cut at 200.
        std::vector<int> order(size_t(w->tree.GetNumLeafs()));
        for (size_t l = 0; l < order.size(); ++l)
            order[l] = int(l);
        std::sort(order.begin(), order.end(),
                  [w](int a, int b)
                  { return w->rain.GetLeafDrops(a).size() > w->rain.GetLeafDrops(b).size(); });
        std::vector<bool> covered(size_t(w->rain.GetDropCount()));
        // A streak can be listed by several leaves. With lists {1,2,3}, {2,3} and {3,4} the first
        // leaf is kept, the second skipped because it adds nothing, and the third kept for streak
        // 4. Marking waits until the leaf is accepted.
        for (int leaf : order)
        {
            bool brings = false;
            for (uint16_t d : w->rain.GetLeafDrops(leaf))
                brings = brings || !covered[d];
            if (!brings) continue;
            for (uint16_t d : w->rain.GetLeafDrops(leaf))
                covered[d] = true;
            w->leafs.push_back(leaf);
        }
        // When fewer than 200 leaves brought new streaks, the list is topped up with the largest
        // leaves not yet in it, so the engine also walks lists whose streaks are already covered.
        for (size_t l = 0; l < order.size() && w->leafs.size() < size_t(kVisibleLeafs); ++l)
            if (std::find(w->leafs.begin(), w->leafs.end(), order[l]) == w->leafs.end())
                w->leafs.push_back(order[l]);
        // The min matters in a level with fewer than 200 leaves: a plain resize to 200 would pad
        // the list with zeros, that is, with repeats of leaf 0.
        w->leafs.resize(std::min(w->leafs.size(), size_t(kVisibleLeafs)));
        for (int d = 0; d < w->rain.GetDropCount(); ++d)
        {
            const tRainDrop& drop = w->rain.GetDrop(d);
            const tVect3 side(0.005f, 0, 0);
            w->quads.insert(w->quads.end(), {drop.top, drop.top, drop.bottom, drop.bottom});
            // The pointer is taken after the insert, which may move the vector's storage. The
            // corners become top left, top right, bottom right and bottom left, 0.01 wide along x,
            // the order that the indices 0,1,2 and 0,2,3 in AllQuadsRain expect.
            tVXBsp* q = &w->quads[w->quads.size() - 4];
            q[0].pos -= side, q[1].pos += side, q[2].pos += side, q[3].pos -= side;
        }
        return w;
    }();
    return *world;
}

void EngineRain(benchmark::State& state)
{
    tRainWorld& w = RainWorld();
    for (auto _ : state)
    {
        // A new frame number per pass separates this pass's streak stamps from those of earlier
        // passes; the count after the loop relies on it.
        w.tree.IncDrawFrame();
        w.rain.DrawLeafs(w.leafs.data(), int(w.leafs.size()));
        w.device.Flush();
    }
    // Counts the streaks stamped with the last frame's number, outside the timing. A streak listed
    // by several visible leaves counts once, because the loop goes over streaks and not over leaf
    // lists.
    int drawn = 0;
    for (int d = 0; d < w.rain.GetDropCount(); ++d)
        drawn += w.rain.GetDrop(d).drawFrame == w.tree.GetDrawFrame();
    state.counters["quads"] = drawn;
}

void AllQuadsRain(benchmark::State& state)
{
    tRainWorld& w = RainWorld();
    // The same six indices serve every quad, as they count from the first of the four vertices
    // handed over in that push.
    static uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (auto _ : state)
    {
        w.device.SetShader(-1);
        for (size_t q = 0; q < w.quads.size(); q += 4)
            w.device.PushDynamicElements(&w.quads[q], 4, quad, 6, RENDER_VERTEX_BSP, RENDER_PRIMITIVE_TRILIST,
                                         2, 1);
        w.device.Flush();
    }
    state.counters["quads"] = double(w.quads.size() / 4);
}

// shadows is given a bare pointer to the receiver that this struct owns, so the receiver must not
// be replaced without calling SetReceivers again.
struct tShadowWorld
{
    std::vector<tVect3> positions;
    std::vector<uint32_t> triangles;
    std::unique_ptr<cTriangleShadowReceiver> receiver;
    cBspShadows shadows;
    std::vector<tAABB> objects;
    tVect3 dir{0.4f, -1.0f, 0.25f};
};

tShadowWorld& ShadowWorld()
{
    static tShadowWorld* world = []
    {
        auto* w = new tShadowWorld;
        for (int z = 0; z <= kGround; ++z)
            for (int x = 0; x <= kGround; ++x)
                w->positions.push_back(
                    {float(x), 0.5f * std::sin(float(x) * 0.3f) * std::cos(float(z) * 0.2f), float(z)});
        for (uint32_t z = 0; z < kGround; ++z)
            for (uint32_t x = 0; x < kGround; ++x)
            {
                // Vertices are stored row by row, 182 to a row. The first cell has a = 0, b = 1, c
                // = 182, d = 183 and gives triangles 0,182,1 and 1,182,183, both wound so that
                // their right-hand normal points up.
                const uint32_t a = z * (kGround + 1) + x, b = a + 1, c = a + kGround + 1, d = c + 1;
                w->triangles.insert(w->triangles.end(), {a, c, b, b, c, d});
            }
        w->receiver = std::make_unique<cTriangleShadowReceiver>(w->positions, w->triangles);
        w->shadows.SetReceivers(nullptr, w->receiver.get());
        for (int k = 0; k < kObjects; ++k)
        {
            // 37 and 61 share no factor with 160, so the 100 boxes get distinct x and distinct z
            // values. Box 5 has x = 8 + 185 % 160 = 33 and z = 8 + 305 % 160 = 153. The boxes stay
            // inside the field, and their bottoms at 0.8 clear the highest ground at 0.5.
            const float x = 8.0f + float((k * 37) % 160), z = 8.0f + float((k * 61) % 160);
            w->objects.push_back({x, 0.8f, z, x + 1.0f, 2.6f, z + 0.8f});
        }
        return w;
    }();
    return *world;
}

// Every triangle of the ground against the object's shadow volume, clipped as the engine clips.
// The triangle count; area gets their area.
int BruteForceShadow(const tShadowWorld& w, const tAABB& object, tShadowData& frame, float* area = nullptr)
{
    // reach must equal the 10.0f that the callers pass to DirShadow, or the two sides would cut
    // the shadow at different depths. The frame's fields must already be filled by that call.
    const float reach = 10.0f, nearD = Dot(-frame.dir, frame.centre), eU = frame.width / 2,
                eV = frame.height / 2;
    // A point is inside the volume when Dot(normal, point) - d is negative for all eight planes:
    // one at the far end, four around the frame's rectangle, and three from the object's box.
    _tPlane planes[8];
    auto plane = [](const tVect3& n, float d) { return _tPlane{n, d, 3, 0}; };
    planes[0] = plane(frame.dir, reach - nearD);
    planes[1] = plane(frame.axisV, Dot(frame.axisV, frame.centre) + eV);
    planes[2] = plane(frame.axisU, Dot(frame.axisU, frame.centre) + eU);
    planes[3] = plane(-frame.axisV, -Dot(frame.axisV, frame.centre) + eV);
    planes[4] = plane(-frame.axisU, -Dot(frame.axisU, frame.centre) + eU);
    // These planes drop ground on the light's side of the box. With light falling in y, the normal
    // is +y and d is the box top, so points below 2.6 stay; with light going towards +x, points
    // beyond the box's min x stay.
    for (int axis = 0; axis < 3; ++axis)
    {
        tVect3 n(0, 0, 0);
        n[axis] = frame.dir[axis] < 0 ? 1.0f : -1.0f;
        planes[5 + axis] = plane(n, frame.dir[axis] < 0 ? object.max[axis] : -object.min[axis]);
    }
    int triangles = 0;
    for (size_t t = 0; t < w.triangles.size(); t += 3)
    {
        tVect3 poly[24], next[24];
        // codes keeps the planes that all three corners are outside of, and crossed those that at
        // least one corner is outside of. Any bit left in codes rejects the triangle without
        // clipping.
        int codes = ~0, crossed = 0, count = 3;
        for (int k = 0; k < 3; ++k)
        {
            poly[k] = w.positions[w.triangles[t + size_t(k)]];
            int code = 0;
            for (int p = 0; p < 8; ++p)
                if (Dot(planes[p].normal, poly[k]) - planes[p].d >= 0.0f) code |= 1 << p;
            codes &= code;
            crossed |= code;
        }
        if (codes) continue;
        // Planes with no corner outside cannot cut the triangle, so they are skipped. A convex
        // polygon gains at most one corner per plane, so 3 + 8 = 11 corners fit in the 24 places.
        for (int p = 0; p < 8 && count >= 3; ++p)
            if (crossed & (1 << p))
            {
                count = ClipPolyByPlane(poly, count, planes[p], next, 24);
                std::copy(next, next + count, poly);
            }
        if (count < 3) continue;
        // The clipped polygon counts as a fan around its first corner: five corners make three
        // triangles.
        triangles += count - 2;
        // The area is added to what the caller has there, so it must start at zero. A null area
        // skips the loop, which keeps this work out of the timed runs.
        for (int k = 2; area && k < count; ++k)
            *area += 0.5f * VectLen(Cross(poly[k - 1] - poly[0], poly[k] - poly[0]));
    }
    return triangles;
}

// Both sides cover the same ground under every object (a sliver on a volume face may fall to
// either side of it, so the areas are compared, not the triangle counts).
void CheckShadows(tShadowWorld& w)
{
    tShadowData data{};
    for (const tAABB& object : w.objects)
    {
        // One call fills both the engine's triangles and the frame from which BruteForceShadow
        // builds its planes, so both sides work on the same volume.
        w.shadows.DirShadow(w.dir, 10.0f, object, data, 1, 0.5f, 0.02f);
        float engine = 0.0f, brute = 0.0f;
        for (int i = 0; i + 2 < data.numIndices; i += 3)
        {
            const tVect3 &a = data.vertices[data.indices[i]].pos, &b = data.vertices[data.indices[i + 1]].pos,
                         &c = data.vertices[data.indices[i + 2]].pos;
            engine += 0.5f * VectLen(Cross(b - a, c - a));
        }
        BruteForceShadow(w, object, data, &brute);
        // Written as a negated test so that a NaN area fails as well as an empty shadow. The
        // tolerance is a thousandth of the area plus a small constant: for an area of 2, about
        // 0.0021.
        if (!(engine > 0.0f) || std::fabs(engine - brute) > 1e-3f * brute + 1e-4f)
        {
            std::fprintf(stderr, "shadow areas differ: engine %f, brute force %f\n", engine, brute);
            std::abort();
        }
    }
}

void EngineShadows(benchmark::State& state)
{
    tShadowWorld& w = ShadowWorld();
    // The static initialiser runs the check once, however often the library calls this function,
    // and before the timed loop starts.
    static const bool checked = (CheckShadows(w), true);
    (void)checked;
    tShadowData data{};
    double triangles = 0;
    for (auto _ : state)
    {
        // Reset on each pass, so the counter reports the triangles of one pass over the objects
        // and not a sum that grows with the iterations.
        triangles = 0;
        for (const tAABB& object : w.objects)
        {
            w.shadows.DirShadow(w.dir, 10.0f, object, data, 1, 0.5f, 0.02f);
            triangles += data.numIndices / 3;
        }
    }
    state.counters["triangles"] = triangles;
}

void BruteForceShadows(benchmark::State& state)
{
    tShadowWorld& w = ShadowWorld();
    tShadowData frame{};
    double triangles = 0;
    for (auto _ : state)
    {
        triangles = 0;
        for (const tAABB& object : w.objects)
        {
            // Called for the frame alone; the triangles come from the brute-force pass below. The
            // cost of this call is part of the brute-force time.
            w.shadows.DirShadow(w.dir, 10.0f, object, frame, 0, 0.5f, 0.02f);
            triangles += BruteForceShadow(w, object, frame);
        }
    }
    state.counters["triangles"] = triangles;
}

BENCHMARK(EngineRain)->Unit(benchmark::kMicrosecond)->Apply(bench::Repeated);
BENCHMARK(AllQuadsRain)->Unit(benchmark::kMicrosecond)->Apply(bench::Repeated);
BENCHMARK(EngineShadows)->Unit(benchmark::kMicrosecond)->Apply(bench::Repeated);
BENCHMARK(BruteForceShadows)->Unit(benchmark::kMicrosecond)->Apply(bench::Repeated);
} // namespace

int main(int argc, char** argv)
{
    // The strings must match the function names given to BENCHMARK, so renaming a benchmark means
    // changing its entry here too. The rain entry also names the counter used for the ratio per
    // quad, since the two sides draw different numbers of quads.
    return bench::RunWithRatios(
        argc, argv,
        {{"EngineRain", "AllQuadsRain", "rain, 200 visible leaves vs all quads unculled", "quads"},
         {"EngineShadows", "BruteForceShadows", "shadows of 100 objects vs brute force"}});
}
