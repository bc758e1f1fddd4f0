// Particle systems: one frame of 100,000 particles (gravity, capped drag, keyed size and colour,
// rotation, rectangle, the tank's five channels written) against a plain structure-of-arrays
// update doing the same arithmetic and writes into the same kind of tank, with collision against
// a level's room off and on (one ray per particle on both sides). Both start from the same
// particles; their positions after a few frames are checked equal before timing.
#include "ratio_reporter.h"

#include "../tools/map_builder/level_builder.h"

#include "fx/fx_colour.h"
#include "fx/fx_ps.h"

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/fx_manager.h"
#include "quorblet/random.h"
#include "quorblet/render_null.h"

#include "support/test_support.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Sets the effect's particle limit and burst size as well as the length of the plain arrays and
// tank, so both sides handle the same number.
constexpr int kParticles = 100000;
constexpr float kStep = 1.0f / 60.0f;
constexpr uint32_t kRayFlags = 0x12F737;
const tVect3 kGravity{0.0f, -9.8f, 0.0f};
constexpr float kDrag = 0.5f;

// The device, a room level and the manager, for the life of one benchmark.
class cScene
{
public:
    explicit cScene(bool withLevel)
    {
        m_device.Init(nullptr, tRenderParam{});
        // The global render pointer is set before InitFX, and fxManager is used only after InitFX
        // has run. Without a level the constructor stops there and sets no BSP on the manager.
        render = &m_device;
        InitFX();
        if (!withLevel) return;
        mapbuilder::tDescription description;
        std::string error;
        mapbuilder::Parse("open -20 0 -20 20 8 20\n", description, error);
        // The level goes through a file: it is written into the scene's temporary directory and
        // then loaded back as geometry. The manager is given a pointer to m_level, so the scene
        // has to outlive every effect that collides.
        const std::string map = m_dir.File("room.bsp");
        mapbuilder::WriteLevel(description, map.c_str());
        m_level.Load(map.c_str(), LOAD_GEOMETRY);
        fxManager->SetBsp(&m_level);
    }
    ~cScene()
    {
        // CloseFX runs while the device and the level still exist, since members are destroyed
        // only after this body. The global pointer is cleared last so that it does not outlive
        // m_device.
        CloseFX();
        render = nullptr;
    }
    cScene(const cScene&) = delete;
    cScene& operator=(const cScene&) = delete;

    cBspTree* Level() { return fxManager->GetBsp(); }

private:
    test::TempDir m_dir;
    cRenderNULL m_device;
    cBspTree m_level;
};

// A fountain of long-lived particles in the middle of the room, all spawned in the first frame.
std::unique_ptr<cFXPS> Fountain(bool collide)
{
    // Reseeding on each call makes the random numbers drawn from here on independent of earlier
    // work, such as the frames SameMotion has run.
    SetSrand(7);
    auto fx = std::make_unique<cFXPS>();
    // Equal minimum and maximum leave the burst size no room to vary, and it fills the whole
    // limit. The plain form copies kParticles entries without asking how many exist.
    fx->m_nMaxParticles = fx->m_nBurstMin = fx->m_nBurstMax = kParticles;
    fx->m_vPos = {0.0f, 4.0f, 0.0f};
    fx->m_vShapeBox = {10.0f, 4.0f, 10.0f};
    fx->m_vVelJitter = {3.0f, 3.0f, 3.0f};
    fx->m_vGravity = kGravity;
    fx->m_opt.friction = 1;
    fx->m_fFriction = kDrag;
    fx->m_opt.collision = collide ? 1 : 0;
    // Frame repeats these keys as written-out numbers, so a change here needs one there too. With
    // a life of 1e6 seconds, the age fraction stays close to 0 for the frames run here.
    const float life[2] = {1e6f, 1e6f}, size[2][1] = {{0.2f}, {0.6f}};
    const float colour[2][4] = {{1.0f, 0.8f, 0.3f, 1.0f}, {0.2f, 0.2f, 0.2f, 0.0f}};
    fx->m_life.Init(1);
    fx->m_life.Add(0.0f, life);
    fx->m_size.Init(2);
    fx->m_size.Add(0.0f, size[0]);
    fx->m_size.Add(1.0f, size[1]);
    fx->m_color.Init(2);
    fx->m_color.Add(0.0f, colour[0]);
    fx->m_color.Add(1.0f, colour[1]);
    fx->Init();
    // A step of zero length brings the burst into being before the caller copies the particles,
    // without advancing their time.
    fx->Update(0.0f);
    return fx;
}

// The plain form: one array per field, the same steps as the effect's particle update.
struct tPlainParticles
{
    std::vector<tVect3> vel;
    std::vector<float> time, life, scale;
    int tank = -1;

