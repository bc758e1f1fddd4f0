// Appending to a zero-terminated text in a fixed buffer: everything is cut at the buffer's end,
// which always keeps its terminator.
#pragma once

#include <cstdarg>

void AppendText(char* destination, int size, const char* text);
void AppendFormat(char* destination, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Copies a text into the buffer, replacing what it held.
void CopyText(char* destination, int size, const char* text);
