// Key-frame channels: evaluation by kind over hand-made key arrays, building from data items with
// every refusal, packing, additive offsets, byte order, and the time map.
#include "anim_fixtures.h"

#include "quorblet/anim_time_map.h"

#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using test::CanvasScope;
using test::TimeChannel;

// Key times are 16-bit phases, with 65535 standing for phase 1. 32768 / 65535 is slightly above
// 0.5, so phase 0.5, which scales to 32767.5, still lies just before a key at this time.
constexpr uint16_t HALF = 32768;
using test::PACK_TOLERANCE;

class AnimChannel : public ::testing::Test
{
protected:
    // The canvas below is built from this pack, so the pack has to be declared first; members are
    // destroyed in reverse order, which ends the canvas before its pack goes.
    test::Owned<cModelAnimPak> m_pack = test::NewPak(4096);
    CanvasScope m_canvas{m_pack.get()};
};

tSimplePosKey Pos(float x, float y, float z)
{
    return {{x, y, z}};
}

TEST_F(AnimChannel, PositionKeysHoldBeforeFirstAndAfterLastAndInterpolateBetween)
{
    // The first key sits at 16384, not 0, so there is a stretch before it to hold. Phase 0.375
    // scales to 24575.6, which is (24575.6 - 16384) / 16384 = 0.49998 of the way to the second
    // key, hence x just under 1 and the 1e-4 tolerance.
    auto channel =
        TimeChannel<tSimplePosKey>({Pos(0, 0, 0), Pos(2, 0, 0), Pos(2, 4, 0)}, {16384, HALF, 65535});
    struct Case
    {
        float phase;
        tVect3 expected;
    } cases[] = {{0.0f, {0, 0, 0}},  {0.25f, {0, 0, 0}},  {0.375f, {1, 0, 0}},   {0.5f, {2, 0, 0}},
                 {0.75f, {2, 2, 0}}, {1.0f, {2, 4, 0}},   {-3.0f, {0, 0, 0}},    {7.0f, {2, 4, 0}},
                 {1e30f, {2, 4, 0}}, {-1e30f, {0, 0, 0}}, {INFINITY, {2, 4, 0}}, {-INFINITY, {0, 0, 0}}};
    for (const Case& c : cases)
    {
        // The 9s match no expected value, so a call that wrote nothing would fail the comparison.
        tVect3 out{9, 9, 9};
        channel->GetValue(c.phase, &out);
        EXPECT_TRUE(test::Near(out, c.expected, 1e-4f)) << "phase " << c.phase;
    }
}

TEST_F(AnimChannel, OneKeyGivesItEverywhereAndNoKeysLeaveTheOutput)
{
    // The lone key's time lies between the tested phases, which shows that it counts neither as a
    // start nor as an end: its value holds on both sides.
    auto one = TimeChannel<tSimplePosKey>({Pos(1, 2, 3)}, {40000});
    auto none = test::Make<cAnimKeyTimeChannel<tSimplePosKey>>();
    for (float phase : {0.0f, 0.5f, 1.0f})
    {
        tVect3 out{9, 9, 9};
        one->GetValue(phase, &out);
        EXPECT_TRUE(test::Near(out, {1, 2, 3}, 0));
        // The output still holds the value written by the one-key channel, so an unchanged result
        // here means the empty channel wrote nothing.
        none->GetValue(phase, &out);
        EXPECT_TRUE(test::Near(out, {1, 2, 3}, 0));
    }
}

TEST_F(AnimChannel, VisibilityStepsAtTheNextKeysTime)
{
    auto channel = TimeChannel<tAnimVisKey>({{0}, {255}}, {0, HALF});
    const struct
    {
        // Visibility does not blend: the earlier key holds right up to the next key's time, and
        // the new value applies from that time on, inclusive. The phase is spelled HALF / 65535
        // because a plain 0.5 would fall half a unit short and still give 0.
        float phase;
        uint8_t expected;
    } cases[] = {{0.0f, 0}, {0.4f, 0}, {0.49f, 0}, {HALF / 65535.0f, 255}, {0.6f, 255}, {1.0f, 255}};
    for (const auto& c : cases)
    {
        uint8_t out = 7;
        channel->GetValue(c.phase, &out);
        EXPECT_EQ(out, c.expected) << "phase " << c.phase;
    }
}

