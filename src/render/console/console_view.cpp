// cConsoleView: message list, command line, history, completion, keys and drawing.
#include "quorblet/console_view.h"
#include "quorblet/font.h"
#include "quorblet/input.h"
#include "quorblet/mem_pool.h"
#include "quorblet/render.h"
#include "quorblet/shader_manager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// One message of the list; records come from the "ConsoleHistory" pool.
struct tConsoleMessage
{
    unsigned colour;
    // Longer text is cut to fit when PrintMsg copies it in.
    char text[cConsoleView::kLineSize];
    // Points to the next newer message and is null for the newest.
    tConsoleMessage* next;
};

namespace
{
QB_POOL_INIT_PRIORITY cMemFreeListAllocator g_messagePool("ConsoleHistory", sizeof(tConsoleMessage), 256, 4);

// Entries are in the order of the COLOUR_ indices; Init copies them into the view.
constexpr unsigned kDefaultColours[cConsoleView::COLOUR_COUNT] = {0x990F0FAF, 0xFFFFFFFF, 0xFFFF0000,
                                                                  0xFFFFFFFF, 0xFFDDDD00};
constexpr unsigned kPanelSpriteColour = 0xFF82660F;
constexpr unsigned kPanelBarColour = 0x7F422600;
constexpr float kMessageIndent = 10.0f;
constexpr float kFontSpacing = 2.0f;
constexpr float kFontLineGap = 2.0f;

enum eKey
{
    // These values are compared with the code from GetKey, not with a character; the character
    // comes separately from Scan2ASCII.
    KEY_BACKSPACE = 14,
    KEY_TAB = 15,
    KEY_ENTER = 28,
    KEY_SPACE = 57,
    KEY_HOME = 199,
    KEY_UP = 200,
    KEY_PAGE_UP = 201,
    KEY_LEFT = 203,
    KEY_RIGHT = 205,
    KEY_END = 207,
    KEY_DOWN = 208,
    KEY_PAGE_DOWN = 209,
    KEY_DELETE = 211,
};

// The toggle key's latch and the input mode saved while a console is open: shared by every view,
// as there is one keyboard.
int g_bToggleHeld = 0;
// Written when the toggle key opens a console and read back when it closes one.
int g_nSavedInputMode = 0;

int Length(const char* text)
{
    return static_cast<int>(std::strlen(text));
}
} // namespace

cConsoleView::cConsoleView() : cConsoleView(std::make_unique<cFont>()) {}

// The view takes ownership of the font, which must not be null because it is used without a check.
cConsoleView::cConsoleView(std::unique_ptr<cFont> font) : m_pFont(std::move(font)) {}

cConsoleView::~cConsoleView()
{
    // The records belong to a pool shared by all views, so they have to be handed back one by one.
    Clear();
    m_pFont.reset();
    // The view deletes the shader it was given in Init. A handle of -1 means there is none, and
    // the manager may already be gone.
    if (m_nShader != -1 && shaderManager) shaderManager->DeleteShader(m_nShader);
}

void cConsoleView::Init(const char* fontFile, int shader, int x, int y, int w, int h)
{
    Clear(); // a second Init would otherwise lose the records it holds
    m_pFont->Load(fontFile);
    // Cell size at scale 1, so that each character comes out kGlyphSize square.
    m_pFont->SetScale(1.0f, 1.0f);
    const float cellWidth = m_pFont->GetCharWidthA();
    const float cellHeight = m_pFont->GetCharHeight();
    // A cell twice as wide as kGlyphSize gets scale 0.5. A font that reports no size keeps scale 1
    // instead of dividing by zero.
    m_pFont->SetScale(cellWidth > 0.0f ? kGlyphSize / cellWidth : 1.0f,
                      cellHeight > 0.0f ? kGlyphSize / cellHeight : 1.0f);
    m_pFont->SetSpacing(kFontSpacing);
    m_pFont->SetLineGap(kFontLineGap);

    m_nShader = shader;
    m_mapping = {0.0f, 0.0f, 1.0f, 1.0f};
    m_panel = {x, y, x + w, y + h};
    // This needs both the panel and the final font scale, so it follows them.
    SetPageLines();

    m_nCaret = 0;
    m_commandLine[0] = '\0';
    std::snprintf(m_prompt, sizeof m_prompt, "> ");
    m_bOpened = 0;
    std::copy(std::begin(kDefaultColours), std::end(kDefaultColours), m_colours);
    // Printing comes last, as it uses the page size to place the scroll position.
    Printc(kConsoleGreen, "Console ready...");
}

