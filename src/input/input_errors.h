// The log text of a DirectInput result code.
#pragma once

#include "input/direct_input.h"

const char* GetDIErrorString(platform::tResult result);
