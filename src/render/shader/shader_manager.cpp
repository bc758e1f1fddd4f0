// cShaderManager: the shader cache, its Lua state and script files, and the animation clock.
#include "quorblet/shader_manager.h"

#include "core/cmdline/whole_file.h"
#include "quorblet/debug_system.h"
#include "quorblet/lua_engine.h"
#include "quorblet/render.h"
#include "quorblet/render_shader_link.h"
#include "quorblet/shader.h"
#include "quorblet/shader_function_manager.h"
#include "quorblet/shader_interface.h"
#include "quorblet/texture_manager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

// Null at start, and the constructor does not set it, so the link functions and LoadHeader test it
// before use.
cShaderManager* shaderManager = nullptr;

namespace
{
constexpr int kShaderChannel = LOG_CHANNEL_SHADERMAN;
constexpr int kScriptChannel = LOG_CHANNEL_SCRIPT;
constexpr float kTimeWrap = 7200.0f;
// Longest piece of script text, in characters, that ShaderTrace writes to the log.
constexpr int kTraceLimit = 1000;

// The built-in shaders every game may rely on.
constexpr const char* kDefaultShaderScripts[] = {
    "function LineShader() BeginShader(); FogDisable(); ZFunc(SHADER_ALWAYS); BufferType(SHADER_FX); "
    "ZWriteDisable(); Line(); BeginStage(); ColorGen(SHADER_VERTEX_COLOR); EndStage(); "
    "BeginBlend(SHADER_BLEND); EndBlend(); EndShader(); end;"
    "function WireShader() BeginShader(); FogDisable(); ZFunc(SHADER_ALWAYS); BufferType(SHADER_FX); "
    "ZWriteDisable(); Line(); BeginStage(); ColorGen(SHADER_VERTEX_COLOR); EndStage(); EndShader(); end;"
    "function TriangleShader() BeginShader(); ZWriteDisable(); FogDisable(); ZFunc(SHADER_ALWAYS); "
    "BufferType(SHADER_MESH); BeginStage(); Texture(\"Textures/TriangleShader.tga\"); "
    "ColorGen(SHADER_VERTEX_COLOR); EndStage(); BeginBlend(SHADER_BLEND); EndBlend(); EndShader(); end;"
    "function TriangleStripShader() BeginShader(); BufferType(SHADER_MESH); BeginStage(); "
    "Texture(\"textures/TriangleShader.tga\"); ColorGen(SHADER_VERTEX_COLOR + SHADER_CUSTOM); EndStage(); "
    "EndShader(); end;"
    "function MeshShader() BeginShader(); BufferType(SHADER_MESH); Cull(SHADER_NONE); FogDisable(); "
    "BeginStage(); Texture(\"textures/TriangleShader.tga\"); ColorGen(SHADER_VERTEX_LIGHT); EndStage(); "
    "EndShader(); end;"
    "function ZMaskShader() BeginShader(); ZFunc(SHADER_ALWAYS); BufferType(SHADER_MESH); BeginStage(); "
    "Texture(\"textures/TriangleShader.tga\"); ColorGen(SHADER_VERTEX_COLOR); EndStage(); "
    "BeginBlend(SHADER_BLEND + SHADER_ALPHATEST); AlphaCompare(2); EndBlend(); EndShader(); end;",
    "function DefaultBSPShader() BeginShader(); BufferType(SHADER_BSP); Cull(SHADER_NONE); BeginStage(); "
    "Texture(\"textures/DefaultTexture.TGA\"); EndStage(); EndShader(); end;"
    "function DefaultTerrainShader() BeginShader(); BeginStage(); Texture(\"textures/DefaultTexture.TGA\"); "
    "EndStage(); EndShader(); end;"
    "function DefaultFXShader() BeginShader(); BufferType(SHADER_FX); Cull(SHADER_NONE); BeginStage(); "
    "Texture(\"textures/DefaultTexture.TGA\"); EndStage(); EndShader(); end;"
    "function DefaultMESHShader() BeginShader(); BufferType(SHADER_MESH); Cull(SHADER_NONE); BeginStage(); "
    "Texture(\"textures/DefaultTexture.TGA\"); EndStage(); EndShader(); end;"
    "function DefaultSkyShader() BeginShader(); ZWriteDisable(); Cull(SHADER_NONE); BeginStage(); "
    "Texture(\"textures/DefaultSkyTexture.tga\"); AddressMode(SHADER_CLAMP); EndStage(); EndShader(); end;",
    "function DefaultRSDShaderPrelit() BeginShader(); BeginPipeline(\"Prelit\"); BeginStage(); "
    "Texture(\"textures/DefaultTexture.tga\"); EndStage(); EndPipeline(); EndShader(); end;"
    "function DefaultRSDShaderLit() BeginShader(); BeginPipeline(\"Lit\"); BeginStage(); "
    "Texture(\"textures/DefaultTexture.tga\"); EndStage(); EndPipeline(); EndShader(); end;"
    "function DefaultRSDShaderDecal() BeginShader(); BeginPipeline(\"Decal\"); BeginStage(); "
    "Texture(\"textures/DefaultTexture.tga\"); EndStage(); EndPipeline(); EndShader(); end;"
    "function DefaultRSDShaderPertRR() BeginShader(); BeginPipeline(\"PertRR\"); "
    "BeginStage(); Texture(\"textures/DefaultTexture.tga\"); EndStage(); "
    "BeginStage(); Texture(\"textures/DefaultTexture.tga\"); EndStage(); "
    "BeginStage(); Texture(\"textures/DefaultTexture.tga\"); EndStage(); EndPipeline(); EndShader(); end;",
    "function LightEngine_DynamicLightsDecalShader() BeginShader(); Cull(SHADER_NONE); ZWriteDisable(); "
    "NoMipMap(); BeginStage(); Texture(\"textures/DynamicLight.tga\"); ColorGen(SHADER_VERTEX_COLOR); "
    "AddressMode(SHADER_CLAMP); EndStage(); BeginBlend(SHADER_BLEND); SrcBlend(SHADER_ONE); "
    "DestBlend(SHADER_ONE); EndBlend(); EndShader(); end;"
    "function LightEngine_DynamicRenderIntoShadow() BeginShader(); ZWriteDisable(); ZFunc(SHADER_ALWAYS); "
    "BufferType(SHADER_MESH); Cull(SHADER_NONE); BeginStage(); Texture(\"textures/TriangleShader.tga\"); "
    "EndStage(); EndShader(); end;"
    "function DefaultRSDToon() BeginShader(); BeginPipeline(\"Toon\"); "
    "BeginStage(); Texture(\"textures/DefaultTexture.tga\"); EndStage(); "
    "BeginStage(); Texture(\"textures/TriangleShader.tga\"); EndStage(); EndPipeline(); EndShader(); end;"
    "function DefaultRSDSpec() BeginShader(); BeginPipeline(\"Spec\"); "
    "BeginStage(); Texture(\"textures/DefaultTexture.tga\"); EndStage(); "
    "BeginStage(); Texture(\"textures/TriangleShader.tga\"); EndStage(); EndPipeline(); EndShader(); end;",
};

// Appended to the source's name, so that a lookup by the source's name does not find the copy.
constexpr char kBspCopySuffix[] = "_duplicate_bsp";

// A plain function, because the render link holds function pointers that carry no object. Without
// a manager it returns -1, the same as a failed load.
int LinkLoadShader(const char* name)
{
    return shaderManager ? shaderManager->LoadShader(name) : -1;
}

void LinkDeleteShader(int index)
{
    if (shaderManager) shaderManager->DeleteShader(index);
}

// Brings spellings of one path to a single form, so "fx\water.lua" and "FX/Water.lua" both become
// "FX/WATER.LUA". Only the first MAX_PATH_LENGTH characters count, so longer paths that differ
// after that are taken as equal.
std::string CanonicalPath(const char* path)
{
    std::string text(path, strnlen(path, cShaderManager::MAX_PATH_LENGTH));
    // The cast is needed because toupper is undefined for the negative values a plain char can
    // have.
    for (char& c : text)
        c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}
} // namespace

