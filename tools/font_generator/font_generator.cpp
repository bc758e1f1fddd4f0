// font_generator: rasterises the printable ASCII characters of a TrueType font with FreeType into
// an "SFNT" font file and its glyph texture (a 32-bit TGA, white with coverage in alpha), then
// reads the font file back through cFont to check it.
//   font_generator <font.ttf> <pixel size> <shader name> <out.fnt> <out.tga>
#include "quorblet/byte_stream.h"
#include "quorblet/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Turns one TrueType font into a font file and a matching texture. Rasterise copies metrics and
// coverage out of FreeType, and Build uses them to size a common cell, paint the texture and write
// the records that point into it. The font bytes are then loaded back through cFont, and only when
// that works are the two outputs written. Sizes are in whole pixels, one texel each.
constexpr int FIRST = cFont::FIRST_CHAR;
constexpr int LAST = cFont::LAST_CHAR;
constexpr int COLUMNS = 16;

// One character as FreeType rendered it. bitmapLeft runs from the pen to the bitmap's first column
// and is negative when the shape starts left of the pen; bitmapTop runs from the baseline up to
// its first row. coverage holds width * rows bytes, row by row without padding.
struct tGlyph
{
    int code = 0;
    int left = 0; // texels the cell starts left of the pen
    int advance = 0;
    int bitmapLeft = 0;
    int bitmapTop = 0;
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage;
};

struct tFace
{
    int ascender = 0;
    int height = 0;
    int spaceAdvance = 0;
    std::vector<tGlyph> glyphs;
};

// Smallest power of two not below n: 16 stays 16, 17 gives 32, and 1 or less gives 1.
int NextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Fails when FreeType, the font or the pixel size is refused, or when no character could be
// rendered. A single character that does not load is left out without failing the rest.
bool Rasterise(const char* path, int pixels, tFace& face)
{
    FT_Library library;
    if (FT_Init_FreeType(&library)) return false;
    FT_Face ft;
    bool ok = FT_New_Face(library, path, 0, &ft) == 0;
    if (ok) ok = FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(pixels)) == 0;
    if (ok)
    {
        // FreeType gives these metrics in 1/64 pixel, so the shift drops the fraction. The
        // descender is negative below the baseline: 1152 - (-256) = 1408, which is 22 pixels.
        face.ascender = static_cast<int>(ft->size->metrics.ascender >> 6);
        face.height = static_cast<int>((ft->size->metrics.ascender - ft->size->metrics.descender) >> 6);
        // Only the advance is needed here, so nothing is rendered; it stays 0 if the space cannot
        // be loaded.
        if (FT_Load_Char(ft, ' ', FT_LOAD_DEFAULT) == 0)
            face.spaceAdvance = static_cast<int>(ft->glyph->advance.x >> 6);
        for (int code = FIRST; code <= LAST && ok; ++code)
        {
            // Codes the font lacks get no record rather than the font's missing-glyph box.
            if (FT_Get_Char_Index(ft, static_cast<FT_ULong>(code)) == 0) continue;
            if (FT_Load_Char(ft, static_cast<FT_ULong>(code), FT_LOAD_RENDER)) continue;
            const FT_GlyphSlot slot = ft->glyph;
            tGlyph glyph;
            glyph.code = code;
            glyph.advance = static_cast<int>(slot->advance.x >> 6);
            glyph.bitmapLeft = slot->bitmap_left;
            glyph.bitmapTop = slot->bitmap_top;
            // With bitmap_left at -2 the cell starts 2 texels left of the pen and the bitmap
            // begins at column 0. With 3 this is 0 and the bitmap begins at column 3.
            glyph.left = std::max(0, -slot->bitmap_left);
            glyph.width = static_cast<int>(slot->bitmap.width);
            glyph.rows = static_cast<int>(slot->bitmap.rows);
            // Rows in the slot lie pitch bytes apart, which can be more than the width. The pixels
            // are copied because loading the next character reuses the slot.
            for (int y = 0; y < glyph.rows; ++y)
                for (int x = 0; x < glyph.width; ++x)
                    glyph.coverage.push_back(slot->bitmap.buffer[y * slot->bitmap.pitch + x]);
            face.glyphs.push_back(std::move(glyph));
        }
        FT_Done_Face(ft);
    }
    // Also releases a face that is still open, as after a refused pixel size.
    FT_Done_FreeType(library);
    return ok && !face.glyphs.empty();
}

