// Collision geometries: defaults, bounds and volumes of each kind, scaling, refused sizes, the
// transform that does not drift and compounds that may not contain themselves.
#include "contact_fixtures.h"

#include <limits>

namespace
{
using namespace contact_test;

// Checks the collision geometries by placing them, resizing them and reading back their world
// bounds, sizes and volumes, with bounds compared axis by axis to 1e-5. A geometry gets its frame
// from a pose of its own, from an attached body or from a transform that wraps it, and until it
// has one its bound is empty, with min above max. Bounds are cached: moving a body shows only
// after GEOM_BOUND_VALID is removed, while a new offset inside a transform shows at the next read.
// Transforms do not own what they wrap, so the tests also cover either side letting go first.
void ExpectBound(const tAABB& box, const tVect3& lo, const tVect3& hi)
{
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(box.min[i], lo[i], 1e-5f) << "axis " << i;
        EXPECT_NEAR(box.max[i], hi[i], 1e-5f) << "axis " << i;
    }
}

TEST(CollGeom, NewGeometryCollidesWithTheLevelOnly)
{
    cCollSphere sphere;
    EXPECT_EQ(sphere.GetCollCategory(), 0u);
    EXPECT_EQ(sphere.GetCollWith(), 1u);
    EXPECT_EQ(sphere.GetId(), -1);
    EXPECT_EQ(sphere.GetBodyId(), -1);
    EXPECT_FALSE(sphere.IsPlaced());
    // Not placed: the empty bound, which overlaps nothing.
    const tAABB& bound = sphere.GetBound();
    EXPECT_GT(bound.min.x, bound.max.x);
}

TEST(CollGeom, BoundsAndVolumesOfEachKind)
{
    // The quarter turn about y swaps the x and z half sizes: 1, 2, 3 become 3, 2, 1 around the
    // centre (1, 2, 3), so x runs from 1 - 3 = -2 to 1 + 3 = 4.
    auto box = MakeBox({2, 4, 6}, tPose({1, 2, 3}, yAxis, 1.5707964f));
    ExpectBound(box->GetBound(), {-2, 0, 2}, {4, 4, 4});
    EXPECT_FLOAT_EQ(box->GetVolume(), 48.0f);

    // Cylinders have round caps beyond their length: the half extent along y is 2 / 2 + 0.5 = 1.5,
    // and the volume adds a whole sphere to the barrel, 1.5708 + 0.5236 = 2.0944.
    auto cylinder = MakeCylinder(0.5f, 2.0f, 1, tPose({0, 0, 0}));
    ExpectBound(cylinder->GetBound(), {-0.5f, -1.5f, -0.5f}, {0.5f, 1.5f, 0.5f});
    EXPECT_NEAR(cylinder->GetVolume(), 2.0943951f, 1e-6f);

    auto sphere = MakeSphere(2.0f, tPose({1, 0, 0}));
    ExpectBound(sphere->GetBound(), {-1, -2, -2}, {3, 2, 2});
    EXPECT_NEAR(sphere->GetVolume(), 4.1887903f * 8.0f, 1e-5f);

    auto plane = MakePlane(yAxis, 0.0f);
    EXPECT_GT(plane->GetBound().min.y, plane->GetBound().max.y);
    EXPECT_EQ(plane->GetVolume(), 0.0f);
}

TEST(CollGeom, ScaleGrowsSizesAndLeavesPlanes)
{
    auto sphere = MakeSphere(0.5f, tPose());
    auto box = MakeBox({1, 2, 3}, tPose());
    auto cylinder = MakeCylinder(0.5f, 1.0f, 0, tPose());
    auto plane = MakePlane(yAxis, 1.0f);
    for (cCollGeom* g :
         std::initializer_list<cCollGeom*>{sphere.get(), box.get(), cylinder.get(), plane.get()})
        g->Scale(2.0f);
    EXPECT_FLOAT_EQ(sphere->GetRadius(), 1.0f);
    EXPECT_EQ(box->GetDims(), (tVect3{2, 4, 6}));
    EXPECT_FLOAT_EQ(cylinder->GetRadius(), 1.0f);
    EXPECT_FLOAT_EQ(cylinder->GetLength(), 2.0f);
    // The origin's distance stays 1; scaling the plane's offset as well would have made it 2.
    EXPECT_FLOAT_EQ(plane->Dist(nullVect), 1.0f);
    // The bound follows the new size.
    ExpectBound(sphere->GetBound(), {-1, -1, -1}, {1, 1, 1});
}

TEST(CollGeom, SizesThatAreNotFiniteOrNegativeAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto sphere = MakeSphere(1.0f, tPose());
    auto box = MakeBox({1, 1, 1}, tPose());
    auto cylinder = MakeCylinder(1.0f, 1.0f, 2, tPose());
    // The sizes are read only after the loop, so one accepted value would show unless a later call
    // overwrote it. NaN needs its own case because it compares false with everything, and a plain
    // "less than zero" check lets it pass.
    for (float bad : {nan, inf, -1.0f})
    {
        sphere->SetRadius(bad);
        box->SetDims({1, bad, 1});
        cylinder->SetRadius(bad);
        cylinder->SetLength(bad);
        sphere->Scale(bad);
    }
    cylinder->SetAxis(3);
    cylinder->SetAxis(-1);
    EXPECT_EQ(sphere->GetRadius(), 1.0f);
    EXPECT_EQ(box->GetDims(), (tVect3{1, 1, 1}));
    EXPECT_EQ(cylinder->GetRadius(), 1.0f);
    EXPECT_EQ(cylinder->GetLength(), 1.0f);
    EXPECT_EQ(cylinder->GetAxis(), 2);
    // Zero is a size: a point-like sphere.
    sphere->SetRadius(0.0f);
    EXPECT_EQ(sphere->GetRadius(), 0.0f);
}

