// The effect manager's life, its world settings and the last-error list.
#include "quorblet/fx_manager.h"

#include "fx/fx_script_call.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/fx_property_tree.h"
#include "quorblet/fx_script_run.h"
#include "quorblet/lua_engine.h"

#include <cstdio>

// Creates and tears down the single global effect manager and the Lua state its effect scripts run
// in. InitFX builds the manager on the first call; Init then defines the classes, opens and
// registers the script state and runs the effect list, in that order. Destroy releases cached
// instances first, then loaded effects, then the script state and the classes. The error list is
// static, so code without a manager pointer can add to it.
cFXManager* fxManager = nullptr;
int cFXManager::debugdraw = 0;
char cFXManager::szLastError[MAX_ERRORS][ERROR_SIZE] = {};
int cFXManager::nLastErrors = 0;

namespace
{
constexpr int kScriptStackSize = 1024;
constexpr char kEffectList[] = "fx\\scripts\\fx.ini";
} // namespace

tFXClass::tFXClass() = default;
tFXClass::~tFXClass() = default;

int InitFX()
{
    if (!fxManager)
    {
        fxManager = new cFXManager;
        fxManager->Init();
    }
    // Done on every call: a repeated InitFX keeps the manager with its loaded effects and just
    // hands it the current tree.
    fxManager->SetBsp(g_bsp);
    return 1;
}

void CloseFX()
{
    delete fxManager;
    fxManager = nullptr;
}

cFXManager::~cFXManager()
{
    Destroy();
}

void cFXManager::OpenScriptState()
{
    m_pLua = lua_open(kScriptStackSize, "FxManager");
    if (!m_pLua) return;
    RegisterClassID(m_pLua);
    RegisterFxFrameFunctions(m_pLua, this);
    RegisterFxModFunctions(m_pLua, this);
    RegisterFxPsFunctions(m_pLua, this);
    RegisterFxGsFunctions(m_pLua, this);
    RegisterFxGeometricFunctions(m_pLua, this);
    RegisterFxSpriteFunctions(m_pLua, this);
    RegisterFxFrameModFunctions(m_pLua, this);
}

int cFXManager::Init()
{
    ClearLastErrors();
    DefineClasses();
    OpenScriptState();
    LoadFXFromINI();
    return 1;
}

void cFXManager::Destroy()
{
    for (auto& bucket : m_cache)
        while (!bucket.empty())
        {
            cFXBase* fx = bucket.front().fx;
            DestroyCachedFX(fx, 1);
        }
    // UnloadFX calls the effect's script function, so this has to come before the Lua state is
    // closed.
    UnloadAllFX();
    if (m_pLua) lua_close(m_pLua);
    m_pLua = nullptr;
    m_classes.clear();
}

int cFXManager::LoadFXFromINI()
{
    if (!m_pLua) return 0;
    const int saved = m_nMode;
    m_nMode = FX_MODE_LOAD;
    const int ran = FXExecuteScript(m_pLua, kEffectList, nullptr);
    m_nMode = saved;
    return ran;
}

void cFXManager::SetWind(const tVect3& wind)
{
    m_vWind = wind;
    m_bWindOn = wind.x == nullVect.x && wind.y == nullVect.y && wind.z == nullVect.z ? 0 : 1;
}

uint32_t cFXManager::GetSurfaceColor(int surface, const tVect3& point) const
{
    if (!m_bUseSurfaceColor || !m_pBsp) return 0xFFFFFFFF;
    uint32_t colour = 0;
    m_pBsp->GetSurfaceColor(surface, point, colour);
    // Alpha is forced to full, so a surface colour of 0x00102030 comes back as 0xFF102030.
    return colour | 0xFF000000;
}

void cFXManager::AddLastError(const char* text)
{
    // A full list drops new texts and keeps the earliest ones.
    if (nLastErrors >= MAX_ERRORS) return;
    std::snprintf(szLastError[nLastErrors++], ERROR_SIZE, "%s", text ? text : "");
}

const char* cFXManager::GetLastError(int index)
{
    return index >= 0 && index < nLastErrors ? szLastError[index] : "";
}

int cFXManager::IsLuaError(int result, char*)
{
    return result >= LUA_ERRRUN && result <= LUA_ERRERR ? 1 : 0;
}
