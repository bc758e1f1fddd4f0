// cConsoleView: the in-game console panel over the top half of the screen, drawn through the
// global render device with its own font and shader.
#pragma once

#include "quorblet/console.h"
#include "quorblet/render_rect.h"

#include <memory>

class cFont;
struct tConsoleMessage;

// The last kMaxMessages coloured messages (every new one scrolls to the end), a command line with
// prompt and caret, a history of kHistorySize submitted lines and tab completion over the
// console's slot names. While open it owns the keyboard: input mode 1, the key queue consumed
// every frame; key 41 opens and closes it. Submitted lines go to the global console as typed
// input. Game thread only.
class cConsoleView : public cConsoleViewBase
{
public:
    static constexpr int kLineSize = 256; // command line, history entry, message: 255 characters
    static constexpr int kPromptSize = 6;
    static constexpr int kMaxMessages = 255;
    static constexpr int kHistorySize = 256;
    static constexpr int kPrintSize = 1024;
    static constexpr int kToggleKey = 41;
    static constexpr float kGlyphSize = 12.0f; // every character is drawn 12 by 12 units

    enum eColour
    {
        COLOUR_PANEL,
        COLOUR_TEXT,
        COLOUR_ERROR,
        COLOUR_COMMAND_LINE,
        COLOUR_HIGHLIGHT,
        COLOUR_COUNT
    };

    cConsoleView();
    ~cConsoleView() override;
    cConsoleView(const cConsoleView&) = delete;
    cConsoleView& operator=(const cConsoleView&) = delete;

    // Loads the font (result unchecked: a missing font keeps what the font held), stores the
    // shader (-1 draws a plain bar; the view releases it), sets the panel and resets the lists.
    virtual void Init(const char* fontFile, int shader, int x, int y, int w, int h);
    virtual void Open();
    virtual void Close();
    // The toggle key, then the queued key events while open.
    void Update() override;
    void Draw() override;
    int Opened() const override { return m_bOpened; }

    void SetMapping(float left, float top, float right, float bottom);
    int Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int Printc(unsigned colour, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Appends the text cut to kLineSize - 1 characters; returns its full length, 0 when nothing
    // was added (null or empty text, pool exhausted).
    int PrintMsg(unsigned colour, const char* text) override;
    unsigned GetTextColour() const override { return m_colours[COLOUR_TEXT]; }
    // Messages and history; ends a completion.
    void Clear() override;
    void CommandClear() override;

    const char* GetCommandLine() const { return m_commandLine; }
    int GetCaret() const { return m_nCaret; }
    int GetMessageCount() const { return m_nMessages; }
    // Text of the message at index (0 is the oldest held); null outside the list.
    const char* GetMessage(int index) const;
    int GetScroll() const { return m_nScroll; }
    int GetPageLines() const { return m_nPageLines; }
    int GetHistoryCount() const { return m_nHistory; }
    float GetLineHeight() const { return m_fLineHeight; }
    const tRenderRect<int>& GetPanel() const { return m_panel; }

protected:
    // Takes ownership of the font (tests draw through a font of their own).
    explicit cConsoleView(std::unique_ptr<cFont> font);

    void UpdateCrtLine();
    void Add2History(const char* line);
    void SetPageLines();

private:
    void RemoveOldestMessage();
    tConsoleMessage* MessageAt(int index) const;
    void UpdateFirstShown();
    void DropQueuedKeys();
    void UpdateToggle();
    void HandleKey(int code, int character);
    void InsertCharacter(int character);
    void RemoveAt(int position);
    void Submit();
    void HistoryBack();
    void HistoryForward();
    void PageUp();
    void PageDown();
    void Complete();
    void SetCommandLine(const char* text);
    void DrawCommandRow(float y);
    void DrawMessages(float commandRowY);

    tRenderRect<int> m_panel{};
    int m_nShader = -1;
    tRenderRect<float> m_mapping{0.0f, 0.0f, 1.0f, 1.0f};
    std::unique_ptr<cFont> m_pFont;
    int m_bOpened = 0;
    char m_commandLine[kLineSize] = {};
    char m_prompt[kPromptSize] = {};
    int m_nCaret = 0;
    char m_completionRoot[kLineSize] = {};
    int m_nCompletion = -1;
    tConsoleMessage* m_pFirst = nullptr;
    tConsoleMessage* m_pLast = nullptr;
    tConsoleMessage* m_pFirstShown = nullptr;
    unsigned m_colours[COLOUR_COUNT] = {};
    int m_nMessages = 0;
    int m_nPageLines = 0;
    int m_nScroll = 0;
    char m_history[kHistorySize][kLineSize] = {};
    int m_nHistory = 0;
    int m_nHistoryCursor = 0;
    float m_fLineHeight = 0.0f;
};
