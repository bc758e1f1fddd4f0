// The decal manager's life, its links and the global.
#include "quorblet/decal_world.h"

#include "quorblet/model_manager.h"
#include "quorblet/shader_manager.h"

namespace
{
// Owns the single world decal manager and controls its lifetime. InitDecalManager replaces any
// earlier instance, hands it the level and materials, then publishes it as decalManager, mesh
// decal source and model style source. CloseDecalManager withdraws those links before deleting it.
// Inside the manager, Reset empties the ring and surface lists together, because the lists hold
// ring positions.
cWorldDecalManager* g_worldDecals = nullptr;
} // namespace

int cWorldDecalManager::ndbuffers = 10;
int cWorldDecalManager::ndbuffertris = 32;
int cWorldDecalManager::bQuickBlood = 0;

void cWorldDecalManager::SetNumberOfBuffers(int count)
{
    ndbuffers = std::max(count, 0);
}

void cWorldDecalManager::SetNumberOfBufferTris(int count)
{
    ndbuffertris = std::max(count, 1);
}

cWorldDecalManager::cWorldDecalManager()
    : m_ring(CAPACITY), m_pProjection(std::make_unique<tDecalProjection>())
{
    m_styles.reserve(16);
    MakeBuffers();
}

cWorldDecalManager::~cWorldDecalManager()
{
    Reset();
    // Each style holds up to two shaders; a negative number means there is none to release.
    for (const tWorldDecalStyle& style : m_styles)
        for (int shader : {style.style.shader, style.secondShader})
            if (shader >= 0 && shaderManager) shaderManager->DeleteShader(shader);
    FreeBuffers();
}

void cWorldDecalManager::SetWorld(cDecalWorld* world)
{
    m_pOwnWorld.reset();
    m_pWorld = world;
}

const tWorldDecalStyle* cWorldDecalManager::GetWorldStyle(int number) const
{
    // The pointer aims into m_styles, so defining more styles can invalidate it.
    return number >= 0 && number < GetStyleCount() ? &m_styles[static_cast<size_t>(number)] : nullptr;
}

const tDecalStyle* cWorldDecalManager::GetStyle(int number)
{
    const tWorldDecalStyle* style = GetWorldStyle(number);
    return style ? &style->style : nullptr;
}

void cWorldDecalManager::SetLastStyleLife(float seconds)
{
    // Decals already laid keep the life copied into them when they were added; a negative life
    // means endless.
    if (!m_styles.empty()) m_styles.back().life = seconds;
}

void cWorldDecalManager::Reset()
{
    // DelDecal lowers m_nDecals, so the loop runs on a count taken beforehand.
    for (int k = 0, position = m_nHead, live = m_nDecals; k < live; ++k, position = Next(position))
        DelDecal(position);
    m_nDecals = 0;
    m_nHead = m_nTail = 0;
    m_bEmpty = 1;
    m_surfaceFirst.clear();
    if (modelManager) modelManager->ClearDecals();
    ResetBuffers();
}

void InitDecalManager(cBspTree* world, cMaterialManager* materials)
{
    CloseDecalManager();
    g_worldDecals = new cWorldDecalManager;
    g_worldDecals->SetBsp(world);
    g_worldDecals->SetMaterials(materials);
    decalManager = g_worldDecals;
    SetMeshDecalSource(g_worldDecals);
    cBspModelDecals::SetStyles(g_worldDecals);
}

void CloseDecalManager()
{
    if (!g_worldDecals) return;
    // A link that has since been pointed at another object is left alone.
    if (decalManager == g_worldDecals) decalManager = nullptr;
    if (GetMeshDecalSource() == g_worldDecals) SetMeshDecalSource(nullptr);
    if (cBspModelDecals::GetStyles() == g_worldDecals) cBspModelDecals::SetStyles(nullptr);
    delete g_worldDecals;
    g_worldDecals = nullptr;
}

cWorldDecalManager* GetWorldDecalManager()
{
    return g_worldDecals;
}
