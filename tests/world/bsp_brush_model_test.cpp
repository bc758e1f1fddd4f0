// Brush models as model instances: read from builder-made maps, moved, ray-tested against their
// record's planes transformed directly, bounded and drawn through a device double.
#include "brush_model_room.h"
#include "world_level.h"

#include "quorblet/bsp_model.h"
#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{
// Each test gets a fresh fixture: its own temporary directory, tree and random sequence. Tests
// edit the loaded records through EditLevel to set up a case, then construct a model, so the edit
// has to come before the cBspModel that is meant to show it.
class BspBrushModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string map = dir.File("models.bsp");
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
        // level that was not written or loaded.
        ASSERT_EQ(1, mapbuilder::WriteLevel(test::Describe(test::kModelRoom), map.c_str()));
        ASSERT_EQ(1, tree.Load(map.c_str(), LOAD_GEOMETRY | LOAD_MODELS));
    }

    m3x3 RandomRotation()
    {
        // The range covers a full turn about each axis in degrees. The three draws stand in a
        // braced list, which evaluates left to right, so the same seed gives the same rotations
        // everywhere the distribution behaves alike.
        std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
        return AnglesToRotation({angle(random), angle(random), angle(random)});
    }

    test::TempDir dir;
    cBspTree tree;
    // The fixed seed starts the same sequence for each test, which keeps a failing pose and ray
    // number repeatable.
    std::mt19937 random{160};
};

// For a pure rotation the transpose is the inverse. Vectors are rows multiplied from the left
// here, so v * R turns a local vector to world and the result times Transposed(R) brings it back.
m3x3 Transposed(const m3x3& m)
{
    return {m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]};
}

// The segment against a record's part with its planes moved by rotation and position directly:
// the entry parameter and face, -1 when the start is inside, 0 on a miss.
struct tReferenceHit
{
    int result = 0;
    float t = 0.0f;
    int face = -1;
    // Callers drop a case when this is small, because rounding alone could then turn a hit into a
    // miss or name a neighbouring face.
    float margin = 1.0f; // how near the answer stands to another one (in t, or distance of the start)
};

// Clips the segment against one convex part. The inside of a plane is Dot(n, p) <= d; the latest
// entry and the earliest exit over all sides decide the answer. It works straight from the record,
// without any cached world planes, so it can judge those the model keeps.
tReferenceHit ReferenceHit(const tModelBrush& part, const m3x3& rotation, const tVect3& position,
                           const tVect3& s, const tVect3& e)
{
    tReferenceHit hit;
    // The huge starting values mean "no limit yet". If no side is entered, enter stays hugely
    // negative and the range test below reports a miss.
    float enter = -1e30f, exit = 1e30f, second = -1e30f;
    bool outside = false;
    for (size_t i = 0; i < part.sides.size(); ++i)
    {
        const tVect3 n = part.sides[i].plane.normal * rotation;
        // Moving a plane adds the position's share along the turned normal to its distance. With
        // normal +x, d = 1 and position x = 6, the world plane is x = 7.
        const float d = part.sides[i].plane.d + Dot(n, position);
        const float ds = Dot(n, s) - d, de = Dot(n, e) - d;
        // One plane with the start in front of it is enough to put the start outside a convex
        // part.
        outside = outside || ds > 0.0f;
        hit.margin = std::min(hit.margin, std::fabs(ds));
        // The segment runs parallel to this plane. In front of it nothing can be hit; on or behind
        // it the plane sets no limit, and skipping it avoids dividing by zero below.
        if (ds == de)
        {
            if (ds > 0.0f) return hit;
            continue;
        }
        // Distances change linearly along the segment. From x = 0 to x = 20 against the face x = 5
        // facing -x, ds = 5 and de = -15, so t = 5 / 20 = 0.25, which is x = 5.
        const float t = ds / (ds - de);
        // A falling distance means the segment passes from the front to the back of the plane,
        // which is an entry; a rising one is an exit.
        if (ds > de)
        {
            if (t > enter)
            {
                // The runner-up entry is kept because two entries close together mean the ray
                // passes near an edge, where either face would be a fair answer.
                second = enter;
                enter = t;
                hit.face = static_cast<int>(i);
            }
            else
                second = std::max(second, t);
        }
        else
            exit = std::min(exit, t);
    }
    // This must come before the range test: a start inside has a negative entry parameter and
    // would otherwise be reported as a miss.
    if (!outside)
    {
        hit.result = -1;
        return hit;
    }
    // Three more ways to be close to another answer: the ray only grazes the part, or the entry
    // lies near the start or near the end of the segment.
    hit.margin = std::min({hit.margin, std::fabs(exit - enter), std::fabs(enter), std::fabs(1.0f - enter)});
    if (enter > exit || enter < 0.0f || enter > 1.0f) return hit;
    hit.result = 1;
    hit.t = enter;
    // Only a hit names a face, so the gap to the runner-up entry matters only here. With a single
    // entry the runner-up is still -1e30 and leaves the margin alone.
    hit.margin = std::min(hit.margin, enter - second);
    return hit;
}

