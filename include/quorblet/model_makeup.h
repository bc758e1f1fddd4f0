// cModelMakeup: a named list of shaders (strokes) that a skin's meshes are drawn with: a mesh's
// shader slot picks the stroke. Shaders load when the makeup is precached and are released by a
// precache pass that did not use it. Reference counted by the skins that hold it.
#pragma once

#include "quorblet/mem_pool.h"

#include <cstdint>
#include <vector>

class cModelFileLoad;
class cModelFileSave;

// Longest makeup and shader names; a file naming longer ones is damaged.
constexpr int MODEL_MAKEUP_NAME_MAX = 23;
constexpr int MODEL_SHADER_NAME_MAX = 31;

struct tMakeupStroke
{
    char name[MODEL_SHADER_NAME_MAX + 1];
    int shader; // -1 while not loaded
    unsigned blend;
};

class cModelMakeup
{
    QB_POOLED_CLASS()

public:
    // Reference count 1, no strokes.
    static cModelMakeup* Create();
    static void Destroy(cModelMakeup*& makeup);

    cModelMakeup(const cModelMakeup&) = delete;
    cModelMakeup& operator=(const cModelMakeup&) = delete;

    // The name, the stroke count and the shader names: 0 (logged, the makeup left as it was) when
    // one runs past the chunk or a name is too long.
    virtual int Load(cModelFileLoad* file);
    virtual void Save(cModelFileSave* file) const;
    // Releases every loaded shader.
    virtual ~cModelMakeup();

    // The strokes copied, each loaded shader with one more reference; reference count 1.
    cModelMakeup* Clone() const;
    void AddRef() { ++m_nRefCount; }
    // The count after the decrement.
    int Release() { return --m_nRefCount; }
    int GetRefCount() const { return m_nRefCount; }

    // Cut to 23 characters.
    void SetName(const char* name);
    const char* GetName() const { return m_szName; }
    uint16_t GetShaderCount() const { return static_cast<uint16_t>(m_strokes.size()); }
    int GetShader(int index) const { return m_strokes[index].shader; }
    const char* GetShaderName(int index) const { return m_strokes[index].name; }
    const tMakeupStroke& GetStroke(int index) const { return m_strokes[index]; }
    unsigned GetBlend() const { return m_nBlend; }
    unsigned GetBlend(int index) const { return m_strokes[index].blend; }
    // Ignoring case; -1 when none.
    int FindShader(const char* name) const;
    // Releases the stroke's shader and, for a non-empty name, loads the named one.
    void SetShader(int index, const char* name);
    // The new stroke's index; a name already held is fatal.
    int AddShader(const char* name);
    // Only the last stroke; its shader is not released.
    void RemoveShader(int index);

    void BeginPrecache() { m_nUsage = 0; }
    // Unused since BeginPrecache: releases the shaders and returns true.
    bool EndPrecache();
    bool IsPrecached() const { return m_nUsage != 0; }
    // Loads the shaders not loaded yet and counts a use: 1, or 0 without a shader manager.
    int Precache();
    void Dump() const;

private:
    cModelMakeup() = default;

    void ReleaseShader(tMakeupStroke& stroke);
    void ReleaseShaders();

    char m_szName[MODEL_MAKEUP_NAME_MAX + 1] = {};
    std::vector<tMakeupStroke> m_strokes;
    unsigned m_nBlend = 0;
    unsigned m_nUsage = 0;
    int m_nRefCount = 1;
};
