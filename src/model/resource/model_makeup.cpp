// cModelMakeup: strokes, their shaders, precaching and the makeup record of skin files.
#include "quorblet/model_makeup.h"

#include "quorblet/model_file.h"
#include "quorblet/model_log.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

#include <cstring>
#include <strings.h>

// Keeps a named list of strokes, each a shader name with a handle that stays -1 until the shader
// is loaded. Load and AddShader record names alone; Precache turns them into handles, gathers
// their blend bits and counts a use, while SetShader loads at once. Handles are counted references
// in the shader manager, so clones add their own, and the destructor, a reload or an EndPrecache
// without uses gives them back. The file holds just the names.
QB_DEFINE_CLASS_POOL(cModelMakeup, 64, 4);

namespace
{
// A name that fits the field: 0 (logged) when it is too long.
int ReadMakeupName(cModelFileLoad* file, char* field, int maxLength, const char* what)
{
    // The name is read into a buffer of the full string size and measured before the copy, so
    // field must have room for maxLength characters and the terminator.
    char name[MODEL_STRING_MAX + 2];
    if (!file->ReadStaticString(name)) return 0;
    if (std::strlen(name) > static_cast<size_t>(maxLength))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Makeup: %s '%s' is longer than %d characters\n", what, name,
                                maxLength);
        return 0;
    }
    std::strcpy(field, name);
    return 1;
}

tMakeupStroke NewStroke(const char* name)
{
    // The zero fill supplies the terminator when strncpy cuts a long name at
    // MODEL_SHADER_NAME_MAX.
    tMakeupStroke stroke{};
    std::strncpy(stroke.name, name ? name : "", MODEL_SHADER_NAME_MAX);
    stroke.shader = -1;
    return stroke;
}
} // namespace

cModelMakeup* cModelMakeup::Create()
{
    return new cModelMakeup;
}

void cModelMakeup::Destroy(cModelMakeup*& makeup)
{
    delete makeup;
    makeup = nullptr;
}

cModelMakeup::~cModelMakeup()
{
    ReleaseShaders();
}

void cModelMakeup::ReleaseShader(tMakeupStroke& stroke)
{
    // A handle the manager no longer knows is just forgotten. Resetting it to -1 makes a second
    // release harmless.
    if (stroke.shader != -1 && shaderManager && shaderManager->GetShader(stroke.shader))
        shaderManager->DeleteShader(stroke.shader);
    stroke.shader = -1;
    stroke.blend = 0;
}

void cModelMakeup::ReleaseShaders()
{
    for (tMakeupStroke& stroke : m_strokes)
        ReleaseShader(stroke);
}

int cModelMakeup::Load(cModelFileLoad* file)
{
    char name[MODEL_MAKEUP_NAME_MAX + 1];
    uint16_t count = 0;
    if (!ReadMakeupName(file, name, MODEL_MAKEUP_NAME_MAX, "name") || file->Read(&count, 1) != 1) return 0;
    // Every shader name takes at least its length byte.
    if (count > file->GetRemaining())
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Makeup %s: %u shaders do not fit the file\n", name, count);
        return 0;
    }
    // Names are read into a local list, so a failure part way leaves the makeup with its old name,
    // strokes and shaders.
    std::vector<tMakeupStroke> strokes(count, NewStroke(""));
    for (tMakeupStroke& stroke : strokes)
        if (!ReadMakeupName(file, stroke.name, MODEL_SHADER_NAME_MAX, "shader name")) return 0;
    // Must come before the move below, which discards the old strokes and their handles.
    ReleaseShaders();
    std::strcpy(m_szName, name);
    m_strokes = std::move(strokes);
    m_nBlend = 0;
    return 1;
}

void cModelMakeup::Save(cModelFileSave* file) const
{
    file->WriteString(m_szName);
    file->Write(GetShaderCount());
    for (const tMakeupStroke& stroke : m_strokes)
        file->WriteString(stroke.name);
}

