// cConsole: the engine's registry of named settings (variables) and actions (commands), run by
// text through its executor; the global console and its start-up and shut-down functions.
#pragma once

#include "quorblet/class.h"
#include "quorblet/console_slot.h"
#include "quorblet/console_var.h"
#include "quorblet/list.h"

#include <cstdarg>
#include <cstdio>

// Colours of console messages, alpha in the top byte.
constexpr unsigned kConsoleGreen = 0xFF00FF00;
constexpr unsigned kConsoleErrorColour = 0xFFFF0000;

// What the console asks of its view, the panel on the screen that shows its messages and takes
// typed lines. The in-game view (built over the renderer, together with cConsole's CreateView and
// PreallocView) implements it; the console owns the view it is given and deletes it.
class cConsoleViewBase
{
public:
    virtual ~cConsoleViewBase() = default;
    // Adds one message; returns the text's length, 0 when nothing was added.
    virtual int PrintMsg(unsigned colour, const char* text) = 0;
    virtual unsigned GetTextColour() const = 0;
    virtual void Clear() = 0; // messages and history
    virtual void CommandClear() = 0;
    virtual void Update() = 0; // keys; may queue a typed line with Exec (line, 1)
    virtual void Draw() = 0;
    virtual int Opened() const = 0;
};

// Slots in registration order (a removal moves the last slot into the gap), found by name (case
// ignored unless flag 0x1 is set; the first of equal names wins). Commands run by text: typed
// input (Exec with typed set) cannot reach read-only variables or developer and cheat slots
// while those modes are off. Game thread only.
class cConsole : public cClass
{
public:
    enum : unsigned
    {
        FLAG_CASE_SENSITIVE = 0x1,
        FLAG_DEVELOPER = 0x2,
        FLAG_CHEATS = 0x4,
    };
    static constexpr int kQueueSize = 32;
    static constexpr int kQueueEntrySize = 128; // a queued command and its mark: 127 characters
    static constexpr int kPieceSize = 256;      // one ';'-separated piece: 255 characters
    static constexpr int kNameSize = 128;       // a name: 127 characters
    static constexpr int kArgumentSize = 128;   // the text after the name: 127 characters
    // Lines of the configuration file carry what Save writes: a value as long as a variable
    // prints it, in a piece as long as the line.
    static constexpr int kFilePieceSize = 2048;
    static constexpr int kFileArgumentSize = kConsoleValueSize;
    static constexpr int kPrintSize = 1024; // a formatted message

    // Registers "help", "?", "addvar" and "delvar".
    cConsole();
    ~cConsole() override;
    cConsole(const cConsole&) = delete;
    cConsole& operator=(const cConsole&) = delete;

    // Creates the in-game view (cConsoleView) when the console has none.
    virtual void PreallocView();
    // The in-game view over the panel x, y, w, h with the "ConsoleShader" shader and the
    // "Fonts/fontsmall.fnt" font; once shaderManager exists. A view of another kind is kept.
    virtual void CreateView(int x, int y, int w, int h);
    virtual void DestroyView();
    // Clears the view and destroys every slot, built-in commands included.
    virtual void Release();
    // The view's keys first, then every queued command, in order (at most kQueueSize a pass).
    virtual void Update();

    // --- registration ---

    // Finds or creates the variable and binds address to it: an existing variable keeps its
    // value (which the storage takes), a new one starts from the default text. Null for a type
    // code outside 1..7. A variable of the name made with another type (by "addvar") is
    // replaced, with a message, since the storage could not hold its values.
    cConsoleVar* AddVar(const char* name, int type, const char* defaultText = nullptr,
                        void* address = nullptr, const char* minText = nullptr,
                        const char* maxText = nullptr);
    cConsoleVar* AddVar(unsigned flags, const char* name, int type, const char* defaultText = nullptr,
                        void* address = nullptr, const char* minText = nullptr,
                        const char* maxText = nullptr);

    // Commands: the parameter types come from the function's signature (unsigned char, char,
    // unsigned short, int, unsigned int, float, const char*; at most nine). AddMemberFunc and
    // AddStaticFunc return null when the name is taken; the "f" forms add flags and may register
    // a name again (typically with another parameter count).
    template <class C, class R, class... A>
    cConsoleFunc* AddMemberFunc(const char* name, C* object, R (C::*function)(A...))
    {
        return AddFunc(0, true, name, tConsoleCallable::Member(object, function));
    }
    template <class C, class R, class... A>
    cConsoleFunc* AddMemberFuncf(unsigned flags, const char* name, C* object, R (C::*function)(A...))
    {
        return AddFunc(flags, false, name, tConsoleCallable::Member(object, function));
    }
    template <class R, class... A> cConsoleFunc* AddStaticFunc(const char* name, R (*function)(A...))
    {
        return AddFunc(0, true, name, tConsoleCallable::Static(function));
    }
    template <class R, class... A>
    cConsoleFunc* AddStaticFuncf(unsigned flags, const char* name, R (*function)(A...))
    {
        return AddFunc(flags, false, name, tConsoleCallable::Static(function));
    }
    cConsoleSlot* AddSlot(cConsoleSlot* slot);

