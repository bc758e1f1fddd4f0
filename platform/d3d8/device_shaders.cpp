// Vertex and pixel shaders, their constants and the programs they draw with.
#include "d3d8/device.h"

#include "d3d8/texture.h"
#include "quorblet/debug_system.h"

#include <cstring>

namespace platform::d3d8
{
namespace
{
// Copies count registers of four floats between a register file and caller memory.
template <typename tFile>
bool CopyRegisters(tFile& file, DWORD first, DWORD count, void* to, const void* from)
{
    // The callers pass exactly one of to and from, and the null one stands for the register file.
    // That way one function serves both setting and getting.
    const DWORD size = DWORD(std::size(file));
    // The range is tested by subtraction because first + count could wrap. In a file of 96
    // registers, first = 90 with count = 0xFFFFFFFF would add up to 89 and seem to fit, while 96 -
    // 90 = 6 refuses it.
    if ((!to && !from) || first > size || count > size - first) return false;
    std::memcpy(to ? to : &file[first], from ? from : &file[first], size_t(count) * sizeof file[0]);
    return true;
}
} // namespace

// The last argument, the usage, is ignored.
HRESULT cDevice::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD)
{
    return m_shaders.CreateVertex(declaration, function, handle);
}

HRESULT cDevice::DeleteVertexShader(DWORD handle)
{
    // An unknown handle is refused before anything else is touched, so a failed call leaves
    // programs and bindings as they were.
    if (!m_shaders.DeleteVertex(handle)) return D3DERR_INVALIDCALL;
    m_programs.ForgetShader(handle);
    // The current program may be one built from this shader. Dropping the pointer and marking it
    // dirty makes the next draw look a program up again.
    m_program = nullptr;
    m_programDirty = true;
    // CurrentVertexArray can return 0, so ~0u is used as the value that matches neither 0 nor a
    // real array.
    m_vertexArray = ~0u; // its vertex array is gone
    // m_fvf holds either a vertex format code or a shader handle. Clearing it keeps FindProgram
    // from looking up the deleted handle.
    if (m_fvf == handle) m_fvf = 0;
    return D3D_OK;
}

HRESULT cDevice::SetVertexShaderConstant(DWORD firstRegister, const void* data, DWORD count)
{
    // The flag below is set only after a successful copy. A refused range changes neither the
    // registers nor the need for an upload.
    if (!data || !CopyRegisters(m_constants.vertex, firstRegister, count, nullptr, data))
        return D3DERR_INVALIDCALL;
    m_vertexConstantsDirty = true;
    return D3D_OK;
}

HRESULT cDevice::GetVertexShaderConstant(DWORD firstRegister, void* data, DWORD count)
{
    return data && CopyRegisters(m_constants.vertex, firstRegister, count, data, nullptr)
               ? D3D_OK
               : D3DERR_INVALIDCALL;
}

HRESULT cDevice::CreatePixelShader(const DWORD* function, DWORD* handle)
{
    return m_shaders.CreatePixel(function, handle);
}

HRESULT cDevice::SetPixelShader(DWORD handle)
{
    // Setting the current shader again keeps the program, which avoids a needless lookup at the
    // next draw.
    if (handle == m_pixelShader) return D3D_OK;
    // Handle 0 means no pixel shader and needs no lookup. The fragment side is then generated from
    // the stage states.
    if (handle && !m_shaders.Pixel(handle)) return D3DERR_INVALIDCALL;
    m_pixelShader = handle;
    m_programDirty = true;
    return D3D_OK;
}

HRESULT cDevice::GetPixelShader(DWORD* handle)
{
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = m_pixelShader;
    return D3D_OK;
}

HRESULT cDevice::DeletePixelShader(DWORD handle)
{
    // The steps match DeleteVertexShader, except that a pixel shader has no vertex array to
    // invalidate.
    if (!m_shaders.DeletePixel(handle)) return D3DERR_INVALIDCALL;
    m_programs.ForgetShader(handle);
    m_program = nullptr;
    m_programDirty = true;
    if (m_pixelShader == handle) m_pixelShader = 0;
    return D3D_OK;
}

HRESULT cDevice::SetPixelShaderConstant(DWORD firstRegister, const void* data, DWORD count)
{
    if (!data || !CopyRegisters(m_constants.pixel, firstRegister, count, nullptr, data))
        return D3DERR_INVALIDCALL;
    // The pixel side counts versions where the vertex side sets a flag, so a reader can compare
    // the count with the one it last saw.
    ++m_pixelConstantsVersion;
    return D3D_OK;
}

HRESULT cDevice::GetPixelShaderConstant(DWORD firstRegister, void* data, DWORD count)
{
    return data && CopyRegisters(m_constants.pixel, firstRegister, count, data, nullptr) ? D3D_OK
                                                                                         : D3DERR_INVALIDCALL;
}

