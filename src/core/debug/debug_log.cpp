// Log channels and the five outputs of one message.
#include "quorblet/debug_system.h"

#include "debugger/debugger.h"

#include <cstring>
#include <sched.h>
#include <unistd.h>

// Formats each message once per output and sends it to the log file, stdout, the console callback,
// the debugger and a stored string, as the mask of its channel allows. Channels live in a linked
// list that SendToLogv searches by id for every prefixed message. SetLogFile has to come before
// Init, which opens the file under the name set at that moment. The stored string collects text
// only between EnableMsgStorage(1) and EnableMsgStorage(0), and the fatal error report is built
// from it.
tChannelInfo* cDebugSystem::m_listChannels = nullptr;
char cDebugSystem::m_szLogFile[260] = "debug.log";
FILE* cDebugSystem::m_pLogFile = nullptr;
int cDebugSystem::m_bStoreMsg = 0;
std::string cDebugSystem::m_strMsg;
int (*cDebugSystem::ConsoleCallBack)(const char*) = cDebugSystem::NullConsoleCallBack;
void (*cDebugSystem::DebuggerOutputHook)(const char*) = nullptr;
int cDebugSystem::m_waitAfterTrace = 0;
tWindowHandle cDebugSystem::m_hwndMain = nullptr;
int cDebugSystem::m_nLoadedModules = 0;

namespace
{
constexpr int kShortTextSize = 512; // console, debugger and stored outputs are cut to 511 characters

// Looking the tracer up costs a file read: it is done once, on the first debugger output.
bool DebuggerListening()
{
    static const bool attached = platform::DebuggerAttached();
    return attached;
}

// The text goes to one place at most: stderr when a debugger was found, otherwise the hook if one
// is set. A debugger attached after the first check is not noticed.
void OutputToDebugger(const char* text)
{
    if (DebuggerListening())
        std::fputs(text, stderr);
    else if (cDebugSystem::DebuggerOutputHook)
        cDebugSystem::DebuggerOutputHook(text);
}

// Works on a copy of args, because vsnprintf uses up the list it is given and the caller may need
// it for the next output.
void FormatShort(char (&buffer)[kShortTextSize], const char* format, va_list args)
{
    std::memset(buffer, 0, sizeof buffer);
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
}

// OpenDebugChannels adds these in order. As AddChannel puts each new channel at the head, the last
// entry ends up first in the list.
const struct
{
    int id;
    const char* name;
} kStandardChannels[] = {
    {LOG_CHANNEL_APP, "APP"},
    {LOG_CHANNEL_INPUT, "INPUT"},
    {LOG_CHANNEL_CPU, "CPU"},
    {LOG_CHANNEL_SOUND, "SOUND"},
    {LOG_CHANNEL_DS, "DS"},
    {LOG_CHANNEL_EAX, "EAX"},
    {LOG_CHANNEL_NET_RDP, "NET_RDP"},
    {LOG_CHANNEL_NET, "NET"},
    {LOG_CHANNEL_BASETEXTURE, "BASETEXTURE"},
    {LOG_CHANNEL_DXTEXTURE, "DXTEXTURE"},
    {LOG_CHANNEL_GLTEXTURE, "GLTEXTURE"},
    {LOG_CHANNEL_TEXTUREMAN, "TEXTUREMAN"},
    {LOG_CHANNEL_SHADERMAN, "SHADERMAN"},
    {LOG_CHANNEL_RENDER, "RENDER"},
    {LOG_CHANNEL_IRENDER, "IRENDER"},
    {LOG_CHANNEL_MESHMAN, "MESHMAN"},
    {LOG_CHANNEL_LIGHTENGINE, "LIGHTENGINE"},
    {LOG_CHANNEL_FONT, "FONT"},
    {LOG_CHANNEL_CONSOLE, "CONSOLE"},
    {LOG_CHANNEL_PHYS, "PHYS"},
    {LOG_CHANNEL_COLL, "COLL"},
    {LOG_CHANNEL_RUNTIME, "RUNTIME"},
    {LOG_CHANNEL_MENU, "MENU"},
    {LOG_CHANNEL_DATA, "DATA_"},
    {LOG_CHANNEL_SCRIPT, "SCRIPT"},
    {LOG_CHANNEL_PAK, "PAK"},
    {LOG_CHANNEL_SERVER, "SERVER"},
    {LOG_CHANNEL_CLIENT, "CLIENT"},
    {LOG_CHANNEL_AI, "AI"},
    {LOG_CHANNEL_FX, "FX"},
    {LOG_CHANNEL_PATH, "PATH"},
    {LOG_CHANNEL_LOADSAVE, "LOADSAVE"},
    {LOG_CHANNEL_BSP, "BSP"},
    {LOG_CHANNEL_MATH, "MATH"},
    {LOG_CHANNEL_INSCRIPT, "INSCRIPT"},
    {LOG_CHANNEL_DEV1, "DEV1"},
    {LOG_CHANNEL_DEV2, "DEV2"},
    {LOG_CHANNEL_DEV3, "DEV3"},
};
} // namespace

