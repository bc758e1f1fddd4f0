// Where the last minidump named after the executable went.
#pragma once

// The path last built by DhWriteMiniDumpEx; empty when none was ever built.
const char* LastMiniDumpPath();
