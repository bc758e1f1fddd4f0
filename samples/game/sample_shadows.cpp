/*
 * Prepares a white texture and a blended shader, then asks the level's tree for the shadow
 * triangles of one box and queues them in world space. The console command only flips a flag that
 * Draw reads. The tree pointer also marks the object as started, and the tree itself is not
 * deleted here.
 */
#include "sample_shadows.h"

#include "sample_arguments.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/console.h"
#include "quorblet/render.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture.h"

#include <filesystem>

namespace
{
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Black triangles whose vertex alpha fades along the light.
constexpr char kShadowShader[] =
    "function SampleShadow() BeginShader(); FogDisable(); ZWriteDisable(); BufferType(SHADER_MESH); "
    "Cull(SHADER_NONE); BeginStage(); Texture(\"Textures/Level/white.tga\"); ColorGen(SHADER_VERTEX_COLOR); "
    "EndStage(); BeginBlend(SHADER_BLEND); EndBlend(); EndShader(); end;";
// The sample's light (sample_level.cpp) and how far its shadows reach.
const tVect3 kLightDirection{0.3f, -1.0f, 0.2f};
constexpr float kReach = 4.0f;
constexpr float kIntensity = 1.0f;
constexpr float kLift = 0.02f;
} // namespace

cSampleShadows::~cSampleShadows()
{
    Stop();
}

void cSampleShadows::Start(const std::string& dataFolder, cBspTree* tree)
{
    // A repeated Start first gives back the previous shader and console command.
    Stop();
    m_tree = tree;
    const std::filesystem::path folder = std::filesystem::path(dataFolder) / "Textures" / "Level";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A single white texel leaves the vertex colours unchanged when multiplied with them. It is
    // saved before the script that names it runs.
    cTexture::SaveTga((folder / "white.tga").string().c_str(), 1, 1, &kWhite);
    if (shaderManager)
    {
        shaderManager->ExecuteBuffer(kShadowShader);
        m_shader = shaderManager->LoadShader("SampleShadow");
    }
    if (console) console->AddMemberFunc("shadow", this, &cSampleShadows::Switch);
}

void cSampleShadows::Switch(const char* word)
{
    int on = 0;
    // A word that is not accepted leaves the switch as it was.
    if (!sample_arguments::ReadSwitch("shadow", word, on)) return;
    m_on = on != 0;
    if (console) console->Print("shadow %s", m_on ? "on" : "off");
}

void cSampleShadows::Draw(const tAABB& caster)
{
    if (!m_on || !m_tree || !render || m_shader == -1) return;
    // Zeroed, so if DirShadow adds nothing the counts stay 0 and the check below returns before
    // anything is queued.
    tShadowData data{};
    m_tree->DirShadow(kLightDirection, kReach, caster, data, 1, kIntensity, kLift);
    if (data.numVerts < 3 || data.numIndices < 3) return;
    render->SetShader(m_shader);
    // The list holds three indices per triangle, so 12 indices are passed as 4 primitives.
    render->PushDynamicElements(data.vertices, data.numVerts, data.indices, data.numIndices,
                                RENDER_VERTEX_COLOR, RENDER_PRIMITIVE_TRILIST, data.numIndices / 3,
                                RENDER_BATCH_WORLD_SPACE);
}

void cSampleShadows::Stop()
{
    // The destructor also calls this; after an explicit Stop the tree is null and nothing is
    // released twice.
    if (!m_tree) return;
    if (console) console->RemoveSlot("shadow");
    if (m_shader != -1 && shaderManager) shaderManager->DeleteShader(m_shader);
    m_shader = -1;
    // Shadows are off again after a restart until the command is given.
    m_on = 0;
    m_tree = nullptr;
}
