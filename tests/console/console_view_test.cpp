// The in-game console view: keys injected through the input system's queue, the message list,
// history and completion, and what the view draws (glyphs through a pen-recording font, the panel
// through a device that keeps its batch).
#include "quorblet/byte_stream.h"
#include "quorblet/console_view.h"
#include "quorblet/debug_system.h"
#include "quorblet/font.h"
#include "quorblet/input.h"
#include "quorblet/render.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int kKeyA = 30, kKeyB = 48, kKeyC = 46, kKeyBackspace = 14, kKeyTab = 15, kKeyEnter = 28,
              kKeySpace = 57, kKeyHome = 199, kKeyUp = 200, kKeyPageUp = 201, kKeyLeft = 203, kKeyEnd = 207,
              kKeyDown = 208, kKeyPageDown = 209, kKeyDelete = 211, kKeyGrave = 41, kKeyShift = 42,
              kKeyMinus = 12, kKeyR = 19, kKeyW = 17, kKey5 = 6;

// A font file of 16 x 16-texel cells (drawn 12 x 12 by the view) whose glyphs all advance 8 texels.
std::string FontFile()
{
    const uint32_t metrics[7] = {16, 16, 5, 1, 2, 256, 128}; // cell w, h, space, spacing, gap, texture
    std::string out = std::string("SFNT") + "FontShader" + '\0';
    out.append(reinterpret_cast<const char*>(metrics), sizeof metrics);
    for (int code = 33; code <= 127; ++code)
    {
        const uint16_t x = 0, y = 0;
        out.push_back(static_cast<char>(code));
        out.append(reinterpret_cast<const char*>(&x), 2);
        out.append(reinterpret_cast<const char*>(&y), 2);
        out.push_back(0);
        out.push_back(8);
    }
    return out;
}

// Records every glyph the view prints, with its pen position and colour.
class cPenFont : public cFont
{
public:
    cPenFont()
    {
        std::string bytes = FontFile();
        cByteStream stream(8192, 0);
        stream.SetBuf(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), -1);
        Load(stream, 0);
    }
    void Char(float x, float y, char c) override { pens.push_back({x, y, c, GetColor()}); }

    struct tPen
    {
        float x, y;
        char c;
        unsigned colour;
    };
    // The glyphs of each row by its y, in drawing order.
    std::map<float, std::string> Rows() const
    {
        std::map<float, std::string> rows;
        for (const tPen& pen : pens)
            rows[pen.y] += pen.c;
        return rows;
    }
    std::vector<tPen> pens;
};

// A view over a pen font; the font file named to Init does not exist, so the pen font's metrics
// stay.
class cTestView : public cConsoleView
{
public:
    explicit cTestView(cPenFont* font) : cConsoleView(std::unique_ptr<cFont>(font)), pen(*font) {}
    cPenFont& pen;
};

// Keeps the viewport it is given and the shader and colour of each flushed batch.
class cBatchRender : public cRender
{
public:
    cBatchRender() { CreateManagedLists(); }
    void SetViewPort(const tRenderRect<float>& rect, int) override { m_target.viewport = rect; }
    void Flush() override
    {
        if (m_nBatchVertices > 0 && m_batchVertexType == RENDER_VERTEX_COLOR)
            batches.push_back({m_nBatchShader, reinterpret_cast<const tVXColor*>(m_pBatchVertices)->color});
        EmptyDynamicBatch();
    }
    struct tBatch
    {
        int shader;
        unsigned colour;
    };
    std::vector<tBatch> batches;
};

