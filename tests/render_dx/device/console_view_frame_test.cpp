// The in-game console view on a real cRenderDX: opened and typed into with injected key events,
// its command row compared pixel for pixel with the same text printed by the font, and the
// screenshot file the console's screenshot path writes compared with the presented frame.
#include "render_dx/render_dx_fixture.h"

#include "quorblet/console.h"
#include "quorblet/console_view.h"
#include "quorblet/font.h"
#include "quorblet/input.h"
#include "quorblet/render_screenshot.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture.h"
#include "quorblet/texture_manager.h"
#include "support/vfs_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
constexpr int kKeyA = 30, kKeyB = 48, kKeyGrave = 41;
constexpr unsigned kPanelColour = 0xFF82660F; // the view's sprite colour over its shader

// Glyph cells of 6 x 6 texels (drawn 12 x 12 by the view) on a grid of 8, so that filtering never
// reaches a neighbour; each cell a pattern of 2 x 2-texel blocks that differs from code to code.
constexpr int kCell = 6, kPitch = 8, kColumns = 16, kTextureWidth = 128, kTextureHeight = 64;
constexpr uint32_t kAdvance = 4, kSpace = 2;

const char* const kShaders =
    "function ConsoleShader() BeginShader(); ZFunc(SHADER_ALWAYS); BufferType(SHADER_MESH); BeginStage(); "
    "ColorGen(SHADER_VERTEX_COLOR); EndStage(); EndShader(); end\n"
    "function GlyphShader() BeginShader(); ZFunc(SHADER_ALWAYS); BufferType(SHADER_MESH); "
    "BeginStage(); Texture(\"Textures/glyphs.tga\"); NoMipMap(); AlphaSource(); AddressMode(SHADER_CLAMP); "
    "ColorGen(SHADER_VERTEX_COLOR); "
    "EndStage(); BeginBlend(SHADER_BLEND); EndBlend(); EndShader(); end\n";

unsigned GlyphBlocks(int code)
{
    return ((static_cast<unsigned>(code) * 2654435761u) >> 9 & 0x1FFu) | 0x10u; // centre always set
}

