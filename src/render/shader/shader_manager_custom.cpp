// Custom textures the game supplies to shaders by type (projective textures are type 1), and the
// projective matrix of projective stages.
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader.h"
#include "quorblet/shader_deformation.h"
#include "quorblet/shader_manager.h"
#include "quorblet/shader_pass.h"
#include "quorblet/shader_texture.h"
#include "quorblet/texture_manager.h"

#include <cctype>
#include <cstring>

namespace
{
// Upper case, forward slashes, no leading slash, at most the longest path kept.
std::string CustomTexturePath(const char* path)
{
    // strnlen stops at the limit even when no terminator comes first, so path may be longer than
    // what is kept but must not be null. A path such as \maps\glow.tga ends up as MAPS/GLOW.TGA.
    std::string text(path, strnlen(path, cShaderManager::MAX_PATH_LENGTH));
    for (char& c : text)
        c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // For a path of nothing but slashes the search gives npos, and erase then empties the whole
    // string.
    text.erase(0, text.find_first_not_of('/'));
    return text;
}

int LoadCustomTexture(const char* path, int validate)
{
    if (!textureManager) return -1;
    return textureManager->LoadTexture(TEXTURE_SOURCE_FILE, 0, CustomTexturePath(path).c_str(), nullptr, -1,
                                       -1, validate);
}
} // namespace

// Visits textures in the one place where the shader keeps them: the script parameters of a
// pipeline shader, otherwise the stages of its passes. Null textures are skipped, so a visitor can
// take a reference without checking.
template <class Visit> void cShaderManager::ForEachCustomTexture(cShader* shader, Visit visit) const
{
    if (shader->GetRenderPipeline())
    {
        const cRenderPipelineScriptParam* param = shader->GetRenderPipelineScriptParam();
        for (int i = 0; param && i < param->GetNumTextures(); ++i)
            if (cShaderTexture* texture = param->GetTexture(i)) visit(*texture);
        return;
    }
    for (int p = 0; p < shader->GetNumPasses(); ++p)
        for (int s = 0; s < shader->GetPass(p)->GetNumStages(); ++s)
            if (cShaderTexture* texture = shader->GetPass(p)->GetStage(s)->GetShaderTexture())
                visit(*texture);
}

int cShaderManager::AddCustomTexture(_tCustomTextureType type, const char* path)
{
    if (!path) return -1;
    // Asked before the push below, because afterwards the new entry itself would be found and the
    // waiting frames would stay empty.
    const bool first = FindCustomTexture(type, 0) == -1;
    const int texture = LoadCustomTexture(path, 1);
    if (texture == -1) return -1;
    m_customTextures.push_back({texture, type});
    // The first texture of a type fills the frames that were waiting for one.
    if (first)
        for (int i = 0; i < m_pShaders->Count(); ++i)
            if (cShader* shader = (*m_pShaders)[i]) ReplaceCustomTexture(shader, -1, type, texture);
    return GetNumCustomTextures() - 1;
}

void cShaderManager::SetCustomTexture(int entry, _tCustomTextureType type, const char* path)
{
    if (entry < 0 || entry >= GetNumCustomTextures()) return;
    // A copy, since the entry is overwritten and may be popped while its old texture and type are
    // still needed to find the frames.
    const tCustomTexture old = m_customTextures[entry];
    tCustomTexture& current = m_customTextures[entry];
    if (old.texture != -1 && textureManager) textureManager->DeleteTexture(old.texture);
    current.texture = -1;
    if (path && *path)
    {
        current.texture = LoadCustomTexture(path, 0);
        current.type = type;
    }
    else
        current.type = 0;
    // Copied out before the trimming, which can pop the entry that current refers to.
    const int texture = current.texture;
    // Only free entries at the end go; one in the middle stays as a hole so that later entries
    // keep their index. With types 1, 0, 2, freeing the last leaves a single entry.
    while (!m_customTextures.empty() && m_customTextures.back().type == 0)
        m_customTextures.pop_back();
    // An old texture of -1 would match every empty frame of that type, not just frames this entry
    // had filled.
    if (old.texture == -1) return;
    for (int i = 0; i < m_pShaders->Count(); ++i)
        if (cShader* shader = (*m_pShaders)[i]) ReplaceCustomTexture(shader, old.texture, old.type, texture);
}

