// Particle systems on the recording render device: its tanks keep each channel in an array that
// the tests read between frames.
#pragma once

#include "fx_fixture.h"

#include "fx/fx_ps.h"

#include "../render/recording_render.h"

#include <memory>
#include <vector>

namespace test
{
class PsTest : public FxTest
{
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        m_saved = render;
        ASSERT_EQ(device.Init(nullptr, tRenderParam{}), 1);
        render = &device;
    }
    void TearDown() override
    {
        systems.clear();
        render = m_saved;
        FxTest::TearDown();
    }

    // A particle system of long-lived particles at rest, not yet Init'ed; the fixture owns it.
    cFXPS& NewSystem(int maxParticles = 64)
    {
        systems.push_back(std::make_unique<cFXPS>());
        cFXPS& fx = *systems.back();
        fx.m_nMaxParticles = maxParticles;
        OneKey(fx.m_life, {100.0f, 100.0f});
        return fx;
    }
    // One key at time 0 with these values.
    static void OneKey(cKeyArrayEx& keys, std::vector<float> values)
    {
        keys.Init(1);
        keys.Add(0.0f, values.data());
    }
    cRecordingTank& Tank(const cFXPS& fx)
    {
        return *static_cast<cRecordingTank*>(render->GetParticleTank(fx.GetTank()));
    }
    tVect3 Position(const cFXPS& fx, int i)
    {
        return reinterpret_cast<const tVect3*>(Tank(fx).channel[RENDER_PTANK_POSITION].data())[i];
    }
    uint32_t Colour(const cFXPS& fx, int i)
    {
        return reinterpret_cast<const uint32_t*>(Tank(fx).channel[RENDER_PTANK_COLOR].data())[i];
    }
    float Rotation(const cFXPS& fx, int i)
    {
        return reinterpret_cast<const float*>(Tank(fx).channel[RENDER_PTANK_ANGLE].data())[i];
    }

    cRecordingRender device;
    std::vector<std::unique_ptr<cFXPS>> systems;

private:
    cRender* m_saved = nullptr;
};
} // namespace test