class ConsoleView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cDebugSystem::OpenDebugChannels();
        savedInput = input;
        savedConsole = console;
        console = nullptr; // the input system's settings stay out of the test console
        ASSERT_EQ(keys.Init(nullptr, nullptr), 1);
        input = &keys;
        console = &con;
        view = new cTestView(new cPenFont);
        con.SetView(view);
        view->Init("Fonts/missing.fnt", -1, 0, 0, 640, 240);
        Frame(); // clears the shared toggle latch a test before may have left set
    }
    void TearDown() override
    {
        con.DestroyView();
        input = savedInput;
        console = savedConsole;
    }

    // One frame: the view reads the toggle key and the queue.
    void Frame() { view->Update(); }
    void OpenConsole()
    {
        keys.PressKey(kKeyGrave, 1);
        Frame();
        ASSERT_TRUE(view->Opened());
        Frame(); // mode change zeroed the key: the latch clears
    }
    // Press and release, each in a frame of its own.
    void Tap(int code)
    {
        keys.PutKey(code, KEY_PRESSED);
        Frame();
        keys.PutKey(code, KEY_RELEASED);
        Frame();
    }
    void Type(const std::vector<int>& codes)
    {
        for (int code : codes)
            Tap(code);
    }

    cInputSystem keys;
    cConsole con;
    cTestView* view = nullptr;
    cInput* savedInput = nullptr;
    cConsole* savedConsole = nullptr;
};

// --- messages ---

TEST_F(ConsoleView, InitSetsThePanelAndGreetsInGreen)
{
    EXPECT_EQ(view->GetLineHeight(), 12.0f);
    EXPECT_EQ(view->GetPageLines(), 19); // (240 - 12) / 12
    EXPECT_EQ(view->pen.GetSpacing(), 2.0f) << "the file's spacing of 1 is replaced";
    EXPECT_EQ(view->pen.GetLineGap(), 2.0f);
    ASSERT_EQ(view->GetMessageCount(), 1);
    EXPECT_STREQ(view->GetMessage(0), "Console ready...");
    EXPECT_FALSE(view->Opened());
}

TEST_F(ConsoleView, KeepsTheLast255MessagesEachCutTo255Characters)
{
    view->Clear();
    for (int i = 0; i < 256; ++i)
        view->Print("m%d", i);
    EXPECT_EQ(view->GetMessageCount(), 255);
    EXPECT_STREQ(view->GetMessage(0), "m1");
    EXPECT_STREQ(view->GetMessage(254), "m255");

    const std::string longText(300, 'x');
    EXPECT_EQ(view->PrintMsg(0xFFFFFFFF, longText.c_str()), 300);
    EXPECT_EQ(std::string(view->GetMessage(254)), longText.substr(0, 255));
    EXPECT_EQ(view->PrintMsg(0xFFFFFFFF, ""), 0);
    EXPECT_EQ(view->PrintMsg(0xFFFFFFFF, nullptr), 0);
}

TEST_F(ConsoleView, ConsolePrintsReachTheViewOnlyWhenThereIsOne)
{
    EXPECT_EQ(con.Printc(0xFF0000FF, "%s", "blue"), 4);
    EXPECT_STREQ(view->GetMessage(view->GetMessageCount() - 1), "blue");
    con.DestroyView();
    EXPECT_EQ(con.Print("lost"), 0);
}

TEST_F(ConsoleView, PagingScrollsAndANewMessageJumpsBackToTheEnd)
{
    for (int i = 0; i < 49; ++i)
        view->Print("m%d", i); // 50 messages, 19 a page
    OpenConsole();
    EXPECT_EQ(view->GetScroll(), 31);
    Tap(kKeyPageUp);
    EXPECT_EQ(view->GetScroll(), 12);
    Type({kKeyPageUp, kKeyPageUp});
    EXPECT_EQ(view->GetScroll(), 0);
    Tap(kKeyPageDown);
    EXPECT_EQ(view->GetScroll(), 19);
    Tap(kKeyPageDown);
    EXPECT_EQ(view->GetScroll(), 31);
    Tap(kKeyPageUp);
    view->Print("new");
    EXPECT_EQ(view->GetScroll(), 32);
}

// --- keys ---

TEST_F(ConsoleView, ToggleKeyOpensOnceAPressAndRestoresTheInputMode)
{
    keys.SetMode(0);
    keys.PressKey(kKeyGrave, 1);
    Frame();
    EXPECT_TRUE(view->Opened());
    EXPECT_EQ(keys.GetMode(), 1);
    Frame();
    EXPECT_TRUE(view->Opened());
    keys.PressKey(kKeyGrave, 1);
    Frame();
    EXPECT_FALSE(view->Opened());
    EXPECT_EQ(keys.GetMode(), 0);
}

