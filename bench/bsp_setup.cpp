// The level's set-up after load against the work underneath it, side by side in one process:
// - loading a builder-made level of about 5,000 brushes, 2,000 static models (the test character,
//   instanced through the model manager) and 200 lightmap pages, with its shaders, against reading
//   the file's bytes and creating the same 200 textures directly (goal: at most 3x that floor);
// - a frame of bezier column choice for 1,000 patches with a moving viewer against working out
//   every patch's columns from scratch (goal: under 5 % of a 60 Hz frame; the time per iteration is
//   the time per frame).
#include "../tools/test_character/character_model.h"
#include "bsp_grid_level.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/model_manager.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture.h"
#include "quorblet/texture_manager.h"
#include "support/test_support.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kGridSide = 6;
constexpr int kStaticModels = 2000;
constexpr int kLightmapPages = 200;
constexpr int kLightmapSize = 64;
constexpr int kPatches = 1000;
constexpr int kSetUpFlags =
    LOAD_RENDER | LOAD_LIGHTMAPS | LOAD_GEOMETRY | LOAD_VIS | LOAD_MODELS | LOAD_STATIC_MODELS;

// The managers the set-up reaches, over a folder holding the test character.
struct tWorld
{
    test::TempDir dir;
    std::string map;
    std::string patches;
    std::unique_ptr<cShaderManager> shaders;
    std::unique_ptr<cModelManager> models;
    cTextureManager textures;

    tWorld()
    {
        cDebugSystem::AddChannel(39, "BSP");
        InitPakFileManager(".zip", 2);
        testchar::WriteCharacterModel(dir.Path());
        fileManager->AddHomeDirectory(dir.Path().c_str(), 0);
        shaders = std::make_unique<cShaderManager>();
        shaderManager = shaders.get();
        std::vector<std::string> names = {"DefaultBSPShader", "DefaultMESHShader", "LightMapShader",
                                          "InvBrushShader"};
        for (int makeup = 0; makeup < 2; ++makeup)
            for (const std::string& name : testchar::MakeupShaders(makeup))
                names.push_back(name);
        for (const std::string& name : names)
            shaders->ExecuteBuffer(("function " + name + "() BeginShader(); EndShader(); end").c_str());
        models = std::make_unique<cModelManager>();
        modelManager = models.get();
        textureManager = &textures;
        map = dir.File("setup.bsp");
        patches = dir.File("patches.bsp");
        Write(map, SetUpLevel());
        Write(patches, PatchLevel());
    }
    ~tWorld()
    {
        modelManager = nullptr;
        models.reset();
        shaderManager = nullptr;
        shaders.reset();
        textureManager = nullptr;
        DonePakFileManager();
    }

    static void Write(const std::string& path, const std::string& text)
    {
        mapbuilder::tDescription description;
        std::string error;
        mapbuilder::Parse(text, description, error);
        mapbuilder::WriteLevel(description, path.c_str(), true);
    }
    // The grid of rooms with character models spread over the rooms' floors and lightmap pages.
    static std::string SetUpLevel()
    {
        std::string text = bench::GridOfRooms(kGridSide);
        for (int i = 0; i < kStaticModels; ++i)
        {
            const int room = i % (kGridSide * kGridSide), spot = i / (kGridSide * kGridSide);
            const float x = float(room / kGridSide) * 10.0f + 0.5f + float(spot % 4) * 2.0f;
            const float z = float(room % kGridSide) * 10.0f + 4.0f + float(spot / 4) * 0.5f;
            text += "static " + std::to_string(x) + " 0 " + std::to_string(z) + " " +
                    std::to_string(x + 1.0f) + " 2 " + std::to_string(z + 0.4f) + " ./hero.skin\n";
        }
        return text + "lightmaps " + std::to_string(kLightmapPages) + " " + std::to_string(kLightmapSize) +
               "\n";
    }
    // Arcs of 17 points in a long hall.
    static std::string PatchLevel()
    {
        std::string text = "open 0 0 0 1000 10 40\n";
        for (int i = 0; i < kPatches; ++i)
        {
            const float x = float(i % 250) * 4.0f, z = float(i / 250) * 10.0f;
            text += "arc " + std::to_string(x) + " 0 " + std::to_string(z) + " " + std::to_string(x + 3.0f) +
                    " 3 " + std::to_string(z + 3.0f) + "\n";
        }
        return text;
    }
};

