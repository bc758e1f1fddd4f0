#include "sample_level.h"

#include "sample_arguments.h"
#include "sample_billboards.h"
#include "sample_content.h"
#include "sample_crates.h"
#include "sample_entity_shadows.h"
#include "sample_grass.h"
#include "sample_joints.h"
#include "sample_level_cache.h"
#include "sample_sky.h"
#include "sample_sound.h"
#include "sample_subsystem_times.h"
#include "sample_terrain.h"
#include "sample_vehicle.h"
#include "sample_water.h"

#include "../../tools/map_builder/level_lighting.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/byte_stream.h"
#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "quorblet/fx_manager.h"
#include "quorblet/input.h"
#include "quorblet/obj_entity.h"
#include "quorblet/render.h"
#include "quorblet/render_camera.h"
#include "quorblet/render_light.h"
#include "quorblet/shader_manager.h"
#include "quorblet/sound_manager.h"
#include "quorblet/texture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
constexpr int kAppChannel = 4;
constexpr int kLevelLoad = LOAD_RENDER | LOAD_VIS | LOAD_GEOMETRY | LOAD_MODELS | LOAD_ENTITIES |
                           LOAD_PORTALS | LOAD_STATIC_MODELS | LOAD_PATH;
constexpr float kFov = 75.0f;
constexpr float kWalkSpeed = 4.0f;     // units a second
constexpr float kTurnPerPixel = 0.15f; // degrees
constexpr int kKeyW = 17, kKeyA = 30, kKeyS = 31, kKeyD = 32;
constexpr float kDoorLift = 3.5f;
constexpr tVect3 kDoorShut{14.25f, 1.5f, 5.0f}; // the door box's centre
constexpr const char* kCharacterModel = "Models/hero.skin";
constexpr const char* kDoorShader = "LevelDoor";
constexpr uint32_t kDoorColour = 0xFF8C5A28u;

// Room A (zone 0), a corridor with a door (zone 1) to room B (zone 2), a window from A to the open
// area (zone 3) with a reflecting pool (sample_water.h), and room C (zone 4) around a corner, out
// of A's sight, with four steps of 0.2 up to a landing 1 high at its east end and a barrel in its
// south-east corner (brush model "~3", both behind the checked shot of C); two characters stand in
// room B as static models. Room D (zone 5), down a long corridor from room B's east wall, is lit: a
// flickering lamp (a static light switched on and off by its appearance), a blue static spot, and
// an orange spot lamp entity over the floor beside the character entity. The door and two crates
// behind the start in room A are entities with the brush models "~0", "~1" and "~2" (each placed at
// its box's centre). East of room D a short passage ends in a threshold step onto a hill terrain
// filling a tall box (sample_terrain.h): the step's top meets the terrain's western edge, about
// 0.43 up there, so the walker steps from brush floor onto terrain. Both openings sit off the line
// of sight down the corridor from room A and away from the walls the checked shots of rooms B and D
// look at. Rain sounds in the open area, the hum of room D's lamps in its zone, which runs on
// through the passage to the hill (sample_sound.h defines both loops).
constexpr char kRooms[] = R"(
open 0 0 0 10 4 10 0
open 10 0 4 20 3 6 1
open 20 0 0 30 4 10 2
open 3 1.5 10 7 3 11 0
open -10 0 11 30 8 30 3
open 30 0 14 32 3 28 4
open 30 0 26 44 4 34 4
solid 40.6 0 30 41 0.2 34
solid 41 0 30 41.4 0.4 34
solid 41.4 0 30 41.8 0.6 34
solid 41.8 0 30 42.2 0.8 34
solid 42.2 0 30 44 1 34
open 60 0 0 70 4 10 5
open 30 0 7 60 3 9 5
open 70 0 7 80 3 9 5
solid 78.5 0 7 80 0.44 9
open 80 0 0 120 12 40 5
terrain 80 0 0 2 2 4 1.25 0.0004 hill
grass 40 140 0.3 0.6 Levels/grass.msk 0.75 1
model 14 0 4 14.5 3 6
model 0.2 0 0.2 1.2 1 1.2
model 0.2 0 1.6 1.2 1 2.6
model 43 0 26.6 43.8 0.8 27.4
static 22 0 1 23 2 2 Models/hero.skin
static 22 0 8 23 2 9 Models/hero.skin
ambient 0.15 0.15 0.2
light point 63.5 1.5 5 5 1 0.9 0.6 style=1 appearance=3
light spot 66 3.8 5 6 0.3 0.5 1 0 -1 0 40 15
entity base_entity "position" "1425 150 500" "model_name" "~0"
entity base_entity "position" "70 50 70" "model_name" "~1"
entity base_entity "position" "70 50 210" "model_name" "~2"
entity sample_lamp "position" "6450 380 750"
entity base_entity "position" "6600 0 500" "angle" "0 -90 0" "model_name" "Models/hero.skin"
entity base_entity "position" "4340 40 2700" "model_name" "~3"
sound 0 rain 10 2 20
sound 0 hum 65 2 5
)";

