// cWholeFile: a whole file read into one zero-terminated block of the tracked heap, released with
// the object. Shared by the readers that take a file as one text. Core knows no file system: the
// file layer installs the opener that reaches its file manager (io/whole_file_opener.cpp).
#pragma once

#include <cstdint>
#include <memory>

// One file opened for a whole read; closed when destroyed.
class cWholeFileInput
{
public:
    virtual ~cWholeFileInput() = default;
    virtual int64_t GetSize() const = 0;
    // Bytes read, at most size; 0 or less when nothing could be read.
    virtual int64_t Read(void* buffer, int64_t size) = 0;
};

// Opens path for reading; null when it does not open.
using tWholeFileOpener = std::unique_ptr<cWholeFileInput> (*)(const char* path);
// Without an opener (null) every cWholeFile stays empty. Returns the opener it replaces.
tWholeFileOpener SetWholeFileOpener(tWholeFileOpener opener);

class cWholeFile
{
public:
    // Opens the file in the default read mode; a missing file leaves Text() null, silently.
    explicit cWholeFile(const char* path);
    ~cWholeFile();
    cWholeFile(const cWholeFile&) = delete;
    cWholeFile& operator=(const cWholeFile&) = delete;

    // The file's bytes and a terminating zero (the text ends early at a zero byte); null when
    // the file could not be read.
    const char* Text() const { return m_text; }
    // Nonzero when the file opened but no block could be had for it.
    int OutOfMemory() const { return m_outOfMemory; }

private:
    char* m_text = nullptr;
    int m_outOfMemory = 0;
};
