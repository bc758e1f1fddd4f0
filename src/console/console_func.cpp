// Commands: parameter lists, parameter parsing and the call through the typed adapter.
#include "quorblet/console_slot.h"

#include "console/console_text_form.h"
#include "quorblet/console_var.h"

#include "quorblet/debug_system.h"

#include <cstdio>
#include <cstring>

// Implements console commands, which parse an argument text into parameter variables and then call
// the bound function. AddParam builds the list and notes whether it holds floats, other types or
// both; TestFunction reports a mix. CallFunction scans the text, compares the list with m_callable
// and only then goes through the thunk. The command owns its parameters and destroys them with
// itself.
QB_DEFINE_CLASS_POOL(cConsoleFunc, 64, 4);

namespace
{
constexpr int kParamListCapacity = 8;
constexpr int kParamListGrowStep = 8;

const char* SkipBlanks(const char* p)
{
    while (*p == ' ')
        ++p;
    return p;
}

// Past one word and the spaces after it, so that the next parameter starts at its own word.
const char* SkipWord(const char* p)
{
    // From the start of "10  20" this lands on the 2 of "20".
    return SkipBlanks(ConsoleTextWordEnd(SkipBlanks(p)));
}

bool IsFloatParam(cConsoleVar* param)
{
    char typeName[kConsoleValueSize] = "";
    param->PrintType(typeName);
    return std::strcmp(typeName, "float") == 0;
}
} // namespace

cConsoleFunc::cConsoleFunc(const char* name)
    : cConsoleSlot(name, CONSOLE_SLOT_FUNC), m_params(kParamListCapacity, kParamListGrowStep)
{
}

cConsoleFunc::~cConsoleFunc()
{
    for (int i = 0; i < m_params.Count(); ++i)
        m_params[i]->Destroy();
}

cConsoleFunc* cConsoleFunc::Create(const char* name)
{
    return new cConsoleFunc(name);
}

void cConsoleFunc::Scan(const char* text)
{
    const char* rest = text;
    // Stops at the shorter of the two: surplus words are ignored, and parameters without a word
    // keep the value they had before.
    for (int i = 0; i < m_params.Count() && rest && *rest; ++i)
    {
        m_params[i]->Scan(rest);
        rest = SkipWord(rest);
    }
}

void cConsoleFunc::Print(char* out)
{
    std::snprintf(out, kConsoleValueSize, "%s", m_szName ? m_szName : "");
}

void cConsoleFunc::AddParam(cConsoleVar* param)
{
    // Each parameter clears one of the two flags. A float and an int together clear both, in
    // either order, and that is what TestFunction looks for.
    if (IsFloatParam(param))
        m_bNoFloat = 0;
    else
        m_bAllFloat = 0;
    m_params.Add(param);
}

void cConsoleFunc::SetParams(std::initializer_list<cConsoleVar*> params)
{
    for (cConsoleVar* param : params)
        AddParam(param);
    TestFunction();
}

void cConsoleFunc::TestFunction()
{
    if (m_bAllFloat || m_bNoFloat) return;
    cDebugSystem::EnableMsgStorage(1);
    cDebugSystem::SendPrefixToLog("Error", "core\\src\\Console\\ConsoleVar", 608,
                                  "cConsoleFunc::TestFunction");
    cDebugSystem::SendToLogRaiseException(
        0, "Mixed function parameter types not alowed in console function: %s!\n", m_szName ? m_szName : "");
}

void cConsoleFunc::PrintParamInfo(char* out)
{
    if (m_params.Count() == 0)
    {
        std::snprintf(out, kConsoleValueSize, "(no params)");
        return;
    }
    out[0] = '\0';
    size_t length = 0;
    for (int i = 0; i < m_params.Count(); ++i)
    {
        char typeName[kConsoleValueSize] = "";
        m_params[i]->PrintType(typeName);
        const int written =
            std::snprintf(out + length, kConsoleValueSize - length, "%s%s", i ? ", " : "", typeName);
        // snprintf returns the length it wanted, so a result that reaches the end of the buffer
        // means the list was cut. The text so far is terminated, and stopping here keeps the
        // remaining size from going below zero.
        if (written < 0 || length + static_cast<size_t>(written) >= static_cast<size_t>(kConsoleValueSize))
            return;
        // For two floats length goes from 0 to 5, then to 12 with ", float".
        length += static_cast<size_t>(written);
    }
}

void cConsoleFunc::CallFunction(const char* text)
{
    Scan(text);
    // The text has been scanned by now, so the parameters keep their new values even when the call
    // is dropped here.
    if (!m_callable.thunk || m_params.Count() != m_callable.paramCount) return;
    // Parameters added by hand must still be the types the function takes.
    for (int i = 0; i < m_params.Count(); ++i)
    {
        char typeName[kConsoleValueSize] = "";
        m_params[i]->PrintType(typeName);
        if (CVarTypeFromName(typeName) != m_callable.paramTypes[i]) return;
    }
    // Reached only when the count and every type agree with m_callable, which the thunk depends on
    // to read the parameters.
    m_callable.thunk(m_callable, m_params);
}
