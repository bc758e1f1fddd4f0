/*
 * Reads a file in one go through whichever opener is installed and keeps it as a zero-terminated
 * text. The constructor does all the reading and reports through Text and OutOfMemory; without an
 * opener it leaves both at their defaults.
 */
#include "core/cmdline/whole_file.h"

#include "quorblet/debug_system.h"

#include <climits>
#include <utility>

namespace
{
constexpr int kFileChannel = LOG_CHANNEL_PAK;

tWholeFileOpener g_opener = nullptr;
} // namespace

tWholeFileOpener SetWholeFileOpener(tWholeFileOpener opener)
{
    return std::exchange(g_opener, opener);
}

cWholeFile::cWholeFile(const char* path)
{
    if (!g_opener || !path) return;
    const std::unique_ptr<cWholeFileInput> file = g_opener(path);
    if (!file) return;
    const int64_t size = file->GetSize();
    // The size is converted to int for SafeMalloc, and the terminator has to fit as well.
    if (size < 0 || size >= INT_MAX)
    {
        cDebugSystem::SendToLog(kFileChannel, "'%s' is too large to read as one text\n", path);
        return;
    }
    m_text = static_cast<char*>(cDebugSystem::SafeMalloc(static_cast<int>(size) + 1));
    if (!m_text)
    {
        m_outOfMemory = 1;
        return;
    }
    const int64_t got = file->Read(m_text, size);
    // The terminator follows the bytes actually read; a failed read gives an empty text, not null.
    m_text[got > 0 ? got : 0] = '\0';
}

cWholeFile::~cWholeFile()
{
    if (m_text) cDebugSystem::SafeFree(m_text);
}