// Short channels count the times before the phase, long ones bisect: both find the keys a search
// from the first key finds, on and around every time, with repeated times and wide gaps.
TEST_F(AnimChannel, ShortAndLongChannelsFindTheKeysAroundEveryTime)
{
    for (int count : {3, 9, 16, 17, 40})
    {
        std::vector<tSimplePosKey> keys;
        std::vector<uint16_t> times;
        for (int i = 0; i < count; ++i)
        {
            keys.push_back(Pos(static_cast<float>(i), 0, 0));           // a key's value is its index
            // The times begin 100, 137, 137, 9137, 9174. A repeat wins where both rules match, as
            // at i = 17. With 40 keys there are five gaps, eight repeats and 26 small steps,
            // ending at 100 + 45000 + 962 = 46062, so the cast to 16 bits loses nothing and the
            // times stay in order.
            const int step = i % 5 == 2 ? 0 : (i % 7 == 3 ? 9000 : 37); // repeats and gaps
            // The first key must not reach times.back(), as the vector is still empty then; the
            // conditional evaluates it from the second key on.
            times.push_back(static_cast<uint16_t>(i ? times.back() + step : 100));
        }
        auto channel = TimeChannel<tSimplePosKey>(keys, times);
        for (const uint16_t time : times)
            for (const float offset : {-0.5f, -0.25f, 0.0f, 0.25f, 0.5f})
            {
                // The scaled time is worked out again from the rounded phase instead of taken as
                // time + offset, so that the rounding of the division enters the expected value
                // too. With gaps of only 37 units it would otherwise show up in the fraction.
                const float phase = (static_cast<float>(time) + offset) / 65535.0f, x = phase * 65535.0f;
                // The search stops at the first key, from index 1, whose time is not below x. For
                // times 100, 137, 137, 9137, x = 137 gives hi = 1 and value 1, the first of the
                // repeated pair, while x = 137.25 gives hi = 3 and a value just above 2.
                size_t hi = 1;
                while (hi + 1 < times.size() && times[hi] < x)
                    ++hi;
                float expected = static_cast<float>(count - 1);
                // The ends are settled before the division. Between them times[hi - 1] < x <=
                // times[hi] holds, so the divisor cannot be zero even where times repeat.
                if (x <= times.front())
                    expected = 0;
                else if (x < times.back())
                    expected = static_cast<float>(hi - 1) + (x - times[hi - 1]) / (times[hi] - times[hi - 1]);
                tVect3 out{-1, -1, -1};
                channel->GetValue(phase, &out);
                EXPECT_NEAR(out.x, expected, 1e-4f) << count << " keys, time " << time << offset;
            }
    }
}

TEST_F(AnimChannel, CosinePositionsAreLinearWithoutOffsetsAndEaseByTheOffsetsMidway)
{
    // A cosine key lists its offset first and its position second. With null offsets only the
    // straight blend remains, so x is 4 * m.
    auto flat = TimeChannel<tCosinePosKey>({{nullVect, {0, 0, 0}}, {nullVect, {4, 0, 0}}}, {0, 65535});
    // The offsets are equal and opposite, yet they do not cancel: halfway they lift the path to y
    // = 1 above the straight line's (2, 0, 0). The ease drops to about 0 at both ends, so the
    // offsets bend the path between the keys and leave the keys' own positions in place.
    auto eased = TimeChannel<tCosinePosKey>({{{0, 1, 0}, {0, 0, 0}}, {{0, -1, 0}, {4, 0, 0}}}, {0, 65535});
    for (float m : {0.1f, 0.25f, 0.5f, 0.9f})
    {
        tVect3 out;
        flat->GetValue(m, &out);
        EXPECT_TRUE(test::Near(out, {4 * m, 0, 0}, 1e-4f)) << m;
    }
    tVect3 out;
    eased->GetValue(0.5f, &out);
    EXPECT_TRUE(test::Near(out, {2, 1, 0}, 1e-4f)); // c(0.5) = 1
    EXPECT_NEAR(KeyEase(0.0f), 0.0f, 1e-3f);
    EXPECT_NEAR(KeyEase(1.0f), 0.0f, 1e-3f);
}

