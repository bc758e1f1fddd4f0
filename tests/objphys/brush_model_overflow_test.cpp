// A body carrying a brush model of more brushes than the level pass has contact room for: the
// contacts past the buffer are dropped and counted, and the step carries on with the rest.
#include "quorblet/bsp_model.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_world.h"

#include "level_fixture.h"
#include "objphys_fixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr float kStep = 0.01f;

TEST(BrushModelOverflow, ContactsPastTheBufferAreDroppedWithALogLineAndTheStepGoesOn)
{
    // 80 slabs 0.1 wide side by side, 0.4 high: all of them stand on the floor at once.
    test::cCurrentLevel level("open 0 0 0 10 6 10\nmodel 1 0 4 9 0.4 5 80\n", LOAD_GEOMETRY | LOAD_MODELS);
    cBspModel model(level.Tree(), 0);
    ASSERT_EQ(80, model.GetNumBrushes());
    test::WorldScope scope;
    cPhysicsObject carrier(1.0f, 0.5f, 0.5f, 0.5f, 0);
    cPhysManager manager(64, 0);
    ASSERT_EQ(1, manager.AddObject(&carrier, 1));
    carrier.TestAllColisions();
    carrier.SetColLOD(carrier.colLOD | 2);
    manager.SetColModel(carrier.GetIndex(), &model);
    carrier.SetPosition(tVect3(5, 0.3f, 4.5f));
    carrier.SetLinearSpeed(0, -1, 0);
    test::LogCapture log;
    for (int i = 0; i < 200; ++i)
        manager.Update(kStep);
    EXPECT_GT(manager.GetDroppedContacts(), 0);
    EXPECT_NE(log.Text().find("collision buffer overflow"), std::string::npos) << log.Text();
    EXPECT_EQ(&manager, carrier.GetPhysManager());
    EXPECT_NEAR(carrier.GetPhysData()->position.y, 0.2f, 0.03f) << "the slabs rest on the floor";
    manager.SetColModel(carrier.GetIndex(), nullptr);
}
} // namespace