// Stands in when no console is set, so ConsoleCallBack can be called without a null test. To
// silence the console, assign this function and not null.
int cDebugSystem::NullConsoleCallBack(const char*)
{
    return 1;
}

void cDebugSystem::Init()
{
    // Mode "w" empties an existing log. If the open fails the pointer is null, and the file output
    // is skipped while the others go on.
    m_pLogFile = std::fopen(m_szLogFile, "w");
}

void cDebugSystem::SetLogFile(const char* name)
{
    if (!name || !*name) return;
    // A path with a drive (':') or from the root is whole; anything else lives in the working folder.
    if (std::strchr(name, ':') || name[0] == '/')
    {
        std::snprintf(m_szLogFile, sizeof m_szLogFile, "%s", name);
        return;
    }
    char folder[sizeof m_szLogFile];
    if (!getcwd(folder, sizeof folder)) folder[0] = '\0';
    // With the working folder /work, the name game.log becomes /work/game.log. Fixing the full
    // path here keeps it valid if the working folder changes before Init.
    std::snprintf(m_szLogFile, sizeof m_szLogFile, "%s/%s", folder, name);
}

// An id already in the list keeps its first name and mask. The record comes from SafeMalloc, so it
// must be released with SafeFree, and it counts in the heap totals once m_bInited is set.
void cDebugSystem::AddChannel(int id, const char* name)
{
    if (FindChannel(id)) return;
    auto* channel = static_cast<tChannelInfo*>(SafeMalloc(sizeof(tChannelInfo)));
    channel->id = id;
    channel->mask = LOG_TO_ALL;
    std::snprintf(channel->name, sizeof channel->name, "%s", name ? name : "");
    channel->next = m_listChannels;
    m_listChannels = channel;
}

void cDebugSystem::OpenChannel(int id, int mask)
{
    tChannelInfo* channel = FindChannel(id);
    if (!channel)
    {
        SendToLog(0, "OpenChannel called with unknown channel id %d", id);
        return;
    }
    // The mask is replaced, not combined with the old one. A mask of 0 keeps the channel known but
    // silences it.
    channel->mask = mask;
}

void cDebugSystem::CloseChannel(int id)
{
    // Walking the links instead of the records lets the head and a middle record be unlinked the
    // same way, with no previous pointer.
    for (tChannelInfo** link = &m_listChannels; *link; link = &(*link)->next)
    {
        if ((*link)->id == id)
        {
            tChannelInfo* channel = *link;
            *link = channel->next;
            SafeFree(channel);
            return;
        }
    }
}

void cDebugSystem::CloseAllChannels()
{
    while (m_listChannels)
    {
        tChannelInfo* channel = m_listChannels;
        // The next pointer has to be read before the record is freed.
        m_listChannels = channel->next;
        SafeFree(channel);
    }
}

tChannelInfo* cDebugSystem::FindChannel(int id)
{
    for (tChannelInfo* channel = m_listChannels; channel; channel = channel->next)
        if (channel->id == id) return channel;
    return nullptr;
}

// A result of 0 means either an unknown id or a channel whose mask is 0.
int cDebugSystem::ChannelOpened(int id)
{
    const tChannelInfo* channel = FindChannel(id);
    return channel ? channel->mask : 0;
}

void cDebugSystem::OpenDebugChannels()
{
    for (const auto& channel : kStandardChannels)
        AddChannel(channel.id, channel.name);
}

void cDebugSystem::SendToLog(int id, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    SendToLogv(id, format, args);
    va_end(args);
}