// Uses the function manager already set on cShader, if there is one; otherwise it creates one and
// remembers that it must delete it. The link functions are set last, after the Lua state and the
// built-in shaders have been set up.
cShaderManager::cShaderManager() : m_pShaders(new cList<cShader*>(4096, 4096))
{
    m_pFunctionManager = cShader::GetFunctionManager();
    if (!m_pFunctionManager)
    {
        m_pFunctionManager = new cShaderFunctionManager;
        m_bOwnsFunctionManager = true;
        cShader::SetFunctionManager(m_pFunctionManager);
    }
    CreateScriptLua();
    tRenderShaderLink::LoadShader = &LinkLoadShader;
    tRenderShaderLink::DeleteShader = &LinkDeleteShader;
}

// The link is cut first, so no load or delete arrives through it during teardown. The shaders go
// before the list that holds them, and the function manager stays until all of them are destroyed.
// One that was found rather than created is left alone.
cShaderManager::~cShaderManager()
{
    tRenderShaderLink::LoadShader = nullptr;
    tRenderShaderLink::DeleteShader = nullptr;
    DeleteAll();
    delete m_pShaders;
    DeleteScriptLua();
    if (m_bOwnsFunctionManager)
    {
        delete m_pFunctionManager;
        cShader::SetFunctionManager(nullptr);
    }
}