TEST_F(AnimChannel, HermitePositionsFollowTheBasisWithOnlyTheFirstTensionScalingItsTangent)
{
    // A Hermite key lists tangent, position and tension. The second key's tension of 100 is there
    // to be ignored; if it scaled b's tangent, the result would be far off the curve.
    const tHermitePosKey a{{1, 0, 0}, {0, 0, 0}, 2.0f};
    const tHermitePosKey b{{0, 3, 0}, {1, 1, 1}, 100.0f};
    auto channel = TimeChannel<tHermitePosKey>({a, b}, {0, 65535});
    for (float m : {0.0f, 0.3f, 0.5f, 0.8f})
    {
        // For m = 0.5 the weights are h00 = h01 = 0.5, h10 = 0.125 and h11 = -0.125. The first
        // tangent gives 0.125 * 2 = 0.25 in x and the second -0.375 in y, so the expected point is
        // (0.75, 0.125, 0.5).
        const float h01 = 3 * m * m - 2 * m * m * m, h00 = 1 - h01;
        const float h10 = m * m * m - 2 * m * m + m, h11 = m * m * m - m * m;
        const tVect3 expected =
            a.position * h00 + b.position * h01 + a.tangent * (h10 * 2.0f) + b.tangent * h11;
        tVect3 out;
        channel->GetValue(m, &out);
        EXPECT_TRUE(test::Near(out, expected, 1e-4f)) << m;
    }
}

tQuat AboutY(float degrees)
{
    // A quaternion carries half the angle, so degrees go to radians by pi / 360. For 90 degrees
    // both y and w come to about 0.7071.
    const float half = degrees * 3.14159265f / 360.0f;
    return {0, std::sin(half), 0, std::cos(half)};
}

TEST_F(AnimChannel, RotationKindsSlerpEaseOrFollowHermiteAndStayUnit)
{
    auto simple =
        TimeChannel<tSimpleRotKey>({{PackKeyRotation(AboutY(0))}, {PackKeyRotation(AboutY(90))}}, {0, 65535});
    auto cosine = TimeChannel<tCosineRotKey>(
        {{0.0f, PackKeyRotation(AboutY(0))}, {0.0f, PackKeyRotation(AboutY(90))}}, {0, 65535});
    // Hermite keys keep full float quaternions, unlike the packed ones above, which is why the
    // midway check further down can use 1e-5 instead of the packing tolerance.
    auto hermite =
        TimeChannel<tHermiteRotKey>({{zeroQuat, AboutY(0), 0.0f}, {zeroQuat, AboutY(90), 0.0f}}, {0, 65535});
    tQuat out;
    simple->GetValue(0.5f, &out);
    EXPECT_TRUE(test::Near(out, AboutY(45), PACK_TOLERANCE));
    cosine->GetValue(0.5f, &out); // zero eases: m' = m
    EXPECT_TRUE(test::Near(out, AboutY(45), PACK_TOLERANCE));
    cosine->GetValue(0.25f, &out);
    EXPECT_TRUE(test::Near(out, AboutY(22.5f), PACK_TOLERANCE));
    hermite->GetValue(0.5f, &out); // without tangents: the normalised mean
    EXPECT_TRUE(test::Near(out, AboutY(45), 1e-5f));
    hermite->GetValue(0.2f, &out);
    // Away from the middle the normalised mean is not a slerp: at 0.2 the weights are 0.896 and
    // 0.104, which turns by about 8.7 degrees instead of 18. Only the unit length is checked here.
    EXPECT_NEAR(QuatLen(out), 1.0f, 1e-5f);
}