// Counts matches up to n and falls back to the first when there are fewer. With types 1, 2, 1 and
// a search for type 1, n = 1 gives entry 2 and n = 5 gives entry 0; -1 means that no entry has the
// type.
int cShaderManager::FindCustomTexture(_tCustomTextureType type, int n) const
{
    int first = -1;
    int seen = 0;
    for (int i = 0; i < GetNumCustomTextures(); ++i)
    {
        if (m_customTextures[i].type != type) continue;
        if (seen++ == n) return i;
        if (first == -1) first = i;
    }
    return first;
}

// Type 0 clears the whole list.
void cShaderManager::ClearCustomTextures(_tCustomTextureType type)
{
    // From the end: freeing an entry may shorten the list behind it.
    for (int i = GetNumCustomTextures() - 1; i >= 0; --i)
        if (i < GetNumCustomTextures() && (type == 0 || m_customTextures[i].type == type))
            SetCustomTexture(i, 0, nullptr);
}

void cShaderManager::ReplaceCustomTexture(cShader* shader, int oldTexture, _tCustomTextureType type,
                                          int newTexture)
{
    if (!shader) return;
    ForEachCustomTexture(shader,
                         [&](cShaderTexture& texture)
                         {
                             if (texture.GetCustomTextureType() != type) return;
                             // Frames holding something other than the old texture are kept. With
                             // -1 as the old texture this fills the empty frames.
                             for (int f = 0; f < texture.GetNumTextures(); ++f)
                                 if (texture.GetTexture(f) == oldTexture) texture.SetTexture(f, newTexture);
                         });
}

int cShaderManager::IsCustomTextureShader(int index, _tCustomTextureType type) const
{
    cShader* shader = GetShader(index);
    bool found = false;
    if (shader)
        ForEachCustomTexture(shader, [&](cShaderTexture& texture)
                             { found = found || texture.GetCustomTextureType() == type; });
    return found;
}

void cShaderManager::SetProjectiveTexture(int index, int n)
{
    const int a = FindCustomTexture(CUSTOM_TEXTURE_PROJECTIVE, 0);
    const int b = FindCustomTexture(CUSTOM_TEXTURE_PROJECTIVE, n);
    cShader* shader = GetShader(index);
    // An n past the last projective entry falls back to the first one, so a equals b and the
    // shader is left as it is.
    if (a == b || a == -1 || b == -1 || !shader) return;
    ReplaceCustomTexture(shader, m_customTextures[a].texture, CUSTOM_TEXTURE_PROJECTIVE,
                         m_customTextures[b].texture);
}

void cShaderManager::SetProjectiveMatrix(int index, const m4x4& matrix)
{
    cShader* shader = GetShader(index);
    if (!shader || shader->GetRenderPipeline()) return;
    for (int p = 0; p < shader->GetNumPasses(); ++p)
        for (int s = 0; s < shader->GetPass(p)->GetNumStages(); ++s)
        {
            const cShaderStage& stage = *shader->GetPass(p)->GetStage(s);
            const cShaderTexture* texture = stage.GetShaderTexture();
            if (!texture || texture->GetCustomTextureType() != CUSTOM_TEXTURE_PROJECTIVE ||
                stage.GetNumTextureDeformation() == 0)
                continue;
            // Only a stage's first deformation takes the matrix, and its type is tested before the
            // cast because static_cast does not check the object.
            cShaderTextureDeformation* first = stage.GetTextureDeformation(0);
            if (first->GetType() == SHADER_TEXDEF_MATRIX)
                static_cast<cShaderTextureDeformationTextureMatrix*>(first)->SetMat(matrix);
        }
}

void cShaderManager::SetProjectiveMatrix(const m4x4& matrix)
{
    for (int i = 0; i < m_pShaders->Count(); ++i)
        SetProjectiveMatrix(i, matrix);
    // Kept for stages made later: AddInterfaceTextureDeformation starts them from the manager's
    // projective matrix.
    m_projective = matrix;
}
