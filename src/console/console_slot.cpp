// Slots and the untyped variable: names, comments, flags and the change notification.
#include "quorblet/console.h"

#include "quorblet/debug_system.h"

#include <cstring>

QB_DEFINE_CLASS_POOL(cConsoleSlot, 64, 4);
QB_DEFINE_CLASS_POOL(cConsoleVar, 64, 4);

namespace
{
constexpr char kChangeNotification[] = "sv_varchaged";

// Names and comments are plain tracked-heap copies.
void ReplaceText(char*& field, const char* text)
{
    if (field) cDebugSystem::SafeFree(field);
    field = nullptr;
    if (!text) return;
    const size_t length = std::strlen(text);
    field = static_cast<char*>(cDebugSystem::SafeMalloc(static_cast<int>(length) + 1));
    std::memcpy(field, text, length + 1);
}
} // namespace

cConsoleSlot::cConsoleSlot(const char* name, unsigned type) : m_nType(type)
{
    SetName(name);
}

cConsoleSlot::~cConsoleSlot()
{
    ReplaceText(m_szName, nullptr);
    ReplaceText(m_szComment, nullptr);
}

void cConsoleSlot::Destroy()
{
    delete this; // the operator delete of the object's own class gives the cell back to its pool
}

void cConsoleSlot::SetName(const char* name)
{
    ReplaceText(m_szName, name);
}

void cConsoleSlot::SetComment(const char* comment)
{
    ReplaceText(m_szComment, comment);
}

cConsoleSlot* cConsoleSlot::Create(const char* name, unsigned type)
{
    return new cConsoleSlot(name, type);
}

cConsoleVar* cConsoleVar::Create(const char* name)
{
    return new cConsoleVar(name);
}

void cConsoleVar::NotifyChangedValue()
{
    if (IsFlagSet(CSF_NOTIFY) && m_pParent) m_pParent->RealExec(kChangeNotification);
}