// 0xRRGGBB per zone: warm room A, grey corridor, green room B, blue open area, pink room C, grey
// room D.
constexpr uint32_t kZoneColours[] = {0xFFC896, 0xC8C8C8, 0x78E678, 0x96B4FF, 0xFF78C8, 0x909090};

// One flat texture and shader a zone and face, in the data folder's "Textures/Level".
void DefineZoneShaders(const std::string& data)
{
    std::string scripts;
    const std::filesystem::path folder = std::filesystem::path(data) / "Textures" / "Level";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (int z = 0; z < int(std::size(kZoneColours)); ++z)
        for (int f = 0; f < mapbuilder::LIT_FACES; ++f)
        {
            const std::string name = mapbuilder::LitShaderName(z, f);
            const uint32_t colour = mapbuilder::LitColour(kZoneColours[z], f);
            cTexture::SaveTga((folder / (name + ".tga")).string().c_str(), 1, 1, &colour);
            scripts += "function " + name + "() BeginShader(); BufferType(SHADER_BSP); Cull(SHADER_NONE); " +
                       "FogDisable(); BeginStage(); Texture(\"Textures/Level/" + name +
                       ".tga\"); EndStage(); " + "EndShader(); end;";
        }
    cTexture::SaveTga((folder / "door.tga").string().c_str(), 1, 1, &kDoorColour);
    scripts +=
        std::string("function ") + kDoorShader + "() BeginShader(); BufferType(SHADER_BSP); " +
        "Cull(SHADER_NONE); FogDisable(); BeginStage(); Texture(\"Textures/Level/door.tga\"); EndStage(); " +
        "EndShader(); end;";
    if (shaderManager) shaderManager->ExecuteBuffer(scripts.c_str());
}

std::string Description(const std::string& data, const std::string& name)
{
    if (name == "rooms")
        return std::string(kRooms) + sample_water::kPoolLine + sample_billboards::kLines + kSampleSkyLines +
               kSampleAreaPaths;
    if (name == "rooms_nodes")
        return std::string(kRooms) + sample_water::kPoolLine + sample_billboards::kLines + kSampleSkyLines +
               kSampleNodePaths;
    std::ifstream file(std::filesystem::path(data) / "Levels" / (name + ".txt"));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Builds the description into path, lit by zone.
bool WriteLitLevel(const std::string& text, const std::string& path)
{
    mapbuilder::tDescription description;
    std::string error;
    if (text.empty() || !mapbuilder::Parse(text, description, error))
    {
        cDebugSystem::SendToLog(kAppChannel, "Level description not usable: %s\n", error.c_str());
        return false;
    }
    cBspTree built;
    mapbuilder::cLevelBuilder(description).Build(built.EditLevel());
    if (!sample_terrain::Attach(description, built)) return false;
    if (!sample_grass::Attach(description, built, path)) return false;
    if (!sample_water::WriteSurfaces(description, path)) return false;
    mapbuilder::ShadeByZone(built.EditLevel());
    mapbuilder::NameBrushModelShader(built.EditLevel(), kDoorShader);
    cBspTree::inCompiler = 1;
    const int saved = built.Save(path.c_str(), SAVE_LEVEL | SAVE_ENTITIES | SAVE_PORTALS);
    cBspTree::inCompiler = 0;
    return saved == 1;
}
} // namespace

