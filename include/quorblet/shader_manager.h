// cShaderManager: the one cache of shaders by name, with reference counts, and the owner of the
// "ShaderManager" Lua state in which shader scripts run. A shader's index is its slot; a slot
// freed by the last DeleteShader is reused by the next new shader. It advances the animation time
// of every shader (and the texture manager) once per frame. Reached through shaderManager.
#pragma once

#include "quorblet/list.h"

#include <string>
#include <vector>

struct lua_State;
class cShader;
class cShaderFunctionManager;

class cShaderManager
{
public:
    // The longest script path remembered as run.
    static constexpr size_t MAX_PATH_LENGTH = 1023;

    // Uses the published function manager when there is one, else creates and publishes its own;
    // opens the state and runs the built-in shader texts.
    cShaderManager();
    // Destroys every shader (reporting those still held), closes the state, and drops the
    // function manager it created.
    virtual ~cShaderManager();
    cShaderManager(const cShaderManager&) = delete;
    cShaderManager& operator=(const cShaderManager&) = delete;

    // --- scripts ---
    lua_State* GetLuaState() const { return m_pLua; }
    // Runs a script file once per path (compared in upper case with forward slashes); 1 when run
    // now or before, 0 when it cannot be opened or fails.
    int ExecuteScript(const char* path);
    int ExecuteBuffer(const char* text);
    void ResetScripts();

    // --- shaders ---
    int LoadShader(const char* name) { return LoadShader(name, name); }
    // The cached shader with one more reference, or a new one from the script function (the name
    // when script is null or empty); -1 when the script does not reach EndShader.
    int LoadShader(const char* name, const char* script);
    // Exact, case-sensitive name; -1 when absent.
    int GetShaderIndex(const char* name) const;
    cShader* GetShader(int index) const;
    cShader* GetShader(const char* name) const { return GetShader(GetShaderIndex(name)); }
    void DeleteShader(int index);
    void DeleteShader(const char* name) { DeleteShader(GetShaderIndex(name)); }
    // Re-creates a shader in its slot from its script, keeping its reference count.
    void ReloadShader(int index);
    void DeleteAll(int = 0);
    int GetNumShaders() const { return m_nShaders; }
    int GetNumShaderList() const { return m_pShaders->Count(); }
    int GetLoadTextures() const { return m_bLoadTextures; }
    void LoadTextures(int load) { m_bLoadTextures = load; }

    // --- animation ---
    // Advances the time (kept within 7200 s), evaluates the time functions, updates the textures.
    void Animate(float seconds);
    void SetAnimateTime(float time);
    float GetAnimateTime() const { return m_fTime; }

private:
    void CreateScriptLua();
    void DeleteScriptLua();
    // Marks the path as run; false when it was run before.
    bool MarkScript(const char* path);
    int RunFile(lua_State* L, const char* path);
    // Makes a shader named name from the script function; null when the script fails.
    cShader* BuildShader(const char* name, const char* script);
    void PlaceShader(int index, cShader* shader);
    static int LoadHeader(lua_State* L);
    static int ShaderTrace(lua_State* L);

    lua_State* m_pLua = nullptr;
    std::vector<std::string> m_loadedScripts;
    cList<cShader*>* m_pShaders;
    int m_nShaders = 0;
    int m_bLoadTextures = 1;
    float m_fTime = 0.0f;
    cShaderFunctionManager* m_pFunctionManager = nullptr;
    bool m_bOwnsFunctionManager = false;
};

extern cShaderManager* shaderManager;