TEST_F(BspBrushModel, RecordsAreReadAndFoundByNameWithinTheirEightBytes)
{
    ASSERT_EQ(3, tree.GetNumBrushModels());
    EXPECT_STREQ("~1", tree.Level().brushModels[1].name);
    EXPECT_EQ(1, tree.FindBrushModel("~1"));
    EXPECT_EQ(2, tree.FindBrushModel("~2"));
    EXPECT_EQ(-1, tree.FindBrushModel("~3"));
    // This name is longer than the eight-byte field and begins like an existing one, so a lookup
    // that accepted a matching prefix would wrongly find record 1.
    EXPECT_EQ(-1, tree.FindBrushModel("~1~~~~~~~~~~"));
    EXPECT_EQ(-1, tree.FindBrushModel(nullptr));
    // The edit goes into the loaded record, and the lookup has to see it without a reload. The
    // stored letter is upper case and the query lower case.
    tree.EditLevel().brushModels[0].name[1] = 'D';
    EXPECT_EQ(0, tree.FindBrushModel("~d")) << "names compare without case";
}

TEST_F(BspBrushModel, AModelFromItsRecordStandsWhereTheRecordPutsIt)
{
    cBspModel model(tree, 0);
    EXPECT_EQ(MODEL_TYPE_BSP, model.GetModelType());
    // A new model starts dirty; its bounds are worked out on demand, and the GetAABB call below is
    // what clears the flag.
    EXPECT_TRUE(model.IsDirty());
    const tVect3 position = model.GetPos();
    EXPECT_FLOAT_EQ(6.0f, position.x);
    EXPECT_FLOAT_EQ(2.0f, position.y);
    EXPECT_FLOAT_EQ(7.0f, position.z);
    tAABB box;
    model.GetAABB(box);
    EXPECT_FALSE(model.IsDirty());
    // The box is the position plus and minus the half sizes: 6 - 1 = 5 in x and 7 + 2 = 9 in z.
    // GetBoxExtent therefore gives 2 for a part four units deep.
    EXPECT_FLOAT_EQ(5.0f, box.min.x);
    EXPECT_FLOAT_EQ(9.0f, box.max.z);
    EXPECT_FLOAT_EQ(2.0f, model.GetBoxExtent(2));
    EXPECT_FLOAT_EQ(1.0f, model.GetBoxAxis(2).z);
    ASSERT_EQ(1, model.GetNumBrushes());
    EXPECT_EQ(6u, model.GetBrush(0).sides.size());
    // The translation sits in the fourth row of the matrix, in keeping with row vectors.
    EXPECT_FLOAT_EQ(6.0f, model.GetTM()[3][0]);

    // The capture has to exist before the constructor runs, since the message is logged during
    // construction. An index past the three records gives an empty model, not a failure.
    test::LogCapture log;
    cBspModel missing(tree, 7);
    EXPECT_EQ(0, missing.GetNumBrushes());
    EXPECT_NE(std::string::npos, log.Text().find("no brush model 7")) << log.Text();
}

