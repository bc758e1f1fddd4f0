// Helpers shared by every test program: temporary folders, whole-file reads and a capture of
// what the debug system writes to its log file.
#pragma once

#include <cstdio>
#include <string>

namespace test
{
// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Death tests read standard error only; the log writes to standard output. Call this first
// inside the statement of a death test so the child's log reaches the matcher.
void StdoutToStderr();

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

// Points the debug system's log file at a private stream for as long as it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text() const;
    void Clear();

private:
    FILE* m_stream;
    FILE* m_previous;
};
} // namespace test
