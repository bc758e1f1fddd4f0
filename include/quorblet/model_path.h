// Model paths and model names. A model name is a skin path, optionally "$" and a makeup, then
// optionally "," and animation pack paths separated by ","; no makeup means "Default". Normalised
// paths are lower case with "/" separators and begin with "/", "." or a drive letter and ":".
//
// Every output is a caller's buffer of the given size; a result that does not fit is logged and
// leaves the output empty, and the function returns 0.
#pragma once

#include <cstddef>
#include <cstdint>

// In place; the path may grow by two characters.
int NormalizeModelPath(char* path, size_t size);
// The path resolved against the folder of the file base when it begins with ".".
int GetAbsoluteModelPath(char* out, size_t size, const char* base, const char* path);
// The normalised skin path and the makeup of a model name; both empty for a null or empty name.
int SplitModelName(const char* name, char* skinPath, size_t skinSize, char* makeup, size_t makeupSize);
// The index-th animation pack of a model name (0: the first after the first ","), normalised; 0 and
// an empty output when there is none.
int SplitModelAnimPak(const char* name, int index, char* pak, size_t size);

// The signature of the model file a path names (definition ".model" or skin ".skin"), 0 for any
// other: what callers holding names from outside (saved games) check first.
uint32_t FindModelFileType(const char* path);
// The same for names the game itself made: any other extension is a fatal error.
uint32_t GetModelFileType(const char* path);
