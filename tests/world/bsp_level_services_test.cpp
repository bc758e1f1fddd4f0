// Level services on builder-made levels: a scaled level answering every query as the original
// does at the scaled places, water fog, zone portals, visibility bits, taking static models out
// of the leaves and the point-light casting test between surfaces.
#include "world_level.h"

#include "quorblet/bsp_model.h"
#include "quorblet/bsp_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

namespace
{
constexpr int kLevelFlags = LOAD_GEOMETRY | LOAD_VIS | LOAD_MODELS | LOAD_PORTALS;
constexpr uint32_t kRayFlags = 0x107ABD | RAY_BEZIER;

// The builder's rooms with a tube, an arc, an invisible brush and static model boxes.
const std::string kServicesLevel = std::string(test::kTwoRoomsAndCorner) + R"(
tube 2 0 1 4 3 3
arc 31 1 6 35 3 9
invisible 22 0 4.2 23 2 5.8 1
static 6 0 1 8 2 3 crate
static 32 0 2 34 2 4 crate
)";

// SetUp builds the services level, writes it to map and loads it into tree. The file stays in
// place, so a test can load a second tree from it and compare the two, or load it again under
// other settings.
class BspLevelServices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map = dir.File("services.bsp");
        ASSERT_EQ(1, mapbuilder::WriteLevel(test::Describe(kServicesLevel), map.c_str()));
        ASSERT_EQ(1, tree.Load(map.c_str(), kLevelFlags));
    }

    test::TempDir dir;
    std::string map;
    cBspTree tree;
};

std::set<int> Leafs(cBspTree& tree, const tAABB& box)
{
    // count carries the capacity in and the number of leaves out. Returning a set makes the order
    // of the leaves irrelevant.
    int list[256];
    int count = 256;
    tree.LeafsInBound(box, list, count);
    return std::set<int>(list, list + count);
}

TEST_F(BspLevelServices, AScaledLevelAnswersEveryQueryAtTheScaledPlaces)
{
    cBspTree scaled;
    ASSERT_EQ(1, scaled.Load(map.c_str(), kLevelFlags));
    constexpr float s = 2.5f;
    // Both trees come from the same file, so leaf numbers must agree and only places differ: the
    // point {2, 2, 2} becomes {5, 5, 5}.
    scaled.Scale(s);
    EXPECT_EQ(s, scaled.GetTreeScale());
    EXPECT_EQ(1, cBspTree::updateBezierLodError);
    const tVect3 points[] = {{2, 2, 2}, {20, 2, 5}, {35, 0.5f, 5}, {5, 2, 8}, {3, 1, 2}, {22.5f, 1, 5}};
    for (const tVect3& p : points)
    {
        EXPECT_EQ(tree.GetLeaf(p), scaled.GetLeaf(p * s));
        EXPECT_EQ(tree.GetContent(p), scaled.GetContent(p * s));
    }
    const tAABB boxes[] = {{1, 1, 1, 3, 3, 3}, {15, 0, 4, 25, 4, 6}, {30, 0, 0, 40, 1, 10}};
    for (const tAABB& box : boxes)
        EXPECT_EQ(Leafs(tree, box), Leafs(scaled, tAABB(box.min * s, box.max * s)));
    // Rays at the walls, the tube, the arc, the invisible brush and the brush model.
    const struct
    {
        tVect3 from, to;
    } rays[] = {{{5, 2, 5}, {-5, 2, 5}},  {{8, 1.5f, 2}, {0, 1.5f, 2}},   {{33, 2, 2}, {33, 2, 12}},
                {{15, 1, 5}, {30, 1, 5}}, {{15, 1.5f, 5}, {26, 1.5f, 5}}, {{35, 3, 5}, {35, -1, 5}}};
    std::set<int> kinds;
    for (const auto& ray : rays)
    {
        tRayHitInfo hit, scaledHit;
        // dir holds the whole way from start to end, so scaling it scales the reach and the third
        // argument stays 1.0 for both trees. The first ray has dir {-10, 0, 0}, which becomes
        // {-25, 0, 0}.
        const tVect3 dir = ray.to - ray.from;
        const int result = tree.RayHit(ray.from, dir, 1.0f, hit, kRayFlags);
        EXPECT_EQ(result, scaled.RayHit(ray.from * s, dir * s, 1.0f, scaledHit, kRayFlags));
        // Without a hit there is no hit record to compare; the results themselves were already
        // compared.
        if (result != 1) continue;
        EXPECT_EQ(hit.kind, scaledHit.kind);
        kinds.insert(hit.kind);
        // Hit points are computed separately at each scale, so they may differ by rounding.
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(hit.point[a] * s, scaledHit.point[a], 1e-3f) << ray.from.x << " axis " << a;
        EXPECT_EQ(tree.Point2Point(ray.from, ray.to, kRayFlags),
                  scaled.Point2Point(ray.from * s, ray.to * s, kRayFlags));
    }
    // Guards against rays that all miss, which would pass the loop without testing any surface.
    EXPECT_TRUE(kinds.count(RAY_HIT_BEZIER) && kinds.count(RAY_HIT_BRUSH)) << "walls and patches were hit";
    for (int i = 0; i < tree.GetNumStaticModels(); ++i)
        EXPECT_EQ(tree.GetStaticModel(i).bound.max.x * s, scaled.GetStaticModel(i).bound.max.x);
    EXPECT_EQ(tree.Level().brushModels[0].origin.z * s, scaled.Level().brushModels[0].origin.z);

    // Texture vectors: the two axes are texels per unit and shrink; the offsets stay.
    const float texVec[8] = {0.5f, 0.0f, 0.25f, 0.0f, 1.0f, 0.0f, 3.0f, 7.0f};
    std::vector<uint8_t>& texVecs = scaled.EditLevel().texVecs;
    // texVecs is raw bytes, and 32 bytes hold the eight floats.
    texVecs.assign(reinterpret_cast<const uint8_t*>(texVec), reinterpret_cast<const uint8_t*>(texVec) + 32);
    // The tree is already scaled by 2.5, but these vectors were put in afterwards, so only the
    // factor 2 applies to them: 0.5 becomes 0.25, while 3 and 7 stay.
    scaled.Scale(2.0f);
    float after[8];
    std::memcpy(after, texVecs.data(), sizeof(after));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(after[i], i < 6 ? texVec[i] / 2.0f : texVec[i]) << i;
}

