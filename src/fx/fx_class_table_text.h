// The built-in class table "FxClasses.ini": the script text that defines the effect and modifier
// classes, their compatible classes and their script properties.
#pragma once

#include <cstddef>

extern const char kFxClassTableName[];
extern const char kFxClassTableText[];
extern const size_t kFxClassTableSize;