// Opens the state, registers the functions scripts call, then runs the built-in texts. Those only
// define functions, so no shader is built here. If the state cannot be opened, m_pLua stays null
// and the methods that run scripts test for that.
void cShaderManager::CreateScriptLua()
{
    m_pLua = lua_open(256, "ShaderManager");
    if (!m_pLua) return;
    cShaderInterfaceScript::ExportLoadingFuctions(m_pLua);
    lua_register(m_pLua, "LoadHeader", &cShaderManager::LoadHeader);
    lua_register(m_pLua, "ShaderTrace", &cShaderManager::ShaderTrace);
    if (render) render->ExportRenderCapability(m_pLua);
    for (const char* text : kDefaultShaderScripts)
        ExecuteBuffer(text);
}

// The list of loaded files belongs to the state: without clearing it, a new state would never get
// the functions of files that ran in the old one. The function names gathered for the name list
// are kept.
void cShaderManager::DeleteScriptLua()
{
    if (m_pLua) lua_close(m_pLua);
    m_pLua = nullptr;
    m_loadedScripts.clear();
}

// Only the built-in functions exist again afterwards; script files have to be executed anew.
void cShaderManager::ResetScripts()
{
    DeleteScriptLua();
    CreateScriptLua();
}

// Returns true only for the first request of a path since the Lua state was last closed.
// ExecuteScript and LoadHeader share the list, so a file run by one is skipped by the other.
bool cShaderManager::MarkScript(const char* path)
{
    std::string canonical = CanonicalPath(path);
    if (std::find(m_loadedScripts.begin(), m_loadedScripts.end(), canonical) != m_loadedScripts.end())
        return false;
    m_loadedScripts.push_back(std::move(canonical)); // before opening: a missing file is not retried
    return true;
}

// Returns 1 only if the file was read and ran without error. A file that gives no text returns 0
// without a message.
int cShaderManager::RunFile(lua_State* L, const char* path)
{
    cWholeFile file(path);
    if (!file.Text()) return 0;
    const int top = lua_gettop(L);
    const int result = lua_dobuffer(L, file.Text(), strlen(file.Text()), path);
    // Drops whatever the script returned or left behind, so that repeated runs do not fill the Lua
    // stack.
    lua_settop(L, top);
    if (result == 0)
    {
        // Names are gathered only after a successful run, so a text that failed adds none.
        UpdateShaderNameList(file.Text());
        return 1;
    }
    QB_FATAL(kScriptChannel, "%s in script: '%s'\n", EngLuaGetErrorMessage(result), path);
    return 0;
}

