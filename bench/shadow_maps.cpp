// The frame cost of entity shadow maps on the Direct3D device (llvmpipe): a builder room lit by a
// sun with eight crates on its floor, drawn through the level's Draw with the light engine's
// shadow maps installed for the entities (each crate drawn into its map from the sun, the map laid
// on the floor beyond it) against the same frame with no entity shadows. Before timing, both
// frames are checked: without shadows the floor beyond the crates is the lit floor, with them
// pixels there are darker and none is lighter anywhere. Processor time of the drawing thread per
// frame; each frame ends with glFinish.
#include "../tools/map_builder/level_builder.h"
#include "../tools/map_builder/light_block_writer.h"
#include "dx_bench_device.h"
#include "pipelines_frames.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/decal_shadow_maps.h"
#include "quorblet/entity_shadows.h"
#include "quorblet/light_engine.h"
#include "quorblet/model.h"
#include "quorblet/obj_entity.h"
#include "quorblet/obj_manager.h"
#include "quorblet/render_camera.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <array>
#include <filesystem>
#include <vector>

namespace
{
constexpr int kTargetSize = 512;
constexpr int kCasters = 8;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kFloorColour = 0xFF808080u;
// Pixels that must turn darker with the shadows on: a few dozen per crate at least.
constexpr int kLeastShadowed = 40 * kCasters;
// Far enough that none of the crates' shadows fades.
constexpr float kShadowDistance = 30.0f;

constexpr char kLevel[] = "open 0 0 0 20 4 20 0\n"
                          "light sun 0 50 0 1 1 1 0.6 -1 0.2\n"
                          "shader -1000 -1000 -1000 1000 1000 1000 BenchFloor\n";

constexpr char kShaders[] =
    "function BenchFloor() BeginShader(); BufferType(SHADER_BSP); Cull(SHADER_NONE); FogDisable(); "
    "BeginStage(); Texture('floor.tga'); EndStage(); EndShader(); end "
    "function BenchCrate() BeginShader(); BufferType(SHADER_MESH); Cull(SHADER_NONE); FogDisable(); "
    "BeginStage(); Texture('textures/TriangleShader.tga'); ColorGen(SHADER_VERTEX_COLOR); EndStage(); "
    "EndShader(); end";

// A unit crate drawn as twelve triangles around the model's position, with its own shader or the
// shader a shadow map draws it with.
class cCrateModel : public cModel
{
public:
    explicit cCrateModel(int shader) : m_shader(shader) {}

    void GetAABB(tAABB& box) override
    {
        const tVect3 p = GetPos();
        box = {p.x - 0.5f, p.y - 0.5f, p.z - 0.5f, p.x + 0.5f, p.y + 0.5f, p.z + 0.5f};
    }
    void Draw() override { Push(m_shader, 0xFF4060A0u); }
    void Draw(int shader) override { Push(shader, kWhite); }

private:
    void Push(int shader, uint32_t colour)
    {
        if (shader == -1 || !render) return;
        const tVect3 p = GetPos();
        std::array<tVXColor, 8> corners{};
        for (int c = 0; c < 8; ++c)
            corners[size_t(c)] = {{p.x + ((c & 1) ? 0.5f : -0.5f), p.y + ((c & 2) ? 0.5f : -0.5f),
                                   p.z + ((c & 4) ? 0.5f : -0.5f)},
                                  colour,
                                  0.0f,
                                  0.0f};
        static unsigned short faces[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                           2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
        render->SetShader(shader);
        render->PushDynamicElements(corners.data(), 8, faces, 36, RENDER_VERTEX_COLOR,
                                    RENDER_PRIMITIVE_TRILIST, 12, RENDER_BATCH_WORLD_SPACE);
    }

    int m_shader;
};

// The maps fade along the light with this texture's alpha.
void WriteFadeTexture(const std::string& path)
{
    constexpr int size = 64;
    std::vector<uint32_t> texels(size_t(size) * 2);
    for (int u = 0; u < size; ++u)
        texels[size_t(u)] = texels[size_t(size + u)] =
            uint32_t(255 * (size - 1 - u) / (size - 1)) << 24 | 0xFFFFFFu;
    cTexture::SaveTga(path.c_str(), size, 2, texels.data());
}

struct tEngine
{
    tEngine()
    {
        if (!dx.Ready()) return;
        std::filesystem::create_directories(dir.File("textures"));
        cTexture::SaveTga(dir.File("floor.tga").c_str(), 1, 1, &kFloorColour);
        cTexture::SaveTga(dir.File("textures/TriangleShader.tga").c_str(), 1, 1, &kWhite);
        WriteFadeTexture(dir.File("textures/ShdBackPrj_X5.tga"));
        dx.CreateManagers(dir.Path().c_str());
        shaderManager->ExecuteBuffer(kShaders);
        if (!LoadLevel()) return;
        lightEngine = &light;
        cLightEngine::m_bCastLights = 1;
        cLightEngine::m_fShadowDist = kShadowDistance;
        light.GetShadowMaps().SetShadowType(2);
        light.LoadShadowMapShaders();
        light.SetRenderIntoShadowShader(shaderManager->LoadShader("LightEngine_DynamicRenderIntoShadow"));
        g_bsp = &tree;
        crateShader = shaderManager->LoadShader("BenchCrate");
        for (int i = 0; i < kCasters; ++i)
        {
            crates.push_back(std::make_unique<cCrateModel>(crateShader));
            cObjEntity* entity = manager.Get(manager.AddEntity(new cObjEntity));
            entity->SetModel(crates.back().get());
            entity->SetRFlags(ENTITY_RFLAG_SHADOW | ENTITY_RFLAG_LIT);
            entity->SetPos({4.0f + 1.6f * float(i % 4), 0.5f, 6.0f + 3.0f * float(i / 4)});
        }
        // Looking down at the crates from under the ceiling in front of them.
        camera.SetProjection(75.0f, 1.0f, 1.0f, 0.05f, 100.0f);
        camera.SetPosRot({7.0f, 3.5f, 1.0f}, {7.5f, 0.0f, 8.5f}, 0.0f);
        loaded = light.GetShadowMapShader(0) != -1;
    }
    ~tEngine() { Release(); }
    tEngine(const tEngine&) = delete;
    tEngine& operator=(const tEngine&) = delete;

