// NetLog: the transport's small printf-style log with a level threshold and its own outputs.
#pragma once

enum eNetLogOutput
{
    NETLOG_STDOUT = 1,
    NETLOG_FILE = 2,      // "NET.log" in the working folder, opened for appending for each line
    NETLOG_DEBUGGER = 4,  // the debugger output, at most 512 bytes a line
    NETLOG_DEBUG_LOG = 8, // the debug system's log on channel 15 ("NET_RDP")
};

// A line is written when its level is 0 or at most the threshold (10 at start), to every output
// of the mask (file and debug log at start).
void NetLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SetNetLogThreshold(int threshold);
void SetNetLogOutputs(int mask);
void SetNetLogFile(const char* path);
