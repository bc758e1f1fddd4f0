// Opening a model file that exists, for the definition and skin load entry points.
#pragma once

#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"

#include <cstring>

// A reader of the resolved path in the byte order being written; an existing file that cannot
// be opened is fatal.
inline cModelFileLoad* OpenModelFile(const char* path, const char* resolved)
{
    cModelFileLoad* file = cModelFileLoadConvert::Create(resolved);
    if (file && file->IsOk()) return file;
    if (std::strcmp(path, resolved) != 0) cDebugSystem::SendToLog(MESHMAN_CHANNEL, "File %s aka %s\n", path, resolved);
    if (file) file->Destroy();
    QB_FATAL(MESHMAN_CHANNEL, "Could not open file %s\n", path);
    return nullptr;
}
