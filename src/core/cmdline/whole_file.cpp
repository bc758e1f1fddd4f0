#include "core/cmdline/whole_file.h"

#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"

#include <climits>
#include <cstdint>

namespace
{
constexpr unsigned short kDefaultReadMode = 0x101;
constexpr int kFileChannel = 32;
} // namespace

cWholeFile::cWholeFile(const char* path)
{
    if (!fileManager || !path) return;
    cFile* file = fileManager->Open(path, kDefaultReadMode);
    if (!file) return;
    const int64_t size = file->GetSize();
    if (size < 0 || size >= INT_MAX)
    {
        cDebugSystem::SendToLog(kFileChannel, "'%s' is too large to read as one text\n", path);
        fileManager->Close(file);
        return;
    }
    m_text = static_cast<char*>(cDebugSystem::SafeMalloc(static_cast<int>(size) + 1));
    if (!m_text)
    {
        m_outOfMemory = 1;
        fileManager->Close(file);
        return;
    }
    const int64_t got = file->Read(m_text, size);
    m_text[got > 0 ? got : 0] = '\0';
    fileManager->Close(file);
}

cWholeFile::~cWholeFile()
{
    if (m_text) cDebugSystem::SafeFree(m_text);
}