// Appends the value's bytes in the machine's own order, so the files come out little-endian only
// on a little-endian machine.
template <class T> void Put(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Lays the glyphs out on a 16-column grid; returns the font file and fills the A8R8G8B8 texture.
std::string Build(const tFace& face, const char* shader, std::vector<uint32_t>& texels, int& width,
                  int& height)
{
    // Every glyph gets the same cell, large enough for the widest and tallest. Starting at 1 keeps
    // the size positive even when all bitmaps are empty.
    int cellWidth = 1, cellHeight = std::max(1, face.height);
    for (const tGlyph& g : face.glyphs)
    {
        cellWidth = std::max(cellWidth, g.left + g.bitmapLeft + g.width);
        cellHeight = std::max(cellHeight, face.ascender - g.bitmapTop + g.rows);
    }
    // Rounds up to whole rows: 96 glyphs need 6 and 97 need 7.
    const int rows = (static_cast<int>(face.glyphs.size()) + COLUMNS - 1) / COLUMNS;
    width = NextPowerOfTwo(std::max(2, COLUMNS * cellWidth));
    height = NextPowerOfTwo(std::max(2, rows * cellHeight));
    // Empty texels are transparent white, not black, so filtering at a glyph's edge does not
    // darken its colour.
    texels.assign(static_cast<size_t>(width) * height, 0x00FFFFFFu);

    // The tag has no terminator, while the shader name ends with a zero byte. Seven 32-bit metrics
    // follow in the order listed.
    std::string file = "SFNT";
    file += shader;
    file += '\0';
    for (int metric : {cellWidth, cellHeight, face.spaceAdvance, 0, 0, width, height})
        Put(file, static_cast<uint32_t>(metric));
    for (size_t i = 0; i < face.glyphs.size(); ++i)
    {
        const tGlyph& g = face.glyphs[i];
        // The remainder and the division are taken before the multiplication. Glyph 18 in cells of
        // 12 by 20 goes to column 2, row 1, so its corner is at (24, 20).
        const int cellX = static_cast<int>(i) % COLUMNS * cellWidth;
        const int cellY = static_cast<int>(i) / COLUMNS * cellHeight;
        // left cancels a negative bitmapLeft, so the bitmap never starts before its cell.
        // Vertically, one that rises above the ascender is moved down to the cell's top instead of
        // reaching into the row above.
        const int originX = cellX + g.left + g.bitmapLeft;
        const int originY = cellY + std::max(0, face.ascender - g.bitmapTop);
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x)
            {
                const uint32_t alpha = g.coverage[static_cast<size_t>(y) * g.width + x];
                texels[static_cast<size_t>(originY + y) * width + originX + x] = alpha << 24 | 0x00FFFFFFu;
            }
        // Each record takes 7 bytes: the code, two 16-bit cell coordinates, the left offset and
        // the advance. The last two are limited to one byte, and an advance of 0 becomes 1.
        file += static_cast<char>(g.code);
        Put(file, static_cast<uint16_t>(cellX));
        Put(file, static_cast<uint16_t>(cellY));
        Put(file, static_cast<uint8_t>(std::min(g.left, 255)));
        Put(file, static_cast<uint8_t>(std::clamp(g.advance, 1, 255)));
    }
    return file;
}

// Uncompressed true-colour TGA, 32 bits with 8 alpha bits, rows top first.
std::string Tga(const std::vector<uint32_t>& texels, int width, int height)
{
    // The 18-byte header starts as zeros, so only the fields in use are set. Sizes go low byte
    // first, 256 being 0 then 1; 0x28 joins the top-first bit 0x20 with the count of 8 alpha bits.
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = static_cast<char>(width & 0xFF);
    out[13] = static_cast<char>(width >> 8);
    out[14] = static_cast<char>(height & 0xFF);
    out[15] = static_cast<char>(height >> 8);
    out[16] = 32;
    out[17] = 0x28;
    for (uint32_t texel : texels)
        Put(out, texel); // little-endian A8R8G8B8 is B, G, R, A in memory
    return out;
}

bool WriteFile(const char* path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Takes a copy because the stream wants a writable buffer; the copy outlives the stream and the
// font made here.
bool ReadsBack(std::string bytes)
{
    cByteStream stream(8192, 0);
    stream.SetBuf(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), -1);
    cFont font;
    return font.Load(stream, 0) == 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: %s <font.ttf> <pixel size> <shader name> <out.fnt> <out.tga>\n",
                     argv[0]);
        return 2;
    }
    // Text that is not a number gives 0, which the lower limit refuses.
    const int pixels = std::atoi(argv[2]);
    if (pixels < 4 || pixels > 128 || std::strlen(argv[3]) > cFont::MAX_SHADER_NAME)
    {
        std::fprintf(stderr, "pixel size 4 .. 128 and a shader name of at most %d characters\n",
                     cFont::MAX_SHADER_NAME);
        return 2;
    }
    tFace face;
    if (!Rasterise(argv[1], pixels, face))
    {
        std::fprintf(stderr, "couldn't rasterise '%s'\n", argv[1]);
        return 1;
    }
    std::vector<uint32_t> texels;
    int width = 0, height = 0;
    const std::string font = Build(face, argv[3], texels, width, height);
    // Cell corners are stored in 16 bits and lie inside the texture, so this limit ensures that
    // none was cut short. It comes before any output is written.
    if (width > 0xFFFF || height > 0xFFFF || !ReadsBack(font))
    {
        std::fprintf(stderr, "the font does not fit its format\n");
        return 1;
    }
    // The texture is not attempted once the font file fails, but a font file already written stays
    // if the texture fails.
    if (!WriteFile(argv[4], font) || !WriteFile(argv[5], Tga(texels, width, height)))
    {
        std::fprintf(stderr, "couldn't write '%s' or '%s'\n", argv[4], argv[5]);
        return 1;
    }
    std::printf("%s: %zu glyphs, texture %d x %d\n", argv[4], face.glyphs.size(), width, height);
    return 0;
}
