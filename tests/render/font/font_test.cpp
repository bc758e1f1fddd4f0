// Fonts: "SFNT" files written here by a small generator (synthetic glyph cells on a grid), loaded,
// printed through the recording device (sprites read back from the batch), measured and wrapped;
// truncated and inconsistent files as a table of cases.
#include "quorblet/byte_stream.h"
#include "quorblet/font.h"
#include "quorblet/render_shader_link.h"

#include "render/recording_render.h"
#include "support/test_support.h"
#include "support/vfs_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Builds font files in memory, loads them into cFont and checks the metrics, the drawn quads, the
// pen path, text widths and line breaking. tFontWriter makes the bytes and LoadBytes passes them
// through a cByteStream to Load. The Fonts fixture makes a recording device the global render
// target and replaces the shader hooks with lambdas that log names and released indices. Drawing
// is checked either from the flushed vertices, through Sprite, or from the positions cPenFont
// receives. The last test loads through mounted files instead and sets its own shader hook.
constexpr int kFontShader = 21;

// Writes font files: a grid of 16 x 16-texel cells on a 256 x 128 texture, glyph i of the
// printable codes in cell i, advance 6 + (code % 5), left offset 1.
struct tFontWriter
{
    // Written with a closing zero, so the default name takes 11 bytes; the header size in the
    // broken-file test counts on that.
    std::string shader = "FontShader";
    uint32_t metrics[7] = {16, 16, 5, 1, 2, 256, 128}; // cell w, h, space, spacing, gap, texture w, h
    std::string glyphs;                                // the records, after the header

    // The advance varies with the code so that a mixed-up glyph shows in the sums: 'A' (65) gives
    // 6, 'B' (66) gives 7, 'a' (97) gives 8 and 'b' (98) gives 9.
    static int Advance(int code) { return 6 + code % 5; }
    // Appends one record of 7 bytes: code, x, y, left offset, advance. The fields go in one by
    // one, so no struct padding gets into the file. Nothing is range-checked, which lets a test
    // write a cell outside the texture.
    tFontWriter& Glyph(int code, uint16_t x, uint16_t y, uint8_t left, uint8_t advance)
    {
        glyphs.push_back(static_cast<char>(code));
        glyphs.append(reinterpret_cast<const char*>(&x), 2);
        glyphs.append(reinterpret_cast<const char*>(&y), 2);
        glyphs.push_back(static_cast<char>(left));
        glyphs.push_back(static_cast<char>(advance));
        return *this;
    }
    // Writes 95 records, 16 cells to a row. 'A' is cell 32 and so lies at x 0, y 32; the last
    // cell, 94, lies at 224, 80, which still fits the 256 x 128 texture.
    tFontWriter& AllGlyphs()
    {
        for (int code = 33; code <= 127; ++code)
        {
            const int cell = code - 33;
            Glyph(code, static_cast<uint16_t>(cell % 16 * 16), static_cast<uint16_t>(cell / 16 * 16), 1,
                  static_cast<uint8_t>(Advance(code)));
        }
        return *this;
    }
    // The '\0' is appended as a character of the string, so it ends the shader name in the file;
    // the magic before it has no terminator.
    std::string Bytes() const
    {
        std::string out = "SFNT" + shader + '\0';
        out.append(reinterpret_cast<const char*>(metrics), sizeof metrics);
        return out + glyphs;
    }
};

// The bytes are taken by value because SetBuf wants a writable buffer; the copy lives until Load
// has returned. The result is that of Load, 1 for success and 0 for failure.
int LoadBytes(cFont& font, std::string bytes, int loadShader = 1)
{
    cByteStream stream(8192, 0);
    stream.SetBuf(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), -1);
    return font.Load(stream, loadShader);
}

// Records where the pen puts each glyph.
class cPenFont : public cFont
{
public:
    // Replaces the drawing of a glyph, so nothing reaches the device. The position is kept as
    // passed in, before the glyph's left offset is taken off.
    void Char(float x, float y, char c) override { pens.push_back({x, y, c}); }
    struct tPen
    {
        float x, y;
        char c;
    };
    std::vector<tPen> pens;
};