TEST_F(BspBrushModel, RaysAgainstMovedModelsMatchTheirPlanesMovedDirectly)
{
    cBspModel model(tree, 0);
    // These planes stay in the record's own space; the reference moves them for each pose while
    // the model keeps its own moved copies.
    const tModelBrush& part = tree.Level().brushModels[0].parts[0];
    std::uniform_real_distribution<float> coordinate(-4.0f, 4.0f);
    int hits = 0, inside = 0;
    for (int pose = 0; pose < 12; ++pose)
    {
        const m3x3 rotation = RandomRotation();
        const tVect3 position{coordinate(random), coordinate(random), coordinate(random)};
        // No Update follows the two setters, so the first ray of each pose also checks that RayHit
        // brings the planes up to date itself.
        model.SetRot(rotation);
        model.SetPos(position);
        for (int i = 0; i < 300; ++i)
        {
            // Both ends are drawn around the model's position, within 4 units per axis, so that a
            // useful share of the segments hits the part or starts inside it.
            const tVect3 s = position + tVect3{coordinate(random), coordinate(random), coordinate(random)};
            const tVect3 e = position + tVect3{coordinate(random), coordinate(random), coordinate(random)};
            const tReferenceHit expected = ReferenceHit(part, rotation, position, s, e);
            if (expected.margin < 1e-3f) continue; // grazes an edge or starts on a face
            tRayHitInfo hit;
            ASSERT_EQ(expected.result, model.RayHit(s, e, hit, 0)) << pose << " " << i;
            inside += expected.result == -1;
            // The hit record is compared only for a real hit; a miss or a start inside has no
            // entry point to check.
            if (expected.result != 1) continue;
            ++hits;
            const tVect3 point = s + (e - s) * expected.t;
            EXPECT_LT(VectLen(hit.point - point), 1e-3f) << pose << " " << i;
            EXPECT_EQ(expected.face, hit.side);
            EXPECT_EQ(0, hit.brush);
            EXPECT_NEAR(1.0f, Dot(hit.normal, part.sides[size_t(expected.face)].plane.normal * rotation),
                        1e-5f);
            // Undoes the move in reverse order: position off first, then the rotation. The other
            // order would turn the offset as well and give a wrong local point.
            const tVect3 local = (point - position) * Transposed(rotation);
            EXPECT_LT(VectLen(hit.localPoint - local), 1e-3f);
            // Compared exactly, because the local normal is expected to be the record's own value
            // and not a world normal turned back.
            EXPECT_EQ(part.sides[size_t(expected.face)].plane.normal.x, hit.localNormal.x);
            EXPECT_EQ(expected.result == 1 ? 0 : 1, model.Point2Point(s, e, 0));
        }
    }
    // Without these minimums the test could pass while skipping nearly all of its 3600 segments as
    // too close to call.
    EXPECT_GT(hits, 400);
    EXPECT_GT(inside, 50);
}

TEST_F(BspBrushModel, TheExitRecordIsWhereTheRayLeavesThePart)
{
    cBspModel model(tree, 0); // x 5..7, y 1..3, z 5..9
    tRayHitInfo in, out;
    // The ray enters at x = 5 and leaves at x = 7. Both normals point out of the part, so the
    // entry normal faces the ray and the exit normal points along it.
    ASSERT_EQ(1, model.RayHit({0, 2, 7}, {20, 2, 7}, in, out, 0));
    EXPECT_FLOAT_EQ(5.0f, in.point.x);
    EXPECT_FLOAT_EQ(7.0f, out.point.x);
    EXPECT_EQ(0, out.brush);
    EXPECT_FLOAT_EQ(1.0f, out.normal.x);
    EXPECT_FLOAT_EQ(-1.0f, in.normal.x);
    // The segment stops at x = 6, between the two faces, so it has an entry but no exit, which a
    // brush of -1 marks.
    ASSERT_EQ(1, model.RayHit({0, 2, 7}, {6, 2, 7}, in, out, 0));
    EXPECT_EQ(-1, out.brush) << "ends inside";
    EXPECT_EQ(-1, model.RayHit({6, 2, 7}, {20, 2, 7}, in, out, 0)) << "starts inside";
}

