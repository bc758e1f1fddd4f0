// The command queue and the executor: one command line is split at ';', each piece names a
// variable (shown or assigned) or a command (called with its parameters).
#include "quorblet/console.h"

#include "console/console_text_form.h"
#include "quorblet/debug_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Queues command lines and executes them against the registry. Exec copies text into m_queue, and
// Update runs the entries in order through RealExec and RunLine. A line holding ';' goes to
// RunPieces, which calls RunLine again for each piece; a single command ends in RunVar or RunFunc
// according to its slot. A leading '%' marks typed input, which faces visibility and read-only
// checks that other callers do not.
constexpr int kConsoleChannel = LOG_CHANNEL_CONSOLE;
constexpr char kTypedMark = '%';
constexpr int kLineSize = 256;

const char* SkipSpaces(const char* p)
{
    while (*p == ' ')
        ++p;
    return p;
}

// The words of the argument text, quoted as the parameters read them.
int CountParams(const char* arguments)
{
    int count = 0;
    // Leading and repeated spaces add nothing: "  10  20" counts 2, and blank text counts 0.
    for (const char* p = SkipSpaces(arguments); *p; p = SkipSpaces(ConsoleTextWordEnd(p)))
        ++count;
    return count;
}

// Copies length characters and the terminator into a buffer of Size when they fit in limit
// (at most Size) characters with the terminator.
template <int Size> bool CopyBounded(char (&out)[Size], int limit, const char* text, size_t length)
{
    // Strictly less, because the terminator needs a place too: a limit of 8 accepts at most 7
    // characters.
    if (length >= static_cast<size_t>(std::min(limit, Size))) return false;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}
} // namespace

int cConsole::Exec(const char* text, int typed)
{
    if (!text) return 0;
    if (m_nQueued >= kQueueSize)
    {
        cDebugSystem::SendToLog(kConsoleChannel, "command buffer overflow\n");
        cDebugSystem::SendToLog(kConsoleChannel, "ignored : '%s'\n", text);
        return 0;
    }
    char* entry = m_queue[m_nQueued];
    const int written = std::snprintf(entry, kQueueEntrySize, "%s%s", typed ? "%" : "", text);
    // A cut command could mean something else, so it is refused whole. m_nQueued has not moved
    // yet, and the next Exec reuses this entry. The typed mark uses one character of the space.
    if (written < 0 || written >= kQueueEntrySize)
    {
        entry[0] = '\0';
        cDebugSystem::SendToLog(kConsoleChannel, "command too long\n");
        cDebugSystem::SendToLog(kConsoleChannel, "ignored : '%s'\n", text);
        return 0;
    }
    ++m_nQueued;
    return 1;
}

void cConsole::Update()
{
    if (m_pView) m_pView->Update();
    // Commands queued while the queue runs run in the same pass; the queue empties at the end.
    for (int i = 0; i < m_nQueued && i < kQueueSize; ++i)
    {
        char command[kQueueEntrySize];
        // The command runs from a copy of its own, independent of the queue that Exec may be
        // filling meanwhile.
        std::memcpy(command, m_queue[i], sizeof command);
        RealExec(command);
    }
    m_nQueued = 0;
}

// Runs the pieces from left to right and puts the typed mark back on each: typed "a 1;b 2" becomes
// "%a 1" and "%b 2". Without it, the later pieces would escape the checks on typed input.
int cConsole::RunPieces(const char* text, bool typed, const tLineLimits& limits)
{
    const char* start = text;
    for (;;)
    {
        const char* end = std::strchr(start, ';');
        const size_t length = end ? static_cast<size_t>(end - start) : std::strlen(start);
        char piece[kFilePieceSize];
        const int written = std::snprintf(piece, static_cast<size_t>(limits.pieceSize), "%s%.*s",
                                          typed ? "%" : "", static_cast<int>(length), start);
        // A piece that does not fit is reported and skipped, and the ones after it still run. The
        // result is 1 whatever the pieces return.
        if (written < 0 || written >= limits.pieceSize)
            Report("command too long, ignored : '%.64s...'\n", start);
        else
            RunLine(piece, limits);
        if (!end) return 1;
        start = end + 1;
    }
}

int cConsole::RealExec(const char* text)
{
    return RunLine(text, kCommandLimits);
}