void cConsoleView::SetPageLines()
{
    m_fLineHeight = m_pFont->GetCharHeight();
    // A font without cells would divide by zero: no message lines then.
    m_nPageLines = m_fLineHeight > 0.0f
                       ? static_cast<int>((m_panel.bottom - m_panel.top - m_fLineHeight) / m_fLineHeight)
                       : 0;
}

void cConsoleView::SetMapping(float left, float top, float right, float bottom)
{
    m_mapping = {left, top, right, bottom};
}

// --- messages ---

int cConsoleView::Print(const char* format, ...)
{
    // Formatted text is cut to this buffer, and then again to the record size when it is stored.
    char text[kPrintSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return PrintMsg(m_colours[COLOUR_TEXT], text);
}

int cConsoleView::Printc(unsigned colour, const char* format, ...)
{
    char text[kPrintSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return PrintMsg(colour, text);
}

int cConsoleView::PrintMsg(unsigned colour, const char* text)
{
    if (!text || !*text) return 0;
    // Dropping the oldest message first keeps the list within kMaxMessages.
    if (m_nMessages >= kMaxMessages) RemoveOldestMessage();
    auto* message = static_cast<tConsoleMessage*>(g_messagePool.Alloc(sizeof(tConsoleMessage)));
    // When the pool yields nothing the message is lost and the caller sees 0, the same as for
    // empty text.
    if (!message) return 0;
    message->colour = colour;
    // The "%s" format keeps percent signs in the text from being read as conversions.
    std::snprintf(message->text, sizeof message->text, "%s", text);
    message->next = nullptr;
    // The tail pointer lets a message be appended without walking the list; in an empty list the
    // message becomes the head as well.
    if (m_pLast)
        m_pLast->next = message;
    else
        m_pFirst = message;
    m_pLast = message;
    ++m_nMessages;
    // Each new message brings the view back to the newest page, even if the user had scrolled up.
    UpdateCrtLine();
    // This is the length of the text passed in, which may exceed what the record holds.
    return Length(text);
}

void cConsoleView::RemoveOldestMessage()
{
    tConsoleMessage* oldest = m_pFirst;
    if (!oldest) return;
    m_pFirst = oldest->next;
    // Once the last record goes, the tail must not keep pointing at it.
    if (!m_pFirst) m_pLast = nullptr;
    g_messagePool.Free(oldest);
    --m_nMessages;
    // Every remaining message moves down one index, so the scroll position follows to keep the
    // same message on top.
    if (m_nScroll > 0) --m_nScroll;
    m_pFirstShown = MessageAt(std::max(m_nScroll, 0));
}

tConsoleMessage* cConsoleView::MessageAt(int index) const
{
    // The list is walked from the oldest message, index 0. A negative index and one past the end
    // both give null.
    tConsoleMessage* message = m_pFirst;
    for (; message && index > 0; --index)
        message = message->next;
    return index == 0 ? message : nullptr;
}

const char* cConsoleView::GetMessage(int index) const
{
    if (index < 0) return nullptr;
    const tConsoleMessage* message = MessageAt(index);
    // The pointer leads into the record itself and is good only until that message is removed.
    return message ? message->text : nullptr;
}

void cConsoleView::UpdateCrtLine()
{
    // With 30 messages and 24 rows the scroll is 6, so rows show messages 6 to 29. With fewer
    // messages than rows it goes negative, and the list is shown from its head.
    m_nScroll = m_nMessages - m_nPageLines;
    m_pFirstShown = m_nScroll > 0 ? MessageAt(m_nScroll) : m_pFirst;
}

void cConsoleView::UpdateFirstShown()
{
    m_pFirstShown = m_nMessages > m_nPageLines ? MessageAt(m_nScroll) : m_pFirst;
}

// Besides the messages, this wipes the command history and ends a running completion; the command
// line itself stays.
void cConsoleView::Clear()
{
    std::memset(m_history, 0, sizeof m_history);
    m_nHistory = m_nHistoryCursor = 0;
    while (m_pFirst)
    {
        // The link has to be read before the record goes back to the pool.
        tConsoleMessage* next = m_pFirst->next;
        g_messagePool.Free(m_pFirst);
        m_pFirst = next;
    }
    m_pLast = m_pFirstShown = nullptr;
    m_nMessages = m_nScroll = 0;
    m_nCompletion = -1;
}

void cConsoleView::CommandClear()
{
    // The caret is not moved here; Submit resets it afterwards.
    m_commandLine[0] = '\0';
}

// --- keys ---

void cConsoleView::Open()
{
    if (m_bOpened) return;
    m_bOpened = 1;
    // Keys queued before opening would otherwise be typed into the command line.
    DropQueuedKeys();
}

void cConsoleView::Close()
{
    m_bOpened = 0;
}

void cConsoleView::DropQueuedKeys()
{
    int code = 0, event = 0;
    while (input && input->KeyHit())
        input->GetKey(code, event);
}

void cConsoleView::UpdateToggle()
{
    // The toggle reads the key's held state, not the queue. The latch makes a press held over
    // several frames count once, and only a release arms it again.
    const bool held = input->m_keyValues[kToggleKey] != 0;
    if (!held)
    {
        g_bToggleHeld = 0;
        return;
    }
    if (g_bToggleHeld) return;
    g_bToggleHeld = 1;
    if (m_bOpened)
    {
        Close();
        // Keys still waiting when the console closes are dropped, not left for the next reader of
        // the queue.
        DropQueuedKeys();
        input->SetMode(g_nSavedInputMode);
    }
    else
    {
        // The mode must be saved before it is replaced, or closing could not restore it.
        g_nSavedInputMode = input->GetMode();
        input->SetMode(1);
        Open();
    }
}

void cConsoleView::Update()
{
    if (!input) return;
    // The toggle runs first, so a console closed in this frame handles no more keys.
    UpdateToggle();
    while (m_bOpened && input->KeyHit())
    {
        const int shifted = input->GetShifted();
        int code = 0, event = 0;
        input->GetKey(code, event);
        // A release ends the frame's keys, so that keys typed within one frame arrive one a frame.
        if (event == KEY_RELEASED) break;
        HandleKey(code, input->Scan2ASCII(code, shifted));
        // Paging changes only m_nScroll, so the pointer to the first shown message is refreshed
        // after each key.
        UpdateFirstShown();
    }
}

void cConsoleView::HandleKey(int code, int character)
{
    switch (code)
    {
    case KEY_BACKSPACE:
        // The caret steps back first, so the character before it is the one removed.
        if (m_nCaret > 0) RemoveAt(--m_nCaret);
        // The next Tab then takes the edited line as a new root.
        m_nCompletion = -1;
        break;
    case KEY_TAB:
        Complete();
        break;
    case KEY_ENTER:
        Submit();
        break;
    // UpdateToggle handles this key; without this case its character would be typed.
    case kToggleKey:
        break;
    case KEY_HOME:
        m_nCaret = 0;
        break;
    case KEY_UP:
        HistoryBack();
        break;
    case KEY_PAGE_UP:
        PageUp();
        break;
    case KEY_LEFT:
        if (m_nCaret > 0) --m_nCaret;
        break;
    case KEY_RIGHT:
        if (m_nCaret < Length(m_commandLine)) ++m_nCaret;
        break;
    case KEY_END:
        m_nCaret = Length(m_commandLine);
        break;
    case KEY_DOWN:
        HistoryForward();
        break;
    case KEY_PAGE_DOWN:
        PageDown();
        break;
    case KEY_DELETE:
        if (m_nCaret < Length(m_commandLine)) RemoveAt(m_nCaret);
        m_nCompletion = -1;
        break;
    case KEY_SPACE:
        // A blank is ignored while the line is empty, which the default case would not do.
        if (m_commandLine[0]) InsertCharacter(character);
        break;
    default:
        InsertCharacter(character);
    }
}

void cConsoleView::InsertCharacter(int character)
{
    const int length = Length(m_commandLine);
    // The length limit leaves room for the terminator.
    if (character < 32 || character > 127 || length >= kLineSize - 1) return;
    // The extra byte moves the terminator too. Typing c into "abd" at caret 2 shifts "d" and its
    // terminator, writes c at index 2 and leaves the caret at 3.
    std::memmove(m_commandLine + m_nCaret + 1, m_commandLine + m_nCaret,
                 static_cast<size_t>(length - m_nCaret + 1));
    m_commandLine[m_nCaret++] = static_cast<char>(character);
}

void cConsoleView::RemoveAt(int position)
{
    // The position must be below the length. Removing index 1 of "abc" moves two bytes, "c" and
    // the terminator.
    std::memmove(m_commandLine + position, m_commandLine + position + 1,
                 static_cast<size_t>(Length(m_commandLine) - position));
}

void cConsoleView::SetCommandLine(const char* text)
{
    // The text must not overlap m_commandLine, since snprintf does not allow overlapping buffers.
    std::snprintf(m_commandLine, sizeof m_commandLine, "%s", text);
    m_nCaret = Length(m_commandLine);
}

void cConsoleView::Submit()
{
    if (m_commandLine[0])
    {
        // The echo comes before Exec so that the command's own output appears below it. The line
        // is cleared only afterwards, because Exec reads this same buffer.
        PrintMsg(m_colours[COLOUR_TEXT], m_commandLine);
        Add2History(m_commandLine);
        if (console) console->Exec(m_commandLine, 1);
        CommandClear();
    }
    m_nCaret = 0;
    m_nCompletion = -1;
}

void cConsoleView::Add2History(const char* line)
{
    if (m_nHistory == kHistorySize)
    {
        // A full history loses its oldest line: all rows but the first move up one slot.
        std::memmove(m_history[0], m_history[1], sizeof m_history - sizeof m_history[0]);
        --m_nHistory;
    }
    std::snprintf(m_history[m_nHistory++], kLineSize, "%s", line);
    // The cursor rests one past the newest line, so the first step back lands on it.
    m_nHistoryCursor = m_nHistory;
}

void cConsoleView::HistoryBack()
{
    // With three lines stored the cursor goes 3, 2, 1, 0 and then stays at 0. With none stored,
    // the command line is left alone.
    m_nHistoryCursor = std::max(m_nHistoryCursor - 1, 0);
    if (m_nHistory > 0) SetCommandLine(m_history[m_nHistoryCursor]);
}

void cConsoleView::HistoryForward()
{
    if (++m_nHistoryCursor < m_nHistory)
        SetCommandLine(m_history[m_nHistoryCursor]);
    else
    {
        // Stepping past the newest line parks the cursor there again and empties the command line.
        m_nHistoryCursor = m_nHistory;
        SetCommandLine("");
    }
}

void cConsoleView::PageUp()
{
    m_nScroll = std::max(m_nScroll - m_nPageLines, 0);
}

void cConsoleView::PageDown()
{
    m_nScroll += m_nPageLines;
    // The last page is the limit: with 30 messages and 24 rows, paging down from 0 reaches 24 and
    // is pulled back to 6. If everything fits on one page the result is 0.
    if (m_nScroll >= m_nMessages || m_nScroll > m_nMessages - m_nPageLines)
        m_nScroll = std::max(m_nMessages - m_nPageLines, 0);
}

void cConsoleView::Complete()
{
    // A value of -1 marks a fresh completion. The root is saved because each match overwrites the
    // command line, and repeated Tabs must keep searching for what the user typed.
    if (m_nCompletion == -1) std::memcpy(m_completionRoot, m_commandLine, sizeof m_completionRoot);
    if (!m_completionRoot[0] || !console) return;
    if (const char* name = console->FindWordWithRoot(m_nCompletion, m_completionRoot)) SetCommandLine(name);
}

// --- drawing ---

void cConsoleView::Draw()
{
    if (!m_bOpened || !render) return;
    // The panel is set anew in every frame to the full width and upper half of the render area,
    // replacing the rectangle from Init. The page size depends on it and is recomputed next.
    m_panel = {0, 0, static_cast<int>(render->GetWidth()), static_cast<int>(render->GetHeight() / 2.0f)};
    SetPageLines();
    const tRenderRect<float> panel = {static_cast<float>(m_panel.left), static_cast<float>(m_panel.top),
                                      static_cast<float>(m_panel.right), static_cast<float>(m_panel.bottom)};
    if (m_nShader != -1)
        render->DrawSprite(panel, m_mapping, m_nShader, kPanelSpriteColour);
    else
        render->DrawBar(panel, kPanelBarColour);
    const float commandRowY = static_cast<float>(m_panel.bottom) - m_fLineHeight;
    DrawCommandRow(commandRowY);
    DrawMessages(commandRowY);
}

void cConsoleView::DrawCommandRow(float y)
{
    const float left = static_cast<float>(m_panel.left);
    const float promptWidth = m_pFont->GetTextWidth(m_prompt);
    char beforeCaret[kLineSize];
    // The precision cuts the copy at the caret, so its measured width places the underscore
    // correctly even when characters differ in width.
    std::snprintf(beforeCaret, sizeof beforeCaret, "%.*s", m_nCaret, m_commandLine);
    m_pFont->SetColor(m_colours[COLOUR_COMMAND_LINE]);
    m_pFont->Print(left, y, m_prompt);
    m_pFont->Print(left + promptWidth, y, m_commandLine);
    m_pFont->Print(left + promptWidth + m_pFont->GetTextWidth(beforeCaret), y, "_");
}

void cConsoleView::DrawMessages(float commandRowY)
{
    const float x = static_cast<float>(m_panel.left) + kMessageIndent;
    // A short list sits directly above the command row: with that row at 288, lines of 12 and
    // three messages, drawing starts at 252. A longer list is held at the panel's top.
    const float firstRow = std::max(commandRowY - static_cast<float>(m_nMessages) * m_fLineHeight,
                                    static_cast<float>(m_panel.top));
    const tConsoleMessage* message = m_pFirstShown;
    for (int i = 0; message && i < m_nPageLines; ++i, message = message->next)
    {
        m_pFont->SetColor(message->colour);
        m_pFont->Print(x, firstRow + static_cast<float>(i) * m_fLineHeight, message->text);
    }
}
