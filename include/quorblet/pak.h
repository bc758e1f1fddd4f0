// Pak: the engine's C interface to buffered file streams, and the recorder of opened files.
#pragma once

#include <cstdio>

// Stream wrappers. Paths use the engine's separators and ignore case: a file read must exist
// under some capitalisation, a file written is created under the existing folders that match.
FILE* PakFopen(const char* path, const char* mode);
int PakFclose(FILE* stream);
int PakFprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int PakFwrite(const void* data, int size, int count, FILE* stream);
int PakFread(void* buffer, int size, int count, FILE* stream);
int PakFseek(FILE* stream, long offset, int origin);
long PakFtell(FILE* stream);
int PakFeof(FILE* stream);
char* PakFgets(char* buffer, int size, FILE* stream);
int PakFputs(const char* text, FILE* stream);
int PakFscanf(FILE* stream, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// Recorder: while enabled, every name the file manager opens between PakBeginLog and PakEndLog
// (streaming opens excepted) is listed, repeats included, and PakEndLog writes the list to path,
// or to "default_%d.log" in the working folder when path is missing or cannot be written.
void PakEnableLog(int on);
void PakBeginLog();
void PakLogAddFile(const char* name);
void PakEndLog(const char* path);