class Fonts : public ::testing::Test
{
protected:
    // The lists are static and outlive a test, so they are emptied here. The hook returns a fixed
    // index that the tests can recognise in GetShader and in the releases.
    void SetUp() override
    {
        ASSERT_EQ(device.Init(nullptr, tRenderParam{}), 1);
        render = &device;
        loads.clear();
        releases.clear();
        tRenderShaderLink::LoadShader = [](const char* name)
        {
            loads.emplace_back(name);
            return kFontShader;
        };
        tRenderShaderLink::DeleteShader = [](int index) { releases.push_back(index); };
    }
    // The hooks and the render pointer are globals that outlast the fixture, and the pointer would
    // dangle once the device member is gone. Fonts local to a test body die before this runs, so
    // their releases are still recorded.
    void TearDown() override
    {
        render = nullptr;
        tRenderShaderLink::LoadShader = nullptr;
        tRenderShaderLink::DeleteShader = nullptr;
    }
    // The screen rectangle and texture rectangle of sprite i of the flushed batches.
    void Sprite(size_t i, tRenderRect<float>& screen, tRenderRect<float>& uv)
    {
        // Sprites may still wait in the batch; flushing moves them into the records. The vertices
        // of the recorded flushes are then joined, so i counts sprites across batches.
        device.Flush();
        std::vector<tVXColor> all;
        for (const test::tFlushRecord& flush : device.flushes)
            all.insert(all.end(), flush.vertices.begin(), flush.vertices.end());
        // Each sprite has four vertices, so sprite 1 needs at least 8. Vertex 0 is the left top
        // corner and vertex 2 the right bottom one.
        ASSERT_GE(all.size(), 4 * (i + 1));
        const tVXColor* quad = &all[4 * i];
        // The batch holds camera-space positions; projecting them gives back the screen
        // coordinates that Print was called with.
        ASSERT_EQ(device.Transform3dTo2dCameraSpace(quad[0].pos, screen.left, screen.top), 1);
        ASSERT_EQ(device.Transform3dTo2dCameraSpace(quad[2].pos, screen.right, screen.bottom), 1);
        uv = {quad[0].u, quad[0].v, quad[2].u, quad[2].v};
    }

    // The hook lambdas capture nothing, so the lists they write to have to be static.
    static inline std::vector<std::string> loads;
    static inline std::vector<int> releases;
    test::cRecordingRender device;
};

TEST_F(Fonts, LoadsMetricsGlyphsAndItsShader)
{
    tFontWriter writer;
    writer.AllGlyphs();
    // If the loader expected a full record after these two codes, it would swallow bytes of the
    // 'A' record that follows, and the checks for 32, 48, 2 and 12 would fail.
    writer.glyphs += std::string(1, ' ') + std::string(1, '\xC8'); // codes 32 and 200 stand alone
    writer.Glyph('A', 32, 48, 2, 12);                              // replaces the first record of 'A'
    cFont font;
    ASSERT_EQ(LoadBytes(font, writer.Bytes()), 1);
    EXPECT_EQ(loads, (std::vector<std::string>{"FontShader"}));
    EXPECT_EQ(font.GetShader(), kFontShader);
    EXPECT_EQ(font.GetCharWidthA(), 16.0f);
    EXPECT_EQ(font.GetCharHeight(), 16.0f);
    EXPECT_EQ(font.GetSpacing(), 1.0f);
    EXPECT_EQ(font.GetTextureWidth(), 256);
    // Glyphs are indexed by code minus 33, so 127 has index 94. A larger index such as 99 yields
    // an empty entry, not a read past the table.
    const tCharData a = font.GetCharData('A' - 33);
    EXPECT_EQ(a.x, 32);
    EXPECT_EQ(a.y, 48);
    EXPECT_EQ(a.left, 2);
    EXPECT_EQ(a.width, 12);
    EXPECT_EQ(font.GetCharData('~' - 33).width, tFontWriter::Advance('~'));
    EXPECT_EQ(font.GetCharData(99).width, 0); // beyond 127
}