int cConsole::RunLine(const char* text, const tLineLimits& limits)
{
    if (!text) return 0;
    const bool typed = text[0] == kTypedMark;
    if (typed) ++text;
    if (std::strchr(text, ';')) return RunPieces(text, typed, limits);

    // The name runs to a space or '='; every space and '=' after it is skipped.
    const char* nameStart = SkipSpaces(text);
    // Both "speed = 10" and "speed=10" give the name "speed" and the argument text "10".
    const size_t nameLength = std::strcspn(nameStart, " =");
    const char* arguments = nameStart + nameLength + std::strspn(nameStart + nameLength, " =");
    char name[kNameSize];
    char argumentText[kFileArgumentSize];
    // Oversized text is refused rather than cut, since a shortened name could match a different
    // slot.
    if (!CopyBounded(name, kNameSize, nameStart, nameLength) ||
        !CopyBounded(argumentText, limits.argumentSize, arguments, std::strlen(arguments)))
    {
        Report("command too long, ignored : '%.64s...'\n", nameStart);
        return 0;
    }

    cConsoleSlot* slot = FindSlot(name);
    // Typed input gets the same answer for a slot it may not see as for one that does not exist.
    // Untyped lines reach both kinds.
    if (!slot || (typed && !IsSlotVisible(slot)))
    {
        Report("symbol '%s' not found!\n", name);
        return 0;
    }
    switch (slot->GetType())
    {
    case CONSOLE_SLOT_VAR:
        return RunVar(static_cast<cConsoleVar*>(slot), name, argumentText, typed);
    case CONSOLE_SLOT_FUNC:
        return RunFunc(slot, name, argumentText, CountParams(argumentText));
    default:
        return 1;
    }
}

void cConsole::ShowVar(cConsoleVar* var, const char* name)
{
    char value[kConsoleValueSize] = "";
    char defaultValue[kConsoleValueSize] = "";
    var->Print(value);
    var->PrintDefault(defaultValue);
    char line[kLineSize];
    std::snprintf(line, sizeof line, "%s = %s Default value is %s", name, value, defaultValue);
    Print("%s", line);

    char minimum[kConsoleValueSize] = "";
    char maximum[kConsoleValueSize] = "";
    var->PrintRangeMin(minimum);
    var->PrintRangeMax(maximum);
    // The limits are printed into their buffers in any case; these flags decide whether they are
    // shown.
    const bool hasMin = var->IsFlagSet(CSF_HAS_MIN);
    const bool hasMax = var->IsFlagSet(CSF_HAS_MAX);
    if (hasMin && hasMax)
        Print("   Range of values: %s ... %s", minimum, maximum);
    else if (hasMin)
        Print("   Range of values: greater or equal to %s", minimum);
    else if (hasMax)
        Print("   Range of values: lower or equal to %s", maximum);
    if (var->GetComment())
    {
        Print("Info:");
        Print("%s", var->GetComment());
    }
}

int cConsole::RunVar(cConsoleVar* var, const char* name, const char* arguments, bool typed)
{
    // The '=' has already been skipped, so "x =" shows the variable just as "x" does and assigns
    // nothing.
    if (!*arguments)
    {
        ShowVar(var, name);
        return 1;
    }
    // Read-only holds for typed input alone, so configuration lines and commands run by the
    // program can still assign the variable.
    if (typed && var->IsFlagSet(CSF_READONLY))
    {
        Report("variable %s is readonly\n", name);
        return 0;
    }
    // x = y copies y's value when y names a variable (a visible one, for typed input).
    char copied[kConsoleValueSize];
    const char* value = arguments;
    // The whole argument text must be the name of a variable. If it is not, or typed input may not
    // see that variable, the text itself is scanned as the value.
    cConsoleVar* source = FindVar(arguments);
    if (source && (!typed || IsSlotVisible(source)))
    {
        copied[0] = '\0';
        source->Print(copied);
        value = copied;
    }
    // While this flag is set, the new value goes to the latch instead of being scanned straight
    // into the variable.
    if (var->IsFlagSet(CSF_LATCH_PENDING))
        var->ScanLatch(value);
    else
        var->Scan(value);
    return 1;
}

int cConsole::RunFunc(cConsoleSlot* slot, const char* name, const char* arguments, int paramCount)
{
    // The slot found by name may take a different number of parameters, so the command is looked
    // up again by name and count. The slot itself serves only the message below, and its cast
    // holds because RunLine passes command slots here.
    if (cConsoleFunc* func = FindFunc(name, paramCount))
    {
        func->CallFunction(arguments);
        return 1;
    }
    Report("invalid number of parameters (%d) in function call : %s\n", paramCount, name);
    Report("there is a '%s' function expecting %d parameters\n", name,
           static_cast<cConsoleFunc*>(slot)->GetParamCount());
    return 0;
}
