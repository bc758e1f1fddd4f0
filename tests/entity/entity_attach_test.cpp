// Attaching entities: children follow their parents down a chain, the attach refusals (itself,
// a missing parent, a full parent, a loop), detaching, and the push short cut.
#include "entity_fixtures.h"

#include "quorblet/obj_manager.h"

#include <gtest/gtest.h>

namespace
{
using test::AddEntity;

// Links entities of one manager with Attach, moves or removes some of them, and reads back
// positions, angles, parent indices and child counts. Attach answers 1 or 0, so a link that later
// checks rest on is asserted with ASSERT_EQ and stops the test if it fails. The parent is named by
// its object index, not by pointer. The manager is a fixture member and so outlives the local
// models of a test body.
class EntityAttach : public ::testing::Test
{
protected:
    cObjEntity* Make()
    {
        cObjEntity* entity = AddEntity(manager);
        entity->SetPos(nullVect);
        return entity;
    }

    cObjManager manager;
};

TEST_F(EntityAttach, ChildrenFollowTheirParentsDownAChain)
{
    cObjEntity* root = Make();
    cObjEntity* middle = Make();
    cObjEntity* leaf = Make();
    ASSERT_EQ(middle->Attach(root->GetObjIdx(), -1, 1, {1, 0, 0}), 1);
    ASSERT_EQ(leaf->Attach(middle->GetObjIdx(), -1, 1, {0, 2, 0}), 1);

    // Only the root is moved: 10 + 1 gives the middle's x of 11, and 20 + 2 the leaf's y of 22, so
    // the leaf's place is built on the middle's new one.
    root->SetPos({10, 20, 30});
    EXPECT_EQ(middle->GetPos(), tVect3(11, 20, 30));
    EXPECT_EQ(leaf->GetPos(), tVect3(11, 22, 30));
    EXPECT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(middle->GetState().m_vLocalPos, nullVect) << "an attached entity keeps no local position";

    root->SetAngle({0, 45, 0});
    EXPECT_EQ(middle->GetAngle(), tVect3(0, 45, 0)) << "followAngle takes the parent's angles";
    EXPECT_EQ(leaf->GetAngle(), tVect3(0, 45, 0));
}

TEST_F(EntityAttach, RefusalsLeaveTheEntityFree)
{
    cObjEntity* a = Make();
    cObjEntity* b = Make();
    cObjEntity* gap = Make();
    // The index is kept before the removal, so nothing has to be read from the entity once its
    // slot is empty.
    const int gapIndex = gap->GetObjIdx();
    manager.RemoveEntity(gapIndex, 1);

    EXPECT_EQ(a->Attach(a->GetObjIdx(), -1, 0, nullVect), 0) << "itself";
    EXPECT_EQ(a->Attach(OBJMGR_TABLE_SIZE + 5, -1, 0, nullVect), 0) << "outside the table";
    EXPECT_EQ(a->Attach(gapIndex, -1, 0, nullVect), 0) << "an empty slot";
    ASSERT_EQ(b->Attach(a->GetObjIdx(), -1, 0, nullVect), 1);
    EXPECT_EQ(a->Attach(b->GetObjIdx(), -1, 0, nullVect), 0) << "A under B under A would loop";
    EXPECT_EQ(a->GetParentIdx(), -1);

    cObjEntity* c = Make();
    ASSERT_EQ(c->Attach(b->GetObjIdx(), -1, 0, nullVect), 1);
    // The parent A asks for is two links below it (C under B under A), so a look at C's direct
    // parent alone would miss the loop.
    EXPECT_EQ(a->Attach(c->GetObjIdx(), -1, 0, nullVect), 0) << "a longer loop";
}

TEST_F(EntityAttach, AFullParentLeavesTheEntityDetached)
{
    cObjEntity* parent = Make();
    for (int i = 0; i < ENTITY_MAX_CHILDREN; ++i)
        ASSERT_EQ(Make()->Attach(parent->GetObjIdx(), -1, 0, nullVect), 1);
    cObjEntity* other = Make();
    cObjEntity* late = Make();
    // The entity gets a valid parent first, to show that a refusal by a full parent also costs it
    // the link it had: the old parent's count drops back to 0.
    ASSERT_EQ(late->Attach(other->GetObjIdx(), -1, 0, nullVect), 1);
    EXPECT_EQ(late->Attach(parent->GetObjIdx(), -1, 0, nullVect), 0);
    EXPECT_EQ(late->GetParentIdx(), -1);
    EXPECT_EQ(other->GetChildCount(), 0);
}

TEST_F(EntityAttach, DetachingKeepsThePlaceAndClearsTheAngles)
{
    cObjEntity* parent = Make();
    cObjEntity* first = Make();
    cObjEntity* second = Make();
    parent->SetPos({5, 0, 0});
    parent->SetAngle({0, 30, 0});
    ASSERT_EQ(first->Attach(parent->GetObjIdx(), -1, 1, nullVect), 1);
    ASSERT_EQ(second->Attach(parent->GetObjIdx(), -1, 1, nullVect), 1);
    first->Detach();
    EXPECT_EQ(first->GetPos(), tVect3(5, 0, 0));
    EXPECT_EQ(first->GetAngle(), nullVect);
    EXPECT_EQ(parent->GetChildCount(), 1);

    // The second child still follows and still counts in the bound.
    parent->SetPos({6, 0, 0});
    EXPECT_EQ(second->GetPos(), tVect3(6, 0, 0));
    EXPECT_EQ(first->GetPos(), tVect3(5, 0, 0));
}

TEST_F(EntityAttach, DestroyingAParentFreesItsChildren)
{
    cObjEntity* parent = Make();
    cObjEntity* child = Make();
    ASSERT_EQ(child->Attach(parent->GetObjIdx(), -1, 0, nullVect), 1);
    manager.RemoveEntity(parent, 1);
    EXPECT_EQ(child->GetParentIdx(), -1);
}

TEST_F(EntityAttach, APushWithTheLastPositionChangesNothingOnlyWithAModel)
{
    cObjEntity* entity = AddEntity(manager);
    cObjEntity* child = AddEntity(manager);
    test::cCountingModel model;
    entity->SetModel(&model);
    entity->SetPos({1, 1, 1});
    ASSERT_EQ(child->Attach(entity->GetObjIdx(), -1, 0, {0, 1, 0}), 1);
    // Counted after the first SetPos and the Attach, so their pushes don't matter and one more
    // push would show.
    const int pushes = model.positions;
    entity->SetPos({1, 1, 1});
    EXPECT_EQ(model.positions, pushes);

    cObjEntity* bare = AddEntity(manager);
    bare->SetPos({2, 2, 2});
    // Wiped by hand so that the repeated SetPos leaves a trace: had it been skipped, the local
    // position would still be zero.
    bare->GetState().m_vLocalPos = nullVect;
    bare->SetPos({2, 2, 2});
    EXPECT_EQ(bare->GetState().m_vLocalPos, tVect3(2, 2, 2)) << "without a model the position applies again";
    // The model is a local and dies before the manager does, so the entity must let go of it here.
    entity->SetModel(static_cast<cModel*>(nullptr));
}

TEST_F(EntityAttach, TheLastReleaseDestroysTheEntity)
{
    auto* entity = new cObjEntity;
    // The count is static and carries over from other tests, so the difference is what is
    // compared.
    const int before = cObjEntity::GetReleasedCount();
    entity->Release();
    EXPECT_EQ(cObjEntity::GetReleasedCount(), before + 1);
}
} // namespace