void cDebugSystem::SendToLogv(int id, const char* format, va_list args)
{
    // Messages with an unknown id, including one whose channel was closed, keep this full mask and
    // are labelled UNKNOWN. LOG_NO_PREFIX skips the lookup and leaves the prefix empty.
    int mask = LOG_TO_ALL;
    char prefix[64] = "";
    if (id != LOG_NO_PREFIX)
    {
        const tChannelInfo* channel = FindChannel(id);
        if (channel) mask = channel->mask;
        // Names are padded to eight characters so that messages line up: APP gives "[APP     ] ".
        std::snprintf(prefix, sizeof prefix, "[%-8s] ", channel ? channel->name : "UNKNOWN");
    }

    if ((mask & LOG_TO_FILE) && m_pLogFile)
    {
        va_list copy;
        // Each output reads its own copy, since a va_list cannot be read twice.
        va_copy(copy, args);
        std::fputs(prefix, m_pLogFile);
        std::vfprintf(m_pLogFile, format, copy);
        // Flushing after each message hands it to the system, so it is not lost in the stream
        // buffer if the process crashes.
        std::fflush(m_pLogFile);
        va_end(copy);
    }
    if (mask & LOG_TO_STDOUT)
    {
        va_list copy;
        va_copy(copy, args);
        std::fputs(prefix, stdout);
        std::vfprintf(stdout, format, copy);
        va_end(copy);
        if (m_waitAfterTrace) sched_yield();
    }
    char text[kShortTextSize];
    if (mask & LOG_TO_CONSOLE)
    {
        FormatShort(text, format, args);
        // The console receives the text without the channel prefix.
        ConsoleCallBack(text);
    }
    if (mask & LOG_TO_DEBUGGER)
    {
        FormatShort(text, format, args);
        OutputToDebugger(prefix);
        OutputToDebugger(text);
    }
    if ((mask & LOG_TO_STORE) && m_bStoreMsg)
    {
        FormatShort(text, format, args);
        m_strMsg += prefix;
        m_strMsg += text;
    }
}

// Ignores channel masks and does not reach the console callback. The stored copy matters most for
// fatal errors, where it becomes the first line of the report.
void cDebugSystem::SendPrefixToLog(const char* kind, const char* file, int line, const char* function)
{
    OutputPrefixToFile(stdout, kind, file, line, function);
    if (m_pLogFile)
    {
        OutputPrefixToFile(m_pLogFile, kind, file, line, function);
        std::fflush(m_pLogFile);
    }
    OutputPrefixToDebug(kind, file, line, function);
    if (m_bStoreMsg)
    {
        char number[16];
        std::snprintf(number, sizeof number, "%d", line);
        // The cast gives all the pieces one type, which the braced list needs; number alone would
        // decay to char*.
        for (const char* piece :
             {kind, " in file ", file, " at line ", (const char*)number, " in function ", function, ":\n"})
            m_strMsg += piece;
    }
}

void cDebugSystem::OutputPrefixToDebug(const char* kind, const char* file, int line, const char* function)
{
    char number[16];
    std::snprintf(number, sizeof number, "%d", line);
    for (const char* piece :
         {kind, " in file ", file, " at line ", (const char*)number, " in function ", function, ":\n"})
        OutputToDebugger(piece);
}

void cDebugSystem::OutputPrefixToFile(FILE* stream, const char* kind, const char* file, int line,
                                      const char* function)
{
    std::fprintf(stream, "'%s' in file '%s' at line %d in function '%s':\n", kind, file, line, function);
}

void cDebugSystem::EnableMsgStorage(int flag)
{
    // Switching on while already on keeps the text gathered so far. Switching off, or on from off,
    // starts empty, so a reader must copy m_strMsg before switching off.
    if (!flag || !m_bStoreMsg) m_strMsg.clear();
    m_bStoreMsg = flag;
}

void cDebugSystem::WaitAfterTrace(int flag)
{
    m_waitAfterTrace = flag;
}

void cDebugSystem::SetParentWindow(tWindowHandle window)
{
    m_hwndMain = window;
}

int cDebugSystem::GetModuleId()
{
    static int moduleId = 0;
    // Ids start at 1, so 0 can mark an id not yet taken; later calls return the same number.
    if (!moduleId) moduleId = ++m_nLoadedModules;
    return moduleId;
}
