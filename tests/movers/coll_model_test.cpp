// Mover collision models against a hand-built level: the point test's records in front of the
// surface (one per axis ray, up to six in a closed corner), switches, the hit cache, the
// ellipsoid's plane crossings and the compound's box and test.
#include "contacts/level_double.h"
#include "quorblet/coll_manager.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using contact_test::cHandLevel;

template <class tModel> std::unique_ptr<tModel> Model(cHandLevel& level, const tVect3& at)
{
    auto model = std::make_unique<tModel>();
    model->SetBsp(&level);
    model->SetPos(at);
    model->SetPos(at);
    return model;
}

TEST(CMParticle, RecordLiesTheRadiusInFrontOfTheFloor)
{
    cHandLevel level;
    level.AddFloor(0.0f, -1, 1, -1, 1);
    auto model = Model<cCMParticle>(level, {0, 0.05f, 0});
    EXPECT_EQ(model->GetBoundRad(), 0.0f); // until a test or SetDimension
    ASSERT_EQ(model->TestCollisions(), 1);
    EXPECT_NEAR(model->GetCollRad(), 0.1f, 1e-6f);
    ASSERT_EQ(model->GetNumColls(), 1);
    const tCollInfo record = model->GetCollision(0);
    EXPECT_NEAR(record.point.y, 0.1f, 1e-6f);
    EXPECT_EQ(record.normal, yAxis);
    EXPECT_EQ(level.rayCasts, 6);

    // Out of reach: nothing, and the found bit is cleared.
    model->SetPos({0, 0.5f, 0});
    EXPECT_EQ(model->TestCollisions(), 0);
    EXPECT_EQ(model->GetNumColls(), 0);
    EXPECT_FALSE(model->IsFlagSet(CM_FOUND_CONTACTS));
}

TEST(CMParticle, AClosedCornerGivesSixRecords)
{
    cHandLevel level;
    const float h = 0.05f;
    for (int axis = 0; axis < 3; ++axis)
    {
        tVect3 lo{-1, -1, -1}, hi{1, 1, 1};
        hi[axis] = -h;
        level.AddBoxBrush(lo, hi);
        lo[axis] = h;
        hi[axis] = 1;
        level.AddBoxBrush(lo, hi);
    }
    auto model = Model<cCMParticle>(level, nullVect);
    ASSERT_EQ(model->TestCollisions(), 1);
    ASSERT_EQ(model->GetNumColls(), 6);
    for (int i = 0; i < 6; ++i)
    {
        const tCollInfo record = model->GetCollision(i);
        // Projected onto the record's plane, the particle would sit 0.1 in front of the wall.
        EXPECT_NEAR(Dot(record.point - nullVect, record.normal), 0.05f, 1e-6f);
        EXPECT_EQ(record.normal, -axisVect[i]);
    }
}

TEST(CMParticle, SwitchesLevelAndHitCache)
{
    cHandLevel level;
    level.AddFloor(0.0f, -1, 1, -1, 1);
    auto model = Model<cCMParticle>(level, {0, 0.05f, 0});
    ASSERT_EQ(model->TestCollisions(), 1);

    // Switched off: the records of the last test stay, nothing is reported.
    model->SetFlag(CM_TEST_OFF);
    model->SetPos({0, 5, 0});
    EXPECT_EQ(model->TestCollisions(), 0);
    EXPECT_EQ(model->GetNumColls(), 1);
    model->RemoveFlag(CM_TEST_OFF);

    model->SetPos({0, 0.05f, 0});
    model->SetFlag(CM_USE_HIT_CACHE);
    EXPECT_EQ(model->TestCollisions(), 1);
    EXPECT_EQ(level.cacheCasts, 6);

    // A null level is refused; a model without one tests nothing.
    model->SetBsp(nullptr);
    EXPECT_EQ(model->GetBsp(), &level);
    cCMParticle alone;
    alone.SetBsp(nullptr);
    EXPECT_EQ(alone.TestCollisions(), 0);
}

