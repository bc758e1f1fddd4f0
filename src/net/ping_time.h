// The arithmetic of the pinger's display: the running mean of round trips and its text.
#pragma once

#include <cstddef>

// The mean after one more reply (replies counts those before it).
float AddToMeanRoundTrip(float mean, int replies, float roundTripUs);
// "%.02f ms" from 1000 microseconds on, else "%.02f us".
void FormatRoundTrip(float meanUs, char* text, size_t size);