cModelMakeup* cModelMakeup::Clone() const
{
    cModelMakeup* clone = Create();
    clone->m_strokes = m_strokes;
    // The copied strokes share the source's handles, and both makeups will release them, so the
    // clone takes a reference for each stroke, even where two strokes use the same shader.
    for (const tMakeupStroke& stroke : m_strokes)
        if (cShader* shader = shaderManager ? shaderManager->GetShader(stroke.shader) : nullptr) shader->AddRef();
    clone->m_nBlend = m_nBlend;
    std::strcpy(clone->m_szName, m_szName);
    return clone;
}

void cModelMakeup::SetName(const char* name)
{
    std::memset(m_szName, 0, sizeof(m_szName));
    std::strncpy(m_szName, name ? name : "", MODEL_MAKEUP_NAME_MAX);
}

// Matches without regard to case and returns the first hit; a null name gives -1.
int cModelMakeup::FindShader(const char* name) const
{
    for (size_t i = 0; i < m_strokes.size(); ++i)
        if (name && strcasecmp(m_strokes[i].name, name) == 0) return static_cast<int>(i);
    return -1;
}

// An empty or null name leaves the stroke in place with no shader, so the indices of the others
// hold. The blend stays 0 until the next Precache.
void cModelMakeup::SetShader(int index, const char* name)
{
    tMakeupStroke& stroke = m_strokes[index];
    ReleaseShader(stroke);
    std::memset(stroke.name, 0, sizeof(stroke.name));
    if (!name || !*name) return;
    if (shaderManager) stroke.shader = shaderManager->LoadShader(name);
    std::strncpy(stroke.name, name, MODEL_SHADER_NAME_MAX);
}

int cModelMakeup::AddShader(const char* name)
{
    if (FindShader(name) != -1) QB_FATAL(MESHMAN_CHANNEL, "Shader %s already exists in makeup %s.\n", name, m_szName);
    m_strokes.push_back(NewStroke(name));
    return static_cast<int>(m_strokes.size()) - 1;
}

void cModelMakeup::RemoveShader(int index)
{
    // Just the last stroke can go, since removing an earlier one would shift the indices after it.
    // Other indices change nothing.
    QB_ASSERT(index == static_cast<int>(m_strokes.size()) - 1);
    if (index == static_cast<int>(m_strokes.size()) - 1) m_strokes.pop_back();
}

bool cModelMakeup::EndPrecache()
{
    // Shaders stay loaded while the use count is not zero; true tells the caller that they were
    // released.
    if (m_nUsage) return false;
    ReleaseShaders();
    return true;
}

int cModelMakeup::Precache()
{
    if (!shaderManager) return 0;
    // Rebuilt from zero as the OR of the strokes' blends, so blends of 1 and 4 give 5 and bits of
    // replaced shaders do not linger.
    m_nBlend = 0;
    for (size_t i = 0; i < m_strokes.size(); ++i)
    {
        tMakeupStroke& stroke = m_strokes[i];
        // Strokes that have a handle are not loaded again, which would take another reference. One
        // that fails is logged and keeps -1, so the next Precache retries it, and the call still
        // returns 1.
        if (stroke.shader == -1) stroke.shader = shaderManager->LoadShader(stroke.name);
        if (stroke.shader == -1)
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Could not load shader %s from makeup %s index %d\n",
                                    stroke.name, m_szName, static_cast<int>(i));
        if (const cShader* shader = shaderManager->GetShader(stroke.shader))
        {
            stroke.blend = shader->GetBlend();
            m_nBlend |= stroke.blend;
        }
    }
    ++m_nUsage;
    return 1;
}

void cModelMakeup::Dump() const
{
    // One loaded stroke is enough for YES, even if others failed to load.
    bool loaded = false;
    for (const tMakeupStroke& stroke : m_strokes)
        loaded = loaded || stroke.shader != -1;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "\t\tMakeup: %s\n", m_szName);
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "\t\tUsage: %u\n", m_nUsage);
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "\t\tPrecached: %s\n", loaded ? "YES" : "NO");
}