TEST_F(BspLevelServices, WaterFogKeepsTheLowBytesOfEachColour)
{
    // 300 does not fit in a byte: 300 - 256 = 44, or 0x2C, which is the top byte of the packed
    // colour 0x2C0102.
    cBspTree::SetWaterFog(300, 1, 2, 5.0f, 60.0f, 0);
    // on starts at 1 and the colours at 0, so the values read back must really have been written.
    int r = 0, g = 0, b = 0, on = 1;
    float start = 0.0f, end = 0.0f;
    cBspTree::GetWaterFog(r, g, b, start, end, on);
    EXPECT_EQ(44, r);
    EXPECT_EQ(1, g);
    EXPECT_EQ(2, b);
    EXPECT_EQ(0x2C0102u, cBspTree::waterFog.color);
    EXPECT_EQ(60.0f, end);
    EXPECT_EQ(0, on);
    // The fog is static, so the odd values above must not stay for later tests.
    cBspTree::SetWaterFog(45, 115, 105, -50.0f, 50.0f, 1);
}

TEST_F(BspLevelServices, VisBitsAreAllOnesWithoutUnpackedRowsAndCopiedWithThem)
{
    // One row of bits per leaf, each LeafRowBytes long. The caller must provide a buffer of this
    // full size.
    const size_t bytes = size_t(tree.GetNumLeafs()) * tree.LeafRowBytes();
    // Filled with zeros so that the ones can only come from GetVisBits.
    std::vector<uint8_t> bits(bytes, 0);
    tree.GetVisBits(bits.data());
    EXPECT_TRUE(std::all_of(bits.begin(), bits.end(), [](uint8_t b) { return b == 0xFF; }));
    std::vector<uint8_t> dropped(bytes, 0x5A);
    tree.SetVisBits(dropped.data()) /* no unpacked rows: nothing to write */;
    EXPECT_FALSE(tree.Level().vis.HasRows());
    // Loading with inCompiler set keeps the rows unpacked, which gives GetVisBits and SetVisBits
    // something to copy.
    cBspTree::inCompiler = 1;
    cBspTree compiled;
    ASSERT_EQ(1, compiled.Load(map.c_str(), kLevelFlags));
    cBspTree::inCompiler = 0;
    compiled.GetVisBits(bits.data());
    EXPECT_TRUE(bits == compiled.Level().vis.rows);
    compiled.SetVisBits(dropped.data());
    EXPECT_TRUE(dropped == compiled.Level().vis.rows);
}