TEST_F(Fonts, ShaderReferenceIsReleasedOnceAndFailureKeepsTheGlyphs)
{
    tFontWriter writer;
    writer.AllGlyphs();
    {
        // The inner scope ends the font's life, so the release made by its destructor can be
        // checked right after it.
        cFont font;
        ASSERT_EQ(LoadBytes(font, writer.Bytes()), 1);
        ASSERT_EQ(LoadBytes(font, writer.Bytes()), 1); // reload: the old reference goes after the new
        EXPECT_EQ(releases, (std::vector<int>{kFontShader}));
    }
    EXPECT_EQ(releases, (std::vector<int>{kFontShader, kFontShader}));

    // With a hook that fails, Load returns 0 although the glyphs have been taken over: 'B' already
    // has its width of 7.
    tRenderShaderLink::LoadShader = [](const char*) { return -1; };
    cFont font;
    EXPECT_EQ(LoadBytes(font, writer.Bytes()), 0);
    EXPECT_EQ(font.GetCharData('B' - 33).width, tFontWriter::Advance('B'));
    EXPECT_EQ(LoadBytes(font, writer.Bytes(), 0), 1); // without the shader
    font.Print(10, 10, "AB");                         // no shader: nothing drawn
    device.Flush();
    EXPECT_TRUE(device.flushes.empty());
}

