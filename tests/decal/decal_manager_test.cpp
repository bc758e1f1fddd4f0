// The world decal ring: laying decals through materials, ageing on the frame clock, retirement.
#include "decal_fixture.h"

#include "quorblet/render.h"

#include <cmath>
#include <limits>

namespace
{
using test::DecalManagerTest;

// The fragment on the neighbouring floor of another material is left out.
TEST_F(DecalManagerTest, AHitLaysFragmentsOfTheHitMaterialColouredByTheSurface)
{
    // The square is centred on x = 0, where the two floor halves meet, so the projection yields a
    // fragment on each. Surface 1 has material 2 and the hit surface has material 0, so one
    // fragment is kept.
    manager.AddDecal(0, 0, {0, 0, 0}, {0, 1, 0}, 0, 1.0f, 0.0f);
    EXPECT_EQ(1, world.projections);
    ASSERT_EQ(1, manager.GetDecalCount());
    const auto& a = manager.GetDecal(manager.GetHead());
    EXPECT_EQ(0, a.surface);
    // The surface supplies 0x00102030 plus its index 0, and the decal adds full alpha.
    EXPECT_EQ(0xFF102030u, a.vertices[0].color);
    // A fan over n vertices has n - 2 triangles, so a four-cornered fragment needs 6 indices.
    EXPECT_EQ(3u * (a.vertices.size() - 2), a.indices.size()); // a fan
    EXPECT_EQ(manager.GetHead(), manager.GetFirstOnSurface(0));
    EXPECT_EQ(-1, manager.GetFirstOnSurface(1));
    // The style's size of 0.5 is the half side, so the square reaches from -0.5 to 0.5 and the
    // edge at x = 0 cuts it to half its width. Vertices 0 and 2 are opposite corners.
    EXPECT_FLOAT_EQ(0.5f, std::fabs(a.vertices[0].pos.x - a.vertices[2].pos.x)); // half of the side 1
}

// Rows differ from a valid hit in a single respect, so each refusal has one cause. The count is
// checked after the loop, since one accepted row is enough to make it nonzero.
TEST_F(DecalManagerTest, RefusedHitsLayNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct
    {
        int leaf, surface;
        tVect3 normal;
        int style;
        float scale;
    } cases[] = {
        {2, 0, {0, 1, 0}, 0, 1.0f},   // leaf outside the level
        {0, 4, {0, 1, 0}, 0, 1.0f},   // surface outside
        {0, 3, {0, 1, 0}, 0, 1.0f},   // surface without shader: no material
        {0, 0, {0, 1, 0}, 9, 1.0f},   // unknown style becomes -1, which the material keeps
        {0, 0, {0, 1, 0}, 0, 0.0f},   // zero size
        {0, 0, {nan, 1, 0}, 0, 1.0f}, // not-a-number direction
        {0, 0, {0, 0, 0}, 0, 1.0f},   // no direction
        {0, 0, {0, 1, 0}, 0, nan},
    };
    for (const auto& c : cases)
        manager.AddDecal(c.leaf, c.surface, {0, 0, 0}, c.normal, c.style, c.scale, 0.0f);
    EXPECT_EQ(0, manager.GetDecalCount());
    EXPECT_TRUE(manager.IsEmpty());
    // The fixture has already defined styles 0 and 1, so this one gets index 2.
    AddStyle(-1.0f, -1); // style 2 has no shader
    manager.AddDecal(0, 0, {0, 0, 0}, {0, 1, 0}, 2, 1.0f, 0.0f);
    EXPECT_EQ(0, manager.GetDecalCount());
}

TEST_F(DecalManagerTest, TheMaterialOfTheHitSurfacePicksTheStyle)
{
    // On the wall the material turns style 0 into the timed style 1.
    manager.AddDecal(0, 2, {0, 0.2f, 5}, {0, 0, -1}, 0, 1.0f, 0.0f);
    // Style 0 is endless and style 1 lasts four seconds, so both the stored style number and the
    // life show that the mapping took place before the decal was stored.
    ASSERT_EQ(1, manager.GetDecalCount());
    EXPECT_EQ(1, manager.GetDecal(manager.GetHead()).style);
    EXPECT_EQ(2, manager.GetDecal(manager.GetHead()).surface);
    EXPECT_FLOAT_EQ(4.0f, manager.GetDecal(manager.GetHead()).life);
}

// Brush-model decals read the same styles and material mapping through cBspDecalStyles.
TEST_F(DecalManagerTest, BrushModelsSeeTheStylesAndTheMaterialsDecals)
{
    // The calls go through the const base interface, which is all that brush-model code gets to
    // use.
    const cBspDecalStyles& styles = manager;
    // The rectangle and the sizes hold values that differ from each other, so a field copied into
    // the wrong place is noticed.
    manager.DefineStyle({{9, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.75f, 0}, 12, 0, -1.0f});
    EXPECT_EQ(2, styles.GetLastStyle());
    cBspDecalStyles::tStyle look{};
    ASSERT_TRUE(styles.GetStyle(2, look));
    EXPECT_EQ(12, look.secondShader);
    EXPECT_EQ(0.1f, look.rect[0]);
    EXPECT_EQ(0.4f, look.rect[3]);
    EXPECT_EQ(0.5f, look.minSize);
    EXPECT_EQ(0.75f, look.maxSize);
    EXPECT_FALSE(styles.GetStyle(3, look));
    EXPECT_FALSE(styles.GetStyle(-1, look));
    struct tCase
    {
        int material, style, expected;
    };
    // The fixture's materials have indices 0 to 2. The plain ones hand the style back, even -1,
    // while material 1 answers 1 whatever is asked. Indices 3 and -1 are outside the table and
    // yield NO_MATERIAL.
    for (const tCase& c :
         {tCase{0, 2, 2}, tCase{1, 0, 1}, tCase{1, -1, 1}, tCase{2, -1, -1},
          tCase{3, 0, cBspDecalStyles::NO_MATERIAL}, tCase{-1, 0, cBspDecalStyles::NO_MATERIAL}})
        EXPECT_EQ(c.expected, styles.GetMaterialDecal(c.material, c.style)) << c.material << " " << c.style;
}

// Life counts down from 4 with the time passed to Update, and alpha follows the share that is
// left. After 1 second that is 3/4 * 255 = 191.25, stored as 0xBF.
TEST_F(DecalManagerTest, TimedDecalsFadeOnTheClockAndLeaveFromTheHead)
{
    AddPlain(1);
    manager.Update(1.0f);
    const auto& decal = manager.GetDecal(manager.GetHead());
    EXPECT_FLOAT_EQ(3.0f, decal.life);
    EXPECT_EQ(0xBFFFFFFFu, decal.vertices[0].color); // 3/4 of 255
    // 3.5 is more than the 3 seconds left, so the decal goes in this step, and its surface list
    // has to be emptied along with the ring.
    manager.Update(3.5f);
    EXPECT_TRUE(manager.IsEmpty());
    EXPECT_EQ(-1, manager.GetFirstOnSurface(0));
    EXPECT_FLOAT_EQ(4.5f, manager.GetTime());
}

// A negative life means endless. Ten seconds pass without either decal losing life or leaving the
// ring.
TEST_F(DecalManagerTest, AnEndlessDecalAtTheHeadStopsTheAgeing)
{
    AddPlain(0);
    AddPlain(0);
    manager.Update(10.0f);
    EXPECT_EQ(2, manager.GetDecalCount());
    EXPECT_LT(manager.GetDecal(manager.GetHead()).life, 0.0f);
}

TEST_F(DecalManagerTest, AFullRingOfTimedDecalsReplacesTheOneWithLeastLife)
{
    // A millisecond passes after each decal, so no two have the same life and the one with the
    // least is unambiguous. The whole loop stays well short of the 4 seconds, so nothing expires
    // while the ring fills.
    for (int i = 0; i < cWorldDecalManager::CAPACITY; ++i)
    {
        AddPlain(1);
        manager.Update(0.001f); // the older a decal, the less life it has
    }
    ASSERT_EQ(cWorldDecalManager::CAPACITY, manager.GetDecalCount());
    // Timed decals join at the head, so the oldest sits at the tail side.
    const int oldest = (manager.GetTail() + cWorldDecalManager::CAPACITY - 1) % cWorldDecalManager::CAPACITY;
    // Copied by value, because the next AddPlain overwrites this slot.
    const float least = manager.GetDecal(oldest).life;
    AddPlain(1);
    EXPECT_EQ(cWorldDecalManager::CAPACITY, manager.GetDecalCount());
    // The same slot now holds a full life of 4 seconds: the new decal took the old one's place and
    // the count did not grow.
    EXPECT_FLOAT_EQ(4.0f, manager.GetDecal(oldest).life);
    EXPECT_LT(least, 3.01f);
}

TEST_F(DecalManagerTest, PastNinetyPercentTheOldestEndlessDecalFadesOut)
{
    // 900 endless decals are still within the limit, so the head is untouched; the next one pushes
    // the ring over it and starts a fade.
    for (int i = 0; i < 900; ++i)
        AddPlain(0);
    EXPECT_LT(manager.GetDecal(manager.GetHead()).life, 0.0f);
    AddPlain(0); // the 901st
    // The index is kept because the head moves on once this decal has gone, and the last check
    // compares against it.
    const int head = manager.GetHead();
    EXPECT_FLOAT_EQ(cWorldDecalManager::DEFAULT_FADE, manager.GetDecal(head).life);
    manager.Update(1.0f);
    // 0x7F is 127, half of 255 rounded down. The second Update then uses up the rest of the fade,
    // and 901 decals become 900.
    EXPECT_EQ(0x7FFFFFFFu, manager.GetDecal(head).vertices[0].color); // half of the fade
    manager.Update(1.0f);
    EXPECT_EQ(900, manager.GetDecalCount());
    EXPECT_NE(head, manager.GetHead());
}

// AddPlain lays white vertices, so the surface colour seen first can only come from relighting.
// ForceUpdateLight shows at once, whereas the switch back to white is read after UpdateDecalsColor
// and a following Update.
TEST_F(DecalManagerTest, RelightingSetsSurfaceColoursOrWhite)
{
    AddPlain(0);
    manager.ForceUpdateLight();
    EXPECT_EQ(0xFF102030u, manager.GetDecal(manager.GetHead()).vertices[1].color);
    manager.UseSurfaceColor(0);
    manager.UpdateDecalsColor();
    manager.Update(0.1f);
    EXPECT_EQ(0xFFFFFFFFu, manager.GetDecal(manager.GetHead()).vertices[1].color);
}

TEST_F(DecalManagerTest, MovingASurfaceMovesItsDecals)
{
    AddPlain(0);
    // A quarter turn about z: (1, 0, 0) becomes (0, 1, 0), and z is unchanged.
    m3x3 turn{};
    turn.m[0][1] = 1.0f; // x goes to y
    turn.m[1][0] = -1.0f;
    turn.m[2][2] = 1.0f;
    auto& first = manager.GetDecal(manager.GetFirstOnSurface(0));
    // AddPlain puts all vertices at the origin, where a turn would not show, so one is moved out
    // along x. The accessor returns const data, hence the cast.
    const_cast<tVXColor&>(first.vertices[0]).pos = {1, 0, 0};
    // The last argument selects the change. With 1 the vertex is moved by the offset and the
    // matrix is ignored; with 2 it is turned, and its z stays 3, so the offset is not added a
    // second time.
    manager.UpdatePosRotOnSrf(manager.GetFirstOnSurface(0), {0, 0, 3}, turn, 1);
    EXPECT_EQ((tVect3{1, 0, 3}), first.vertices[0].pos);
    manager.UpdatePosRotOnSrf(manager.GetFirstOnSurface(0), {0, 0, 3}, turn, 2);
    EXPECT_EQ((tVect3{0, 1, 3}), first.vertices[0].pos);
}

TEST_F(DecalManagerTest, StyleScriptReadsItsArgumentsAndRefusesMissingNames)
{
    // SetDecalLife acts on the style defined just before it: the first gets 3 seconds, and the
    // second, defined afterwards, keeps the endless -1. Together with the fixture's two styles
    // that makes four.
    ASSERT_EQ(1, manager.LoadDecalStylesBuffer("DefineDecal(\"a\", \"b\", 0, 0.5, 0.5, 1, 0.1, 0.2, 1, 4)\n"
                                               "SetDecalLife(3)\nDefineDecal(\"c\", \"d\")\n"));
    ASSERT_EQ(4, manager.GetStyleCount());
    const tWorldDecalStyle* a = manager.GetWorldStyle(2);
    EXPECT_FLOAT_EQ(0.5f, a->style.texB);
    EXPECT_FLOAT_EQ(0.2f, a->style.maxSize);
    EXPECT_EQ(1, a->style.randomRotation);
    EXPECT_EQ(4, a->value);
    EXPECT_FLOAT_EQ(3.0f, a->life);
    EXPECT_FLOAT_EQ(0.0f, manager.GetWorldStyle(3)->style.maxSize); // missing numbers read as 0
    EXPECT_FLOAT_EQ(-1.0f, manager.GetWorldStyle(3)->life);
    for (const char* bad :
         {"DefineDecal()", "DefineDecal(\"a\")", "DefineDecal(nil, \"b\")", "DefineDecal({}, \"b\")",
          "DefineDecal(\"a\", \"b\", 1e300, 1e400, 0, 0, 0, 0, 1e30)"})
        manager.LoadDecalStylesBuffer(bad);
    // 1e400 is infinite as a double, 1e300 does not fit a float and 1e30 does not fit an int. The
    // rotation flag given as 1e30 ends up 0.
    EXPECT_EQ(5, manager.GetStyleCount()); // only the last defines one, its huge numbers made harmless
    EXPECT_EQ(0, manager.GetWorldStyle(4)->style.randomRotation);
}

TEST_F(DecalManagerTest, ResetEmptiesTheRingAndTheSurfaceLists)
{
    AddPlain(0);
    AddPlain(1);
    manager.Reset();
    EXPECT_TRUE(manager.IsEmpty());
    EXPECT_EQ(0, manager.GetDecalCount());
    EXPECT_EQ(-1, manager.GetFirstOnSurface(0));
    // Adding again shows that the emptied ring can be used without being set up anew.
    AddPlain(1);
    EXPECT_EQ(1, manager.GetDecalCount());
}

// Fragments hold world positions: the batch must be drawn through the camera's view, or the decals
// land somewhere off the screen.
TEST_F(DecalManagerTest, DrawPushesTheFragmentsInWorldSpace)
{
    // Stands in as the global renderer for the length of this test. previous is initialised before
    // the constructor body replaces render, and the destructor puts it back, so later tests don't
    // see a dangling pointer.
    struct BatchOnly : cRender
    {
        cRender* previous = render;
        BatchOnly() { render = this; }
        ~BatchOnly() override { render = previous; }
    } device;
    manager.AddDecal(0, 0, {0, 0, 0}, {0, 1, 0}, 0, 1.0f, 0.0f);
    ASSERT_EQ(1, manager.GetDecalCount());
    manager.Draw();
    EXPECT_EQ(RENDER_BATCH_WORLD_SPACE, device.GetBatchFlags());
    // The batch still holds its vertices after Draw, which lets the test compare their number with
    // the one fragment laid.
    EXPECT_EQ(int(manager.GetDecal(manager.GetHead()).vertices.size()), device.GetBatchVertexCount());
}
} // namespace