TEST_F(BspLevelServices, ZonePortalsOpenAndCloseAndStaticModelsLeaveTheirLeaves)
{
    tBspLevel& level = tree.EditLevel();
    // The zone portal is added by hand so that there is one to switch.
    level.zonePortals.resize(1);
    tree.SetZonePortalState(0, 0);
    EXPECT_EQ(0, tree.ZonePortalOpened(0));
    // Any state but 0 counts as open: 7 is reported as 1.
    tree.SetZonePortalState(0, 7);
    EXPECT_EQ(1, tree.ZonePortalOpened(0));
    tree.SetZonePortalState(3, 0); // no such portal: ignored
    // Counts how often a model appears in the lists of all leaves, since one model can stand in
    // several.
    const auto listed = [&](int model)
    {
        int found = 0;
        for (int leaf = 0; leaf < tree.GetNumLeafs(); ++leaf)
            for (int k = 0; k < tree.Level().leafs[size_t(leaf)].numModels; ++k)
                found += tree.LeafModels(leaf)[k] == model;
        return found;
    };
    ASSERT_GT(listed(0), 0);
    // The other model's count is kept to show that removal takes out only the entries asked for.
    const int other = listed(1);
    tree.RemoveStaticModel(0);
    EXPECT_EQ(0, listed(0));
    EXPECT_EQ(other, listed(1));
    tree.Reset();
    EXPECT_GT(listed(0), 0) << "Reset restores the lists";
}

// A slab over the floor of a room: its top shades the floor beneath it from above.
const char* const kSlabRoom = R"(
open 0 0 0 10 6 10
solid 4 2 4 6 3 6
)";

TEST(BspPointCastSurf, ASurfaceShadesWhatLiesBehindItInItsShadow)
{
    test::TempDir dir;
    const std::string map = dir.File("slab.bsp");
    ASSERT_EQ(1, mapbuilder::WriteLevel(test::Describe(kSlabRoom), map.c_str()));
    cBspTree tree;
    ASSERT_EQ(1, tree.Load(map.c_str(), LOAD_GEOMETRY));
    // Finds a surface by its exact bound and returns -1 when none matches. Comparing floats for
    // equality works because the level uses whole coordinates.
    const auto surfaceAt = [&](const tAABB& bound)
    {
        for (size_t s = 0; s < tree.Level().surfs.size(); ++s)
        {
            const tAABB& b = tree.Level().surfs[s].bound;
            bool same = true;
            for (int k = 0; k < 6; ++k)
                same = same && b.v(k) == bound.v(k);
            if (same) return int(s);
        }
        return -1;
    };
    // under exists only if the floor is cut along the slab's edges, as its bound must match x 4 to
    // 6 and z 4 to 6 exactly; the assertion below checks that.
    const int slabTop = surfaceAt({4, 3, 4, 6, 3, 6}), under = surfaceAt({4, 0, 4, 6, 0, 6});
    ASSERT_TRUE(slabTop >= 0 && under >= 0);
    // From {5, 5, 5} the slab's top at y 3 is 2 below the light and the floor 5 below, so the
    // shadow grows 2.5 times and covers x 2.5 to 7.5, which includes the floor piece. From {9.5,
    // 3.5, 5} it grows 7 times and lands at x -29 to -15.
    const struct
    {
        tVect3 p;
        int a, b, casts;
    } cases[] = {
        {{5, 5, 5}, slabTop, under, 1},       // straight above: the floor lies in the shadow
        {{9.5f, 3.5f, 5}, slabTop, under, 0}, // low and aside: the shadow falls far away
        {{5, 3, 5}, slabTop, under, 0},       // on the plane of a
        {{5, 5, 5}, under, slabTop, 0},       // b on p's side of a
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.casts, tree.PointCastSurf(c.p, c.a, c.b))
            << c.p.x << " " << c.p.y << " " << c.a << " " << c.b;
    EXPECT_EQ(0, tree.DirCastSurf({0, -1, 0}, slabTop, under));
}
} // namespace