tWorld& World()
{
    static tWorld world;
    return world;
}

void SetUpAfterLoad(benchmark::State& state)
{
    const std::string& map = World().map;
    for (auto _ : state)
    {
        cBspTree tree;
        benchmark::DoNotOptimize(tree.Load(map.c_str(), kSetUpFlags));
    }
    cBspTree tree;
    tree.Load(map.c_str(), kSetUpFlags);
    state.counters["brushes"] = tree.GetNumBrushes();
    state.counters["models"] = tree.GetNumStaticModels();
    state.counters["instanced"] = tree.GetModelStatic(kStaticModels - 1) ? 1 : 0;
    int made = 0;
    for (int page = 0; page < kLightmapPages; ++page)
        made += tree.GetLightmapTexture(page) != -1;
    state.counters["pages"] = made;
}

// The floor: the file's bytes and the same pages made into textures without the level.
void ReadAndCreateTextures(benchmark::State& state)
{
    const std::string& map = World().map;
    std::vector<uint32_t> texels(size_t(kLightmapSize) * kLightmapSize);
    for (auto _ : state)
    {
        const std::vector<char> bytes = bench::ReadFileBytes(map);
        std::vector<std::unique_ptr<cTexture>> pages;
        for (int page = 0; page < kLightmapPages; ++page)
        {
            for (int v = 0; v < kLightmapSize; ++v)
                for (int u = 0; u < kLightmapSize; ++u)
                    texels[size_t(v) * kLightmapSize + u] = mapbuilder::LightmapTexel(page, u, v);
            std::unique_ptr<cTexture> texture(cTexture::m_pInstanceFunction());
            texture->SetMemoryLoadSource(texels.data());
            texture->SetWidth(kLightmapSize);
            texture->SetHeight(kLightmapSize);
            texture->SetLoadingSourceType(TEXTURE_SOURCE_MEMORY);
            texture->Load();
            pages.push_back(std::move(texture));
        }
        benchmark::DoNotOptimize(bytes.data());
        benchmark::DoNotOptimize(pages.data());
    }
}

// A viewer walking along the hall and back, one step a frame.
tVect3 Viewer(int frame)
{
    const float t = float(frame % 2000) / 2000.0f;
    return {1000.0f * (t < 0.5f ? 2.0f * t : 2.0f - 2.0f * t), 5.0f, 20.0f};
}

// A frame of column choice for every patch; from scratch, every interval is emptied first so
// that every column of every patch is worked out again.
void ColumnFrames(benchmark::State& state, bool fromScratch)
{
    cBspTree tree;
    tree.Load(World().patches.c_str(), LOAD_GEOMETRY);
    tree.UpdateBezierLodError(90.0f);
    int frame = 0;
    for (auto _ : state)
    {
        const tVect3 viewer = Viewer(frame++);
        for (int p = 0; p < kPatches; ++p)
        {
            if (fromScratch)
            {
                tBezierPath& patch = tree.EditLevel().beziers[size_t(p)];
                patch.lodInterval[0] = 1.0f;
                patch.lodInterval[1] = -1.0f;
            }
            tree.BezierUpdate(p, viewer);
        }
    }
    state.counters["patches"] = double(tree.Level().beziers.size());
}

void BezierColumnChoice(benchmark::State& state)
{
    ColumnFrames(state, false);
}

void BezierColumnsFromScratch(benchmark::State& state)
{
    ColumnFrames(state, true);
}
} // namespace

BENCHMARK(SetUpAfterLoad)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndCreateTextures)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(BezierColumnChoice)->Apply(bench::Repeated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BezierColumnsFromScratch)->Apply(bench::Repeated)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"SetUpAfterLoad", "ReadAndCreateTextures",
          "set-up against reading and making the textures (goal >= 0.33)"},
         {"BezierColumnChoice", "BezierColumnsFromScratch", "column choice against choosing from scratch"}});
}