// The Update between SetRot and SetPos makes the second Update see a changed position alone, while
// the other model gets both changes at once. The two ways must agree.
TEST_F(BspBrushModel, MovingWithoutRotatingEqualsAFullRecomputation)
{
    cBspModel moved(tree, 0), fresh(tree, 0);
    const m3x3 rotation = AnglesToRotation({30.0f, 40.0f, -20.0f});
    moved.SetRot(rotation);
    moved.Update();
    moved.SetPos({1.5f, -2.0f, 3.25f});
    moved.Update();
    fresh.SetPos({1.5f, -2.0f, 3.25f});
    fresh.SetRot(rotation);
    fresh.Update();
    tAABB a, b;
    moved.GetAABB(a);
    fresh.GetAABB(b);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(a.v(i), b.v(i), 1e-5f);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(fresh.GetBrush(0).sides[i].worldDist, moved.GetBrush(0).sides[i].worldDist, 1e-5f);
        // A move does not touch normals, so they must match exactly; only the distances, which
        // depend on the position, get a tolerance.
        EXPECT_EQ(fresh.GetBrush(0).sides[i].worldNormal.y, moved.GetBrush(0).sides[i].worldNormal.y);
    }
}

TEST_F(BspBrushModel, EveryRotationEntryCountsAndEqualOnesChangeNothing)
{
    cBspModel model(tree, 0);
    // Turns of +25 and -25 degrees about one axis have equal cosines on the diagonal and differ
    // only in the sign of the sines off it. A comparison of the diagonal alone would miss the
    // change.
    const m3x3 turn = AnglesToRotation({0.0f, 25.0f, 0.0f}), back = AnglesToRotation({0.0f, -25.0f, 0.0f});
    model.SetRot(turn);
    model.Update();
    const float before = model.GetBrush(0).sides[0].worldNormal.z;
    model.SetRot(back); // the same diagonal
    EXPECT_TRUE(model.IsDirty());
    model.Update();
    // Side 0 faces +x before turning, so its world z component is a sine of the angle and changes
    // sign with it.
    EXPECT_NEAR(-before, model.GetBrush(0).sides[0].worldNormal.z, 1e-6f);

    m4x4 tm = Mat3x3ToMat4x4(turn);
    tm.SetRow(3, model.GetPos());
    model.SetTM(tm);
    EXPECT_TRUE(model.IsDirty()) << "SetTM compares the nine entries too";
    // Clears the flag, so that the repeated SetTM and SetPos below are the only calls that could
    // set it again.
    model.Update();
    model.SetTM(tm);
    model.SetPos(model.GetPos());
    EXPECT_FALSE(model.IsDirty()) << "the same transform again";
}

// The slab is 0.2 thick around y = 0.1. Its half thickness of 0.1 is raised to 0.2, which gives
// -0.1 to 0.3; the x side is thick enough and stays as it is.
TEST_F(BspBrushModel, AThinModelIsBoundedFourTenthsThick)
{
    cBspModel slab(tree, 1); // y 0..0.2
    tAABB box;
    slab.GetAABB(box);
    EXPECT_FLOAT_EQ(-0.1f, box.min.y);
    EXPECT_FLOAT_EQ(0.3f, box.max.y);
    EXPECT_FLOAT_EQ(12.0f, box.min.x);
}