// A path requested before returns 1 without running, even if that first request failed. A result
// of 1 therefore does not prove that the file's functions exist.
int cShaderManager::ExecuteScript(const char* path)
{
    if (!path || !m_pLua) return 0;
    if (!MarkScript(path)) return 1;
    return RunFile(m_pLua, path);
}

// Works like RunFile on text in memory, but keeps no record, so the same text runs again on each
// call.
int cShaderManager::ExecuteBuffer(const char* text)
{
    if (!m_pLua || !text) return 0;
    const int top = lua_gettop(m_pLua);
    const int result = lua_dostring(m_pLua, text);
    lua_settop(m_pLua, top);
    if (result == 0)
    {
        UpdateShaderNameList(text);
        return 1;
    }
    QB_FATAL(kShaderChannel, "%s in buffer: '%s'\n", EngLuaGetErrorMessage(result), text);
    return 0;
}

// Called from Lua with the path as its argument. It runs the file in the calling state L and
// returns 0, the number of results handed back to the script, whatever happened. Unlike RunFile it
// adds nothing to the function name list.
int cShaderManager::LoadHeader(lua_State* L)
{
    const char* path = lua_tostring(L, 1);
    if (!path) return 0;
    if (shaderManager && !shaderManager->MarkScript(path)) return 0;
    // Without a manager every request runs the file.
    cWholeFile file(path);
    if (!file.Text()) return 0;
    const int result = lua_dobuffer(L, file.Text(), strlen(file.Text()), path);
    if (result != 0) QB_FATAL(kScriptChannel, "%s in script: '%s'\n", EngLuaGetErrorMessage(result), path);
    return 0;
}

int cShaderManager::ShaderTrace(lua_State* L)
{
    const char* text = lua_tostring(L, 1);
    // The precision cuts long text at kTraceLimit characters, and an argument that is not text
    // logs an empty string.
    cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "OUTPUT FROM SHADER: %.*s\n", kTraceLimit, text ? text : "");
    return 0;
}

// Makes the shader's description the load target, then calls the Lua function that fills it.
// Success is read from the load instance: it is set before the call and must be null again after
// it. If it is still set, the description was not finished and the result is false.
bool cShaderManager::RunShaderScript(cShader* shader, const char* function)
{
    cShaderInterfaceScript::SetLoadInstance(shader->GetInterfaceScript(), shader->GetName());
    if (m_pLua)
    {
        const int top = lua_gettop(m_pLua);
        lua_getglobal(m_pLua, function);
        lua_call(m_pLua, 0, 0); // a missing function is a script error, reported as such
        lua_settop(m_pLua, top);
    }
    shader->ProcessInterfaceStates();
    if (!cShaderInterfaceScript::GetLoadInstance()) return true;
    // Cleared here because the callers destroy the shader on failure, and a later script call must
    // not write into its description.
    cShaderInterfaceScript::SetLoadInstance(nullptr, nullptr);
    return false;
}

// Returns a compiled shader that is not yet in the list, or null after a failed script. Placing
// and counting it is left to the caller, so a failure changes neither the list nor the count.
cShader* cShaderManager::BuildShader(const char* name, const char* script)
{
    cShader* shader = cShader::m_pInstanceFunction();
    shader->SetName(name);
    // A null or empty script name, or one equal to the shader's name, is not stored.
    if (script && *script && strcmp(script, name) != 0) shader->SetScript(script);
    if (!RunShaderScript(shader, shader->GetScript()))
    {
        shader->Destroy();
        cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "Couldn't load shader '%s'\n", name);
        return nullptr;
    }
    // The flag is shared by all shaders, so it is set again right before each Compile.
    cShader::m_bLoadTexture = m_bLoadTextures;
    shader->Compile();
    return shader;
}

