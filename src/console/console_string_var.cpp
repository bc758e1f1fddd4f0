/*
 * Holds a string variable whose value, default, latch and limits are separately owned copies from
 * the console string store. Text comes in through ScanTo, which strips the quoting, and leaves
 * through PrintFrom, which picks a quoting that ScanTo understands. SetString also updates the
 * bound storage and notifies, while SetValue, SetLatch and SetDefault work on their own field
 * without notifying.
 */
#include "quorblet/console_var.h"

#include "console/console_text_form.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr char kSingleQuote = '\'';

// Replaces the text at *field with a copy of text.
void StoreCopy(char** field, const char* text)
{
    // Copied before the old text is released, so text may point into *field itself.
    char* copy = ConsoleStrAlloc(text ? text : "");
    ConsoleStrFree(field);
    *field = copy;
}
} // namespace

QB_DEFINE_CLASS_POOL(cCVarString, 64, 4);

cCVarString::cCVarString(const char* name) : cCVarBase<char*>(name)
{
    m_default = ConsoleStrAlloc("");
    SetString(m_default);
}

cCVarString::~cCVarString()
{
    // The owner's storage stays the owner's; every field of the variable holds its own text.
    ConsoleStrFree(&m_value);
    ConsoleStrFree(&m_default);
    ConsoleStrFree(&m_latch);
    ConsoleStrFree(&m_min);
    ConsoleStrFree(&m_max);
}

void cCVarString::ScanTo(const char* text, char** dst)
{
    const char* p = text;
    while (*p == ' ')
        ++p;
    std::string value;
    if (*p == '"')
        value = ConsoleTextReadEscaped(p);
    else if (*p == kSingleQuote)
    {
        // No closing quote means the rest of the text is the value; backslashes are not special in
        // this form.
        const char* end = std::strchr(p + 1, kSingleQuote);
        value.assign(p + 1, end ? end : p + 1 + std::strlen(p + 1));
    }
    else
    {
        // A bare value ends at the first space: "  ab cd" stores ab.
        const char* end = std::strchr(p, ' ');
        value.assign(p, end ? end : p + std::strlen(p));
    }
    StoreCopy(dst, value.c_str());
    NotifyChangedValue();
}

void cCVarString::PrintFrom(char* out, char* const* src)
{
    const char* text = *src ? *src : "";
    if (ConsoleTextNeedsEscape(text))
        ConsoleTextWriteEscaped(out, kConsoleValueSize, text);
    else
        std::snprintf(out, kConsoleValueSize, "%c%s%c", kSingleQuote, text, kSingleQuote);
}

void cCVarString::SetValue(char* value)
{
    StoreCopy(&m_value, value);
}

void cCVarString::SetLatch(char* value)
{
    StoreCopy(&m_latch, value);
    SetFlag(CSF_LATCH_PENDING);
}

void cCVarString::SetDefault(char* value)
{
    StoreCopy(&m_default, value);
}

void cCVarString::ResetToDefault()
{
    SetString(m_default);
}

void cCVarString::SetString(const char* text)
{
    StoreCopy(&m_value, text);
    // The bound storage gets its own copy; its old text goes to ConsoleStrFree, so it must be null
    // or a text that ConsoleStrFree can release.
    if (m_pBound) StoreCopy(m_pBound, text);
    NotifyChangedValue();
}

void cCVarString::PrintType(char* out)
{
    std::snprintf(out, kConsoleValueSize, "%s", "string");
}

void cCVarString::UpdateFromLatch()
{
    if (!IsFlagSet(CSF_LATCH_PENDING)) return;
    StoreCopy(&m_value, m_latch);
    ResetFlag(CSF_LATCH_PENDING);
}