cSampleLevel::cSampleLevel() = default;
cSampleLevel::~cSampleLevel()
{
    Stop();
}

int cSampleLevel::Start(const std::string& dataFolder, const std::string& name)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(dataFolder) / "Levels", error);
    const std::string path = (std::filesystem::path(dataFolder) / "Levels" / (name + ".bsp")).string();
    const std::string text = Description(dataFolder, name);
    if (!sample_level_cache::CopyPrebuilt(SampleContentFolder(), name, text, path))
    {
        if (!WriteLitLevel(text, path)) return 0;
        sample_level_cache::WriteKey(text, path);
    }
    DefineZoneShaders(dataFolder);
    sample_billboards::Define(dataFolder);
    SampleSkyStart(dataFolder);
    cSampleFire::WriteFiles(dataFolder);
    cSampleBreaking::WriteFiles(dataFolder);
    sample_terrain::DefineShader(dataFolder);
    sample_grass::DefineShader(dataFolder);
    sample_water::DefineShader(dataFolder);
    m_tree = std::make_unique<cBspTree>();
    g_bsp = m_tree.get();
    // Effects first: the level's models may start effects of their effect bones as they load.
    InitFX();
    if (!m_tree->Load(path.c_str(), kLevelLoad))
    {
        cDebugSystem::SendToLog(kAppChannel, "Level %s did not load\n", path.c_str());
        Stop();
        return 0;
    }
    // The level's placed sounds become the sound manager's zones, entered as the listener moves.
    if (sound) sound->SetBSP(m_tree.get());
    m_lights.Start(dataFolder);
    m_entities.Start(m_tree->Level().entities);
    if (console)
    {
        console->AddMemberFunc("campos", this, &cSampleLevel::CameraPosCommand);
        console->AddMemberFunc("camlook", this, &cSampleLevel::CameraLookCommand);
        console->AddMemberFunc("door", this, &cSampleLevel::ToggleDoor);
        console->AddMemberFunc("levelstats", this, &cSampleLevel::PrintStats);
    }
    SampleCratesStart();
    SampleEntityShadowsStart(dataFolder, m_entities.FindByModel(kCharacterModel));
    SampleJointsStart();
    SampleVehicleStart();
    m_player.AddCommands();
    sample_terrain::AddCommands();
    sample_grass::AddCommands();
    sample_water::AddCommands();
    m_decals.Start(dataFolder, m_tree.get());
    m_decals.SetDoor(m_entities.FindByModel(kDoorModel));
    m_shadows.Start(dataFolder, m_tree.get());
    m_fire.Start();
    m_breaking.Start(m_tree.get(), &m_entities);
    mapbuilder::tDescription description;
    std::string unused;
    mapbuilder::Parse(text, description, unused);
    m_nav.Start(m_tree.get(), description, path.substr(0, path.size() - 4) + ".lmap");
    m_play.Start({m_tree.get(), &m_player, &m_entities, &m_decals, &m_breaking, [this] { ToggleDoor(); },
                  [this](tVect3& eye, tVect3& look)
                  {
                      eye = m_position;
                      look = LookDirection();
                  }});
    m_entities.AddSaveSection("player", &cSampleLevel::SavePlayer, &cSampleLevel::LoadPlayer, this);
    // Playing from the start spot, where the camera starts.
    m_player.Walk(m_position);
    cDebugSystem::SendToLog(kAppChannel, "Level %s: %d leaves, %d zones\n", name.c_str(),
                            m_tree->GetNumLeafs(), m_tree->GetNumZones());
    return 1;
}

