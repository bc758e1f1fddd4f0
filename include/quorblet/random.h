// The engine's own repeatable pseudo-random generator (never the C library's rand, whose range
// differs): seed = seed * 214013 + 2531011, result (seed >> 16) & 0x7FFF, 0 to 32767. The seed is
// global to the library and 0 at load; a game restores it with SetSrand to repeat a sequence.
#pragma once

#include <cstdint>

int Rand();
void SetSrand(uint32_t seed);
uint32_t GetSrand();
