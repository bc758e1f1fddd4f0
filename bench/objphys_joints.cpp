// A chain of 50 bodies on rods hanging from a world point and 20 doors hinged to the world with
// limits of 0 to 90 degrees, pushed open, for 1,000 fixed steps of 0.01 s: the engine's manager
// with its joints against Bullet 3's discrete dynamics world with point-to-point and hinge
// constraints on the same bodies. Neither side tests collisions. Reports the steps per second of
// both and each side's constraint error at the end: the largest link-length error of the chain,
// the largest radius error of the doors and how far the doors went past their limits.
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_constraints.h"
#include "quorblet/physics_object_hinge.h"
#include "quorblet/physics_object_world.h"

#include "ratio_reporter.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
constexpr int kLinks = 50;
constexpr int kDoors = 20;
constexpr int kSteps = 1000;
constexpr float kStep = 0.01f;
constexpr float kMass = 1.0f;
constexpr float kLink = 1.0f;         // the rods' length
constexpr float kDoorRadius = 1.0f;   // hinge to door centre
constexpr float kDoorPush = 4.0f;     // the doors' start speed along +z
constexpr float kHalfPi = 1.5707964f; // the doors' upper limit
// The chain starts level with this point and 60 up, so its 50 unit links can swing straight down
// and still end at a height of about 10.
const tVect3 kChainTop(0, 60, 0);

// Link 0 starts at x = 1 and link 49 at x = 50, all at the height of the chain's top. The chain
// starts stretched out sideways and falls into its swing with every link at its exact length.
tVect3 LinkStart(int i)
{
    return kChainTop + tVect3(kLink * float(i + 1), 0, 0);
}
tVect3 HingeOf(int door)
{
    return {4.0f * float(door), 1, 10};
}

// The -1 defaults mean "never measured". Measure starts from zeros, so a side that ran has no
// negative value, and main uses that to leave out a side that was filtered away.
struct tErrors
{
    float link = -1.0f;   // largest |link length - kLink|
    float radius = -1.0f; // largest |door radius - kDoorRadius|
    float beyond = -1.0f; // largest angle past the limits, degrees
};
tErrors g_engine, g_bullet;

// Both sides go through this one function, so their errors are comparable. The links must come in
// chain order, since each is measured against the one before it and the first against kChainTop.
// The doors must be in HingeOf's order.
tErrors Measure(const std::vector<tVect3>& links, const std::vector<tVect3>& doors)
{
    tErrors e{0, 0, 0};
    tVect3 previous = kChainTop;
    for (const tVect3& p : links)
    {
        e.link = std::fmax(e.link, std::fabs(VectLen(p - previous) - kLink));
        previous = p;
    }
    for (int i = 0; i < kDoors; ++i)
    {
        // The hinge axis is vertical, so the radius is taken in the xz plane only, and a door's
        // drift along the axis does not show in it.
        const tVect3 d = doors[i] - HingeOf(i);
        e.radius = std::fmax(e.radius, std::fabs(VectLen(tVect3(d.x, 0, d.z)) - kDoorRadius));
        // A closed door lies along +x at 0 degrees and a fully open one along +z at 90. An angle
        // of 93 gives max(-93, 3) = 3 beyond, and -2 gives max(2, -92) = 2. Inside the limits both
        // terms are zero or less, so the starting 0 stands.
        const float angle = std::atan2(d.z, d.x) * 57.295776f;
        e.beyond = std::fmax(e.beyond, std::fmax(-angle, angle - 90.0f));
    }
    return e;
}

struct tEngineScene
{
    // Room for 70 bodies and 70 joints: each link and each door brings one of both. Being declared
    // first, the manager is destroyed after the bodies.
    cPhysManager manager{kLinks + kDoors, kLinks + kDoors};
    std::vector<std::unique_ptr<cPhysicsObject>> links, doors;

    // The manager gets a plain pointer. Ownership passes to the caller, which must put the result
    // in links or doors.
    cPhysicsObject* Body(const tVect3& p)
    {
        auto body = std::make_unique<cPhysicsObject>(kMass, 0.2f, 0.2f, 0.2f, 0);
        body->SetPosition(p);
        manager.AddObject(body.get(), 1);
        return body.release();
    }

    // T must be the constraint class that belongs to type, because the static_cast is not checked.
    // The bodies are set before setUp runs, and the joint reaches the manager fully set up. A null
    // body stands for the world.
    template <class T, class tSetUp>
    void Join(PhysJointType type, cPhysicsObject* a, cPhysicsObject* b, tSetUp setUp)
    {
        auto* joint = new cJoint(type);
        joint->SetBodies(a, b);
        setUp(*static_cast<T*>(joint->GetConstraint()));
        manager.AddJoint(joint);
    }

    tEngineScene()
    {
        for (int i = 0; i < kLinks; ++i)
        {
            // The link is stored before it is joined, because the joint reads it back from the
            // list. The joints hold pointers to the bodies themselves, so they stay valid when the
            // vector grows.
            links.emplace_back(Body(LinkStart(i)));
            if (i == 0)
                Join<cPendulum>(PHYS_JOINT_PENDULUM, links[0].get(), nullptr,
                                [](cPendulum& p) { p.Set(kChainTop, nullVect); });
            else
                Join<cRod>(PHYS_JOINT_ROD, links[i - 1].get(), links[i].get(), [](cRod&) {});
        }
        for (int i = 0; i < kDoors; ++i)
        {
            doors.emplace_back(Body(HingeOf(i) + tVect3(kDoorRadius, 0, 0)));
            Join<cHinge>(PHYS_JOINT_HINGE, nullptr, doors.back().get(),
                         [i](cHinge& h)
                         {
                             h.Set(tVect3(0, 1, 0), HingeOf(i));
                             h.SetLimits(0, 90);
                         });
            // The push is at right angles to the door's arm, toward the upper limit. At 4 units
            // per second the quarter circle of about 1.57 takes some 0.39 s, so the limits are at
            // work early in the 1,000 steps.
            doors.back()->SetLinearSpeed(0, 0, kDoorPush);
        }
    }

