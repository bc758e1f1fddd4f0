// The built-in commands "help" and "?", "addvar" and "delvar", and the latch.
#include "quorblet/console.h"

#include <cstdio>
#include <cstring>

namespace
{
// Implements the built-in commands that list, add and delete slots, and the pass that hands
// latched variables to UpdateFromLatch. The handlers work directly on the slot list and answer
// through Print and Printc. Help walks the list twice, so commands come before variables whatever
// their order of registration.
constexpr int kHelpLineWidth = 80;
constexpr int kHelpLineSize = 256;
} // namespace

void cConsole::Help()
{
    if (!m_pView && !m_pEcho) return; // nowhere to show it
    Printc(kConsoleGreen, "Help :");
    Printc(kConsoleGreen, "*********************************");
    Print("FUNCTIONS:\n");
    for (int i = 0; i < m_slots.Count(); ++i)
    {
        cConsoleSlot* slot = m_slots[i];
        // CSF_HIDDEN is tested separately because IsSlotVisible covers only the developer and
        // cheat flags.
        if (slot->GetType() != CONSOLE_SLOT_FUNC || slot->IsFlagSet(CSF_HIDDEN) || !IsSlotVisible(slot))
            continue;
        char params[kConsoleValueSize];
        static_cast<cConsoleFunc*>(slot)->PrintParamInfo(params);
        Printc(kConsoleGreen, " %s - %s\n", slot->GetName(), params);
    }
    Print("VARIABLES:\n");
    // Names packed into lines of at most 80 characters.
    char line[kHelpLineSize] = "";
    for (int i = 0; i < m_slots.Count(); ++i)
    {
        cConsoleSlot* slot = m_slots[i];
        if (slot->GetType() != CONSOLE_SLOT_VAR || slot->IsFlagSet(CSF_HIDDEN) || !IsSlotVisible(slot))
            continue;
        char word[kHelpLineSize];
        std::snprintf(word, sizeof word, " %s", slot->GetName());
        const size_t length = std::strlen(line);
        // Two characters stay in reserve: after 70 characters a word of 8 still fits, as 70 + 8 +
        // 2 is 80, but a word of 9 starts a new line. The word's leading space counts.
        if (length + std::strlen(word) + 2 > static_cast<size_t>(kHelpLineWidth))
        {
            Printc(kConsoleGreen, "%s", line);
            std::snprintf(line, sizeof line, "%s", word);
        }
        else
            std::snprintf(line + length, sizeof line - length, "%s", word);
    }
    // The loop prints a line only when the next word overflows it, so the last one is still
    // waiting here.
    if (line[0]) Printc(kConsoleGreen, "%s", line);
}

void cConsole::AddVarByTypeName(const char* name, const char* typeName)
{
    const int type = CVarTypeFromName(typeName);
    // An existing variable is left alone without a message, so the addvar lines written by Save
    // can run when the variable is already registered.
    if (FindVar(name)) return;
    // Must be read before AddSlot, after which the name would be found in any case.
    const bool nameTaken = FindSlot(name) != nullptr;
    cConsoleVar* var = CreateCVar(name, type);
    if (!var)
    {
        Printc(kConsoleErrorColour, "Could not add variable!\n");
        return;
    }
    AddSlot(var);
    if (!nameTaken) var->ResetToDefault();
}

void cConsole::RemoveVar(const char* name)
{
    // FindVar returns only variables, so this command cannot delete another command.
    cConsoleVar* var = FindVar(name);
    if (!var)
    {
        Printc(kConsoleErrorColour, "Variable %s doesn't exist!\n", name);
        return;
    }
    RemoveSlot(var);
}

void cConsole::Latch()
{
    for (int i = 0; i < m_slots.Count(); ++i)
    {
        cConsoleSlot* slot = m_slots[i];
        // The type test guards the cast, since commands stand in the same list.
        if (slot->GetType() == CONSOLE_SLOT_VAR && slot->IsFlagSet(CSF_LATCH_PENDING | CSF_LATCHED))
            static_cast<cConsoleVar*>(slot)->UpdateFromLatch();
    }
}