TEST(CollGeom, BodyGeometryReadsThroughTheBody)
{
    cPhysObject body;
    Place(body, tPose({0, 5, 0}));
    cCollSphere sphere;
    sphere.SetRadius(1.0f);
    sphere.AttachBody(&body);
    EXPECT_EQ(sphere.GetBodyId(), body.GetId());
    ExpectBound(sphere.GetBound(), {-1, 4, -1}, {1, 6, 1});
    body.SetPosition({0, 2, 0});
    // The cached bound stays until it is invalidated (each contact test does so).
    ExpectBound(sphere.GetBound(), {-1, 4, -1}, {1, 6, 1});
    // Clearing the flag makes the next GetBound start from the body's present height, 2 - 1 = 1 to
    // 2 + 1 = 3.
    sphere.RemoveFlag(GEOM_BOUND_VALID);
    ExpectBound(sphere.GetBound(), {-1, 1, -1}, {1, 3, 1});
}

TEST(CollTxGeom, RepeatedBoundsDoNotMoveTheWrappedGeometry)
{
    auto sphere = MakeSphere(0.5f, tPose({1, 0, 0})); // the offset in the transform's frame
    cCollTxGeom transform;
    Place(transform, tPose({0, 2, 0}, yAxis, 1.5707964f));
    transform.SetGeometry(sphere.get());
    // The turn takes the offset (1, 0, 0) to (0, 0, -1), so the sphere's centre is (0, 2, -1).
    // Asking three times would expose a transform that wrote the combined pose back over the
    // offset, since each call would then move it again.
    for (int i = 0; i < 3; ++i)
        ExpectBound(transform.GetBound(), {-0.5f, 1.5f, -1.5f}, {0.5f, 2.5f, -0.5f});
    // A new offset takes effect at the next bound.
    const float offset[4] = {0, 1, 0, 0};
    sphere->SetPos(offset);
    ExpectBound(transform.GetBound(), {-0.5f, 2.5f, -0.5f}, {0.5f, 3.5f, 0.5f});
    transform.SetGeometry(nullptr);
    EXPECT_FALSE(sphere->IsPlaced());
}

TEST(CollTxGeom, WrappedGeometryMayGoFirstOrMoveToAnotherTransform)
{
    auto sphere = MakeSphere(0.5f, tPose({1, 0, 0}));
    cCollTxGeom first, second;
    Place(first, tPose({0, 2, 0}));
    Place(second, tPose({0, 5, 0}));
    first.SetGeometry(sphere.get());
    // Wrapping moves the sphere: the second transform takes it and the first is left with none, so
    // one geometry never answers to two frames.
    second.SetGeometry(sphere.get());
    EXPECT_EQ(first.GetGeometry(), nullptr);
    ExpectBound(second.GetBound(), {0.5f, 4.5f, -0.5f}, {1.5f, 5.5f, 0.5f});
    // Destroying the sphere clears the pointer held by the transform, whose bound then becomes
    // empty.
    sphere.reset();
    EXPECT_EQ(second.GetGeometry(), nullptr);
    EXPECT_GT(second.GetBound().min.x, second.GetBound().max.x);
}

TEST(CollComplex, BoundIsTheUnionAndSelfContainmentIsRefused)
{
    cCollComplex outer;
    cCollSphere* a = outer.CreateCollSphere();
    a->SetRadius(1.0f);
    Place(*a, tPose({-2, 0, 0}));
    auto inner = std::make_unique<cCollComplex>();
    cCollBox* b = inner->CreateCollBox();
    b->SetDims({2, 2, 2});
    Place(*b, tPose({3, 1, 0}));
    cCollComplex* innerRaw = inner.get();
    ASSERT_GE(outer.AddGeom(inner.release()), 0);
    ExpectBound(outer.GetBound(), {-3, -1, -1}, {4, 2, 1});

    EXPECT_EQ(outer.AddGeom(&outer), -1);
    // The inner compound already sits in the outer one, so this would close a loop. Both refusals
    // return -1 and leave the counts as they were.
    EXPECT_EQ(innerRaw->AddGeom(&outer), -1);
    EXPECT_EQ(outer.GetNumGeoms(), 2);
    EXPECT_EQ(innerRaw->GetNumGeoms(), 1);
    EXPECT_EQ(outer.GetColliderFn(GEOM_SPHERE), nullptr);
    // The inner compound was added, not made, by the outer one: the test deletes it.
    outer.RemoveGeom(innerRaw);
    delete innerRaw;
}
} // namespace