TEST(CMEllipsys, RecordsOnlyPlaneCrossings)
{
    cHandLevel level;
    level.AddFloor(0.0f, -1, 1, -1, 1);
    level.AddFloor(0.0f, 1, 2, -1, 1);                                                 // the same plane again
    level.AddPolygon({{-1, 0.5f, -1}, {-1, 0.5f, 1}, {1, 0.5f, 1}, {1, 0.5f, -1}}, 1); // water
    auto model = Model<cCMEllipsys>(level, {0, 0.1f, 0});
    model->SetDimension({0.5f, 0.2f, 0.5f});
    EXPECT_FLOAT_EQ(model->GetBoundRad(), 0.5f);
    // Resting in touch with the floor: no crossing.
    EXPECT_EQ(model->TestCollisions(), 0);
    EXPECT_EQ(model->GetNumColls(), 0);

    // Moving down through the floor moved out by its extent 0.2: one record (not two).
    model->SetPos({0, 0.3f, 0});
    model->SetPos({0, 0.1f, 0});
    EXPECT_EQ(model->TestCollisions(), 0);
    ASSERT_EQ(model->GetNumColls(), 1);
    EXPECT_NEAR(model->GetCollision(0).point.y, 0.3f, 1e-6f);
    EXPECT_TRUE(model->IsRetVal(CM_STATUS_CROSSED));

    // Crossing the water surface counts only with bit 0x1.
    model->SetPos({0, 0.8f, 0});
    model->SetPos({0, 0.6f, 0});
    model->TestCollisions();
    EXPECT_EQ(model->GetNumColls(), 0);
    model->SetFlag(CM_FOUND_CONTACTS);
    model->SetPos({0, 0.8f, 0});
    model->SetPos({0, 0.6f, 0});
    model->TestCollisions();
    EXPECT_EQ(model->GetNumColls(), 1);
}

TEST(CMComplex, BoxIsTheMembersUnionAndTheTestCachesTheModelsLevel)
{
    cHandLevel level;
    level.AddFloor(0.0f, -1, 1, -1, 1);
    cCMComplex empty;
    tAABB box;
    empty.GetAABB(box);
    EXPECT_GT(box.min.x, box.max.x);

    cCMComplex compound;
    compound.SetBsp(&level);
    for (const tVect3& at : {tVect3{0, 0.05f, 0}, tVect3{0.5f, 2, 0}})
    {
        auto* member = new cCMParticle;
        member->SetBsp(&level);
        member->SetPos(at);
        compound.AddModel(member);
    }
    compound.GetAABB(box);
    const float grow = 0.057735026f + 0.05f;
    EXPECT_NEAR(box.min.y, 0.05f - grow, 1e-5f);
    EXPECT_NEAR(box.max.x, 0.5f + grow, 1e-5f);

    EXPECT_EQ(compound.TestCollisions(), 1);
    EXPECT_EQ(level.cacheFills, 1);
    EXPECT_EQ(compound.cCollManager::GetNumColls(), 1); // the member on the floor
    EXPECT_EQ(compound.GetActModel(0), 0);

    compound.SetBound(box);
    EXPECT_TRUE(compound.GetModel(1)->IsFlagSet(CM_USE_HIT_CACHE));
    compound.TestCollisions();
    EXPECT_EQ(level.cacheCasts, 12);
}

TEST(CollModelFactory, TheLastKindBitDecides)
{
    const struct
    {
        uint32_t word;
        uint32_t type;
    } cases[] = {{0x84, 133}, {0x24, 5}, {0x14, 17}, {0x40, 65}, {0x82, 2}, {0x05, 5}};
    for (const auto& c : cases)
    {
        std::unique_ptr<cCollModel> model(CreateCollModel(c.word));
        ASSERT_NE(model, nullptr) << c.word;
        EXPECT_EQ(model->GetType(), c.type) << c.word;
    }
    EXPECT_EQ(CreateCollModel(0x21), nullptr);
}
} // namespace
