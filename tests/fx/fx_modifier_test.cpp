// The per-particle modifiers on a small particle-system stand-in with seeded random draws: forces,
// collision with collider bones, spawning, and the refusal of effects of another class.
#include "fx/fx_modifiers.h"
#include "fx/fx_particle_spawner.h"

#include "fx_skeleton.h"

#include "quorblet/bone_fx.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/collision_shapes.h"
#include "quorblet/fx_key_array.h"
#include "quorblet/geometry.h"
#include "quorblet/model_replicator.h"
#include "quorblet/random.h"

#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kParticles = 4;

// Particles with position, velocity, life and scale; spawning puts particle i at (fraction, 0, 0)
// moving up at speed 2 with life 1 and scale 1.
class cTestSystem : public cFXBase, public cFXParticleSpawner
{
public:
    // Gives the effect a single debit key of 8 a second at time 0, so the speeder test can see
    // that value replaced. The class id can be overridden to pose as an effect that spawn
    // modifiers must refuse.
    explicit cTestSystem(uint32_t classId = CLASSID_CFXPS) : m_debit(1)
    {
        m_nClassId = classId;
        m_debit.Init(1);
        const float perSecond = 8.0f;
        m_debit.Add(0.0f, &perSecond);
    }
    // Callers must pass an index from 0 to 3. The counter lets a test prove that a refused Apply
    // placed no particle, which the arrays alone would not show.
    void SpawnParticle(int index, float fraction) override
    {
        m_pos[index] = {fraction, 0.0f, 0.0f};
        m_vel[index] = {0.0f, 2.0f, 0.0f};
        m_life[index] = 1.0f;
        m_scale[index] = 1.0f;
        ++m_nSpawned;
    }
    cKeyArrayEx& GetDebitKeys() override { return m_debit; }
    // The getters hand out addresses inside the arrays, so a modifier edits the particle in place
    // and the tests read the change straight from the members.
    tVect3* GetPPos(int i) override { return &m_pos[i]; }
    tVect3* GetPVel(int i) override { return &m_vel[i]; }
    float* GetPLife(int i) override { return &m_life[i]; }
    float* GetPScale(int i) override { return &m_scale[i]; }
    float* GetColisionK() override { return &m_fK; }
    float* GetColisionJitter() override { return &m_fJitter; }

    // Attaches the modifier and asks it about particle index.
    template <class T> T& Mod()
    {
        auto* mod = new T;
        // The tests that go through here do not set the modifier's m_pOwner themselves; the
        // refusal test, which skips attaching, has to.
        AttachMod(mod);
        return *mod;
    }

    tVect3 m_pos[kParticles] = {};
    tVect3 m_vel[kParticles] = {};
    float m_life[kParticles] = {};
    float m_scale[kParticles] = {};
    float m_fK = 1.0f;
    // The collision test leaves this at 0 and expects exact reflected velocities.
    float m_fJitter = 0.0f;
    int m_nSpawned = 0;
    cKeyArrayEx m_debit;
};

// Passes the spawn fraction in the x of m_vOut and returns Apply's raw answer, so that refusals
// can be checked by the caller.
int Spawn(cModBase& mod, int index, float fraction)
{
    mod.m_nParticle = index;
    mod.m_vOut = {fraction, 0.0f, 0.0f};
    return mod.Apply();
}

// Fails the test if Apply refuses, so a case that expects -1 must call Apply directly. m_vOut is
// not cleared beforehand: a null result after a non-zero one shows that the modifier rewrote it.
tVect3 Force(cModBase& mod, int index)
{
    mod.m_nParticle = index;
    EXPECT_EQ(mod.Apply(), 0);
    return mod.m_vOut;
}