void cSampleLevel::Update(float seconds)
{
    if (!m_tree) return;
    m_play.ReadKeys();
    if (m_play.Paused()) return;
    m_lights.Update(seconds);
    {
        const cSubsystemTimer timer(eSubsystem::SCRIPTS);
        m_entities.Update(seconds);
    }
    {
        const cSubsystemTimer timer(eSubsystem::GRASS);
        sample_grass::Update(m_tree.get(), seconds);
    }
    // Looked up each frame: a loaded game makes the door anew.
    m_decals.SetDoor(m_entities.FindByModel(kDoorModel));
    {
        const cSubsystemTimer timer(eSubsystem::PHYSICS);
        m_play.BeforeStep();
        // In the car the camera rides behind it; the walker is out of the world until the driver gets out.
        m_position = SampleVehicleDriven() ? SampleVehicleEye() : m_player.Update(seconds, m_yaw, m_position);
        m_play.AfterStep();
    }
    MoveSampleListener(m_position, LookDirection());
    m_nav.Update(seconds, m_position);
    m_netPlayer.Update(seconds, m_position, m_entities);
    if (!input || (console && console->Opened())) return;
    SetCameraLook(m_yaw + float(input->m_deviceMotion[0][0]) * kTurnPerPixel,
                  m_pitch - float(input->m_deviceMotion[0][1]) * kTurnPerPixel);
    const float yaw = m_yaw * 0.017453292f;
    const tVect3 forward{std::sin(yaw), 0.0f, std::cos(yaw)}, right{std::cos(yaw), 0.0f, -std::sin(yaw)};
    const float step = m_player.Active() || SampleVehicleDriven() ? 0.0f : kWalkSpeed * seconds;
    const auto held = [](int key) { return input->m_keyValues[key] != 0; };
    tVect3 move{0, 0, 0};
    if (held(kKeyW)) move = move + forward * step;
    if (held(kKeyS)) move = move - forward * step;
    if (held(kKeyD)) move = move + right * step;
    if (held(kKeyA)) move = move - right * step;
    m_position = m_position + move;
    m_tree->Update(seconds);
    const cSubsystemTimer timer(eSubsystem::EFFECTS);
    m_decals.Update(seconds);
    m_fire.Update(seconds);
    m_breaking.Update(seconds);
}

