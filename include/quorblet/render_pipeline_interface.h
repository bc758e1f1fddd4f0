// cRenderPipelineInterface: what a shader script may set on a pipeline: its script states
// (unsigned values with defaults), its script parameters (shader functions with default values),
// how many stage textures it takes, and the size and default content of its per-shader parameter
// block. A state's or parameter's position is the number scripts address it by. Each built-in
// interface class has a registration record in a table of at most 32, filled at library load.
#pragma once

class cRenderPipelineInterface;
class cRenderPipelineParam;
class cRenderPipelineScriptParam;

// The registration record of an interface class.
struct tPipelineInterfaceRepl
{
    const char* name;       // the pipeline name shaders use; null for the base record
    const char* rigidRSD;   // default stream-data class of rigid meshes (device extension added by users)
    const char* skinnedRSD; // ... and of skinned meshes; null = none
    cRenderPipelineInterface* (*create)();
};

constexpr int MAX_PIPELINE_INTERFACES = 32;
extern tPipelineInterfaceRepl* g_arrPipelineInterfaces[MAX_PIPELINE_INTERFACES];
extern int g_nPipelineInterfaces;

class cRenderPipelineInterface
{
public:
    struct tRenderPipelineState
    {
        const char* name;
        unsigned defaultValue;
    };
    // The default function: a shader function kind by its script name, and up to four
    // values.
    struct tRenderPipelineParam
    {
        const char* name;
        const char* functionName;
        int count;
        float values[4];
    };

    static tPipelineInterfaceRepl m_replicator;
    static cRenderPipelineInterface* CreateObject()
    {
        return new cRenderPipelineInterface(0, nullptr, 0, nullptr);
    }

    cRenderPipelineInterface(int states, const tRenderPipelineState* stateTable, int params,
                             const tRenderPipelineParam* paramTable)
        : m_nStates(states), m_pStates(stateTable), m_nParams(params), m_pParams(paramTable)
    {
    }
    cRenderPipelineInterface(const cRenderPipelineInterface&) = delete;
    cRenderPipelineInterface& operator=(const cRenderPipelineInterface&) = delete;

    virtual const tPipelineInterfaceRepl* GetReplicator() { return &m_replicator; }
    virtual ~cRenderPipelineInterface() = default;
    virtual int GetNumScriptStates() { return m_nStates; }
    // Null outside the table.
    virtual const char* GetScriptStateName(int position);
    virtual int GetNumScriptParams() { return m_nParams; }
    virtual const char* GetScriptParamName(int position);
    // Exact (case-sensitive) name; -1 when none.
    virtual int GetScriptStateIndex(const char* name);
    virtual int GetScriptParamIndex(const char* name);
    virtual int GetParamSize() { return 0; }
    virtual int GetNumMinScriptTextures() { return 0; }
    virtual int GetNumMaxScriptTextures() { return 0; }
    // Bit i set: texture i is loaded.
    virtual unsigned GetTexturesLoadMask(cRenderPipelineScriptParam* /*scriptParam*/) { return 0xFFFFFFFFu; }
    virtual void SetDefaultScriptStates(cRenderPipelineScriptParam* scriptParam);
    // Each parameter's default function made through the shader function manager.
    virtual void SetDefaultScriptFunctions(cRenderPipelineScriptParam* scriptParam);
    virtual void SetDefaultPipelineParam(cRenderPipelineParam* /*param*/) {}

    // --- the registry ---
    // Stores the record at the next position and returns it (the class's identifier); -1 when the
    // table is full (after the assertion).
    static int RegisterPipelineInterface(tPipelineInterfaceRepl* record);
    static int GetNumPipelineInterfaces() { return g_nPipelineInterfaces; }
    static tPipelineInterfaceRepl* GetPipelineInterfaceRepl(int position);
    // The first record with that exact name; the unnamed base record is never found.
    static tPipelineInterfaceRepl* FindPipelineInterfaceRepl(const char* name);

protected:
    int m_nStates;
    const tRenderPipelineState* m_pStates;
    int m_nParams;
    const tRenderPipelineParam* m_pParams;
};