// Builds a second version of a shader, changed to alpha blending and vertex light. The source
// index must hold a shader and the slot must be empty. The caller raises m_nShaders and stores the
// slot in the source.
bool cShaderManager::BuildBspCopy(int source, int slot)
{
    const std::string sourceName = GetShader(source)->GetName();
    cShader* copy = cShader::m_pInstanceFunction();
    copy->SetName(sourceName.c_str());
    // The copy runs the source's own function, not its script name.
    if (!RunShaderScript(copy, sourceName.c_str()))
    {
        copy->Destroy();
        cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "Couldn't load shader '%s'\n", sourceName.c_str());
        return false;
    }
    // Renamed only after the script has run, because the run passes the shader's current name on
    // with the load instance.
    copy->SetName((sourceName + kBspCopySuffix).c_str());
    cShaderInterfaceScript& description = *copy->GetInterfaceScript();
    if (!description.passes.empty())
    {
        cShaderInterfacePass& pass = *description.passes.front();
        // Replaces the first pass's blend with source alpha against inverse source alpha: an alpha
        // of 0.25 mixes a quarter of the new colour with three quarters of what is already there.
        // Later passes stay as described. These edits must come before Compile to have an effect.
        pass.blend = std::make_unique<cShaderInterfaceBlend>();
        pass.blend->kind = SHADER_BLEND;
        pass.blend->srcBlend = SHADER_SRCALPHA;
        pass.blend->dstBlend = SHADER_INVSRCALPHA;
        if (!pass.stages.empty())
        {
            pass.stages.front()->colorGen = std::make_unique<cShaderInterfaceColorGen>();
            pass.stages.front()->colorGen->kind = SHADER_VERTEX_LIGHT;
        }
    }
    cShader::m_bLoadTexture = m_bLoadTextures;
    copy->Compile();
    copy->SetFlags(SHADER_FLAG_BSP_COPY);
    PlaceShader(slot, copy);
    return true;
}

// Returns the slot of the copy, building it on the first call only. No reference is added for the
// caller, since the copy lives and dies with its source. An empty index or a failed build gives
// -1.
int cShaderManager::DuplicateBspShader(int index)
{
    cShader* source = GetShader(index);
    if (!source) return -1;
    if (source->GetDuplicateModelShader() != -1) return source->GetDuplicateModelShader();
    int slot = GetShaderIndex(nullptr);
    if (slot < 0) slot = m_pShaders->Count();
    if (!BuildBspCopy(index, slot)) return -1;
    ++m_nShaders;
    source->SetDuplicateModelShader(slot);
    return slot;
}

// Destroys the shader whatever its reference count. The slot is set to null rather than removed,
// because callers hold indices and those behind it must not shift.
void cShaderManager::DestroySlot(int index)
{
    cShader* shader = GetShader(index);
    if (!shader) return;
    shader->Destroy();
    (*m_pShaders)[index] = nullptr;
    --m_nShaders;
}

// Pads the list with nulls up to the index: with 3 entries and index 5, three are added and the
// last takes the shader. A shader already in the slot is neither destroyed nor uncounted, so the
// slot must be empty.
void cShaderManager::PlaceShader(int index, cShader* shader)
{
    while (m_pShaders->Count() <= index)
        m_pShaders->Add(nullptr);
    (*m_pShaders)[index] = shader;
}

// Shaders are shared by name alone: if the name is cached, its reference count rises and the
// script argument is ignored. Each successful call should be matched by one DeleteShader. A null
// name or a failed build returns -1.
int cShaderManager::LoadShader(const char* name, const char* script)
{
    if (!name) return -1;
    const int cached = GetShaderIndex(name);
    if (cached >= 0)
    {
        (*m_pShaders)[cached]->AddRef();
        return cached;
    }
    cShader* shader = BuildShader(name, script);
    if (!shader) return -1;
    // The first empty slot is reused; with none among 10 entries, the new shader goes to index 10.
    int slot = GetShaderIndex(nullptr);
    if (slot < 0) slot = m_pShaders->Count();
    PlaceShader(slot, shader);
    ++m_nShaders;
    return slot;
}

