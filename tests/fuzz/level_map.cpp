// Level map files as the game hands them over, read with and without the edge marks; a map that
// loads is written back and drawn as a window and as a radar on the null device.
#include "nav/level_map_fixture.h"
#include "quorblet/file.h"
#include "quorblet/render.h"
#include "quorblet/render_null.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
// Draws nothing; the lines go through the clipping and the batch as on a real device.
class cFuzzDevice : public cRenderNULL
{
public:
    cFuzzDevice()
    {
        m_nScreenWidth = 640;
        m_nScreenHeight = 480;
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static cFuzzDevice device;
    tRenderParam params{};
    params.word[5] = 1; // windowed
    device.Init(nullptr, params);
    render = &device;
    cRender::SetLineShader(1);
    test::WriteFuzzSeeds({test::SeedOf(test::LevelMapBytes(test::TwoLevelMap(), true)),
                          test::SeedOf(test::LevelMapBytes(test::TwoLevelMap(), false))});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const int flags = data[0] & LEVEL_MAP_EDGE_MARKS;
    cLevelMap map;
    if (!test::LoadLevelMap(map, std::vector<uint8_t>(data + 1, data + size), flags)) return 0;
    FILE* sink = std::fopen("/dev/null", "wb");
    map.Save(sink);
    if (sink) std::fclose(sink);
    for (int level = 0; level < map.LevelCount(); ++level)
    {
        map.Draw(0, 0, 64.0f, 48.0f, 0.5f, 0.5f, 0.5f, 0.5f, level, 1);
        map.Draw({0.0f, 0.0f, 1.0f}, 0, 0, 64.0f, 48.0f, 0.5f, 0.5f, 0.5f, level, 1);
        tVect3 agent{};
        map.GetNextAgentPoint(level, agent, 1);
        _tInfoArea info{};
        map.GetNextInfoPoint(level, info, 1);
        int count = 0;
        map.GetInfoPoints(level, nullptr, count, 1);
        map.GetExitAreas(level, nullptr, count, 1);
        map.GetAgentPoints(level, nullptr, count, 1);
    }
    return 0;
}