TEST_F(BspBrushModel, PointInSolidFollowsAMoveItHasNotSeen)
{
    cBspModel model(tree, 0);
    EXPECT_EQ(1, model.PointInSolid({6, 2, 7}));
    // Nothing calls Update after this move, so the next query would still find the old place if it
    // used the stored planes as they are.
    model.SetPos({16, 2, 7});
    EXPECT_EQ(0, model.PointInSolid({6, 2, 7})) << "the planes are brought up to date first";
    EXPECT_EQ(1, model.PointInSolid({16, 2, 7}));
    // At the new position the part spans x 15..17, y 1..3 and z 5..9, so this point is a corner
    // and lies on three faces at once.
    EXPECT_EQ(1, model.PointInSolid({15, 1, 5})) << "a point on a face is inside";
}

TEST_F(BspBrushModel, FlatFacesAreHitFromTheFrontOrFromBothSides)
{
    tModelBrush& part = tree.EditLevel().brushModels[0].parts[0];
    part.flags = MODEL_BRUSH_FLAT;
    part.sides.resize(2); // face 0 at x = 7 facing +x; face 1 the back
    cBspModel twoSided(tree, 0);
    // The record shrinks after twoSided was built and before oneSided is, so the first model must
    // hold its own copy of the two sides for the cases below to work.
    part.sides.resize(1);
    cBspModel oneSided(tree, 0);
    struct tCase
    {
        tVect3 start, end;
        // The expected results for each model, then the side the two-sided one reports; -1 stands
        // for no hit.
        int oneSided, twoSided, side;
    } cases[] = {
        {{9, 2, 7}, {3, 2, 7}, 1, 1, 0},    // from the front
        {{3, 2, 7}, {9, 2, 7}, 0, 1, 1},    // from behind
        {{9, 2, 12}, {3, 2, 12}, 0, 0, -1}, // beside the outline
        {{9, 2, 7}, {8, 2, 7}, 0, 0, -1},   // short of the face
    };
    for (const tCase& c : cases)
    {
        tRayHitInfo hit;
        EXPECT_EQ(c.oneSided, oneSided.RayHit(c.start, c.end, hit, 0));
        tRayHitInfo in, out;
        ASSERT_EQ(c.twoSided, twoSided.RayHit(c.start, c.end, in, out, 0));
        if (!c.twoSided) continue;
        EXPECT_FLOAT_EQ(7.0f, in.point.x);
        EXPECT_EQ(c.side, in.side);
        // With only sides 0 and 1, the way out is the side that was not entered: 1 - 0 = 1 and 1 -
        // 1 = 0.
        EXPECT_EQ(1 - c.side, out.side);
        EXPECT_FLOAT_EQ(c.side ? -1.0f : 1.0f, in.normal.x);
    }
    tRayHitInfo in, out;
    ASSERT_EQ(1, oneSided.RayHit({9, 2, 7}, {3, 2, 7}, in, out, 0));
    EXPECT_EQ(-1, out.brush) << "a one-sided face has no way out";
    // The point lies exactly in the face's plane and within its outline, and still does not count
    // as solid.
    EXPECT_EQ(0, oneSided.PointInSolid({7, 2, 7})) << "flat faces hold no points";
}

TEST_F(BspBrushModel, RaysPassPartsWithoutHitsAndLineOfSightPassesBlendedParts)
{
    tModelBrush& part = tree.EditLevel().brushModels[0].parts[0];
    const tVect3 s{0, 2, 7}, e{20, 2, 7};
    tRayHitInfo hit;
    // Flags are changed before each model is constructed, so the two models carry different flags
    // from the same record.
    part.flags = MODEL_BRUSH_BLENDED;
    cBspModel blended(tree, 0);
    EXPECT_EQ(1, blended.RayHit(s, e, hit, 0));
    // Point2Point returns 1 for a clear line. A blended part stops the ray above but not the view
    // along the same segment.
    EXPECT_EQ(1, blended.Point2Point(s, e, 0));
    part.flags = MODEL_BRUSH_NO_HITS;
    cBspModel passed(tree, 0);
    EXPECT_EQ(0, passed.RayHit(s, e, hit, 0));
    EXPECT_EQ(1, passed.Point2Point(s, e, 0));
    // MODEL_BRUSH_NO_HITS takes the part out of ray tests only; a point inside is still reported
    // as solid.
    EXPECT_EQ(1, passed.PointInSolid({6, 2, 7}));
}

