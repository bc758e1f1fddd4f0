// The escaped text form of the console: a text in double quotes in which \\, \" and \xHH stand
// for a backslash, a double quote and any byte. Values print in it when their plain form would
// not read back (a ';' splits a command line, a line end splits a file, a quote ends a text).
#pragma once

#include <cstddef>
#include <string>

// Nonzero when the text holds ';', a quote or a control character.
int ConsoleTextNeedsEscape(const char* text);
// Writes the escaped form of text into out (room for size bytes), stopping before an escape
// that would not fit; the result is always terminated.
void ConsoleTextWriteEscaped(char* out, int size, const char* text);
// Reads the escaped form starting at the opening quote; the text ends at the closing quote or
// at the end of the input.
std::string ConsoleTextReadEscaped(const char* quoted);
// The end of the command-argument word starting at word, as the values read it: a word that
// starts in the escaped form runs past its closing quote, and spaces inside a run between '
// quotes do not end it.
const char* ConsoleTextWordEnd(const char* word);
