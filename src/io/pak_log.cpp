// The opened-file recorder: which files a run (say, one level load) needed, for building packs.
#include "quorblet/debug_system.h"
#include "quorblet/list.h"
#include "quorblet/pak.h"

#include <cstdio>

namespace
{
constexpr int kListRoom = 16;
constexpr int kErrorChannel = LOG_CHANNEL_GENERAL;

// Tested by begin, add and end alike. Switching it off in mid-run leaves g_bRecording and the
// names as they are, so the run resumes once it is on again.
int g_bLogEnabled = 0;
int g_bRecording = 0;
cList<char*>* g_pNames = nullptr;
int g_nDefaultLogs = 0;

// Frees the strings and nulls their slots without shortening the list, which is why PakEndLog
// tests each name before printing it.
void FreeNames()
{
    if (!g_pNames) return;
    for (int i = 0; i < g_pNames->Count(); ++i)
    {
        if ((*g_pNames)[i]) cDebugSystem::SafeFree((*g_pNames)[i]);
        (*g_pNames)[i] = nullptr;
    }
}

// path when it can be written, else the next "default_%d.log"; name gets what was opened.
FILE* OpenLog(const char* path, char (&name)[64])
{
    FILE* log = path && path[0] ? PakFopen(path, "wt") : nullptr;
    std::snprintf(name, sizeof name, "default_%d.log", g_nDefaultLogs++);
    return log ? log : PakFopen(name, "wt");
}
} // namespace

void PakEnableLog(int on)
{
    g_bLogEnabled = on;
}

void PakBeginLog()
{
    if (!g_bLogEnabled) return;
    if (!g_pNames) g_pNames = new cList<char*>(kListRoom, kListRoom);
    // Drops names left over from a run that was not ended or whose log could not be created.
    FreeNames();
    g_bRecording = 1;
}

void PakLogAddFile(const char* name)
{
    if (!g_bLogEnabled || !g_bRecording || !g_pNames || !name || !name[0]) return;
    // Repeated openings are recorded again each time; the duplicate string made here is released
    // by FreeNames.
    g_pNames->Add(cDebugSystem::sstrdup_dbg(name));
}

void PakEndLog(const char* path)
{
    if (!g_bLogEnabled || !g_bRecording) return;
    // Cleared before the log is opened, so the run is over even if that fails; the names then stay
    // until the next PakBeginLog.
    g_bRecording = 0;
    char defaultName[64];
    FILE* log = OpenLog(path, defaultName);
    if (!log)
    {
        cDebugSystem::SendToLog(kErrorChannel, "could not create file log\n");
        return;
    }
    const bool named = path && path[0];
    std::fprintf(log, "; log file generater for '%s'\n", named ? path : defaultName);
    for (int i = 0; g_pNames && i < g_pNames->Count(); ++i)
        if ((*g_pNames)[i]) std::fprintf(log, "%s\n", (*g_pNames)[i]);
    std::fclose(log);
    FreeNames();
    delete g_pNames;
    g_pNames = nullptr;
}
