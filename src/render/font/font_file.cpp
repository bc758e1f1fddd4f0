// cFont: reading "SFNT" font files, each field checked before it is used.
#include "quorblet/byte_stream.h"
#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/file_manager.h"
#include "quorblet/font.h"
#include "quorblet/render_shader_link.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

// Font file, little-endian:
//   4 bytes  "SFNT"
//   n + 1    shader name: n <= 255 characters and a zero byte
//   7 x u32  cell width, cell height, space width, spacing, line gap (texels),
//            texture width, texture height (texels, at least 2 each)
//   then, to the end of the file, glyph records: u8 code; for a code 33 .. 127 follow
//            u16 x, u16 y (the cell's top-left in the texture), u8 left offset, u8 advance.
//            A byte outside 33 .. 127 stands alone. A later record of a code replaces the first.
struct cFont::tFontFile
{
    char shader[MAX_SHADER_NAME + 2] = {};
    uint32_t metrics[5] = {}; // cell width, cell height, space width, spacing, line gap
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    tCharData chars[CHAR_TABLE_SIZE]{};
};

namespace
{
// Files larger than the byte stream can address are refused before they are read.
constexpr int64_t MAX_FONT_FILE_BYTES = (int64_t(1) << 28) - 1;

int Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
int Fail(const char* format, ...)
{
    char reason[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    cDebugSystem::SendToLog(0, "Font file: %s\n", reason);
    return 0;
}
} // namespace

int cFont::Load(const char* path)
{
    if (!fileManager || !path) return 0;
    cFile* file = fileManager->Open(path, 257);
    if (!file) return 0;
    const int64_t size = file->GetSize();
    std::vector<uint8_t> bytes;
    if (size > 0 && size <= MAX_FONT_FILE_BYTES)
    {
        bytes.resize(static_cast<size_t>(size));
        if (file->Read(bytes.data(), size) != size) bytes.clear();
    }
    fileManager->Close(file);
    if (bytes.empty())
    {
        cDebugSystem::SendToLog(0, "Couldn't read font '%s' (%lld bytes)\n", path,
                                static_cast<long long>(size));
        return 0;
    }
    cByteStream stream(8192, 0);
    stream.SetBuf(bytes.data(), static_cast<int>(bytes.size()), -1);
    const int loaded = Load(stream, 1);
    if (!loaded) cDebugSystem::SendToLog(0, "Couldn't load font '%s'\n", path);
    return loaded;
}

int cFont::Load(cByteStream& stream, int loadShader)
{
    tFontFile file;
    if (!ReadFontFile(stream, file)) return 0;
    m_fCellWidth = static_cast<float>(file.metrics[0]);
    m_fCellHeight = static_cast<float>(file.metrics[1]);
    m_fSpaceWidth = static_cast<float>(file.metrics[2]);
    m_fSpacing = static_cast<float>(file.metrics[3]);
    m_fLineGap = static_cast<float>(file.metrics[4]);
    m_nTextureWidth = static_cast<int>(file.textureWidth);
    m_nTextureHeight = static_cast<int>(file.textureHeight);
    std::memcpy(m_chars, file.chars, sizeof m_chars);
    if (!loadShader) return 1;
    // The new reference is taken before the old one goes, so reloading the same shader keeps it.
    const int shader = tRenderShaderLink::LoadShader ? tRenderShaderLink::LoadShader(file.shader) : -1;
    ReleaseShader();
    m_nShader = shader;
    return m_nShader >= 0 ? 1 : 0;
}

int cFont::ReadFontFile(cByteStream& stream, tFontFile& file)
{
    char magic[4];
    if (!stream.Read(magic, 4) || std::memcmp(magic, "SFNT", 4) != 0) return Fail("no \"SFNT\" magic");
    if (!stream.ReadString(file.shader, sizeof file.shader)) return Fail("ends inside the shader name");
    if (std::strlen(file.shader) > MAX_SHADER_NAME)
        return Fail("shader name longer than %d characters", MAX_SHADER_NAME);
    for (uint32_t& metric : file.metrics)
        if (!stream.Read(&metric, 4)) return Fail("ends inside the metrics");
    if (!stream.Read(&file.textureWidth, 4) || !stream.Read(&file.textureHeight, 4))
        return Fail("ends inside the texture size");
    // Texture coordinates divide by size - 1; the size becomes an int.
    if (file.textureWidth < 2 || file.textureHeight < 2 || file.textureWidth > INT32_MAX ||
        file.textureHeight > INT32_MAX)
        return Fail("texture size %u x %u out of range", file.textureWidth, file.textureHeight);
    if (file.metrics[0] > file.textureWidth || file.metrics[1] > file.textureHeight)
        return Fail("cell of %u x %u texels larger than the %u x %u texture", file.metrics[0],
                    file.metrics[1], file.textureWidth, file.textureHeight);
    return ReadGlyphs(stream, file);
}

int cFont::ReadGlyphs(cByteStream& stream, tFontFile& file)
{
    while (stream.GetPos() < stream.GetSize())
    {
        uint8_t code = 0;
        if (!stream.Read(&code, 1)) return Fail("ends inside a glyph code");
        if (!Printable(code)) continue;
        tCharData& glyph = file.chars[code - FIRST_CHAR];
        if (!stream.Read(&glyph.x, 2) || !stream.Read(&glyph.y, 2) || !stream.Read(&glyph.left, 1) ||
            !stream.Read(&glyph.width, 1))
            return Fail("ends inside the record of glyph %d", code);
        if (uint64_t(glyph.x) + file.metrics[0] > file.textureWidth ||
            uint64_t(glyph.y) + file.metrics[1] > file.textureHeight)
            return Fail("cell of glyph %d at %u, %u lies outside the texture", code, glyph.x, glyph.y);
    }
    return 1;
}