TEST_F(BspLevelServices, ClearedBrushModelsAreGoneFromNamesAndSaves)
{
    ASSERT_GT(tree.GetNumBrushModels(), 0);
    // GetModel hands over an object the caller must delete, so unique_ptr takes it.
    std::unique_ptr<cBspModel> model(tree.GetModel("~0"));
    EXPECT_NE(model, nullptr);
    tree.ClearBrushModels();
    EXPECT_EQ(tree.GetNumBrushModels(), 0);
    EXPECT_EQ(tree.GetModel("~0"), nullptr);
    const std::string saved = dir.File("cleared.bsp");
    // Remembers the flag rather than assuming it was 0.
    const int wasCompiler = cBspTree::inCompiler;
    cBspTree::inCompiler = 1;
    ASSERT_EQ(1, tree.Save(saved.c_str(), SAVE_LEVEL));
    cBspTree::inCompiler = wasCompiler;
    cBspTree reloaded;
    // The file was saved without SAVE_PORTALS, so the load does not ask for portals.
    ASSERT_EQ(1, reloaded.Load(saved.c_str(), kLevelFlags & ~LOAD_PORTALS));
    EXPECT_EQ(reloaded.GetNumBrushModels(), 0);
}

TEST_F(BspLevelServices, ReallocatedSoundEntriesKeepTheirCountEqualToTheEntries)
{
    // The ENV chunk: a count, then per entry its kind, name length, name and position.
    auto entry = [](int32_t kind, const std::string& name, float x)
    {
        // Eight bytes for kind and length, then the name, then twelve for the position, so "rain"
        // takes 24 bytes. Only x is filled in; y and z stay 0.
        std::vector<uint8_t> bytes(8 + name.size() + 12, 0);
        const int32_t length = int32_t(name.size());
        std::memcpy(bytes.data(), &kind, 4);
        std::memcpy(bytes.data() + 4, &length, 4);
        std::memcpy(bytes.data() + 8, name.data(), name.size());
        std::memcpy(bytes.data() + 8 + name.size(), &x, 4);
        return bytes;
    };
    const std::vector<uint8_t> rain = entry(2, "rain", 1.0f), wind = entry(1, "wind", 2.0f);
    std::vector<uint8_t> body(4, 0);
    body[0] = 2;
    body.insert(body.end(), rain.begin(), rain.end());
    body.insert(body.end(), wind.begin(), wind.end());
    auto& kept = tree.EditLevel().keptChunks;
    kept.emplace_back(CHUNK_ENV, body);
    // Looks the chunk up afresh on each call, as ReallocSounds may replace or resize its bytes. It
    // relies on the chunk added above staying last.
    auto env = [&]() -> std::vector<uint8_t>& { return kept.back().second; };

    // Shrinking keeps the first entries and drops those at the end, so rain stays and wind goes.
    ASSERT_EQ(tree.ReallocSounds(1), 1);
    std::vector<uint8_t> one(4, 0);
    one[0] = 1;
    one.insert(one.end(), rain.begin(), rain.end());
    EXPECT_EQ(env(), one);
    ASSERT_EQ(tree.ReallocSounds(3), 1);
    EXPECT_EQ(env()[0], 3);
    // An entry with an empty name takes 8 + 12 = 20 bytes, so the body grows from 28 to 68.
    EXPECT_EQ(env().size(), one.size() + 2 * 20) << "two empty entries";
    // Entries that cannot be read are left as they were.
    env().resize(env().size() - 5);
    // Five bytes were cut off, so the last entry has 15 of its 20 bytes. The copy shows that a
    // refused call changes nothing.
    const std::vector<uint8_t> damaged = env();
    EXPECT_EQ(tree.ReallocSounds(3), 0);
    EXPECT_EQ(env(), damaged);
    // A negative count is refused as well.
    EXPECT_EQ(tree.ReallocSounds(-1), 0);
}
