// Values of the sample's console commands read from their words, whole or not at all: a command
// that gets a bad word says so instead of acting on a part of it.
#pragma once

#include <initializer_list>

namespace sample_arguments
{
// A whole number from low to high, nothing else in the word.
bool ParseInt(const char* text, int low, int high, int& value);
// A finite number, nothing else in the word.
bool ParseFloat(const char* text, float& value);
// The command's words as finite numbers into values, in order; otherwise the console is told
// which word is no number and the answer is false.
bool ReadNumbers(const char* command, std::initializer_list<const char*> words, float* values);
// A word that must be 0 or 1; otherwise the console is told.
bool ReadSwitch(const char* command, const char* word, int& value);
// A name of letters, digits, '_' and '-', 1 to 63 characters.
bool IsName(const char* text);
} // namespace sample_arguments