template <class T> void Put(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Writes "Fonts/fontsmall.fnt" (the console's font) and its glyph texture into folder.
void WriteFont(const std::filesystem::path& folder)
{
    std::vector<unsigned> texels(size_t(kTextureWidth) * kTextureHeight, 0x00FFFFFFu);
    std::string file = std::string("SFNT") + "GlyphShader" + '\0';
    for (uint32_t metric : {uint32_t(kCell), uint32_t(kCell), kSpace, 0u, 0u, uint32_t(kTextureWidth),
                            uint32_t(kTextureHeight)})
        Put(file, metric);
    for (int code = cFont::FIRST_CHAR; code <= cFont::LAST_CHAR; ++code)
    {
        const int cellX = (code - cFont::FIRST_CHAR) % kColumns * kPitch;
        const int cellY = (code - cFont::FIRST_CHAR) / kColumns * kPitch;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x)
                if (GlyphBlocks(code) >> (y / 2 * 3 + x / 2) & 1)
                    texels[size_t(cellY + y) * kTextureWidth + cellX + x] = 0xFFFFFFFFu;
        file += static_cast<char>(code);
        Put(file, uint16_t(cellX));
        Put(file, uint16_t(cellY));
        Put(file, uint8_t(0));
        Put(file, uint8_t(kAdvance));
    }
    std::filesystem::create_directories(folder / "Fonts");
    std::filesystem::create_directories(folder / "Textures");
    std::ofstream(folder / "Fonts" / "fontsmall.fnt", std::ios::binary) << file;
    cTexture::SaveTga((folder / "Textures" / "glyphs.tga").string().c_str(), kTextureWidth, kTextureHeight,
                      texels.data());
}

void NoRedraw(void*) {}

class ConsoleViewFrame : public test::RenderDXFilesTest
{
protected:
    void SetUp() override
    {
        RenderDXFilesTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(shaderManager->ExecuteBuffer(kShaders), 1);
        WriteFont(dir.Path());
        Mount(dir.Path());

        m_savedInput = input;
        m_savedConsole = console;
        console = nullptr; // the input system's settings stay out of the test console
        ASSERT_EQ(m_keys.Init(nullptr, nullptr), 1);
        input = &m_keys;
        console = &m_console;
        m_console.CreateView(0, 0, test::kWindowSize, test::kWindowSize / 2);
        m_view = dynamic_cast<cConsoleView*>(m_console.GetView());
        ASSERT_NE(m_view, nullptr);
        m_console.Update(); // clears the toggle latch a test before may have left set
    }
    void TearDown() override
    {
        if (m_device.Ready())
        {
            m_console.DestroyView();
            input = m_savedInput;
            console = m_savedConsole;
        }
        RenderDXFilesTest::TearDown();
    }

    void Open()
    {
        m_keys.PressKey(kKeyGrave, 1);
        m_console.Update();
        ASSERT_TRUE(m_view->Opened());
    }
    // Each key pressed and released within a frame.
    void Type(const std::vector<int>& codes)
    {
        for (int code : codes)
        {
            m_keys.PutKey(code, KEY_PRESSED);
            m_keys.PutKey(code, KEY_RELEASED);
            m_console.Update();
        }
    }

    // One frame of the console over black, read back before it is presented.
    std::vector<uint32_t> ConsoleFrame(int present)
    {
        EXPECT_EQ(render->BeginFrame(0xFF000000u), 1);
        m_console.Draw();
        render->EndFrame();
        std::vector<uint32_t> pixels = m_device.ReadBackBuffer();
        if (present) render->Flip();
        return pixels;
    }

    // What the command row must show: the panel, then the text printed by a font of the view's
    // scale and spacing at the row's place.
    std::vector<uint32_t> ReferenceFrame(const char* text)
    {
        const int shader = shaderManager->LoadShader("ConsoleShader");
        cFont font;
        EXPECT_EQ(font.Load("Fonts/fontsmall.fnt"), 1);
        font.SetScale(2.0f, 2.0f);
        font.SetSpacing(2.0f);
        EXPECT_EQ(render->BeginFrame(0xFF000000u), 1);
        const tRenderRect<int>& panel = m_view->GetPanel();
        render->DrawSprite(
            tRenderRect<float>{float(panel.left), float(panel.top), float(panel.right), float(panel.bottom)},
            tRenderRect<float>{0.0f, 0.0f, 1.0f, 1.0f}, shader, kPanelColour);
        font.Print(0.0f, float(panel.bottom) - m_view->GetLineHeight(), text);
        render->EndFrame();
        shaderManager->DeleteShader(shader);
        return m_device.ReadBackBuffer();
    }

    // Pixels of rows [top, bottom) and columns [left, right).
    static std::vector<uint32_t> Region(const std::vector<uint32_t>& pixels, int left, int top, int right,
                                        int bottom)
    {
        std::vector<uint32_t> region;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                region.push_back(pixels[size_t(y) * test::kWindowSize + x]);
        return region;
    }

    static int CountNear(const std::vector<uint32_t>& pixels, uint32_t colour)
    {
        int count = 0;
        for (uint32_t pixel : pixels)
        {
            bool near = true;
            for (int shift = 0; shift < 24; shift += 8)
                near = near && std::abs(int(pixel >> shift & 0xFF) - int(colour >> shift & 0xFF)) <= 8;
            count += near;
        }
        return count;
    }

    int CommandRowTop() const { return test::kWindowSize / 2 - 12; }

    cInputSystem m_keys;
    cConsole m_console;
    cConsoleView* m_view = nullptr;
    cInput* m_savedInput = nullptr;
    cConsole* m_savedConsole = nullptr;
};

TEST_F(ConsoleViewFrame, TypedTextIsDrawnInTheCommandRow)
{
    Open();
    const std::vector<uint32_t> empty = ConsoleFrame(0);
    Type({kKeyA, kKeyB});
    ASSERT_STREQ(m_view->GetCommandLine(), "ab");
    const std::vector<uint32_t> typed = ConsoleFrame(0);

    const int top = CommandRowTop(), bottom = test::kWindowSize / 2;
    EXPECT_EQ(m_view->GetPanel(), (tRenderRect<int>{0, 0, test::kWindowSize, bottom}));
    const std::vector<uint32_t> row = Region(typed, 0, top, test::kWindowSize, bottom);
    EXPECT_EQ(row, Region(ReferenceFrame("> ab_"), 0, top, test::kWindowSize, bottom));
    EXPECT_NE(row, Region(ReferenceFrame("> ba_"), 0, top, test::kWindowSize, bottom)) << "glyphs differ";
    EXPECT_GT(CountNear(row, 0xFFFFFFFFu), 20) << "white glyph pixels";
    // "> " is 20 pixels wide; "ab" takes the next 24, where the empty line shows the caret and panel.
    EXPECT_NE(Region(empty, 20, top, 44, bottom), Region(typed, 20, top, 44, bottom));
    EXPECT_EQ(Region(empty, 0, top, 20, bottom), Region(typed, 0, top, 20, bottom)) << "the prompt stays";
    // "Console ready..." in green on the one message line above the command row.
    EXPECT_GT(CountNear(Region(typed, 0, top - 12, test::kWindowSize, top), kConsoleGreen), 10);
    EXPECT_EQ(CountNear(Region(typed, 0, bottom, test::kWindowSize, test::kWindowSize), 0xFF000000u),
              test::kWindowSize * (test::kWindowSize - bottom))
        << "nothing below the panel";
}

TEST_F(ConsoleViewFrame, ScreenShotFileHoldsThePresentedConsole)
{
    Open();
    Type({kKeyA, kKeyB});
    ConsoleFrame(1);
    const std::vector<uint32_t> front = m_device.ReadFrontBuffer();

    const std::string name = cRenderScreenShot::GetFileName(cRenderScreenShot::m_nNumber);
    cRender::RegisterScreenShotCallBack(NoRedraw);
    render->TakeScreenShot();
    cRender::RegisterScreenShotCallBack(nullptr);
    std::ifstream file(name, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
    std::filesystem::remove(name);

    // The window's picture, no more.
    const int width = test::kWindowSize, height = test::kWindowSize;
    ASSERT_EQ(bytes.size(), 18 + size_t(width) * height * 4) << name;
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[12] | bytes[13] << 8, width);
    EXPECT_EQ(bytes[14] | bytes[15] << 8, height);
    EXPECT_EQ(bytes[16], 32);
    // Rows top first, each pixel blue, green, red, alpha.
    std::vector<uint32_t> shot;
    for (int y = 0; y < test::kWindowSize; ++y)
        for (int x = 0; x < test::kWindowSize; ++x)
        {
            const unsigned char* p = &bytes[18 + (size_t(y) * width + x) * 4];
            shot.push_back(0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
    std::vector<uint32_t> presented;
    for (uint32_t pixel : front)
        presented.push_back(pixel | 0xFF000000u);
    EXPECT_EQ(shot, presented);
    EXPECT_GT(CountNear(Region(shot, 20, CommandRowTop(), 44, test::kWindowSize / 2), 0xFFFFFFFFu), 10)
        << "the typed text is in the shot";
}
} // namespace