TEST(AnimKeys, PackingTruncatesAndHoldsTheRange)
{
    // A component c is stored as (c + 1) * 32767 with the fraction cut off. 0.5 gives 49150.5,
    // stored as 49150, which unpacks to 49150 / 32767 - 1 = 0.4999847. The largest stored value is
    // 65534, so zero falls exactly on 32767.
    const tPackedQuat packed = PackKeyRotation({0.5f, 0.0f, 1.0f, -1.0f});
    EXPECT_EQ(packed.y, 32767);
    EXPECT_EQ(packed.z, 65534);
    EXPECT_EQ(packed.w, 0);
    EXPECT_NEAR(UnpackKeyRotation(packed).x, 0.4999847f, 1e-7f);
    EXPECT_EQ(PackKeyRotation({1.5f, -2.0f, 0, 0}).x, 65534);
    EXPECT_EQ(PackKeyRotation({1.5f, -2.0f, 0, 0}).y, 0);
    // Visibility values outside [0, 1] are held to the byte's range.
    EXPECT_EQ(PackKeyVisibility(1.0f), 255);
    EXPECT_EQ(PackKeyVisibility(2.5f), 255);
    EXPECT_EQ(PackKeyVisibility(-0.5f), 0);
    EXPECT_EQ(PackKeyVisibility(0.5f), 127);
    // Converting a NaN to an integer is undefined in C++, so packing has to catch it before the
    // cast; it becomes 0, as an input below the range does.
    EXPECT_EQ(PackKeyVisibility(std::nanf("")), 0);
    EXPECT_EQ(PackKeyRotation({std::nanf(""), 0, 0, 1}).x, 0);
}

TEST_F(AnimChannel, RotationKeysRelativeToTheirFirstKeyStartAtIdentity)
{
    const tQuat first = AboutY(60), second = AboutY(100);
    auto simple =
        TimeChannel<tSimpleRotKey>({{PackKeyRotation(first)}, {PackKeyRotation(second)}}, {0, 65535});
    auto hermite = TimeChannel<tHermiteRotKey>({{zeroQuat, first, 1}, {zeroQuat, second, 1}}, {0, 65535});
    // The reference is the first key's own rotation, so key 0 should become the identity and key 1
    // the remaining 100 - 60 = 40 degrees.
    simple->GetOffsetFromRefKey(-first); // the reference's sign does not matter
    hermite->GetOffsetFromRefKey(first);
    for (cAnimChannelBase* channel :
         {static_cast<cAnimChannelBase*>(simple.get()), static_cast<cAnimChannelBase*>(hermite.get())})
    {
        tQuat key;
        channel->GetKeyValue(0, &key);
        // Identity may come out as w = 1 or w = -1, since both signs are the same rotation; the
        // next check picks the sign nearest to identity for the same reason.
        EXPECT_NEAR(std::fabs(key.w), 1.0f, PACK_TOLERANCE);
        channel->GetKeyValue(1, &key);
        // The packed channel rounds twice, once when the key is made and once when its offset is
        // stored again, hence the doubled tolerance.
        EXPECT_TRUE(test::Near(key.MakeClosest(nullQuat), AboutY(40), 2 * PACK_TOLERANCE));
    }
}

TEST_F(AnimChannel, PositionKeysRelativeToAReferenceAndOtherReferencesIgnored)
{
    auto channel = TimeChannel<tSimplePosKey>({Pos(1, 1, 1), Pos(3, 1, 1)}, {0, 65535});
    channel->GetOffsetFromRefKey(AboutY(30)); // a rotation means nothing to positions
    // Subtracting the reference turns (3, 1, 1) into (2, 0, 0). The key times are left as they
    // were, which the time check below confirms.
    channel->GetOffsetFromRefKey(tVect3{1, 1, 1});
    tVect3 key;
    channel->GetKeyValue(1, &key);
    EXPECT_TRUE(test::Near(key, {2, 0, 0}, 0));
    uint16_t time = 0;
    channel->GetKeyTime(1, time);
    EXPECT_EQ(time, 65535);
    channel->GetKeyValue(5, &key); // outside: unchanged
    EXPECT_TRUE(test::Near(key, {2, 0, 0}, 0));
}

TEST_F(AnimChannel, ByteOrderConversionTwiceRestoresKeysAndTimes)
{
    auto channel = TimeChannel<tCosineRotKey>(
        {{0.25f, PackKeyRotation(AboutY(10))}, {0.5f, PackKeyRotation(AboutY(20))}}, {0, 0x1234});
    // This has to be a copy, because the conversion swaps the bytes in place. Key 1 is the one
    // examined, since a time of 0 reads the same in either byte order.
    const tCosineRotKey before = channel->GetKeys()[1];
    channel->ConvertBEndian();
    EXPECT_EQ(channel->GetTimes()[1], 0x3412);
    EXPECT_NE(channel->GetKeys()[1].ease, before.ease);
    channel->ConvertBEndian();
    EXPECT_EQ(channel->GetTimes()[1], 0x1234);
    EXPECT_EQ(channel->GetKeys()[1].ease, before.ease);
    EXPECT_EQ(channel->GetKeys()[1].rotation.y, before.rotation.y);
}