    explicit tPlainParticles(cFXPS& from)
    {
        // Needs an effect whose burst has already happened, as Fountain returns it. From here on
        // the two sides share no particle state, and each advances its own copy.
        for (int i = 0; i < kParticles; ++i)
        {
            vel.push_back(*from.GetPVel(i));
            time.push_back(*from.GetPTime(i));
            life.push_back(*from.GetPLife(i));
            scale.push_back(*from.GetPScale(i));
        }
        tank = render->CreateParticleTank(kParticles);
        cRenderParticleTank* target = render->GetParticleTank(tank);
        cRenderParticleTank* source = render->GetParticleTank(from.GetTank());
        tRenderParticleTankLockData in{}, out{};
        source->Lock(RENDER_PTANK_POSITION, in);
        target->Lock(RENDER_PTANK_POSITION, out);
        std::copy_n(static_cast<const tVect3*>(in.data), kParticles, static_cast<tVect3*>(out.data));
        target->Unlock();
        source->Unlock();
    }

    void Collide(cBspTree& level, const tVect3& previous, tVect3& position, tVect3& velocity) const
    {
        const tVect3 travel = position - previous;
        const float length = VectLen(travel);
        // A particle that has not moved has no direction to trace, and the division by length
        // below would be by zero. Written in this negated form, the test also returns for a NaN
        // length.
        if (!(length > 0.0f)) return;
        tRayHitInfo hit;
        // The ray covers just this frame's path, from the old position over the distance
        // travelled. Results -1 and 2 turn the velocity round and keep the new position, 1 bounces
        // the particle, and other values change nothing.
        const int result = level.RayHit(previous, travel / length, length, hit, kRayFlags);
        if (result == -1 || result == 2) velocity = -velocity;
        if (result != 1) return;
        // Mirrors the velocity about the surface. With normal (0, 1, 0) and velocity (1, -3, 0)
        // the dot product is -3, so 6 is added to y and the result is (1, 3, 0). The particle also
        // goes back to where the frame began, which keeps it on the near side of the surface.
        velocity = velocity - hit.normal * (2.0f * Dot(hit.normal, velocity));
        position = previous;
        // The speed is kept aside because the direction is normalised before and after the spread
        // is added. The ranges run from zero to zero, so the spread does not turn the direction,
        // but its three calls are still part of the work measured.
        const float speed = VectLen(velocity);
        tVect3 direction = velocity;
        VectNor(direction);
        direction =
            direction + tVect3{RandInRange(0.0f, 0.0f), RandInRange(0.0f, 0.0f), RandInRange(0.0f, 0.0f)};
        VectNor(direction);
        velocity = direction * speed;
    }

    void Frame(float dt, cBspTree* level)
    {
        cRenderParticleTank* target = render->GetParticleTank(tank);
        tRenderParticleTankLockData lock[RENDER_PTANK_CHANNELS];
        // The channel number doubles as the lock flag, so every channel is locked once and stays
        // locked until the single Unlock after the loop.
        for (int c = 0; c < RENDER_PTANK_CHANNELS; ++c)
            target->Lock(static_cast<_tRenderParticleTankFlag>(c), lock[c]);
        auto* positions = static_cast<tVect3*>(lock[RENDER_PTANK_POSITION].data);
        auto* sizes = static_cast<float*>(lock[RENDER_PTANK_SIZE].data);
        auto* colours = static_cast<uint32_t*>(lock[RENDER_PTANK_COLOR].data);
        auto* angles = static_cast<float*>(lock[RENDER_PTANK_ANGLE].data);
        auto* rects = static_cast<float*>(lock[RENDER_PTANK_UVRECT].data);
        // Caps the drag so that one step can remove at most the whole velocity and not reverse it.
        // At 1/60 s the product is about 0.008 and the drag stays 0.5; at 4 s it would be 2, so
        // the drag becomes 0.25 and 0.25 * 4 takes away exactly the velocity.
        const float drag = kDrag * dt > 1.0f ? 1.0f / dt : kDrag;
        // Starts as a tiny box around the emitter at (0, 4, 0) and grows by each live particle's
        // extent.
        tAABB bounds{-0.01f, 3.99f, -0.01f, 0.01f, 4.01f, 0.01f};
        for (int i = 0; i < kParticles; ++i)
        {
            // The order matters for matching the effect: acceleration comes from the old velocity,
            // the position moves by the old velocity, and only then does the velocity change.
            const tVect3 acceleration = kGravity - vel[i] * drag;
            time[i] += dt;
            const tVect3 previous = positions[i];
            positions[i] = positions[i] + vel[i] * dt;
            vel[i] = vel[i] + acceleration * dt;
            // An expired particle has still been moved, but it skips collision, bounds and the
            // other channels.
            if (time[i] >= life[i]) continue;
            if (level) Collide(*level, previous, positions[i], vel[i]);
            const float t = time[i] / life[i];
            // Linear between the size keys 0.2 and 0.6: at t = 0.5 the width is 0.4 times the
            // particle's scale. The colour below does the same, its red going from 1.0 to 0.2 by
            // subtracting 0.8 * t.
            const float width = (0.2f + t * 0.4f) * scale[i];
            const tVect3 extent{width, width, width};
            GrowBoxByBox(tAABB(positions[i] - extent, positions[i] + extent), bounds);
            const float rgba[4] = {1.0f - 0.8f * t, 0.8f - 0.6f * t, 0.3f - 0.1f * t, 1.0f - t};
            colours[i] = PackFxColour(rgba);
            // The rectangle channel holds four floats per particle and the size channel two, hence
            // the different index factors.
            float* rect = rects + 4 * i;
            rect[0] = 0.0f, rect[1] = 0.0f, rect[2] = 1.0f, rect[3] = 1.0f;
            sizes[2 * i] = sizes[2 * i + 1] = width;
            if (angles[i] > kFxPi) angles[i] = std::fmod(angles[i], kFxTwoPi) - kFxTwoPi;
        }
        // Nothing else reads the box, so without this the compiler could drop the work of growing
        // it.
        benchmark::DoNotOptimize(bounds);
        target->Unlock();
    }