TEST_F(ConsoleView, KeysEditTheCommandLine)
{
    OpenConsole();
    Type({kKeySpace, kKeyA, kKeyB, kKeyC}); // a leading space is not inserted
    EXPECT_STREQ(view->GetCommandLine(), "abc");
    Type({kKeyLeft, kKeyBackspace});
    EXPECT_STREQ(view->GetCommandLine(), "ac");
    EXPECT_EQ(view->GetCaret(), 1);
    Type({kKeyHome, kKeyDelete, kKeyEnd, kKeySpace});
    EXPECT_STREQ(view->GetCommandLine(), "c ");
    keys.PutKey(kKeyShift, KEY_PRESSED);
    Frame();
    Tap(kKeyMinus);
    EXPECT_STREQ(view->GetCommandLine(), "c _");
    EXPECT_EQ(view->GetCaret(), 3);
}

TEST_F(ConsoleView, KeysOfOneFrameArriveOneAFrame)
{
    OpenConsole();
    for (int code : {kKeyA, kKeyB, kKeyC})
    {
        keys.PutKey(code, KEY_PRESSED);
        keys.PutKey(code, KEY_RELEASED);
    }
    Frame();
    EXPECT_STREQ(view->GetCommandLine(), "a");
    Frame();
    Frame();
    EXPECT_STREQ(view->GetCommandLine(), "abc");
}

TEST_F(ConsoleView, EnterEchoesRemembersAndRunsTheLine)
{
    int value = 0;
    con.AddVar("a", CVAR_INT, "0", &value);
    OpenConsole();
    Tap(kKeyEnter);
    EXPECT_EQ(view->GetHistoryCount(), 0);

    Type({kKeyA, kKeySpace, kKey5, kKeyEnter});
    EXPECT_STREQ(view->GetCommandLine(), "");
    EXPECT_EQ(view->GetCaret(), 0);
    EXPECT_EQ(view->GetHistoryCount(), 1);
    con.Update(); // runs the queued line
    EXPECT_EQ(value, 5);
    bool echoed = false;
    for (int i = 0; i < view->GetMessageCount(); ++i)
        echoed |= std::string(view->GetMessage(i)) == "a 5";
    EXPECT_TRUE(echoed);
}

TEST_F(ConsoleView, CommandTextWithAPercentIsEchoedUnchanged)
{
    OpenConsole();
    keys.PutKey(kKeyShift, KEY_PRESSED);
    Frame();
    Tap(kKey5); // shift 5
    keys.PutKey(kKeyShift, KEY_RELEASED);
    Frame();
    Type({kKeyA, kKeyEnter});
    EXPECT_STREQ(view->GetMessage(view->GetMessageCount() - 1), "%a");
}

TEST_F(ConsoleView, HistoryBrowsesBackAndForward)
{
    OpenConsole();
    Tap(kKeyUp);
    EXPECT_STREQ(view->GetCommandLine(), "");
    Type({kKeyA, kKeyEnter, kKeyB, kKeyEnter, kKeyC});
    Tap(kKeyUp);
    EXPECT_STREQ(view->GetCommandLine(), "b");
    Type({kKeyUp, kKeyUp});
    EXPECT_STREQ(view->GetCommandLine(), "a");
    EXPECT_EQ(view->GetCaret(), 1);
    Tap(kKeyDown);
    EXPECT_STREQ(view->GetCommandLine(), "b");
    Tap(kKeyDown);
    EXPECT_STREQ(view->GetCommandLine(), "");
}

TEST_F(ConsoleView, TabCyclesThroughMatchingVisibleSlots)
{
    con.AddVar("r_width", CVAR_INT, "640");
    con.AddVar(CSF_HIDDEN, "r_wsecret", CVAR_INT, "0");
    con.AddVar(CSF_CHEAT, "r_wcheat", CVAR_INT, "0");
    con.AddVar("r_windowed", CVAR_INT, "1");
    OpenConsole();
    Tap(kKeyR);
    keys.PutKey(kKeyShift, KEY_PRESSED);
    Frame();
    Tap(kKeyMinus);
    keys.PutKey(kKeyShift, KEY_RELEASED);
    Frame();
    Tap(kKeyW);
    ASSERT_STREQ(view->GetCommandLine(), "r_w");
    for (const char* expected : {"r_width", "r_windowed", "r_width"})
    {
        Tap(kKeyTab);
        EXPECT_STREQ(view->GetCommandLine(), expected);
        EXPECT_EQ(view->GetCaret(), static_cast<int>(std::strlen(expected)));
    }
}

