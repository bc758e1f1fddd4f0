// Flexible vertex formats decoded into GL vertex attributes, and one vertex array object per
// format. Attribute locations are fixed, so a generated program fits every format that has
// the inputs it reads.
#pragma once

#include "d3d8/d3d8_constants.h"

#include <epoxy/gl.h>

#include <unordered_map>

namespace platform::d3d8
{
enum tAttributeLocation : GLuint
{
    kPositionLocation = 0,
    kBlendWeightLocation = 1,
    kBlendIndicesLocation = 2,
    kNormalLocation = 3,
    kPointSizeLocation = 4,
    kDiffuseLocation = 5,
    kSpecularLocation = 6,
    kTexCoordLocation = 7, // ... 14, one per coordinate set
};

struct tVertexAttribute
{
    GLuint location;
    GLint size; // components, or GL_BGRA for colours
    GLenum type;
    bool normalized;
    bool integer;
    GLuint offset;
};

// What a format holds, in the order of its bytes.
struct tVertexLayout
{
    DWORD fvf = 0;
    UINT stride = 0;
    bool transformed = false; // XYZRHW: screen positions
    UINT blendWeights = 0;    // floats after the position
    bool blendIndices = false;
    UINT texCoordSets = 0;
    UINT texCoordSizes[8] = {};
    tVertexAttribute attributes[16] = {};
    UINT attributeCount = 0;
};

// False for codes the stand-in does not draw (no position, unknown bits).
bool DecodeFvf(DWORD fvf, tVertexLayout& layout);

// Vertex array objects by format, with the buffer they were last bound to.
class cVertexArrays
{
public:
    cVertexArrays() = default;
    ~cVertexArrays();
    cVertexArrays(const cVertexArrays&) = delete;
    cVertexArrays& operator=(const cVertexArrays&) = delete;

    // Null when the code cannot be decoded.
    const tVertexLayout* Layout(DWORD fvf);
    // The vertex array of a format, created on first use; 0 when the code cannot be decoded.
    GLuint Find(DWORD fvf);

private:
    struct tEntry
    {
        tVertexLayout layout;
        GLuint vertexArray;
    };
    tEntry* Entry(DWORD fvf);

    std::unordered_map<DWORD, tEntry> m_entries;
};
} // namespace platform::d3d8
