// Pak stream wrappers: the C library's buffered streams behind engine paths.
#include "quorblet/pak.h"

#include "io/file_constants.h"

#include "fs/fs.h"

#include <cstdarg>
#include <cstring>

namespace
{
// The run-time's text flag means nothing here; everything else of the mode is passed on.
void StripTextFlag(const char* mode, char (&out)[8])
{
    // Stops at seven kept characters to leave room for the zero; "wt" becomes "w" and "r+t"
    // becomes "r+".
    size_t length = 0;
    for (; *mode && length + 1 < sizeof out; ++mode)
        if (*mode != 't') out[length++] = *mode;
    out[length] = '\0';
}
} // namespace

FILE* PakFopen(const char* path, const char* mode)
{
    if (!path || !mode) return nullptr;
    // Only a pure read asks for an existing file: "rt" resolves with kExisting, while "r+", "w"
    // and "a" resolve with kCreate.
    const bool readOnly = mode[0] == 'r' && !std::strchr(mode, '+');
    const auto how = readOnly ? platform::fs::eResolve::kExisting : platform::fs::eResolve::kCreate;
    char real[io::kPathBufferSize];
    if (!platform::fs::ResolvePath("", path, how, real, sizeof real)) return nullptr;
    char cleanMode[8];
    StripTextFlag(mode, cleanMode);
    return std::fopen(real, cleanMode);
}

int PakFclose(FILE* stream)
{
    return std::fclose(stream);
}

int PakFprintf(FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int written = std::vfprintf(stream, format, args);
    va_end(args);
    return written;
}

// Counts whole items, not bytes: with size 4 and count 10, a disk that fills up after 30 bytes
// gives 7. Neither number may be negative, as the casts would turn it into a huge one.
int PakFwrite(const void* data, int size, int count, FILE* stream)
{
    return static_cast<int>(std::fwrite(data, static_cast<size_t>(size), static_cast<size_t>(count), stream));
}

int PakFread(void* buffer, int size, int count, FILE* stream)
{
    return static_cast<int>(
        std::fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count), stream));
}

// Gives 0 on success, not the new position; PakFtell tells that.
int PakFseek(FILE* stream, long offset, int origin)
{
    return std::fseek(stream, offset, origin);
}

long PakFtell(FILE* stream)
{
    return std::ftell(stream);
}

// Turns nonzero only after a read has met the end, so it cannot foretell whether the next read
// succeeds.
int PakFeof(FILE* stream)
{
    return std::feof(stream);
}

char* PakFgets(char* buffer, int size, FILE* stream)
{
    return std::fgets(buffer, size, stream);
}

int PakFputs(const char* text, FILE* stream)
{
    return std::fputs(text, stream);
}

int PakFscanf(FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int assigned = std::vfscanf(stream, format, args);
    va_end(args);
    return assigned;
}
