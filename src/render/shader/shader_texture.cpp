// cShaderTexture: frames loaded from a description, reference moves and the current frame.
#include "quorblet/shader_texture.h"

#include "quorblet/shader.h"
#include "quorblet/shader_function.h"
#include "quorblet/shader_interface.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"
#include "render/shader/shader_release.h"

#include <cmath>
#include <cstdlib>

namespace
{
// The texture of the shader manager's custom entry of the type, numbered by the name; -1 when none.
int FindCustomTexture(_tCustomTextureType type, const char* number)
{
    if (!shaderManager) return -1;
    const int entry =
        shaderManager->FindCustomTexture(type, static_cast<int>(std::strtol(number, nullptr, 10)));
    return entry >= 0 ? shaderManager->GetCustomTextureIndex(entry) : -1;
}

void AddTextureRef(int texture)
{
    // The manager counts a reference per load; a second load by index is its own reference.
    if (texture != -1 && texture != TEXTURE_NONE_INDEX && textureManager)
        if (cTexture* t = textureManager->GetTexture(texture)) t->AddRef();
}

void ReleaseTexture(int texture)
{
    if (texture != -1 && textureManager) textureManager->DeleteTexture(texture);
}
} // namespace

void cShaderTexture::Destroy(cShaderTexture*& texture)
{
    delete texture;
    texture = nullptr;
}

cShaderTexture::~cShaderTexture()
{
    for (int i = 0; i < m_textures.Count(); ++i)
        ReleaseTexture(m_textures[i]);
    ReleaseShaderFunction(m_pIndexFunction);
}

int cShaderTexture::LoadEntry(const tShaderInterfaceTexture& record) const
{
    if (record.flags & TEXTURE_LIGHTMAP) return TEXTURE_NONE_INDEX;
    // Custom textures come from the game through the shader manager; until it supplies one the
    // frame stays empty.
    if (record.flags & TEXTURE_CUSTOM)
    {
        const int texture = FindCustomTexture(m_customType, record.name.c_str());
        AddTextureRef(texture);
        return texture;
    }
    if (!cShader::m_bLoadTexture || !textureManager) return -1;
    return textureManager->LoadTexture(static_cast<_tRenderTextureLoadingSource>(record.loadingSource),
                                       record.flags, record.name.c_str(), nullptr, record.width,
                                       record.height, 0);
}

void cShaderTexture::SetInterfaceTexture(const cShaderInterfaceTexture& description)
{
    m_customType = description.customType;
    for (const tShaderInterfaceTexture& record : description.textures)
        m_textures.Add(LoadEntry(record));
    SetIndexFunction(description.animationIndex.CreateFunction());
    for (int axis = 0; axis < 3; ++axis)
        m_addressModes[axis] = description.addressModes[axis];
}

void cShaderTexture::SetTexture(int frame, int texture)
{
    if (frame < 0 || frame >= m_textures.Count()) return;
    ReleaseTexture(m_textures[frame]);
    m_textures[frame] = texture;
    AddTextureRef(texture);
}

void cShaderTexture::SetIndexFunction(cShaderFunction* function)
{
    ReleaseShaderFunction(m_pIndexFunction);
    m_pIndexFunction = function;
}

int cShaderTexture::GetCurrentTexture()
{
    const int frames = m_textures.Count();
    if (frames == 0) return -1;
    const float value = m_pIndexFunction ? m_pIndexFunction->GetValue() : 0.0f;
    if (value != m_fCachedValue)
    {
        m_fCachedValue = value;
        // A mirrored wave swings below zero and a repaired index reads 1.0: the magnitude picks
        // the frame and the last frame bounds it.
        const float scaled = std::fabs(value) * static_cast<float>(frames);
        m_nCachedFrame = scaled < static_cast<float>(frames) ? static_cast<int>(scaled) : frames - 1;
    }
    return m_textures[m_nCachedFrame];
}