    bool LoadLevel()
    {
        mapbuilder::tDescription description;
        std::string error;
        if (!mapbuilder::Parse(kLevel, description, error)) return false;
        const std::string map = dir.File("room.bsp");
        if (!mapbuilder::WriteLevel(description, map.c_str(), true)) return false;
        if (!tree.Load(map.c_str(), LOAD_RENDER | LOAD_VIS | LOAD_GEOMETRY | LOAD_MODELS)) return false;
        mapbuilder::tLightBlockDesc lights = description.lights;
        mapbuilder::PairLightSurfaces(tree.Level(), lights);
        block = mapbuilder::WriteLightBlock(lights);
        light.SetMap(&tree);
        return light.Load(block.data(), int(block.size())) == 1;
    }

    bool Ready() const { return dx.Ready() && loaded; }
    void Release()
    {
        if (!dx.Ready()) return;
        SetEntityShadows(nullptr);
        manager.DeleteAllObjects();
        crates.clear();
        light.DeleteShadowMapShaders();
        if (lightEngine == &light) lightEngine = nullptr;
        if (g_bsp == &tree) g_bsp = nullptr;
        tree.Free();
        render->ChangePipeline(nullptr);
        dx.Close();
    }

    test::TempDir dir;
    bench::cBenchDeviceDX dx{"ShadowMapsBench", kTargetSize, true};
    cBspTree tree;
    cLightEngine light;
    std::vector<uint8_t> block;
    cObjManager manager;
    std::vector<std::unique_ptr<cCrateModel>> crates;
    int crateShader = -1;
    cRenderCamera camera;
    bool loaded = false;
};

tEngine& TheEngine()
{
    static tEngine engine;
    return engine;
}

void Frame(tEngine& engine, bool shadows)
{
    SetEntityShadows(shadows ? LightEngineEntityShadows() : nullptr);
    render->BeginFrame(0xFF000000u);
    render->SetCamera(engine.camera);
    engine.tree.Draw();
    render->Flush();
    render->EndFrame(0);
}

int Channel(uint32_t pixel, int shift)
{
    return int((pixel >> shift) & 0xFF);
}

// Pixels of the second frame darker than the first in every channel; -1 when one is lighter.
int DarkerPixels(const std::vector<uint32_t>& plain, const std::vector<uint32_t>& shadowed)
{
    int darker = 0;
    for (size_t i = 0; i < plain.size(); ++i)
    {
        int lower = 0;
        for (int shift : {0, 8, 16})
        {
            if (Channel(shadowed[i], shift) > Channel(plain[i], shift)) return -1;
            lower += Channel(shadowed[i], shift) < Channel(plain[i], shift);
        }
        darker += lower == 3;
    }
    return darker;
}

// Both frames as they should be: the lit floor and the crates without shadows, the floor beyond
// the crates darker with them and nothing lighter. The reason when not.
const char* CheckFrames(tEngine& engine, int& darker)
{
    Frame(engine, false);
    const std::vector<uint32_t> plain = bench::BackBufferPixels(kTargetSize);
    const auto floorPixels = std::count(plain.begin(), plain.end(), kFloorColour & 0xFFFFFFu);
    if (floorPixels < kTargetSize * kTargetSize / 4) return "the frame without shadows shows no lit floor";
    Frame(engine, true);
    darker = DarkerPixels(plain, bench::BackBufferPixels(kTargetSize));
    if (darker < 0) return "a pixel turned lighter with the shadows";
    if (darker < kLeastShadowed) return "the shadow maps darkened too little of the floor";
    return nullptr;
}

void Measure(benchmark::State& state, bool shadows)
{
    tEngine& engine = TheEngine();
    if (!engine.Ready())
    {
        state.SkipWithError("no device");
        return;
    }
    int darker = 0;
    if (const char* fault = CheckFrames(engine, darker))
    {
        state.SkipWithError(fault);
        return;
    }
    for (auto _ : state)
    {
        Frame(engine, shadows);
        glFinish();
    }
    state.counters["shadowed_pixels"] = darker;
}

void ShadowMaps(benchmark::State& state)
{
    Measure(state, true);
}

void NoShadows(benchmark::State& state)
{
    Measure(state, false);
}

BENCHMARK(ShadowMaps)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
BENCHMARK(NoShadows)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
} // namespace

int main(int argc, char** argv)
{
    const int result =
        bench::RunWithRatios(argc, argv,
                             {{"NoShadows", "ShadowMaps",
                               "Frame with shadow maps for 8 crates / the same frame without shadows"}});
    TheEngine().Release();
    return result;
}
