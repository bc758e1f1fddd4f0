// cRSD: the per-class instance counts and default shaders shared by every stream-data class.
#include "quorblet/rsd.h"

#include "quorblet/render_shader_link.h"

#include <new>

// Counts the live instances of a class and loads its default shader on first request, keeping the
// result until the last instance goes. The helpers take both values by reference, so a class can
// pass its own pair.
int cRSD::m_nNumInstances = 0;
int cRSD::m_nDefaultShader = cRSD::DEFAULT_SHADER_UNKNOWN;

void cRSD::DeleteFunction()
{
    ReleaseClassInstance(m_nNumInstances, m_nDefaultShader);
    delete this;
}

int cRSD::GetDefaultShader()
{
    return LoadDefaultShader(m_nDefaultShader, GetDefaultShaderName());
}

void* cRSD::InstanceFunction()
{
    return CountInstance(new (std::nothrow) cRSD, m_nNumInstances);
}

void* cRSD::CountInstance(cRSD* made, int& instances)
{
    if (made) ++instances;
    return made;
}

void cRSD::ReleaseClassInstance(int& instances, int& defaultShader)
{
    // The decrement happens on every call; only the step from 1 to 0 goes on to the shader.
    if (instances-- != 1 || defaultShader == DEFAULT_SHADER_UNKNOWN) return;
    if (defaultShader != NO_DEFAULT_SHADER && tRenderShaderLink::DeleteShader)
        tRenderShaderLink::DeleteShader(defaultShader);
    defaultShader = DEFAULT_SHADER_UNKNOWN;
}

int cRSD::LoadDefaultShader(int& defaultShader, const char* name)
{
    if (defaultShader != DEFAULT_SHADER_UNKNOWN) return defaultShader;
    // A missing name or loader is remembered too, so later calls return early.
    defaultShader =
        name && tRenderShaderLink::LoadShader ? tRenderShaderLink::LoadShader(name) : NO_DEFAULT_SHADER;
    return defaultShader;
}
