// Effects: a cached effect handed out again against the same effect built by its script, and the
// key-array read against a plain linear scan of the same 64 keys with the same interpolation.
#include "ratio_reporter.h"

#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/fx_key_array.h"
#include "quorblet/fx_manager.h"

#include "support/test_support.h"

#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace
{
// A glowing sphere with its life, colour and two modifiers: what an impact effect's script does.
const char kSpark[] = "function spark()\n"
                      "  FXInfo(21, \"spark\", CLASSID_CFXONE)\n"
                      "  FXLife(0.2, 0.4, 0, 1, 1, 0)\n"
                      "  XOColor(1, 0.8, 0.3, 1)\n"
                      "  FXMod(CLASSID_CMODPERTURBATOR)\n"
                      "  MODPERTURBATORInit(0.5, 0.1)\n"
                      "  FXMod(CLASSID_CMODMAGNETS)\n"
                      "  MODMAGNETSInit(0, 1, 0, 2, 1, 1, 0)\n"
                      "end\n";

// The manager over a folder holding the one effect, loaded once.
class cEffectFolder
{
public:
    cEffectFolder()
    {
        InitPakFileManager(".zip", 2);
        fileManager->AddHomeDirectory(m_dir.Path().c_str(), 0);
        std::filesystem::create_directories(m_dir.File("fx/scripts"));
        test::WriteWholeFile(m_dir.File("fx/scripts/spark.fx"), kSpark);
        InitFX();
        fxManager->LoadFX("spark");
    }
    ~cEffectFolder()
    {
        CloseFX();
        DonePakFileManager();
    }
    cEffectFolder(const cEffectFolder&) = delete;
    cEffectFolder& operator=(const cEffectFolder&) = delete;

private:
    test::TempDir m_dir;
};

bool IsSpark(const cFXBase* fx)
{
    return fx && fx->m_nId == 21 && fx->GetModCount() == 2;
}

void Effect_CreateCachedFX(benchmark::State& state)
{
    cEffectFolder folder;
    fxManager->PrecacheCachedFX("spark");
    for (auto _ : state)
    {
        cFXBase* fx = fxManager->CreateCachedFX("spark");
        if (!IsSpark(fx)) state.SkipWithError("the cache gave no spark");
        benchmark::DoNotOptimize(fx);
        fxManager->DestroyCachedFX(fx, 0);
    }
}

void Effect_CreateFX(benchmark::State& state)
{
    cEffectFolder folder;
    for (auto _ : state)
    {
        cFXBase* fx = fxManager->CreateFX("spark");
        if (!IsSpark(fx)) state.SkipWithError("the script built no spark");
        fx->Init();
        benchmark::DoNotOptimize(fx);
        cFXManager::DestroyFX(fx);
    }
}

constexpr int kKeys = 64;
constexpr int kValues = 4;
constexpr int kReads = 4096;

struct tKeyedColours
{
    tKeyedColours() : keys(kValues)
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        keys.Init(kKeys);
        float time = 0.0f;
        for (int k = 0; k < kKeys; ++k)
        {
            float values[kValues];
            for (float& value : values)
                value = unit(random);
            keys.Add(time, values);
            times.push_back(time);
            flat.insert(flat.end(), values, values + kValues);
            time += 0.5f + unit(random);
        }
        // Times spread over the keys, as the particles of a system at all ages read one colour
        // array.
        for (int i = 0; i < kReads; ++i)
            reads.push_back(unit(random) * time);
    }

    cKeyArrayEx keys;
    std::vector<float> times;
    std::vector<float> flat;
    std::vector<float> reads;
};

// The plain way: scan to the first later key, then interpolate as the key array does.
void LinearScanGet(const tKeyedColours& data, float t, float* out)
{
    const int last = kKeys - 1;
    if (t >= data.times[last] || t < data.times[0])
    {
        const int k = t >= data.times[last] ? last : 0;
        std::copy_n(&data.flat[static_cast<size_t>(k * kValues)], kValues, out);
        return;
    }
    int i = 0;
    while (data.times[static_cast<size_t>(i + 1)] <= t)
        ++i;
    const float f = (t - data.times[static_cast<size_t>(i)]) /
                    (data.times[static_cast<size_t>(i + 1)] - data.times[static_cast<size_t>(i)]);
    // The colour blended as one vector of four lanes, as the key array blends it.
    typedef float tLanes [[gnu::vector_size(16)]];
    tLanes a, b;
    std::memcpy(&a, &data.flat[static_cast<size_t>(i * kValues)], sizeof a);
    std::memcpy(&b, &data.flat[static_cast<size_t>((i + 1) * kValues)], sizeof b);
    const tLanes blend = a + f * (b - a);
    std::memcpy(out, &blend, sizeof blend);
}

// Each read lands in its own output, as a particle's colour does, and the outputs are summed per
// component afterwards so that no read waits for the one before.
template <class Read> double SumOfReads(const tKeyedColours& data, Read read)
{
    static thread_local std::vector<float> outputs;
    outputs.resize(data.reads.size() * kValues);
    float* out = outputs.data();
    for (float t : data.reads)
    {
        read(t, out);
        out += kValues;
    }
    float sums[kValues] = {};
    for (size_t i = 0; i < outputs.size(); i += kValues)
        for (int c = 0; c < kValues; ++c)
            sums[c] += outputs[i + static_cast<size_t>(c)];
    return static_cast<double>(sums[0]) + sums[1] + sums[2] + sums[3];
}

void KeyArray_Get(benchmark::State& state)
{
    const tKeyedColours data;
    const double expected = SumOfReads(data, [&](float t, float* out) { LinearScanGet(data, t, out); });
    double sum = 0.0;
    for (auto _ : state)
    {
        sum = SumOfReads(data, [&](float t, float* out) { data.keys.Get(t, out); });
        benchmark::DoNotOptimize(sum);
    }
    if (std::abs(sum - expected) > 1e-3 * std::abs(expected))
        state.SkipWithError("the reads differ from the scan's");
    state.SetItemsProcessed(state.iterations() * kReads);
}

void KeyArray_LinearScan(benchmark::State& state)
{
    const tKeyedColours data;
    double sum = 0.0;
    for (auto _ : state)
    {
        sum = SumOfReads(data, [&](float t, float* out) { LinearScanGet(data, t, out); });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kReads);
}

BENCHMARK(Effect_CreateCachedFX)->Apply(bench::Repeated);
BENCHMARK(Effect_CreateFX)->Apply(bench::Repeated);
BENCHMARK(KeyArray_Get)->Apply(bench::Repeated);
BENCHMARK(KeyArray_LinearScan)->Apply(bench::Repeated);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"Effect_CreateCachedFX", "Effect_CreateFX", "cached effect vs effect built by its script"},
         {"KeyArray_Get", "KeyArray_LinearScan", "64-key colour read, key array vs linear scan"}});
}
