// Flexible vertex format decoding and vertex array objects.
#include "d3d8/vertex_format.h"

namespace platform::d3d8
{
namespace
{
// Turns a vertex format code into a packed list of attributes and keeps one GL vertex array per
// code. Layout and Find both go through Entry, which decodes a code and creates its array on first
// request, so either may be called first. The arrays belong to the map and are deleted with the
// cVertexArrays object, which needs the GL context current at that point.
constexpr DWORD kKnownBits = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE |
                             D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 | 0xFFFF0000u;

// The stride so far becomes the attribute's offset, so calls must follow the order of the bytes in
// the vertex. Position, normal and one 2-float coordinate set land at 0, 12 and 24, with a stride
// of 32.
void Add(tVertexLayout& layout, GLuint location, GLint size, GLenum type, bool normalized, bool integer,
         UINT bytes)
{
    layout.attributes[layout.attributeCount++] = {location, size, type, normalized, integer, layout.stride};
    layout.stride += bytes;
}

// Each set has two bits, from bit 16 up. The codes are not in size order: 0 means two floats and 3
// means one.
UINT TexCoordSize(DWORD fvf, UINT set)
{
    static const UINT sizes[4] = {2, 3, 4, 1};
    return sizes[(fvf >> (set * 2 + 16)) & 3];
}
} // namespace

bool DecodeFvf(DWORD fvf, tVertexLayout& layout)
{
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    // The upper 16 bits all pass, so size bits for sets beyond the count are ignored.
    if (position == 0 || fvf & ~kKnownBits) return false;
    layout = tVertexLayout{};
    layout.fvf = fvf;
    layout.transformed = position == D3DFVF_XYZRHW;
    Add(layout, kPositionLocation, layout.transformed ? 4 : 3, GL_FLOAT, false, false,
        layout.transformed ? 16 : 12);
    if (position >= D3DFVF_XYZB1)
    {
        // Position codes step by 2 from XYZRHW (4). XYZB3 is 10, so (10 - 4) / 2 = 3 betas; with
        // LASTBETA_UBYTE4 that makes two float weights and four index bytes, still 12 bytes in
        // all.
        const UINT betas = (position - D3DFVF_XYZRHW) / 2;
        layout.blendIndices = fvf & D3DFVF_LASTBETA_UBYTE4;
        layout.blendWeights = betas - (layout.blendIndices ? 1 : 0);
        if (layout.blendWeights)
            Add(layout, kBlendWeightLocation, GLint(layout.blendWeights), GL_FLOAT, false, false,
                layout.blendWeights * 4);
        if (layout.blendIndices) Add(layout, kBlendIndicesLocation, 4, GL_UNSIGNED_BYTE, false, true, 4);
    }
    else if (fvf & D3DFVF_LASTBETA_UBYTE4)
    {
        return false;
    }
    if (fvf & D3DFVF_NORMAL) Add(layout, kNormalLocation, 3, GL_FLOAT, false, false, 12);
    if (fvf & D3DFVF_PSIZE) Add(layout, kPointSizeLocation, 1, GL_FLOAT, false, false, 4);
    if (fvf & D3DFVF_DIFFUSE) Add(layout, kDiffuseLocation, GL_BGRA, GL_UNSIGNED_BYTE, true, false, 4);
    if (fvf & D3DFVF_SPECULAR) Add(layout, kSpecularLocation, GL_BGRA, GL_UNSIGNED_BYTE, true, false, 4);
    layout.texCoordSets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count field can hold up to 15; this keeps the loop inside texCoordSizes and attributes.
    // The layout is already partly filled when this fails.
    if (layout.texCoordSets > 8) return false;
    for (UINT set = 0; set < layout.texCoordSets; ++set)
    {
        const UINT size = TexCoordSize(fvf, set);
        layout.texCoordSizes[set] = size;
        Add(layout, kTexCoordLocation + set, GLint(size), GL_FLOAT, false, false, size * 4);
    }
    return true;
}

cVertexArrays::~cVertexArrays()
{
    for (auto& [fvf, entry] : m_entries)
        glDeleteVertexArrays(1, &entry.vertexArray);
}

// Returned pointers stay valid while the object lives, because unordered_map does not move its
// elements on growth and nothing is erased. Codes that fail are not remembered and are decoded
// again on each call.
cVertexArrays::tEntry* cVertexArrays::Entry(DWORD fvf)
{
    auto found = m_entries.find(fvf);
    if (found != m_entries.end()) return &found->second;
    tEntry entry;
    if (!DecodeFvf(fvf, entry.layout)) return nullptr;
    glCreateVertexArrays(1, &entry.vertexArray);
    for (UINT i = 0; i < entry.layout.attributeCount; ++i)
    {
        const tVertexAttribute& attribute = entry.layout.attributes[i];
        glEnableVertexArrayAttrib(entry.vertexArray, attribute.location);
        // Blend indices must reach the shader as integers; the other call would convert them to
        // floats.
        if (attribute.integer)
            glVertexArrayAttribIFormat(entry.vertexArray, attribute.location, attribute.size, attribute.type,
                                       attribute.offset);
        else
            glVertexArrayAttribFormat(entry.vertexArray, attribute.location, attribute.size, attribute.type,
                                      attribute.normalized, attribute.offset);
        glVertexArrayAttribBinding(entry.vertexArray, attribute.location, 0);
    }
    return &m_entries.emplace(fvf, entry).first->second;
}

const tVertexLayout* cVertexArrays::Layout(DWORD fvf)
{
    tEntry* entry = Entry(fvf);
    return entry ? &entry->layout : nullptr;
}

GLuint cVertexArrays::Find(DWORD fvf)
{
    tEntry* entry = Entry(fvf);
    return entry ? entry->vertexArray : 0;
}
} // namespace platform::d3d8
