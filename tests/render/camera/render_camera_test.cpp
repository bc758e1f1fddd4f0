// Cameras: projection settings and matrices, frustum planes and box visibility, rotations, the
// device-reset block, and the free, walk and fly movement of cCamera.
#include "quorblet/camera.h"
#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
::testing::AssertionResult MatNear(const m4x4& a, const m4x4& b, float tolerance = 1e-5f)
{
    // Passes each matrix as 16 floats in a row, so the rows must lie one after another in memory.
    // Callers pass a tolerance of 0 where a stored matrix must come back unchanged.
    return test::FloatsNear<16>(&a.m[0][0], &b.m[0][0], tolerance);
}
} // namespace

TEST(RenderCamera, NewCameraIsA90DegreePerspective)
{
    const cRenderCamera camera;
    EXPECT_EQ(camera.GetFov(), 90.0f);
    EXPECT_EQ(camera.GetZNear(), 0.01f);
    EXPECT_EQ(camera.GetZFar(), 300.0f);
    EXPECT_EQ(camera.GetProjectionType(), RENDER_CAMERA_PERSPECTIVE);
    // With a 90 degree field of view both scale factors are 1 / tan(45) = 1, so the side planes
    // run along |x| = z and |y| = z.
    EXPECT_NEAR(camera.GetZMullX(), 1.0f, 1e-6f);
    EXPECT_NEAR(camera.GetZMullY(), 1.0f, 1e-6f);
    const m4x4& p = camera.GetProjMatrix();
    EXPECT_NEAR(p[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(p[1][1], 1.0f, 1e-6f);
    // These two depth terms map the near distance to 0 and the far distance to 1 after the divide
    // by z. At z = 0.01 the sum 0.01 * 300 / 299.99 - 3 / 299.99 is 0; at z = 300 it equals z,
    // which divides to 1.
    EXPECT_NEAR(p[2][2], 300.0f / 299.99f, 1e-6f);
    EXPECT_EQ(p[2][3], 1.0f);
    EXPECT_NEAR(p[3][2], 0.01f * 300.0f / (0.01f - 300.0f), 1e-6f);
    EXPECT_EQ(p[3][3], 0.0f);
    EXPECT_TRUE(MatNear(camera.GetViewMatrix(), i4x4));
}

TEST(RenderCamera, ParallelProjectionMatrix)
{
    cRenderCamera camera;
    // The expected terms follow from these numbers: 2 / 4 = 0.5 across, 2 / 8 = 0.25 up, 1 / (11 -
    // 1) = 0.1 for depth and -1 * 0.1 = -0.1 to bring the near distance to 0.
    camera.SetZ(1.0f, 11.0f, 0.0f, 0.0f);
    camera.SetParallel(4.0f, 8.0f);
    const m4x4& p = camera.GetProjMatrix();
    EXPECT_FLOAT_EQ(p[0][0], 0.5f);
    EXPECT_FLOAT_EQ(p[1][1], 0.25f);
    EXPECT_FLOAT_EQ(p[2][2], 0.1f);
    EXPECT_FLOAT_EQ(p[3][2], -0.1f);
    // A 1 here and a 0 in [2][3] keep w at 1, so a parallel view has no divide by depth.
    EXPECT_EQ(p[3][3], 1.0f);
    EXPECT_EQ(p[2][3], 0.0f);
}

// The default camera at the origin looking along +z: near z = 0.01, far z = 300, the side planes
// at |x| = z and |y| = z.
TEST(RenderCamera, BoxesAgainstEachFrustumPlane)
{
    struct Case
    {
        const char* what;
        tAABB box;
        // One bit for each plane to test. The cases show 1 as near, 2 as far, 4 as left and 0x20
        // as top; clearing a bit makes that plane accept the box.
        int mask;
        int visible;
        int maskAfter; // BoxInViewUCF's mask when visible
    };
    const int all = CAMERA_PLANES_ALL;
    // A box is refused once it lies wholly outside one tested plane. For "left of the view" even
    // the best corner, x = -15 at z = 6, fails x >= -6. On success the remaining mask names the
    // planes the box still crosses: z from 250 to 350 crosses far at 300, and y up to 400 crosses
    // the top, giving 0x02 + 0x20 = 0x22.
    const Case cases[] = {
        {"inside", {-1, -1, 5, 1, 1, 7}, all, 1, 0},
        {"behind the camera", {-1, -1, -5, 1, 1, -3}, all, 0, 0},
        {"beyond the far plane", {-1, -1, 301, 1, 1, 302}, all, 0, 0},
        {"beyond far, far not tested", {-1, -1, 301, 1, 1, 302}, all & ~2, 1, 0},
        {"left of the view", {-20, -1, 5, -15, 1, 6}, all, 0, 0},
        {"left, left not tested", {-20, -1, 5, -15, 1, 6}, all & ~4, 1, 0},
        {"right of the view", {15, -1, 5, 20, 1, 6}, all, 0, 0},
        {"below the view", {-1, -20, 5, 1, -15, 6}, all, 0, 0},
        {"above the view", {-1, 15, 5, 1, 20, 6}, all, 0, 0},
        {"straddling near", {-0.001f, -0.001f, 0.005f, 0.001f, 0.001f, 0.02f}, all, 1, 0x01},
        {"straddling left", {-10, -1, 5, 0, 1, 6}, all, 1, 0x04},
        {"straddling top and far", {-1, 0, 250, 1, 400, 350}, all, 1, 0x22},
        {"mask 0 accepts anything", {-1, -1, -5, 1, 1, -3}, 0, 1, 0},
    };
    const cRenderCamera camera;
    for (const Case& c : cases)
    {
        EXPECT_EQ(camera.BoxInView(c.box, c.mask), c.visible) << c.what;
        // BoxInViewUCF rewrites the mask it is given, so it gets a copy and the table stays as it
        // was. What it leaves there for a refused box is not checked.
        int mask = c.mask;
        EXPECT_EQ(camera.BoxInViewUCF(c.box, mask), c.visible) << c.what;
        if (c.visible)
        {
            EXPECT_EQ(mask, c.maskAfter) << c.what;
        }
    }
}

TEST(RenderCamera, PlanesFollowPositionAndRotation)
{
    cRenderCamera camera;
    camera.SetPosRot(tVect3(10, 0, 0), tVect3(20, 0, 0), 0.0f); // looking along +x
    EXPECT_TRUE(test::Near(camera.GetZAxis(), xAxis, 1e-6f));
    // The box around x = 15 is ahead of the camera at x = 10, and the one around x = 5 is behind
    // it, so the planes must have moved and turned with the camera.
    EXPECT_EQ(camera.BoxInView(tAABB(tVect3(15, 0, 0), 1.0f), CAMERA_PLANES_ALL), 1);
    EXPECT_EQ(camera.BoxInView(tAABB(tVect3(5, 0, 0), 1.0f), CAMERA_PLANES_ALL), 0);
    EXPECT_EQ(camera.BoxInView(tAABB(tVect3(15, 0, 0), 1.0f), 0), 1);
    // Every plane's normal is unit length and points away from a point inside.
    const tVect3 inside(15, 0, 0);
    for (int i = 0; i < CAMERA_PLANES; ++i)
    {
        const _tPlane& plane = camera.GetPlanes()[i];
        EXPECT_NEAR(VectLen(plane.normal), 1.0f, 1e-5f) << i;
        // The plane distance is Dot(normal, point) - d, negative on the inner side. The cached
        // octant must be renewed with the normal whenever the camera turns.
        EXPECT_LT(Dot(plane.normal, inside) - plane.d, 0.0f) << i;
        EXPECT_EQ(plane.octant, VectOct(plane.normal)) << i;
    }
}

TEST(RenderCamera, ParallelFrustum)
{
    cRenderCamera camera;
    // A view 4 wide and 2 high reaches 2 to each side and 1 up and down. The box around x = 2.5
    // starts at 2.3, the one around y = 1.5 starts at 1.3, and the one at z = -11 lies behind the
    // camera at z = -10.
    camera.SetParallelPosAndRot(4.0f, 2.0f, tVect3(0, 0, -10), zAxis, yAxis);
    EXPECT_EQ(camera.BoxInView(tAABB(tVect3(1.5f, 0.5f, 0), 0.2f), CAMERA_PLANES_ALL), 1);
    EXPECT_EQ(camera.BoxInView(tAABB(tVect3(2.5f, 0, 0), 0.2f), CAMERA_PLANES_ALL), 0);
    EXPECT_EQ(camera.BoxInView(tAABB(tVect3(0, 1.5f, 0), 0.2f), CAMERA_PLANES_ALL), 0);
    EXPECT_EQ(camera.BoxInView(tAABB(tVect3(0, 0, -11), 0.2f), CAMERA_PLANES_ALL), 0);
}

TEST(RenderCamera, PlaneFarMovesTheFrustumButNotTheProjection)
{
    cRenderCamera camera;
    // Taken by value, so the later call cannot change the matrix it is compared with.
    const m4x4 projection = camera.GetProjMatrix();
    camera.SetPlaneFar(50.0f);
    EXPECT_EQ(camera.BoxInView(tAABB(tVect3(0, 0, 60), 1.0f), CAMERA_PLANES_ALL), 0);
    EXPECT_EQ(camera.BoxInView(tAABB(tVect3(0, 0, 40), 1.0f), CAMERA_PLANES_ALL), 1);
    EXPECT_TRUE(MatNear(camera.GetProjMatrix(), projection, 0.0f));
    EXPECT_EQ(camera.GetZFar(), 300.0f);
}

TEST(RenderCamera, FovInParallelModeIsOnlyStored)
{
    cRenderCamera camera;
    camera.SetParallel(10.0f, 10.0f);
    const m4x4 parallel = camera.GetProjMatrix();
    camera.SetFov(60.0f);
    EXPECT_EQ(camera.GetFov(), 60.0f);
    EXPECT_TRUE(MatNear(camera.GetProjMatrix(), parallel, 0.0f));
    camera.SetProjectionType(RENDER_CAMERA_PERSPECTIVE);
    // The 60 degrees stored during parallel mode take effect only on the switch back: 1 / tan(30)
    // is about 1.732, and an aspect of 0.75 then makes the vertical factor about 1.299.
    EXPECT_NEAR(camera.GetProjMatrix()[0][0], 1.0f / std::tan(30.0f * DEG2RAD), 1e-5f);
    camera.SetAspect(0.75f);
    EXPECT_NEAR(camera.GetZMullY(), 0.75f * camera.GetZMullX(), 1e-6f);
}

TEST(RenderCamera, AnglesFollowTheAngleRule)
{
    cRenderCamera camera;
    // Each call replaces the whole rotation instead of adding to the last one, so the three checks
    // are independent. Here the forward axis is (0, -sin 30, cos 30).
    camera.SetRotation(tVect3(30, 0, 0)); // pitch: a positive angle looks down
    EXPECT_TRUE(test::Near(camera.GetZAxis(), tVect3(0, -0.5f, 0.8660254f), 1e-6f));
    camera.SetRotation(tVect3(0, 90, 0)); // yaw: +z turns to +x
    EXPECT_TRUE(test::Near(camera.GetZAxis(), xAxis, 1e-6f));
    camera.SetRotation(tVect3(0, 0, 90)); // roll: +x turns to +y
    EXPECT_TRUE(test::Near(camera.GetXAxis(), yAxis, 1e-6f));

    // A round trip through the axes. The pitch stays within 90 degrees, so one set of angles
    // describes the rotation, and the wider tolerance allows for the trigonometry in degrees.
    const tVect3 angles(20, -35, 10);
    camera.SetRotation(angles);
    tVect3 back;
    camera.GetRotation(back);
    EXPECT_TRUE(test::Near(back, angles, 1e-3f));
}

TEST(RenderCamera, DirectionAndRoll)
{
    cRenderCamera camera;
    // The vector is a direction and the float a roll about it. Its length of 2 must not scale the
    // axes, which are expected to have unit length.
    camera.SetRotation(tVect3(2, 0, 0), 0.0f);
    EXPECT_TRUE(test::Near(camera.GetZAxis(), xAxis, 1e-6f));
    EXPECT_TRUE(test::Near(camera.GetXAxis(), zNegAxis, 1e-6f));
    camera.SetRotation(tVect3(2, 0, 0), 90.0f);
    EXPECT_TRUE(test::Near(camera.GetXAxis(), yAxis, 1e-6f));
    EXPECT_TRUE(test::Near(camera.GetYAxis(), zAxis, 1e-6f));
    // A zero direction cannot be normalised; the expected result is the identity rotation.
    camera.SetRotation(nullVect, 0.0f);
    EXPECT_TRUE(MatNear(camera.GetInvViewMatrix(), i4x4));
}

TEST(RenderCamera, ViewMatrixInvertsTheWorldMatrix)
{
    cRenderCamera camera;
    camera.SetPosRotAndFov(tVect3(3, -2, 7), tVect3(10, 40, -5), 70.0f);
    EXPECT_EQ(camera.GetFov(), 70.0f);
    m4x4 product;
    // GetInvViewMatrix is the camera's world matrix, so multiplied by the view matrix it must give
    // the identity, with the position included.
    Mul4x4(camera.GetInvViewMatrix(), camera.GetViewMatrix(), product);
    EXPECT_TRUE(MatNear(product, i4x4));

    cRenderCamera other;
    // Setting only the view matrix must also renew its inverse, or the two would describe
    // different cameras.
    other.SetViewMatrix(camera.GetViewMatrix());
    EXPECT_TRUE(MatNear(other.GetInvViewMatrix(), camera.GetInvViewMatrix()));
}

TEST(RenderCamera, PrecacheAndRestoreReproduceTheMatrices)
{
    cRenderCamera camera;
    camera.SetProjection(60.0f, 0.75f, 1.25f, 0.5f, 900.0f);
    // This moves the near plane away from the projection's near distance, so the block has to
    // carry the plane distance separately.
    camera.SetPlaneNear(2.0f);
    camera.SetPosRot(tVect3(5, 6, 7), tVect3(-3, 2, 1), 15.0f);
    // The assertion stops the test before Precache could write past the 104 byte array below.
    ASSERT_EQ(camera.GetPreCacheSize(), 104u);
    unsigned char block[104];
    camera.Precache(block);

    cRenderCamera restored;
    restored.Restore(block);
    EXPECT_TRUE(MatNear(restored.GetViewMatrix(), camera.GetViewMatrix(), 0.0f));
    // The inverse may differ by 1e-4, while the view and projection matrices must come back
    // exactly.
    EXPECT_TRUE(MatNear(restored.GetInvViewMatrix(), camera.GetInvViewMatrix(), 1e-4f));
    EXPECT_TRUE(MatNear(restored.GetProjMatrix(), camera.GetProjMatrix(), 0.0f));
    EXPECT_EQ(restored.GetPlaneNear(), 2.0f);
    for (int i = 0; i < CAMERA_PLANES; ++i)
        EXPECT_NEAR(restored.GetPlanes()[i].d, camera.GetPlanes()[i].d, 1e-3f) << i;
}

TEST(Camera, WalkApplyLimitsThePitch)
{
    // Each pair is the pitch given and the pitch expected. 190 wraps to -170 and is then limited
    // to -90; 540 wraps to 180 and is limited to 90.
    const float cases[][2] = {{45, 45}, {100, 90}, {190, -90}, {-190, 170}, {-100, -90}, {540, 90}};
    for (const auto& c : cases)
    {
        cCamera camera;
        camera.FlyRotation(tVect3(c[0], 0, 30));
        camera.WalkApply();
        tVect3 angles;
        camera.FlyGetRotation(angles);
        EXPECT_EQ(angles.x, c[1]) << c[0];
        // The roll of 30 given above must be gone, since walking keeps the camera upright.
        EXPECT_EQ(angles.z, 0.0f) << c[0];
    }
}

TEST(Camera, WalkMoveLookingStraightDownStaysInPlace)
{
    cCamera camera;
    camera.FlyRotation(tVect3(90, 0, 0));
    camera.WalkApply();
    EXPECT_TRUE(test::Near(camera.GetZAxis(), yNegAxis, 1e-6f));
    // Looking straight down, the forward axis has no horizontal part, so a forward step has no
    // direction to follow. The step along y below does not depend on the view and still moves.
    camera.WalkMove(tVect3(0, 0, 1));
    EXPECT_TRUE(test::Near(camera.GetFreePosition(), nullVect, 1e-6f));
    camera.WalkMove(tVect3(0, 2, 0));
    EXPECT_TRUE(test::Near(camera.GetFreePosition(), tVect3(0, 2, 0), 1e-6f));
}

TEST(Camera, FlyMoveWithLevelFlightStaysHorizontal)
{
    cCamera camera;
    camera.FlyRotation(tVect3(45, 0, 0));
    camera.FlyApply();
    camera.SetLevelFlight(1);
    // The forward axis is flattened and brought back to unit length, so the full 3 units are
    // covered and not 3 * cos(45) = 2.12.
    camera.FlyMove(tVect3(0, 0, 3));
    EXPECT_TRUE(test::Near(camera.GetFreePosition(), tVect3(0, 0, 3), 1e-5f));
    // FlyRotation sets the pitch and does not add to it; 45 + 90 = 135 would still leave a level
    // part to move along.
    camera.FlyRotation(tVect3(90, 0, 0));
    camera.FlyApply();
    camera.FlyMove(tVect3(0, 0, 3)); // no level forward direction: no step
    EXPECT_TRUE(test::Near(camera.GetFreePosition(), tVect3(0, 0, 3), 1e-5f));
}

TEST(Camera, FreeApplyTurnsAboutTheCameraAxesLikeTheAngleRule)
{
    cCamera camera;
    camera.FreePosition(tVect3(1, 2, 3));
    camera.Rotate(tVect3(0, 30, 0));
    camera.FreeApply();
    cRenderCamera expected;
    expected.SetRotation(tVect3(0, 30, 0));
    EXPECT_TRUE(test::Near(camera.GetZAxis(), expected.GetZAxis(), 1e-6f));
    EXPECT_TRUE(test::Near(camera.GetPosition(), tVect3(1, 2, 3), 1e-6f));
    camera.FreeApply(); // the increment is kept: turns again
    expected.SetRotation(tVect3(0, 60, 0));
    EXPECT_TRUE(test::Near(camera.GetZAxis(), expected.GetZAxis(), 1e-5f));

    // A new camera is used because the first one still holds its yaw of 60 degrees.
    cCamera pitched;
    pitched.Rotate(tVect3(20, 0, 0));
    pitched.FreeApply();
    expected.SetRotation(tVect3(20, 0, 0));
    EXPECT_TRUE(test::Near(pitched.GetZAxis(), expected.GetZAxis(), 1e-6f));
}

TEST(Camera, RayThroughTheCentreIsTheViewAxis)
{
    cCamera camera;
    camera.FlyRotation(tVect3(0, 90, 0));
    camera.FlyApply();
    tVect3 ray;
    camera.GetRay(tVect2(0.5f, 0.5f), ray);
    EXPECT_TRUE(test::Near(ray, xAxis, 1e-6f));
    // Screen positions run from 0 to 1. With a yaw of 90 the right axis is -z, and the edge lies
    // 45 degrees off the view axis, hence equal parts of +x and -z.
    camera.GetRay(tVect2(1.0f, 0.5f), ray); // the right edge of a 90 degree view
    EXPECT_TRUE(test::Near(ray, Unit(tVect3(1, 0, -1)), 1e-6f));
}
