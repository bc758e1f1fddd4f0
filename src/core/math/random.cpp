// The engine's linear congruential generator with a seed of its own.
#include "quorblet/random.h"

namespace
{
uint32_t g_seed = 0;
}

int Rand()
{
    g_seed = g_seed * 214013u + 2531011u;
    return static_cast<int>((g_seed >> 16) & 0x7FFF);
}

void SetSrand(uint32_t seed)
{
    g_seed = seed;
}

uint32_t GetSrand()
{
    return g_seed;
}
