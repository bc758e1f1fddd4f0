// The console's registry: registration, lookup, removal and enumeration of slots.
#include "quorblet/console.h"

#include "quorblet/debug_system.h"

#include <cstring>
#include <strings.h>

namespace
{
// Keeps the console's variables and commands as slots in one list, and adds, finds, removes and
// enumerates them. Name lookups go through StrCmp, so FLAG_CASE_SENSITIVE changes what they match.
// The list owns its slots, and removing one also calls its Destroy. Messages pass through PrintTo,
// which formats them once for the view, the echo stream or both, while Report writes to the log
// instead.
constexpr int kSlotListCapacity = 768;
constexpr int kSlotListGrowStep = 256;
constexpr int kPrefixCompareSize = 512;

void TypeName(cConsoleVar* var, char (&out)[kConsoleValueSize])
{
    out[0] = '\0';
    var->PrintType(out);
}
} // namespace

cConsole::cConsole() : m_slots(kSlotListCapacity, kSlotListGrowStep)
{
    AddMemberFunc("help", this, &cConsole::Help);
    AddMemberFunc("?", this, &cConsole::Help);
    AddMemberFuncf(CSF_ADDVAR, "addvar", this, &cConsole::AddVarByTypeName);
    AddMemberFunc("delvar", this, &cConsole::RemoveVar);
    RealExec("?");
}

cConsole::~cConsole()
{
    // Comes before DestroyView because Release still clears the view through m_pView.
    Release();
    DestroyView();
}

void cConsole::DestroyView()
{
    delete m_pView;
    m_pView = nullptr;
}

void cConsole::SetView(cConsoleViewBase* view)
{
    // Setting the same view again must return here, or the delete below would free the view being
    // installed. The console owns whichever view it holds.
    if (view == m_pView) return;
    delete m_pView;
    m_pView = view;
}

void cConsole::Release()
{
    if (m_pView)
    {
        m_pView->Clear();
        m_pView->CommandClear();
    }
    for (int i = 0; i < m_slots.Count(); ++i)
        m_slots[i]->Destroy();
    while (m_slots.Count() > 0)
        m_slots.RemoveFast(m_slots.Count() - 1);
}

int cConsole::StrCmp(const char* a, const char* b) const
{
    return TestFlag(FLAG_CASE_SENSITIVE) ? std::strcmp(a, b) : strcasecmp(a, b);
}

int cConsole::StrCmp(const char* a, const char* b, int n) const
{
    // Caps the comparison at 511 characters, so for a longer root only its first 511 decide the
    // match.
    if (n >= kPrefixCompareSize) n = kPrefixCompareSize - 1;
    return TestFlag(FLAG_CASE_SENSITIVE) ? std::strncmp(a, b, static_cast<size_t>(n))
                                         : strncasecmp(a, b, static_cast<size_t>(n));
}

int cConsole::FindSlotIndex(const char* name) const
{
    if (!name) return -1;
    for (int i = 0; i < m_slots.Count(); ++i)
    {
        const char* slotName = m_slots[i]->GetName();
        // Slots without a name never match, and among slots sharing a name the first in the list
        // wins.
        if (slotName && StrCmp(slotName, name) == 0) return i;
    }
    return -1;
}

cConsoleSlot* cConsole::FindSlot(const char* name)
{
    const int index = FindSlotIndex(name);
    return index >= 0 ? m_slots[index] : nullptr;
}

cConsoleVar* cConsole::FindVar(const char* name)
{
    cConsoleSlot* slot = FindSlot(name);
    // Only the first slot of that name is examined, so a command standing earlier in the list
    // makes this return null even if a variable has the same name.
    return slot && slot->GetType() == CONSOLE_SLOT_VAR ? static_cast<cConsoleVar*>(slot) : nullptr;
}

// Searches on past a name match until the parameter count fits too, so commands may share a name
// as long as their counts differ, for example one taking 1 parameter and one taking 2.
cConsoleFunc* cConsole::FindFunc(const char* name, int paramCount)
{
    for (int i = 0; name && i < m_slots.Count(); ++i)
    {
        cConsoleSlot* slot = m_slots[i];
        if (slot->GetType() != CONSOLE_SLOT_FUNC || !slot->GetName() || StrCmp(slot->GetName(), name) != 0)
            continue;
        auto* func = static_cast<cConsoleFunc*>(slot);
        if (func->GetParamCount() == paramCount) return func;
    }
    return nullptr;
}