TEST(FxModifiers, MagnetsPullTowardsTheirPointInsideTheRadiusOnly)
{
    cTestSystem system;
    auto& magnets = system.Mod<cModMagnets>();
    magnets.m_vPos = {0.0f, 0.0f, 2.0f};
    magnets.m_fRadius = 4.0f;
    magnets.m_fForce = 3.0f;
    system.m_pos[0] = {0.0f, 0.0f, 0.0f};
    struct
    {
        int type;
        float length;
    } cases[] = {{1, 0.5f * 3.0f}, {2, 0.25f * 3.0f}, {3, 0.125f * 3.0f}, {7, 1.0f}};
    for (const auto& c : cases)
    {
        magnets.m_nType = c.type;
        const tVect3 force = Force(magnets, 0);
        EXPECT_NEAR(force.x, 0.0f, 1e-6f) << c.type;
        EXPECT_NEAR(force.z, c.length, 1e-5f) << c.type;
    }
    // In the effect's space: turned by its angles and moved by its position.
    magnets.m_nType = 1;
    system.m_vPos = {10.0f, 0.0f, 0.0f};
    system.m_vRot = {0.0f, 90.0f, 0.0f};
    // The particle sits at the effect's own place, and the quarter turn about Y lays the magnet's
    // local (0, 0, 2) along world X. The distance is 2 again, hence 1.5, now on x; fabs leaves the
    // sign of the turn open.
    system.m_pos[1] = {10.0f, 0.0f, 0.0f};
    const tVect3 turned = Force(magnets, 1);
    EXPECT_NEAR(std::fabs(turned.x), 1.5f, 1e-4f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-4f);
    magnets.m_bWorld = 1;
    // In world mode the magnet stays at (0, 0, 2) whatever the effect's place, so this particle is
    // 5 away with a radius of 4.
    system.m_pos[2] = {0.0f, 0.0f, 7.0f}; // beyond the radius
    EXPECT_EQ(Force(magnets, 2), nullVect);
    // At distance 0 there is no direction to normalise, and the expected answer is a null force.
    system.m_pos[2] = magnets.m_vPos; // at the magnet
    EXPECT_EQ(Force(magnets, 2), nullVect);
    // A zero radius is refused with -1, which is why Force cannot be used here.
    magnets.m_fRadius = 0.0f;
    EXPECT_EQ(magnets.Apply(), -1);
}

TEST(FxModifiers, ThePerturbatorDrawsSeededForcesAtItsDebit)
{
    cTestSystem system;
    auto& perturbator = system.Mod<cModPerturbator>();
    perturbator.m_fPower = 0.5f;
    SetSrand(7);
    const tVect3 first = Force(perturbator, 0);
    // Seeding again restarts the random sequence, so the same draws must give the same force.
    SetSrand(7);
    EXPECT_EQ(Force(perturbator, 0), first);
    for (int i = 0; i < 50; ++i)
    {
        const tVect3 force = Force(perturbator, 0);
        for (float component : {force.x, force.y, force.z})
            EXPECT_LE(std::fabs(component), 0.5f);
    }
    // Minimum power with random signs, and the multipliers of each sign.
    perturbator.m_fPowerMin = 0.25f;
    perturbator.m_fMul[0] = 4.0f; // negative x
    perturbator.m_fMul[1] = 0.0f; // positive x
    for (int i = 0; i < 50; ++i)
    {
        const tVect3 force = Force(perturbator, 0);
        // Magnitudes run from 0.25 to 0.5. A negative x is multiplied by 4, giving -1 to -2, and a
        // positive one by 0, giving exactly 0.
        EXPECT_TRUE(force.x == 0.0f || (force.x <= -1.0f && force.x >= -2.0f)) << force.x;
        EXPECT_GE(std::fabs(force.y), 0.25f);
    }
    // Debit 2 at 16 frames a second fires every 8th call.
    perturbator.m_fDebit = 2.0f;
    // Clears the time gathered by earlier calls so that counting starts at call 1. At 2 a second a
    // force is due each 0.5 s, which is 8 steps of 0.0625; both numbers are exact in binary, so no
    // rounding shifts the firing call.
    perturbator.m_fTime = 0.0f;
    system.m_fLastStep = 0.0625f;
    std::vector<int> fired;
    for (int call = 1; call <= 24; ++call)
        if (Force(perturbator, 0) != nullVect) fired.push_back(call);
    EXPECT_EQ(fired, (std::vector<int>{8, 16, 24}));
    // Jitter moves the particle itself.
    perturbator.m_fDebit = 0.0f;
    perturbator.m_fPower = 0.0f;
    perturbator.m_fJitter = 0.1f;
    system.m_pos[3] = {5.0f, 5.0f, 5.0f};
    // Power 0 must give no force even though the minimum power is still 0.25 from above.
    EXPECT_EQ(Force(perturbator, 3), nullVect);
    EXPECT_NE(system.m_pos[3], (tVect3{5.0f, 5.0f, 5.0f}));
    EXPECT_NEAR(system.m_pos[3].x, 5.0f, 0.1f);
}

TEST(FxModifiers, SpawnModifiersRefuseEffectsOfAnotherClass)
{
    cTestSystem geometric(CLASSID_CFXGS);
    std::unique_ptr<cModBase> mods[] = {std::make_unique<cModGenerator>(), std::make_unique<cModLodDebit>(),
                                        std::make_unique<cModSpeeder>()};
    for (auto& mod : mods)
    {
        // The owner is set directly instead of attaching, so the unique_ptr keeps ownership. Both
        // a wrong class and a null owner must give -1.
        mod->m_pOwner = &geometric;
        EXPECT_EQ(Spawn(*mod, 0, 0.5f), -1) << mod->m_nClassId;
        mod->m_pOwner = nullptr;
        EXPECT_EQ(Spawn(*mod, 0, 0.5f), -1) << mod->m_nClassId;
    }
    EXPECT_EQ(geometric.m_nSpawned, 0);
}

