// Vertex declaration tokens and the vertex arrays built from them.
#include "d3d8/vertex_declaration.h"

#include "d3d8/shader_program.h"

namespace platform::d3d8
{
namespace
{
// Walks a shader's declaration tokens once and turns each register load into an input at a running
// byte offset, then builds a vertex array from that list. DecodeDeclaration checks the order of
// tokens and handles skips, while AddInput checks one load and moves the offset on. Both AddInput
// and CreateVertexArray index kTypeFormats by D3DVSDT type, so the table's order must match that
// enum.
constexpr DWORD kTokenTypeShift = 29;
constexpr DWORD kStreamToken = 1;
constexpr DWORD kStreamDataToken = 2;
constexpr DWORD kTessellatorStream = 1u << 28;
constexpr DWORD kSkip = 1u << 28;
constexpr DWORD kDataTypeShift = 16;
constexpr size_t kMaxDeclarationTokens = 64;

struct tTypeFormat
{
    GLint size;
    GLenum type;
    bool normalized;
    // Kept apart from size because GL_BGRA is a GL constant there, not a component count.
    UINT bytes;
};

// GL's defaults for missing components (0, 0, 0, 1) are the platform's as well.
const tTypeFormat kTypeFormats[] = {
    {1, GL_FLOAT, false, 4},
    {2, GL_FLOAT, false, 8},
    {3, GL_FLOAT, false, 12},
    {4, GL_FLOAT, false, 16},
    {GL_BGRA, GL_UNSIGNED_BYTE, true, 4},
    {4, GL_UNSIGNED_BYTE, false, 4},
    {2, GL_SHORT, false, 4},
    {4, GL_SHORT, false, 8},
};

bool Fail(std::string& error, const char* reason)
{
    error = reason;
    return false;
}

// The type sits in bits 16 to 19 and the register in bits 0 to 4: 0x40020003 loads three floats
// into register 3 and adds 12 bytes.
bool AddInput(DWORD token, tVertexDeclaration& declaration, DWORD& loaded, std::string& error)
{
    const DWORD type = (token >> kDataTypeShift) & 0xF;
    const DWORD inputRegister = token & 0x1F;
    // The type test also keeps the index into kTypeFormats in range.
    if (token & 0x0FF0FFE0u || type > D3DVSDT_SHORT4) return Fail(error, "unknown register load");
    if (inputRegister >= kVertexInputs) return Fail(error, "input register beyond v15");
    if (loaded & 1u << inputRegister) return Fail(error, "input register loaded twice");
    loaded |= 1u << inputRegister;
    declaration.inputs.push_back({inputRegister, D3DVSDT_TYPE(type), declaration.size});
    declaration.size += kTypeFormats[type].bytes;
    return true;
}
} // namespace

bool DecodeDeclaration(const DWORD* tokens, size_t count, tVertexDeclaration& declaration, std::string& error)
{
    // Cleared before any check, so a failed decode leaves only the loads read before the bad
    // token.
    declaration = tVertexDeclaration{};
    if (!tokens) return Fail(error, "no declaration");
    // The end token must be among the first 64, or the decode fails.
    if (count > kMaxDeclarationTokens) count = kMaxDeclarationTokens;
    bool streamSet = false;
    DWORD loaded = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const DWORD token = tokens[i];
        // Tested before the switch because the end token's top three bits would land in the
        // default case. A stream token without loads is accepted and gives size 0.
        if (token == D3DVSD_END()) return streamSet || Fail(error, "declaration names no stream");
        switch (token >> kTokenTypeShift)
        {
        case 0: // nop
            break;
        case kStreamToken:
            // A second stream token is refused even when it names stream 0 again.
            if (token & kTessellatorStream || (token & 0x0FFFFFFF) != 0 || streamSet)
                return Fail(error, "only stream 0 is read");
            streamSet = true;
            break;
        case kStreamDataToken:
            if (!streamSet) return Fail(error, "register load before the stream token");
            if (token & kSkip)
            {
                if (token & 0x0FF0FFFFu) return Fail(error, "unknown skip token");
                // Skips count dwords: 0x50020000 skips 2, so the next input starts 8 bytes further
                // on.
                declaration.size += ((token >> kDataTypeShift) & 0xF) * 4;
            }
            else if (!AddInput(token, declaration, loaded, error))
            {
                return false;
            }
            break;
        default:
            return Fail(error, "tessellator, constant and extension tokens are not taken");
        }
    }
    return Fail(error, "declaration has no end token");
}

GLuint CreateVertexArray(const tVertexDeclaration& declaration)
{
    GLuint vertexArray = 0;
    glCreateVertexArrays(1, &vertexArray);
    for (const tDeclaredInput& input : declaration.inputs)
    {
        const tTypeFormat& format = kTypeFormats[input.type];
        glEnableVertexArrayAttrib(vertexArray, input.inputRegister);
        // This call feeds the shader floats: a colour byte of 255 arrives as 1.0, while UBYTE4 and
        // SHORT values keep their size, 200 as 200.0.
        glVertexArrayAttribFormat(vertexArray, input.inputRegister, format.size, format.type,
                                  format.normalized, input.offset);
        glVertexArrayAttribBinding(vertexArray, input.inputRegister, 0);
    }
    return vertexArray;
}
} // namespace platform::d3d8