TEST_F(ConsoleView, FindWordWithRootFindsASingleMatchOnce)
{
    con.AddVar("only_one", CVAR_INT, "0");
    int index = -1;
    ASSERT_STREQ(con.FindWordWithRoot(index, "only"), "only_one");
    const int found = index;
    EXPECT_EQ(con.FindWordWithRoot(index, "only"), nullptr);
    EXPECT_EQ(index, found);
    index = 1000; // past the end, after removals
    EXPECT_EQ(con.FindWordWithRoot(index, "nothing"), nullptr);
}

// --- drawing ---

// The view draws through the global device; a test installs its own.
class ConsoleViewDraw : public ConsoleView
{
protected:
    void SetUp() override
    {
        ConsoleView::SetUp();
        savedRender = render;
        render = &device;
        device.SetViewPort(tRenderRect<float>{0.0f, 0.0f, 640.0f, 480.0f}, 1);
    }
    void TearDown() override
    {
        render = savedRender;
        ConsoleView::TearDown();
    }

    cBatchRender device;
    cRender* savedRender = nullptr;
};

TEST_F(ConsoleViewDraw, DrawsPanelCommandRowAndMessagesOverTheTopHalf)
{
    view->Init("Fonts/missing.fnt", 7, 0, 0, 100, 100);
    view->Printc(0xFF0000FF, "hi there");
    OpenConsole();
    Type({kKeyA, kKeyB, kKeyLeft});
    view->Draw();
    device.Flush();

    EXPECT_EQ(view->GetPanel(), (tRenderRect<int>{0, 0, 640, 240}));
    EXPECT_EQ(view->GetPageLines(), 19);
    ASSERT_EQ(device.batches.size(), 1u);
    EXPECT_EQ(device.batches[0].shader, 7);
    EXPECT_EQ(device.batches[0].colour, 0xFF82660Fu);

    // Command row at 240 - 12; two messages directly above it. Spaces draw no glyph.
    const std::map<float, std::string> expected = {
        {204.0f, "Consoleready..."}, {216.0f, "hithere"}, {228.0f, ">ab_"}};
    EXPECT_EQ(view->pen.Rows(), expected);
    for (const auto& pen : view->pen.pens)
    {
        if (pen.y == 216.0f)
        {
            EXPECT_EQ(pen.colour, 0xFF0000FFu);
        }
        if (pen.y != 228.0f)
        {
            EXPECT_GE(pen.x, 10.0f);
        }
        // The caret after "a": prompt ("> ", 12.75 units) plus one glyph of 6 and spacing 1.5.
        if (pen.c == '_')
        {
            EXPECT_FLOAT_EQ(pen.x, 20.25f);
        }
    }
}

TEST_F(ConsoleViewDraw, ManyMessagesStartAtTheTopAndAClosedViewDrawsNothing)
{
    view->Draw();
    EXPECT_TRUE(view->pen.pens.empty());
    for (int i = 0; i < 30; ++i)
        view->Print("m%d", i);
    OpenConsole();
    view->Draw();
    const auto rows = view->pen.Rows();
    ASSERT_EQ(rows.size(), 20u); // 19 message lines and the command row
    EXPECT_EQ(rows.begin()->first, 0.0f);
    EXPECT_EQ(rows.begin()->second, "m11"); // 31 messages, the last 19 shown
}
} // namespace

namespace
{
TEST(ConsoleCreateView, MakesTheInGameViewOnceAndKeepsAnother)
{
    cConsole con;
    EXPECT_EQ(con.Opened(), 0);
    con.CreateView(0, 0, 640, 240);
    auto* view = dynamic_cast<cConsoleView*>(con.GetView());
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->GetMessage(0), "Console ready...");
    con.PreallocView();
    EXPECT_EQ(con.GetView(), view);
    con.DestroyView();
    EXPECT_EQ(con.GetView(), nullptr);
}
} // namespace