// With shaders the key holds the handles and what the pixel side depends on: the stages'
// textures and coordinate sets (and their operations without a pixel shader), alpha test, fog
// (the vertex shader's fog factor) and shading.
tProgramKey cDevice::BuildShaderProgramKey() const
{
    tProgramKey key;
    // FindProgram calls this only after IsShaderHandle has accepted m_fvf, so the value is a
    // handle here and not a format code.
    key.vertexShader = m_fvf;
    key.pixelShader = m_pixelShader;
    const DWORD* states = m_renderStates;
    // The function enters the key only while the test is on. Changing it with the test off
    // therefore gives the same key and no extra program.
    if (states[D3DRS_ALPHATESTENABLE]) key.alphaFunction = states[D3DRS_ALPHAFUNC];
    key.flatShading = states[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    if (states[D3DRS_FOGENABLE]) key.fog = kFogLinear;
    // Specular is added by the generated fragment program. With a pixel shader the key leaves it
    // at 0, so toggling the state does not split the cache.
    key.specular = !m_pixelShader && states[D3DRS_SPECULARENABLE] ? 1 : 0;
    for (DWORD stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage)
    {
        const DWORD* stageStates = m_stageStates[stage];
        // With a pixel shader, each of the first kPixelTextures stages is recorded whatever its
        // operation. Without one, the first disabled stage ends the chain: if stage 2 is disabled,
        // a texture on stage 3 does not enter the key.
        if (m_pixelShader ? stage >= kPixelTextures : stageStates[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        tStageKey& stageKey = key.stages[stage];
        if (m_textures[stage])
            stageKey.texture = StorageOf(m_textures[stage].Get()).Cube() ? kTextureCube : kTexture2D;
        // The low 16 bits hold the coordinate set, the high bits how fixed-function coordinates
        // are generated, which does not apply to a vertex shader. 0x00020001 becomes set 1.
        stageKey.texCoordIndex = stageStates[D3DTSS_TEXCOORDINDEX] & 0xFFFF;
        stageKey.transformFlags = stageStates[D3DTSS_TEXTURETRANSFORMFLAGS];
        if (!m_pixelShader) FillStageOperations(stage, stageKey);
    }
    return key;
}

tProgram* cDevice::FindProgram()
{
    // A format code takes the generated route, a shader handle the translated one. Both end in the
    // same cache, and null means that nothing can be drawn with the current state.
    if (!cShaderTable::IsShaderHandle(m_fvf))
    {
        const tVertexLayout* layout = m_vertexArrays.Layout(m_fvf);
        if (m_pixelShader)
        {
            cDebugSystem::SendToLog(0, "Pixel shaders draw only with a vertex shader\n");
            return nullptr;
        }
        if (!layout) return nullptr;
        const tProgramKey key = BuildProgramKey();
        // The sources are made in a callback, so Find can leave them unmade when it already has
        // the key. The callback captures key and layout by reference and must not be kept beyond
        // this call.
        return m_programs.Find(
            key,
            [&] {
                return tProgramSources{GenerateVertexShader(key, *layout), GenerateFragmentShader(key)};
            });
    }
    const tVertexShader* vertex = m_shaders.Vertex(m_fvf);
    const tPixelShader* pixel = m_shaders.Pixel(m_pixelShader);
    // A missing pixel shader is an error only if a handle is set. With handle 0, pixel is null on
    // purpose and the fragment shader is generated.
    if (!vertex || (m_pixelShader && !pixel)) return nullptr;
    const tProgramKey key = BuildShaderProgramKey();
    return m_programs.Find(key,
                           [&]
                           {
                               return tProgramSources{TranslateVertexShader(vertex->program, key),
                                                      pixel ? TranslatePixelShader(pixel->program, key)
                                                            : GenerateFragmentShader(key)};
                           });
}

GLuint cDevice::CurrentVertexArray()
{
    // The split is the one FindProgram makes: format codes have arrays in m_vertexArrays, while
    // each vertex shader carries its own.
    if (!cShaderTable::IsShaderHandle(m_fvf)) return m_vertexArrays.Find(m_fvf);
    const tVertexShader* vertex = m_shaders.Vertex(m_fvf);
    return vertex ? vertex->vertexArray : 0;
}

bool cDevice::UploadVertexConstants()
{
    // The whole register file is pushed even if one register changed, because each push gets its
    // own place in the ring. A failed push leaves the flag set, so the upload can be tried again.
    m_vertexConstantsDirty = !PushUniforms(m_vertexConstantRing, kVertexConstantBinding, m_constants.vertex,
                                           sizeof m_constants.vertex);
    return !m_vertexConstantsDirty;
}

bool cDevice::PushUniforms(cStreamRing& ring, GLuint binding, const void* data, UINT bytes)
{
    // The offset goes straight to glBindBufferRange, so the ring must hand out offsets that meet
    // GL's uniform buffer alignment.
    const GLintptr offset = ring.Push(data, bytes);
    if (offset == cStreamRing::kFailed) return false;
    glBindBufferRange(GL_UNIFORM_BUFFER, binding, ring.Buffer(), offset, GLsizeiptr(bytes));
    return true;
}
} // namespace platform::d3d8
