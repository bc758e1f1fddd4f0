// cShaderTexture: the texture of a stage: one texture-manager index per frame of an animated
// texture (-1 none, TEXTURE_NONE_INDEX a light-map slot), the index function that picks the
// current frame, the address modes and the custom texture type. It holds one texture reference per
// real entry and one function reference, released when it is destroyed.
#pragma once

#include "quorblet/list.h"
#include "quorblet/mem_pool.h"
#include "quorblet/shader_types.h"

class cShaderFunction;
struct cShaderInterfaceTexture;

class cShaderTexture
{
    QB_POOLED_CLASS()

public:
    static cShaderTexture* Create() { return new cShaderTexture; }
    // Destroys it and nulls the pointer; null is ignored.
    static void Destroy(cShaderTexture*& texture);

    virtual ~cShaderTexture();
    cShaderTexture(const cShaderTexture&) = delete;
    cShaderTexture& operator=(const cShaderTexture&) = delete;

    // Appends the description's frames (loading each through the texture manager while shaders
    // load textures), its index function and its address modes.
    void SetInterfaceTexture(const cShaderInterfaceTexture& description);
    // Moves the frame's reference from its old texture to the new one.
    virtual void SetTexture(int frame, int texture);
    // Appends an entry whose reference the caller hands over.
    void AddTexture(int texture) { m_textures.Add(texture); }

    int GetNumTextures() const { return m_textures.Count(); }
    int GetTexture(int frame) const { return m_textures[frame]; }
    int* GetTextureAddr(int frame) { return &m_textures[frame]; }
    // The frame the index function selects, always inside the list (-1 for an empty list).
    int GetCurrentTexture();

    cShaderFunction* GetIndexFunction() const { return m_pIndexFunction; }
    // Takes over the caller's reference, releasing the function held before.
    void SetIndexFunction(cShaderFunction* function);
    int GetAddressMode(int axis) const { return m_addressModes[axis]; }
    void SetAddressMode(int axis, int mode) { m_addressModes[axis] = mode; }
    _tCustomTextureType GetCustomTextureType() const { return m_customType; }
    void SetCustomTextureType(_tCustomTextureType type) { m_customType = type; }

private:
    cShaderTexture() = default;
    int LoadEntry(const struct tShaderInterfaceTexture& record) const;

    cList<int> m_textures{1, 1};
    cShaderFunction* m_pIndexFunction = nullptr;
    float m_fCachedValue = 777.0f;
    int m_nCachedFrame = 0;
    int m_addressModes[3] = {SHADER_WRAP, SHADER_WRAP, SHADER_WRAP};
    _tCustomTextureType m_customType = 0;
};
