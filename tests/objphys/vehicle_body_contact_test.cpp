// The physics data each kind of body is built with, and the vehicle body's level response: the
// surface flag the vehicle writes on a contact, the bounce of its sideways part, the grip of a
// square impulse and the spin it keeps.
#include "quorblet/physics_object_kinds.h"
#include "quorblet/physics_object_vehicle.h"
#include "quorblet/physics_object_walker.h"

#include "objphys/phys_obj_kind_factory.h"
#include "objphys_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <typeindex>
#include <typeinfo>

namespace
{
std::type_index ClassOf(const cPhysObj& data)
{
    return typeid(data);
}

struct tKindCase
{
    PhysObjType kind;
    std::type_index data; // the class built; typeid(void) for none
};

TEST(PhysDataKinds, EachKindGetsItsClassAndUnknownKindsNone)
{
    const tKindCase cases[] = {
        {PHYS_OBJ_STATIC, typeid(cPhysObjStatic)}, {PHYS_OBJ_PUSHER, typeid(cPhysObjPusher)},
        {PHYS_OBJ_WALKER, typeid(cPhysObjWalker)}, {PHYS_OBJ_PLAYER_WALKER, typeid(cPhysObjWalker)},
        {PHYS_OBJ_BOX, typeid(cPhysObjBox)},       {PHYS_OBJ_CYLINDER, typeid(cPhysObjCylinder)},
        {PHYS_OBJ_SPHERE, typeid(cPhysObjSphere)}, {PHYS_OBJ_VEHICLE, typeid(cPhysObjVehicleBody)},
        {PHYS_OBJ_UNBUILT_7, typeid(void)},        {PHYS_OBJ_UNBUILT_8, typeid(void)},
        {PHYS_OBJ_SOFT_HUMAN, typeid(void)},       {PhysObjType(11), typeid(void)},
        {PhysObjType(-1), typeid(void)},           {PhysObjType(0x7FFFFFFF), typeid(void)},
    };
    for (const tKindCase& c : cases)
    {
        const std::unique_ptr<cPhysObj> data = MakePhysObjData(c.kind);
        const std::type_index built = data ? ClassOf(*data) : std::type_index(typeid(void));
        EXPECT_EQ(c.data, built) << "kind " << int(c.kind);
    }
}

TEST(PhysDataKinds, BodiesOfAKindCarryItsData)
{
    test::WorldScope scope;
    cPhysVehicle car;
    EXPECT_EQ(std::type_index(typeid(cPhysObjVehicleBody)), ClassOf(*car.GetPhysData()));
    EXPECT_EQ(PHYS_OBJ_VEHICLE, car.GetPhysData()->type);
    cPhysicsObject vehicleKind(PHYS_OBJ_VEHICLE, 0);
    EXPECT_NE(nullptr, dynamic_cast<cPhysObjVehicleBody*>(vehicleKind.GetPhysData()));
    // A kind with no data of its own is refused by the factory; the body stands as a box.
    cPhysicsObject unknown(PHYS_OBJ_UNBUILT_7, 0);
    EXPECT_EQ(PHYS_OBJ_BOX, unknown.GetType());
    EXPECT_EQ(std::type_index(typeid(cPhysObjBox)), ClassOf(*unknown.GetPhysData()));
}

// A body of mass 4 and 2 x 1 x 4 with a level contact at `point` (body axes are world axes), as
// the manager hands it on: the surface point at the body's position.
template <class tBody> struct tContactScene
{
    tBody body{4.0f, 2.0f, 1.0f, 4.0f};
    _tColision contact{};

    tContactScene(const tVect3& point, const tVect3& normal, const tVect3& linVel, int32_t surfaceFlag)
    {
        body.restitution = 0.5f;
        body.friction = 0.5f;
        body.lastStep = 0.01f;
        body.linVel = linVel;
        body.angVel = tVect3(0.1f, 0.2f, 0.3f);
        contact.point = point;
        contact.normal = normal;
        contact.depth = 0.01f;
        contact.surfaceFlag = surfaceFlag;
        contact.reserved0[0] = contact.reserved0[1] = contact.reserved0[2] = 0.0f;
    }
    void Answer() { body.SolveWorldColision(contact, nullVect); }
    // Speed of the contact point along the normal.
    float PointSpeed() const
    {
        return Dot(body.linVel + Cross(body.angVel, body.contactOffset), contact.normal);
    }
};

using tVehicleContact = tContactScene<cPhysObjVehicleBody>;

TEST(VehicleBodyContact, TheSurfaceFlagDecidesTheDrag)
{
    test::WorldScope scope;
    struct tCase
    {
        const char* name;
        tVect3 point, normal, linVel;
        int32_t flag;
        float speedKept, spinKept; // against the same contact with the bump-stop flag
    };
    const tVect3 floorPoint(0.6f, -0.5f, 1.1f), up(0, 1, 0);
    const tVect3 wallPoint(1.0f, 0.1f, 0.7f), wall(-1, 0, 0);
    const tCase cases[] = {
        {"ScrapingWithAWheelGone", floorPoint, up, tVect3(1, -2, 0.5f), PHYS_SURFACE_SCRAPE, 0.7f, 0.8f},
        {"BoxOnTheGround", floorPoint, up, tVect3(1, -2, 0.5f), PHYS_SURFACE_BOX, 1.0f, 1.0f},
        {"BoxAgainstAWall", wallPoint, wall, tVect3(2, 0.1f, 0.5f), PHYS_SURFACE_BOX, 0.987f, 1.0f},
        {"ScrapingAWall", wallPoint, wall, tVect3(2, 0.1f, 0.5f), PHYS_SURFACE_SCRAPE, 0.7f, 0.8f},
    };
    for (const tCase& c : cases)
    {
        tVehicleContact flagged(c.point, c.normal, c.linVel, c.flag);
        tVehicleContact plain(c.point, c.normal, c.linVel, PHYS_SURFACE_BUMP_STOP);
        flagged.Answer();
        plain.Answer();
        EXPECT_EQ(plain.body.linVel * c.speedKept, flagged.body.linVel) << c.name;
        EXPECT_EQ(plain.body.angVel * c.spinKept, flagged.body.angVel) << c.name;
        EXPECT_NE(tVect3(1, -2, 0.5f), plain.body.linVel) << c.name << ": the contact was answered";
    }
    // A contact already opening is left alone, whatever its flag.
    tVehicleContact leaving(floorPoint, up, tVect3(0, 3, 0), PHYS_SURFACE_SCRAPE);
    leaving.Answer();
    EXPECT_GT(leaving.body.linVel.y, 2.9f);
    EXPECT_EQ(tVect3(0.1f, 0.2f, 0.3f), leaving.body.angVel);
}

TEST(VehicleBodyContact, BouncesOffWallsButNotOffTheGround)
{
    test::WorldScope scope;
    // Off-centre under the body, so the impulse has a sliding part and friction runs.
    const tVect3 floorPoint(0.6f, -0.5f, 1.1f), up(0, 1, 0);
    tVehicleContact car(floorPoint, up, tVect3(1, -2, 0.5f), PHYS_SURFACE_BUMP_STOP);
    tContactScene<cPhysObjBox> box(floorPoint, up, tVect3(1, -2, 0.5f), PHYS_SURFACE_BUMP_STOP);
    car.Answer();
    box.Answer();
    EXPECT_NEAR(0.0f, car.PointSpeed(), 1e-4f) << "lands without bouncing";
    EXPECT_GT(box.PointSpeed(), 0.3f) << "a plain box bounces by its restitution";

    // Into a wall: the restitution by the share of the offset's sideways part along the normal.
    const tVect3 wallPoint(1.0f, 0.1f, 0.7f), wall(-1, 0, 0);
    tVehicleContact carAtWall(wallPoint, wall, tVect3(2, 0, 0), PHYS_SURFACE_BUMP_STOP);
    carAtWall.body.angVel = nullVect;
    carAtWall.Answer();
    const tVect3 r = carAtWall.body.contactOffset;
    const float sideOn = std::fabs(Dot(Unit(tVect3(r.x, 0, r.z)), wall));
    const float approach = 2.0f * 0.98f;
    EXPECT_GT(sideOn, 0.8f);
    EXPECT_NEAR(0.5f * sideOn * approach, carAtWall.PointSpeed(), 1e-4f);
}

TEST(VehicleBodyContact, GripsByHowSquarelyTheImpulseMeetsTheOffsetAndKeepsItsSpin)
{
    test::WorldScope scope;
    struct tCase
    {
        const char* name;
        tVect3 offset;
        float share; // of the box's friction impulse
    };
    const tVect3 J(0, 3, 0.4f), t(0, 0, -1);
    const tVect3 Jt(0, 0, 0.4f);
    const tCase cases[] = {
        {"AlongTheImpulse", Unit(J) * 0.8f, 1.0f},
        {"AcrossTheImpulse", tVect3(1.2f, 0, 0), 0.0f},
    };
    for (const tCase& c : cases)
    {
        cPhysObjVehicleBody car(4.0f, 2.0f, 1.0f, 4.0f);
        cPhysObjBox box(4.0f, 2.0f, 1.0f, 4.0f);
        car.contactOffset = box.contactOffset = c.offset;
        tVect3 carOut, boxOut;
        int stick = 0;
        car.ComputeFrictionImpulse(J, 0.01f, carOut, t, Jt, stick);
        box.ComputeFrictionImpulse(J, 0.01f, boxOut, t, Jt, stick);
        EXPECT_NE(nullVect, boxOut) << c.name;
        EXPECT_NEAR(c.share * boxOut.z, carOut.z, 1e-5f * std::fabs(boxOut.z)) << c.name;
    }

    cPhysObjVehicleBody car(4.0f, 2.0f, 1.0f, 4.0f);
    car.angVel = tVect3(0.2f, 0.1f, 0.05f);
    car.linVel = tVect3(1, 0, 0);
    car.contactOffset = tVect3(0, -0.5f, 1);
    car.DampSpin(tVect3(0, 1, 0), 1);
    EXPECT_EQ(tVect3(0.2f, 0.1f, 0.05f), car.angVel);
    EXPECT_EQ(tVect3(1, 0, 0), car.linVel);
}
} // namespace
