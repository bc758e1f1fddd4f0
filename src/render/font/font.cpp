// cFont: printing glyphs as sprites of the dynamic batch, in 2-D and from a world position, and
// measuring text.
#include "quorblet/font.h"

#include "quorblet/render.h"
#include "quorblet/render_shader_link.h"

#include <cstdarg>
#include <cstdio>

// Walks a string byte by byte, moving a pen and handing each drawable glyph to the renderer as a
// textured quad. The formatted variants expand into a fixed buffer and pass it to the plain ones,
// while the 3D path projects its anchor, rescales the font for one call and reuses the 2D path.
// Drawing and measuring share the scales, spacing and glyph table held in the object.
cFont::~cFont()
{
    ReleaseShader();
}

// The index goes back to -1 even without a delete hook, so a second call does nothing and Char
// stays silent until a shader is set.
void cFont::ReleaseShader()
{
    if (m_nShader >= 0 && tRenderShaderLink::DeleteShader) tRenderShaderLink::DeleteShader(m_nShader);
    m_nShader = -1;
}

void cFont::Char(float x, float y, char c)
{
    const auto code = static_cast<unsigned char>(c);
    if (!render || m_nShader < 0 || !Printable(code)) return;
    const tCharData& glyph = m_chars[code - FIRST_CHAR];
    if (glyph.width == 0) return;
    const float texelsX = static_cast<float>(m_nTextureWidth - 1);
    const float texelsY = static_cast<float>(m_nTextureHeight - 1);
    // Texels map to 0..1 over size - 1: in a texture 256 wide, x = 51 gives 51 / 255 = 0.2.
    const tRenderRect<float> uv = {glyph.x / texelsX, glyph.y / texelsY, (glyph.x + m_fCellWidth) / texelsX,
                                   (glyph.y + m_fCellHeight) / texelsY};
    const float left = x - glyph.left * m_fScaleX;
    const tRenderRect<float> screen = {left, y, left + m_fCellWidth * m_fScaleX,
                                       y + m_fCellHeight * m_fScaleY};
    render->DrawSprite(screen, uv, m_nShader, m_nColor);
}

void cFont::Print(float x, float y, const char* text)
{
    if (!text) return;
    const float lineStart = x;
    const float space = (m_fSpacing + m_fSpaceWidth) * m_fScaleX;
    for (const char* p = text; *p; ++p)
    {
        const auto code = static_cast<unsigned char>(*p);
        switch (code)
        {
        case ' ':
            x += space;
            break;
        case '\n':
            x = lineStart;
            y += (m_fLineGap + m_fCellHeight) * m_fScaleY;
            break;
        case '\r':
            x = lineStart;
            break;
        case '\t':
            // A tab is four spaces wide wherever the pen stands, with no tab stops: space width 6
            // and spacing 2 at scale 1 move it 32.
            x += space * 4.0f;
            break;
        default:
            if (!Printable(code)) break;
            Char(x, y, *p);
            x += (m_chars[code - FIRST_CHAR].width + m_fSpacing) * m_fScaleX;
        }
    }
}

void cFont::Printf(float x, float y, const char* format, ...)
{
    if (!format) return;
    char text[PRINT_BUFFER];
    va_list args;
    va_start(args, format);
    // Longer text is cut to PRINT_BUFFER - 1 characters and still ends in a zero.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Print(x, y, text);
}

void cFont::Print3D(const tVect3& position, const char* text)
{
    if (!render || !text) return;
    const tVect3 camera = position * render->GetCamera().GetViewMatrix();
    if (camera.z < render->GetCamera().GetZNear()) return;
    // The pen starts where the position projects; the scales become the projected size of a
    // step of 3D size x 0.01 in camera space.
    tVect2 start, step;
    const float size = m_f3DSize * 0.01f;
    // The step goes down in camera space, so its projected height is positive where screen y grows
    // downwards.
    if (!render->Transform3dTo2dCameraSpace(camera, start) ||
        !render->Transform3dTo2dCameraSpace(tVect3(camera.x + size, camera.y - size, camera.z), step))
        return;
    const float scaleX = m_fScaleX, scaleY = m_fScaleY;
    m_fScaleX *= step.x - start.x;
    m_fScaleY *= step.y - start.y;
    Print(start.x, start.y, text);
    // Print reads the scales from the object, so they are put back for later 2D text.
    m_fScaleX = scaleX;
    m_fScaleY = scaleY;
}

void cFont::Printf3D(const tVect3& position, const char* format, ...)
{
    if (!format) return;
    char text[PRINT_BUFFER];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Print3D(position, text);
}

// Spacing is added after each counted character, the last included: two glyphs of width 10 with
// spacing 2 at scale 1 give 24 plus the overhang.
float cFont::GetTextWidth(const char* text) const
{
    if (!text) return 0.0f;
    float width = 0.0f;
    for (const char* p = text; *p; ++p)
    {
        const auto code = static_cast<unsigned char>(*p);
        if (code == ' ' || Printable(code)) width += GetCharWidthA(*p) + m_fSpacing * m_fScaleX;
    }
    return width + ItalicOverhang();
}

float cFont::GetCharWidthA(char c) const
{
    const auto code = static_cast<unsigned char>(c);
    if (code < ' ' || code >= 128) return 0.0f;
    if (code == ' ') return m_fSpaceWidth * m_fScaleX;
    return m_chars[code - FIRST_CHAR].width * m_fScaleX;
}

// Takes a table index, not a character code: 0 is the glyph of FIRST_CHAR. Past the table the
// record is empty.
tCharData cFont::GetCharData(char index) const
{
    const auto i = static_cast<unsigned char>(index);
    return i < CHAR_TABLE_SIZE ? m_chars[i] : tCharData{};
}

// Returns 1 when the text fits, with position at its end, else 0 with position at the break. With
// characters 10 wide and a limit of 35, "ab cd" breaks at 2, the space, and "abcd" at 3, the first
// character that does not fit.
int cFont::Check(const char* text, float maxWidth, int& position) const
{
    position = 0;
    if (!text) return 1;
    const float limit = maxWidth - ItalicOverhang();
    float width = 0.0f;
    int lastSpace = -1;
    for (int i = 0; text[i]; ++i)
    {
        if (text[i] == ' ') lastSpace = i;
        width += GetCharWidthA(text[i]);
        if (width > limit)
        {
            position = lastSpace >= 0 ? lastSpace : i;
            return 0;
        }
        position = i + 1;
    }
    return 1;
}