TEST_F(Fonts, BrokenFilesFailWithAMessageAndChangeNothing)
{
    // Produces the bytes of a complete font after one change to the writer, so a case differs from
    // a valid file in a single respect.
    auto with = [](auto change)
    {
        tFontWriter writer;
        writer.AllGlyphs();
        change(writer);
        return writer.Bytes();
    };
    const std::string good = with([](tFontWriter&) {});
    // Magic 4, name with its zero 11, seven metrics of 4 bytes each 28: the records start at byte
    // 43.
    const size_t header = 4 + 11 + 28;
    struct tCase
    {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // The cuts fall inside a field: 9 bytes end after "FontS", 41 bytes end within the last
    // texture word, and dropping 3 bytes leaves 4 of the 7 bytes of glyph 127. The glyph at x 250
    // would reach 266 in a texture 256 wide. Texture coordinates divide by the size minus one, so
    // a width of 1 would make the divisor zero.
    const tCase cases[] = {
        {"empty", "", "no \"SFNT\" magic"},
        {"other magic", "SFNX" + good.substr(4), "no \"SFNT\" magic"},
        {"name without its end", good.substr(0, 9), "ends inside the shader name"},
        {"name of 256", with([](tFontWriter& w) { w.shader.assign(256, 'n'); }),
         "shader name longer than 255"},
        {"metrics cut", good.substr(0, 4 + 11 + 10), "ends inside the metrics"},
        {"texture size cut", good.substr(0, header - 2), "ends inside the texture size"},
        {"texture one texel wide", with([](tFontWriter& w) { w.metrics[5] = 1; }), "texture size 1 x 128"},
        {"texture size negative", with([](tFontWriter& w) { w.metrics[6] = 0x80000000u; }), "out of range"},
        {"cell wider than the texture", with([](tFontWriter& w) { w.metrics[0] = 300; }), "cell of 300 x 16"},
        {"glyph record cut", good.substr(0, good.size() - 3), "ends inside the record of glyph 127"},
        {"glyph outside the texture", with([](tFontWriter& w) { w.Glyph('Z', 250, 0, 0, 4); }),
         "cell of glyph 90 at 250, 0"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cFont font;
        // The font first holds values that the broken files do not have: cell width 8, '!' 3 wide
        // and no second glyph. Had a failed load stored its metrics or glyphs, width 8 would turn
        // into 16, or '!' would become 9 wide.
        tFontWriter small;
        small.metrics[0] = 8;
        small.Glyph('!', 0, 0, 0, 3);
        ASSERT_EQ(LoadBytes(font, small.Bytes()), 1);
        // Created after the valid load, so the text searched comes from the failing one.
        test::LogCapture log;
        EXPECT_EQ(LoadBytes(font, c.bytes), 0);
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
        EXPECT_EQ(font.GetCharWidthA(), 8.0f);
        EXPECT_EQ(font.GetCharData(0).width, 3);
        EXPECT_EQ(font.GetCharData(1).width, 0);
    }
}

TEST_F(Fonts, PrintDrawsOneSpritePerGlyphFromItsCell)
{
    tFontWriter writer;
    writer.AllGlyphs();
    cFont font;
    ASSERT_EQ(LoadBytes(font, writer.Bytes()), 1);
    font.SetColor(0x80FF4020);
    font.SetScale(2.0f, 1.5f);
    // The literal is split because "\x01B" would be read as one hexadecimal escape. The control
    // code draws nothing and does not move the pen.
    font.Print(100, 50,
               "A\x01"
               "B");
    device.Flush();
    ASSERT_EQ(device.flushes.size(), 1u); // one batch for the whole text
    EXPECT_EQ(device.flushes[0].shader, kFontShader);
    EXPECT_EQ(device.flushes[0].vertices.size(), 8u);
    EXPECT_EQ(device.flushes[0].vertices[0].color, 0x80FF4020u);

    tRenderRect<float> screen, uv;
    Sprite(0, screen, uv);
    const int cellA = 'A' - 33, cellB = 'B' - 33;
    // The left offset of 1 is scaled and taken off: 100 - 2 = 98. The 16-texel cell then spans 32
    // by 24 pixels at scale 2 and 1.5, up to 130 and 74.
    EXPECT_NEAR(screen.left, 100 - 1 * 2.0f, 1e-3f);
    EXPECT_NEAR(screen.top, 50, 1e-3f);
    EXPECT_NEAR(screen.right, 100 - 2.0f + 32, 1e-3f);
    EXPECT_NEAR(screen.bottom, 50 + 24, 1e-3f);
    // Coordinates are divided by the texture size minus one, 255 and 127. Cell 32 is column 0 of
    // row 2, so the top is 32 / 127.
    EXPECT_FLOAT_EQ(uv.left, cellA % 16 * 16 / 255.0f);
    EXPECT_FLOAT_EQ(uv.top, cellA / 16 * 16 / 127.0f);
    EXPECT_FLOAT_EQ(uv.right, (cellA % 16 * 16 + 16) / 255.0f);
    EXPECT_FLOAT_EQ(uv.bottom, (cellA / 16 * 16 + 16) / 127.0f);

    Sprite(1, screen, uv);
    // 'A' advances (6 + 1) * 2 = 14 and the offset of 'B' takes 2 off, which gives 112.
    EXPECT_NEAR(screen.left, 100 + (tFontWriter::Advance('A') + 1) * 2.0f - 2.0f, 1e-3f);
    EXPECT_FLOAT_EQ(uv.left, cellB % 16 * 16 / 255.0f);
}

TEST_F(Fonts, PenMovesForSpacesTabsAndLineBreaks)
{
    tFontWriter writer;
    writer.AllGlyphs();
    cPenFont font;
    ASSERT_EQ(LoadBytes(font, writer.Bytes()), 1);
    font.SetScale(2.0f, 3.0f);
    font.Print(10, 20, "a b\tc\rd\ne");
    // A space is 12 wide, 'a' 18 and 'b' 20. That puts 'b' at 40 and 'c', after a tab of four
    // spaces, at 108. A line break goes down (2 + 16) * 3 = 54, to y 74.
    const float space = (1 + 5) * 2.0f;
    const float advA = (tFontWriter::Advance('a') + 1) * 2.0f;
    const float advB = (tFontWriter::Advance('b') + 1) * 2.0f;
    // Blanks and control codes move the pen without a call of Char, so the five letters leave five
    // entries.
    ASSERT_EQ(font.pens.size(), 5u);
    EXPECT_FLOAT_EQ(font.pens[1].x, 10 + advA + space);
    EXPECT_FLOAT_EQ(font.pens[2].x, 10 + advA + space + advB + 4 * space);
    EXPECT_FLOAT_EQ(font.pens[3].x, 10); // "\r": back to the start, same line
    EXPECT_FLOAT_EQ(font.pens[3].y, 20);
    EXPECT_FLOAT_EQ(font.pens[4].x, 10);
    EXPECT_FLOAT_EQ(font.pens[4].y, 20 + (2 + 16) * 3.0f);
    font.pens.clear();
    font.Printf(0, 0, "%d%s", 42, "!");
    ASSERT_EQ(font.pens.size(), 3u);
    EXPECT_EQ(font.pens[2].c, '!');
    font.Print(0, 0, nullptr);
    EXPECT_EQ(font.pens.size(), 3u);
}

TEST_F(Fonts, WidthsAndWordWrap)
{
    tFontWriter writer;
    writer.AllGlyphs();
    cFont font;
    ASSERT_EQ(LoadBytes(font, writer.Bytes()), 1);
    font.SetScale(2.0f, 0.5f);
    font.SetItalic(0.25f);
    const float a = tFontWriter::Advance('a'), b = tFontWriter::Advance('b');
    // The slant adds to a text once, not per character: 0.25 * 0.5 * 16 = 2. So "ab" measures (8 +
    // 9 + 2) * 2 + 2 = 40 and "a b" 52, while a tab adds nothing.
    const float italic = 0.25f * 0.5f * 16;
    EXPECT_FLOAT_EQ(font.GetTextWidth("ab"), (a + b + 2 * 1) * 2.0f + italic);
    EXPECT_FLOAT_EQ(font.GetTextWidth("a\tb"), font.GetTextWidth("ab"));
    EXPECT_FLOAT_EQ(font.GetTextWidth("a b"), (a + b + 5 + 3 * 1) * 2.0f + italic);
    EXPECT_EQ(font.GetTextWidth(nullptr), 0.0f);
    EXPECT_FLOAT_EQ(font.GetCharWidthA(' '), 10.0f);
    EXPECT_EQ(font.GetCharWidthA('\t'), 0.0f);
    EXPECT_EQ(font.GetCharWidthA('\x80'), 0.0f);

    int position = -1;
    EXPECT_EQ(font.Check("ab ab", 1000, position), 1);
    EXPECT_EQ(position, 5);
    // The limits count character widths without spacing. "ab " takes 34 + 10, plus 2 for the
    // slant, and fits in 47; the next 'a' does not, so the break falls back to the space at index
    // 2. In the unbroken "abab" with limit 37 it stays at the third character, also index 2.
    const float abWidth = (a + b) * 2.0f;
    EXPECT_EQ(font.Check("ab ab", abWidth + 10 + italic + 1, position), 0); // the second word overflows
    EXPECT_EQ(position, 2);
    EXPECT_EQ(font.Check("abab", abWidth + italic + 1, position), 0);
    EXPECT_EQ(position, 2); // no space: the overflowing character
    EXPECT_EQ(font.Check("", 0, position), 1);
    EXPECT_EQ(position, 0);
}

TEST_F(Fonts, Print3DStartsWhereThePositionProjects)
{
    tFontWriter writer;
    writer.AllGlyphs();
    cFont font;
    ASSERT_EQ(LoadBytes(font, writer.Bytes()), 1);
    font.Print3D(tVect3(0, 0, -5), "A"); // behind the camera
    device.Flush();
    EXPECT_TRUE(device.flushes.empty());

    font.Print3D(tVect3(0, 0, 10), "A");
    tRenderRect<float> screen, uv;
    Sprite(0, screen, uv);
    // The expected point is computed separately, through the view matrix and the projection. The
    // top edge alone is compared with it, since the left edge is shifted by the glyph's left
    // offset.
    float x, y;
    ASSERT_EQ(device.Transform3dTo2dCameraSpace(tVect3(0, 0, 10) * device.GetCamera().GetViewMatrix(), x, y),
              1);
    EXPECT_NEAR(screen.top, y, 1e-2f);
    EXPECT_GT(screen.right, screen.left);
    EXPECT_EQ(font.GetScaleX(), 1.0f); // restored
}

class FontFiles : public test::VfsTest
{
};

TEST_F(FontFiles, LoadsThroughTheFileManager)
{
    tFontWriter writer;
    writer.AllGlyphs();
    std::filesystem::create_directories(dir.File("Fonts"));
    test::WriteWholeFile(dir.File("Fonts/small.fnt"), writer.Bytes());
    // 20 bytes hold the magic, the name and 5 bytes of the metrics, so this load fails inside the
    // header.
    test::WriteWholeFile(dir.File("Fonts/broken.fnt"), writer.Bytes().substr(0, 20));
    Mount(dir.Path());
    tRenderShaderLink::LoadShader = [](const char*) { return 3; };
    {
        cFont font;
        // The path differs from the one on disk in case and in its separator and must still be
        // found.
        EXPECT_EQ(font.Load("fonts\\SMALL.fnt"), 1);
        EXPECT_EQ(font.GetCharData('x' - 33).width, tFontWriter::Advance('x'));
        EXPECT_EQ(font.Load("Fonts\\missing.fnt"), 0);
        EXPECT_EQ(font.Load("Fonts\\broken.fnt"), 0);
        EXPECT_NE(log.Text().find("Couldn't load font 'Fonts\\broken.fnt'"), std::string::npos);
        EXPECT_EQ(font.GetShader(), 3); // the font is as it was
    }
    // The hook is a global and this fixture does not reset it, so the test does so itself, after
    // the font is gone.
    tRenderShaderLink::LoadShader = nullptr;
}
} // namespace