    // --- lookup and removal ---

    cConsoleSlot* FindSlot(const char* name);
    cConsoleFunc* FindFunc(const char* name, int paramCount);
    void RemoveSlot(cConsoleSlot* slot);
    void RemoveSlot(const char* name); // every slot of the name
    int GetSlotCount() const { return m_slots.Count(); }
    cConsoleSlot* GetSlot(int index);
    void BeginVarQuery() { m_nQueryCursor = 0; }
    cConsoleVar* GetNextVar();

    // Tab completion: the next visible, unhidden slot after index whose name begins with root,
    // wrapping round once; index becomes its slot. Null when none (index 0 when the search
    // started at the first slot or before).
    const char* FindWordWithRoot(int& index, const char* root);

    void SetFlag(unsigned bits, int on);
    int TestFlag(unsigned bits) const { return (m_nFlags & bits) == bits; }
    void SetDeveloper(int on) { SetFlag(FLAG_DEVELOPER, on); }
    void SetCheats(int on) { SetFlag(FLAG_CHEATS, on); }

    // --- view ---

    cConsoleViewBase* GetView() { return m_pView; }
    void SetView(cConsoleViewBase* view); // deletes the view it replaces
    void Draw();
    int Opened() const;
    // Format into kPrintSize characters and add to the view; 0 without a view.
    int Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int Printc(unsigned colour, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // While no open view shows them (no view, or the view closed), printed messages are also
    // written to stream, one line each: a game run with commands on its command line or without a
    // screen sees their output. Null (the default) turns the echo off; the stream stays the
    // caller's.
    void EchoWhileClosed(FILE* stream) { m_pEcho = stream; }

    // --- executor ---

    // Queues a command ('%'-marked when typed); 0 when the queue is full or the text too long.
    int Exec(const char* text, int typed);
    // Runs one command line now: 1 when it ran (or was split at ';'), 0 for an unknown or hidden
    // name, a refused assignment, a wrong parameter count or a text too long for its buffer
    // (kPieceSize, kNameSize, kArgumentSize).
    int RealExec(const char* text);
    void Help();
    void Latch();

    // --- configuration file ---

    // Runs every line of the file (untyped); a missing file does nothing.
    void Load(const char* path);
    // Writes each saved (CSF_SAVE) variable as "addvar name type; name = value".
    void Save(const char* path);

protected:
    int IsSlotVisible(cConsoleSlot* slot) const;
    int StrCmp(const char* a, const char* b) const;
    int StrCmp(const char* a, const char* b, int n) const;
    void AddVarByTypeName(const char* name, const char* typeName);
    void RemoveVar(const char* name);

private:
    // The longest piece and argument text a line may carry, with their terminators.
    struct tLineLimits
    {
        int pieceSize;
        int argumentSize;
    };
    static constexpr tLineLimits kCommandLimits{kPieceSize, kArgumentSize};
    static constexpr tLineLimits kFileLimits{kFilePieceSize, kFileArgumentSize};

    cConsoleFunc* AddFunc(unsigned flags, bool refuseTakenName, const char* name,
                          const tConsoleCallable& callable);
    cConsoleVar* FindVar(const char* name);
    int FindSlotIndex(const char* name) const;
    // Logs on the console channel, only while a view exists (as the player would see it).
    void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int RunLine(const char* text, const tLineLimits& limits);
    int RunPieces(const char* text, bool typed, const tLineLimits& limits);
    int RunVar(cConsoleVar* var, const char* name, const char* arguments, bool typed);
    int RunFunc(cConsoleSlot* slot, const char* name, const char* arguments, int paramCount);
    void ShowVar(cConsoleVar* var, const char* name);
    int PrintTo(unsigned colour, const char* format, va_list args);
    void Echo(const char* text) const;

    cList<cConsoleSlot*> m_slots;
    unsigned m_nFlags = 0;
    int m_nQueued = 0;
    char m_queue[kQueueSize][kQueueEntrySize] = {};
    int m_nQueryCursor = 0;
    cConsoleViewBase* m_pView = nullptr;
    FILE* m_pEcho = nullptr;
};

// Null until InitConsole.
extern cConsole* console;

// Opens the text console window for "-console", "-dedicated" or "-console98" (the last also
// makes the log yield after every line it writes to standard output), creates console, runs
// "Cfg\console.cfg" and puts "DoneConsole" on the shutdown list. After InitCmd and
// InitPakFileManager.
void InitConsole();
// A fresh console (built-in commands only) in console, without loading the configuration.
void ConsoleRestart();
// Deletes console.
void ConsoleShutDown();
// The text console window's output handle; null without a window.
void* GetConsoleHandle();
