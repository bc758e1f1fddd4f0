/*
 * Gives tests temporary folders, whole-file reads and writes, and a log redirected into an unnamed
 * temporary stream. A capture swaps the debug system's global log pointer and puts the earlier one
 * back when destroyed, so nested captures must end in reverse order of creation.
 */
#include "support/test_support.h"

#include "quorblet/debug_system.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace test
{
TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vorz-test-XXXXXX").string();
    // mkdtemp overwrites the trailing X characters in place, so it needs a writable buffer, which
    // afterwards holds the real folder name.
    if (!mkdtemp(pattern.data()))
        std::abort();
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void StdoutToStderr()
{
    // Flushed first, so that text already buffered still goes to the old standard output.
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

LogCapture::LogCapture() : m_stream(std::tmpfile()), m_previous(cDebugSystem::m_pLogFile)
{
    cDebugSystem::m_pLogFile = m_stream;
}

LogCapture::~LogCapture()
{
    cDebugSystem::m_pLogFile = m_previous;
    std::fclose(m_stream);
}

std::string LogCapture::Text() const
{
    std::fflush(m_stream);
    const long end = std::ftell(m_stream);
    std::string text(static_cast<size_t>(end), '\0');
    std::rewind(m_stream);
    const size_t got = std::fread(text.data(), 1, text.size(), m_stream);
    text.resize(got);
    // Back to the end, so that the next log line is appended and the next ftell gives the full
    // length again.
    std::fseek(m_stream, 0, SEEK_END);
    return text;
}

void LogCapture::Clear()
{
    std::fflush(m_stream);
    if (ftruncate(fileno(m_stream), 0) == 0)
        std::rewind(m_stream);
}
} // namespace test