TEST_F(AnimChannel, KeyArraysTakeTheirAlignmentInTheBlock)
{
    cByteBlock& block = m_pack->GetBlock();
    // The keys fill bytes 0 to 2, the times start at 4 after one byte of padding, and three 2-byte
    // times bring the used size to 10.
    auto vis = TimeChannel<tAnimVisKey>({{1}, {2}, {3}}, {0, 1, 2}); // 3 bytes, then 2-aligned times
    EXPECT_EQ(block.OffsetOf(vis->GetKeys()), 0u);
    EXPECT_EQ(block.OffsetOf(vis->GetTimes()), 4u);
    // One packed rotation is 8 bytes and its time 2, so this channel covers 10 to 20 and leaves
    // the next one on a multiple of 4 without padding.
    auto rot = TimeChannel<tSimpleRotKey>({{PackKeyRotation(nullQuat)}}, {0}); // used 10: 2-aligned keys
    EXPECT_EQ(block.OffsetOf(rot->GetKeys()), 10u);
    auto pos = TimeChannel<tSimplePosKey>({Pos(0, 0, 0)}, {0}); // used 20: 4-aligned
    EXPECT_EQ(block.OffsetOf(pos->GetKeys()), 20u);
    // The position key and its time end at 34. One extra byte makes the used size odd, so the
    // following 4-aligned keys must be pushed to 36.
    block.SetUsedSize(block.GetUsedSize() + 1);
    auto pos2 = TimeChannel<tSimplePosKey>({Pos(0, 0, 0)}, {0});
    EXPECT_EQ(block.OffsetOf(pos2->GetKeys()) % 4, 0u);
}

// Building from data items.
class AnimChannelCreate : public AnimChannel
{
protected:
    test::AnimItems m_items;
};

TEST_F(AnimChannelCreate, BuildsEveryKindFromItsItem)
{
    struct Case
    {
        // Rows give the position or rotation first, while the cosine and Hermite key structs begin
        // with the offset, ease or tangent. Building therefore has to reorder the columns, and a
        // plain copy of a row would fail the value checks. The rotations have w = 2 so that they
        // are not unit length on input.
        const char* className;
        const char* item;
        std::vector<float> row;
    } cases[] = {
        {"AnimKeyTimeChannel<tSimplePosKey>", "key_data3", {1, 2, 3}},
        {"AnimKeyTimeChannel<tCosinePosKey>", "key_data6", {1, 2, 3, 0, 0, 0}},
        {"AnimKeyTimeChannel<tHermitePosKey>", "key_data7", {1, 2, 3, 0, 0, 0, 1}},
        {"AnimKeyTimeChannel<tSimpleRotKey>", "key_data4", {0, 0, 0, 2}},
        {"AnimKeyTimeChannel<tCosineRotKey>", "key_data5", {0, 0, 0, 2, 0}},
        {"AnimKeyTimeChannel<tHermiteRotKey>", "key_data9", {0, 0, 0, 2, 0, 0, 0, 0, 1}},
        {"AnimKeyTimeChannel<tAnimVisKey>", "key_data1", {0.6f}},
    };
    for (const Case& c : cases)
    {
        // Both keys carry the same row, so the value at phase 0.5 is that row however the kind
        // blends. The item's times run from 0 to 1, and time 1 is stored as 65535.
        std::unique_ptr<cDataItemNode> node(
            m_items.Channel("anim_channel_pos", c.className, c.item, {c.row, c.row}, {0, 1}));
        // The channel is made from its class name alone, so this also needs each kind to be
        // registered under exactly the name the data uses.
        auto channel = test::Owned<cAnimChannelBase>(
            CreateModelFromReplicator<cAnimChannelBase>(cModelReplicator::Find(c.className)));
        ASSERT_TRUE(channel) << c.className;
        ASSERT_EQ(channel->Create(node.get()), 1) << c.className;
        EXPECT_EQ(channel->GetNrOfKeys(), 2);
        uint16_t time = 0;
        channel->GetKeyTime(1, time);
        EXPECT_EQ(time, 65535);
        // The output variable has to match the channel's kind: a byte for visibility, a quaternion
        // for rotations and a vector for positions. The base class pointer does not tell them
        // apart, so the case's row width and class name do.
        if (c.row.size() == 1)
        {
            uint8_t value = 0;
            channel->GetValue(0.5f, &value);
            EXPECT_EQ(value, 153); // 0.6 x 255 truncated
        }
        else if (std::string(c.className).find("Rot") != std::string::npos)
        {
            tQuat value;
            channel->GetValue(0.5f, &value);
            EXPECT_TRUE(test::Near(value, nullQuat, PACK_TOLERANCE)) << c.className; // normalised
        }
        else
        {
            tVect3 value;
            channel->GetValue(0.5f, &value);
            EXPECT_TRUE(test::Near(value, {1, 2, 3}, 1e-5f)) << c.className;
        }
    }
}

