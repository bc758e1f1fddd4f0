// Stand-ins for what light bones and light visuals use: a light engine that records the dynamic
// lights it is handed, a level that answers line-of-sight tests and sky rays and counts them, an
// injected millisecond clock and a render device that keeps what its dynamic batch drew.
#pragma once

#include "quorblet/bone_light_visual.h"
#include "quorblet/bsp_ray_hit.h"
#include "quorblet/light_engine.h"
#include "quorblet/render.h"

#include <vector>

namespace test
{
struct tDynamicLight
{
    int kind;
    tVect3 position;
    float range;
    tColor colour;
    tVect3 direction;
    float inner;
    float spread;
    int decalShader;
};

class cRecordingLightEngine : public cLightEngine
{
public:
    explicit cRecordingLightEngine(int capacity = 64) : m_capacity(capacity) {}

    int AddDynamicLight(int kind) override
    {
        if (static_cast<int>(lights.size()) >= m_capacity) return -1;
        lights.push_back({kind, nullVect, 0, {}, nullVect, 0, 0, -1});
        return static_cast<int>(lights.size()) - 1;
    }
    void SetDynamicLight(int index, const tVect3& position, float range, const tColor& colour) override
    {
        tDynamicLight& light = lights.at(static_cast<size_t>(index));
        light.position = position;
        light.range = range;
        light.colour = colour;
    }
    void SetDynamicLight(int index, const tVect3& position, float range, const tColor& colour,
                         const tVect3& direction, float inner, float spread) override
    {
        SetDynamicLight(index, position, range, colour);
        tDynamicLight& light = lights.at(static_cast<size_t>(index));
        light.direction = direction;
        light.inner = inner;
        light.spread = spread;
    }
    void SetDynamicLightDecalShader(int index, int shader) override
    {
        lights.at(static_cast<size_t>(index)).decalShader = shader;
    }

    std::vector<tDynamicLight> lights;

private:
    int m_capacity;
};

// A level whose line of sight is clear or blocked as the test says and whose sky lies at a set
// distance (none when skyDistance is 0).
class cTestVisualLevel : public cLightVisualLevel
{
public:
    bool HasLevel() const override { return true; }
    int RayHit(const tVect3& start, const tVect3& dir, float length, tRayHitInfo& hit, uint32_t) override
    {
        ++rays;
        if (skyDistance <= 0.0f || skyDistance > length) return 0;
        hit.kind = RAY_HIT_INVISIBLE;
        hit.point = start + dir * skyDistance;
        return 1;
    }
    int Point2Point(const tVect3&, const tVect3&, uint32_t) override
    {
        ++sightTests;
        return clear;
    }
    cObjEntity* GetSun() override { return sun; }

    int clear = 1;
    float skyDistance = 0.0f;
    cObjEntity* sun = nullptr;
    int sightTests = 0;
    int rays = 0;
};

// The visuals' clock reads now while this lives.
class cInjectedTicks
{
public:
    cInjectedTicks() : m_previous(cBoneLightVisual::SetTickSource(&Read)) { Now() = 0; }
    ~cInjectedTicks() { cBoneLightVisual::SetTickSource(m_previous); }
    cInjectedTicks(const cInjectedTicks&) = delete;
    cInjectedTicks& operator=(const cInjectedTicks&) = delete;

    void Set(unsigned ms) { Now() = ms; }

private:
    static unsigned& Now()
    {
        static unsigned now = 0;
        return now;
    }
    static unsigned Read() { return Now(); }

    cBoneLightVisual::tTickSource m_previous;
};

class cLevelScope
{
public:
    explicit cLevelScope(cLightVisualLevel* level) : m_previous(cBoneLightVisual::SetLevel(level)) {}
    ~cLevelScope() { cBoneLightVisual::SetLevel(m_previous); }
    cLevelScope(const cLevelScope&) = delete;
    cLevelScope& operator=(const cLevelScope&) = delete;

private:
    cLightVisualLevel* m_previous;
};

// What one flush of the dynamic batch held.
struct tLightBatch
{
    int shader;
    int primitives;
    std::vector<tVXColor> vertices;
};

// A device that draws nothing and keeps each flushed batch; it is `render` while it lives, with a
// 640 x 480 viewport and a camera at the origin looking along +z.
class cLightBatchRender : public cRender
{
public:
    cLightBatchRender() : m_previous(render)
    {
        render = this;
        SetViewPort(640.0f, 480.0f, 0);
        cRenderCamera camera;
        camera.SetPerspective(90.0f, 0.75f, 1.0f);
        camera.SetZ(0.1f, 100.0f, 0.1f, 100.0f);
        SetCamera(camera);
    }
    ~cLightBatchRender() override { render = m_previous; }

    void Flush() override
    {
        if (m_nBatchVertices)
        {
            const auto* vertices = reinterpret_cast<const tVXColor*>(m_pBatchVertices);
            batches.push_back({m_nBatchShader, m_nBatchPrimitives,
                               std::vector<tVXColor>(vertices, vertices + m_nBatchVertices)});
        }
        EmptyDynamicBatch();
    }
    void Place(const tVect3& position, const tVect3& lookAt)
    {
        cRenderCamera camera = GetCamera();
        camera.SetPosRot(position, lookAt, 0.0f);
        SetCamera(camera);
    }
    std::vector<tLightBatch> Drawn()
    {
        Flush();
        return batches;
    }

    std::vector<tLightBatch> batches;

private:
    cRender* m_previous;
};
} // namespace test
