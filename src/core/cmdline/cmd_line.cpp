/*
 * Splits text into tokens and keeps them in a linked list in the order read. ReadFromString tests
 * characters with IsWhiteSpace and hands finished tokens to AddToken; ReadFromFile loads a whole
 * file and passes its text the same way. Both append to what is already there until Forget empties
 * the list. Search and Get share one numbering that starts at 0 with the first token.
 */
#include "quorblet/cmd_line.h"

#include "core/cmdline/whole_file.h"
#include "quorblet/debug_system.h"

#include <cstring>
#include <strings.h>

namespace
{
constexpr char kDefaultWhiteSpaces[] = " \t\n\r";
} // namespace

cCmdLine::cCmdLine()
    : m_szWhiteSpaces(kDefaultWhiteSpaces), m_nWhiteSpaces(static_cast<int>(std::strlen(kDefaultWhiteSpaces)))
{
}

cCmdLine::~cCmdLine()
{
    Forget();
}

void cCmdLine::SetWhiteSpaces(const char* separators)
{
    // Just the pointer is kept, so the separators have to stay valid for as long as the object
    // uses them.
    m_szWhiteSpaces = separators;
    m_nWhiteSpaces = separators ? static_cast<int>(std::strlen(separators)) : 0;
}

int cCmdLine::IsWhiteSpace(char c) const
{
    if (!m_szWhiteSpaces || m_bInQuotes) return 0;
    // The zero is tested on its own because m_nWhiteSpaces leaves out the terminator of the
    // separator list.
    return c == '\0' || std::memchr(m_szWhiteSpaces, c, static_cast<size_t>(m_nWhiteSpaces)) != nullptr;
}

void cCmdLine::AddToken(const char* text, int length)
{
    auto* token = static_cast<tToken*>(cDebugSystem::SafeMalloc(sizeof(tToken)));
    token->text = static_cast<char*>(cDebugSystem::SafeMalloc(length + 1));
    std::memcpy(token->text, text, static_cast<size_t>(length));
    token->text[length] = '\0';
    token->next = nullptr;
    if (m_pLast)
        m_pLast->next = token;
    else
        m_pFirst = token;
    m_pLast = token;
}

int cCmdLine::ReadFromString(const char* text)
{
    if (!text) return 1;
    // Characters past kMaxTokenLength are dropped while the token goes on, which keeps this buffer
    // in bounds.
    char token[kMaxTokenLength + 1];
    int length = 0;
    // The terminating zero is read too: outside quotes it ends the last token.
    for (const char* p = text;; ++p)
    {
        const char c = *p;
        // Quotes are dropped and just switch separators off and on, so a"b c"d becomes the one
        // token ab cd. A bare "" adds no token.
        if (c == '"')
            m_bInQuotes = !m_bInQuotes;
        else if (IsWhiteSpace(c))
        {
            if (length > 0) AddToken(token, length);
            length = 0;
        }
        else if (length < kMaxTokenLength)
            token[length++] = c;
        if (c == '\0') break;
    }
    return 1;
}

int cCmdLine::ReadFromFile(const char* path)
{
    cWholeFile file(path);
    if (file.OutOfMemory())
    {
        cDebugSystem::EnableMsgStorage(1);
        cDebugSystem::SendPrefixToLog("Error", __FILE__, __LINE__, "cCmdLine::ReadFromFile");
        cDebugSystem::SendToLogRaiseException(0, "NOT ENOUGH MEMORY in cCmdLine::ReadFromFile\n");
        return 0;
    }
    if (!file.Text()) return 0;
    ReadFromString(file.Text());
    return 1;
}

int cCmdLine::Search(const char* name, int start)
{
    if (start < 0 || !name) return -1;
    int index = 0;
    for (const tToken* token = m_pFirst; token; token = token->next, ++index)
    {
        // The index counts from the head whatever start is, so a search can go on from the last
        // result plus one.
        if (index >= start && strcasecmp(token->text, name) == 0) return index;
    }
    return -1;
}

void cCmdLine::Forget()
{
    while (m_pFirst)
    {
        // Read before the node is freed, since the link lives inside it.
        tToken* next = m_pFirst->next;
        cDebugSystem::SafeFree(m_pFirst->text);
        cDebugSystem::SafeFree(m_pFirst);
        m_pFirst = next;
    }
    m_pLast = nullptr;
}

const char* cCmdLine::Get(int index)
{
    if (index < 0) return nullptr;
    const tToken* token = m_pFirst;
    for (; token && index > 0; --index)
        token = token->next;
    return token ? token->text : nullptr;
}

void cCmdLine::WriteBuffer(char* destination, const char* separator, int maxLength)
{
    if (!destination || maxLength <= 0) return;
    destination[0] = '\0';
    if (!separator) separator = "";
    const int separatorLength = static_cast<int>(std::strlen(separator));
    int written = 0;
    for (const tToken* token = m_pFirst; token; token = token->next)
    {
        const int length = static_cast<int>(std::strlen(token->text));
        // A token is copied whole or not at all. With maxLength 8, the tokens abc and defg and a
        // space as separator, abc and the space take 4, defg would leave no room for the
        // terminator, and the result is "abc ".
        if (written + length >= maxLength) return;
        std::memcpy(destination + written, token->text, static_cast<size_t>(length) + 1);
        written += length;
        if (!token->next || written + separatorLength >= maxLength) return;
        std::memcpy(destination + written, separator, static_cast<size_t>(separatorLength) + 1);
        written += separatorLength;
    }
}