// With a name it finds the shader of exactly that spelling, case included. With null it finds the
// first empty slot. Both give -1 when nothing matches.
int cShaderManager::GetShaderIndex(const char* name) const
{
    for (int i = 0; i < m_pShaders->Count(); ++i)
    {
        const cShader* shader = (*m_pShaders)[i];
        if (name ? shader && strcmp(shader->GetName(), name) == 0 : !shader) return i;
    }
    return -1;
}

// Null stands both for an index out of range and for an empty slot.
cShader* cShaderManager::GetShader(int index) const
{
    return index >= 0 && index < m_pShaders->Count() ? (*m_pShaders)[index] : nullptr;
}

// Gives back one reference and destroys the shader when none is left. The copy must go first,
// because its slot number is stored only in the source.
void cShaderManager::DeleteShader(int index)
{
    cShader* shader = GetShader(index);
    if (!shader || shader->DecRef() > 0) return;
    // The copy goes with its source, whatever its own count.
    if (shader->GetDuplicateModelShader() != -1) DestroySlot(shader->GetDuplicateModelShader());
    DestroySlot(index);
}

void cShaderManager::ReloadShader(int index)
{
    cShader* old = GetShader(index);
    if (!old) return;
    // The reference count and the copy's slot are read now, because both are lost with the old
    // shader.
    const int references = old->GetRef();
    const int copy = old->GetDuplicateModelShader();
    // Built before the old one goes: a failed script leaves the slot to its holders.
    cShader* shader = BuildShader(old->GetName(), old->GetScript());
    if (!shader) return;
    if (copy != -1) DestroySlot(copy);
    DestroySlot(index);
    // The new shader takes the same slot, so indices held elsewhere stay valid.
    PlaceShader(index, shader);
    ++m_nShaders;
    // The copy is rebuilt in its old slot too. If that fails, the slot stays empty, the shader has
    // no copy noted, and DuplicateBspShader can try again later.
    if (copy != -1 && BuildBspCopy(index, copy))
    {
        ++m_nShaders;
        shader->SetDuplicateModelShader(copy);
    }
    // The holders of the old shader will each release once, so the new one is raised to the same
    // count.
    while (shader->GetRef() < references)
        shader->AddRef();
}

// Destroys every shader regardless of references and logs each as unreleased. Copies have slots of
// their own and are met by the same loop. The list keeps its length with empty slots, and the
// argument is not used.
void cShaderManager::DeleteAll(int)
{
    for (int i = 0; i < m_pShaders->Count(); ++i)
    {
        cShader* shader = (*m_pShaders)[i];
        if (!shader) continue;
        cDebugSystem::SendToLog(kShaderChannel, "Shader '%s', ref: %d, has not been released!\n",
                                shader->GetName(), shader->GetRef());
        shader->Destroy();
        (*m_pShaders)[i] = nullptr;
    }
    m_nShaders = 0;
    ClearCustomTextures(0);
}

void cShaderManager::Animate(float seconds)
{
    // Wrapping keeps the clock small enough for a float to resolve short frame steps: 7199 plus 2
    // seconds becomes 1. The texture manager gets the plain step instead.
    SetAnimateTime(std::fmod(m_fTime + seconds, kTimeWrap));
    if (textureManager) textureManager->Update(seconds);
}

// Time functions are evaluated at once, so they match the clock as soon as this returns.
void cShaderManager::SetAnimateTime(float time)
{
    m_fTime = time;
    if (m_pFunctionManager) m_pFunctionManager->EvaluateTimeFunction(time);
}