cConsoleSlot* cConsole::AddSlot(cConsoleSlot* slot)
{
    if (!slot) return nullptr;
    m_slots.Add(slot);
    slot->SetParent(this);
    return slot;
}

// Registers a variable, or reuses the one already under that name if its type agrees. A reused
// variable does not take defaultText; only a newly created one scans it.
cConsoleVar* cConsole::AddVar(const char* name, int type, const char* defaultText, void* address,
                              const char* minText, const char* maxText)
{
    if (!name) return nullptr;
    cConsoleSlot* found = FindSlot(name);
    cConsoleVar* var =
        found && found->GetType() == CONSOLE_SLOT_VAR ? static_cast<cConsoleVar*>(found) : nullptr;
    if (var)
    {
        // A variable of another type cannot serve the caller's storage: its values would not fit.
        char existing[kConsoleValueSize];
        TypeName(var, existing);
        // A type number outside CVAR_BYTE to CVAR_STRING never displaces an existing variable,
        // which is then reused as it is.
        if (CVarTypeFromName(existing) != type && type >= CVAR_BYTE && type <= CVAR_STRING)
        {
            cDebugSystem::SendToLog(
                LOG_CHANNEL_CONSOLE,
                "variable %s was added as '%s' but is registered with type %d: its value is "
                "dropped\n",
                name, existing, type);
            RemoveSlot(var);
            var = nullptr;
            // Looked up again because another slot may still carry the name. isNew below counts
            // slots of either kind, not just variables.
            found = FindSlot(name);
        }
    }
    const bool isNew = found == nullptr;
    if (!var)
    {
        var = CreateCVar(name, type);
        if (!var) return nullptr;
        AddSlot(var);
        if (defaultText) var->ScanDefault(defaultText);
    }
    if (address)
    {
        // With an address, a taken name gives CVAR_LINK_VALUE. A free name gives CVAR_LINK_DEFAULT
        // if there was a default text to scan, and CVAR_LINK_KEEP otherwise.
        const eConsoleVarDefault mode = !isNew        ? CVAR_LINK_VALUE
                                        : defaultText ? CVAR_LINK_DEFAULT
                                                      : CVAR_LINK_KEEP;
        var->LinkWithVar(address, mode);
    }
    else if (isNew)
        var->ResetToDefault();
    // The limits are scanned on every registration, so a repeated AddVar can also change the range
    // of a reused variable.
    if (minText) var->ScanRangeMin(minText);
    if (maxText) var->ScanRangeMax(maxText);
    return var;
}

cConsoleVar* cConsole::AddVar(unsigned flags, const char* name, int type, const char* defaultText,
                              void* address, const char* minText, const char* maxText)
{
    cConsoleVar* var = AddVar(name, type, defaultText, address, minText, maxText);
    if (var) var->SetFlag(flags);
    return var;
}

cConsoleFunc* cConsole::AddFunc(unsigned flags, bool refuseTakenName, const char* name,
                                const tConsoleCallable& callable)
{
    // Any slot with the name counts here, variable or command. Without refuseTakenName, a second
    // command of the same name is added beside the first.
    if (refuseTakenName && FindSlot(name)) return nullptr;
    cConsoleFunc* func = cConsoleFunc::Create(name);
    func->SetFlag(flags);
    func->SetFunction(callable);
    // Each parameter gets an unnamed variable of its own, which later holds the argument parsed
    // for it.
    for (int i = 0; i < callable.paramCount; ++i)
        func->AddParam(CreateCVar(nullptr, callable.paramTypes[i]));
    AddSlot(func);
    // Needs the complete parameter list, since a mix of types only shows once they have all been
    // added.
    func->TestFunction();
    return func;
}

void cConsole::RemoveSlot(cConsoleSlot* slot)
{
    if (!slot) return;
    for (int i = 0; i < m_slots.Count(); ++i)
    {
        if (m_slots[i] == slot)
        {
            // The slot leaves the list before Destroy, so no lookup can reach it afterwards. A
            // slot that is not in the list is still destroyed.
            m_slots.RemoveFast(i);
            break;
        }
    }
    slot->Destroy();
}

