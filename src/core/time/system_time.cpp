// The system's millisecond timer over the monotonic clock. Its resolution is finer than a
// millisecond already, so the clock needs no resolution requests.
#include "quorblet/clock.h"

#include <ctime>

unsigned int SystemTimeMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long long milliseconds = static_cast<unsigned long long>(now.tv_sec) * 1000ull +
                                            static_cast<unsigned long long>(now.tv_nsec) / 1000000ull;
    return static_cast<unsigned int>(milliseconds);
}