TEST_F(AnimChannelCreate, RefusesMissingShortWrongOrUnorderedItems)
{
    const std::vector<float> row{1, 2, 3};
    struct Case
    {
        const char* what;
        const char* item;
        std::vector<std::vector<float>> rows;
        std::vector<float> times;
        // Two position keys need 24 bytes before any times, so a 16-byte block cannot hold them.
        // The other cases get ample room, so lack of space cannot be what refuses them.
        uint32_t blockBytes;
    } cases[] = {
        {"no key item", "key_data6", {row}, {0}, 4096},
        {"no key_time", "key_data3", {row}, {}, 4096},
        {"fewer times than keys", "key_data3", {row, row}, {0}, 4096},
        {"times going back", "key_data3", {row, row, row}, {0, 0.7f, 0.6f}, 4096},
        {"no room in the block", "key_data3", {row, row}, {0, 1}, 16},
    };
    for (const Case& c : cases)
    {
        auto pack = test::NewPak(c.blockBytes);
        // The case's own pack becomes the one that channels are built in, replacing the fixture's
        // 4096 bytes for this pass of the loop. It is declared after the pack so that it ends
        // first.
        CanvasScope canvas(pack.get());
        std::unique_ptr<cDataItemNode> node(m_items.Channel(
            "anim_channel_pos", "AnimKeyTimeChannel<tSimplePosKey>", c.item, c.rows, c.times));
        auto channel = test::Make<cAnimKeyTimeChannel<tSimplePosKey>>();
        EXPECT_EQ(channel->Create(node.get()), 0) << c.what;
    }
}

TEST_F(AnimChannelCreate, RefusesAnItemOfAnotherWidthAndAnEmptyOne)
{
    // The capture has to be in place before Create runs. The message shows that the empty item was
    // refused for having no keys and not for another reason.
    test::LogCapture log;
    std::unique_ptr<cDataItemNode> empty(m_items.Node("anim_channel_pos"));
    empty->Add(m_items.Rows("key_data3", {}));
    auto channel = test::Make<cAnimKeyTimeChannel<tSimplePosKey>>();
    EXPECT_EQ(channel->Create(empty.get()), 0);
    EXPECT_NE(log.Text().find("must have at least 1 key"), std::string::npos);

    // A "key_data3" item four floats wide.
    std::unique_ptr<cDataItemNode> wide(m_items.Node("anim_channel_pos"));
    // The name promises three floats but the item has four per row, so Create must compare the
    // actual width instead of relying on the name.
    auto* item = new cDataItemCustom("key_data3");
    item->SetSubItemCount(4);
    for (int i = 0; i < 4; ++i)
        item->SetSubItem(new cDataItemFloat("f"), i);
    item->SetItemCount(1);
    wide->Add(item);
    EXPECT_EQ(channel->Create(wide.get()), 0);
}

