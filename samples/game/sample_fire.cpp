/*
 * Burns a torch with two particle effects, fire and smoke. WriteFiles puts the effect scripts,
 * their list and the sprite texture on disk and defines the shaders, which has to happen before
 * Start loads the effects by name. After that Update advances both, Draw shows them and Stop
 * destroys them. An effect that could not be started stays null and is passed over, so the other
 * one still runs.
 */
#include "sample_fire.h"

#include "sample_arguments.h"

#include "quorblet/console.h"
#include "quorblet/fx_base.h"
#include "quorblet/fx_manager.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace
{
// The torch's top, on room A's floor ahead of the start, in sight of the start's camera.
constexpr tVect3 kTorchTop{7.0f, 1.0f, 5.0f};
// 0.8 above kTorchTop, so the smoke starts over the flames rather than in them.
constexpr tVect3 kSmokeStart{7.0f, 1.8f, 5.0f};

constexpr char kFireScript[] = R"(function torch_fire()
  FXInfo(11, "torch_fire", CLASSID_CFXPS)
  PSParticles(64)
  PSDebit(0, 40)
  PSLife(0, 0.4, 0.7)
  PSShapeType(1)
  PSShapeSphere(0, 0.08)
  PSVelType(1)
  PSVelCone(30, 0.8, 1.4, 0)
  PSGForce(0, 0.6, 0)
  PSSize(0, 0.25,  1, 0.05)
  PSColor(0, 1, 0.8, 0.3, 1,  0.6, 1, 0.3, 0.05, 0.6,  1, 0.4, 0.05, 0, 0)
  PSRotation(1, 0, 360)
  PSRotAdd(0, 90)
  PSShader("fx_fire")
end
)";

constexpr char kSmokeScript[] = R"(function smoke_column()
  FXInfo(12, "smoke_column", CLASSID_CFXPS)
  PSParticles(96)
  PSDebit(0, 12)
  PSLife(0, 3, 4)
  PSShapeType(0)
  PSShapeBox(0.3, 0, 0.3)
  PSVelBox(0, 0.8, 0, 0.1, 0.2, 0.1)
  PSWindScale(0.3)
  PSFriction(1, 0.2)
  PSSize(0, 0.3,  1, 1.2)
  PSColor(0, 0.4, 0.4, 0.4, 0.6,  1, 0.7, 0.7, 0.7, 0)
  PSRotation(1, 0, 360)
  PSRotAdd(0, 20)
  PSShader("fx_smoke")
end
)";

// Each name here is also the script's file name, its function, its FXInfo name and the name passed
// to StartEffect and EndEffect, so a renamed effect has to change in all of those places.
constexpr char kEffectList[] = "DefineFX(\"torch_fire\")\nDefineFX(\"smoke_column\")\n";

// Flat white sprites tinted by the particles' colours: the fire adds light, the smoke blends.
constexpr char kShaders[] =
    "function fx_fire() BeginShader(); BufferType(SHADER_FX); Cull(SHADER_NONE); FogDisable(); "
    "ZWriteDisable(); "
    "BeginStage(); Texture(\"Textures/Level/sprite.tga\"); ColorGen(SHADER_VERTEX_COLOR); EndStage(); "
    "BeginBlend(SHADER_BLEND); SrcBlend(SHADER_SRCALPHA); DestBlend(SHADER_ONE); EndBlend(); EndShader(); "
    "end;"
    "function fx_smoke() BeginShader(); BufferType(SHADER_FX); Cull(SHADER_NONE); FogDisable(); "
    "ZWriteDisable(); "
    "BeginStage(); Texture(\"Textures/Level/sprite.tga\"); ColorGen(SHADER_VERTEX_COLOR); EndStage(); "
    "BeginBlend(SHADER_BLEND); EndBlend(); EndShader(); end;";
constexpr uint32_t kSpriteColour = 0xFFFFFFFFu;
constexpr float kStep = 1.0f / 30.0f;

void WriteText(const std::filesystem::path& path, const char* text)
{
    // Binary mode keeps the line ends as written, and an existing file is overwritten. The stream
    // is a temporary, so the file is closed before the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

// The script is loaded before an instance of it is created, and null comes back if either step
// fails. Position and rotation are in place by the time Init runs.
cFXBase* StartEffect(const char* name, const tVect3& position)
{
    if (!fxManager || !fxManager->LoadFX(name)) return nullptr;
    cFXBase* fx = fxManager->CreateFX(name);
    if (!fx) return nullptr;
    fx->m_vPos = position;
    fx->m_vRot = {-90.0f, 0.0f, 0.0f}; // the cone along the world's up
    fx->Init();
    return fx;
}

void EndEffect(cFXBase*& fx, const char* name)
{
    if (!fx) return;
    // The instance goes before the script it was made from is unloaded. DestroyFX is called
    // without the manager object, so this step runs even when fxManager is null.
    cFXManager::DestroyFX(fx);
    if (fxManager) fxManager->UnloadFX(name);
}
} // namespace

cSampleFire::~cSampleFire()
{
    Stop();
}

void cSampleFire::WriteFiles(const std::string& dataFolder)
{
    const std::filesystem::path data(dataFolder), scripts = data / "fx" / "scripts";
    std::error_code error;
    std::filesystem::create_directories(scripts, error);
    std::filesystem::create_directories(data / "Textures" / "Level", error);
    WriteText(scripts / "torch_fire.fx", kFireScript);
    WriteText(scripts / "smoke_column.fx", kSmokeScript);
    WriteText(scripts / "fx.ini", kEffectList);
    cTexture::SaveTga((data / "Textures" / "Level" / "sprite.tga").string().c_str(), 1, 1, &kSpriteColour);
    if (shaderManager) shaderManager->ExecuteBuffer(kShaders);
}

void cSampleFire::Start()
{
    // Ends the effects of an earlier Start, whose pointers would otherwise be overwritten and
    // lost.
    Stop();
    m_fire = StartEffect("torch_fire", kTorchTop);
    m_smoke = StartEffect("smoke_column", kSmokeStart);
    if (console) console->AddMemberFunc("fire", this, &cSampleFire::Step);
}

void cSampleFire::Update(float seconds)
{
    for (cFXBase* fx : {m_fire, m_smoke})
        if (fx) fx->Update(seconds);
}

// In frame-sized steps, as the game would run them; a few seconds at most.
void cSampleFire::Step(const char* time)
{
    float seconds = 0.0f;
    if (!sample_arguments::ReadNumbers("fire", {time}, &seconds)) return;
    if (seconds <= 0.0f)
    {
        if (console) console->Print("fire: SECONDS must be more than 0");
        return;
    }
    // Rounded up, so even the shortest time runs one step: 0.05 s is 1.5 steps and runs 2. The cap
    // of 10 s keeps the command to about 300 steps.
    const int steps = int(std::ceil(std::min(seconds, 10.0f) / kStep));
    for (int i = 0; i < steps; ++i)
        Update(kStep);
    if (console) console->Print("fire: ran %d steps", steps);
}

void cSampleFire::Draw()
{
    // Smoke first: the fire then adds its light on top, whereas smoke blended afterwards would dim
    // the flames.
    for (cFXBase* fx : {m_smoke, m_fire})
        if (fx) fx->Draw();
}

void cSampleFire::Stop()
{
    if (console && (m_fire || m_smoke)) console->RemoveSlot("fire");
    EndEffect(m_fire, "torch_fire");
    EndEffect(m_smoke, "smoke_column");
}
