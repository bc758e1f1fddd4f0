/*
 * Drives the light engine from a clock of its own and lends it a shader for the dynamic lights'
 * spots. Start writes the spot texture, saves the engine's global switches and adds the console
 * commands; Update then moves the clock and refreshes the static lights, and Stop undoes what
 * Start set up. The commands change the same clock and switches that the frame uses, so their
 * effect shows without a restart.
 */
#include "sample_lights.h"

#include "sample_arguments.h"

#include "quorblet/console.h"
#include "quorblet/light_engine.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace
{
// The light engine's built-in shader for dynamic-light spots; the game supplies its texture.
constexpr const char* kSpotShader = "LightEngine_DynamicLightsDecalShader";
// The shader names "textures/DynamicLight.tga"; names are found whatever their case, and the
// level's own textures already made the folder "Textures".
constexpr const char* kSpotTexture = "Textures/DynamicLight.tga";
constexpr int kSpotSize = 64;

// White, fading from the centre to black at the rim: added over the surfaces, coloured by the light.
void WriteSpotTexture(const std::string& dataFolder)
{
    std::vector<uint32_t> texels(size_t(kSpotSize * kSpotSize));
    // The centre is 31.5, between the four middle texels. Those lie about 0.707 from it, so r is
    // 0.022 and the level 249, not 255; a corner has r of 1.41, which the clamp turns into black.
    const float half = 0.5f * float(kSpotSize - 1);
    for (int y = 0; y < kSpotSize; ++y)
        for (int x = 0; x < kSpotSize; ++x)
        {
            const float r = std::hypot(float(x) - half, float(y) - half) / half;
            const auto level = uint32_t(255.0f * std::clamp(1.0f - r, 0.0f, 1.0f));
            texels[size_t(y * kSpotSize + x)] = 0xFF000000u | level << 16 | level << 8 | level;
        }
    const std::filesystem::path path = std::filesystem::path(dataFolder) / kSpotTexture;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    cTexture::SaveTga(path.string().c_str(), kSpotSize, kSpotSize, texels.data());
}
} // namespace

cSampleLights::~cSampleLights()
{
    Stop();
}

void cSampleLights::Start(const std::string& dataFolder)
{
    // Without a light engine m_started stays false, so Update and Stop do nothing either.
    if (!lightEngine) return;
    // Written before the shader is loaded, so that the texture it names is already on disk.
    WriteSpotTexture(dataFolder);
    if (shaderManager) m_decalShader = shaderManager->LoadShader(kSpotShader);
    lightEngine->SetDynamicLightDecalShader(m_decalShader);
    // These are statics shared by the whole program, so they are saved before being changed. A
    // second Start needs a Stop in between, or it would save the value set here as the original.
    m_savedCastLights = cLightEngine::m_bCastLights;
    m_savedVertexLight = cLightEngine::m_bUseVertexLight;
    cLightEngine::m_bCastLights = 1;
    m_time = 0.0f;
    m_clockStopped = false;
    if (console)
    {
        console->AddMemberFunc("lighttime", this, &cSampleLights::SetClock);
        console->AddMemberFunc("vertexlight", this, &cSampleLights::SetVertexLight);
        console->AddMemberFunc("lightstats", this, &cSampleLights::PrintStats);
    }
    m_started = true;
    ApplyClock();
}

void cSampleLights::Update(float seconds)
{
    if (!m_started) return;
    if (!m_clockStopped) m_time += seconds;
    ApplyClock();
}

void cSampleLights::ApplyClock()
{
    if (!lightEngine) return;
    // The time goes in first, as the lights are then brought up to it.
    lightEngine->SetTime(m_time);
    for (int key = 0; key < lightEngine->GetStaticLightsCount(); ++key)
        lightEngine->UpdateStaticLight(key);
}

void cSampleLights::SetClock(const char* time)
{
    float seconds = 0.0f;
    if (!sample_arguments::ReadNumbers("lighttime", {time}, &seconds)) return;
    // "lighttime 2.5" holds the clock at 2.5 and "lighttime 0" at the start; "lighttime -1" only
    // clears the flag, so the clock runs on from where it stood.
    m_clockStopped = seconds >= 0.0f;
    if (m_clockStopped) m_time = seconds;
    ApplyClock();
}

void cSampleLights::SetVertexLight(const char* word)
{
    int on = 0;
    if (sample_arguments::ReadSwitch("vertexlight", word, on)) cLightEngine::m_bUseVertexLight = on;
}

void cSampleLights::PrintStats()
{
    if (!console || !lightEngine) return;
    std::string states;
    // One digit per light in key order: "101" means lights 0 and 2 are on.
    for (int key = 0; key < lightEngine->GetStaticLightsCount(); ++key)
        states += lightEngine->IsOn(key) ? '1' : '0';
    console->Print("light clock %g: static lights %s, %d dynamic, last object lit by %d", double(m_time),
                   states.c_str(), lightEngine->GetDynamicLights(), lightEngine->GetLightsCount());
}

void cSampleLights::Stop()
{
    // The destructor calls Stop too; after an explicit Stop this keeps the saved switches from
    // being written back a second time.
    if (!m_started) return;
    if (console)
        for (const char* command : {"lighttime", "vertexlight", "lightstats"})
            console->RemoveSlot(command);
    // The engine lets go of the shader before it is deleted, so it is not left with a dead handle.
    if (lightEngine) lightEngine->SetDynamicLightDecalShader(-1);
    if (shaderManager && m_decalShader >= 0) shaderManager->DeleteShader(m_decalShader);
    m_decalShader = -1;
    cLightEngine::m_bCastLights = m_savedCastLights;
    cLightEngine::m_bUseVertexLight = m_savedVertexLight;
    m_started = false;
}