TEST_F(AnimChannelCreate, PlainChannelsHoldKeysWithoutEvaluating)
{
    std::unique_ptr<cDataItemNode> node(m_items.Node("anim_channel_rot"));
    // No key_time item is added: a plain key channel builds from its keys alone.
    node->Add(m_items.Rows("key_data4", {{0, 0, 0, 1}}));
    auto plain = test::Make<cAnimKeyChannel<tSimpleRotKey>>();
    EXPECT_EQ(plain->Create(node.get()), 1);
    EXPECT_EQ(plain->GetNrOfKeys(), 1);
    // The zero quaternion is not a rotation, so anything GetValue wrote would show.
    tQuat untouched = zeroQuat;
    plain->GetValue(0.5f, &untouched);
    EXPECT_TRUE(test::Near(untouched, zeroQuat, 0));
}

TEST_F(AnimChannel, TimeMapFindsKeyAndFraction)
{
    tTimeMap map;
    ASSERT_EQ(map.SetSize(3, 5, nullptr), 1);
    // Keys 0, 1, 2 at phases 0, 0.5, 1: entry i at phase i / 4.
    const float positions[] = {0.0f, 0.5f, 1.0f, 1.5f, 1.999f};
    for (int i = 0; i < 5; ++i)
    {
        // The whole part of a position is the key index and the rest is the fraction towards the
        // next key. The last entry is 1.999 instead of 2, which keeps the index at 1 so that a key
        // index + 1 still exists at the end.
        const int k = static_cast<int>(positions[i]);
        map.SetValue(i, k, positions[i] - static_cast<float>(k));
    }
    const struct
    {
        // Phase 0.625 is entry 2.5, halfway between positions 1.0 and 1.5, so it maps to 1.25: key
        // 1, fraction 0.25. Phases past 1 are held at the last entry.
        float phase;
        int index;
        float fraction;
    } cases[] = {{0.0f, 0, 0.0f}, {0.25f, 0, 0.5f}, {0.625f, 1, 0.25f}, {1.0f, 1, 0.999f}, {2.0f, 1, 0.999f}};
    for (const auto& c : cases)
    {
        int index = -1;
        float fraction = -1;
        map.MapTime(c.phase, index, fraction);
        EXPECT_EQ(index, c.index) << c.phase;
        EXPECT_NEAR(fraction, c.fraction, 2e-3f) << c.phase;
    }
}
} // namespace

namespace
{
TEST(AnimKeys, KeySlerpMatchesTheSphericalBlend)
{
    constexpr float KEY_STEP = 3e-5f; // of a 16-bit packed component
    // Pairs at every angle up to a half turn (and their opposite signs), blended along the way.
    for (int angle = 0; angle <= 180; angle += 15)
        for (float sign : {1.0f, -1.0f})
        {
            // The dot product of a and b is cos(half), or its negative for the flipped sign, so
            // the pairs run from parallel to perpendicular. At angle 0 a slerp's usual division by
            // the sine would divide by zero, and a negative sign tests the choice of the shorter
            // way.
            const float half = static_cast<float>(angle) * 3.14159265f / 360.0f;
            tQuat a(0.48f, -0.6f, 0.64f, 0.0f);
            const tQuat turn(std::sin(half) * 0.6f, std::sin(half) * 0.8f, 0, std::cos(half));
            tQuat b = turn * a * sign;
            QuatNor(b);
            for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.77f, 0.99f, 1.0f})
                EXPECT_TRUE(test::Near(KeySlerp(a, b, t), QuatSlerp(a, b, t), KEY_STEP)) << angle << " " << t;
        }
}
} // namespace

namespace
{
TEST(AnimKeys, RepackingGivesTheStoredKeysPrecision)
{
    // Truncation moves values down on either side of zero: 0.5 becomes 0.4999847 and -0.5 becomes
    // -0.5000153. The third quaternion goes beyond the range and must be held to 1 and -1. The
    // zero tolerance asks for exactly the same floats as a real pack and unpack.
    for (const tQuat& q :
         {tQuat(0.5f, -0.5f, 0.5f, 0.5f), tQuat(0.123f, 0.9f, -0.3f, 0.2f), tQuat(1.5f, -1.5f, 0, 1)})
    {
        const tQuat expected = UnpackKeyRotation(PackKeyRotation(q));
        EXPECT_TRUE(test::Near(RepackKeyRotation(q), expected, 0));
    }
}
} // namespace