TEST(FxModifiers, LevelOfDetailSpawnsNearbyAndTheGeneratorNeedsItsBone)
{
    cTestSystem system;
    auto& lod = system.Mod<cModLodDebit>();
    EXPECT_EQ(Spawn(lod, 1, 0.25f), 0);
    EXPECT_EQ(system.m_nSpawned, 1);
    EXPECT_EQ(system.m_pos[1], (tVect3{0.25f, 0.0f, 0.0f}));
    auto& generator = system.Mod<cModGenerator>();
    // The system's m_pOwner is null here, and the unchanged count shows that the refusal came
    // before any spawning.
    EXPECT_EQ(Spawn(generator, 0, 0.5f), -1); // no owner bone
    EXPECT_EQ(system.m_nSpawned, 1);
}

TEST(FxModifiers, TheSpeederScalesTheNewParticleAndTheDebitByTheEffectsSpeed)
{
    cTestSystem system;
    auto& speeder = system.Mod<cModSpeeder>();
    speeder.m_fSpeedMin = 0.0f;
    speeder.m_fSpeedMax = 20.0f;
    speeder.m_fDebitMin = 2.0f;
    speeder.m_fDebitMax = 6.0f;
    speeder.m_fAddLife = 4.0f;
    speeder.m_fAddScale = -4.0f;
    speeder.m_fAddVel = 2.0f;
    system.m_vOldPos = {0.0f, 0.0f, 0.0f};
    system.m_vPos = {1.0f, 0.0f, 0.0f};
    system.m_fLastStep = 0.1f; // speed 10: half way
    ASSERT_EQ(Spawn(speeder, 2, 0.0f), 0);
    EXPECT_FLOAT_EQ(speeder.m_fSpeed, 10.0f);
    // The effect moved 1 unit in 0.1 s, so its speed of 10 is half of the 0 to 20 range. Half of
    // each addition applies: life 1 + 2 = 3, scale 1 - 2 stops at 0, velocity 2 + 1 = 3, and the
    // debit lies midway between 2 and 6.
    EXPECT_FLOAT_EQ(system.m_life[2], 3.0f);
    EXPECT_FLOAT_EQ(system.m_scale[2], 0.0f); // not below 0
    EXPECT_FLOAT_EQ(system.m_vel[2].y, 3.0f);
    EXPECT_FLOAT_EQ(system.m_debit.GetValues(0)[0], 4.0f);

    // An empty speed range would leave nothing to divide by when the speed is placed within it.
    speeder.m_fSpeedMax = speeder.m_fSpeedMin; // misconfigured: spawns nothing
    EXPECT_EQ(Spawn(speeder, 0, 0.0f), -1);
    speeder.m_fSpeedMax = 20.0f;
    // A debit minimum of 9 above the maximum of 6 is refused as well.
    speeder.m_fDebitMin = 9.0f;
    EXPECT_EQ(Spawn(speeder, 0, 0.0f), -1);
    EXPECT_EQ(system.m_nSpawned, 1);
}