tVect3 cSampleLevel::LookDirection() const
{
    const float yaw = m_yaw * 0.017453292f, pitch = m_pitch * 0.017453292f;
    return {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

void cSampleLevel::ApplyCamera() const
{
    const tVect3 look = LookDirection();
    cRenderCamera camera = render->GetCamera();
    camera.SetFov(kFov);
    camera.SetZ(0.05f, 500.0f, 0.05f, 500.0f);
    camera.SetPosRot(m_position, m_position + look, 0.0f);
    render->SetCamera(camera);
    // The static models are lit from above, like the level's faces.
    tRenderLight light{};
    light.type = RENDER_LIGHT_DIRECTIONAL;
    light.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.direction = Unit(tVect3{0.3f, -1.0f, 0.2f});
    render->SetLight(0, light);
    render->SetAmbient(0xFF404040u);
    render->ApplyLights(1);
}

void cSampleLevel::Draw()
{
    if (!m_tree || !render) return;
    ApplyCamera();
    m_tree->Draw();
    {
        const cSubsystemTimer timer(eSubsystem::EFFECTS);
        m_decals.Draw();
        if (const cObjEntity* crate = m_entities.FindByModel("~1")) m_shadows.Draw(crate->GetBBox());
        if (const cObjEntity* character = m_entities.FindByModel(kCharacterModel))
            m_shadows.Draw(character->GetBBox());
        m_fire.Draw();
        m_breaking.Draw();
    }
    m_nav.Draw(m_position, m_yaw);
    SampleVehicleDraw(m_position);
    render->Flush();
}

void cSampleLevel::CameraPosCommand(const char* x, const char* y, const char* z)
{
    float at[3];
    if (sample_arguments::ReadNumbers("campos", {x, y, z}, at)) SetCameraPos(at[0], at[1], at[2]);
}

void cSampleLevel::CameraLookCommand(const char* yaw, const char* pitch)
{
    float look[2];
    if (sample_arguments::ReadNumbers("camlook", {yaw, pitch}, look)) SetCameraLook(look[0], look[1]);
}

void cSampleLevel::SetCameraPos(float x, float y, float z)
{
    m_position = {x, y, z};
    m_player.Place(m_position);
}

void cSampleLevel::SetCameraLook(float yaw, float pitch)
{
    if (!std::isfinite(yaw) || !std::isfinite(pitch)) return;
    m_yaw = std::fmod(yaw, 360.0f);
    m_pitch = std::clamp(pitch, -89.0f, 89.0f);
}

// The door's script says whether a use opens or shuts it; without its script, where the door
// stands says it (it spawns shut).
void cSampleLevel::ToggleDoor()
{
    cObjEntity* door = m_entities.FindByModel(kDoorModel);
    if (!door) return;
    int open = 0;
    if (!cSampleGameScripts::Call("door", "Use", 0, 0, open)) open = door->GetPos() == kDoorShut;
    door->Move(kDoorShut + tVect3{0.0f, open ? kDoorLift : 0.0f, 0.0f});
    if (console) console->Print("door %s", open ? "open" : "shut");
}

// The player's place in a saved game: whether it walks, its body's centre (or the free camera's
// eye) and where it looks.
int cSampleLevel::SavePlayer(cByteStream& stream, void* level)
{
    auto& self = *static_cast<cSampleLevel*>(level);
    const bool walking = self.m_player.Active();
    const tVect3 at = walking ? self.m_player.Centre() : self.m_position;
    stream.WriteBool(walking);
    for (const float value : {at.x, at.y, at.z, self.m_yaw, self.m_pitch})
        stream.WriteFloat(value);
    return stream.IsValid();
}

// Read whole and checked before anything changes, so that a damaged save leaves the player as it was.
int cSampleLevel::LoadPlayer(cByteStream& stream, void* level)
{
    auto& self = *static_cast<cSampleLevel*>(level);
    const bool walking = stream.ReadBool() != 0;
    float values[5];
    for (float& value : values)
        value = stream.ReadFloat(NAN);
    if (!stream.IsValid()) return 0;
    for (const float value : values)
        if (!std::isfinite(value)) return 0;
    const tVect3 at{values[0], values[1], values[2]};
    if (walking && !self.m_player.Active()) self.m_player.Walk(at);
    if (!walking && self.m_player.Active()) self.m_player.Stop();
    if (walking)
        self.m_player.PlaceCentre(at);
    else
        self.SetCameraPos(at.x, at.y, at.z);
    self.SetCameraLook(values[3], values[4]);
    return 1;
}

void cSampleLevel::PrintStats()
{
    if (!m_tree || !console) return;
    std::string zones;
    for (int z = 0; z < m_tree->GetNumZones(); ++z)
    {
        bool seen = false;
        for (int l = 0; l < m_tree->GetNumLeafs(); ++l)
            seen = seen || (m_tree->Level().leafs[size_t(l)].zone == z &&
                            int(m_tree->Level().leafs[size_t(l)].drawFrame) == m_tree->GetDrawFrame());
        if (seen) zones += " " + std::to_string(z);
    }
    console->Print("marked %d leaves, %d models, zones%s", m_tree->GetNumVisLeafs(),
                   m_tree->GetNumVisModels(), zones.c_str());
}

void cSampleLevel::Stop()
{
    // The sound zones go with the level they were made from.
    if (sound && m_tree) sound->SetBSP(nullptr);
    m_play.Stop();
    m_decals.Stop();
    m_shadows.Stop();
    m_fire.Stop();
    m_breaking.Stop();
    m_nav.Stop();
    if (console && m_tree)
        for (const char* command : {"campos", "camlook", "door", "levelstats"})
            console->RemoveSlot(command);
    SampleCratesStop();
    SampleEntityShadowsStop();
    SampleJointsStop();
    SampleVehicleStop();
    m_player.RemoveCommands();
    m_player.Stop();
    sample_terrain::RemoveCommands();
    sample_grass::RemoveCommands();
    sample_water::RemoveCommands();
    // Entities go before the level they are linked into, effects after the models that hold them.
    m_netPlayer.Stop();
    m_entities.Stop();
    m_lights.Stop();
    if (g_bsp == m_tree.get()) g_bsp = nullptr;
    m_tree.reset();
    SampleSkyStop();
    CloseFX();
}
