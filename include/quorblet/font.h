// cFont: a bitmap font of the printable ASCII characters, one texture drawn through one shader,
// each glyph one screen-space sprite of the render device's dynamic batch. Loaded from an "SFNT"
// font file, which names the shader and gives the metrics and the texture cell of every glyph.
// A font owns one reference to its shader; it is not copyable.
#pragma once

#include "quorblet/vector.h"

#include <cstdint>

class cByteStream;

// One glyph: its cell's top-left in the texture (texels), how far the cell starts left of the pen,
// and the pen's advance. An advance of 0 means no glyph.
struct tCharData
{
    uint16_t x = 0;
    uint16_t y = 0;
    uint8_t left = 0;
    uint8_t width = 0;
};

class cFont
{
public:
    // Codes 33 .. 127 are drawn; the table has room for 33 .. 132.
    static constexpr int FIRST_CHAR = 33;
    static constexpr int LAST_CHAR = 127;
    static constexpr int CHAR_TABLE_SIZE = 100;
    static constexpr int MAX_SHADER_NAME = 255;
    static constexpr int PRINT_BUFFER = 1024;

    cFont() = default;
    // Releases the shader.
    virtual ~cFont();
    // Draws one glyph with its pen position (top-left) at x, y; nothing for codes without one.
    virtual void Char(float x, float y, char c);

    cFont(const cFont&) = delete;
    cFont& operator=(const cFont&) = delete;

    // Reads a font file through the file manager; 0 when it cannot be opened or Load fails.
    int Load(const char* path);
    // Parses a whole font file. A truncated or inconsistent file fails with a message and leaves
    // the font as it was. With loadShader, the named shader replaces the font's shader; failing
    // to load it returns 0 but keeps the metrics and glyphs read.
    int Load(cByteStream& stream, int loadShader);

    // Text from the pen position x, y (top-left): spaces, tabs (four spaces), "\n" and "\r" move
    // the pen; other codes without a glyph are skipped. Null prints nothing.
    void Print(float x, float y, const char* text);
    void Printf(float x, float y, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // Text starting at a world position, scaled by the 3D size and the distance; nothing behind
    // the camera's near distance.
    void Print3D(const tVect3& position, const char* text);
    void Printf3D(const tVect3& position, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Char3D(const tVect3&, char) {}

    // The width Print advances over the text (spacing after each character), plus the italic
    // overhang once; tabs and line breaks count nothing.
    float GetTextWidth(const char* text) const;
    // One character's width without spacing; 0 for control codes and codes from 128 on.
    float GetCharWidthA(char c) const;
    float GetCharWidthA() const { return m_fScaleX * m_fCellWidth; }
    float GetCharHeight() const { return m_fScaleY * m_fCellHeight; }
    // Entry index of the table (0 is code 33); an empty entry outside the table.
    tCharData GetCharData(char index) const;
    // Word-wrap test: 1 when the text fits in maxWidth (position = its length); else 0 with
    // position at the last space before the overflow, or at the overflowing character.
    int Check(const char* text, float maxWidth, int& position) const;

    void SetItalic(float italic) { m_fItalic = italic; }
    float GetItalic() const { return m_fItalic; }
    void SetScale(float x, float y)
    {
        m_fScaleX = x;
        m_fScaleY = y;
    }
    float GetScaleX() const { return m_fScaleX; }
    float GetScaleY() const { return m_fScaleY; }
    void SetColor(unsigned colour) { m_nColor = colour; }
    unsigned GetColor() const { return m_nColor; }
    void Set3DSize(float size) { m_f3DSize = size; }
    int GetShader() const { return m_nShader; }
    float GetSpaceWidth() const { return m_fSpaceWidth; }
    // Texels added after every character and between lines, before scaling.
    void SetSpacing(float spacing) { m_fSpacing = spacing; }
    float GetSpacing() const { return m_fSpacing; }
    void SetLineGap(float gap) { m_fLineGap = gap; }
    float GetLineGap() const { return m_fLineGap; }
    int GetTextureWidth() const { return m_nTextureWidth; }
    int GetTextureHeight() const { return m_nTextureHeight; }

private:
    struct tFontFile;
    // Reads and checks a whole font file; 0 with a message when it is truncated or inconsistent.
    static int ReadFontFile(cByteStream& stream, tFontFile& file);
    static int ReadGlyphs(cByteStream& stream, tFontFile& file);

    static bool Printable(unsigned char c) { return c >= FIRST_CHAR && c <= LAST_CHAR; }
    float ItalicOverhang() const { return m_fItalic * m_fScaleY * m_fCellHeight; }
    void ReleaseShader();

    int m_nShader = -1;
    float m_fCellWidth = 0.0f;
    float m_fCellHeight = 0.0f;
    float m_fSpaceWidth = 0.0f;
    float m_fSpacing = 0.0f;
    float m_fLineGap = 0.0f;
    float m_fScaleX = 1.0f;
    float m_fScaleY = 1.0f;
    float m_fItalic = 0.0f;
    unsigned m_nColor = 0xFFFFFFFF;
    float m_f3DSize = 1.0f;
    int m_nTextureWidth = 0;
    int m_nTextureHeight = 0;
    tCharData m_chars[CHAR_TABLE_SIZE]{};
};