    tErrors Errors() const
    {
        std::vector<tVect3> l, d;
        for (const auto& b : links)
            l.push_back(b->GetPhysData()->position);
        for (const auto& b : doors)
            d.push_back(b->GetPhysData()->position);
        return Measure(l, d);
    }
};

struct tBulletScene
{
    // The order of these members matters: the world is built from the four above it and must come
    // after them. The shape, motion states, bodies and constraints come later and are therefore
    // destroyed before the world.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape shape{btVector3(0.2f, 0.2f, 0.2f)};
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> links, doors;
    std::vector<std::unique_ptr<btTypedConstraint>> constraints;

    std::unique_ptr<btRigidBody> Body(const tVect3& p)
    {
        btTransform start;
        start.setIdentity();
        start.setOrigin(btVector3(p.x, p.y, p.z));
        motions.push_back(std::make_unique<btDefaultMotionState>(start));
        btVector3 inertia;
        shape.calculateLocalInertia(kMass, inertia);
        auto body = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(kMass, motions.back().get(), &shape, inertia));
        // Keeps a body that has come to rest from going to sleep, so that Bullet solves all of
        // them in every step.
        body->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(body.get(), 1, 0); // no collisions, as on the engine's side
        return body;
    }

    void Add(btTypedConstraint* c)
    {
        // The scene owns the constraint, the world only refers to it. The true turns off
        // collisions between the two joined bodies.
        constraints.emplace_back(c);
        world.addConstraint(c, true);
    }

    tBulletScene()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        // Pivots are given in each body's own frame. For link 0, -2 * half is (-1, 0, 0), which
        // from x = 1 lands on kChainTop. Links 0 and 1, at x = 1 and 2, share the pivot at x =
        // 1.5.
        const btVector3 half(0.5f * kLink, 0, 0);
        for (int i = 0; i < kLinks; ++i)
        {
            links.push_back(Body(LinkStart(i)));
            if (i == 0)
                Add(new btPoint2PointConstraint(*links[0], -2.0f * half));
            else
                Add(new btPoint2PointConstraint(*links[i - 1], *links[i], half, -half));
        }
        for (int i = 0; i < kDoors; ++i)
        {
            // The door's centre is one radius along +x from its hinge, so the local pivot
            // (-kDoorRadius, 0, 0) below falls exactly on HingeOf(i).
            doors.push_back(Body(HingeOf(i) + tVect3(kDoorRadius, 0, 0)));
            auto* hinge =
                new btHingeConstraint(*doors.back(), btVector3(-kDoorRadius, 0, 0), btVector3(0, 1, 0));
            hinge->setLimit(-kHalfPi, 0); // Bullet measures the turn toward +z as negative
            Add(hinge);
            doors.back()->setLinearVelocity(btVector3(0, 0, kDoorPush));
        }
    }

    ~tBulletScene()
    {
        // The world must let go of everything before the members are destroyed, since the bodies
        // and constraints go first. Constraints are removed ahead of the bodies because removing
        // one still touches the bodies it joins.
        for (auto& c : constraints)
            world.removeConstraint(c.get());
        for (auto* list : {&links, &doors})
            for (auto& body : *list)
                world.removeRigidBody(body.get());
    }

    static std::vector<tVect3> Positions(const std::vector<std::unique_ptr<btRigidBody>>& bodies)
    {
        std::vector<tVect3> out;
        for (const auto& body : bodies)
        {
            const btVector3& p = body->getCenterOfMassPosition();
            out.push_back({p.x(), p.y(), p.z()});
        }
        return out;
    }

    tErrors Errors() const { return Measure(Positions(links), Positions(doors)); }
};

// Each iteration builds a fresh scene, so every run starts from the same state. Building,
// measuring and tearing down happen with the timer paused, and errors keeps the values of the last
// iteration.
template <class tScene> void Run(benchmark::State& state, tErrors& errors)
{
    PhysWorldInit(0);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto scene = std::make_unique<tScene>();
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
        {
            // The two scenes have different members, so the branch not taken must be dropped at
            // compile time. With 0 substeps Bullet advances by exactly the time given, one step
            // per call, without collecting time for fixed substeps.
            if constexpr (std::is_same_v<tScene, tEngineScene>)
                scene->manager.Update(kStep);
            else
                scene->world.stepSimulation(kStep, 0, kStep);
        }
        state.PauseTiming();
        errors = scene->Errors();
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["steps"] = kSteps;
}

void JointsEngine(benchmark::State& state)
{
    Run<tEngineScene>(state, g_engine);
}

void JointsBullet(benchmark::State& state)
{
    Run<tBulletScene>(state, g_bullet);
}

BENCHMARK(JointsEngine)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
BENCHMARK(JointsBullet)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
} // namespace

int main(int argc, char** argv)
{
    bench::RunWithRatios(
        argc, argv,
        {{"JointsEngine", "JointsBullet", "50-link chain and 20 doors x 1,000 steps, engine over Bullet"}});
    // The errors are read only after the benchmarks have run, as the pairs copy them. They are
    // reported and not judged: the exit code is 0 whatever their size.
    for (const auto& [name, e] : {std::pair{"engine", g_engine}, std::pair{"Bullet", g_bullet}})
        if (e.link >= 0.0f)
            std::printf("%s: link error %g, door radius error %g, beyond the limits %g degrees\n", name,
                        e.link, e.radius, e.beyond);
    return 0;
}
