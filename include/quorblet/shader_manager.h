// cShaderManager: the one cache of shaders by name, with reference counts, and the owner of the
// "ShaderManager" Lua state in which shader scripts run. A shader's index is its slot; a slot
// freed by the last DeleteShader is reused by the next new shader. It advances the animation time
// of every shader (and the texture manager) once per frame. Reached through shaderManager.
#pragma once

#include "quorblet/list.h"
#include "quorblet/matrix.h"
#include "quorblet/render_color.h"
#include "quorblet/shader_types.h"

#include <string>
#include <vector>

struct lua_State;
class cShader;
class cShaderFunctionManager;
class cShaderPass;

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
    // Calls a Lua function with count numbers, each taken as a 32-bit float: first and the values
    // after it (variadic, so they arrive as doubles). 1 when the call succeeded.
    int CallScriptFunction(const char* name, int count, double first, ...);
    // With the numbers behind a null-terminated list of pointers.
    int CallScriptFunction(const char* name, float* first, ...);
    // With the strings of a null-terminated list.
    int CallScriptFunction(const char* name, const char* first, ...);
    // Records the functions a Lua text declares without parameters (unless the game asks not to).
    void UpdateShaderNameList(const char* text);
    int GetNumFunctionNames() const { return static_cast<int>(m_functionNames.size()); }
    const char* GetFunctionName(int i) const { return m_functionNames[i].c_str(); }
    int GetAppGame() const { return m_bAppGame; }
    void SetAppGame(int appGame) { m_bAppGame = appGame; }
    unsigned GetFlags() const { return m_nFlags; }
    void SetFlags(unsigned flags) { m_nFlags = flags; }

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
    // The slot of the shader's copy for BSP models (blended, vertex-lit), made on first request;
    // -1 when its script fails.
    int DuplicateBspShader(int index);
    // Logs every shader with its references, then the count.
    void FastReport() const;
    int GetShadersCount() const { return m_nShaders; }
    const char* GetShaderName(int index) const;
    unsigned GetBlend(int index) const;
    int CastShadows(int index) const;
    int UseLightMap(int index) const;
    const tColor& GetMatDiffuse(int index) const;
    void ReverseCulling();
    int GetReverseCulling() const;

    // --- colours (the shader must exist at the index) ---
    // The material colour and, unless a pipeline draws the shader, the diffuse of every pass.
    void SetDiffuse(int index, const tColor& colour);
    // The material colour and, for pass >= 0, that pass's diffuse in both drawing groups.
    void SetDiffuse(int index, int pass, float a, float r, float g, float b);
    // Drawing group 1's pass diffuse; the outputs stay unchanged without one.
    void GetDiffuse(int index, int pass, float& a, float& r, float& g, float& b) const;
    void SetAlpha(int index, float alpha, int pass);
    // 1.0 when the pass has no colour generator.
    float GetAlpha(int index, int pass) const;

    // --- custom and projective textures ---
    // Loads the texture as a custom texture of the type; its entry, or -1.
    virtual int AddCustomTexture(_tCustomTextureType type, const char* path);
    // Replaces (or, with no path, frees) an entry and updates every shader.
    virtual void SetCustomTexture(int entry, _tCustomTextureType type, const char* path);
    // The n-th entry of the type, the first of the type when there are fewer, -1 when none.
    virtual int FindCustomTexture(_tCustomTextureType type, int n) const;
    // Frees every entry of the type (every entry for type 0).
    virtual void ClearCustomTextures(_tCustomTextureType type);
    // In one shader, frames holding the old entry's texture (of its type) take the new one.
    virtual void ReplaceCustomTexture(cShader* shader, int oldTexture, _tCustomTextureType type,
                                      int newTexture);
    // Switches the shader from the first projective texture to the n-th.
    virtual void SetProjectiveTexture(int index, int n);
    // Every shader's projective stages take the matrix, which new ones copy too.
    virtual void SetProjectiveMatrix(const m4x4& matrix);
    virtual void SetProjectiveMatrix(int index, const m4x4& matrix);
    const m4x4& GetProjectiveMatrix() const { return m_projective; }
    int IsCustomTextureShader(int index, _tCustomTextureType type) const;
    int GetNumCustomTextures() const { return static_cast<int>(m_customTextures.size()); }
    int GetCustomTextureIndex(int entry) const { return m_customTextures[entry].texture; }
    _tCustomTextureType GetCustomTextureType(int entry) const { return m_customTextures[entry].type; }

    // --- device reset ---
    unsigned GetPrecacheSize() const;
    void Precache(unsigned char* block) const;
    // Reads a block Precache wrote; one that ends early is logged and read no further.
    void Restore(const unsigned char* block, unsigned size);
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
    struct tCustomTexture
    {
        int texture;
        _tCustomTextureType type; // 0: a free entry
    };

    void CreateScriptLua();
    void DeleteScriptLua();
    // Marks the path as run; false when it was run before.
    bool MarkScript(const char* path);
    int RunFile(lua_State* L, const char* path);
    // Makes a shader named name from the script function; null when the script fails.
    cShader* BuildShader(const char* name, const char* script);
    void PlaceShader(int index, cShader* shader);
    // Runs the shader's script into its description; false when EndShader was not reached.
    bool RunShaderScript(cShader* shader, const char* function);
    // Builds the BSP copy of source in the slot; false when the script fails.
    bool BuildBspCopy(int source, int slot);
    void DestroySlot(int index);
    cShaderPass* FindPass(int index, int group, int pass) const;
    // Calls the function pushed below count arguments.
    int CallPrepared(int count);
    template <class Visit> void ForEachCustomTexture(cShader* shader, Visit visit) const;
    static int LoadHeader(lua_State* L);
    static int ShaderTrace(lua_State* L);

    lua_State* m_pLua = nullptr;
    std::vector<std::string> m_loadedScripts;
    cList<cShader*>* m_pShaders;
    int m_nShaders = 0;
    int m_bLoadTextures = 1;
    float m_fTime = 0.0f;
    std::vector<std::string> m_functionNames;
    std::vector<tCustomTexture> m_customTextures;
    m4x4 m_projective = i4x4;
    unsigned m_nFlags = 0;
    int m_bAppGame = 0;
    cShaderFunctionManager* m_pFunctionManager = nullptr;
    bool m_bOwnsFunctionManager = false;
};

extern cShaderManager* shaderManager;