void cConsole::RemoveSlot(const char* name)
{
    // Each pass removes one match, so all slots sharing the name go, whatever their type.
    while (cConsoleSlot* slot = FindSlot(name))
        RemoveSlot(slot);
}

cConsoleSlot* cConsole::GetSlot(int index)
{
    return index >= 0 && index < m_slots.Count() ? m_slots[index] : nullptr;
}

cConsoleVar* cConsole::GetNextVar()
{
    for (; m_nQueryCursor < m_slots.Count(); ++m_nQueryCursor)
    {
        if (m_slots[m_nQueryCursor]->GetType() == CONSOLE_SLOT_VAR)
            return static_cast<cConsoleVar*>(m_slots[m_nQueryCursor++]);
    }
    return nullptr;
}

// Finds the next visible slot whose name begins with root, going round the list from behind index.
// With 5 slots and index 2 it tries 3, 4, 0 and 1, then gives up at 2. index is updated on a
// match, which lets repeated calls step through the candidates.
const char* cConsole::FindWordWithRoot(int& index, const char* root)
{
    const int start = index;
    const int rootLength = static_cast<int>(std::strlen(root));
    bool wrapped = false;
    for (int i = start + 1;; ++i)
    {
        if (i >= m_slots.Count())
        {
            if (start <= 0)
            {
                index = 0;
                return nullptr;
            }
            // A start past the end (slots removed since) would never be met again.
            if (wrapped) return nullptr;
            wrapped = true;
            i = 0;
        }
        if (i == start) return nullptr;
        cConsoleSlot* slot = m_slots[i];
        const char* name = slot->GetName();
        if (name && !slot->IsFlagSet(CSF_HIDDEN) && StrCmp(name, root, rootLength) == 0 &&
            IsSlotVisible(slot))
        {
            index = i;
            return name;
        }
    }
}

void cConsole::SetFlag(unsigned bits, int on)
{
    if (on)
        m_nFlags |= bits;
    else
        m_nFlags &= ~bits;
}

// CSF_HIDDEN is not considered here, so callers that list names test it themselves. A slot marked
// both developer and cheat needs both console flags set.
int cConsole::IsSlotVisible(cConsoleSlot* slot) const
{
    if (!slot) return 0;
    if (slot->IsFlagSet(CSF_DEVELOPER) && !TestFlag(FLAG_DEVELOPER)) return 0;
    if (slot->IsFlagSet(CSF_CHEAT) && !TestFlag(FLAG_CHEATS)) return 0;
    return 1;
}

void cConsole::Draw()
{
    if (m_pView) m_pView->Draw();
}

int cConsole::Opened() const
{
    return m_pView ? m_pView->Opened() : 0;
}

int cConsole::PrintTo(unsigned colour, const char* format, va_list args)
{
    if (!m_pView && !m_pEcho) return 0;
    char text[kPrintSize];
    std::vsnprintf(text, sizeof text, format, args);
    // The echo is used only while the view is closed or absent. With an echo but no view, the text
    // is written and the result is still 0.
    if (m_pEcho && !Opened()) Echo(text);
    return m_pView ? m_pView->PrintMsg(colour, text) : 0;
}

// The message as one line: the line ends some messages carry are not doubled.
void cConsole::Echo(const char* text) const
{
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    // A message made up only of line ends writes nothing, not even an empty line.
    if (length == 0) return;
    std::fwrite(text, 1, length, m_pEcho);
    std::fputc('\n', m_pEcho);
}

int cConsole::Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = PrintTo(m_pView ? m_pView->GetTextColour() : 0, format, args);
    va_end(args);
    return result;
}

int cConsole::Printc(unsigned colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = PrintTo(colour, format, args);
    va_end(args);
    return result;
}

void cConsole::Report(const char* format, ...)
{
    if (!m_pView) return;
    va_list args;
    va_start(args, format);
    cDebugSystem::SendToLogv(LOG_CHANNEL_CONSOLE, format, args);
    va_end(args);
}
