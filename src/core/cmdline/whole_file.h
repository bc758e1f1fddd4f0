// cWholeFile: a whole file read through the file manager into one zero-terminated block of the
// tracked heap, released with the object. Shared by the readers that take a file as one text.
#pragma once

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
