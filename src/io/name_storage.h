// Storage of the sources' name tables: the frame allocator "FileSystemTable" and the folder
// parts of names, each kept once for all sources.
#pragma once

#include <cstddef>

namespace io
{
// A block of 1 to 4095 bytes that lives until the file manager goes; null for other sizes.
void* TableAlloc(size_t size, size_t alignment);
// A copy of the first length characters of text in table storage; null when it does not fit.
char* TableCopy(const char* text, size_t length);

// The folder table exists from the file manager's construction to its destruction; the table
// storage is emptied with it.
void CreateFolderNames();
void DestroyFolderNames();
// The one shared copy of a folder part (with its trailing '\', empty at the root); "\" when the
// part cannot be kept.
const char* InternFolder(const char* folder, size_t length);
} // namespace io
