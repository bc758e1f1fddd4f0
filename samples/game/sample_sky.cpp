#include "sample_sky.h"

#include "sample_arguments.h"

#include "quorblet/bsp_sky.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/console.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture.h"

#include <filesystem>

// The open area's ceiling (y = 8) takes a shader named for the sky, so the level leaves it undrawn
// and the sky box shows through; the rain falls over the pool's near half.
const char* const kSampleSkyLines =
    "sky top=SampleSkyFace sides=SampleSkyFace bottom=SampleSkyFace\n"
    "shader -10 7.9 11 30 8.1 30 sample_sky_ceiling\n"
    "rain 2 0 12 18 8 22 100 width=0.03 shader=SampleRain splash=SampleRain\n";

namespace
{
constexpr uint32_t kSkyColour = 0xFF3C78DCu;  // a clear day's blue
constexpr uint32_t kRainColour = 0xFFFFFFFFu; // bright streaks against the sky and the walls

// The sky is drawn first and writes no depth, so the level draws over it wherever it has faces.
std::string FlatShader(const char* name, const char* texture, const char* extra)
{
    return std::string("function ") + name + "() BeginShader(); BufferType(SHADER_BSP); Cull(SHADER_NONE); " +
           "FogDisable(); " + extra + "BeginStage(); Texture(\"Textures/Level/" + texture +
           ".tga\"); EndStage(); EndShader(); end;";
}

void SetWeather(int sky, int rain)
{
    cBspTree::drawSky = sky;
    cBspTree::drawRain = rain;
    if (console) console->Print("weather: sky %d, rain %d", cBspTree::drawSky, cBspTree::drawRain);
}

void Weather(const char* skyWord, const char* rainWord)
{
    int sky = 0, rain = 0;
    if (sample_arguments::ReadSwitch("weather", skyWord, sky) &&
        sample_arguments::ReadSwitch("weather", rainWord, rain))
        SetWeather(sky, rain);
}
} // namespace

void SampleSkyStart(const std::string& dataFolder)
{
    const std::filesystem::path folder = std::filesystem::path(dataFolder) / "Textures" / "Level";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    cTexture::SaveTga((folder / "sky.tga").string().c_str(), 1, 1, &kSkyColour);
    cTexture::SaveTga((folder / "rain.tga").string().c_str(), 1, 1, &kRainColour);
    const std::string scripts = FlatShader("SampleSkyFace", "sky", "ZWriteDisable(); ") +
                                FlatShader("SampleRain", "rain", "") +
                                FlatShader("sample_sky_ceiling", "sky", "");
    if (shaderManager) shaderManager->ExecuteBuffer(scripts.c_str());
    cBspTree::SetSkyMaker([]() { return new cSky; });
    SetWeather(1, 1);
    if (console) console->AddStaticFunc("weather", &Weather);
}

void SampleSkyStop()
{
    if (console) console->RemoveSlot("weather");
    cBspTree::SetSkyMaker(nullptr);
}