TEST_F(BspBrushModel, ALevelBrushMakesAOnePartModel)
{
    // A brush whose every side lies in the plane of a room surface gets those surfaces (the
    // builder leaves brush sides without them).
    tBspLevel& level = tree.EditLevel();
    // Planes are compared by value, so two different indices with equal planes match. The test is
    // exact, and a plane facing the opposite way gives a dot product of -1 and is not taken.
    const auto surfaceIn = [&level](int32_t plane)
    {
        for (size_t s = 0; s < level.surfs.size(); ++s)
        {
            const _tPlane& a = level.planes[size_t(level.surfs[s].plane)];
            const _tPlane& b = level.planes[size_t(plane)];
            if (a.d == b.d && Dot(a.normal, b.normal) == 1.0f) return static_cast<int32_t>(s);
        }
        return -1;
    };
    // Takes the first brush with a matching surface for each of its sides and writes those
    // surfaces into the sides. A brush with even one uncovered side is passed over unchanged.
    int brush = -1;
    for (int b = 0; b < tree.GetNumBrushes() && brush < 0; ++b)
    {
        const tBspBrush& candidate = tree.GetBrush(b);
        bool covered = true;
        for (int k = candidate.firstSide; k < candidate.firstSide + candidate.numSides; ++k)
            covered = covered && surfaceIn(level.brushSides[size_t(k)].plane) >= 0;
        if (!covered) continue;
        brush = b;
        for (int k = candidate.firstSide; k < candidate.firstSide + candidate.numSides; ++k)
            level.brushSides[size_t(k)].surf = surfaceIn(level.brushSides[size_t(k)].plane);
    }
    ASSERT_GE(brush, 0);
    const tBspBrush& source = tree.GetBrush(brush);
    cBspModel model(tree, source);
    ASSERT_EQ(1, model.GetNumBrushes());
    ASSERT_EQ(size_t(source.numSides), model.GetBrush(0).sides.size());
    ASSERT_EQ(1, model.GetNumMeshes());
    const tVect3 centre = (source.bound.min + source.bound.max) * 0.5f;
    EXPECT_EQ(centre.y, model.GetPos().y);
    EXPECT_EQ(1, model.PointInSolid(centre));
    // Half a unit outside the low x face and level with the centre, so the ray to the centre can
    // only enter through that face.
    const tVect3 beside{source.bound.min.x - 0.5f, centre.y, centre.z};
    EXPECT_EQ(0, model.PointInSolid(beside));
    tRayHitInfo hit;
    ASSERT_EQ(1, model.RayHit(beside, centre, hit, 0));
    EXPECT_FLOAT_EQ(source.bound.min.x, hit.point.x);
    EXPECT_FLOAT_EQ(-1.0f, hit.normal.x);
    const tBrushModelMesh& mesh = model.GetMesh(0);
    EXPECT_EQ(BRUSH_MESH_VERTS, mesh.kind);
    // Each vertex takes 32 entries of the array; a mismatch would mean the count and the data had
    // drifted apart.
    EXPECT_EQ(mesh.vertexCount * 32, static_cast<int>(mesh.vertices.size()));
    for (uint16_t index : mesh.indices)
        EXPECT_LT(index, mesh.vertexCount);

    // One side without a surface is enough to refuse the whole brush: the model stays empty and
    // the reason is logged.
    tree.EditLevel().brushSides[size_t(source.firstSide + 1)].surf = -1;
    test::LogCapture log;
    cBspModel empty(tree, tree.GetBrush(brush));
    EXPECT_EQ(0, empty.GetNumBrushes());
    EXPECT_NE(std::string::npos, log.Text().find("has no surface")) << log.Text();
}

} // namespace