TEST(FxModifiers, RayInBoxExFindsTheNearestFaceEvenBehindTheOrigin)
{
    _tBox box;
    MakeBox(1.0f, 1.0f, 1.0f, box);
    box.center = {0.0f, 0.0f, 0.0f};
    TransformBox(box);
    _tRay ray;
    tVect3 point;
    tVect3 normal;
    // The second argument is a point the ray passes through, not a direction. The box reaches 1
    // unit from its centre on each axis, so the ray enters at x = -1.
    MakeRay({-5.0f, 0.5f, 0.0f}, {0.0f, 0.5f, 0.0f}, ray);
    ASSERT_EQ(RayInBoxEx(ray, box, point, normal), 1);
    EXPECT_TRUE(test::Near(point, tVect3(-1.0f, 0.5f, 0.0f), 1e-5f));
    EXPECT_TRUE(test::Near(normal, tVect3(-1.0f, 0.0f, 0.0f), 1e-5f));
    // The faces at x = -1 and x = 1 are equally far from the origin; the one behind is expected.
    MakeRay({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, ray); // from inside: the face behind
    ASSERT_EQ(RayInBoxEx(ray, box, point, normal), 1);
    EXPECT_FLOAT_EQ(point.x, -1.0f);
    MakeRay({-5.0f, 3.0f, 0.0f}, {0.0f, 3.0f, 0.0f}, ray); // passes above
    EXPECT_EQ(RayInBoxEx(ray, box, point, normal), 0);
}

// A skeleton of an effect bone at the origin with a magnetic bone at (0, 0, 3) and a collider bone
// at (0, 2, 0) scaled to a 2-unit cube.
struct tBoneOwner
{
    // Bones are named before the parameters that refer to them by name, and Rebuild runs once,
    // after the hierarchy, positions and scales are in place.
    tBoneOwner()
    {
        fx = CreateModelFromReplicator<cBoneFx>(&MODEL_REPLICATOR(cBoneFx));
        skeleton->AddBone(fx);
        fx->SetName("Fx");
        magnet = static_cast<cBoneStatic*>(cBone::CreateModel());
        skeleton->AddBone(magnet);
        magnet->SetName("Magnet");
        fx->AddChild(magnet);
        magnet->SetPosRel({0.0f, 0.0f, 3.0f});
        collider = static_cast<cBoneStatic*>(cBone::CreateModel());
        skeleton->AddBone(collider);
        collider->SetName("Wall");
        fx->AddChild(collider);
        collider->SetPosRel({0.0f, 2.0f, 0.0f});
        collider->SetScaleRel({2.0f, 2.0f, 2.0f});
        fx->SetParam("fxmagnetic", "Magnet");
        // Names a bone that does not exist, so the magnet tests also cover a dangling name beside
        // a good one.
        fx->SetParam("fxmagnetic", "Nobody");
        fx->SetParam("fxcolider", "Wall");
        skeleton->Rebuild();
    }

    // Built by its initialiser before the constructor body runs, which already adds bones to it.
    test::FxSkeletonPtr skeleton = test::NewFxSkeleton();
    cBoneFx* fx = nullptr;
    cBoneStatic* magnet = nullptr;
    cBoneStatic* collider = nullptr;
};

TEST(FxModifiers, MagnetBonesPullWithTheirFalloffInsideThePowerAndUnitOutside)
{
    tBoneOwner owner;
    cTestSystem system;
    auto& magnet = system.Mod<cModMagnet>();
    EXPECT_EQ(magnet.Apply(), -1); // no owner bone
    system.m_pOwner = owner.fx;
    magnet.m_fPower = 0.1f;
    system.m_pos[0] = {0.0f, 0.0f, 0.0f};
    // The magnet bone is 3 away, beyond the power of 0.1, so the pull has length 1 whatever the
    // falloff.
    EXPECT_TRUE(test::Near(Force(magnet, 0), tVect3(0.0f, 0.0f, 1.0f), 1e-5f));
    magnet.m_fPower = 5.0f;
    magnet.m_nType = 2;
    // Now 3 lies inside the power of 5. The expected length of 4 matches the remaining 5 - 3 = 2,
    // squared for type 2.
    EXPECT_TRUE(test::Near(Force(magnet, 0), tVect3(0.0f, 0.0f, 4.0f), 1e-4f));
}

TEST(FxModifiers, TheColliderBouncesParticlesOffItsBonesBox)
{
    tBoneOwner owner;
    cTestSystem system;
    system.m_pOwner = owner.fx;
    auto& colider = system.Mod<cModColider>();
    struct
    {
        float k;
        float vy;
    } cases[] = {{1.0f, -2.0f}, {0.0f, 0.0f}, {0.5f, -1.0f}};
    for (const auto& c : cases)
    {
        system.m_fK = c.k;
        system.m_pos[0] = {0.0f, 1.5f, 0.0f}; // moved into the box from below
        system.m_vel[0] = {0.0f, 2.0f, 0.0f};
        colider.m_nParticle = 0;
        // For this modifier m_vOut carries the place the particle came from. The wall spans y 1 to
        // 3, so the move from 0.5 to 1.5 crosses its lower face; the particle is put back at 0.5
        // and its velocity of 2 is reversed and scaled by k.
        colider.m_vOut = {0.0f, 0.5f, 0.0f};
        ASSERT_EQ(colider.Apply(), 0);
        EXPECT_TRUE(test::Near(system.m_pos[0], tVect3(0.0f, 0.5f, 0.0f), 1e-5f)) << c.k;
        EXPECT_NEAR(system.m_vel[0].y, c.vy, 1e-4f) << c.k;
    }
    // A particle that stays short of the box is left alone.
    system.m_pos[1] = {0.0f, 0.8f, 0.0f};
    system.m_vel[1] = {0.0f, 2.0f, 0.0f};
    colider.m_nParticle = 1;
    // The move from 0.5 to 0.8 ends before the face at y = 1.
    colider.m_vOut = {0.0f, 0.5f, 0.0f};
    colider.Apply();
    EXPECT_TRUE(test::Near(system.m_pos[1], tVect3(0.0f, 0.8f, 0.0f), 1e-6f));
}
} // namespace
