// Running mean of the pinger's round trips and the text it shows.
#include "net/ping_time.h"

#include <cstdio>

float AddToMeanRoundTrip(float mean, int replies, float roundTripUs)
{
    if (replies <= 0) return roundTripUs;
    return (roundTripUs + static_cast<float>(replies) * mean) / static_cast<float>(replies + 1);
}

void FormatRoundTrip(float meanUs, char* text, size_t size)
{
    if (meanUs >= 1000.0f)
        std::snprintf(text, size, "%.02f ms", meanUs / 1000.0f);
    else
        std::snprintf(text, size, "%.02f us", meanUs);
}
