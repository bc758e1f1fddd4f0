// Geometric particle systems: one frame of 2,000 particles that are model instances (each a small
// cube drawn through the device's mesh drawing on the Direct3D device), moved, turned, keyed and
// drawn by the effect, against drawing the same instances as they stand with no update: the ratio
// is what the effect's own work adds to the models' drawing. Both sides draw every instance once.
#include "dx_bench_device.h"
#include "ratio_reporter.h"

#include "fx/fx_gs.h"

#include "quorblet/fx_manager.h"
#include "quorblet/model.h"
#include "quorblet/render_camera.h"
#include "quorblet/render_color.h"
#include "quorblet/texture.h"

#include "support/test_support.h"

#include <epoxy/gl.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kParticles = 2000;
constexpr int kTargetSize = 256;
constexpr float kStep = 1.0f / 60.0f;

// A cube of side 0.1 drawn with the bench's shader at the model's transform.
class cCubeModel : public cModel
{
public:
    explicit cCubeModel(int shader) : m_shader(shader)
    {
        SetName("cube");
        SetInitBound(tAABB({0.0f, 0.0f, 0.0f}, 0.05f));
        const float h = 0.05f;
        for (int i = 0; i < 8; ++i)
            m_vertices[i] = {
                {(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h}, {0.0f, 1.0f, 0.0f}, 0.0f, 0.0f};
    }
    void Draw() override
    {
        m4x4 world = GetTM();
        render->DrawMesh(world, m_vertices, 8, m_indices, 36, m_shader);
        ++draws;
    }
    void SetColor(const tColor& colour) override { m_colour = colour; }

    int draws = 0;

private:
    int m_shader;
    tColor m_colour{1.0f, 1.0f, 1.0f, 1.0f};
    tVXMesh m_vertices[8];
    unsigned short m_indices[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                    2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
};

// The device, the managers, the effect manager and a system of 2,000 cube particles in flight,
// for the whole program.
struct tScene
{
    tScene()
    {
        if (!dx.Ready()) return;
        dx.CreateManagers(dir.Path().c_str());
        shaderManager->ExecuteBuffer(
            "function BenchCube() BeginShader(); Cull(SHADER_NONE); EndShader(); end");
        shader = shaderManager->LoadShader("BenchCube");
        InitFX();
        const char* name = "cube";
        fx.SetModelNames(&name, 1);
        fx.m_nMaxParticles = kParticles;
        fx.m_nBurstMin = fx.m_nBurstMax = kParticles;
        fx.m_nShapeType = 1;
        fx.m_fHotSpot = 2.0f;
        fx.m_fFallOff = 1.0f;
        fx.m_nVelType = 0; // at rest, tumbling in place: both sides draw the same picture's worth
        fx.m_fAVelRange = 90.0f;
        fx.m_nRotation = 1;
        const float life[2] = {1e6f, 1e6f}, size[3] = {1.0f, 1.0f, 1.0f},
                    colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
        fx.m_life.Init(1);
        fx.m_life.Add(0.0f, life);
        fx.m_size.Init(1);
        fx.m_size.Add(0.0f, size);
        fx.m_color.Init(1);
        fx.m_color.Add(0.0f, colour);
        fx.m_vPos = {0.0f, 0.0f, 6.0f};
        fx.Init();
        for (int i = 0; i < kParticles; ++i)
        {
            models.push_back(new cCubeModel(shader));
            fx.ReturnModel(models.back());
        }
        fx.Update(kStep);
        cRenderCamera camera = render->GetCamera();
        camera.SetFov(60.0f);
        camera.SetZ(0.05f, 100.0f, 0.05f, 100.0f);
        camera.SetPosRot({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.0f);
        render->SetCamera(camera);
    }
    ~tScene()
    {
        if (!dx.Ready()) return;
        fx.Destroy();
        CloseFX();
        if (shader >= 0) shaderManager->DeleteShader(shader);
        dx.Close();
    }
    tScene(const tScene&) = delete;
    tScene& operator=(const tScene&) = delete;

    bool Ready() { return dx.Ready() && shader >= 0 && *fx.GetNParticles() == kParticles; }
    int Draws() const
    {
        int draws = 0;
        for (const cCubeModel* model : models)
            draws += model->draws;
        return draws;
    }

    test::TempDir dir;
    bench::cBenchDeviceDX dx{"FxGeometricBench", kTargetSize};
    int shader = -1;
    cFXGS fx;
    std::vector<cCubeModel*> models; // owned by the effect
};

tScene& TheScene()
{
    static tScene scene;
    return scene;
}

void Frame(tScene& scene, bool update)
{
    cRenderDX& dx = scene.dx.Device();
    dx.BeginFrame(0xFF000000u);
    if (update)
    {
        scene.fx.Update(kStep);
        scene.fx.Draw();
    }
    else
    {
        for (int i = 0; i < kParticles; ++i)
        {
            cModel& model = *scene.fx.Particle(i).model;
            model.SetColor({1.0f, 0.5f, 0.25f, 1.0f});
            model.Draw();
        }
        render->Flush();
    }
    dx.EndFrame();
}

// Frames finished one by one, after a first frame checked to draw every instance once.
void MeasureFrames(benchmark::State& state, bool update)
{
    tScene& scene = TheScene();
    if (!scene.Ready())
    {
        state.SkipWithError("no device");
        return;
    }
    const int before = scene.Draws();
    Frame(scene, update);
    if (scene.Draws() - before != kParticles)
    {
        state.SkipWithError("not every instance was drawn once");
        return;
    }
    for (auto _ : state)
    {
        Frame(scene, update);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void GeometricParticles_UpdateAndDraw(benchmark::State& state)
{
    MeasureFrames(state, true);
}

void GeometricParticles_DrawOnly(benchmark::State& state)
{
    MeasureFrames(state, false);
}

BENCHMARK(GeometricParticles_UpdateAndDraw)->Apply(bench::ManyRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(GeometricParticles_DrawOnly)->Apply(bench::ManyRepetitions)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"GeometricParticles_UpdateAndDraw", "GeometricParticles_DrawOnly",
          "2,000 model-instance particles updated and drawn vs the same instances drawn"}});
}