    tVect3 Position(int i) const
    {
        // Locks the tank for a single particle, which is acceptable because only the check before
        // timing calls it.
        tRenderParticleTankLockData lock{};
        cRenderParticleTank* target = render->GetParticleTank(tank);
        target->Lock(RENDER_PTANK_POSITION, lock);
        const tVect3 p = static_cast<const tVect3*>(lock.data)[i];
        target->Unlock();
        return p;
    }
};

tVect3 EnginePosition(cFXPS& fx, int i)
{
    tRenderParticleTankLockData lock{};
    cRenderParticleTank* tank = render->GetParticleTank(fx.GetTank());
    tank->Lock(RENDER_PTANK_POSITION, lock);
    const tVect3 p = static_cast<const tVect3*>(lock.data)[i];
    tank->Unlock();
    return p;
}

// Both forms agree on every tenth particle after a few frames.
bool SameMotion(bool collide)
{
    // Needs a live cScene, since the effect, the tanks and the level are reached through the
    // globals it sets up.
    auto fx = Fountain(collide);
    tPlainParticles plain(*fx);
    for (int frame = 0; frame < 5; ++frame)
    {
        fx->Update(kStep);
        plain.Frame(kStep, collide ? fxManager->GetBsp() : nullptr);
    }
    // Compares 10,000 particles by distance, and one that is more than 1e-4 units apart fails the
    // whole check.
    for (int i = 0; i < kParticles; i += 10)
        if (VectLen(EnginePosition(*fx, i) - plain.Position(i)) > 1e-4f) return false;
    return true;
}

void Run(benchmark::State& state, bool collide, bool engine)
{
    // Declared first so that it is destroyed last, after the effect and the plain arrays that
    // depend on its device and manager.
    cScene scene(collide);
    // After an error is reported the timing loop below runs no iterations, so a mismatch yields no
    // timings.
    if (!SameMotion(collide)) state.SkipWithError("the plain update moves the particles otherwise");
    auto fx = Fountain(collide);
    tPlainParticles plain(*fx);
    // Each iteration is one frame continuing from the last; the particles are not reset in
    // between.
    for (auto _ : state)
    {
        if (engine)
            fx->Update(kStep);
        else
            plain.Frame(kStep, collide ? scene.Level() : nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
    // The rate divides by elapsed seconds, and the 1000 turns that into milliseconds: 60 frames in
    // one second give 6,000 particles per millisecond.
    state.counters["particles/ms"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kParticles / 1000.0, benchmark::Counter::kIsRate);
}

void Particles_Update(benchmark::State& state)
{
    Run(state, false, true);
}
void Particles_PlainUpdate(benchmark::State& state)
{
    Run(state, false, false);
}
void Particles_UpdateColliding(benchmark::State& state)
{
    Run(state, true, true);
}
void Particles_PlainUpdateColliding(benchmark::State& state)
{
    Run(state, true, false);
}

BENCHMARK(Particles_Update)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(Particles_PlainUpdate)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(Particles_UpdateColliding)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(Particles_PlainUpdateColliding)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // Each pair refers to benchmarks by the names BENCHMARK registers, which are the function
    // names, so renaming a function means changing its string here.
    return bench::RunWithRatios(argc, argv,
                                {{"Particles_Update", "Particles_PlainUpdate",
                                  "100,000 particles, effect vs plain arrays (goal >= 0.67x)"},
                                 {"Particles_UpdateColliding", "Particles_PlainUpdateColliding",
                                  "100,000 colliding particles, effect vs plain arrays"}});
}
